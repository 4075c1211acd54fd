// The batch mode's executor (batch.h). A block of up to kBlock states runs as lanes: register
// r of lane l is R[r * kBlock + l]. The lanes at the lowest address form the running group and
// run each operation together (all lanes of the block in one tight loop when the group holds
// them all); a branch that splits the group parks each lane at its own address and the group
// is formed again. Notes are counted as they occur (their totals do not depend on order);
// messages are kept per lane and issued in lane order when the block is done, under the
// same limit as the scalar run.
#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/log.h"
#include "platform/batchvm/batch.h"
#include "platform/batchvm/lane_kernels.h"
#include "platform/language/vm_ops.h"
#include "support/numeric/vector_math.h"

namespace qor::platform::batchvm {

using language::ArrayInfo;
using language::CodeUnit;
using language::Instr;
using language::Op;
namespace faults = language::faults;

namespace {
constexpr int K = BatchFrame::kBlock;
constexpr int kLine = 8;  // doubles in a cache line
static_assert(kLine % kLanePad == 0, "a register's padding holds the lanes the loops pad to");

struct Message {
  int number;
  const char* name;  // the function of a function message, or null
  int pc;
  bool limited;      // counts toward the limit of run-time messages
};
}  // namespace

// Return addresses a lane may have at once: one more LINK is an error.
constexpr std::size_t kLinkDepth = 10000;

struct Lanes {
  BatchFrame& bf;
  const Program& p;
  const CodeUnit& u;
  const Instr* code;
  std::vector<Op> ops;                 // the first operation of each instruction
  const int B;                         // lanes per register (the frame's block)
  // The lane loops of the instruction set in use, looked up once per run.
  const LaneLoops* loops = nullptr;
  // Registers, B lanes each, every one starting on a cache line (vector loads never split a
  // line) and a line past the end of the one before (the same lane of every register does not
  // fall in one set of the cache when B lanes fill whole pages).
  const int pitch;
  std::vector<double> R_store;
  double* R;
  // Per register: the frame's value its lanes were last filled with, and whether its lanes
  // may hold other values (never filled, or written lane by lane by a run since).
  std::vector<double> filled_from;
  std::vector<char> lanes_apart;
  alignas(64) double tmp[K];
  int first = 0, n = 0;                // the block: states first .. first + n - 1
  int pc[K];                           // address of a lane that waits outside the group
  bool alive[K];
  RunStatus status[K];
  std::vector<int> links[K];
  // Return addresses under every running lane's own ones: LINK and RETURN of the whole block
  // together (the usual way, a method's block called and left by every state) keep one stack
  // for the block. Moved into the lanes' own stacks as soon as lanes link or return apart.
  std::vector<int> shared_links;
  int own_links = 0;  // lanes whose own stack is not empty
  long budget_left[K];
  bool budget_set = false;             // budget_left holds the budget of this block's lanes
  std::vector<Message> messages[K];
  bool any_messages = false;
  bool linked = false;                 // some lane ran LINK (its return stack needs clearing)
  const char* present = nullptr;       // per slot: every lane of the block has storage there
  // The running group: lanes idx[0 .. cnt-1] at address cur; full when it is lanes 0 .. n-1.
  int idx[K];
  int cnt = 0;
  bool full = false;
  int cur = 0;
  int min_wait = INT_MAX;              // lowest address of a waiting lane
  int finished = 0;                    // lanes whose run ended (the group drops them)
  int live = 0;                        // lanes whose run goes on
  int failed_lanes = 0;                // lanes of the block that ended in an error or abort

  Lanes(BatchFrame& f, const Program& prog)
      : bf(f), p(prog), u(prog.units[0]), code(prog.units[0].code.data()), B(f.block()),
        pitch(B + kLine) {
    R_store.assign(u.num_init.size() * pitch + kLine, 0.0);
    R = R_store.data();
    while (reinterpret_cast<std::uintptr_t>(R) % (kLine * sizeof(double)) != 0) ++R;
    ops.reserve(u.code.size());
    for (const Instr& in : u.code) ops.push_back(language::base_op(in.op));
  }

  double* reg(int r) { return R + static_cast<std::size_t>(r) * pitch; }
  // A register loaded lane by lane repeats its last lane's value in its padding (the lanes the
  // loops compute past n): they then compute on a real state's values and take no rare path
  // that the states themselves do not.
  void pad(double* r) const {
    if (n > 0) std::fill(r + n, r + padded_lanes(n), r[n - 1]);
  }
  std::pair<int, int> place(int at) const { return {u.places[at].line, u.places[at].column}; }

  // ---- what one lane's rare paths leave behind ----
  struct Sink {
    Lanes& L;
    int lane;
    void missing() { ++L.bf.notes().missing_places[L.place(L.cur)]; }
    void math() {
      language::RunNotes& notes = L.bf.notes();
      ++notes.math_places[L.place(L.cur)];
      ++notes.math_count;
      const std::size_t state = static_cast<std::size_t>(L.first + lane);
      if (state < notes.math_states.size()) notes.math_states[state] = 1;
    }
    void set_error() { L.reg(L.p.error_symbol)[lane] = 1; }
    void say(int number, const char* name) {
      if (L.bf.notes().limit->spent()) return;  // it could not be shown
      L.messages[lane].push_back(Message{number, name, L.cur, true});
      L.any_messages = true;
    }
  };
  Sink sink(int lane) { return Sink{*this, lane}; }

  // An execution error: the message, _ERROR_, and the lane's run ends.
  void fail(int lane, int number, const char* name = nullptr) {
    reg(p.error_symbol)[lane] = 1;
    messages[lane].push_back(Message{number, name, cur, false});
    any_messages = true;
    finish(lane, RunStatus::Error);
  }
  // A variable bound outside the program without storage for the lane: named when the
  // program knows it.
  void fail_unbound(int lane, const Instr& in) {
    const char* name = p.external_name(in.b, in.c);
    if (name) fail(lane, language::kUnboundVariable, name);
    else fail(lane, 28);
  }

  void finish(int lane, RunStatus st) {
    status[lane] = st;
    failed_lanes += st == RunStatus::Error || st == RunStatus::Aborted;
    alive[lane] = false;
    ++finished;
    --live;
  }
  // Every lane of the group ends its run with status st (no lane fails) and the group is
  // formed again; false when no lane is left.
  bool finish_group(RunStatus st) {
    if (full) {
      // Every lane of the block that goes on has status Done already.
      if (st != RunStatus::Done) std::fill_n(status, n, st);
      std::fill_n(alive, n, false);
    } else {
      each([&](int l) {
        status[l] = st;
        alive[l] = false;
      });
    }
    finished += cnt;
    live -= cnt;
    cnt = 0;
    return regroup();
  }

  template <class F>
  void each(F&& f) {
    if (full) {
      for (int l = 0; l < n; ++l) f(l);
    } else {
      for (int k = 0; k < cnt; ++k) f(idx[k]);
    }
  }

  // The block's shared return addresses go under the own stack of every lane still running.
  void unshare_links() {
    if (shared_links.empty()) return;
    for (int l = 0; l < n; ++l) {
      if (!alive[l]) continue;
      own_links += links[l].empty();
      links[l].insert(links[l].begin(), shared_links.begin(), shared_links.end());
    }
    shared_links.clear();
  }

  // ---- the group ----
  // Lanes of the group that ended leave it.
  void drop_finished() {
    int k = 0;
    for (int j = 0; j < cnt; ++j)
      if (alive[idx[j]]) idx[k++] = idx[j];
    if (k != cnt) full = false;
    cnt = k;
  }
  // Parks the group's lanes at cur and forms the group again at the lowest waiting address.
  // False when no lane is left.
  bool regroup() {
    if (live == 0) return false;
    for (int k = 0; k < cnt; ++k) pc[idx[k]] = cur;
    int low = INT_MAX;
    for (int l = 0; l < n; ++l)
      if (alive[l]) low = std::min(low, pc[l]);
    if (low == INT_MAX) return false;
    cur = low;
    cnt = 0;
    min_wait = INT_MAX;
    for (int l = 0; l < n; ++l) {
      if (!alive[l]) continue;
      if (pc[l] == low) idx[cnt++] = l;
      else min_wait = std::min(min_wait, pc[l]);
    }
    full = cnt == n;
    return true;
  }
  // The group moves on to address to; it meets waiting lanes there or passes them.
  bool go(int to) {
    cur = to;
    if (cur >= min_wait) return regroup();
    return true;
  }

  // ---- operations ----
  // An operation of two operands; lanes(tmp, x, y, n) is its loop over the whole block.
  template <class Calc, class Bad, class Fault>
  void binary(const Instr& in, int (*lanes)(double*, const double*, const double*, int), Calc calc,
              Bad bad, Fault fault) {
    double* ra = reg(in.a);
    const double* rb = reg(in.b);
    const double* rc = reg(in.c);
    if (full) {
      // Straight into the result register unless it is an operand (the rare path reads them).
      double* out = ra != rb && ra != rc ? ra : tmp;
      int any = 0;
      if (lanes) {
        any = lanes(out, rb, rc, n);
      } else {
        for (int l = 0; l < n; ++l) {
          double r = calc(rb[l], rc[l]);
          out[l] = r;
          any |= bad(rb[l], rc[l], r);
        }
      }
      if (!any) {
        if (out != ra) std::memcpy(ra, out, sizeof(double) * n);
        return;
      }
      for (int l = 0; l < n; ++l) {
        double x = rb[l], y = rc[l];
        ra[l] = bad(x, y, out[l]) ? fault(l, x, y) : out[l];
      }
      return;
    }
    for (int k = 0; k < cnt; ++k) {
      int l = idx[k];
      double x = rb[l], y = rc[l];
      double r = calc(x, y);
      ra[l] = bad(x, y, r) ? fault(l, x, y) : r;
    }
  }

  // MIN and MAX (1, or -1) of numeric arguments; 0 for any other call. They are the calls
  // that run most in pricing methods and cost little more than a comparison per argument, far
  // less than a library call per state.
  static int extreme_function(const language::CallSite& site) {
    for (const language::CallArg& a : site.args)
      if (a.is_char) return 0;
    const char* name = language::library_function(site.function).name;
    if (std::strcmp(name, "MAX") == 0) return 1;
    if (std::strcmp(name, "MIN") == 0) return -1;
    return 0;
  }
  // MIN or MAX lane by lane as the library function gives it: of the values that are not
  // missing, the first smallest (largest), so that of 0 and -0 the first; the plain missing
  // value when every value is missing. No value of them gives a fault or a note.
  void extreme_over(const language::CallSite& site, bool largest, double* dest) {
    const double missing = missing_value();
    each([&](int l) {
      double best = missing;
      bool any = false;
      for (const language::CallArg& a : site.args) {
        const double x = reg(a.reg)[l];
        if (x == x && (!any || (largest ? best < x : x < best))) {
          best = x;
          any = true;
        }
      }
      dest[l] = best;
    });
  }

  template <class Calc>
  void plain(const Instr& in, Calc calc) {
    double* ra = reg(in.a);
    const double* rb = reg(in.b);
    const double* rc = reg(in.c);
    each([&](int l) { ra[l] = calc(rb[l], rc[l]); });
  }

  // A function of one argument: the lane loop over the whole block, or the lane kernel lane by
  // lane (the same bits), then the lanes outside the domain take the rare path.
  template <class One, class Ok>
  void math(const Instr& in, const char* name, LaneFunction f, One one, Ok ok) {
    double* ra = reg(in.a);
    const double* rb = reg(in.b);
    if (full) {
      // The loop runs over whole vectors into the registers' padding: a vector gives each lane
      // the bits the kernel's one-lane tail would, and is several times faster.
      double* out = ra != rb ? ra : tmp;
      if (!loops->function(f, out, rb, n)) {
        if (out != ra) std::memcpy(ra, out, sizeof(double) * n);
        return;
      }
      for (int l = 0; l < n; ++l) {
        double x = rb[l];
        if (ok(x, out[l])) {
          ra[l] = out[l];
        } else {
          Sink s = sink(l);
          ra[l] = faults::function(s, name, x);
        }
      }
      return;
    }
    for (int k = 0; k < cnt; ++k) {
      int l = idx[k];
      double x = rb[l];
      double r = one(x);
      if (ok(x, r)) {
        ra[l] = r;
      } else {
        Sink s = sink(l);
        ra[l] = faults::function(s, name, x);
      }
    }
  }

  // Storage of lane l at a slot's base, or null.
  char* base(int slot, int l) const { return bf.base_of(slot, first + l); }
  // The storage of every lane of the block at a slot (present there), as a strided base with
  // its step or as one base per lane.
  const BatchFrame::Strided& strided(int slot) const { return bf.strided_[slot]; }
  char* first_base(int slot) const {
    const BatchFrame::Strided& s = strided(slot);
    return s.base + static_cast<long>(first) * s.stride;
  }
  char* const* lane_bases(int slot) const {
    return &bf.bases_[static_cast<std::size_t>(slot) * bf.count_ + first];
  }
  char* external_element(const ArrayInfo& arr, std::size_t k, int l, int& error) const {
    char* b = nullptr;
    if (arr.external_kind == 'm') {
      long lim = bf.limit_of(arr.external_slot, first + l);
      if (k >= static_cast<std::size_t>(std::max(0L, lim))) return error = 20, nullptr;
      b = base(arr.external_slot, l);
      if (b) b += k * sizeof(double);
    } else {
      if (k >= static_cast<std::size_t>(arr.external_count)) return error = 20, nullptr;
      b = base(arr.external_slot + static_cast<int>(k), l);
    }
    if (!b) error = 28;
    return b;
  }

  // A conditional branch: lanes for which `taken` holds go to `to`, the others on.
  template <class Taken>
  bool branch(int to, Taken taken) {
    int yes = 0;
    bool go_to[K];
    for (int k = 0; k < cnt; ++k) {
      int l = idx[k];
      go_to[k] = taken(l);
      yes += go_to[k];
    }
    if (yes == 0) return go(cur + 1);
    if (yes == cnt) return go(to);
    for (int k = 0; k < cnt; ++k) pc[idx[k]] = go_to[k] ? to : cur + 1;
    cnt = 0;
    return regroup();
  }

  // ---- the common operations of a full group, without step()'s call ----
  // The operation at cur when the whole block runs it and no lane takes a rare path: true when
  // it ran and the group moved on, false to leave the operation to step() (which then runs it
  // whole, from its operands as they were: a result that replaces an operand goes to tmp).
  bool full_binary(const Instr& in, LanesBinary lanes) {
    double* ra = reg(in.a);
    const double* rb = reg(in.b);
    const double* rc = reg(in.c);
    double* out = ra != rb && ra != rc ? ra : tmp;
    if (lanes(out, rb, rc, n)) return false;
    if (out != ra) std::memcpy(ra, out, sizeof(double) * n);
    ++cur;
    return true;
  }
  bool full_function(const Instr& in, LaneFunction f) {
    double* ra = reg(in.a);
    const double* rb = reg(in.b);
    double* out = ra != rb ? ra : tmp;
    if (loops->function(f, out, rb, n)) return false;
    if (out != ra) std::memcpy(ra, out, sizeof(double) * n);
    ++cur;
    return true;
  }
  bool full_step() {
    const Instr& in = code[cur];
    switch (ops[cur]) {
      case Op::Add: return full_binary(in, loops->add);
      case Op::Sub: return full_binary(in, loops->sub);
      case Op::Mul: return full_binary(in, loops->mul);
      case Op::Div: return full_binary(in, loops->div);
      case Op::Log: return full_function(in, LaneFunction::Log);
      case Op::Exp: return full_function(in, LaneFunction::Exp);
      case Op::Sqrt: return full_function(in, LaneFunction::Sqrt);
      case Op::NormCdf: return full_function(in, LaneFunction::NormalCdf);
      default: return false;
    }
  }

  void run_block(int start);
  void run_chunk(const int* starts, int nstarts);
  bool step();
  void issue_messages();
};

// Runs one operation for the group; false when no lane is left.
bool Lanes::step() {
  const Instr& in = code[cur];
  const int finished_before = finished;
  switch (ops[cur]) {
    case Op::Mov: {
      double* ra = reg(in.a);
      const double* rb = reg(in.b);
      each([&](int l) { ra[l] = rb[l]; });
      break;
    }
    case Op::Add:
      binary(in, loops->add, [](double x, double y) { return x + y; },
             [](double, double, double r) { return r != r; },
             [&](int l, double x, double y) { Sink s = sink(l); return faults::arith(s, x, y); });
      break;
    case Op::Sub:
      binary(in, loops->sub, [](double x, double y) { return x - y; },
             [](double, double, double r) { return r != r; },
             [&](int l, double x, double y) { Sink s = sink(l); return faults::arith(s, x, y); });
      break;
    case Op::Mul:
      binary(in, loops->mul, [](double x, double y) { return x * y; },
             [](double, double, double r) { return r != r; },
             [&](int l, double x, double y) { Sink s = sink(l); return faults::arith(s, x, y); });
      break;
    case Op::Div:
      binary(in, loops->div, [](double x, double y) { return x / y; },
             [](double, double y, double r) { return y == 0 || r != r; },
             [&](int l, double x, double y) { Sink s = sink(l); return faults::divide(s, x, y); });
      break;
    case Op::Pow:
      binary(in, nullptr, [](double x, double y) { return std::pow(x, y); },
             [](double, double, double r) { return !std::isfinite(r); },
             [&](int l, double x, double y) { Sink s = sink(l); return faults::power(s, x, y); });
      break;
    case Op::Mod:
      binary(in, nullptr,
             [](double x, double y) {
               return (x == x && y == y && y != 0) ? language::mod_remainder(x, y) : 0.0;
             },
             [](double x, double y, double) { return !(x == x && y == y && y != 0); },
             [&](int l, double x, double y) { Sink s = sink(l); return faults::mod(s, x, y); });
      break;
    case Op::SumAdd:
      plain(in, [](double x, double y) { return language::sum_of_two(x, y); });
      break;
    case Op::Neg: {
      double* ra = reg(in.a);
      const double* rb = reg(in.b);
      if (full) {
        // Into tmp when the result replaces its operand: where some lane is missing, the lanes
        // are done again one by one from the operand as it was.
        double* out = ra != rb ? ra : tmp;
        if (!loops->neg(out, rb, n)) {
          if (out != ra) std::memcpy(ra, out, sizeof(double) * n);
          break;
        }
      }
      each([&](int l) {
        double x = rb[l];
        if (x == x) {
          ra[l] = -x;
        } else {
          Sink s = sink(l);
          ra[l] = faults::arith(s, x, 0);
        }
      });
      break;
    }
    case Op::MinOp:
      plain(in, [](double x, double y) { return language::compare_num(x, y) <= 0 ? x : y; });
      break;
    case Op::MaxOp:
      plain(in, [](double x, double y) { return language::compare_num(x, y) >= 0 ? x : y; });
      break;
    case Op::Eq:
      plain(in, [](double x, double y) { return language::equal_num(x, y) ? 1.0 : 0.0; });
      break;
    case Op::Ne:
      plain(in, [](double x, double y) { return language::equal_num(x, y) ? 0.0 : 1.0; });
      break;
    case Op::Lt:
      plain(in, [](double x, double y) { return language::compare_num(x, y) < 0 ? 1.0 : 0.0; });
      break;
    case Op::Le:
      plain(in, [](double x, double y) { return language::compare_num(x, y) <= 0 ? 1.0 : 0.0; });
      break;
    case Op::Gt:
      plain(in, [](double x, double y) { return language::compare_num(x, y) > 0 ? 1.0 : 0.0; });
      break;
    case Op::Ge:
      plain(in, [](double x, double y) { return language::compare_num(x, y) >= 0 ? 1.0 : 0.0; });
      break;
    case Op::And:
      plain(in, [](double x, double y) {
        return language::truth(x) && language::truth(y) ? 1.0 : 0.0;
      });
      break;
    case Op::Or:
      plain(in, [](double x, double y) {
        return language::truth(x) || language::truth(y) ? 1.0 : 0.0;
      });
      break;
    case Op::Not: {
      double* ra = reg(in.a);
      const double* rb = reg(in.b);
      each([&](int l) { ra[l] = language::truth(rb[l]) ? 0.0 : 1.0; });
      break;
    }
    case Op::InNum: {
      double* ra = reg(in.a);
      const double* rb = reg(in.b);
      const language::InSet& set = p.in_sets[in.c];
      each([&](int l) { ra[l] = language::in_numbers(set, rb[l]) ? 1.0 : 0.0; });
      break;
    }
    case Op::Log:
      math(in, "LOG", LaneFunction::Log, vmath::log_lane, [](double x, double) { return x > 0; });
      break;
    case Op::Exp:
      math(in, "EXP", LaneFunction::Exp, vmath::exp_lane,
           [](double, double r) { return r - r == 0; });
      break;
    case Op::Sqrt:
      math(in, "SQRT", LaneFunction::Sqrt, vmath::sqrt_lane,
           [](double x, double) { return x >= 0; });
      break;
    case Op::NormCdf:
      math(in, "PROBNORM", LaneFunction::NormalCdf, vmath::normal_cdf_lane,
           [](double x, double) { return x == x; });
      break;
    case Op::Abs:
      math(in, "ABS", LaneFunction::Abs, [](double x) { return std::fabs(x); },
           [](double x, double) { return x == x; });
      break;
    case Op::CallN: {
      const language::CallSite& site = p.calls[in.a];
      double* dest = reg(site.dest);
      if (const int extreme = extreme_function(site)) {
        extreme_over(site, extreme > 0, dest);
        break;
      }
      each([&](int l) {
        Sink s = sink(l);
        dest[l] = faults::call_numeric(
            site, in.a, [&](int i) { return reg(site.args[i].reg)[l]; }, nullptr, nullptr, s);
      });
      break;
    }
    case Op::LoadX: {
      double* ra = reg(in.a);
      if (full && present[in.b]) {
        // The loads that follow from the same storage go in the same pass.
        double* outs[8];
        long offsets[8];
        int fields = 0;
        while (fields < 8 && cur + fields < min_wait &&
               ops[cur + fields] == Op::LoadX &&
               code[cur + fields].b == in.b) {
          outs[fields] = reg(code[cur + fields].a);
          offsets[fields] = code[cur + fields].c;
          ++fields;
        }
        if (strided(in.b).on)
          loops->load_strided(outs, offsets, fields, first_base(in.b), strided(in.b).stride, n);
        else
          lanes_load(outs, offsets, fields, lane_bases(in.b), n);
        for (int f = 0; f < fields; ++f) pad(outs[f]);
        cur += fields - 1;
        break;
      }
      each([&](int l) {
        char* b = base(in.b, l);
        if (!b) return fail_unbound(l, in);
        std::memcpy(&ra[l], b + in.c, sizeof(double));
      });
      break;
    }
    case Op::StoreX: {
      const double* ra = reg(in.a);
      if (full && present[in.b]) {
        if (strided(in.b).on)
          loops->store_strided(ra, first_base(in.b) + in.c, strided(in.b).stride, n);
        else
          lanes_store(ra, lane_bases(in.b), in.c, n);
        break;
      }
      each([&](int l) {
        char* b = base(in.b, l);
        if (!b) return fail_unbound(l, in);
        std::memcpy(b + in.c, &ra[l], sizeof(double));
      });
      break;
    }
    case Op::AIdx: {
      const ArrayInfo& arr = p.arrays[in.c];
      double* ra = reg(in.a);
      const double* rb = reg(in.b);
      each([&](int l) {
        double k = std::trunc(rb[l]) - arr.lower[in.d];
        if (!(k >= 0 && k < arr.extent[in.d])) return fail(l, 20);
        ra[l] = k;
      });
      break;
    }
    case Op::ALoad: {
      const ArrayInfo& arr = p.arrays[in.c];
      double* ra = reg(in.a);
      const double* rb = reg(in.b);
      each([&](int l) {
        std::size_t k = static_cast<std::size_t>(rb[l]);
        if (arr.external_kind) {
          int error = 0;
          char* e = external_element(arr, k, l, error);
          if (!e) return fail(l, error);
          std::memcpy(&ra[l], e, sizeof(double));
          return;
        }
        if (k >= arr.cells.size()) return fail(l, 20);
        ra[l] = reg(arr.cells[k])[l];
      });
      break;
    }
    case Op::AStore: {
      const ArrayInfo& arr = p.arrays[in.c];
      const double* ra = reg(in.a);
      const double* rb = reg(in.b);
      each([&](int l) {
        std::size_t k = static_cast<std::size_t>(rb[l]);
        if (arr.external_kind) {
          int error = 0;
          char* e = external_element(arr, k, l, error);
          if (!e) return fail(l, error);
          std::memcpy(e, &ra[l], sizeof(double));
          return;
        }
        if (k >= arr.cells.size()) return fail(l, 20);
        reg(arr.cells[k])[l] = ra[l];
      });
      break;
    }
    case Op::DoInit: {
      const double *ri = reg(in.a), *rs = reg(in.b), *rb = reg(in.c);
      each([&](int l) {
        double i = ri[l], stop = rs[l], by = rb[l];
        if (i != i || stop != stop || by != by || by == 0) fail(l, 24);
      });
      break;
    }
    case Op::SetError: {
      double* e = reg(p.error_symbol);
      each([&](int l) { e[l] = 1; });
      break;
    }
    case Op::Jmp:
      return go(in.a);
    case Op::Loop:
      if (bf.budget_ != 0) {
        if (!budget_set) std::fill_n(budget_left, n, bf.budget_), budget_set = true;
        each([&](int l) {
          if (--budget_left[l] < 0) fail(l, 27);
        });
        drop_finished();
        if (cnt == 0) return regroup();
      }
      return go(in.a);
    case Op::Jt: {
      const double* rb = reg(in.b);
      return branch(in.a, [&](int l) { return language::truth(rb[l]); });
    }
    case Op::Jf: {
      const double* rb = reg(in.b);
      return branch(in.a, [&](int l) { return !language::truth(rb[l]); });
    }
    case Op::DoTest: {
      const double *ri = reg(in.a), *rs = reg(in.b), *rb = reg(in.c);
      return branch(in.d, [&](int l) {
        return !(rb[l] > 0 ? ri[l] <= rs[l] : ri[l] >= rs[l]);
      });
    }
    case Op::Link: {
      linked = true;
      if (full && own_links == 0 && shared_links.size() < kLinkDepth) {
        shared_links.push_back(cur + 1);
        return go(in.a);
      }
      unshare_links();
      bool over = false;
      each([&](int l) {
        if (links[l].size() >= kLinkDepth) return fail(l, 29), void(over = true);
        links[l].push_back(cur + 1);
        own_links += links[l].size() == 1;
      });
      if (over) {
        drop_finished();
        if (cnt == 0) return regroup();
      }
      return go(in.a);
    }
    case Op::Return: {
      // No lane ran LINK since the block began: every lane's run ends here.
      if (!linked) return finish_group(RunStatus::Done);
      if (full && own_links == 0) {
        if (shared_links.empty()) return finish_group(RunStatus::Done);
        const int to = shared_links.back();
        shared_links.pop_back();
        return go(to);
      }
      unshare_links();
      each([&](int l) {
        if (links[l].empty()) return finish(l, RunStatus::Done);
        pc[l] = links[l].back();
        links[l].pop_back();
        own_links -= links[l].empty();
      });
      cnt = 0;  // every lane is either finished or waiting at its own return address
      return regroup();
    }
    case Op::Halt:
      return finish_group(RunStatus::Done);
    case Op::Stop:
      return finish_group(RunStatus::Stopped);
    case Op::Delete:
      return finish_group(RunStatus::Deleted);
    case Op::Abort:
      each([&](int l) {
        if (in.flags == 1) return fail(l, 25);
        messages[l].push_back(Message{21, nullptr, cur, false});
        any_messages = true;
        bf.set_abort_code(first + l, in.a);
        reg(p.error_symbol)[l] = 1;
        finish(l, RunStatus::Aborted);
      });
      cnt = 0;
      return regroup();
    default:
      each([&](int l) { fail(l, 30); });  // not reached: the plan admits no other operation
      cnt = 0;
      return regroup();
  }
  if (finished != finished_before) {
    drop_finished();
    if (cnt == 0) return regroup();
  }
  return go(cur + 1);
}

void Lanes::issue_messages() {
  if (!any_messages) return;
  any_messages = false;
  language::RunNotes& notes = bf.notes();
  for (int l = 0; l < n; ++l) {
    for (const Message& m : messages[l]) {
      auto k = place(m.pc);
      constexpr int kSet = language::kDataStepMessageSet;
      if (m.limited && m.name)
        platform::log_limited_note(notes.limit, kSet, m.number, m.name, k.first, k.second);
      else if (m.limited)
        platform::log_limited_note(notes.limit, kSet, m.number, k.first, k.second);
      else if (m.name)
        xpmlog(kSet, m.number, m.name, k.first, k.second);
      else
        xpmlog(kSet, m.number, k.first, k.second);
    }
    messages[l].clear();
  }
}

// One block of code for the lanes whose earlier blocks did not fail.
void Lanes::run_block(int start) {
  cnt = 0;
  // A lane that ended inside a LINKed routine keeps its return addresses; they are cleared
  // over every lane a block can hold, since the last block may have held more lanes than this.
  if (linked)
    for (int l = 0; l < B; ++l) links[l].clear();
  linked = false;
  shared_links.clear();
  own_links = 0;
  if (failed_lanes == 0) {
    // Every lane goes on (the common case, and always for the first block).
    static constexpr auto kAll = [] {
      std::array<int, K> a{};
      for (int l = 0; l < K; ++l) a[l] = l;
      return a;
    }();
    std::fill_n(alive, n, true);
    std::fill_n(status, n, RunStatus::Done);
    std::copy_n(kAll.begin(), n, idx);
    cnt = n;
  } else {
    int c = 0;
    for (int l = 0; l < n; ++l) {
      bool go_on = status[l] != RunStatus::Error && status[l] != RunStatus::Aborted;
      alive[l] = go_on;
      if (go_on) status[l] = RunStatus::Done, idx[c++] = l;
    }
    cnt = c;
  }
  budget_set = false;  // filled at the first loop
  live = cnt;
  full = cnt == n;
  cur = start;
  min_wait = INT_MAX;
  if (cnt > 0)
    for (;;) {
      // A full group has no lane waiting elsewhere: it runs on from cur with nothing to meet.
      if (full && full_step()) continue;
      if (!step()) break;
    }
}

void Lanes::run_chunk(const int* starts, int nstarts) {
  present = bf.present_of_block(first / B);
  failed_lanes = 0;
  for (int b = 0; b < nstarts; ++b) run_block(starts[b]);
  issue_messages();
}

// ---- BatchFrame ----

BatchFrame::BatchFrame(std::shared_ptr<const Program> program, language::Frame* scalar)
    : program_(std::move(program)), frame_(scalar) {
  if (!frame_) {
    own_frame_ = std::make_unique<language::Frame>(program_);
    frame_ = own_frame_.get();
  }
  slots_ = program_->external_slots;
  const long bytes = static_cast<long>(program_->units[0].num_init.size()) * sizeof(double);
  while (block_ > 64 && bytes * block_ > kBlockBytes) block_ /= 2;
  set_state_count(0);
}

BatchFrame::~BatchFrame() = default;

// No state has storage or a limit yet: every slot is strided from a null base, with limit 0.
// The per-state tables are made when a state gets a value of its own, so that changing the
// count costs nothing per state.
void BatchFrame::set_state_count(int count) {
  count_ = std::max(0, count);
  strided_.assign(static_cast<std::size_t>(slots_), Strided{nullptr, 0, true});
  limit_all_.assign(static_cast<std::size_t>(slots_), 0);
  limits_each_.assign(static_cast<std::size_t>(slots_), 0);
  bases_.clear();
  limits_.clear();
  abort_codes_.clear();
  present_stale_ = true;
}

long BatchFrame::limit_of(int slot, int state) const {
  return limits_each_[slot] ? limits_[static_cast<std::size_t>(slot) * count_ + state]
                            : limit_all_[slot];
}

void BatchFrame::set_abort_code(int state, int code) {
  if (abort_codes_.empty()) abort_codes_.assign(static_cast<std::size_t>(count_), 0);
  abort_codes_[state] = code;
}

const char* BatchFrame::present_of_block(int block) {
  if (present_stale_) {
    const int blocks = (count_ + block_ - 1) / block_;
    present_.assign(static_cast<std::size_t>(blocks) * slots_, 0);
    for (int b = 0; b < blocks; ++b) {
      const int lanes = std::min(block_, count_ - b * block_);
      for (int s = 0; s < slots_; ++s)
        present_[static_cast<std::size_t>(b) * slots_ + s] =
            strided_[s].on
                ? strided_[s].base != nullptr
                : lanes_present(&bases_[static_cast<std::size_t>(s) * count_ + b * block_], lanes);
    }
    present_stale_ = false;
  }
  return present_.data() + static_cast<std::size_t>(block) * slots_;
}

char* BatchFrame::base_of(int slot, int state) const {
  const Strided& s = strided_[slot];
  if (s.on) return s.base ? s.base + static_cast<long>(state) * s.stride : nullptr;
  return bases_[static_cast<std::size_t>(slot) * count_ + state];
}

void BatchFrame::set_base(int slot, int state, void* base) {
  if (slot < 0 || slot >= slots_ || state < 0 || state >= count_) return;
  present_stale_ = true;
  if (strided_[slot].on) {
    // The slot's states get a base each, the strided ones to begin with.
    if (bases_.empty()) bases_.resize(static_cast<std::size_t>(slots_) * count_);
    for (int i = 0; i < count_; ++i)
      bases_[static_cast<std::size_t>(slot) * count_ + i] = base_of(slot, i);
    strided_[slot].on = false;
  }
  bases_[static_cast<std::size_t>(slot) * count_ + state] = static_cast<char*>(base);
}

void BatchFrame::set_base_strided(int slot, void* base, long stride) {
  if (slot < 0 || slot >= slots_) return;
  present_stale_ = true;
  // A null base leaves every state without storage there, as in a scalar run of the states.
  strided_[slot] = Strided{static_cast<char*>(base), stride, true};
}

void BatchFrame::set_limit(int slot, int state, long elements) {
  if (slot < 0 || slot >= slots_ || state < 0 || state >= count_) return;
  if (!limits_each_[slot]) {
    if (limits_.empty()) limits_.resize(static_cast<std::size_t>(slots_) * count_);
    std::fill_n(limits_.begin() + static_cast<long>(slot) * count_, count_, limit_all_[slot]);
    limits_each_[slot] = 1;
  }
  limits_[static_cast<std::size_t>(slot) * count_ + state] = elements;
}

void BatchFrame::set_limits(int slot, long elements) {
  if (slot < 0 || slot >= slots_) return;
  limit_all_[slot] = elements;
  limits_each_[slot] = 0;
}

void BatchFrame::set_loop_budget(long n) {
  budget_ = n;
  frame_->set_loop_budget(n);
}

int BatchFrame::abort_code(int state) const {
  return state >= 0 && state < count_ && !abort_codes_.empty() ? abort_codes_[state] : 0;
}

const BatchPlan& BatchFrame::plan_of(const int* starts, int nstarts) {
  const std::size_t n = static_cast<std::size_t>(std::max(nstarts, 0));
  auto same_starts = [&] {
    for (std::size_t i = 0; i < n; ++i)
      if (starts[i] != last_starts_[i]) return false;
    return true;
  };
  // Compared start by start: most runs go through one or two blocks.
  if (last_plan_ && last_starts_.size() == n && same_starts()) return *last_plan_;
  last_starts_.assign(starts, starts + n);
  auto it = plan_.find(last_starts_);
  if (it == plan_.end())
    it = plan_.emplace(last_starts_, batch_plan_blocks(*program_, starts, nstarts)).first;
  last_plan_ = &it->second;
  return it->second;
}

bool BatchFrame::batched(int pc) { return plan_of(&pc, 1).batched; }

bool BatchFrame::batched(const int* starts, int nstarts) {
  return plan_of(starts, nstarts).batched;
}

int BatchFrame::run_one_by_one(RunStatus* status, const int* starts, int nstarts) {
  auto failed = [](RunStatus r) { return r == RunStatus::Error || r == RunStatus::Aborted; };
  int failures = 0;
  for (int i = 0; i < count_; ++i) {
    for (int s = 0; s < slots_; ++s) {
      frame_->set_base(s, base_of(s, i));
      frame_->set_limit(s, limit_of(s, i));
    }
    status[i] = RunStatus::Done;
    for (int b = 0; b < nstarts && !failed(status[i]); ++b) status[i] = frame_->run_from(starts[b]);
    if (status[i] == RunStatus::Aborted) set_abort_code(i, frame_->abort_code());
    failures += failed(status[i]);
  }
  return failures;
}

int BatchFrame::run(RunStatus* status, int pc) { return run_blocks(status, &pc, 1); }

int BatchFrame::run_blocks(RunStatus* status, const int* starts, int nstarts) {
  const BatchPlan& plan = plan_of(starts, nstarts);
  if (!plan.batched) return run_one_by_one(status, starts, nstarts);
  if (!lanes_) lanes_ = std::make_unique<Lanes>(*this, *program_);
  Lanes& L = *lanes_;
  L.loops = &lane_loops();
  // Every lane starts from the scalar frame's registers, but only those the blocks read before
  // they write them matter (the plan guarantees that every register the blocks write is written
  // before it is read): such a register is filled again when the frame's value changed since
  // (an instrument's base case ran on it) or when a run through other blocks wrote it lane by
  // lane. The registers the blocks write are never filled.
  const double* start = frame_->registers();
  const std::size_t regs = program_->units[0].num_init.size();
  if (L.filled_from.size() != regs) {
    L.filled_from.assign(start, start + regs);
    L.lanes_apart.assign(regs, 1);
  }
  for (int r : plan.read_first) {
    const std::size_t i = static_cast<std::size_t>(r);
    // Compared as bits: missing values of different kinds are different values.
    if (!L.lanes_apart[i] &&
        std::bit_cast<std::uint64_t>(L.filled_from[i]) == std::bit_cast<std::uint64_t>(start[i]))
      continue;
    std::fill_n(L.reg(r), L.B, start[i]);
    L.filled_from[i] = start[i];
    L.lanes_apart[i] = 0;
  }
  for (int r : plan.written) L.lanes_apart[static_cast<std::size_t>(r)] = 1;
  int failed = 0;
  for (int first = 0; first < count_; first += L.B) {
    L.first = first;
    L.n = std::min(L.B, count_ - first);
    L.run_chunk(starts, nstarts);
    std::copy_n(L.status, L.n, status + first);
    failed += L.failed_lanes;
  }
  return failed;
}

}  // namespace qor::platform::batchvm
