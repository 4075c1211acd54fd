// Bartlett factors of Wishart matrices: the lower-triangular L with sqrt(chi-square(df - i)) on the
// diagonal and standard normals below, scaled by 1/sqrt(df), so that L L' is a draw of Wishart(df,
// I / df).
#include <cmath>

#include "support/numeric/linalg.h"
#include "support/numeric/random.h"

namespace qor {

void zwishr2(double* out, ZWISHGEN* gen) {
  double scale = std::sqrt(gen->df);
  for (int i = 0; i < gen->dim; ++i) {
    out[zisub(i, i)] = std::sqrt(2.0 * zrndgam((gen->df - i) / 2.0, gen->stream)) / scale;
    for (int j = 0; j < i; ++j) out[zisub(i, j)] = zrndnor(gen->stream) / scale;
  }
}

}  // namespace qor
