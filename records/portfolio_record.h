// The sizes of a portfolio file's header and instrument record (the stored form is the run's,
// run/portfolio_file.h).
#pragma once

namespace qor {

inline constexpr int kPfHeaderSize = 172;
inline constexpr int kPfRecordSize = 428;

}  // namespace qor
