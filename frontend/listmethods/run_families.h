// The list methods of projects, pricing sets and transaction files: their families over the
// generic object routines, the project run, the rates and pricing runs and the transaction-file
// reads, and the run-list readers the runs share.
#pragma once
#include <string>

#include "frontend/listmethods/object_families.h"

namespace qor {

struct NameListNode;

// The families of projects, pricing sets and transaction files.
const RsoObjectFamily& project_family();
const RsoObjectFamily& pricing_set_family();
const RsoObjectFamily& tfile_family();

// A name list of the engine (rsklsta nodes), given back (rsklstf) whatever way the method ends.
class RsoNames {
 public:
  explicit RsoNames(RSKCON* con) : con_(con) {}
  RsoNames(const RsoNames&) = delete;
  RsoNames& operator=(const RsoNames&) = delete;
  ~RsoNames();
  [[nodiscard]] int add(const std::string& name);
  NameListNode* head() const { return head_; }

 private:
  RSKCON* con_;
  NameListNode* head_ = nullptr;
  NameListNode* tail_ = nullptr;
};

// The name lists of a rates or pricing run list: RFTRANS (every non-empty name must be a
// pricing set), PROJECTMETHOD (every non-empty name must be a method), DATA, and, when filters is given, FILTERS (a name that is not a
// filter is logged and left out). 0, or 1 after status 1 and the failure text.
struct RsoRunNames {
  explicit RsoRunNames(RSKCON* con) : transformations(con), methods(con), data(con), filters(con) {}
  RsoNames transformations, methods, data, filters;
};
[[nodiscard]] int rso_run_names(RsoFrame& f, const SLIST* run, bool with_filters,
                                RsoRunNames* names);

// The text of an item of a list, trailing blanks removed; empty when the list or item is absent.
std::string rso_item(const SLIST* list, const char* name);

// Projects.
[[nodiscard]] int rsoprjg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoprjs(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoprjl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoprjn(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoprjf(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoprjx(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoppir(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsopcrl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);

// Pricing sets.
[[nodiscard]] int rsoprsg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoprsn(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoprsl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoprss(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoprsf(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoprsm(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoprlv(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoprrv(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoprer(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoprep(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);

// Transaction files.
[[nodiscard]] int rsotdfc(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsotdft(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsotdff(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsotdfl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsotdfg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsotdfn(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsotdfs(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);

}  // namespace qor
