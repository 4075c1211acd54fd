// Stand-ins for the mitigation methods' set-up, action generation and pass, which the credit
// subsystem's mitigation work replaces: without it there is nothing to prepare or generate.
#pragma once

namespace qor {

struct RSKCON;

// Prepares the mitigation methods of the run; 0 after a note that the processing is not
// available.
int rskrsvmitigation(RSKCON* con);
// Closes the mitigation output data set of a run when one is open: none is ever opened.
void close_mit_out_dataset(RSKCON* con);
// Generates the mitigation methods' actions; 0.
int rskgenmitigation(RSKCON* con);

// The mitigation pass of a pricing pass, which the mitigation work replaces. Until then a
// loaded mitigation configuration is noted as not available (598/7759, the portfolio's name)
// once per pass and the instruments are priced and rolled in without it: no portfolio takes
// part in mitigation, so no position file is written.
// 1 when a mitigation configuration with types has an entry for the portfolio.
int mitigation_applies(RSKCON* con, int portfolio_length, const char* portfolio);
int initialize_mit_stuff(RSKCON* con);
int write_position_pdv(RSKCON* con, long sequence);
// The mitigations applied.
int run_mit_methods(RSKCON* con);
void cleanup_mit_stuff(RSKCON* con);

}  // namespace qor
