// Routine vector 139, the installable functions of the host compiler: SOLVE (cmpamin), the
// value of the one missing argument of a FUNCTION for which it returns an expected value, and
// CALLSUBR (cmpfrna), the call of a SUBROUTINE chosen by name at run time. Both call the
// program's own units through the running frame.
#include <boost/math/tools/toms748_solve.hpp>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/log.h"
#include "host/missing.h"
#include "platform/compsession/vector139_state.h"

namespace qor {
namespace {

using platform::language::Frame;
using platform::language::RunStatus;

constexpr int kSet = platform::language::kCompilerMessageSet;
constexpr int kMaxExpansions = 60;  // doublings of the search step before SOLVE gives up

bool is_missing(double x) { return std::isnan(x); }

double number_of(const CMPARG& a) {
  double v = missing_value();
  if (a.type == 2 && a.addr) std::memcpy(&v, a.addr, sizeof v);
  return v;
}

std::string text_of(const CMPARG& a) {
  if (a.type != 3 || !a.addr) return {};
  std::string s(static_cast<const char*>(a.addr), static_cast<std::size_t>(std::max(0, a.length)));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void set_result(CMPARGS* a, double v) {
  if (a->result.type == 2 && a->result.addr) std::memcpy(a->result.addr, &v, sizeof v);
}

// The running frame of the calling copy, and the unit of a name in it (-1 when none).
Frame* frame_of(CMPPGM* program) {
  CMPCOPYSTATE* cp = cmp_copy_state(program);
  return cp ? cp->frame.get() : nullptr;
}

// The arguments of a unit call from the call's arguments `from` onwards.
std::vector<Frame::UnitArg> unit_args(const CMPARGS* a, int from) {
  std::vector<Frame::UnitArg> out;
  for (int i = from; i < a->n; ++i) {
    Frame::UnitArg u;
    u.is_char = a->args[i].type == 3;
    if (u.is_char) u.text = text_of(a->args[i]);
    else u.number = number_of(a->args[i]);
    out.push_back(std::move(u));
  }
  return out;
}

// The search of SOLVE: initial value, bounds (missing: none).
struct SolveOptions {
  double initial = 1, lower = -HUGE_VAL, upper = HUGE_VAL;
};

bool read_options(const CMPARG& o, SolveOptions& s) {
  std::vector<double> v;
  if (o.type == kCmpArgElements && o.addr) {
    const auto* d = static_cast<const double*>(o.addr);
    v.assign(d, d + std::max(0, o.length));
  } else if (o.type == 2) {
    v.push_back(number_of(o));
  } else {
    return false;
  }
  if (v.size() > 0 && !is_missing(v[0])) s.initial = v[0];
  if (v.size() > 1 && !is_missing(v[1])) s.lower = v[1];
  if (v.size() > 2 && !is_missing(v[2])) s.upper = v[2];
  if (s.lower > s.upper) return false;
  if (s.initial < s.lower || s.initial > s.upper)
    s.initial = std::isfinite(s.lower) && std::isfinite(s.upper) ? (s.lower + s.upper) / 2
                : std::isfinite(s.lower)                         ? s.lower + 1
                                                                 : s.upper - 1;
  return true;
}

// A bracket [a, b] with g(a) and g(b) of opposite signs (or a root hit exactly), found by
// stepping out from the initial value on both sides with a step that doubles; a side stops at
// its bound or where g is missing.
struct Bracket {
  double a, b, ga, gb;
  bool exact;
};

template <class G>
bool find_bracket(G& g, const SolveOptions& o, Bracket& out, bool& failed) {
  double x0 = o.initial, g0 = g(x0);
  if (failed) return false;
  if (g0 == 0) return out = {x0, x0, 0, 0, true}, true;
  if (is_missing(g0)) return false;
  // One side of the search: where it stands, its value, its direction and its bound.
  struct Side {
    double x, gx, direction, bound;
    bool go;
  };
  Side sides[2] = {{x0, g0, -1, o.lower, x0 > o.lower}, {x0, g0, 1, o.upper, x0 < o.upper}};
  double step = 0.1 * std::max(1.0, std::fabs(x0));
  for (int i = 0; i < kMaxExpansions && (sides[0].go || sides[1].go); ++i, step *= 2) {
    for (Side& s : sides) {
      if (!s.go) continue;
      double x = x0 + s.direction * step;
      x = s.direction < 0 ? std::max(s.bound, x) : std::min(s.bound, x);
      double gx = g(x);
      if (failed) return false;
      if (is_missing(gx)) {
        s.go = false;
        continue;
      }
      if (gx == 0) return out = {x, x, 0, 0, true}, true;
      if ((gx < 0) != (s.gx < 0))
        return out = s.direction < 0 ? Bracket{x, s.x, gx, s.gx, false}
                                     : Bracket{s.x, x, s.gx, gx, false},
               true;
      s.x = x;
      s.gx = gx;
      s.go = x != s.bound;
    }
  }
  return false;
}

// SOLVE('function', options, expected, arguments ...): the value of the one missing argument
// for which the function returns the expected value; a note and the missing value when the
// function is not known, not exactly one argument is missing, or no value gives it.
int run_solve(CMPCALL*, CMPARGS* a, CMPPGM* program, void*, void*) {
  set_result(a, missing_value());
  if (a->n < 4) return 0;
  std::string name = cmp_upper(text_of(a->args[0]).c_str(), -1);
  Frame* frame = frame_of(program);
  int unit = frame ? frame->find_unit(name) : -1;
  if (unit < 0 || frame->program().units[unit].is_subroutine) {
    xpmlog(kSet, 1184, name.c_str());
    return 0;
  }
  SolveOptions options;
  if (!read_options(a->args[1], options)) {
    xpmlog(kSet, 1188, name.c_str());
    return 0;
  }
  double expected = number_of(a->args[2]);
  std::vector<Frame::UnitArg> args = unit_args(a, 3);
  int missing_at = -1, missing_count = 0;
  for (std::size_t i = 0; i < args.size(); ++i)
    if (!args[i].is_char && is_missing(args[i].number)) missing_at = static_cast<int>(i), ++missing_count;
  if (missing_count != 1 || is_missing(expected)) {
    xpmlog(kSet, 1185, name.c_str());
    return 0;
  }
  bool failed = false;
  auto g = [&](double x) {
    std::vector<Frame::UnitArg> call = args;
    call[missing_at].number = x;
    double r = missing_value();
    if (frame->call_unit(unit, call, &r, nullptr) != RunStatus::Done) failed = true;
    return is_missing(r) ? r : r - expected;
  };
  Bracket b{};
  if (!find_bracket(g, options, b, failed)) {
    if (failed) return 1;
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.15g", expected);
    xpmlog(kSet, 1186, name.c_str(), shown);
    return 0;
  }
  if (b.exact) return set_result(a, b.a), 0;
  std::uintmax_t iterations = 200;
  boost::math::tools::eps_tolerance<double> tolerance(52);
  auto root = boost::math::tools::toms748_solve(g, b.a, b.b, b.ga, b.gb, tolerance, iterations);
  if (failed) return 1;
  double x = root.first + (root.second - root.first) / 2;
  // The end whose value is nearer the expected one when an end is a root itself.
  double gf = g(root.first), gs = g(root.second);
  if (failed) return 1;
  if (gf == 0) x = root.first;
  else if (gs == 0) x = root.second;
  set_result(a, x);
  return 0;
}

// CALL CALLSUBR('name', arguments ...): the subroutine of that name with the arguments; its
// OUTARGS go back to the arguments that are variables. An unknown name is a note.
int run_callsubr(CMPCALL*, CMPARGS* a, CMPPGM* program, void*, void*) {
  if (a->n < 1) return 0;
  std::string name = cmp_upper(text_of(a->args[0]).c_str(), -1);
  Frame* frame = frame_of(program);
  int unit = frame ? frame->find_unit(name) : -1;
  if (unit < 0 || !frame->program().units[unit].is_subroutine) {
    xpmlog(kSet, 1187, name.c_str());
    return 0;
  }
  std::vector<Frame::UnitArg> args = unit_args(a, 1);
  if (frame->call_unit(unit, args, nullptr, nullptr) != RunStatus::Done) return 1;
  for (std::size_t i = 0; i < args.size(); ++i) {
    CMPARG& to = a->args[i + 1];
    if (!to.by_name) continue;
    if (args[i].is_char) cmppdvs(&to, args[i].text.data(), static_cast<int>(args[i].text.size()));
    else cmppdvs(&to, &args[i].number, sizeof(double));
  }
  return 0;
}

// DYNAMIC_ARRAY(array, n1 [, n2 ...]): installing the name lets the compiler make the arrays
// it names resizable; the language's machine resizes them itself on the calling unit's
// storage, so this run routine is never reached.
int run_dynamic_array(CMPCALL*, CMPARGS*, CMPPGM*, void*, void*) { return 1; }

}  // namespace

int cmpamin(CMPPGM* program) {
  CMPTYPE result{2, 0, 0, 0, 0};
  return cmpinst("SOLVE", 0, nullptr, &result, nullptr, nullptr, &run_solve, 0, program);
}

int cmpdyna(CMPPGM* program) {
  CMPTYPE result{2, 0, 0, 0, 0};
  return cmpinst("DYNAMIC_ARRAY", 0, nullptr, &result, nullptr, nullptr, &run_dynamic_array, 0,
                 program);
}

int cmpfrna(CMPPGM* program) {
  CMPTYPE result{1, 0, 0, 0, 0};
  return cmpinst("CALLSUBR", 0, nullptr, &result, nullptr, nullptr, &run_callsubr, 0, program);
}

}  // namespace qor
