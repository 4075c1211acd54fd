// Notes of the arithmetic faults that price methods met while a loop priced its instruments:
// the counts come from every program copy that priced (the calling task's and the workers').
#include "run/pricing/method_faults.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/instrument_types.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/variables.h"
#include "host/compiler.h"
#include "host/log.h"
#include "records/actions.h"
#include "records/execution_block.h"
#include "records/rskcmp.h"

namespace qor {
namespace {

// The faulted runs the program copies counted since the last call (cleared): their number,
// and in *first the lowest state number among them (0 the base case). The list of distinct
// copies is kept in *known and made again only when the program, the worker blocks or a block's
// program or ordinal changed since the call that made it. known holds two lists: every copy's,
// and the calling task's alone (calling_task_only).
long take_math_faults(RSKCON* con, double* first, MethodFaultNotes::Copies* known,
                      bool calling_task_only = false) {
  RSKEXEC* x = con->exec;
  if (!x || !con->compiler || !con->compiler->session.program) return 0;
  // The calling task's copies alone: copy 0 and those of worker block 0.
  const int workers = calling_task_only ? (x->worker_blocks ? 1 : 0)
                                        : (x->worker_blocks ? std::max(x->workers_in_use, 1) : 0);
  if (calling_task_only) known = &known[1];
  // What the list was made for: the program, the worker blocks, each block's program and
  // ordinal.
  auto ordinal = [](int n) { return reinterpret_cast<const void*>(static_cast<std::intptr_t>(n)); };
  std::vector<const void*>& key = known->key;
  bool same = key.size() == 2 + 2 * static_cast<std::size_t>(workers) &&
              key[0] == con->compiler->session.program && key[1] == x->worker_blocks;
  for (int w = 0; same && w < workers; ++w)
    same = key[2 + 2 * w] == x->worker_blocks[w].program &&
           key[3 + 2 * w] == ordinal(x->worker_blocks[w].ordinal);
  std::vector<CMPPGM*>& copies = known->list;
  if (copies.empty() || !same) {
    key.assign({con->compiler->session.program, x->worker_blocks});
    for (int w = 0; w < workers; ++w) {
      key.push_back(x->worker_blocks[w].program);
      key.push_back(ordinal(x->worker_blocks[w].ordinal));
    }
    copies.assign(1, rskcmpg(con, 0));
    for (int w = 0; w < workers; ++w) {
      const ThreadControlBlock& b = x->worker_blocks[w];
      const int copy = b.ordinal >= 0 ? program_copy(con, b.ordinal) : 0;
      for (CMPPGM* p : {b.program, copy > 0 ? rskcmpg(con, copy) : nullptr})
        if (p && std::find(copies.begin(), copies.end(), p) == copies.end()) copies.push_back(p);
    }
  }
  long runs = 0;
  for (CMPPGM* p : copies) {
    double at = 0;
    const long n = p ? cmpmflt(p, &at, 1) : 0;
    if (n > 0 && (runs == 0 || at < *first)) *first = at;
    runs += n;
  }
  return runs;
}

// Without a list kept by a note object: the list is made for this call alone.
long take_math_faults(RSKCON* con, double* first) {
  MethodFaultNotes::Copies once[2];
  return take_math_faults(con, first, once);
}

}  // namespace

int current_instrument_id(RSKCON* con, const char** text) {
  RSKVAR* v = con->system_vars[kSysInstID];
  *text = "";
  if (!v || !v->value || v->storage_type.code != kStoreChar) return 0;
  *text = static_cast<const char*>(v->value);
  // The declared length: the storage keeps a terminator and descriptor after the text.
  int n = v->value_length > 0 ? v->value_length : std::max<int>(v->storage_size, 0);
  while (n > 0 && ((*text)[n - 1] == ' ' || (*text)[n - 1] == 0)) --n;
  return n;
}

void MethodFaultNotes::forget(RSKCON* con) {
  double ignored = 0;
  take_math_faults(con, &ignored, copies_, calling_task_only_);
  aside_runs_ = 0;
}

long MethodFaultNotes::take(RSKCON* con, double* first) {
  *first = 0;
  return take_math_faults(con, first);
}

long MethodFaultNotes::take_kept(RSKCON* con, double* first) {
  *first = 0;
  return take_math_faults(con, first, copies_, calling_task_only_);
}

void MethodFaultNotes::add(long runs, double first, long* total, double* lowest) {
  if (runs <= 0) return;
  if (*total == 0 || first < *lowest) *lowest = first;
  *total += runs;
}

void MethodFaultNotes::set_aside(RSKCON* con) {
  double first = 0;
  const long runs = take_math_faults(con, &first, copies_);
  add(runs, first, &aside_runs_, &aside_first_);
}

void MethodFaultNotes::note(RSKCON* con, RSKCLS* type, long carried, double carried_first) {
  double first = 0;
  long runs = take_math_faults(con, &first, copies_, calling_task_only_);
  add(carried, carried_first, &runs, &first);
  add(aside_runs_, aside_first_, &runs, &first);
  aside_runs_ = 0;
  if (runs == 0 || !type || !type->price.set) return;
  const NameHead* name = action_method_name(&type->price_action);
  std::string method = name && name->text ? std::string(name->text, name->length) : "";
  auto it = std::find_if(methods_.begin(), methods_.end(),
                         [&](const Method& f) { return f.method == method; });
  if (it == methods_.end()) {
    const char* id = nullptr;
    const int n = current_instrument_id(con, &id);
    methods_.push_back({method, 0, 0, std::string(id, static_cast<std::size_t>(n)),
                        static_cast<long>(first)});
    it = methods_.end() - 1;
  }
  ++it->instruments;
  it->states += runs;
}

void MethodFaultNotes::report() const {
  for (const Method& f : methods_)
    xpmlog(598, 3445, static_cast<int>(f.method.size()), f.method.c_str(),
           static_cast<long>(f.states), static_cast<long>(f.instruments),
           static_cast<int>(f.first_instrument.size()), f.first_instrument.c_str(),
           f.first_state);
}

}  // namespace qor
