// Routine vector 139, the run side: program copies as frames of the one compiled program,
// labels (cmpgetl), the run of a copy over its active blocks (cmpfrun), installed functions'
// run-time calls, output state, dependencies, memory use and the vector's installation.
#include <algorithm>
#include <cstring>
#include <set>

#include "host/module.h"
#include "platform/kernel/modules.h"
#include "platform/compsession/vector139_state.h"

namespace qor {
namespace {

using platform::language::Frame;
using platform::language::InstalledArg;
using platform::language::InstalledFunction;
using platform::language::RunStatus;

thread_local CMPPGM* g_current = nullptr;

}  // namespace

// The frame of a copy, made on first use by the thread that runs the copy. Each external
// slot takes its base from this copy's symbol of the same name: copies never share storage.
Frame* cmp_frame_of(CMPSTATE& st, CMPCOPYSTATE& cp) {
  if (cp.frame) return cp.frame.get();
  if (!st.program) return nullptr;
  cp.frame = std::make_unique<Frame>(st.program);
  cp.frame->set_host(cp.pgm.get());
  // Every copy says its run-time notes through the program's one limit: the notes shown are
  // the program's first in log order, however many copies price.
  if (st.note_limit)
    cp.frame->share_note_limit(st.note_limit);
  else
    st.note_limit = cp.frame->notes().limit;
  cp.slot_syms.assign(st.program->external_slots, nullptr);
  cp.struct_slots.clear();
  cp.arrays.clear();
  for (CMPSYM* s = st.copies[0]->pgm->symbols; s; s = s->next) {
    if (s->slot < 0) continue;
    auto it = cp.by_name.find(std::string(s->name, s->name_len));
    CMPSYM* mine = it == cp.by_name.end() ? nullptr : it->second;
    if (s->cls == 'm' || s->cls == 'a') {
      cp.arrays.push_back({s->slot, s->cls == 'a' && s->array ? s->array->count : 1,
                           mine && mine->cls == s->cls ? mine : nullptr});
      continue;
    }
    if (s->slot < static_cast<int>(cp.slot_syms.size())) cp.slot_syms[s->slot] = mine;
    if (s->cls == 's') {
      int inst = st.cs->slot_of(std::string(s->name, s->name_len));
      if (inst >= 0 && inst < static_cast<int>(cp.slot_syms.size())) cp.slot_syms[inst] = mine;
    }
  }
  return cp.frame.get();
}

CMPPGM* cmpcurp(CMPPGM* program) {
  CMPPGM* old = g_current;
  g_current = program;
  return old;
}

int cmpruni(int, CMPPGM* program) {
  CMPSTATE* st = cmp_state(program);
  CMPCOPYSTATE* cp = cmp_copy_state(program);
  if (!st || !cp || !st->program) return 1;
  Frame* f = cmp_frame_of(*st, *cp);
  f->reset();
  g_current = program;
  return 0;
}

// The code address of a label in the calling thread's current program: its position + 1,
// or 0 when the program has no such label.
int cmpgetl(const CMPTEXT* label, void*) {
  CMPSTATE* st = cmp_state(g_current);
  if (!st || !st->program || !label || !label->text) return 0;
  int pc = st->program->find_label(cmp_upper(label->text, label->length));
  return pc < 0 ? 0 : pc + 1;
}

// Runs a copy once: with an active list, each listed block from its address in list order
// (a block's closing RETURN ends it); without one, the program from its start.
int cmpfrun(CMPPGM* program) {
  CMPSTATE* st = cmp_state(program);
  CMPCOPYSTATE* cp = cmp_copy_state(program);
  if (!st || !cp || !st->program) return 1;
  Frame* f = cmp_frame_of(*st, *cp);
  cmp_slot_bases(*cp, [f](int slot, void* base, long limit) {
    f->set_base(slot, base);
    if (limit >= 0) f->set_limit(slot, limit);
  });
  const long faults = f->notes().math_count;
  int rc = cmp_run_active(*f, program->runtime);
  if (f->notes().math_count != faults) cmp_note_math_run(*cp, program->runtime.state);
  return rc;
}

void cmp_note_math_run(CMPCOPYSTATE& cp, double state) {
  if (cp.math_runs == 0 || state < cp.first_math_state) cp.first_math_state = state;
  ++cp.math_runs;
}

long cmpmflt(CMPPGM* program, double* first, int clear) {
  CMPCOPYSTATE* cp = cmp_copy_state(program);
  if (!cp) return 0;
  long runs = cp->math_runs;
  if (first) *first = cp->first_math_state;
  if (clear) cp->math_runs = 0;
  return runs;
}

int cmp_run_active(Frame& f, const CMPRUNT& rt) {
  auto failed = [](RunStatus r) { return r == RunStatus::Error || r == RunStatus::Aborted; };
  if (!rt.active_list) return failed(f.run()) ? 1 : 0;
  int n = std::max(0, rt.active_count);
  for (int i = 0; i < n; ++i) {
    int address = rt.active_list[i];
    if (address <= 0) continue;
    if (failed(f.run_from(address - 1))) return 1;
  }
  return 0;
}

// The run-time routine of every installed function: the arguments as the host's descriptors,
// the calling copy in the call record.
int cmp_run_installed(Frame& frame, const InstalledFunction& fn, InstalledArg* args, int n,
                      InstalledArg& result) {
  auto* pgm = static_cast<CMPPGM*>(frame.host());
  auto* in = static_cast<CMPINSTALL*>(fn.host);
  if (!in || !in->run) return 1;
  CMPARG local[16];
  std::vector<CMPARG> many;
  CMPARG* a = local;
  if (n > 16) {
    many.resize(n);
    a = many.data();
  }
  for (int i = 0; i < n; ++i) {
    a[i] = CMPARG{args[i].is_char ? 3 : 2, static_cast<unsigned char>(args[i].is_name ? 1 : 0),
                  args[i].addr, args[i].length};
    if (args[i].elements) {
      a[i] = CMPARG{kCmpArgElements, 0, args[i].addr, args[i].length};
      continue;
    }
    if (args[i].array >= 0) {
      // A matrix or array the host holds: the calling copy's own header.
      CMPSYM* y = cmpsyms(frame.program().arrays[args[i].array].name.c_str(), -1, pgm);
      if (!y || (y->cls != 'm' && y->cls != 'a')) return 1;
      a[i].by_name = 1;
      a[i].addr = y->cls == 'm' ? static_cast<void*>(y->matrix) : static_cast<void*>(y->array);
      a[i].length = y->cls == 'm' ? (y->matrix ? y->matrix->count : 0)
                                  : (y->array ? y->array->count : 0);
    }
  }
  CMPARGS block{};
  block.n = n;
  block.result = CMPARG{result.is_char ? 3 : 2, 0, result.addr, result.length};
  block.args = a;
  block.site = in->sites.size() == 1 ? in->sites[0] : nullptr;
  CMPCALL call{};
  call.name = in->name.c_str();
  call.name_len = static_cast<int>(in->name.size());
  call.user = in->user;
  call.copy = pgm ? pgm->copy : 0;
  call.program = pgm;
  return in->run(&call, &block, pgm, pgm ? cmppdvp(pgm) : nullptr, nullptr);
}

void* cmppdva(const CMPARG* arg, void*, void*) { return arg ? arg->addr : nullptr; }

// The data address of a symbol: its bound storage, or its cell in the copy's frame.
void* cmppdva(const CMPSYM* sym, void*, void*) {
  if (!sym) return nullptr;
  if (sym->data) return sym->data;
  CMPSTATE* st = cmp_state(sym->program);
  CMPCOPYSTATE* cp = cmp_copy_state(sym->program);
  if (!st || !cp || !st->program || sym->type != 'n') return nullptr;
  int index = st->program->find_symbol(std::string(sym->name, sym->name_len));
  if (index < 0) return nullptr;
  const auto& ps = st->program->symbols[index];
  if (ps.external_slot >= 0 || ps.is_char) return nullptr;
  Frame* f = cmp_frame_of(*st, *cp);
  return f ? f->registers() + ps.cell : nullptr;
}

int cmppdvs(CMPARG* arg, const void* value, int length) {
  if (!arg || !arg->addr || !value || !arg->by_name) return 1;
  if (arg->type == 2) {
    std::memcpy(arg->addr, value, sizeof(double));
    return 0;
  }
  int n = std::min(length, arg->length);
  std::memcpy(arg->addr, value, n);
  if (n < arg->length) std::memset(static_cast<char*>(arg->addr) + n, ' ', arg->length - n);
  return 0;
}

CMPMUSE* cmpmuse(CMPPGM* program) {
  CMPSTATE* st = cmp_state(program);
  CMPCOPYSTATE* cp = cmp_copy_state(program);
  if (!st || !cp) return nullptr;
  CMPMUSE& m = cp->muse;
  std::memset(&m, 0, sizeof m);
  if (st->program) {
    for (const auto& u : st->program->units) {
      m.counter[0] += static_cast<long>(u.code.size() * sizeof(u.code[0]));
      m.counter[1] += static_cast<long>(u.num_init.size() * sizeof(double));
      m.counter[2] += static_cast<long>(u.chr_init.size());
    }
    m.counter[3] = static_cast<long>(st->program->symbols.size() * sizeof(st->program->symbols[0]));
  }
  m.counter[4] = static_cast<long>(st->symbols.size() * sizeof(CMPSYM));
  for (const auto& s : st->source) m.counter[5] += static_cast<long>(s.size());
  return &m;
}

void* rsxlib(CMPTEXT** descriptors, int count, CMPPGM* program) {
  CMPSTATE* st = cmp_state(program);
  if (!st || count < 0 || (count > 0 && !descriptors)) return nullptr;
  CMPLIBSET set;
  for (int i = 0; i < count; ++i) {
    if (!descriptors[i] || !descriptors[i]->text) return nullptr;
    set.names.push_back(cmp_upper(descriptors[i]->text, descriptors[i]->length));
  }
  for (const auto& n : set.names)
    if (std::find(st->libraries.begin(), st->libraries.end(), n) == st->libraries.end())
      st->libraries.push_back(n);
  return &st->library_sets.emplace_back(std::move(set));
}

int cmpodse(CMPPGM* program) {
  CMPCOPYSTATE* cp = cmp_copy_state(program);
  if (!cp) return 1;
  if (cp->frame) cp->frame->flush_put();
  return 0;
}

int cmpodsi(CMPPGM* program) { return cmpodse(program); }

int cmpdest(CMPPGM* program, int destination) {
  if (!program) return 1;
  program->destination = destination;
  return 0;
}

int cmpopts(CMPPGM* program, int option, int value) {
  if (!program || option < 0 || option >= 8) return 1;
  program->options[option] = value;
  return 0;
}

// ---- dependencies: the names a symbol's value is computed from, directly or through others ----

// Available once the source has ended (or the program is compiled) without a failed statement.
int cmpdfla(CMPPGM* program, int, int) {
  CMPSTATE* st = cmp_state(program);
  if (!st || st->failed) return 1;
  return st->compiled ? (st->program ? 0 : 1) : (st->ended ? 0 : 1);
}

CMPDEP* cmpdeps(CMPSYM* sym) {
  CMPSTATE* st = sym ? cmp_state(sym->program) : nullptr;
  if (!st) return nullptr;
  std::vector<std::string> order;
  std::set<std::string> seen;
  std::vector<std::string> todo{std::string(sym->name, sym->name_len)};
  while (!todo.empty()) {
    std::string n = todo.back();
    todo.pop_back();
    auto it = st->deps.find(n);
    if (it == st->deps.end()) continue;
    for (const auto& d : it->second)
      if (seen.insert(d).second) {
        order.push_back(d);
        todo.push_back(d);
      }
  }
  CMPDEP* head = nullptr;
  CMPDEP* tail = nullptr;
  for (const auto& n : order) {
    const std::string& key = st->dep_names.emplace_back(n);
    CMPDEP& d = st->dep_nodes.emplace_back(CMPDEP{nullptr, key.c_str(), static_cast<int>(key.size())});
    (tail ? tail->next : head) = &d;
    tail = &d;
  }
  return head;
}

CMPDEP* cmpndep(CMPDEP* dep) { return dep ? dep->next : nullptr; }

// ---- the vector ----

namespace {
void* vector139[3 + 204];

template <typename F>
void put(int slot, F* routine) {
  vector139[3 + slot] = reinterpret_cast<void*>(routine);
}

struct Registration {
  Registration() { platform::register_builtin_appendage(kCompilerVector, cmp_install_vector); }
} registration;
}  // namespace

std::uint32_t cmp_install_vector() {
  put(cmp_slot::cmpints, &qor::cmpints);
  put(cmp_slot::cmpends, &qor::cmpends);
  put(cmp_slot::cmpamin, &qor::cmpamin);
  put(cmp_slot::cmpdyna, &qor::cmpdyna);
  put(cmp_slot::cmpfrna, &qor::cmpfrna);
  put(cmp_slot::cmplstv, &qor::cmplstv);
  put(cmp_slot::cmpprss, &qor::cmpprss);
  put(cmp_slot::cmppdv, &qor::cmppdv);
  put(cmp_slot::cmpgen, &qor::cmpgen);
  put(cmp_slot::cmpexi, &qor::cmpexi);
  put(cmp_slot::cmpruni, &qor::cmpruni);
  put(cmp_slot::cmpgetl, &qor::cmpgetl);
  put(cmp_slot::cmpfrun, &qor::cmpfrun);
  put(cmp_slot::cmppdvb, &qor::cmppdvb);
  put(cmp_slot::cmpmuse, &qor::cmpmuse);
  put(cmp_slot::cmpopt2, &qor::cmpopt2);
  put(cmp_slot::cmpodse, &qor::cmpodse);
  put(cmp_slot::rsxlib, &qor::rsxlib);
  put(cmp_slot::rsxfca, &qor::rsxfca);
  put(cmp_slot::cmpsubl, &qor::cmpsubl);
  put(cmp_slot::cmpsymp, &qor::cmpsymp);
  put(cmp_slot::cmppdva, static_cast<void* (*)(const CMPSYM*, void*, void*)>(&qor::cmppdva));
  put(cmp_slot::cmpsymd, &qor::cmpsymd);
  put(cmp_slot::cmpsyms, &qor::cmpsyms);
  put(cmp_slot::cmpmtrx, &qor::cmpmtrx);
  put(cmp_slot::cmparay, &qor::cmparay);
  put(cmp_slot::cmpinss, &qor::cmpinss);
  put(cmp_slot::cmpstri, &qor::cmpstri);
  put(cmp_slot::cmppdvd, &qor::cmppdvd);
  put(cmp_slot::cmppdve, &qor::cmppdve);
  put(cmp_slot::cmppdvx, &qor::cmppdvx);
  put(cmp_slot::cmppdvp, &qor::cmppdvp);
  put(cmp_slot::cmpmodl, &qor::cmpmodl);
  return hiexprt(kCompilerKey, vector139, hipidb());
}

}  // namespace qor
