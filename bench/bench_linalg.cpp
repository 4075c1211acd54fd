// Eigenvalues and eigenvectors of symmetric matrices of order 50, 200 and 800 and a Cholesky
// factorisation of order 800, beside the same LAPACK routines (dsyevd, dpotrf) of two LAPACK
// builds from the distribution's packages, each when it is installed: the reference LAPACK
// over the reference BLAS (liblapack3, libblas3) and the optimised OpenBLAS (libopenblas0),
// held to one thread as ours runs on one. Both are loaded at run time, each with its own
// BLAS, so one binary compares all three. After the runs a table gives the time of each of
// our routines over each LAPACK's (ours / theirs, lower is better).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "support/numeric/linalg.h"

namespace {

// A symmetric matrix with elements uniform in [-0.5, 0.5), shifted by shift on
// the diagonal; packed lower triangle by rows.
std::vector<double> packed_matrix(int n, double shift) {
  std::uint64_t state = 0x9E3779B97F4A7C15ULL * static_cast<std::uint64_t>(n) + 1;
  std::vector<double> a;
  a.reserve(static_cast<size_t>(n) * (n + 1) / 2);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      a.push_back(static_cast<double>(state >> 11) * 0x1p-53 - 0.5 + (i == j ? shift : 0.0));
    }
  return a;
}

std::vector<double> full_matrix(const std::vector<double> &packed, int n) {
  std::vector<double> f(static_cast<size_t>(n) * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j)
      f[static_cast<size_t>(i) * n + j] = f[static_cast<size_t>(j) * n + i] =
          packed[qor::zisub(i, j)];
  return f;
}

// The two LAPACK routines of one library, called through their Fortran interfaces (hidden
// lengths of the character arguments last).
struct Lapack {
  using Dsyevd = void (*)(const char *, const char *, const int *, double *, const int *,
                          double *, double *, const int *, int *, const int *, int *, std::size_t,
                          std::size_t);
  using Dpotrf = void (*)(const char *, const int *, double *, const int *, int *, std::size_t);
  Dsyevd dsyevd = nullptr;
  Dpotrf dpotrf = nullptr;

  // Loads the libraries in order (the BLAS before the LAPACK that needs it), each with its
  // own symbols first, so that two builds of the same routines live side by side.
  bool load(const std::vector<std::string> &paths) {
    void *last = nullptr;
    for (const std::string &p : paths)
      if (!(last = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND))) return false;
    dsyevd = reinterpret_cast<Dsyevd>(dlsym(last, "dsyevd_"));
    dpotrf = reinterpret_cast<Dpotrf>(dlsym(last, "dpotrf_"));
    using SetThreads = void (*)(int);
    if (auto one_thread = reinterpret_cast<SetThreads>(dlsym(last, "openblas_set_num_threads")))
      one_thread(1);
    return dsyevd && dpotrf;
  }

  int eigen(int n, double *a, double *w) const {
    int info = 0, lwork = -1, liwork = -1, iwork_size = 0;
    double work_size = 0;
    dsyevd("V", "L", &n, a, &n, w, &work_size, &lwork, &iwork_size, &liwork, &info, 1, 1);
    lwork = static_cast<int>(work_size);
    liwork = iwork_size;
    std::vector<double> work(static_cast<std::size_t>(lwork));
    std::vector<int> iwork(static_cast<std::size_t>(liwork));
    dsyevd("V", "L", &n, a, &n, w, work.data(), &lwork, iwork.data(), &liwork, &info, 1, 1);
    return info;
  }

  int cholesky(int n, double *a) const {
    int info = 0;
    dpotrf("L", &n, a, &n, &info, 1);
    return info;
  }
};

const std::string kLibDir = QOR_LIBRARY_DIR;
const Lapack &reference() {
  static const Lapack l = [] {
    Lapack x;
    if (!x.load({kLibDir + "/blas/libblas.so.3", kLibDir + "/lapack/liblapack.so.3"})) x = {};
    return x;
  }();
  return l;
}
const Lapack &openblas() {
  static const Lapack l = [] {
    Lapack x;
    if (!x.load({"libopenblas.so.0"})) x = {};
    return x;
  }();
  return l;
}

void BM_zeigen2(benchmark::State &state) {
  int n = static_cast<int>(state.range(0));
  auto a0 = packed_matrix(n, 0.0);
  std::vector<double> a, w(n), z(static_cast<size_t>(n) * n), work(9 * n);
  for (auto _ : state) {
    a = a0;
    int rc = qor::zeigen2(n, a.data(), w.data(), n, z.data(), work.data());
    benchmark::DoNotOptimize(rc);
  }
}
BENCHMARK(BM_zeigen2)->Arg(50)->Arg(200)->Arg(800)->Unit(benchmark::kMillisecond);

void BM_zchol(benchmark::State &state) {
  int n = static_cast<int>(state.range(0));
  auto a0 = packed_matrix(n, n);
  std::vector<double> a;
  for (auto _ : state) {
    a = a0;
    for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(qor::zchol(i, a.data(), 0.0));
  }
}
BENCHMARK(BM_zchol)->Arg(800)->Unit(benchmark::kMillisecond);

void dsyevd(benchmark::State &state, const Lapack &(*library)()) {
  const Lapack &lib = library();
  if (!lib.dsyevd) {
    state.SkipWithError("the library is not installed");
    return;
  }
  int n = static_cast<int>(state.range(0));
  auto f0 = full_matrix(packed_matrix(n, 0.0), n);
  std::vector<double> f, w(n);
  for (auto _ : state) {
    f = f0;
    benchmark::DoNotOptimize(lib.eigen(n, f.data(), w.data()));
  }
}
BENCHMARK_CAPTURE(dsyevd, reference, reference)->Arg(50)->Arg(200)->Arg(800)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(dsyevd, openblas, openblas)->Arg(50)->Arg(200)->Arg(800)
    ->Unit(benchmark::kMillisecond);

void dpotrf(benchmark::State &state, const Lapack &(*library)()) {
  const Lapack &lib = library();
  if (!lib.dpotrf) {
    state.SkipWithError("the library is not installed");
    return;
  }
  int n = static_cast<int>(state.range(0));
  auto f0 = full_matrix(packed_matrix(n, n), n);
  std::vector<double> f;
  for (auto _ : state) {
    f = f0;
    benchmark::DoNotOptimize(lib.cholesky(n, f.data()));
  }
}
BENCHMARK_CAPTURE(dpotrf, reference, reference)->Arg(800)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(dpotrf, openblas, openblas)->Arg(800)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  return qor::bench::run_with_ratios(argc, argv, "Time over LAPACK",
                                     {{"BM_zeigen2/50", "dsyevd/reference/50"},
                                      {"BM_zeigen2/200", "dsyevd/reference/200"},
                                      {"BM_zeigen2/800", "dsyevd/reference/800"},
                                      {"BM_zchol/800", "dpotrf/reference/800"},
                                      {"BM_zeigen2/50", "dsyevd/openblas/50"},
                                      {"BM_zeigen2/200", "dsyevd/openblas/200"},
                                      {"BM_zeigen2/800", "dsyevd/openblas/800"},
                                      {"BM_zchol/800", "dpotrf/openblas/800"}});
}
