// The lists that open a result data set as a graph: the graph kind of a member name, the
// variable descriptions of the exclude and display lists of each kind, and the reporting
// currency of a result library. The Risk component and the risk-graph class share them.
#pragma once

#include <string>

#include "graphs/graph_instance.h"
#include "host/lists.h"

namespace qor {

// Graph kinds by result data set: PLCURVE 1, PLSURF 2, SIMDENS 3, SIMSTAT 4, SIMRFIM 5, SIMTIME 6.
constexpr int kGraphNoKind = -1;

// The kind of a member name (upper-cased, trailing blanks ignored); kGraphNoKind for any other.
int gettype(const RSKGNAME* member);

// A variable description inserted into parent as a sublist named after the variable, with the
// character items NAME, LABEL, TYPE and FORMAT (texts NUL-terminated; null counts as empty).
// 0, or 1 when the list cannot be made or an insert fails.
[[nodiscard]] int add_var_list(SLPOOL* pool, SLIST* parent, const char* name, const char* label, const char* type,
                 const char* format);

// The reporting currency of a result library: the CURRENCY item of its catalog entry
// PROPERS.GENERAL (at most 8 characters) into currency, blank padded. The currency is 8 blanks
// to begin with; -1 when the list cannot be made or the entry cannot be read, else 0 (also
// when the entry has no CURRENCY).
[[nodiscard]] int propers_general(SLPOOL* pool, const char* libref, int libref_length,
                                  char* currency);

// Library reference (8 characters, blank padded, upper case) and member name (in the case given)
// of a one- or two-level data set name; a one-level name is a member of WORK. False when the name
// is no data set name: no path can come through either part.
bool rskg_dataset_name(const std::string& given, char* libref, RSKGNAME* member);

// The display, cross-classification and BY (exclude) lists an open hands to a graph instance,
// freed with their sublists at the end of the open (the graph instance keeps copies).
struct GraphOpenLists {
  SLPOOL* pool;
  SLIST *display = nullptr, *classes = nullptr, *by = nullptr;
  int made = 0;
  explicit GraphOpenLists(SLPOOL* p);
  ~GraphOpenLists();
  GraphOpenLists(const GraphOpenLists&) = delete;
  GraphOpenLists& operator=(const GraphOpenLists&) = delete;
  bool complete() const { return made == 3; }
};

// Results of rskg_kind_lists.
constexpr int kGraphListsDone = 0, kGraphListsNoSublist = 1, kGraphListsInsertFailed = 2;

// Fills the exclude list and then the display list of a graph kind (1 to 6) with their
// variable descriptions; the SIMDENS, SIMSTAT and SIMRFIM groups are new sublists of the
// display list. kGraphListsNoSublist when such a sublist cannot be made, kGraphListsInsertFailed
// when a description or an insert failed.
[[nodiscard]] int rskg_kind_lists(SLPOOL* pool, int kind, SLIST* exclude, SLIST* display);

}  // namespace qor
