// The pricing-set methods of the list-method class: get, template, names, store and delete over
// the pricing-set family, the risk-factor variables with their type labels, and the two pricing
// runs: the market rates of the GETRATES path and the base-case prices of a portfolio file of
// the PRICE path. The run-list readers here serve both runs.
#include <algorithm>
#include <cctype>

#include "components/risk_bodies.h"
#include "components/run_lists.h"
#include "engine/code_tables.h"
#include "engine/filters.h"
#include "engine/methods.h"
#include "engine/names.h"
#include "engine/portfolio_objects.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/run_routines.h"
#include "engine/symbol_table.h"
#include "engine/transformation_sets.h"
#include "envstore/list_access.h"
#include "frontend/listmethods/run_families.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/missing.h"
#include "records/names.h"
#include "run/pricing/market_rates.h"
#include "run/pricing/price_statement.h"

namespace qor {

namespace {

constexpr int kPricingSetKind = 36;  // entry type RISK6

int length_of(const std::string& s) { return static_cast<int>(s.size()); }

// Adds the names of a sublist that lookup finds; the first it does not find ends the run list.
int known_names(RsoFrame& f, const SLIST* run, const char* item,
                RSKOBJF* (*lookup)(RSKCON*, const NameHead*), const char* missing,
                RsoNames* out) {
  for (const std::string& name : sublist_names(f.pool, run, item)) {
    Counted key(name);
    if (!lookup(f.con, &key)) {
      rso_fail(f, 1, missing, length_of(name), name.data());
      return 1;
    }
    if (out->add(name) != 0) {
      rso_status(f, 1);
      return 1;
    }
  }
  return 0;
}

// OUTLIB as an 8-character library reference: eight blanks when absent, empty or starting
// with a blank.
void library_item(const SLIST* run, char library[9]) {
  std::string text = run ? rsk_text_item(run, "OUTLIB") : "";
  std::fill(library, library + 8, ' ');
  if (!text.empty() && text[0] != ' ')
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 8), library);
  library[8] = 0;
}

// The output of a run: OUT, OUTPATH and OUTLIB.
struct RunOutput {
  Counted out;
  Counted path;
  char library[9];
  explicit RunOutput(const SLIST* run) : out(rso_item(run, "OUT")), path(rso_item(run, "OUTPATH")) {
    library_item(run, library);
  }
  const NameHead* path_or_null() const { return path.length > 0 ? &path : nullptr; }
};

// The risk-factor variables kept by keep (a type code, 0: all) as items named by their type's
// label holding their names.
int factor_variables(RsoFrame& f, SLIST* list, int keep) {
  slclear(list, kSlWithSublists);
  int failed = 0;
  for (RSKSYM* sym = catalogue_table(f.con, kCatVariables)->head; sym; sym = sym->list) {
    const auto* v = static_cast<const RSKVAR*>(sym->value);
    if (!v || v->kind != kKindFactor || (keep != 0 && v->data_type != keep)) continue;
    const char* label = nullptr;
    int label_length = rskcsdt(f.con, v->data_type, &label);
    if (slinsc(list, v->name.text, v->name.length, label, label_length, kSlAppend) != 0) ++failed;
  }
  if (failed) return rso_fail(f, 1, "Error in creating variables list.");
  return rso_status(f, 0);
}

}  // namespace

RsoNames::~RsoNames() { rsklstf(con_, &head_, &tail_); }

int RsoNames::add(const std::string& name) {
  return rsklsta(con_, &head_, &tail_, name.data(), static_cast<int>(name.size()));
}

std::string rso_item(const SLIST* list, const char* name) {
  return list ? rsk_strip(rsk_text_item(list, name)) : "";
}

int rso_run_names(RsoFrame& f, const SLIST* run, bool with_filters, RsoRunNames* names) {
  // The run drivers take project methods as methods of kind J, as PRICE's PROJECTMETHODS=
  // names them, so those names are looked up among the methods.
  if (known_names(f, run, "RFTRANS", &rskprs,
                  "%1zCannot find risk factor transformation set %*s.",
                  &names->transformations) != 0 ||
      known_names(f, run, "PROJECTMETHOD", &rsktrn, "%1zCannot find project method %*s.",
                  &names->methods) != 0)
    return 1;
  std::string data = rso_item(run, "DATA");
  if (!data.empty() && names->data.add(data) != 0) return rso_status(f, 1), 1;
  if (!with_filters) return 0;
  for (const std::string& name : sublist_names(f.pool, run, "FILTERS")) {
    Counted key(name);
    if (!rskwhr(f.con, &key)) {
      xpslog("%1zPortfolio filter %*s not found.", length_of(name), name.data());
      continue;
    }
    if (names->filters.add(name) != 0) return rso_status(f, 1), 1;
  }
  return 0;
}

const RsoObjectFamily& pricing_set_family() {
  static const RsoObjectFamily family{
      kPricingSetKind,
      kCatTransformationSets,
      &rskprs,
      false,
      "pricing set",
      "PRS",
      "Pricing set %*s cannot be found. Unsuccessful delete attempt.",
      "ERROR: fail to delete pricing set %*s.",
      "ERROR: One or more existing price rate sets are not in the list.",
      "ERROR: cannot get info for price rate set %*s.",
      "Price rate set name not defined.",
      "Error in setting price rate set %*s.",
      "Error in creating a new price rate set.",
  };
  return family;
}

int rsoprsg(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string name = rso_text(f.arg(3), true);
  Counted key(name);
  if (!rskprs(f.con, &key)) {
    slclear(f.arg(4).list, kSlWithSublists);
    return rso_fail(f, 1, "ERROR: cannot find price rate set %*s.", length_of(name), name.data());
  }
  return rso_family_get(f, pricing_set_family(), name, f.arg(4).list);
}

int rsoprsn(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return rso_family_template(f, pricing_set_family(), f.arg(3).list);
}

int rsoprsl(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return rso_family_names(f, pricing_set_family(), f.arg(3).list, nullptr);
}

int rsoprss(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return rso_family_store(f, pricing_set_family(), f.arg(4).list);
}

int rsoprsf(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return rso_family_delete(f, pricing_set_family(), rso_text(f.arg(3), true));
}

int rsoprsm(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  slclear(f.arg(3).list, kSlWithSublists);
  return rso_status(f, 0);
}

int rsoprlv(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return factor_variables(f, f.arg(3).list, 0);
}

int rsoprrv(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string letter = rso_text(f.arg(3));
  char c = letter.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
  return factor_variables(f, f.arg(4).list, c == 'N' ? kTypeNum : c == 'C' ? kTypeChar : 0);
}

// The market rates of the pricing sets (GETRATES) into an output.
int rsoprer(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  const SLIST* run = f.arg(3).list;
  RsoRunNames names(f.con);
  if (rso_run_names(f, run, false, &names) != 0) return 0;
  RunOutput output(run);
  double date = 0;
  if (!list_date(run, "DATE", &date)) return rso_fail_message(f, 1, 690, 58, "DATE");
  const long errors_before = xperrors();
  if (rskrate(f.con, names.transformations.head(), names.methods.head(), names.data.head(), date,
              &output.out, output.path_or_null(), output.library) != 0 ||
      xperrors() > errors_before)
    return rso_fail(f, 1, "ERROR: Unable to compute pricing rates.");
  return rso_status(f, 0);
}

// The base-case prices of a portfolio file (PRICE) into an output.
int rsoprep(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  const SLIST* run = f.arg(3).list;
  std::string file = rso_item(run, "TFILE");
  if (file.empty()) return rso_fail(f, 1, "ERROR: No transaction file given for PRICE.");
  Counted portfolio(file);
  if (!rsktdf(f.con, &portfolio))
    return rso_fail(f, 1, "ERROR: cannot find transactions file %*s.", length_of(file), file.data());
  RsoRunNames names(f.con);
  if (rso_run_names(f, run, true, &names) != 0) return 0;
  RunOutput output(run);
  double date = 0;
  if (!list_date(run, "DATE", &date)) return rso_fail_message(f, 1, 690, 58, "DATE");
  char currency[4];
  list_currency(run, currency);
  const long errors_before = xperrors();
  if (rskmtm(f.con, &portfolio, names.filters.head(), names.transformations.head(),
             names.methods.head(), names.data.head(), date, currency, &output.out,
             output.path_or_null(), output.library) != 0 ||
      xperrors() > errors_before)
    return rso_fail(f, 1, "ERROR: Unable to price transactions file %*s.", length_of(file),
                    file.data());
  return rso_status(f, 0);
}

}  // namespace qor
