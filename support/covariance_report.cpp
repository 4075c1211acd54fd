// The covariance repair with its report: elapsed time under option STIMER and the largest
// relative change, as numbered messages of set 423.
#include "support/covariance_report.h"

#include <chrono>
#include <cmath>

#include "host/log.h"
#include "host/options.h"
#include "support/numeric/linalg.h"

namespace qor {

int wfxmat(int n, int* k, double* a, int method) {
  auto t0 = std::chrono::steady_clock::now();
  double diff = 0.0;
  int rc = zfxmat(n, k, a, method, &diff);
  int stimer = 0;
  if (xoptbgt("STIMER", &stimer) == 0 && stimer) {
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (elapsed < 0.0) elapsed = 0.0;
    double minutes = std::floor(elapsed / 60.0);
    xpmlog(423, 301, minutes, elapsed - 60.0 * minutes);
  }
  // A failed repair computed no difference; the caller reports the failure itself.
  if (rc == 0) xpmlog(423, 302, diff);
  return rc;
}

}  // namespace qor
