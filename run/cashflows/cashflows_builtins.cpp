// The run-time routines of the cash-flow built-ins of user methods: N_CASH_FLOWS, CASHFLOW
// and CASH_FLOW (one flow of the Cash_Flows buffer), CF_VERTICES (the curve vertices around a
// flow) and PV_CASHFLOW (the present value of flows on a yield curve). They read the shared
// Cash_Flows buffer and the run's curves, which are read-only while workers run, and write
// only their own arguments.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/builtins.h"
#include "compiler/run_routines.h"
#include "engine/currencies.h"
#include "engine/instrument_types.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/symbol_table.h"
#include "engine/variables.h"
#include "host/log.h"
#include "host/missing.h"
#include "run/cashflows/builtins_support.h"
#include "working/cashflows.h"
#include "records/execution_block.h"
#include "working/working_memory.h"

namespace qor {
namespace {

constexpr int kEngineSet = 598;
constexpr int kStatementSet = 670;
constexpr double kDaysPerYear = kCashFlowDaysPerYear;
constexpr double kEpsilon = kCashFlowEpsilon;

void set_number(CMPARG* arg, double value) {
  if (arg && arg->type == 2) cmppdvs(arg, &value, 8);
}

void set_text(CMPARG* arg, const char* text, int length) {
  if (arg && arg->type == 3) cmppdvs(arg, text, length);
}

// The Cash_Flows buffer: its count word (0 without storage) and layout.
struct FlowBuffer {
  const unsigned char* base;
  std::int32_t count;
  CashFlowLayout layout;

  double date(int i) const { return read(layout.dates + 8 * i); }
  double amount(int i) const { return read(layout.amounts + 8 * i); }
  const char* currency(int i) const {
    return reinterpret_cast<const char*>(base + layout.currencies + 3 * i);
  }
  std::int32_t word(int i) const {
    std::int32_t w;
    std::memcpy(&w, base + layout.work + 4 * i, 4);
    return w;
  }
  double read(std::int64_t offset) const {
    double v;
    std::memcpy(&v, base + offset, 8);
    return v;
  }
};

FlowBuffer flow_buffer(const RSKCON* con) {
  FlowBuffer b{nullptr, 0, {}};
  const RSKEXEC* x = con ? con->exec : nullptr;
  if (!x || !x->cf_copies[0]) return b;
  b.base = x->cf_copies[0];
  std::memcpy(&b.count, b.base, 4);
  b.count = std::clamp(b.count, 0, x->cf_count);
  b.layout = cash_flow_layout(x->cf_count);
  return b;
}

// The state's date as the calling task's current-state area holds it.
double state_date(const RSKCON* con) {
  const RSKEXEC* x = con ? con->exec : nullptr;
  if (!x) return missing_value();
  return x->date_cell ? *x->date_cell : x->state_date;
}

// The current value of the run's exchange rate recorded for a flow (the 1-based position of
// the rate in the run's list of rates in use); 1.0 when none is recorded.
double flow_rate(const RSKCON* con, std::int32_t entry) {
  const RSKEXEC* x = con ? con->exec : nullptr;
  int position = 1;
  for (const RSKFX* fx = x ? x->rates_head : nullptr; fx && entry > 0; fx = fx->run_link)
    if (position++ == entry) return fx->value_cell ? *fx->value_cell : 1.0;
  return 1.0;
}

// A numeric argument given in a call: present, numeric and with storage.
bool given_number(const CMPARGS* args, int i) {
  return args->n > i && args->args[i].type == 2 && args->args[i].addr;
}

// The curve of a risk-factor variable: its vertex times and its values in the current-state
// area when it is state-resident, else in its storage.
CashFlowCurve curve_of(const RSKCON* con, const RSKVAR* v) {
  CashFlowCurve c{};
  if (!v) return c;
  c.name = v->name.text;
  c.name_length = v->name.length;
  std::memcpy(c.currency, v->currency, 3);
  c.points = v->points;
  c.times = v->maturities;
  const RSKEXEC* x = con ? con->exec : nullptr;
  if (v->in_states && x && x->current_area && v->buffer_offset > 0)
    c.values = reinterpret_cast<const double*>(x->current_area + v->buffer_offset);
  else
    c.values = static_cast<const double*>(v->value);
  return c;
}

// Values of a matrix argument and their number; null when the argument is not one.
const double* matrix_values(const CMPARG& arg, int* count) {
  auto* m = arg.by_name ? static_cast<CMPMAT*>(arg.addr) : nullptr;
  if (!m || !m->data) return nullptr;
  *count = m->count;
  return m->data;
}

// A character argument's text without trailing blanks.
std::string_view text_argument(const CMPARG& arg) {
  if (arg.type != 3 || !arg.addr || arg.length <= 0) return {};
  std::string_view t(static_cast<const char*>(arg.addr), static_cast<std::size_t>(arg.length));
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}

// The curve of a currency in a curve set named by an argument, as a curve in that currency.
bool set_curve(RSKCON* con, std::string_view set, const char* code, CashFlowCurve* curve,
               RSKVAR** entry) {
  *entry = set.empty() ? nullptr
                       : cshflwc(con, set.data(), static_cast<int>(set.size()), code);
  if (!*entry) return false;
  *curve = curve_of(con, *entry);
  std::memcpy(curve->currency, code, 3);
  return true;
}

// Points a matrix argument at n doubles (a vector of n elements).
void point_matrix(CMPARG* arg, const double* data, int n) {
  auto* m = arg && arg->by_name ? static_cast<CMPMAT*>(arg->addr) : nullptr;
  if (!m) return;
  m->dims = 1;
  m->extent[0] = m->count = n;
  m->extent[1] = 0;
  m->data = const_cast<double*>(data);
}

// The name of element k of an array variable, and its length.
std::string_view element_name(const RSKVAR* v, int k) {
  const NameListNode* node = v->elements_head;
  for (int i = 0; node && i < k; ++i) node = node->next;
  if (!node || !node->name.text) return {};
  return {node->name.text, node->name.length};
}

int n_cash_flows(CMPCALL* call, CMPARGS* args) {
  double n = flow_buffer(call_context(call)).count;
  if (args->result.addr) std::memcpy(args->result.addr, &n, 8);
  return 0;
}

// CASHFLOW (first optional argument at position 4) and CASH_FLOW (an unread argument there,
// the optional ones after it).
int cash_flow(CMPCALL* call, CMPARGS* args, bool with_fixed) {
  if (args->n < 4) return 1;
  RSKCON* con = call_context(call);
  FlowBuffer b = flow_buffer(con);
  int k = with_fixed ? 5 : 4;
  CMPARG* rate = args->n > k ? &args->args[k] : nullptr;
  set_number(rate, 1.0);
  double index = given_number(args, 0) ? number_argument(args->args[0]) : missing_value();
  int i = is_missing(index) || std::fabs(index) > 2e9 ? 0 : static_cast<int>(index);
  if (i < 1 || i > b.count) {
    set_number(&args->args[1], missing_value());
    set_text(&args->args[2], "   ", 3);
    set_number(&args->args[3], missing_value());
    if (b.count > 0) xpmlog(kEngineSet, 3929, static_cast<int>(b.count));
    return 0;
  }
  set_number(&args->args[1], b.date(i - 1));
  set_text(&args->args[2], b.currency(i - 1), 3);
  set_number(&args->args[3], b.amount(i - 1));
  set_number(rate, flow_rate(con, b.word(i - 1)));
  // The curve of the flow's currency in the named curve set, when one has storage.
  CashFlowCurve curve{};
  RSKVAR* entry = nullptr;
  if (args->n > k + 2 && set_curve(con, text_argument(args->args[k + 1]), b.currency(i - 1),
                                   &curve, &entry) &&
      curve.values) {
    point_matrix(&args->args[k + 2], curve.values, curve.points);
    if (args->n > k + 3) point_matrix(&args->args[k + 3], curve.times, curve.points);
  }
  return 0;
}

// CF_VERTICES: index, curve set name, lower and upper vertex names, lower and upper positions.
// The curve sets of the run are not resolved here: the outputs stay blank and missing.
int cf_vertices(CMPCALL* call, CMPARGS* args) {
  if (args->n < 6) return 1;
  for (int j = 2; j < 4; ++j) set_text(&args->args[j], "", 0);
  for (int j = 4; j < 6; ++j) set_number(&args->args[j], missing_value());
  FlowBuffer b = flow_buffer(call_context(call));
  double index = given_number(args, 0) ? number_argument(args->args[0]) : missing_value();
  int i = is_missing(index) || std::fabs(index) > 2e9 ? 0 : static_cast<int>(index);
  if (i < 1 || i > b.count) {
    xpmlog(kEngineSet, 3930, i);
    xpmlog(kEngineSet, 3931, static_cast<int>(b.count));
    return 1;
  }
  // Without a curve for the flow's currency no vertex is found: the outputs stay as they are.
  RSKCON* con = call_context(call);
  CashFlowCurve curve{};
  RSKVAR* entry = nullptr;
  if (!set_curve(con, text_argument(args->args[1]), b.currency(i - 1), &curve, &entry))
    return 0;
  double t = (b.date(i - 1) - state_date(con)) / kDaysPerYear;
  int m = curve.times ? curve.points : 0;
  int k = 0;
  if (m > 0 && !(t < curve.times[0])) {
    while (k < m && !(curve.times[k] > t)) ++k;
    if (k == m) k = m - 1;
  }
  int lower = k > 0 ? k - 1 : 0;
  std::string_view upper_name = element_name(entry, k), lower_name = element_name(entry, lower);
  set_text(&args->args[2], upper_name.data(), static_cast<int>(upper_name.size()));
  set_text(&args->args[3], lower_name.data(), static_cast<int>(lower_name.size()));
  set_number(&args->args[4], lower + 1.0);
  set_number(&args->args[5], k + 1.0);
  return 0;
}

// An occasion of the limited PV_CASHFLOW messages (limit note 670/3610).
bool limited(RSKCON* con) {
  CashFlowRun* run = cash_flow_run(con);
  return cash_flow_occasion(run ? &run->pv_messages : nullptr, 3610);
}

}  // namespace

RSKVAR* cshflwc(RSKCON* con, const char* set, int set_length, const char* code) {
  if (!con || !set || set_length <= 0 || !code) return nullptr;
  NameHead head{0, static_cast<std::uint16_t>(std::min(set_length, 65535)),
                const_cast<char*>(set)};
  RSKVAR* v = rskvar(con, &head);
  if (!v || v->kind != kKindReference || v->data_type != kTypeArray || !v->value) return nullptr;
  // The key is the code in capitals, made in a copy: the caller's text stays as it is.
  char key[3];
  for (int i = 0; i < 3; ++i) key[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(code[i])));
  NameHead name{0, 3, key};
  return static_cast<RSKVAR*>(rsksym(con, static_cast<RSKTBL*>(v->value), &name));
}

int cshflw(CMPCALL* call, CMPARGS* args, CMPPGM*, void*, void*) {
  if (!call || !args) return 1;
  std::string_view name(call->name, call->name_len > 0 ? call->name_len : 0);
  if (name == "N_CASH_FLOWS") return n_cash_flows(call, args);
  if (name == "CF_VERTICES") return cf_vertices(call, args);
  return cash_flow(call, args, name == "CASH_FLOW");
}

int rskpvcf(CMPCALL* call, CMPARGS* args, CMPPGM*, void*, void*) {
  if (!call || !args) return 1;
  double pv = missing_value();
  if (args->result.addr) std::memcpy(args->result.addr, &pv, 8);
  RSKCON* con = call_context(call);
  CashFlowCurve curve{};
  if (args->n == 5) {
    // A curve set and a currency.
    std::string_view set = text_argument(args->args[3]), code = text_argument(args->args[4]);
    RSKVAR* entry = nullptr;
    char key[3] = {' ', ' ', ' '};
    std::memcpy(key, code.data(), std::min<std::size_t>(code.size(), 3));
    if (!set_curve(con, set, key, &curve, &entry)) {
      if (limited(con))
        xpmlog(kStatementSet, 3612, static_cast<int>(set.size()), set.data());
      return 1;
    }
    if (entry->data_type != kTypeArray) {
      xpmlog(kStatementSet, 3604, static_cast<int>(entry->name.length), entry->name.text,
             "PV_CASHFLOW", "yield curve");
      return 1;
    }
  } else if (args->n == 4) {
    RSKLPARGH* site = site_record(call, args);
    if (!site) {
      xpmlog(kEngineSet, 3928, "PV_CASHFLOW");
      return 0;
    }
    RSKVAR* var = resolve_reference(con, site);
    if (!var) {
      std::string name = padded_name(site->name1);
      if (limited(con))
        xpmlog(kStatementSet, 3603, "curve", static_cast<int>(name.size()), name.data(),
               "PV_CASHFLOW");
      return 1;
    }
    if (var->role != kRoleIr) {
      if (limited(con))
        xpmlog(kStatementSet, 3604, static_cast<int>(var->name.length), var->name.text,
               "PV_CASHFLOW", "yield curve");
      return 1;
    }
    curve = curve_of(con, var);
  } else {
    xpmlog(kStatementSet, 3601, "PV_CASHFLOW");
    return 0;
  }

  // The flows: explicit arguments, else the Cash_Flows buffer.
  int count_values = 0, dates_count = 0, amounts_count = 0;
  const double* dates = matrix_values(args->args[1], &dates_count);
  const double* amounts = matrix_values(args->args[2], &amounts_count);
  double date = state_date(con);
  int rc = 0;
  if (given_number(args, 0) && dates && amounts) {
    double n = number_argument(args->args[0]);
    if (is_missing(n) || n < 1.0) return 0;
    count_values = std::min({static_cast<int>(std::min(n, 2e9)), dates_count, amounts_count});
    const RSKEXEC* x = con ? con->exec : nullptr;
    if (x && std::memcmp(x->setup.position.currency, curve.currency, 3) != 0) {
      xpmlog(kStatementSet, 3608, "PV_CASHFLOW");
      return 1;
    }
    rc = pv_cashflow(curve, count_values, dates, amounts, nullptr, date, &pv);
  } else {
    FlowBuffer b = flow_buffer(con);
    if (!b.base) {
      xpmlog(kStatementSet, 3605, "PV_CASHFLOW");
      return 1;
    }
    if (b.count == 0) return 0;
    std::vector<double> d(b.count), a(b.count);
    std::vector<char> currencies(3 * static_cast<std::size_t>(b.count));
    for (int i = 0; i < b.count; ++i) {
      d[i] = b.date(i);
      a[i] = b.amount(i);
      std::memcpy(&currencies[3 * i], b.currency(i), 3);
    }
    int bad = 0;
    rc = pv_cashflow(curve, b.count, d.data(), a.data(), currencies.data(), date, &pv, &bad);
    if (rc == 2) {
      if (limited(con))
        xpmlog(kStatementSet, 3611, bad, 3, &currencies[3 * (bad - 1)], curve.name_length,
               curve.name, 3, curve.currency);
      return 1;
    }
  }
  if (rc == 3) {
    if (limited(con)) xpmlog(kStatementSet, 3612, curve.name_length, curve.name);
    return 1;
  }
  if (rc != 0) return 1;
  if (args->result.addr) std::memcpy(args->result.addr, &pv, 8);
  return 0;
}

int pv_cashflow(const CashFlowCurve& curve, int n, const double* dates, const double* amounts,
                const char* currencies, double date, double* pv, int* bad_flow) {
  *pv = missing_value();
  if (curve.points <= 0 || !curve.times || !curve.values) return 3;
  for (int k = 0; k < curve.points; ++k)
    if (is_missing(curve.times[k]) || is_missing(curve.values[k])) return 1;
  if (n <= 0) return 0;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    double a = amounts[i];
    if (is_missing(a)) continue;
    if (is_missing(dates[i])) {
      sum += a;
      continue;
    }
    if (currencies && std::memcmp(currencies + 3 * i, curve.currency, 3) != 0) {
      if (bad_flow) *bad_flow = i + 1;
      return 2;
    }
    if (!is_missing(date) && dates[i] <= date) {
      sum += a;
      continue;
    }
    double t = (dates[i] - date) / kDaysPerYear;
    double r = t >= curve.times[curve.points - 1] ? curve.values[curve.points - 1]
                                                  : curve_rate(curve.values, curve.times,
                                                               curve.points, t);
    double factor = r < kEpsilon ? 1.0 : std::exp(-t * std::log(1.0 + r));
    sum += factor * a;
  }
  *pv = sum;
  return 0;
}

}  // namespace qor
