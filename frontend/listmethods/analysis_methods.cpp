// The analysis methods of the list-method class: delete, list, store, get and the new-analysis
// template over the analysis family, the choice lists of the analysis windows from the code
// tables, and the environment's risk factors.
#include <algorithm>
#include <cstring>

#include "engine/code_tables.h"
#include "engine/environment_routines.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/symbol_table.h"
#include "frontend/listmethods/object_families.h"
#include "host/lists.h"
#include "records/analysis_record.h"
#include "records/object_record.h"

namespace qor {

namespace {

// The data type value by which rsoanrf recognizes the array variables it leaves out.
constexpr int kArrayType = 60;

// The kinds that generate market states by simulation: csim, mcs, hs, scs and potexp.
bool simulates(RSKCON* con, RSKOBJF* object) {
  // An object for which no analysis record comes back does not match. Kinds 6 to 9 and 15 pass, so
  // 8 is kept and 10 is not.
  auto* a = static_cast<RSKANL*>(rssofiq(con, object, 0));
  return a && ((a->kind >= 6 && a->kind <= 9) || a->kind == 15);
}

}  // namespace

int rsoanlf(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  // rso_enter returns -1 when the method may go on; zero or more means the call has already been
  // dealt with and is returned as it is. The methods below open the same way, and f.con and the
  // arguments may be used only after it. Arguments count from 3 because 1 and 2 carry the status
  // and message back.
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return rso_family_delete(f, analysis_family(), rso_text(f.arg(3)));
}

// Filter 1 keeps the simulating kinds; any other value keeps every analysis.
int rsoanll(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  // An omitted filter counts as 0, which passes no predicate and so lists every analysis.
  long filter = f.arg(4).given ? f.arg(4).integer : 0;
  return rso_family_names(f, analysis_family(), f.arg(3).list,
                          filter == 1 ? &simulates : nullptr);
}

int rsoanls(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return rso_family_store(f, analysis_family(), f.arg(4).list);
}

int rsoanlg(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  // The name comes in argument 3 and the list to fill in argument 4. Filling that list is enough
  // to answer, because run_slot turns list arguments back into documents after the method ends.
  return rso_family_get(f, analysis_family(), rso_text(f.arg(3)), f.arg(4).list);
}

int rsoanln(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return rso_family_template(f, analysis_family(), f.arg(3).list);
}

int rsoanpt(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  // The labels come from the code tables of the run context; the text is the message for a list
  // that could not be completed. The three methods that follow differ only in table and text.
  return rso_code_labels(f, f.con->codes.perturbation_types, f.arg(3).list,
                         "Error: cannot get complete list of scenario types.");
}

int rsoanlt(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return rso_code_labels(f, f.con->codes.analysis_types, f.arg(3).list,
                         "Error: cannot get complete list of analysis types.");
}

int rsoange(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return rso_code_labels(f, f.con->codes.generators, f.arg(3).list,
                         "Error: cannot get complete list of generators.");
}

int rsoanem(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return rso_code_labels(f, f.con->codes.error_models, f.arg(3).list,
                         "Error: cannot get complete list of error models.");
}

// Risk factors that are not arrays, each an item named by the variable with its name as value.
int rsoanrf(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  // Emptied first, so names the caller's list already held do not mix with the new ones.
  slclear(list, kSlWithSublists);
  int failed = 0;
  for (RSKSYM* sym = catalogue_table(f.con, kCatVariables)->head; sym; sym = sym->list) {
    const auto* v = static_cast<const RSKVAR*>(sym->value);
    // Passes over symbols without a value, variables of another kind and array factors.
    if (!v || v->kind != kKindFactor || v->data_type == kArrayType) continue;
    char buffer[80];
    std::memset(buffer, ' ', sizeof buffer);
    // At most 32 characters are copied into the blank buffer, so a bad length can neither overrun
    // it nor go negative.
    int n = std::clamp<int>(v->name.length, 0, 32);
    std::memcpy(buffer, v->name.text, static_cast<std::size_t>(n));
    // Trims from position 50, beyond the longest copied name, back to the last nonblank. For a
    // six-character name the length falls from 50 to 6; an all-blank name ends at 0.
    int length = 50;
    while (length > 0 && buffer[length - 1] == ' ') --length;
    // The trimmed text is the item's value and the variable's own name field names the item. A
    // failed insertion is counted and the walk goes on, so the list can be partly filled when the
    // error is sent.
    if (slinsc(list, buffer, length, v->name.text, v->name.length, kSlAppend) != 0) ++failed;
  }
  if (failed) return rso_fail(f, 1, "Error: the risk factor list cannot be created.");
  // Success and failure both return 0 to the host; the caller tells them apart by the status in
  // argument 1.
  return rso_status(f, 0);
}

}  // namespace qor
