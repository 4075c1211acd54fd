// Matrix power and matrix exponential of user methods. The numerical routines work on
// row-major n x n matrices in caller storage; the run-time routines of MAT_POWER and MAT_EXP
// take the calling copy's work record from the call site, size its areas on first use (and
// again when the input's order changes) and point the output matrix at the result area.
#include "run/cashflows/matrix_power.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>

#include "compiler/builtins.h"
#include "compiler/run_routines.h"
#include "records/rskcmp.h"
#include "engine/rskcon.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/pool.h"
#include "records/execution_block.h"
#include "support/numeric/distributions.h"
#include "support/numeric/linalg.h"

namespace qor {
namespace {

constexpr int kEngineSet = 598;
constexpr int kStatementSet = 670;

std::size_t cells(int n) { return static_cast<std::size_t>(n) * static_cast<std::size_t>(n); }

void identity(double* m, int n) {
  std::fill(m, m + cells(n), 0.0);
  for (int i = 0; i < n; ++i) m[static_cast<std::size_t>(i) * n + i] = 1.0;
}

// m = m * m, through the product buffer.
void square_in_place(double* m, double* buffer, int n) {
  matrix_product(m, m, buffer, n);
  std::memcpy(m, buffer, cells(n) * sizeof(double));
}

// The Euclidean norm of the n x n elements: it only chooses the scaling and the Pade degree.
double element_norm(const double* a, int n) {
  double sum = 0.0;
  for (std::size_t i = 0; i < cells(n); ++i) sum += a[i] * a[i];
  return std::sqrt(sum);
}

// The scaling exponent: integer part of log2(a t) + 2; an undefined or negative value gives 1.
int scaling_exponent(double norm, double t) {
  double x = std::log(norm * t) / std::log(2.0) + 2.0;
  if (!(x >= 0.0)) return 1;
  // Beyond 1000 squarings every finite element has long overflowed.
  return x > 1000.0 ? 1000 : static_cast<int>(x);
}

// The Pade degree: the first i (at most 10) at which the series bound drops below 1e-10.
int pade_degree(double norm, double t) {
  double e = 8.0 * norm;
  int q = 1;
  for (int i = 1; i <= 10; ++i) {
    q = i;
    e = e / ((4.0 * i * i - 1.0) * 16.0);
    if (std::exp(e * t) * (e * t) <= 1e-10) break;
  }
  return q;
}

}  // namespace

void matrix_product(const double* a, const double* b, double* product, int n) {
  for (int i = 0; i < n; ++i) {
    double* row = product + static_cast<std::size_t>(i) * n;
    std::fill(row, row + n, 0.0);
    for (int k = 0; k < n; ++k) {
      double aik = a[static_cast<std::size_t>(i) * n + k];
      const double* brow = b + static_cast<std::size_t>(k) * n;
      for (int j = 0; j < n; ++j) row[j] += aik * brow[j];
    }
  }
}

void mpower(const double* a, double* result, double* work, int n, int p) {
  std::size_t size = cells(n) * sizeof(double);
  double* w = work;
  double* buffer = work + cells(n);
  if (p <= 0) {
    identity(result, n);
    return;
  }
  if (p == 1) {
    std::memcpy(result, a, size);
    return;
  }
  if (p == 2) {
    matrix_product(a, a, result, n);
    return;
  }
  // Binary exponentiation: the low zero bits square the running power before it is taken.
  std::memcpy(w, a, size);
  while (p % 2 == 0) {
    square_in_place(w, buffer, n);
    p /= 2;
  }
  std::memcpy(result, w, size);
  while ((p /= 2) != 0) {
    square_in_place(w, buffer, n);
    if (p % 2 == 1) {
      std::memcpy(buffer, result, size);
      matrix_product(buffer, w, result, n);
    }
  }
}

int mexp_pade(const double* a, double* result, double* work, int* pivots, int n, double t) {
  if (n <= 0) return 0;
  if (!(t > 0.0)) t = 0.0;
  double* x = work;
  double* d = work + cells(n);
  double* buffer = work + 2 * cells(n);
  double* num = result;
  double norm = element_norm(a, n);
  if (!std::isfinite(norm)) return 1;  // a missing or infinite element
  int s = scaling_exponent(norm, t);
  int q = pade_degree(norm, t);
  std::int32_t status = 0;
  double h = t / zpower(2.0, s, &status);
  if (status != 0) return 1;
  // N = I + c X and D = I - c X, then the further terms of both series.
  std::memcpy(x, a, cells(n) * sizeof(double));
  double c = h / 2.0;
  identity(num, n);
  identity(d, n);
  for (std::size_t i = 0; i < cells(n); ++i) {
    num[i] += c * x[i];
    d[i] -= c * x[i];
  }
  for (int k = 2; k <= q; ++k) {
    c = c * h * (q - k + 1) / ((2.0 * q - k + 1) * k);
    matrix_product(a, x, buffer, n);
    std::memcpy(x, buffer, cells(n) * sizeof(double));
    double sign = k % 2 == 0 ? 1.0 : -1.0;
    for (std::size_t i = 0; i < cells(n); ++i) {
      num[i] += c * x[i];
      d[i] += sign * c * x[i];
    }
  }
  // F = D^-1 N, with N's columns as the right-hand sides.
  if (zludec(n, n, 1e-10, nullptr, d, pivots) != 0) return 1;
  zlusol(0, n, n, n, n, d, num, pivots);
  for (int i = 0; i < s; ++i) square_in_place(num, buffer, n);
  for (std::size_t i = 0; i < cells(n); ++i)
    if (!std::isfinite(num[i])) return 1;  // the exponential overflows
  return 0;
}

namespace {

enum class MatrixRoutine { kPower, kExponential };

struct RoutineInfo {
  const char* name;
  int work_matrices;  // besides the gather slice
  bool pivots;
  const char* work_label;
};

const RoutineInfo& info(MatrixRoutine r) {
  static const RoutineInfo kPower{"MAT_POWER", 2, false, "workmemory in MAT_POWER"};
  static const RoutineInfo kExponential{"MAT_EXP", 3, true, "workmemory in MAT_EXP"};
  return r == MatrixRoutine::kPower ? kPower : kExponential;
}

// Areas of one call site and copy, once sized at run time: work matrices, one gather slice
// (the input when its elements are not contiguous), the result matrix and the pivots.
struct Areas {
  double* work;
  double* gather;
  double* result;
  int* pivots;
};

std::size_t area_bytes(const RoutineInfo& r, int n) {
  std::size_t bytes = cells(n) * sizeof(double) * (r.work_matrices + 2);
  if (r.pivots) bytes += static_cast<std::size_t>(n) * sizeof(int);
  return bytes;
}

Areas split(const RoutineInfo& r, void* base, int n) {
  auto* d = static_cast<double*>(base);
  Areas a{};
  a.work = d;
  a.gather = d + cells(n) * r.work_matrices;
  a.result = a.gather + cells(n);
  a.pivots = r.pivots ? reinterpret_cast<int*>(a.result + cells(n)) : nullptr;
  return a;
}

// Session-pool allocations of the copies running on workers are serialized: the pool is one
// for the session, and an order changes only on the first call or with a new input size.
std::mutex& pool_mutex() {
  static std::mutex m;
  return m;
}

// The copy's areas for order n: kept while the order holds, else taken anew from the session
// pool (the previous run-time block is returned). false after 598/2797.
bool size_areas(CMPCALL* call, const RoutineInfo& r, MatrixWork* site, int n, Areas* out) {
  if (site->held != n || !site->areas[0]) {
    RSKCMP* block = call_block(call);
    QORPOOL* pool = block ? block->pool : nullptr;
    std::size_t bytes = area_bytes(r, n);
    void* fresh = nullptr;
    {
      std::lock_guard<std::mutex> lock(pool_mutex());
      if (pool) fresh = pool->allocate(pool, bytes, kPoolCleared);
      if (fresh && site->held > 0 && site->areas[0])
        pool->free(pool, site->areas[0], area_bytes(r, site->held), kPoolPlain);
    }
    if (!fresh) {
      xpmlog(kEngineSet, 2797, static_cast<long>(bytes), r.work_label);
      return false;
    }
    site->areas[0] = fresh;
    site->held = n;
  }
  *out = split(r, site->areas[0], n);
  return true;
}

// The input matrix as contiguous doubles (gathered element by element when it has no data)
// and its order; null after 670/3803 when it is not square and non-empty.
const double* input_matrix(CMPCALL* call, const CMPARG& arg, int* order) {
  auto* m = arg.by_name ? static_cast<CMPMAT*>(arg.addr) : nullptr;
  int n = m && m->dims == 2 && m->extent[0] == m->extent[1] ? m->extent[0] : 0;
  if (n <= 0 || static_cast<std::size_t>(m->count) < cells(n) || (!m->data && !m->element)) {
    xpmlog(kStatementSet, 3803, call->name);
    return nullptr;
  }
  *order = n;
  return m->data;  // null: gathered by the caller into its slice
}

void gather(CMPMAT* m, double* slice, int n) {
  for (std::size_t i = 0; i < cells(n); ++i) {
    double* cell = m->element(m, static_cast<int>(i));
    slice[i] = cell ? *cell : missing_value();
  }
}

// A negative power or t is taken as 0 (the identity results); the run notes it once.
void note_negative(CMPCALL* call) {
  RSKCON* con = call_context(call);
  if (!con || !con->exec) return;
  std::atomic_ref<std::int32_t> notes(con->exec->matrix_notes);
  if (notes.fetch_add(1) == 0) xpmlog(kEngineSet, 3932, call->name);
}

int run_matrix_routine(CMPCALL* call, CMPARGS* args, MatrixRoutine routine) {
  const RoutineInfo& r = info(routine);
  auto* sites = static_cast<MatrixWork*>(args ? args->site : nullptr);
  if (!sites || !call) {
    xpmlog(kEngineSet, 3928, r.name);
    return 1;
  }
  MatrixWork* site = &sites[call->copy > 0 ? call->copy : 0];
  if (args->n < 2) return 1;
  int n = 0;
  const double* a = input_matrix(call, args->args[0], &n);
  auto* input = static_cast<CMPMAT*>(args->args[0].addr);
  auto* output = args->args[1].by_name ? static_cast<CMPMAT*>(args->args[1].addr) : nullptr;
  if (n <= 0 || !output) return 1;
  Areas areas{};
  if (!size_areas(call, r, site, n, &areas)) return 1;
  if (!a) {
    gather(input, areas.gather, n);
    a = areas.gather;
  }
  output->dims = 2;
  output->extent[0] = output->extent[1] = n;
  output->count = static_cast<int>(cells(n));
  output->data = areas.result;
  std::fill(areas.result, areas.result + cells(n), missing_value());

  const CMPARG* third = args->n >= 3 ? &args->args[2] : nullptr;
  bool numeric = third && third->type == 2 && third->addr;
  double value = numeric ? number_argument(*third) : missing_value();
  if (routine == MatrixRoutine::kPower) {
    // The power truncated to an integer; missing or omitted gives 0.
    double p = is_missing(value) ? 0.0 : std::trunc(value);
    if (p < 0.0) note_negative(call);
    int power = p <= 0.0 ? 0
                : p >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                        : static_cast<int>(p);
    mpower(a, areas.result, areas.work, n, power);
    return 0;
  }
  double t = is_missing(value) ? 0.0 : value;
  if (t < 0.0) note_negative(call);
  if (mexp_pade(a, areas.result, areas.work, areas.pivots, n, t < 0.0 ? 0.0 : t) != 0) {
    std::fill(areas.result, areas.result + cells(n), missing_value());
    xpslog("%1zCannot compute MAT_EXP function.");
    return 1;
  }
  return 0;
}

}  // namespace

int rskmpw(CMPCALL* call, CMPARGS* args, CMPPGM*, void*, void*) {
  return run_matrix_routine(call, args, MatrixRoutine::kPower);
}

int rskmexp(CMPCALL* call, CMPARGS* args, CMPPGM*, void*, void*) {
  return run_matrix_routine(call, args, MatrixRoutine::kExponential);
}

}  // namespace qor
