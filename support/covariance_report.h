// The covariance repair as the analyses call it: the repair itself (zfxmat) with the report
// of the time it took and of how much it changed the matrix.
#pragma once

namespace qor {

// Repairs packed matrix a (see zfxmat) and writes messages 423/301 (with option STIMER) and
// 423/302. 0 success, 1 failure (a unchanged; the caller reports it).
[[nodiscard]] int wfxmat(int n, int* k, double* a, int method);

}  // namespace qor
