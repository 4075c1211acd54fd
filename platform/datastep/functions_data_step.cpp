// Functions of the DATA step: LAGn and DIFn (a queue per call site, kept by the frame) and
// the macro variable routines SYMGET, CALL SYMPUT and CALL SYMPUTX over the host symbol table.
#include <cmath>
#include <cstdlib>
#include <string>

#include "host/missing.h"
#include "host/symbols.h"
#include "platform/language/functions.h"

namespace qor::platform::language {
namespace {

// The n of LAGn/DIFn from the function's name (LAG and DIF are 1).
int lag_depth(const char* name) {
  int n = std::atoi(name + 3);
  return n > 0 ? n : 1;
}

// The value the call site saw n executions ago (missing before that); queues today's value.
double lagged(FnCall& c, double today) {
  int n = lag_depth(c.ctx->name);
  std::deque<double>& q = c.ctx->lags->by_site[c.ctx->site];
  if (q.empty()) q.assign(static_cast<std::size_t>(n), missing_value());
  double v = q.front();
  q.pop_front();
  q.push_back(today);
  return v;
}

void f_lag(FnCall& c) {
  if (c.args[0].is_char) {
    std::deque<std::string>& q = c.ctx->lags->texts[c.ctx->site];
    if (q.empty()) q.assign(static_cast<std::size_t>(lag_depth(c.ctx->name)), std::string());
    *c.str = q.front();
    q.pop_front();
    q.push_back(std::string(c.args[0].str, static_cast<std::size_t>(c.args[0].len)));
    return;
  }
  c.num = lagged(c, c.args[0].num);
}

void f_dif(FnCall& c) {
  double today = c.args[0].num;
  double before = lagged(c, today);
  if (std::isnan(today) || std::isnan(before)) {
    c.num = missing_value();
    if (std::isnan(today)) c.ctx->missing_generated = true;
    return;
  }
  c.num = today - before;
}

std::string arg_text(const FnArg& a) {
  std::string s(a.str, static_cast<std::size_t>(a.len));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  std::size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

void f_symget(FnCall& c) {
  std::string name = arg_text(c.args[0]);
  char* value = nullptr;
  int len = 0;
  XJSYMTAB* t = xalanch(nullptr);
  if (xjsymgc(t, name.c_str(), -1, &value, &len) != 0) {
    fn_invalid(c);
    c.str->clear();
    return;
  }
  c.str->assign(value, static_cast<std::size_t>(len));
  xjsymfr(t, value);
}

// CALL SYMPUT(name, value): the value as it stands (a number as BEST12., right-aligned);
// CALL SYMPUTX: without leading and trailing blanks, a number in its shortest form.
void symput(FnCall& c, bool trim) {
  std::string name = arg_text(c.args[0]);
  std::string value;
  if (c.args[1].is_char) {
    value.assign(c.args[1].str, static_cast<std::size_t>(c.args[1].len));
    if (trim) value = arg_text(c.args[1]);
  } else {
    value = trim ? best_text(c.args[1].num, 32) : best_text(c.args[1].num, 12);
    if (!trim && value.size() < 12) value = std::string(12 - value.size(), ' ') + value;
  }
  if (xjsympc(xalanch(nullptr), name.c_str(), -1, value.data(), static_cast<int>(value.size()),
              'G') != 0)
    fn_invalid(c);
  c.num = 0;
}

void f_symput(FnCall& c) { symput(c, false); }
void f_symputx(FnCall& c) { symput(c, true); }

}  // namespace

void add_data_step_functions() {
  // LAG1..LAG100 and DIF1..DIF100 share their routine; the name says the depth.
  static std::string names[2][101];
  for (int k = 0; k <= 100; ++k) {
    names[0][k] = k ? "LAG" + std::to_string(k) : "LAG";
    names[1][k] = k ? "DIF" + std::to_string(k) : "DIF";
    register_function(
        {names[0][k].c_str(), 1, 1, "a", 'n', kLengthOfFirstArg, f_lag, kFnKeepsState});
    register_function({names[1][k].c_str(), 1, 1, "n", 'n', 0, f_dif, kFnKeepsState});
  }
  register_function({"SYMGET", 1, 1, "c", 'c', 200, f_symget, kFnReachesHost});
  register_function({"CALL SYMPUT", 2, 2, "ca", 'n', 0, f_symput, kFnReachesHost});
  register_function({"CALL SYMPUTX", 2, 2, "ca", 'n', 0, f_symputx, kFnReachesHost});
  add_publish_functions();
}

}  // namespace qor::platform::language
