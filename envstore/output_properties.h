// The property lists that a run writes beside its output data in catalog PROPERS of the
// output library (entries BYVARS, PROJECT, OPTIONS and GENERAL of type SLIST), and their
// readers.
#pragma once

#include "engine/environment_routines.h"
#include "host/lists.h"

namespace qor {

struct RSKCON;
struct RSKGRP;
struct RSKPRJ;
struct OptionRecord;
struct NameHead;
struct NameListNode;

// Writes BYVARS from the aggregation's class variables; 0, or 1 when the list cannot be made,
// an item failed (nothing is written) or the entry cannot be written.
// Writes PROJECT (empty without a project), OPTIONS and GENERAL; the number of items that
// could not be added (0 when all were), nonzero after a write failure.
[[nodiscard]] int rssprpr(RSKCON* con, RSKPRJ* project, double effective_date, const char* currency,
                          const NameHead* output_name, const NameHead* output_path,
                          const OptionRecord* options, const NameListNode* sources,
                          const char* libref);
// Read BYVARS, OPTIONS, PROJECT and GENERAL of the library's PROPERS catalog into list; 0, or
// 1 after their line. A PROPERS catalog without BYVARS (a run without a cross-classification)
// gives rssprlb an empty list and 0.
[[nodiscard]] int rssprlb(RSKCON* con, const char* libref, SLIST* list);
[[nodiscard]] int rssprlr(RSKCON* con, const char* libref, SLIST* list);
[[nodiscard]] int rssprlp(RSKCON* con, const char* libref, SLIST* list);
[[nodiscard]] int rssprlg(RSKCON* con, const char* libref, SLIST* list);
// Whether the library holds a run's property lists (catalog PROPERS): an output made by hand
// has none, so its BY list is not there to be read.
bool has_output_properties(const char* libref);

}  // namespace qor
