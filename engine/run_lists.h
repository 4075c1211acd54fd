// The run's variable lists (system, instrument and output, reference, project, risk factor
// and state, array, lag) and the name tables over them, rebuilt from the variable table.
#pragma once

namespace qor {

struct RSKCON;
struct RSKVAR;

// Rebuilds every list, the exchange-rate entries, the categories, the reference maps and the
// arrays; the largest failure code (0 success).
[[nodiscard]] int rskvar0(RSKCON* con);
// Installs one variable into the lists of its kind; 0, or the largest failure of its steps.
[[nodiscard]] int rskvari(RSKCON* con, RSKVAR* var);
[[nodiscard]] int process_risk_factor_var(RSKCON* con, RSKVAR* var);
[[nodiscard]] int process_fx_rate(RSKCON* con, RSKVAR* var);

}  // namespace qor
