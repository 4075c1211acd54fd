// Instrument data sources (TDATA), market data sources (INPUTDS) and portfolio sources
// (TSOURCE): their family rows and methods, the data set formats and market data types, the
// variables that a data set of a format holds and the market data sources by type.
#include <cctype>
#include <string>

#include "components/portfolio_lists.h"
#include "components/risk_bodies.h"
#include "engine/code_tables.h"
#include "engine/data_sources.h"
#include "engine/environment_routines.h"
#include "engine/instrument_types.h"
#include "engine/market_data_registry.h"
#include "engine/rskcon.h"
#include "engine/symbol_table.h"
#include "frontend/listmethods/stored_families.h"
#include "host/lists.h"
#include "host/log.h"
#include "records/object_record.h"
#include "records/properties.h"

namespace qor {

namespace {

constexpr const char* kNewList = "Error in creating list.";

// The row below gives the item count 7 separately; keep it equal to the number of entries here.
const RsoTemplateItem kTdataTemplate[] = {
    {"NAME", 'C', kNewList},      {"DESC", 'C', kNewList},    {"FORMAT", 'C', kNewList},
    {"CLASSNAME", 'C', kNewList}, {"LIBNAME", 'C', kNewList}, {"MEMNAME", 'C', kNewList},
    {"VARIABLES", 'L', kNewList},
};

// Six items, matching the count in the input data row. TYPE and INTERVAL stand here in place of
// the FORMAT, CLASSNAME and LIBNAME of the tdata template.
const RsoTemplateItem kInputdsTemplate[] = {
    {"NAME", 'C', kNewList},     {"DESC", 'C', kNewList},    {"TYPE", 'C', kNewList},
    {"INTERVAL", 'C', kNewList}, {"MEMNAME", 'C', kNewList}, {"VARIABLES", 'L', kNewList},
};

const RsoTemplateItem kTsourceTemplate[] = {
    {"NAME", 'C', kNewList},
    {"DESC", 'C', kNewList},
    {"DATASETS", 'L', kNewList},
};

int length_of(const std::string& s) { return static_cast<int>(s.size()); }

}  // namespace

// Like the other two rows, this one is created on first use and then shared by its five methods.
// The initialiser goes by position, so the order of the message texts decides which failure each
// one reports.
const RsoStoredFamily& tdata_family() {
  static const RsoStoredFamily family{
      {kObjInstrumentSource, kCatInstrumentSources, &rskdat, false, "tdata", nullptr,
       "Can't find transaction data %*s.", "ERROR: fail to delete transaction data %*s.",
       "ERROR: One or more existing tdata are not in the returned list.",
       "Error in creating list for tdata %*s.", "Error in input.", "Error in setting tdata %*s.",
       kNewList},
      "Can't find tdata %*s.",
      "tdata list",
      true,
      false,
      {false, false, kNewList, kTdataTemplate, 7},
  };
  return family;
}

const RsoStoredFamily& inputds_family() {
  static const RsoStoredFamily family{
      {kObjMarketSource, kCatMarketSources, &rskids, false, "input data", nullptr,
       "Can't find input data %*s.", "ERROR: fail to delete input data %*s.",
       "Error: cannot get complete list of input datasets.",
       "Error in creating list for input data %*s.", "Error in input.",
       "Error in setting input data %*s.", kNewList},
      "Can't find input data %*s.",
      "input data list",
      true,
      false,
      {false, false, kNewList, kInputdsTemplate, 6},
  };
  return family;
}

// The flag after the list title is false here and true in the two rows above, so this row can't be
// made by copying one of them and changing only the texts.
const RsoStoredFamily& tsource_family() {
  static const RsoStoredFamily family{
      {kObjPortfolioSource, kCatPortfolioSources, &rskpos, false, "tsource", nullptr,
       "Can't find tsource %*s.", "ERROR: fail to delete tsource %*s.",
       "ERROR: One or more existing tsources are not in the returned list.",
       "Error in creating list for tsource %*s.", "Error in input.",
       "Error in setting tsource %*s.", kNewList},
      "Can't find tsource %*s.",
      "tsource list",
      false,
      false,
      {false, false, kNewList, kTsourceTemplate, 3},
  };
  return family;
}

// ---- The rows' methods ----

int rsodatf(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  // Each of the three rows gets the same five operations: delete, all names, get, store and
  // template. The methods hold no logic of their own; a change in a shared operation reaches all
  // three families and the cross classes too.
  return rso_run<rso_stored_delete>(c, o, m, tdata_family());
}
int rsodatl(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_all_names>(c, o, m, tdata_family());
}
int rsodatg(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_get>(c, o, m, tdata_family());
}
int rsodats(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  // This is the same store operation as for cross classes, so an integer argument is read here as
  // well and has no effect.
  return rso_run<rso_stored_store_after_integer>(c, o, m, tdata_family());
}
int rsodatn(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_template>(c, o, m, tdata_family());
}
int rsoidsf(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_delete>(c, o, m, inputds_family());
}
int rsoidsl(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_all_names>(c, o, m, inputds_family());
}
int rsoidsg(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_get>(c, o, m, inputds_family());
}
int rsoidss(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_store_after_integer>(c, o, m, inputds_family());
}
int rsoidsn(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_template>(c, o, m, inputds_family());
}
int rsoposf(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_delete>(c, o, m, tsource_family());
}
int rsoposl(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_all_names>(c, o, m, tsource_family());
}
int rsoposg(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_get>(c, o, m, tsource_family());
}
int rsoposs(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_store_after_integer>(c, o, m, tsource_family());
}
int rsoposn(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_template>(c, o, m, tsource_family());
}

// ---- Code tables ----

int rsodsft(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  // The helper gets the frame, the result list and the failure text, and its return value is the
  // method's answer. That is why no status is set here.
  return rso_code_keywords(f, f.con->codes.dataset_formats, f.arg(3).list,
                           "Error: cannot get complete list of input data file formats.");
}

int rsoidst(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return rso_code_keywords(f, f.con->codes.market_data_types, f.arg(3).list,
                           "Error: cannot get complete list of market data types.");
}

// ---- Variables of a data set format ----

// Arguments: the format's label, the result list, a mode (R: required only, O: optional only)
// and an instrument type. NUM, CHAR and ALL hold the names in ascending order.
int rsodatv(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(4).list;
  slclear(list, kSlWithSublists);
  std::string format = rso_text(f.arg(3));
  // The label is turned into a format code, and the test below accepts one unbroken range of
  // codes. A format whose code lies outside kFormatSimple to kFormatQuadratic is reported as
  // unknown even if its label is found.
  int code = rskcdpd(f.con, format.data(), length_of(format));
  if (code < kFormatSimple || code > kFormatQuadratic)
    return rso_fail(f, 1, "Unknown format: %*s.", length_of(format), format.data());
  std::string type_name = rso_text(f.arg(6));
  // Without an instrument type the pointer stays null and is handed on like that. A name that was
  // given but is not found ends the call instead, so a misspelt type is not taken for no type.
  RSKCLS* type = nullptr;
  if (!type_name.empty()) {
    Counted key(type_name);
    type = rskcls(f.con, &key);
    if (!type)
      return rso_fail(f, 1, "Cannot find instrument type %*s.", length_of(type_name),
                      type_name.data());
  }
  std::string mode = rso_text(f.arg(5));
  // Only the first letter counts, in either case: "required" gives R and selects kPdsRequired,
  // while an empty mode becomes a blank and selects kPdsBoth, as does any letter other than R or
  // O. The cast to unsigned char is needed because toupper is undefined for negative char values.
  char letter = mode.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(mode[0])));
  int selection = letter == 'R' ? kPdsRequired : letter == 'O' ? kPdsOptional : kPdsBoth;
  PdsLists lists{};
  // The places point into the lists structure, so each slnewl call below fills one of its members.
  // This array and item_names run in parallel and must keep the same order, or names would end up
  // under the wrong item.
  SLIST** places[3] = {&lists.num, &lists.chr, &lists.all};
  const char* item_names[3] = {"NUM", "CHAR", "ALL"};
  for (int i = 0; i < 3; ++i) {
    int id = slnewl(f.pool, 0, places[i]);
    // Each sublist is attached while still empty and filled later through its pointer. If creating
    // CHAR fails, the result list already holds an empty NUM.
    if (id <= 0 || slinsl(list, id, item_names[i], -1, kSlAppend) != 0)
      return rso_fail(f, 1, "ERROR: Unable to construct return list.");
  }
  // The status and the answer count the names that could not be added.
  int failed = pds_format_vars(f.con, code, type, selection, lists);
  rso_status(f, failed);
  return failed;
}

// ---- Market data sources by type ----

namespace {

// The source's engine record, loaded after a read-access check; null when it cannot be loaded
// or may not be read.
const RSKIDS* readable_source(RSKCON* con, RSKSYM* sym) {
  // The casts are unchecked, so the symbol has to come from the market source catalogue. A symbol
  // without a value gives null and nothing is loaded.
  auto* object = static_cast<RSKOBJF*>(sym->value);
  return object ? static_cast<const RSKIDS*>(rssofiq(con, object, kAccessRead)) : nullptr;
}

}  // namespace

// With a type label: the names of the sources of that type (an unknown label matches none).
// Without: one sublist per market data type, named by its label, each with its sources.
int rsoidsy(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  slclear(list, kSlWithSublists);
  std::string type = rso_text(f.arg(4));
  // The 0 for an empty type is only a filler: the code is compared solely when a type was given.
  int code = type.empty() ? 0 : rskcdmd(f.con, type.data(), length_of(type));
  if (type.empty()) {
    const CodeTable<CodeEntry>& types = f.con->codes.market_data_types;
    int failed = 0;
    // All sublists are created before any source is read, so a type without sources still shows up
    // as an empty sublist.
    for (int i = 0; i < types.listed; ++i) {
      SLIST* sublist = nullptr;
      int id = slnewl(f.pool, 0, &sublist);
      if (id <= 0) {
        // This exit logs through xpmlog and sets status 1 itself. Sublists attached in earlier
        // rounds stay in the result list.
        xpmlog(598, 113, 21, "_GET_INPUTDS_BY_TYPE_");
        return rso_status(f, 1);
      }
      // The trimmed label becomes the sublist's name, and the second loop finds the sublist again
      // by the label text of the source's type. The two texts have to agree.
      std::string label = rso_trimmed(types.entries[i].label, types.entries[i].label_length);
      if (slinsl(list, id, label.data(), length_of(label), kSlAppend) != 0) ++failed;
    }
    if (failed) return rso_status(f, 1);
  }
  int failed = 0;
  for (RSKSYM* sym = catalogue_table(f.con, kCatMarketSources)->head; sym; sym = sym->list) {
    const RSKIDS* source = readable_source(f.con, sym);
    // A source that can't be loaded or read is left out without counting as a failure, so a status
    // of 0 does not prove that the list is complete.
    if (!source) continue;
    SLIST* into = list;
    if (type.empty()) {
      const char* text = nullptr;
      int n = rskcsmd(f.con, source->type, &text);
      int id = 0;
      // The sublist is looked up by label and its id turned back into a pointer. If there is no
      // sublist for the type, the target is null and the test below counts a failure.
      into = slgnl(list, text, n, &id) == 0 ? slistp(f.pool, id) : nullptr;
    } else if (source->type != code) {
      continue;
    }
    // Failures don't stop the walk: of five readable sources with one lacking a sublist, four are
    // still listed and the call ends with the message and status 1.
    if (!into || slinsc(into, source->name.text, source->name.length, nullptr, 0, kSlAppend) != 0)
      ++failed;
  }
  if (failed) return rso_fail(f, 1, "Error: cannot get complete list of input datasets.");
  return rso_status(f, 0);
}

}  // namespace qor
