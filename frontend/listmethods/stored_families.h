// The families of cross-classifications, data sources (instrument data, market data and
// portfolio sources), parameter matrices, time grids, statistics sets and position filters as
// the list methods see them: each a row over the environment store's object kind with its get
// rule, its new-object template and its texts. The routines here serve every row; the methods
// with work of their own (categories, market data sources by type, the variables of a data set
// format, the columns and rows of a matrix data set, the check of a filter) are written apart.
#pragma once
#include <string>

#include "frontend/listmethods/object_families.h"

namespace qor {

// One item of a new-object template after OBJTYPE: 'C' a text (value, empty when null), 'L' a
// new empty sublist, 'N' the number 0. failed is the text sent when the item cannot be appended.
struct RsoTemplateItem {
  const char* name;
  char type;
  const char* failed;
  const char* value = nullptr;
};

struct RsoTemplate {
  bool empties;         // the list is emptied first
  bool unmade_returns;  // a sublist that cannot be made: 598/113, return 1 without a status
  const char* objtype_failed;
  const RsoTemplateItem* items;
  int count;
};

struct RsoStoredFamily {
  RsoObjectFamily base;    // kind, table, lookup, whether get loads, name list, store, delete
  const char* not_found;   // get: the name is unknown (%*s: the name)
  const char* list_label;  // non-null: get checks its list only after the name was found
  bool dataset_location;   // get adds DATASET and LOCATION from MEMNAME
  bool marks_variables;    // store (once NAME was read) and delete mark the variables changed
  RsoTemplate tmpl;
};

const RsoStoredFamily& crossclass_family();
const RsoStoredFamily& tdata_family();
const RsoStoredFamily& inputds_family();
const RsoStoredFamily& tsource_family();
const RsoStoredFamily& matrix_family();
const RsoStoredFamily& timegrid_family();
const RsoStoredFamily& statistics_family();
const RsoStoredFamily& filter_family();

// The method bodies over a family row: the name (argument 3) and list of a get, the list of a
// store (argument n), the name of a delete, the list of a name list or a template.
[[nodiscard]] int rso_stored_get(RsoFrame& f, const RsoStoredFamily& fam);
[[nodiscard]] int rso_stored_store(RsoFrame& f, const RsoStoredFamily& fam, int n);
[[nodiscard]] int rso_stored_delete(RsoFrame& f, const RsoStoredFamily& fam);
[[nodiscard]] int rso_stored_names(RsoFrame& f, const RsoStoredFamily& fam,
                                   bool (*keep)(RSKCON* con, RSKOBJF* object) = nullptr);
[[nodiscard]] int rso_stored_template(RsoFrame& f, const RsoStoredFamily& fam);
// Every name of the family; a store of the list argument 3, or of argument 4 after an integer
// that is not read.
[[nodiscard]] int rso_stored_all_names(RsoFrame& f, const RsoStoredFamily& fam);
[[nodiscard]] int rso_stored_store_list(RsoFrame& f, const RsoStoredFamily& fam);
[[nodiscard]] int rso_stored_store_after_integer(RsoFrame& f, const RsoStoredFamily& fam);

// A method over a family row: the skeleton, then the body.
template <int (*Body)(RsoFrame&, const RsoStoredFamily&)>
[[nodiscard]] int rso_run(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method,
                          const RsoStoredFamily& fam) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return Body(f, fam);
}
// One item per entry of a code table from its first, named by the entry's keyword and valued
// with its label, into list (emptied); failed when any insert failed.
[[nodiscard]] int rso_code_keywords(RsoFrame& f, const CodeTable<CodeEntry>& table, SLIST* list,
                                    const char* failed);
// A blank-padded field without its trailing blanks.
std::string rso_trimmed(const char* text, int length);
// Logs message 598/number naming the argument by label and the method; status 1; 1.
int rso_absent(RsoFrame& f, int number, const char* label, int status = 1);

// Cross-classifications (slots 65 to 69) and risk-factor categories (48 to 51, 186, 187).
[[nodiscard]] int rsoccsn(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoccsf(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoccsg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoccss(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoccsl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsocatn(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsocatd(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsocats(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsocatf(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsocatl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsocatg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);

// Instrument data, market data and portfolio sources.
[[nodiscard]] int rsodatf(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsodatl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsodatg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsodats(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsodatn(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsodsft(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsodatv(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoidsf(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoidsl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoidsg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoidss(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoidsn(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoidst(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoidsy(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoposf(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoposl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoposg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoposs(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoposn(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);

// Parameter matrices.
[[nodiscard]] int rsopmxl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsopmxg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsopmxs(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsopmxf(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsopmxn(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsopmxd(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);

// Time grids, statistics sets and position filters.
[[nodiscard]] int rsotgdn(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsotgdu(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsotgdl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsotgdg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsotgds(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsotgdf(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsotsgn(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsotsgl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsotsgg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsotsgs(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsotsgf(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsotsgt(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsowhrn(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsowhrl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsowhrg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsowhrs(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsowhrf(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsowhrv(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);

}  // namespace qor
