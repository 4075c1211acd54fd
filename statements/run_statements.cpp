// The statements that start the engine's run drivers: RUNPROJECT (a stored project), PRICE
// (a portfolio file in the base case) and GETRATES (transformed market rates), with the list
// readers that turn a list option into a name list of objects that exist.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/currencies.h"
#include "engine/filters.h"
#include "engine/market_data_registry.h"
#include "engine/methods.h"
#include "engine/names.h"
#include "engine/options.h"
#include "engine/portfolio_objects.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "engine/transformation_sets.h"
#include "envstore/env_save.h"
#include "envstore/object_catalog.h"
#include "host/log.h"
#include "host/missing.h"
#include "records/run_options.h"
#include "run/driver/run_driver.h"
#include "run/pricing/market_rates.h"
#include "run/pricing/price_statement.h"
#include "statements/statement_slots.h"
#include "statements/statements.h"

namespace qor {

using stmt::given;
using stmt::name_of;

namespace {

constexpr int kReadRequest = 4;
constexpr int kExecuteRequest = 1;
// The depth used for the counterparty and mitigation options when they are not written as numbers.
constexpr int kDefaultDepth = 20;
// The driver result that driver_result turns into a warning instead of a failure.
constexpr int kNothingPriced = -1;

// Walks the names of a text-list slot and keeps those that check accepts; an unknown name is
// reported by check. 0, 1 when a name was unknown, 99 when a node could not be had.
template <class Check>
int read_list(RSKCON* con, const RSKSLOT* slot, NameListNode** head, NameListNode** tail,
              Check check) {
  *head = *tail = nullptr;
  // An absent, empty or differently typed slot is not an error: the list stays empty and the
  // result is 0.
  if (!slot || !slot->given || slot->list_kind != kPsListTexts || !slot->list.buffer) return 0;
  const char* at = static_cast<const char*>(slot->list.buffer);
  int remaining = slot->list.used;
  int result = 0;
  while (remaining > 0) {
    // The texts lie one after another, each ended by a null. For "AB" and "CDE", 7 bytes are in
    // use: the first step takes 2 characters and leaves 4 bytes, the second takes 3 and leaves 0.
    // The bound keeps the scan inside the buffer when the last text has no null.
    int length = static_cast<int>(strnlen(at, static_cast<std::size_t>(remaining)));
    if (length > 0) {
      NameHead name = name_of(at, length);
      // An unknown name sets the result but does not end the walk, so the later names are still
      // checked and kept.
      if (!check(&name)) {
        result = 1;
      } else if (rsklsta(con, head, tail, at, length) != 0) {
        // Nodes added before the failure stay on the list, and the caller still has to free them.
        return 99;
      }
    }
    at += length + 1;
    remaining -= length + 1;
  }
  return result;
}

// The output name, output path (trailing blanks removed) and output libref of a statement.
struct OutputArguments {
  // The name is not copied. It points into the statement's slot, while the path is held by this
  // record.
  NameHead name{};
  std::string path;
  // Points into the path string of the same record. Copying or moving the record, or changing the
  // path, could leave it pointing at the wrong storage.
  NameHead path_name{};
  char libref[8];
};

void read_output(const RSKSTMT* s, int name_slot, int path_slot, int libref_slot,
                 OutputArguments* out) {
  if (const RSKSLOT* slot = given(s, name_slot); slot && slot->value_kind == kPsName)
    out->name = name_of(slot->value.name.text, slot->value.name.length);
  // The path has to be stored before its name head is taken, because the head refers to the stored
  // string.
  out->path = stmt::rtrim(stmt::first_text(s, path_slot));
  out->path_name = name_of(out->path);
  // Eight blanks stand for a libref that was not given. There is no terminating null, so it must
  // be read by its fixed size.
  std::memset(out->libref, ' ', sizeof out->libref);
  if (const RSKSLOT* slot = given(s, libref_slot); slot && slot->value_kind == kPsName8)
    std::memcpy(out->libref, slot->value.name8, sizeof out->libref);
}

// The currency option as written (three characters unless the grammar allowed fewer).
std::string currency_text(const RSKSTMT* s, int n) { return stmt::first_text(s, n); }

// What a driver's result makes of a PRICE or GETRATES statement: a positive code fails it,
// "nothing priced" is a warning.
int driver_result(int rc, const char* statement) {
  // For example, -1 logs the warning and gives 0, 3 stays 3, and any other negative code gives 0
  // without a message.
  if (rc == kNothingPriced) {
    xpmlog(670, 1199, statement);
    return 0;
  }
  return rc > 0 ? rc : 0;
}

// RUNPROJECT slots.
constexpr int kRpName = 1, kRpDate = 2, kRpOut = 3, kRpOutpath = 4, kRpData = 5,
              kRpCurrency = 6, kRpReport = 7, kRpRunName = 8, kRpOptions = 20, kRpDateTime = 24,
              kRpOutlib = 25, kRpCptyDepth = 28, kRpMitDepth = 29;
constexpr int kFlagAllOutvars = 1;

// PRICE slots.
constexpr int kPrPortfolio = 1, kPrRftrans = 2, kPrData = 5, kPrFilter = 7, kPrDate = 8,
              kPrOut = 9, kPrOutpath = 10, kPrCurrency = 11, kPrMethods = 12, kPrOutlib = 13;

// GETRATES slots.
constexpr int kGrRftrans = 1, kGrOut = 2, kGrOutpath = 3, kGrData = 5, kGrDate = 7,
              kGrMethods = 8, kGrOutlib = 9;

// A written number is cut to a whole one, so 3.8 gives 3. An absent slot, or one holding something
// other than a number, gives the default.
int depth_of(const RSKSTMT* s, int n) {
  const RSKSLOT* slot = given(s, n);
  return slot && slot->value_kind == kPsNumber ? static_cast<int>(std::trunc(slot->value.number))
                                               : kDefaultDepth;
}

}  // namespace

// Keeps the names that rskprs finds. Like the readers below, it supplies only the test and the
// message, while read_list does the walking. The caller owns the resulting list and frees it with
// rsklstf.
int get_rftrans(RSKCON* con, const RSKSLOT* slot, NameListNode** head, NameListNode** tail) {
  return read_list(con, slot, head, tail, [&](const NameHead* name) {
    if (rskprs(con, name)) return true;
    xpmlog(670, 1135, name->length, name->text);
    return false;
  });
}

int get_filters(RSKCON* con, const RSKSLOT* slot, NameListNode** head, NameListNode** tail) {
  return read_list(con, slot, head, tail, [&](const NameHead* name) {
    if (rskwhr(con, name)) return true;
    xpmlog(670, 1136, name->length, name->text);
    return false;
  });
}

int get_idslist(RSKCON* con, const RSKSLOT* slot, NameListNode** head, NameListNode** tail,
                const char* statement) {
  return read_list(con, slot, head, tail, [&](const NameHead* name) {
    RSKOBJF* source = rskids(con, name);
    // Finding the object is not enough: it must also open for reading. Both failures give the same
    // message, which names the statement.
    if (source && rssofiq(con, source, kReadRequest)) return true;
    xpmlog(670, 1023, name->length, name->text, statement);
    return false;
  });
}

// The kind affects only the wording of the message: 1 and 2 name the two post lists and any other
// value gives "Project". The context is read only when a name is unknown, but it must be valid
// then.
int get_prmlist(RSKCON* con, const RSKSLOT* slot, NameListNode** head, NameListNode** tail,
                const NameHead* context, int kind) {
  const char* word = kind == 1 ? "PostVaR" : kind == 2 ? "PostPrice" : "Project";
  return read_list(con, slot, head, tail, [&](const NameHead* name) {
    if (rsktrn(con, name)) return true;
    xpmlog(670, 1169, word, name->length, name->text, context->length, context->text);
    return false;
  });
}

int get_postvarlist(RSKCON* con, const RSKSLOT* slot, NameListNode** head, NameListNode** tail,
                    const NameHead* context) {
  return get_prmlist(con, slot, head, tail, context, 1);
}

int get_postprclist(RSKCON* con, const RSKSLOT* slot, NameListNode** head, NameListNode** tail,
                    const NameHead* context) {
  return get_prmlist(con, slot, head, tail, context, 2);
}

// Prepares everything the run needs, calls rskrun and then frees the source list. The project, the
// name and an unfinished save are checked before anything is allocated, so those early returns
// have nothing to release.
int runproject_stmt(RSKCON* con, RSKSTMT* s) {
  con->statement_access = get_security_access(con, s, false);
  if (refuse_unfinished_save(con, "RUNPROJECT") != 0) return 1;
  const RSKSLOT* name_slot = given(s, kRpName);
  if (!name_slot || name_slot->value_kind != kPsName || name_slot->value.name.length <= 0)
    return 1;
  NameHead name = name_of(name_slot->value.name.text, name_slot->value.name.length);
  RSKOBJF* object = rskprj(con, &name);
  // The project is opened with the execute request, unlike the data sources, which are opened for
  // reading. A project that is not found and one that cannot be opened are reported alike.
  auto* project = object ? static_cast<RSKPRJ*>(rssofiq(con, object, kExecuteRequest)) : nullptr;
  if (!project) {
    xpmlog(670, 1098, name.length, name.text);
    return 1;
  }

  double date = stmt::number_value(s, kRpDate);
  // The plain date wins when both are written. A datetime counts seconds and is divided into days
  // with its fraction kept: 129600 gives 1.5. With neither written, the missing value itself goes
  // to the driver.
  if (is_missing(date)) {
    double datetime = stmt::number_value(s, kRpDateTime);
    if (!is_missing(datetime)) date = datetime / 86400.0;
  }
  OutputArguments out;
  read_output(s, kRpOut, kRpOutpath, kRpOutlib, &out);

  NameListNode* sources = nullptr;
  NameListNode* sources_tail = nullptr;
  // An unknown name is reported and left out.
  (void)get_idslist(con, rskslot(s, kRpData), &sources, &sources_tail, "RUNPROJECT");

  std::string currency = currency_text(s, kRpCurrency);
  if (!currency.empty() && !rskcur(con, currency.c_str()))
    xpslog("ERROR: Invalid currency code used %s.", currency.c_str());

  int run_reports = 0;
  // A slot whose fill is 2 carries its number in the constant field, and other slots carry it in
  // the value. The fraction is dropped in both cases.
  if (const RSKSLOT* slot = given(s, kRpReport))
    run_reports = static_cast<int>(std::trunc(slot->fill == 2 ? slot->constant : slot->value.number));
  NameHead run_name{};
  if (const RSKSLOT* slot = given(s, kRpRunName); slot && slot->value_kind == kPsName)
    run_name = name_of(slot->value.name.text, slot->value.name.length);

  RunOptionsRecord record{};
  if (get_rpb_options(con, &record, s) != 0) {
    // The source list already exists here, so this early return has to free it. Another return
    // added between here and the run would need to do the same.
    rsklstf(con, &sources, &sources_tail);
    return 1;
  }

  // OPTIONS= changes a copy of the project's options only, with the session's system options.
  OptionRecord run_options;
  OptionRecord* options = nullptr;
  bool refused = false;
  if (given(s, kRpOptions)) {
    // The order matters: the copy comes first, the system options are refreshed in it next, and
    // the statement's own options are applied last, so that they win over both.
    run_options = project->options;
    rebind_option_names(&run_options);
    refresh_system_options(con->options->records[1], &run_options);
    // A refused option (reported) keeps the project's value, as an unknown name is left out
    // above: the run goes on with the others and the statement fails.
    refused = get_options(con, s, &run_options) != kOptionSet;
    options = &run_options;
  }

  // Set to 0 as well as 1, so that a choice made by an earlier statement does not carry over. The
  // two depths below are likewise set afresh for each run.
  con->all_outvars = rskflag(s, kFlagAllOutvars) ? 1 : 0;
  if (con->all_outvars) xpmlog(670, 3682);
  con->counterparty_depth = depth_of(s, kRpCptyDepth);
  con->mitigation_depth = depth_of(s, kRpMitDepth);

  // Parts of the output, the currency and the run name that were not written are passed as null.
  // The libref is passed regardless and is blank when not given.
  int rc = rskrun(con, project, date, currency.empty() ? nullptr : currency.c_str(),
                  out.name.length > 0 ? &out.name : nullptr,
                  out.path_name.length > 0 ? &out.path_name : nullptr, options, sources,
                  run_reports, run_name.length > 0 ? &run_name : nullptr, &record, out.libref);
  rsklstf(con, &sources, &sources_tail);
  // A refused option turns a result of 0 into 1, while a larger code such as 4 is kept. Without a
  // refusal the driver's result is returned unchanged, not passed through driver_result as in the
  // two statements below.
  return refused ? std::max(rc, 1) : rc;
}

// The portfolio is checked before any list is built, so the early returns have nothing to free.
// After that there is a single way out, past the four calls that release the lists.
int price_stmt(RSKCON* con, RSKSTMT* s) {
  con->statement_access = get_security_access(con, s, false);
  const RSKSLOT* portfolio_slot = given(s, kPrPortfolio);
  if (!portfolio_slot || portfolio_slot->value_kind != kPsName ||
      portfolio_slot->value.name.length <= 0) {
    xpmlog(670, 1131);
    return 1;
  }
  NameHead portfolio = name_of(portfolio_slot->value.name.text, portfolio_slot->value.name.length);
  if (!rsktdf(con, &portfolio)) {
    xpmlog(670, 1130, portfolio.length, portfolio.text);
    return 1;
  }

  static const char kPrice[] = "PRICE";
  // Names the statement in messages about unknown methods. The text is static, so the head stays
  // valid throughout.
  NameHead context = name_of(kPrice, 5);
  NameListNode *transformations = nullptr, *transformations_tail = nullptr;
  NameListNode *methods = nullptr, *methods_tail = nullptr;
  NameListNode *sources = nullptr, *sources_tail = nullptr;
  NameListNode *filters = nullptr, *filters_tail = nullptr;
  // An unknown name is reported and left out.
  (void)get_rftrans(con, rskslot(s, kPrRftrans), &transformations, &transformations_tail);
  (void)get_prmlist(con, rskslot(s, kPrMethods), &methods, &methods_tail, &context, 0);
  (void)get_idslist(con, rskslot(s, kPrData), &sources, &sources_tail, kPrice);
  (void)get_filters(con, rskslot(s, kPrFilter), &filters, &filters_tail);

  double date = stmt::number_value(s, kPrDate);
  OutputArguments out;
  read_output(s, kPrOut, kPrOutpath, kPrOutlib, &out);
  std::string currency = currency_text(s, kPrCurrency);
  if (!currency.empty() && currency.size() != 3)
    xpslog("ERROR: Invalid currency code used %s.", currency.c_str());

  // The output name is passed even when it is empty, unlike in RUNPROJECT, so its length tells
  // whether one was written. The path is still null when absent.
  int rc = rskmtm(con, &portfolio, filters, transformations, methods, sources, date,
                  currency.empty() ? nullptr : currency.c_str(), &out.name,
                  out.path_name.length > 0 ? &out.path_name : nullptr, out.libref);
  rsklstf(con, &transformations, &transformations_tail);
  rsklstf(con, &methods, &methods_tail);
  rsklstf(con, &sources, &sources_tail);
  rsklstf(con, &filters, &filters_tail);
  return driver_result(rc, kPrice);
}

// Works as price_stmt does, but with no portfolio, filters or currency to read. There is no early
// return, so the three lists are released on the one path through the function.
int getrates_stmt(RSKCON* con, RSKSTMT* s) {
  con->statement_access = get_security_access(con, s, false);
  static const char kGetrates[] = "GETRATES";
  NameHead context = name_of(kGetrates, 8);
  NameListNode *transformations = nullptr, *transformations_tail = nullptr;
  NameListNode *methods = nullptr, *methods_tail = nullptr;
  NameListNode *sources = nullptr, *sources_tail = nullptr;
  // An unknown name is reported and left out.
  (void)get_rftrans(con, rskslot(s, kGrRftrans), &transformations, &transformations_tail);
  (void)get_prmlist(con, rskslot(s, kGrMethods), &methods, &methods_tail, &context, 0);
  OutputArguments out;
  read_output(s, kGrOut, kGrOutpath, kGrOutlib, &out);
  double date = stmt::number_value(s, kGrDate);
  // An unknown name is reported and left out.
  (void)get_idslist(con, rskslot(s, kGrData), &sources, &sources_tail, kGetrates);

  int rc = rskrate(con, transformations, methods, sources, date, &out.name,
                   out.path_name.length > 0 ? &out.path_name : nullptr, out.libref);
  // The lists are freed before the result is judged, so they are released after a failed run too.
  rsklstf(con, &transformations, &transformations_tail);
  rsklstf(con, &methods, &methods_tail);
  rsklstf(con, &sources, &sources_tail);
  return driver_result(rc, kGetrates);
}

}  // namespace qor
