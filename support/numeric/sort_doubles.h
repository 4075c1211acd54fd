// Ascending sort of doubles for the simulation statistics: a radix sort on the values' bit
// patterns for long vectors, the comparison sort for short ones.
#pragma once
#include <cstdint>

namespace qor {

// Sorts x[0 .. n) ascending. `scratch` (n doubles, not overlapping x) is work space for the
// radix passes; with a null scratch the comparison sort runs. The result is the one
// std::sort gives: where the radix order could differ from it (a negative zero, a NaN) the
// comparison sort runs instead.
void sort_doubles(double* x, std::int64_t n, double* scratch);

}  // namespace qor
