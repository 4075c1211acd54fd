// Printing a portfolio-file object, which reads its members through the run's portfolio access.
#pragma once

namespace qor {

struct NameHead;
struct RSKCON;
struct RSKTDF;

// Prints a portfolio-file object: mode 0 the description; 1 the information member; 2 the
// first count instruments; 3 all three. 0, or 1 on a bad mode.
[[nodiscard]] int rsktdfp(RSKCON* con, RSKTDF* file, const NameHead* name, int mode, long count);

}  // namespace qor
