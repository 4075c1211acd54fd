// Pushing statements into the compile session (with the echo to the listing and the report of
// a failed statement), finishing and compiling the session, and compiling one program copy.
#include <algorithm>
#include <cstring>

#include "records/actions.h"
#include "compiler/builtins.h"
#include "compiler/method_session.h"
#include "compiler/run_routines.h"
#include "records/program_blocks.h"
#include "records/rskcmp.h"
#include "engine/higher_routines.h"
#include "engine/rskcon.h"
#include "host/log.h"

namespace qor {
namespace {

constexpr int kEngineSet = 598;

bool is_end_marker(const char* text) {
  if (!text) return false;
  std::size_t n = std::strlen(kCmpEndMarker);
  while (*text == ' ') ++text;
  return std::strncmp(text, kCmpEndMarker, n) == 0 && text[n + std::strspn(text + n, " ")] == 0;
}

// Logs the captured texts of a failed statement: the error text, then the messages from the
// first "ERROR" on unless they only repeat the error text.
void log_captures(RSKCMP* block) {
  int n = std::min<int>(block->errors.length, kCmpErrorCapacity - 1);
  block->error_text[n] = 0;
  if (n > 0) xpslog("%*s", n, block->error_text);
  int m = std::min<int>(block->messages.length, kCmpMessageCapacity - 1);
  block->message_text[m] = 0;
  const char* from = std::strstr(block->message_text, "ERROR");
  if (!from) from = block->message_text;
  int length = m - static_cast<int>(from - block->message_text);
  while (length > 0 && (from[length - 1] == '\n' || from[length - 1] == ' ')) --length;
  if (length > 0 && (length != n || std::strncmp(from, block->error_text, n) != 0))
    xpslog("%*s", length, from);
}

}  // namespace

int rskpush(RSKCMP* block, const char* text, int parser_argument, int capture) {
  if (block->state != kCmpPushed) {
    if (block->echo) xpmout(kEngineSet, 3414);
    block->statement_number = 1;
  }
  block->state = kCmpPushed;
  if (block->echo && !is_end_marker(text))
    xpmout(kEngineSet, 3411, block->statement_number, text ? text : "");
  ++block->statement_number;
  int rc = cmpprss(&block->session, text, parser_argument,
                   capture != kCaptureNone ? &block->messages : nullptr, &block->errors);
  if (rc > 0) {
    block->statement_failed = 1;
  } else if (capture >= kCaptureReport) {
    block->messages.length = 0;
    block->statement_failed = 0;
  }
  if (capture == kCaptureReport && rc > 0) {
    xpmlog(kEngineSet, 3433, rc);
    log_captures(block);
  }
  return rc;
}

int generate_code(RSKCMP* block, int copy) {
  RSKCON* con = block->owner;
  CMPPGM* program = rskcmpg(con, copy);
  auto fail = [&](int number) {
    if (number) xpmlog(kEngineSet, number);
    block->state = kCmpFailed;
    return 1;
  };
  if (!program) return fail(3431);
  // With a program copy per worker, only the copy of a worker being traced writes output.
  bool traced = con->run_trace.threads && con->run_trace.thread_number == copy;
  if (higher.rskexec_per_worker(con) && con->processors >= 1 && !traced) program->output_flag = 0;
  char work[64] = {};
  if (cmppdv(0, work, 0, program) != 0 || program->error_count) return fail(3431);
  if (cmpgen(program) != 0 || program->error_count) return fail(3438);
  cmpexi(1, 0, 0, program);
  if (cmpruni(0, program) != 0) return fail(3437);
  program->run_options[0] = program->run_options[2] = program->run_options[4] = 1;
  if (program->binding && setup_jumpptrs(block, copy) != 0) return fail(3436);
  return 0;
}

int end_program_source(RSKCMP* block) {
  block->generation.action = nullptr;
  CMPPGM* program = block->session.program;
  if ((block->methods && load_referenced_methods(block->methods) != 0) ||
      finalize_prog(block, program) != 0) {
    block->state = kCmpFailed;
    return 1;
  }
  program->end_of_source = 1;
  int rc = rskpush(block, kCmpEndMarker, block->end_argument, kCaptureReport);
  if (rc == kCmpIncomplete) xpmlog(kEngineSet, 3439);  // the source ends inside a statement
  if (rc > 0 || rc == kCmpIncomplete) {
    block->state = kCmpFailed;
    return 1;
  }
  return 0;
}

int rskgcmp(RSKCON* con) {
  RSKCMP* block = con ? con->compiler : nullptr;
  if (!block || !block->open || !block->session.program) return 1;
  if (block->state == kCmpCompiled || block->state == kCmpFailed) return 1;
  // A generated program has ended its source already.
  if (!block->session.program->end_of_source && end_program_source(block) != 0) return 1;
  // Copy 0 is the compiled program; every further copy (a program per worker) is a frame of it
  // with its own jump table.
  for (int copy = 0; copy < program_copies(con); ++copy)
    if (generate_code(block, copy) != 0) return 1;
  // The save areas of _RESET are sized here, on the compiling task, for every copy.
  if (size_reset_slots(block) != 0) {
    block->state = kCmpFailed;
    return 1;
  }
  block->state = kCmpCompiled;
  return 0;
}

}  // namespace qor
