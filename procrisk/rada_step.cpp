// Procedure RADA's step. The host parser reads every statement of the step with the RADA
// grammar; one run context then runs them in order through the statement dispatcher, the
// pending builds run, the context ends, and the step leaves with 0 or 1012.
#include "procrisk/rada_step.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/audit.h"
#include "engine/environment_routines.h"
#include "engine/rskcon.h"
#include "engine/run_context_startup.h"
#include "records/routine_vectors.h"
#include "host/dates.h"
#include "host/exit.h"
#include "host/log.h"
#include "host/module.h"
#include "host/objects.h"
#include "host/options.h"
#include "host/procparse.h"
#include "procrisk/rada_grammar.h"
#include "statements/statements.h"
#include "support/runtime.h"

namespace qor {
namespace {

// PROC RADA flags.
constexpr int kDebugS = 1, kDebugD = 2, kAuditTrail = 3, kRegHCube = 4, kNoSeqCheck = 5;

double elapsed_ms() {
  double cpu = 0, elapsed = 0;
  wttinfo(&cpu, &elapsed);
  return elapsed;
}

void note_time(const char* phase, double since) {
  xpmlog(598, 502, phase, (elapsed_ms() - since) / 1000.0);
}

// The statement name without trailing blanks, upper-cased in place.
std::string statement_name(RSKSTMT* s) {
  int length = 32;
  while (length > 0 && s->name[length - 1] == ' ') --length;
  for (int i = 0; i < length; ++i)
    if (s->name[i] >= 'a' && s->name[i] <= 'z') s->name[i] = static_cast<char>(s->name[i] - 32);
  return std::string(s->name, static_cast<std::size_t>(length));
}

bool is_environment(const std::string& name) { return name == "ENVIRONMENT" || name == "ENV"; }

// The step runs as the operating-system user that runs the program; access decisions are
// those of the guest.
void set_identity(RSKCON* con) {
  const char* user = std::getenv("USER");
  if (!user || !*user) user = std::getenv("LOGNAME");
  if (!user || !*user) user = "Guest";
  set_session_identity(con, user, static_cast<int>(std::strlen(user)), nullptr, 0);
  con->guest = 1;
}

void apply_proc_options(RSKCON* con, const RSKSTMT* proc) {
  con->statement_trace = rskflag(proc, kDebugS) || rskflag(proc, kDebugD) ? 1 : 0;
  con->statement_trace_detailed = rskflag(proc, kDebugD) ? 1 : 0;
  if (rskflag(proc, kAuditTrail)) con->audit = 1;
  if (rskflag(proc, kRegHCube)) con->outputs_registered = 1;
  con->no_sequence_check = rskflag(proc, kNoSeqCheck) ? 1 : 0;
}

void write_audit_record(RSKCON* con, int status) {
  if (!con->audit) return;
  // When no audit file can be assigned (reported), the records go to the listing.
  if (con->audit_fileref[0] == ' ' || con->audit_fileref[0] == 0) (void)rskadti(con);
  char when[64];
  int width = audit_datetime(con, wzdttme(), when, sizeof when);
  rskadtp(con, 598, status != 0 ? 3901 : 3900, width, when, con->user_name_length,
          con->user_name);
}

// Runs the statements after the PROC statement; the first nonzero result.
int run_statements(RSKCON* con, RSKSTMT* first, bool timing) {
  RSKSTMT* s = first;
  while (s) {
    RSKSLOT* open = rskslot(s, 4);
    RSKSLOT* create = rskslot(s, 1);
    if (!is_environment(statement_name(s)) || (open && open->given) ||
        (create && create->given))
      break;
    xpmlog(598, 505);
    s = s->next;
  }
  if (s && !is_environment(statement_name(s))) {
    double start = elapsed_ms();
    (void)rssenvt(con);  // one that cannot be made asks the step to end, acted on below
    if (timing) note_time("Setting up temporary environment", start);
  }
  int result = 0;
  for (; s; s = s->next) {
    // Whether the statement opens or creates an environment (read before it runs).
    RSKSLOT* opened = rskslot(s, 4);
    RSKSLOT* created = rskslot(s, 1);
    bool opens = is_environment(statement_name(s)) &&
                 ((opened && opened->given) || (created && created->given));
    int rc = rspstmt(con, s);
    if (rc != 0 && result == 0) result = rc;
    // A store service that cannot go on asks the step to end.
    if (con->env_state.exit_request != 0) break;
    // An environment that cannot be opened ends the step, as a library that cannot be assigned
    // would: the statements after it would run against an environment that is not the one
    // asked for, or one only half loaded.
    if (opens && rc != 0) {
      if (s->next) xpmlog(598, 507);
      break;
    }
  }
  return result;
}

// The procedure's title in the output: method 435, then method 439 whose first record is the
// method's own, with level 1, justification -1 and the label of message 670/1.
void set_output_title(RSKCON* con) {
  auto* manager = static_cast<WOBOBJECT*>(con->output_manager);
  if (!manager) return;
  KPWLABEL label{};
  kpwmsg(&label, 670, 1);
  wobmth(manager, nullptr, kpw::kStartOutput, 0, nullptr);
  WOBARG args[4] = {{0, 0, nullptr, 0},
                    {kpw::kTitleLevel, kpw::kInteger, nullptr, 1},
                    {kpw::kTitleJustify, kpw::kInteger, nullptr, -1},
                    {kpw::kTitleLabel, kpw::kLabelType, &label, 0}};
  void* argv[4] = {&args[0], &args[1], &args[2], &args[3]};
  wobmth(manager, nullptr, kpw::kSetTitle, 4, argv);
}

}  // namespace

void qorproc() {
  PSCB control{};
  int generic = 0;
  int status = xoptbgt("GENERIC", &generic);
  bool timing = status == 0 && generic == 0;

  if (wiinstl(kEngineKey, "QORENGIN", 1) != 0) {
    xebug("RADA cannot load QORENGIN appendage.");
    xexit(kExitNoEngine);
  }
  double start = elapsed_ms();

  control.custom = rskcust;
  int parse_error = xsparse(riskg(), nullptr, &control);
  if (control.error != 0 || parse_error != 0 || !control.statements) {
    xpmlog(598, 501);
    int code = static_cast<std::int16_t>(control.error != 0 ? control.error : parse_error);
    xsfree(&control);
    xexit(code);
  }
  if (timing) note_time("Statement parsing", start);

  RSKCON* con = nullptr;
  // A context only partly built (its failure reported) is ended: the step cannot run on it.
  if (rskinit(&con, 0, nullptr, nullptr) != 0 || !con) {
    rskterm(con);
    xsfree(&control);
    xexit(kExitStatementFailed);
  }
  set_output_title(con);
  RSKSTMT* proc = control.statements;
  apply_proc_options(con, proc);
  set_identity(con);
  write_audit_record(con, status);

  int result = 0;
  double run_start = elapsed_ms();
  if (status == 0) {
    result = run_statements(con, proc->next, timing);
  } else {
    // Without the GENERIC setting nothing runs, and the step says so by failing.
    xpmlog(598, 506);
    result = 1;
  }
  int exit_request = con->env_state.exit_request;

  // A pending method rebuild is left pending.
  run_pending_rebuilds(con);

  timing = status == 0 && generic == 0 && con->timer;
  if (timing) note_time("Statement execution", run_start);
  double end_start = elapsed_ms();
  // A save under AUTOSAVE that did not keep the step's changes fails the step.
  if (end_autosave(con) != 0) result = 1;
  rskterm(con);
  if (timing) note_time("System Termination", end_start);
  xsfree(&control);
  xpsout("");
  if (exit_request != 0) xexit(exit_request);
  xexit(result != 0 ? kExitStatementFailed : 0);
}

}  // namespace qor
