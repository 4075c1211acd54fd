// The Black-Scholes loop of bench_datastep_process as a whole C++ process: argv[1] iterations,
// the total written to the file argv[2] with 17 significant digits.
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

double normal_cdf(double z) { return 0.5 * std::erfc(-z * M_SQRT1_2); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const long n = std::atol(argv[1]);
  double total = 0;
  for (long i = 1; i <= n; ++i) {
    const double m = static_cast<double>(i % 40);
    const double s = 80 + m, t = 0.25 + m / 40, r = 0.01 + m / 1000, v = 0.1 + m / 100;
    const double sq = v * std::sqrt(t);
    const double d1 = (std::log(s / 100) + (r + 0.5 * v * v) * t) / sq;
    const double d2 = d1 - sq;
    total = total + s * normal_cdf(d1) - 100 * std::exp(-r * t) * normal_cdf(d2);
  }
  std::FILE* f = std::fopen(argv[2], "w");
  if (!f) return 1;
  std::fprintf(f, "%.17g\n", total);
  return std::fclose(f) == 0 ? 0 : 1;
}
