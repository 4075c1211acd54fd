// Covariance simulation (kind 6): the factors' changes are drawn from a multivariate normal
// model whose covariance (or correlation and volatilities) comes from a market data source,
// factored once per run (Cholesky, optionally pivoted, repaired when it is not positive
// semidefinite). Also the matrix outputs FIXED and CHOLESKY and the covariance reading that
// the delta-normal analysis shares.
#pragma once
#include <cstdint>

#include "analysis/simulation_kernel.h"
#include "engine/analysis_kinds.h"
#include "engine/market_data_readers.h"

namespace qor {

struct RSKCON;
struct RSKVAR;

constexpr int kCovarianceSimulationLabel = 5608;
constexpr double kDefaultCholeskyTolerance = 1e-8;

// What both covariance kinds keep of their matrix: the reader (source, open type, tolerance,
// PSD-verified flag), the packed triangle in use (the factor, or the covariance itself), the
// spare triangle, the volatilities of correlation data, the order and the outputs written.
struct CovarianceData {
  RSKMDS reader;
  double* matrix;
  double* spare;
  double* volatility;  // correlation data only
  std::int32_t n;
  double tolerance;
  RSKVAR** factors;          // the n factors in matrix order
  unsigned char written[2];  // FIXED, CHOLESKY
};

// The covariance simulation's state of a run (the structure's work pointer).
struct CovarianceSimulation {
  CovarianceData cov;
  ZINTERVAL interval;
  unsigned char* zero_pivot;  // n flags: the factor column has no positive pivot
  std::int32_t rank;
  std::int32_t* pivots;  // null without pivoting
  double* work;          // normals, then shocks: n x horizons doubles each
  std::int32_t* adjustments;  // per factor: missing-value adjustments of the current case
};

// The state of the covariance kinds; null for a structure of another kind or before phase 0.
CovarianceData* covariance_data(const AnalysisProcessing* aps);

// The reader of the covariance data of an analysis: type 6 (or 10 when the named source holds
// correlations), tried once more with the other type when no source serves. 0, or 1 after
// 598/2641 or 598/2642.
[[nodiscard]] int open_covariance_reader(RSKCON* con, AnalysisProcessing* aps, CovarianceData* cov,
                                         const RSKNAME& inputds, const ZINTERVAL* interval);

// Marks the risk factors the reader matched as having market data, at their positions in the
// data set; every other risk factor's mark is cleared.
void mark_market_data(RSKCON* con, const RSKMDS* mds);

// The tolerance of the source: its Cholesky tolerance, 1e-8 when that is 0 (a tolerance of its
// own is reported with 598/2654).
double cholesky_tolerance(const CovarianceData* cov);

// The first factorisation of the packed matrix a (order n) in place, without pivoting: row by
// row, a residual above tol counts to the rank, one within +-tol gets a zero diagonal, a lower
// one either gets a zero diagonal with the PSD-verified warning (psd_verified) or asks for the
// repair. The rank, and whether the repair is needed.
struct FactorResult {
  int rank;
  bool needs_repair;
};
FactorResult factor_unpivoted(double* a, int n, double tol, bool psd_verified,
                              const RSKNAME* source);
// The same with symmetric pivoting (modcholp): the rank, and the examination of the diagonal.
FactorResult factor_pivoted(double* a, int n, double tol, bool psd_verified, int* pivots);

// One simulated value of a factor of base b and shock y: additive for an INTERVAL factor,
// multiplicative (b * e^y) otherwise. *failed is set when the value cannot be formed (y missing,
// the power fails, or the product would overflow).
double simulated_value(double b, double y, bool interval, bool* failed);

// Phase 0 after the matrix is read into cov.matrix: the tolerance, the factorisation (pivoted
// when the definition asks for it), the repair of a matrix that is not positive semidefinite
// and the second factorisation, the matrix outputs, the zero-pivot flags and the rank checks.
// 0, or 1 after 598/2648 (repair failed) or 598/2644 (rank 0).
[[nodiscard]] int factor_covariance(RSKCON* con, AnalysisProcessing* aps, CovarianceSimulation* st);

[[nodiscard]] int rsacsm0(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl);
[[nodiscard]] int rsacsm1(RSKCON* con, AnalysisProcessing* aps);
[[nodiscard]] int rsacsmg(RSKCON* con, AnalysisProcessing* aps, SimulationSink sink, int sim_case);
// Writes output kind 98 (FIXED, the symmetric matrix) or 99 (CHOLESKY, the factor) of a
// covariance matrix once when the run's option asks for it; 0.
int print_matrix(RSKCON* con, CovarianceData* cov, int kind);

}  // namespace qor
