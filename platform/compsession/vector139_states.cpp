// Routine vector 139's copies over blocks of states: each state's storage is gathered through
// the caller's binding (run_states.h) or laid out at fixed strides (cmpfrunn), then the copy's
// batch frame runs them all, sharing the copy's frame (its registers, notes and message count)
// with its scalar runs.
#include <algorithm>
#include <vector>

#include "platform/compsession/run_states.h"
#include "platform/compsession/vector139_state.h"

namespace qor::platform::compsession {

using language::RunStatus;

namespace {

// The copy's batch frame (made on first use, over the copy's own frame); null when the copy
// cannot run.
batchvm::BatchFrame* batch_of(CMPPGM* program) {
  CMPSTATE* st = cmp_state(program);
  CMPCOPYSTATE* cp = cmp_copy_state(program);
  if (!st || !cp || !st->program) return nullptr;
  language::Frame* f = cmp_frame_of(*st, *cp);
  if (!f) return nullptr;
  if (!cp->batch) cp->batch = std::make_unique<batchvm::BatchFrame>(st->program, f);
  return cp->batch.get();
}

// The blocks of the active list in order (addresses as cmpgetl gives them), or the program;
// kept in the copy's state, so that a run allocates nothing once the copy has run.
const std::vector<int>& active_starts(const CMPPGM* program, CMPCOPYSTATE& cp) {
  std::vector<int>& starts = cp.batch_starts;
  starts.clear();
  const CMPRUNT& rt = program->runtime;
  if (rt.active_list) {
    for (int i = 0; i < std::max(0, rt.active_count); ++i)
      if (rt.active_list[i] > 0) starts.push_back(rt.active_list[i] - 1);
  } else {
    starts.push_back(0);
  }
  return starts;
}

// Runs the states of the batch frame through the starts; cmpfrun's result per state in codes.
int run_starts(CMPCOPYSTATE& cp, batchvm::BatchFrame& b, const std::vector<int>& starts, int count,
               int* codes) {
  std::vector<RunStatus>& status = cp.batch_status;
  if (status.size() < static_cast<std::size_t>(count)) status.resize(static_cast<std::size_t>(count));
  if (starts.empty()) {
    std::fill_n(codes, count, 0);
    return 0;
  }
  const int failed = b.run_blocks(status.data(), starts.data(), static_cast<int>(starts.size()));
  if (failed == 0) {
    std::fill_n(codes, count, 0);
    return 0;
  }
  const RunStatus* st = status.data();
  for (int i = 0; i < count; ++i)
    codes[i] = st[i] == RunStatus::Error || st[i] == RunStatus::Aborted;
  return failed;
}

}  // namespace

int run_states(CMPPGM* program, int count, BindState bind, void* user, int* codes) {
  if (count < 0 || (count > 0 && (!bind || !codes))) return -1;
  batchvm::BatchFrame* batch = batch_of(program);
  if (!batch) return -1;
  batchvm::BatchFrame& b = *batch;
  CMPCOPYSTATE* cp = cmp_copy_state(program);
  cp->strided.clear();
  b.set_state_count(count);
  for (int i = 0; i < count; ++i) {
    bind(user, i, program);
    cmp_slot_bases(*cp, [&](int slot, void* base, long limit) {
      b.set_base(slot, i, base);
      if (limit >= 0) b.set_limit(slot, i, limit);
    });
  }
  // The lanes mark the states that met a fault in the frame's notes, which cmpfrunn keeps
  // clear between its runs: the marks of these states are not wanted. Flagged as set while
  // the run goes, so that cmpfrunn clears them should it not come back.
  const long faults = b.notes().math_count;
  cp->marks_set = true;
  const int failed = run_starts(*cp, b, active_starts(program, *cp), count, codes);
  if (b.notes().math_count != faults) {
    std::vector<unsigned char>& marks = b.notes().math_states;
    std::fill(marks.begin(), marks.end(), 0);
  }
  cp->marks_set = false;
  return failed;
}


}  // namespace qor::platform::compsession

namespace qor {

namespace {

using platform::language::RunStatus;

// The stride of every external slot of a copy: that of its symbol among the strided ones, 0
// for the others; false when a strided symbol has no slot.
bool slot_strides(const CMPCOPYSTATE& cp, const CMPSTRIDE* strides, int nstrides,
                  std::vector<long>* out) {
  out->assign(cp.slot_syms.size(), 0);
  for (int k = 0; k < nstrides; ++k) {
    if (!strides[k].symbol) return false;
    bool found = false;
    for (std::size_t slot = 0; slot < cp.slot_syms.size(); ++slot)
      if (cp.slot_syms[slot] == strides[k].symbol) {
        (*out)[slot] = strides[k].stride;
        found = true;
      }
    if (!found) return false;
  }
  return true;
}

// slot_strides into cp.slot_stride, worked out again only when the strides differ from the last
// call's: a pass over many instruments strides the same symbols by the same steps each time.
bool copy_slot_strides(CMPCOPYSTATE& cp, const CMPSTRIDE* strides, int nstrides) {
  const std::size_t n = static_cast<std::size_t>(std::max(nstrides, 0));
  auto same = [](const CMPSTRIDE& a, const CMPSTRIDE& b) {
    return a.symbol == b.symbol && a.stride == b.stride;
  };
  if (cp.strides_known && cp.strides_for.size() == n &&
      std::equal(strides, strides + n, cp.strides_for.begin(), same))
    return cp.strides_valid;
  cp.strides_for.assign(strides, strides + n);
  cp.strides_valid = slot_strides(cp, strides, nstrides, &cp.slot_stride);
  cp.strides_known = true;
  return cp.strides_valid;
}

// The states one after the other through one run of machine code to the program's end, the
// common shape of a pricing method. Where the run loops over states itself, one call runs
// them all, the machine code moving the bases it reaches on by their steps; otherwise a call
// per state with the moving bases set before it. Machine code hands every rare path back to
// the VM, so notes (arithmetic faults among them) can only change on a state that the VM
// resumed: only such a state sets the run-time state number.
int run_one_native(CMPPGM* program, CMPCOPYSTATE& cp, platform::language::Frame& f, int count,
                   platform::language::NativeRun run, platform::language::NativeLoop loop,
                   int* codes) {
  if (count <= 0) return 0;
  const CMPCOPYSTATE::MovingBase* moving = cp.moving.data();
  const int nmoving = static_cast<int>(cp.moving.size());
  char** bases = f.base_slots();
  const double first = program->runtime.state;
  auto place = [&](long i) {
    for (int k = 0; k < nmoving; ++k) bases[moving[k].slot] = moving[k].at + i * moving[k].step;
  };
  // State i goes on in the VM from the operation at `at`; 1 when its run failed.
  auto resume = [&](long i, int at) {
    program->runtime.state = first + static_cast<double>(i);
    const long faults = f.notes().math_count;
    const RunStatus r = f.resume(at);
    codes[i] = r == RunStatus::Error || r == RunStatus::Aborted;
    if (f.notes().math_count != faults) cmp_note_math_run(cp, first + static_cast<double>(i));
    return codes[i];
  };
  int failed = 0;
  std::fill_n(codes, count, 0);
  if (loop) {
    std::vector<long>& step = cp.loop_step;
    // One step per slot of the frame: the machine code reads the step of every slot it reaches.
    step.assign(static_cast<std::size_t>(f.program().external_slots), 0);
    for (int k = 0; k < nmoving; ++k)
      step[static_cast<std::size_t>(moving[k].slot)] = moving[k].step;
    platform::language::NativeStates states{0, count, step.data()};
    place(0);
    while (true) {
      const int at = loop(f.registers(), bases, &states);
      if (__builtin_expect(at < 0, 1)) break;
      const long i = states.next;
      place(i);  // the slots the machine code does not reach are moved on here
      failed += resume(i, at);
      if (++states.next >= count) break;
      place(states.next);
    }
    place(count - 1);
  } else {
    for (int i = 0; i < count; ++i) {
      place(i);
      const int at = run(f.registers(), bases);
      if (__builtin_expect(at >= 0, 0)) failed += resume(i, at);
    }
  }
  program->runtime.state = first;
  return failed;
}

// The states one after the other on the copy's frame: every base set once, the strided ones
// moved on before each state. Where every start of the copy is one run of machine code to the
// program's end, each state calls the machine code directly.
int run_one_by_one(CMPPGM* program, CMPCOPYSTATE& cp, platform::language::Frame& f, int count,
                   const std::vector<long>& stride, int* codes) {
  std::vector<CMPCOPYSTATE::MovingBase>& moving = cp.moving;
  moving.clear();
  cmp_slot_bases(cp, [&](int slot, void* base, long limit) {
    f.set_base(slot, base);
    if (limit >= 0) f.set_limit(slot, limit);
    if (slot >= 0 && slot < static_cast<int>(stride.size()) && stride[slot] != 0)
      moving.push_back({slot, static_cast<char*>(base), base ? stride[slot] : 0});
  });
  // The machine code of each start cmp_run_active runs (the active blocks, or the program).
  std::vector<platform::language::NativeRun>& direct = cp.direct;
  direct.clear();
  bool all_direct = true;
  const std::vector<int>& starts = platform::compsession::active_starts(program, cp);
  for (int start : starts) {
    platform::language::NativeRun run = f.finishing_run(start);
    all_direct = all_direct && run;
    direct.push_back(run);
  }
  // Every moving slot is below stride.size(), the frame's number of slots.
  char** bases = f.base_slots();
  const double first = program->runtime.state;
  if (all_direct && direct.size() == 1)
    return run_one_native(program, cp, f, count, direct.front(), f.finishing_loop(starts.front()),
                          codes);
  int failed = 0;
  for (int i = 0; i < count; ++i) {
    for (CMPCOPYSTATE::MovingBase& m : moving) {
      bases[m.slot] = m.at;
      m.at += m.step;
    }
    const long faults = f.notes().math_count;
    program->runtime.state = first + i;
    if (!all_direct) {
      codes[i] = cmp_run_active(f, program->runtime);
    } else {
      codes[i] = 0;
      for (platform::language::NativeRun run : direct) {
        RunStatus r = f.run_finishing(run);
        if (r == RunStatus::Error || r == RunStatus::Aborted) {
          codes[i] = 1;
          break;
        }
      }
    }
    if (f.notes().math_count != faults) cmp_note_math_run(cp, first + i);
    failed += codes[i];
  }
  program->runtime.state = first;
  return failed;
}

// The states at once on the copy's batch frame; -1 when the program does not run in batch.
int run_in_batch(CMPPGM* program, CMPCOPYSTATE& cp, int count, const std::vector<long>& stride,
                 int* codes) {
  platform::batchvm::BatchFrame* batch = platform::compsession::batch_of(program);
  if (!batch) return -1;
  platform::batchvm::BatchFrame& b = *batch;
  const std::vector<int>& starts = platform::compsession::active_starts(program, cp);
  if (!starts.empty() && !b.batched(starts.data(), static_cast<int>(starts.size()))) return -1;
  // The frame keeps its bases from one call to the next: a pass over the same states sets
  // only what changed.
  if (b.state_count() != count) {
    b.set_state_count(count);
    cp.strided.clear();
  }
  cmp_slot_bases(cp, [&](int slot, void* base, long limit) {
    if (slot < 0) return;
    const long step = slot < static_cast<int>(stride.size()) ? stride[slot] : 0;
    if (static_cast<std::size_t>(slot) >= cp.strided.size())
      cp.strided.resize(static_cast<std::size_t>(slot) + 1, {nullptr, -1, -2});
    CMPCOPYSTATE::StridedBase& last = cp.strided[static_cast<std::size_t>(slot)];
    if (last.base != base || last.stride != step) b.set_base_strided(slot, base, step);
    if (limit >= 0 && last.limit != limit) b.set_limits(slot, limit);
    last = {base, step, limit};
  });
  return platform::compsession::run_starts(cp, b, starts, count, codes);
}

}  // namespace

int cmpfrunn(CMPPGM* program, int count, const CMPSTRIDE* strides, int nstrides, int batch,
             int* codes) {
  if (count < 0 || (count > 0 && !codes) || (nstrides > 0 && !strides)) return -1;
  CMPSTATE* st = cmp_state(program);
  CMPCOPYSTATE* cp = cmp_copy_state(program);
  if (!st || !cp || !st->program) return -1;
  platform::language::Frame* f = cmp_frame_of(*st, *cp);
  if (!f || !copy_slot_strides(*cp, strides, nstrides)) return -1;
  const std::vector<long>& stride = cp->slot_stride;
  if (!batch) return run_one_by_one(program, *cp, *f, count, stride, codes);
  // The batch lanes mark the states whose run met an arithmetic fault. The marks stay zero
  // between runs (a run clears those it set), so that a run without faults touches none; a
  // run that did not come back to clear them (unwound) leaves them to be cleared here.
  std::vector<unsigned char>& marks = f->notes().math_states;
  const long faults = f->notes().math_count;
  if (cp->marks_set || marks.size() < static_cast<std::size_t>(count))
    marks.assign(std::max(marks.size(), static_cast<std::size_t>(count)), 0);
  cp->marks_set = true;
  const int rc = run_in_batch(program, *cp, count, stride, codes);
  if (f->notes().math_count != faults)
    for (int i = 0; i < count; ++i)
      if (marks[static_cast<std::size_t>(i)]) {
        cmp_note_math_run(*cp, program->runtime.state + i);
        marks[static_cast<std::size_t>(i)] = 0;
      }
  cp->marks_set = false;
  return rc;
}

}  // namespace qor
