// The mitigation pass of a pricing pass: after the instruments of a mitigated portfolio have
// been priced and filed as positions, the mitigations of its input source are applied and
// every instrument of the run part is rolled into its cells from its mitigated position.
#pragma once
#include <cstdint>

namespace qor {

struct RSKCON;
struct RSKCLS;
struct RSKTRA;
struct PortfolioEntry;

// Applies the portfolio's mitigations (598/333 when that fails; the pass goes on) and rolls
// the instruments of the run part in from their positions, the output opened for the type of
// the last instrument priced. The largest roll-in code, or 1 after 598/331 when an instrument
// has no position (its inputs and positions are released by cleanup_mit_stuff as always).
[[nodiscard]] int run_mit_methods(RSKCON* con, PortfolioEntry* entry, RSKTRA* handle, RSKCLS* last_type,
                    int portfolio_length, const char* portfolio, std::int32_t* errors);

}  // namespace qor
