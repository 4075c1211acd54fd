// Run-time routines of the built-ins that value and transform while a state is priced:
// _DGVAL (the delta-gamma value of an action), _LINTRANS (an action's linear transformation),
// RLAG (a lagged risk factor) and SET_DER (a derivative of a curve point).
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "records/actions.h"
#include "compiler/builtins.h"
#include "compiler/run_routines.h"
#include "records/rskcmp.h"
#include "engine/arrays.h"
#include "engine/lag_values.h"
#include "engine/parameter_matrices.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/variables.h"
#include "host/log.h"
#include "host/missing.h"
#include "run/cashflows/builtins_support.h"
#include "records/execution_block.h"
#include "run/pricing/instrument_dependencies.h"
#include "working/working_memory.h"

namespace qor {
namespace {

constexpr double kFactorBound = 1.3407807929942597e152;
constexpr double kSecondOrderFloor = 1.110223024625157e-14;

// The action slot a generated call names: its number plus the calling copy.
ActionSlot* action_slot(const CMPCALL* call, const CMPARGS* args) {
  auto** table = static_cast<ActionSlot**>(call->user);
  if (!table || !*table || !args || args->n < 1) return nullptr;
  double number = argument_number(args->args[0]);
  if (missing_number(number)) return nullptr;
  return &(*table)[static_cast<int>(number) + call->copy];
}

double read_double(const unsigned char* at) {
  double v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// The current value of quadratic factor i: its cell in the state block, or the storage of the
// variable the entry names.
double factor_value(RSKCON* con, const unsigned char* entry, const unsigned char* block) {
  std::int32_t offset = 0;
  std::memcpy(&offset, entry + 36, sizeof offset);
  if (block && offset >= static_cast<std::int32_t>(sizeof(MarketStateHeader)))
    return read_double(block + offset);
  std::string name = padded_name(reinterpret_cast<const char*>(entry));
  NameHead head{0, static_cast<std::uint16_t>(name.size()), name.data()};
  VariableListNode* node = name.empty() ? nullptr : rskvf(con, &head);
  return node && node->var ? current_value(con, node->var, nullptr) : missing_value();
}

// The calling copy's slice of the pricing work vector (n doubles); a local vector when the
// run has none large enough.
double* work_slice(RSKEXEC* exec, int copy, int n, std::vector<double>& local) {
  int index = exec && exec->per_worker && !exec->base_case ? copy : 0;
  if (exec && exec->work_vector && n <= exec->work_factors &&
      index < std::max(exec->worker_count, 1))
    return exec->work_vector + static_cast<std::size_t>(index) * exec->work_factors;
  local.assign(static_cast<std::size_t>(n), 0.0);
  return local.data();
}

bool in_bounds(double v) { return !missing_number(v) && v > -kFactorBound && v < kFactorBound; }

}  // namespace

int rskdgv(CMPCALL* call, CMPARGS* args, CMPPGM* program, void*, void*) {
  set_number_result(args, missing_value());
  ActionSlot* slot = action_slot(call, args);
  RSKCON* con = slot ? slot->con : nullptr;
  auto* quad = slot ? static_cast<RSKVAR*>(slot->variable) : nullptr;
  auto* buffer = quad ? static_cast<const unsigned char*>(quad->value) : nullptr;
  if (!con || !buffer) return 1;
  RSKEXEC* exec = con->exec;
  std::int32_t n = 0;
  std::memcpy(&n, buffer, sizeof n);
  if (exec && exec->dg_copies[0] == buffer) n = std::min(n, exec->dg_factors);
  n = std::max(n, 0);
  DeltaGammaLayout layout = delta_gamma_layout(n);
  const unsigned char* block = state_block(con, call->copy);
  bool traced = con->run_trace.level >= 1 && trace_applies(con, program);
  bool detailed = traced && con->run_trace.level > 1;
  std::vector<double> local;
  double* d = work_slice(exec, call->copy, n, local);
  for (int i = 0; i < n; ++i) {
    const unsigned char* entry = buffer + layout.entries + 40 * i;
    double x = factor_value(con, entry, block);
    double x0 = read_double(buffer + layout.centres + 8 * i);
    if (!in_bounds(x) || !in_bounds(x0)) {
      if (detailed)
        xpmlog(598, 3334, i + 1, 32, reinterpret_cast<const char*>(entry), x, x0);
      else if (traced)
        xpmlog(598, 3335, i + 1);
      return 0;
    }
    d[i] = x - x0;
    if (detailed)
      xpmlog(598, 3336, i + 1, 32, reinterpret_cast<const char*>(entry), x, x0, d[i]);
    else if (traced)
      xpmlog(598, 3338, i + 1, d[i]);
  }
  double v = read_double(buffer + layout.base);
  for (int i = 0; i < n; ++i) {
    double f = read_double(buffer + layout.first + 8 * i);
    v += f * d[i];
    if (detailed) xpmlog(598, 3339, i + 1, f, d[i]);
    if (traced) xpmlog(598, 3340, v);
  }
  for (int i = 0; i < n; ++i) {
    if (!(std::fabs(d[i]) > kSecondOrderFloor)) continue;
    if (detailed) xpmlog(598, 3341, i + 1);
    const unsigned char* row =
        buffer + layout.second + 8 * (static_cast<std::int64_t>(i) * (i + 1) / 2);
    for (int j = 0; j < i; ++j) {
      double term = read_double(row + 8 * j) * d[i] * d[j];
      v += term;
      if (detailed) xpmlog(598, 3342, i + 1, j + 1, term);
      if (traced) xpmlog(598, 3340, v);
    }
    double square = 0.5 * read_double(row + 8 * i) * d[i] * d[i];
    v += square;
    if (detailed) xpmlog(598, 3343, i + 1, square);
    if (traced) xpmlog(598, 3340, v);
  }
  set_number_result(args, v);
  return 0;
}

int rskltv(CMPCALL* call, CMPARGS* args, CMPPGM*, void*, void*) {
  ActionSlot* slot = action_slot(call, args);
  RSKCON* con = slot ? slot->con : nullptr;
  auto* matrix = slot ? static_cast<RSKPMX*>(slot->variable) : nullptr;
  if (!con || !matrix) return 1;
  // The inputs are the rows, the outputs the columns: the matrix row by row is M(input,
  // output), and MEAN and STD (one per column) are the outputs' offsets and scales.
  int m = matrix->rows.count, p = matrix->cols.count;
  if (!matrix->values || !matrix->rowvars || !matrix->colvars || m <= 0 || p <= 0) return 0;
  const double* a = matrix->values + static_cast<std::size_t>(m) * p;
  const double* b = a + p;
  std::vector<double> y(static_cast<std::size_t>(m));
  for (int j = 0; j < m; ++j) {
    const VariableListNode* node = matrix->rowvars[j];
    y[j] = node && node->var ? current_value(con, node->var, nullptr) : missing_value();
  }
  for (int k = 0; k < p; ++k) {
    double z = 0;
    for (int j = 0; j < m && !missing_number(z); ++j) {
      double c = matrix->values[static_cast<std::size_t>(j) * p + k];
      z = missing_number(y[j]) || missing_number(c) ? missing_value() : z + y[j] * c;
    }
    z = missing_number(z) || missing_number(a[k]) || missing_number(b[k]) ? missing_value()
                                                                          : z * b[k] + a[k];
    const VariableListNode* node = matrix->colvars[k];
    if (node && node->var && node->var->value) std::memcpy(node->var->value, &z, sizeof z);
  }
  return 0;
}

int rsklgn(CMPCALL* call, CMPARGS* args, CMPPGM*, void*, void*) {
  set_number_result(args, missing_value());
  RSKLPARGH* record = site_record(call, args);
  if (!record) {
    xpmlog(598, 3928, "RLAG");
    return 1;
  }
  RSKCON* con = record->con;
  if (run_failed(con)) return 1;
  RSKVAR* var = resolve_reference(con, record);
  if (record->is_reference && !var) return 1;
  if (!var) {
    if (limited_occasion(con, kCountRlag, "RLAG")) {
      std::string name = padded_name(record->name1);
      xpmlog(598, 1970, static_cast<int>(name.size()), name.data());
    }
    return 1;
  }
  if (var->kind != kKindFactor || !var->lag_grid) {
    if (limited_occasion(con, kCountRlag, "RLAG"))
      xpmlog(598, 1973, static_cast<int>(var->name.length), var->name.text);
    return 1;
  }
  if (!argument_given(args, 1) || args->args[1].type != 2) {
    xpmlog(598, 1975, "RLAG");
    return 1;
  }
  double value = missing_value();
  int rc = rsklagv(con, var, state_block(con, call->copy), argument_number(args->args[1]), &value);
  set_number_result(args, value);
  return rc;
}

namespace {

// Stores a derivative into a slot: replaced, or added when accumulating (not set counts as 0).
void store_derivative(double& slot, double value, bool accumulate) {
  if (!accumulate) {
    slot = value;
    return;
  }
  if (is_not_set(slot)) slot = 0.0;
  if (!missing_number(slot)) slot += value;
}

}  // namespace

int rskderc(CMPCALL* call, CMPARGS* args, CMPPGM*, void*, void*) {
  RSKCON* con = call_context(call);
  RSKEXEC* exec = con ? con->exec : nullptr;
  if (!exec || !exec->pdv1 || !args || args->n < 5) return 0;
  // Derivatives go to the derivative slots of the working state and to the variables' own
  // records, which every copy shares: only the task that prices the base case (a run's base
  // pricing, PRICE or GETRATES) or runs the only copy stores them.
  if (exec->per_worker && !exec->base_case && !exec->base_pricing.base_case_mode) return 0;
  std::string currency = argument_text(args->args[2]);
  std::string set = argument_text(args->args[3]);
  NameHead set_name{0, static_cast<std::uint16_t>(set.size()), set.data()};
  RSKVAR* set_var = set.empty() ? nullptr : rskvar(con, &set_name);
  auto& curve_service = dependency_services().curve;
  RSKVAR* curve = set_var && set_var->kind == kKindReference && set_var->data_type == kTypeArray &&
                          currency.size() <= 3 && curve_service
                      ? curve_service(con, set.data(), static_cast<int>(set.size()),
                                      (currency + "   ").substr(0, 3).c_str())
                      : nullptr;
  if (!curve || curve->data_type != kTypeArray) {
    xpmlog(598, 3416, static_cast<int>(set.size()), set.data(), static_cast<int>(currency.size()),
           currency.data());
    return 0;
  }
  double order = argument_number(args->args[0]);
  double value = argument_number(args->args[1]);
  double at = argument_number(args->args[4]);
  int index = missing_number(at) ? 0 : static_cast<int>(at);
  int dimension = curve->points;
  if (index < 1 || index > dimension) {
    xpmlog(598, 3417, static_cast<int>(curve->name.length), curve->name.text);
    return 0;
  }
  bool accumulate = argument_given(args, 5) && !missing_number(argument_number(args->args[5])) &&
                    argument_number(args->args[5]) != 0;
  bool first = order == 1;
  if (!curve->array_flag && curve->element_vector) {
    VariableListNode* node = curve->element_vector[index - 1];
    if (RSKVAR* element = node ? node->var : nullptr) {
      // The element's derivative slot in the working state, which the base pricing scales and
      // the sensitivities read; the variable's own field as well, which methods read.
      if (double* slot = element->pair_cells[first ? 0 : 1])
        store_derivative(*slot, value, accumulate);
      store_derivative(first ? element->first_derivative : element->second_derivative, value,
                       accumulate);
    }
  }
  double*& vector = first ? curve->first_derivatives : curve->second_derivatives;
  if (!vector) {
    if (!curve->array_flag) return 0;
    // Built on the calling task only (see above), so no worker allocates from the pool.
    if (rskaryd(con, curve, first ? 1 : 2) != 0 || !vector) return 0;
  }
  store_derivative(vector[index - 1], value, accumulate);
  return 0;
}

}  // namespace qor
