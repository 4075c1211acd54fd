// Stand-ins for the counterparty and mitigation methods' set-up and action generation, which
// the credit subsystem's method code replaces: without a configuration there is nothing to
// prepare or generate.
#pragma once

namespace qor {

struct RSKCON;

// Prepares the counterparty (mitigation) methods of the run; 0 after a note that the
// processing is not available.
int rskrsvcpty(RSKCON* con);
int rskrsvmitigation(RSKCON* con);
// Marks the counterparty reference variables of a run: nothing to mark without the credit
// work. Closes the mitigation output data set of a run when one is open: none is ever opened.
void resolve_cpty_ref_vars(RSKCON* con);
void close_mit_out_dataset(RSKCON* con);
// Generates the counterparty (mitigation) methods' actions; 0.
int rskgencpty(RSKCON* con);
int rskgenmitigation(RSKCON* con);

// Counterparty scoring per market state, which the counterparty work replaces: the record of
// run state n (1 onward; its length in *length) that a loaded configuration holds, and the
// current record that a worker's program copy scores from. Until then no configuration holds
// per-state records: both are null and pricing copies nothing.
const void* scoring_state_record(RSKCON* con, long long run_state, int* length);
void* scoring_current_record(RSKCON* con, int worker);

// The counterparty scoring and mitigation passes of a pricing pass, which the credit work
// replaces. Until then a loaded configuration is noted as not available (598/7759, the
// portfolio's name) once per pass and the instruments are priced and rolled in without it: the
// scoring run scores nothing, no counterparty or reference variable is loaded, and no
// portfolio takes part in mitigation, so no position file is written.
int run_cpty_methods(RSKCON* con, int portfolio_length, const char* portfolio);
void cpty_zero_vars(RSKCON* con);
int read_class_cpty(RSKCON* con);
void load_cpty_ref_vars(RSKCON* con);
void cleanup_cpty_stuff(RSKCON* con);
// 1 when a mitigation configuration with types has an entry for the portfolio.
int mitigation_applies(RSKCON* con, int portfolio_length, const char* portfolio);
int initialize_mit_stuff(RSKCON* con);
int write_position_pdv(RSKCON* con, long sequence);
// The mitigations applied.
int run_mit_methods(RSKCON* con);
void cleanup_mit_stuff(RSKCON* con);

}  // namespace qor
