// DELETE and PRINT: object names grouped under a kind keyword, deleted from the open
// environment or printed, and PRINT's listings of the environment's tables.
#include <algorithm>
#include <cctype>
#include <string>

#include "records/analysis_define.h"
#include "credit/config_print.h"
#include "engine/arrays.h"
#include "engine/categories.h"
#include "engine/code_tables.h"
#include "engine/cross_classes.h"
#include "engine/currencies.h"
#include "engine/data_sources.h"
#include "engine/environment_routines.h"
#include "engine/filters.h"
#include "engine/instrument_types.h"
#include "engine/market_data_registry.h"
#include "engine/methods.h"
#include "engine/models.h"
#include "engine/options.h"
#include "engine/parameter_matrices.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/search_path.h"
#include "engine/statistics_sets.h"
#include "engine/symbol_table.h"
#include "engine/time_grids.h"
#include "engine/transformation_sets.h"
#include "engine/variable_print.h"
#include "engine/variables.h"
#include "envstore/env_delete.h"
#include "records/env_record.h"
#include "envstore/environment.h"
#include "envstore/object_catalog.h"
#include "envstore/object_kinds.h"
#include "envstore/package_lists.h"
#include "records/object_record.h"
#include "host/log.h"
#include "results/generated_views.h"
#include "results/output_objects.h"
#include "results/reports.h"
#include "run/portfolio/portfolio_access.h"
#include "engine/portfolio_objects.h"
#include "run/portfolio/portfolio_print.h"
#include "statements/statement_slots.h"
#include "statements/statements.h"

namespace qor {

using stmt::name_of;

namespace {

// DELETE and PRINT both take the names of one statement slot by slot and turn each name into a
// record through a lookup function, mostly picked from tables that pair a slot with an object
// kind. DELETE refuses names that do not exist or are inherited, hands the others to the removal
// service of their kind, and returns the highest code met. PRINT first writes the listings asked
// for by flags, then loads and prints the named objects, and judges its own success by whether the
// error count moved. The work goes through the RSKCON, which holds the open environment, the
// variables and the rebuild marks set after deletions.
constexpr const char* kHiddenPath = "<System-specific pathname>";
// Compared with the level of a catalogue record in delete_objects; variables and instrument types
// carry an origin instead and go through inherited_record.
constexpr int kInheritedLevel = 2;
constexpr int kReadRequest = 4;

// Object lookups by name: each gives the object's catalogue record.
using Lookup = RSKOBJF* (*)(RSKCON*, const NameHead*);

// The catalogue record of a model or model specification.
RSKOBJF* model_object(RSKCON* con, const NameHead* name, int kind) {
  // A kind without a table gives a negative position, and with no current catalogue there is
  // nothing to search. Both give null, which callers treat like an unknown name.
  int position = object_table_of_kind(kind);
  if (position < 0 || !con->current_catalogue) return nullptr;
  return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, position), name));
}
// Lookup has no kind parameter, so these two wrappers fix it: 4 here and 6 below, the same kinds
// that their rows in kCatalogueDeletions carry.
RSKOBJF* rskmod_object(RSKCON* con, const NameHead* n) { return model_object(con, n, 4); }
RSKOBJF* rskmsp_object(RSKCON* con, const NameHead* n) { return model_object(con, n, 6); }

// A batch report, else a web report.
RSKOBJF* report_object(RSKCON* con, const NameHead* name) {
  // When a batch and a web report share a name, the batch report is the one found, so DELETE acts
  // on that one.
  RSKOBJF* o = rskrep(con, name);
  return o ? o : rskweb(con, name);
}

std::string display_name(int kind) {
  // rssobds gives the length of the text it writes, and the string is built from that length, not
  // from a terminator. A result of zero or less gives an empty name.
  char buf[48] = {};
  int n = rssobds(kind, buf);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// 670/1031: the object comes from an inherited environment.
void report_inherited(RSKCON* con, const std::string& display, const char* name, int length,
                      const RSKENV* env) {
  // env may be null, and so may its file. Each then becomes an empty text, with key length 0, so
  // the message always has valid arguments.
  std::string path = env && env->file ? env->file : "";
  // The path is replaced before it reaches the log, so a session that hides paths shows only the
  // placeholder.
  if (con->generic || con->env_state.hide_paths) path = kHiddenPath;
  int key_length = env ? env->key_length : 0;
  xpmlog(670, 1031, display.c_str(), length, name, key_length, env ? env->key : "",
         path.c_str());
}

// Shared by DELETE and PRINT; verb puts the statement's name into the message. The name is passed
// with its length in front, as in the other messages here.
void not_found(const std::string& display, const char* name, int length, const char* verb) {
  xpmlog(670, 1030, display.c_str(), length, name, verb);
}

// A record counts as inherited by its origin mark, or because its environment is neither the
// current nor the second one. A null env, or no current environment, leaves the decision to the
// origin alone.
bool inherited_record(RSKCON* con, const RSKENV* env, int origin) {
  return origin == kOriginInherited || (env && con->environment && env != con->environment &&
                                        env != con->second_environment);
}

// Whether a name that DELETE looked up may be deleted: it must exist and belong to the current
// environment. A refusal is reported and raises *rc to 1.
bool deletable(RSKCON* con, const std::string& display, const char* text, int length,
               bool found, bool inherited, const RSKENV* env, int* rc) {
  // Existence is tested first because callers pass inherited as false and env as null when nothing
  // was found.
  if (!found)
    not_found(display, text, length, "DELETE");
  else if (inherited)
    report_inherited(con, display, text, length, env);
  else
    return true;
  *rc = std::max(*rc, 1);
  // The code was raised with max, so a higher one from an earlier name survives. The caller skips
  // this name and goes on to the next.
  return false;
}

// DELETE slots in the order they are processed.
constexpr int kDelPortfolio = 1, kDelOutput = 2, kDelVariable = 3, kDelInstrument = 4,
              kDelReport = 13, kDelTimegrid = 14, kDelMethod = 15, kDelEnvironment = 20;

// One row for each kind that rssofif removes: the statement slot with the names, the kind used for
// the display name, and the lookup that finds the record.
struct CatalogueDeletion {
  int slot;
  int kind;
  Lookup lookup;
};
// Rows are processed in this order. Slot 15, the methods, has no row, and delete_stmt reports
// those names when it reaches the row of slot 16, so that row has to stay for the message to
// appear.
const CatalogueDeletion kCatalogueDeletions[] = {
    {5, 9, rskpos},   {6, 30, rskprj},  {7, 34, rskanl},  {8, 13, rskdat},
    {9, 35, rskccs},  {10, 36, rskprs}, {11, 10, rskwhr}, {12, 38, rskids},
    {kDelReport, 17, report_object},    {kDelTimegrid, 18, rsktgd},
    {16, 21, rskpmx}, {17, 23, rsktsg}, {18, 4, rskmod_object}, {19, 6, rskmsp_object}};

int delete_variables(RSKCON* con, RSKSTMT* s) {
  int rc = 0;
  std::string display = display_name(12);
  stmt::each_text(s, kDelVariable, [&](const char* text, int length) {
    NameHead name = name_of(text, length);
    // Reserved names are turned away before the variable lookup, with their own message and
    // without raising rc.
    if (rsksym(con, &con->reserved_names, &name)) {
      xpmlog(670, 1034, length, text);
      return;
    }
    RSKVAR* var = rskvar(con, &name);
    // The arguments are evaluated before deletable runs, so each one guards against a null var
    // itself.
    if (!deletable(con, display, text, length, var != nullptr,
                   var && inherited_record(con, var->env, var->origin), var ? var->env : nullptr,
                   &rc))
      return;
    rskvarf(con, var);
    // Variables, types and methods are all marked for rebuilding, but only once a variable has
    // really been handed to rskvarf; refused names leave the marks alone.
    con->var_rebuild_pending = con->type_rebuild_pending = con->method_rebuild_pending = 1;
  });
  return rc;
}

int delete_instruments(RSKCON* con, RSKSTMT* s) {
  int rc = 0;
  std::string display = display_name(8);
  stmt::each_text(s, kDelInstrument, [&](const char* text, int length) {
    NameHead name = name_of(text, length);
    RSKCLS* type = rskcls(con, &name);
    if (!deletable(con, display, text, length, type != nullptr,
                   type && inherited_record(con, type->env, type->origin),
                   type ? type->env : nullptr, &rc))
      return;
    // A type without an environment of its own is taken to be stored in the current one. With
    // neither, there is no catalogue entry to remove and only the step below runs.
    const RSKENV* env = type->env ? type->env : con->environment;
    if (env) {
      // The stored entry goes first, while the type's name and environment are still at hand;
      // rskclsf gets the type afterwards. A failure here is kept in rc and does not stop that
      // second step.
      int r = rssoflf(env->libref, env->catalog, env->catalog_length, type->name.text,
                      type->name.length, "RISK1   ");
      rc = std::max(rc, r);
    }
    rskclsf(con, type);
    con->type_rebuild_pending = 1;
  });
  return rc;
}

// Kinds whose deletion is a service of their own subsystem (portfolio files, outputs) or the
// catalogue's removal of the object (every other kind).
int delete_objects(RSKCON* con, RSKSTMT* s, int slot, int kind, Lookup lookup,
                   int (*remove)(RSKCON*, RSKOBJF*)) {
  int rc = 0;
  // Slot 13 covers batch and web reports, so its messages use one plain word instead of the
  // display name of kind 17.
  std::string display = slot == kDelReport ? "report" : display_name(kind);
  stmt::each_text(s, slot, [&](const char* text, int length) {
    NameHead name = name_of(text, length);
    RSKOBJF* object = lookup(con, &name);
    if (!deletable(con, display, text, length, object != nullptr,
                   object && object->level == kInheritedLevel, object ? object->env : nullptr,
                   &rc))
      return;
    int r = remove(con, object);
    rc = std::max(rc, r);
    // Only a time grid asks for the variables to be rebuilt, and only when its removal returned 0.
    if (r == 0 && slot == kDelTimegrid) con->var_rebuild_pending = 1;
  });
  return rc;
}

}  // namespace

// Works through the slots in a fixed order, whatever order the user wrote them in. Each step's
// code is merged with max, so a refused name (1) followed by clean deletions (0) still returns 1,
// and no failure stops the later slots.
int delete_stmt(RSKCON* con, RSKSTMT* s) {
  int rc = 0;
  rc = std::max(rc, delete_objects(con, s, kDelPortfolio, 37, rsktdf, rsktrad));
  rc = std::max(rc, delete_objects(con, s, kDelOutput, 39, rskout, rskoutx));
  rc = std::max(rc, delete_variables(con, s));
  rc = std::max(rc, delete_instruments(con, s));
  for (const CatalogueDeletion& d : kCatalogueDeletions) {
    if (d.slot == kDelMethod + 1) {
      // Methods are not deleted by DELETE: say so instead of ignoring the names.
      stmt::each_text(s, kDelMethod, [&](const char* text, int length) {
        xpmlog(670, 1107, length, text);
      });
    }
    rc = std::max(rc, delete_objects(con, s, d.slot, d.kind, d.lookup, rssofif));
  }
  // Environments come last, after the object names have been looked up and deleted.
  stmt::each_text(s, kDelEnvironment, [&](const char* text, int length) {
    NameHead name = name_of(text, length);
    rc = std::max(rc, rssenvc(con, &name));
  });
  return rc;
}

namespace {

// PRINT flags.
constexpr int kPrAll = 31, kPrInstruments = 1, kPrRiskFactors = 2, kPrFunctions = 3,
              kPrMethods = 4, kPrPath = 5, kPrDsinfo = 6, kPrVariables = 7, kPrCurrencies = 8,
              kPrAllCurrencies = 9, kPrOptions = 10, kPrEnvironment = 11, kPrFxRates = 12,
              kPrCategories = 13, kPrModels = 14, kPrModelSpecs = 15, kPrTypes = 16,
              kPrRoles = 17, kPrArrays = 18, kPrCounterparty = 19, kPrMitigation = 20;

// Calls f with every object record of the catalogue table of a kind.
template <class F>
void each_object(RSKCON* con, int kind, F f) {
  // The same two conditions as in model_object; here they mean that f is not called at all.
  int position = object_table_of_kind(kind);
  if (position < 0 || !con->current_catalogue) return;
  RSKTBL* table = catalogue_table(con, position);
  // A table may have no bucket array yet. The chain link is read after f returns, so f must not
  // remove the record it is given.
  for (std::uint32_t b = 0; table->buckets && b < table->bucket_count; ++b)
    for (RSKSYM* n = table->buckets[b]; n; n = n->chain)
      if (n->value) f(static_cast<RSKOBJF*>(n->value));
}

// Lists the data sources of a kind in the current environment, loaded for reading.
template <class Record>
void print_sources(RSKCON* con, int kind, void (*print)(RSKCON*, Record*), const char* heading,
                   const char* none) {
  int count = 0;
  // The heading needs the total before the first record is printed, so the table is walked twice.
  // The total counts catalogue records; one that rssofiq cannot load is counted but not printed.
  each_object(con, kind, [&](RSKOBJF*) { ++count; });
  if (count == 0) {
    xpsout(none);
    return;
  }
  xpsout(heading, count);
  each_object(con, kind, [&](RSKOBJF* object) {
    if (auto* record = static_cast<Record*>(rssofiq(con, object, kReadRequest)))
      print(con, record);
  });
}

void print_dsinfo(RSKCON* con) {
  print_sources<RSKDAT>(con, 13, rskdatp, "%n  Listing of the %i Portfolio Data Sources.",
                        "%n  No Portfolio Data Sources Defined.");
  print_sources<RSKIDS>(con, 38, rskidsp, "%n  Listing of the %i Market Data Sources.",
                        "%n  No Market Data Sources Defined.");
  rskcptydatasetsp(con);
  rskmitdatasetsp(con);
}

void print_risk_factor_list(RSKCON* con) {
  xpsout("%n    Listing of con->factors->varlist%n");
  int i = 0;
  // Nodes without a variable are skipped and use up no number, because i only grows when a line is
  // printed.
  for (VariableListNode* n = con->lists.risk_factors.head; n; n = n->next)
    if (n->var) xpsout("     %3i. %*s", ++i, static_cast<int>(n->var->name.length), n->var->name.text);
}

// Array risk factors: over elements or over a time grid.
bool is_array_factor(const RSKVAR* v) {
  return v->kind == kKindFactor && v->data_type == kTypeArray;
}

void print_arrays(RSKCON* con) {
  int count = 0;
  // Counted first for the heading, as in print_sources, but over the linked list of all variables.
  for (RSKVAR* v = con->variables_head; v; v = v->next)
    if (is_array_factor(v)) ++count;
  if (count == 0) {
    xpsout("%n  No Array Variables are Defined.");
    return;
  }
  xpsout("%n  Listing of the %i Array Definitions", count);
  for (RSKVAR* v = con->variables_head; v; v = v->next)
    if (is_array_factor(v)) rskaryp(con, v);
}

void print_listings(RSKCON* con, RSKSTMT* s) {
  // The ALL flag turns on each listing tested through on(). Risk factors and arrays are tested
  // with rskflag directly, so they appear only when asked for by their own flag.
  bool all = rskflag(s, kPrAll);
  auto on = [&](int flag) { return all || rskflag(s, flag); };
  if (on(kPrPath)) rskpthp(con);
  if (on(kPrEnvironment)) rssenvp(con, 0);
  if (on(kPrOptions)) rskoptp(con, &con->options->records[1], 3);
  if (on(kPrTypes)) rskcdpt(con);
  if (on(kPrRoles)) rskcdpr(con);
  if (on(kPrVariables)) rskvarp(con, nullptr, 0);
  if (rskflag(s, kPrRiskFactors)) {
    rskvarp(con, nullptr, 2);
    // The raw risk factor list is extra output for a session with statement tracing on.
    if (con->statement_trace) print_risk_factor_list(con);
  }
  if (rskflag(s, kPrArrays)) print_arrays(con);
  if (on(kPrCategories)) rskcatp(con);
  if (on(kPrCurrencies)) rskcurp(con, 0);
  if (on(kPrAllCurrencies)) rskcurp(con, 1);
  if (on(kPrFxRates)) rskfxp(con);
  if (on(kPrInstruments)) rskclbp(con, 0);
  if (on(kPrCounterparty)) rskcptytypep(con);
  if (on(kPrMitigation)) rskmittypep(con);
  if (on(kPrFunctions)) rsspkgp(con);
  if (on(kPrMethods)) rsktrnl(con, nullptr);
  if (on(kPrDsinfo)) print_dsinfo(con);
  if (on(kPrModelSpecs)) rskmodp(con, 6);
  if (on(kPrModels)) rskmodp(con, 4);
}

using Printer = void (*)(RSKCON*, void*);
// Adapts a printer for one record type to the common Printer signature. The cast is unchecked, so
// the Record in a table row must match what that row's lookup and kind deliver.
template <class Record, void (*P)(RSKCON*, Record*)>
void printer(RSKCON* con, void* record) {
  P(con, static_cast<Record*>(record));
}

// One row for each PRINT slot that takes names. The slot numbers are PRINT's own: slot 5 is kind
// 13 here, but kind 9 in kCatalogueDeletions.
struct NamedPrint {
  int slot;
  int kind;
  Lookup lookup;
  Printer print;
};

// This wrapper and the next two pass the same record to rsktdfp and differ only in its last two
// arguments.
void print_portfile(RSKCON* con, void* r) {
  // a file it cannot open is said (598/1751) and fails the step; PRINT goes on to its next name
  (void)rsktdfp(con, static_cast<RSKTDF*>(r), nullptr, 0, 100);
}
void print_portinfo(RSKCON* con, void* r) {
  // a file it cannot open is said (598/1751) and fails the step; PRINT goes on to its next name
  (void)rsktdfp(con, static_cast<RSKTDF*>(r), nullptr, 1, 100);
}
void print_portfolio(RSKCON* con, void* r) {
  // a file it cannot open is said (598/1751) and fails the step; PRINT goes on to its next name
  (void)rsktdfp(con, static_cast<RSKTDF*>(r), nullptr, 2, 50);
}
void print_filter(RSKCON* con, void* r) { rskwhrp(con, static_cast<RSKWHR*>(r)); }

// Output follows the order of the rows, not the slot numbers. Slots 10, 11 and 12 share one kind
// and lookup, and only the wrapper decides what is printed.
const NamedPrint kNamedPrints[] = {
    {1, 9, rskpos, printer<RSKPOS, rskposp>},
    {3, 30, rskprj, printer<RSKPRJ, rskprjp>},
    {4, 34, rskanl, printer<RSKANL, rskanlp>},
    {7, 35, rskccs, printer<RSKCCS, rskccsp>},
    {5, 13, rskdat, printer<RSKDAT, rskdatp>},
    {13, 38, rskids, printer<RSKIDS, rskidsp>},
    {8, 36, rskprs, printer<RSKPRS, rskprsp>},
    {9, 10, rskwhr, print_filter},
    {10, 37, rsktdf, print_portfile},
    {11, 37, rsktdf, print_portinfo},
    {12, 37, rsktdf, print_portfolio},
    {14, 39, rskout, rskoutp},
};
// Kept apart from the table above only for the order of output: print_stmt walks it after the
// currency pairs, the reports and the methods.
const NamedPrint kNamedPrintsAfterFx[] = {
    {19, 18, rsktgd, printer<RSKTGD, rsktgdp>},
    {21, 21, rskpmx, printer<RSKPMX, rskpmxp>},
    {22, 23, rsktsg, printer<RSKTSG, rsktsgp>},
};

void print_named(RSKCON* con, RSKSTMT* s, const NamedPrint& p) {
  std::string display = display_name(p.kind);
  stmt::each_text(s, p.slot, [&](const char* text, int length) {
    NameHead name = name_of(text, length);
    RSKOBJF* object = p.lookup(con, &name);
    // The catalogue record only locates the object; the printers need the loaded one. An unknown
    // name and an object that fails to load both end in the same not-found message, and the loop
    // goes on.
    void* record = object ? rssofiq(con, object, kReadRequest) : nullptr;
    if (!record) {
      not_found(display, text, length, "PRINT");
      return;
    }
    p.print(con, record);
  });
}

void print_reports(RSKCON* con, RSKSTMT* s) {
  std::string display = display_name(17);
  stmt::each_text(s, 18, [&](const char* text, int length) {
    NameHead name = name_of(text, length);
    RSKOBJF* object = rskrep(con, &name);
    // The lookup is written out instead of using report_object, because the choice of printer
    // below depends on which of the two lookups succeeded.
    bool web = false;
    if (!object) {
      object = rskweb(con, &name);
      web = object != nullptr;
    }
    void* record = object ? rssofiq(con, object, kReadRequest) : nullptr;
    if (!record) {
      not_found(display, text, length, "PRINT");
      return;
    }
    if (web)
      rskwebp(con, record);
    else
      rskrepp(con, record);
  });
}

// The currency pairs of FX = (a : b ...): two text lists walked side by side.
void print_fx(RSKCON* con, RSKSTMT* s) {
  const RSKSLOT* from = stmt::given(s, 15);
  const RSKSLOT* to = stmt::given(s, 16);
  // Both slots must hold text lists; otherwise no pair is printed and nothing is reported.
  if (!from || !to || from->list_kind != kPsListTexts || to->list_kind != kPsListTexts) return;
  const char* a = rsknext(&from->list, nullptr);
  const char* b = rsknext(&to->list, nullptr);
  // Pairs are matched by position, and the walk ends with the shorter list: three texts against
  // two give two pairs.
  for (; a && b; a = rsknext(&from->list, a), b = rsknext(&to->list, b)) {
    // Codes are brought to exactly three upper-case characters: "eu" becomes "EU " and "usdx"
    // becomes "USD". The fourth byte stays zero and ends the string.
    char first[4] = "   ", second[4] = "   ";
    for (int i = 0; i < 3 && a[i]; ++i)
      first[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(a[i])));
    for (int i = 0; i < 3 && b[i]; ++i)
      second[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(b[i])));
    if (rskfx(con, first, second))
      rskfxp1(con, first, second);
    else
      xpmlog(670, 1032, 3, first, 3, second);
  }
}

void print_upper(RSKCON* con, RSKSTMT* s, int slot, void (*print)(RSKCON*, const char*)) {
  const RSKSLOT* names = stmt::given(s, slot);
  if (!names || names->list_kind != kPsListTexts) return;
  for (const char* t = rsknext(&names->list, nullptr); t; t = rsknext(&names->list, t)) {
    // The name is put into upper case inside the statement's own list. Its length does not change,
    // so rsknext can still step on from it, but later readers of the slot see the changed text.
    char* name = const_cast<char*>(t);
    // An empty name is passed over without a message.
    if (!*name) continue;
    for (char* c = name; *c; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    print(con, name);
  }
}

}  // namespace

// Prints what it can and goes on past a name it cannot print; a name it could not print (said by
// an ERROR) fails the step.
int print_stmt(RSKCON* con, RSKSTMT* s) {
  // Most printers return nothing, so failures are found by comparing the error count before and
  // after: 5 before and 7 after gives a result of 1. The count must be taken before the first
  // listing.
  const long errors = xperrors();
  print_listings(con, s);
  for (const NamedPrint& p : kNamedPrints) print_named(con, s, p);
  print_fx(con, s);
  print_reports(con, s);
  if (stmt::given(s, 20)) {
    bool first = true;
    stmt::each_text(s, 20, [&](const char* text, int length) {
      // The heading is written once, just before the first method name, so a slot without names
      // prints no heading.
      if (first) xpmout(598, 89);
      first = false;
      NameHead name = name_of(text, length);
      rsktrnl(con, &name);
    });
  }
  for (const NamedPrint& p : kNamedPrintsAfterFx) print_named(con, s, p);
  print_upper(con, s, 23, rskcptydatasetp);
  print_upper(con, s, 24, rskmitdatasetp);
  return xperrors() != errors ? 1 : 0;
}

}  // namespace qor
