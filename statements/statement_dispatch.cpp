// The statement dispatcher: one parsed statement of a RADA step in, its handler's result out.
// It upper-cases the statement name, runs the deferred builds that earlier declarations left
// pending and that this statement needs, and calls the handler its keyword names.
#include <cctype>
#include <cstring>
#include <string_view>

#include "credit/self_tests.h"
#include "engine/instrument_types.h"
#include "engine/methods.h"
#include "engine/rskcon.h"
#include "engine/run_context_startup.h"
#include "envstore/env_save.h"
#include "host/log.h"
#include "statements/statements.h"

namespace qor {
namespace {

int unittest_handler(RSKCON* con, RSKSTMT*) { return unittest_stmt(con); }

// LAG is read and checked but defines nothing: a lagged risk factor is declared with the
// factor's lag time grid, so the statement fails with a message that says so.
int lag_handler(RSKCON*, RSKSTMT*) {
  xpmlog(670, 1182);
  return 1;
}

// The grammar reads the spelling INSTRUMENTDATA, but only INSTDATA defines a data source: the
// statement fails and names the one to write.
int instrumentdata_handler(RSKCON*, RSKSTMT*) {
  xpmlog(670, 1183);
  return 1;
}

struct Row {
  const char* keywords;  // blank separated
  StatementHandler handler;
};

// The dispatch table. Keywords are distinct, so the order of rows changes no result.
const Row kRows[] = {
    {"ARRAY ARRAYS", array_stmt},
    {"CASHFLOW", cashflow_stmt},
    {"CONVERT", convert_stmt},
    {"CROSSCLASS", crossclass_stmt},
    {"CUREXPOSURE", curexposure_stmt},
    {"CURRENCIES CURRENCY", currencies_stmt},
    {"COUNTERPARTY CPTY", counterparty_stmt},
    {"COUNTERPARTYDATA CPTYDATA", counterpartydata_stmt},
    {"DEBUG", debug_stmt},
    {"DECLARE", declare_stmt},
    {"DELETE", delete_stmt},
    {"DELTANORMAL", deltanormal_stmt},
    {"ENVIRONMENT ENV", environment_stmt},
    {"FILTER", filter_stmt},
    {"FINDFILE", findfile_stmt},
    {"GETRATES", getrates_stmt},
    {"IMPORT", import_stmt},
    {"INSTDATA", instdata_stmt},
    {"INSTRUMENTDATA", instrumentdata_handler},
    {"INSTRUMENT", instrument_stmt},
    {"LAG", lag_handler},
    {"MARKETDATA", marketdata_stmt},
    {"MITIGATION MIT", mitigation_stmt},
    {"MITIGATIONDATA MITDATA", mitigationdata_stmt},
    {"MTM", mtmanalysis_stmt},
    {"NLOPTIONS", nloptions_stmt},
    {"OPTIMIZATION", optimization_stmt},
    {"PARAMETER PARAMETERS", parameter_stmt},
    {"PLCURVE PLCURVES", plcurve_stmt},
    {"PLSURFACE PLSURFACES", plsurface_stmt},
    {"RUNWEBREPORT RUNWEBREPORTS", runwebreport_stmt},
    {"SOURCES", sources_stmt},
    {"POSEQ", poseq_stmt},
    {"POTEXP", potexp_stmt},
    {"PRICE", price_stmt},
    {"PRINT", print_stmt},
    {"PROJECT", project_stmt},
    {"READ", read_stmt},
    {"READARRAYS", readarrays_stmt},
    {"READCATEGORIES", readcategories_stmt},
    {"READREFS", readrefs_stmt},
    {"READTYPES", readtypes_stmt},
    {"READVARS", readvars_stmt},
    {"REPORT", report_stmt},
    {"RFTRANS", rftrans_stmt},
    {"RUNPROJECT", runproject_stmt},
    {"RUNQORFILE", runqorfile_stmt},
    {"RFCATEGORY RFCATEGORIES", rfcategory_stmt},
    {"SCENARIO SCENARIOS", scenario_stmt},
    {"SENSITIVITY", sensitivity_stmt},
    {"SETOPTIONS", setoptions_stmt},
    {"SETPATH PATH", setpath_stmt},
    {"SIMULATION", simulation_stmt},
    {"STATISTICS", statistics_stmt},
    {"SUBMIT", submit_stmt},
    {"TIMEGRID", timegrid_stmt},
    {"TRACE", trace_stmt},
    {"UNITTEST", unittest_handler},
    {"WRITEARRAYS", writearrays_stmt},
    {"WRITECATEGORIES", writecategories_stmt},
    {"WRITEREFS", writerefs_stmt},
    {"WRITETYPES", writetypes_stmt},
    {"WRITEVARS", writevars_stmt},
    {"USE", use_stmt},
};

// Whether a blank-separated word list holds the word.
bool has_word(std::string_view words, std::string_view word) {
  while (!words.empty()) {
    std::size_t end = words.find(' ');
    if (words.substr(0, end) == word) return true;
    if (end == std::string_view::npos) break;
    words.remove_prefix(end + 1);
  }
  return false;
}

// Runs one deferred build when it is requested and the statement is not exempt from it.
void deferred_build(RSKCON* con, std::string_view name, const char* exempt,
                    unsigned char* request, unsigned char* failed, int (*build)(RSKCON*)) {
  if (!*request || has_word(exempt, name)) return;
  *failed = build(con) != 0;
  *request = 0;
}

}  // namespace

StatementHandler statement_handler(const char* name, int length) {
  std::string_view word(name, static_cast<std::size_t>(length));
  for (const Row& row : kRows)
    if (has_word(row.keywords, word)) return row.handler;
  return nullptr;
}

int rspstmt(RSKCON* con, RSKSTMT* stmt) {
  int length = 32;
  while (length > 0 && stmt->name[length - 1] == ' ') --length;
  for (int i = 0; i < length; ++i)
    stmt->name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(stmt->name[i])));
  std::string_view name(stmt->name, static_cast<std::size_t>(length));

  if (con->statement_trace) xpsout("RADA: Executing %*s Statement.", length, stmt->name);

  deferred_build(con, name, "DECLARE READVARS READARRAYS ARRAY ARRAYS TIMEGRID",
                 &con->var_rebuild_pending, &con->var_rebuild_failed, rsk0);
  deferred_build(con, name, "INSTRUMENT DECLARE READVARS READTYPES READARRAYS ARRAY ARRAYS",
                 &con->type_rebuild_pending, &con->type_rebuild_failed, rskclbi);
  deferred_build(con, name, "DECLARE READVARS READARRAYS ARRAY ARRAYS TIMEGRID METHOD",
                 &con->method_rebuild_pending, &con->method_rebuild_failed, rsktrn0);

  int rc = 1;
  take_stale_refusal();  // only this statement's refusal counts
  if (StatementHandler handler = statement_handler(stmt->name, length)) {
    rc = handler(con, stmt);
  } else {
    xebug("RADA: \"%*s\" statement not recognized.", 32, stmt->name);
  }
  // A save refused because another process saved first leaves the step's changes in this
  // step, which a SAVE AS under another name may still save.
  bool refused = take_stale_refusal();
  if (rc != 0)
    con->statement_failed =
        refused && con->statement_failed != kStatementFailed ? kSaveRefusedStale : kStatementFailed;
  return rc;
}

}  // namespace qor
