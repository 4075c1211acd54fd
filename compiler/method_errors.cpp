// The error callback of a run's compile session: an error of the compiler or of a run names
// the phase and the method of the action that was running, and the line within the method.
#include "records/actions.h"
#include "compiler/method_session.h"
#include "records/rskcmp.h"
#include "engine/names.h"
#include "host/log.h"

namespace qor {
namespace {

constexpr int kEngineSet = 598;

const char* phase_word(char phase) {
  switch (phase) {
    case 'I':
      return "input";
    case 'J':
      return "project";
    case 'P':
      return "pricing";
    case 'R':
      return "postprice";
    case 'T':
      return "RFT";
    case 'V':
      return "postvar";
    default:
      return "unknown";
  }
}

}  // namespace

void cmpErrCallback(CMPERR* error, CMPSESS* context) {
  MethodSession* session = method_session(context);
  if (!error || !session || !session->compiler || session->action_number == 0) return;
  RSKCMP* block = session->compiler;
  auto k = static_cast<long>(session->action_number);
  if (k < 1 || k > block->block_count || !block->blocks[k - 1]) return;
  RSKACT* action = block->blocks[k - 1];
  const NameHead* method = action_method_name(action);
  int length = method ? method->length : 0;
  const char* name = method ? method->text : "";
  const char* phase = phase_word(session->phase);
  if (error->text && error->text_len > 0)
    xpmlog(kEngineSet, 3440, phase, error->text_len, error->text, length, name);
  else if (error->line >= action->first_line && error->line <= action->last_line)
    xpmlog(kEngineSet, 3441, phase, length, name, error->line - action->first_line + 1);
  else
    xpmlog(kEngineSet, 3442, phase, length, name);
}

}  // namespace qor
