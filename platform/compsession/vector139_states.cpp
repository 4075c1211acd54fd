// Routine vector 139's copies over blocks of states (run_states.h): each state's storage is
// gathered through the caller's binding, then the copy's batch frame runs them all, sharing
// the copy's frame (its registers, notes and message count) with its scalar runs.
#include <algorithm>
#include <vector>

#include "platform/compsession/run_states.h"
#include "platform/compsession/vector139_state.h"

namespace qor::platform::compsession {

using language::RunStatus;

int run_states(CMPPGM* program, int count, BindState bind, void* user, int* codes) {
  CMPSTATE* st = cmp_state(program);
  CMPCOPYSTATE* cp = cmp_copy_state(program);
  if (!st || !cp || !st->program || count < 0 || (count > 0 && (!bind || !codes))) return -1;
  language::Frame* f = cmp_frame_of(*st, *cp);
  if (!f) return -1;
  if (!cp->batch) cp->batch = std::make_unique<batchvm::BatchFrame>(st->program, f);
  batchvm::BatchFrame& b = *cp->batch;
  b.set_state_count(count);
  for (int i = 0; i < count; ++i) {
    bind(user, i, program);
    cmp_slot_bases(*cp, [&](int slot, void* base, long limit) {
      b.set_base(slot, i, base);
      if (limit >= 0) b.set_limit(slot, i, limit);
    });
  }
  // The blocks of the active list in order (addresses as cmpgetl gives them), or the program.
  std::vector<int> starts;
  const CMPRUNT& rt = program->runtime;
  if (rt.active_list) {
    for (int i = 0; i < std::max(0, rt.active_count); ++i)
      if (rt.active_list[i] > 0) starts.push_back(rt.active_list[i] - 1);
  } else {
    starts.push_back(0);
  }
  std::vector<RunStatus> status(count);
  int failed = starts.empty() ? 0 : b.run_blocks(status.data(), starts.data(),
                                                  static_cast<int>(starts.size()));
  for (int i = 0; i < count; ++i)
    codes[i] = !starts.empty() && (status[i] == RunStatus::Error || status[i] == RunStatus::Aborted);
  return failed;
}

}  // namespace qor::platform::compsession
