// Post-processing of prices: raw program outputs of priced states become stored prices (scaled
// by the position, negated for short positions, converted into the reporting currency, with
// their exposures and extra result slots), and per-state price observations are written to the
// price outputs. Base-case pricing and the pricing workers share these routines.
#pragma once
#include <cstdint>

namespace qor {

struct RSKCON;
struct RSKOUTD;

// Program values at or beyond this magnitude (and below its negative) are no sound price.
constexpr double kPriceBound = 1.934281311e23;

// Per-state status bytes of the current instrument.
constexpr unsigned char kStatusPriced = 1, kStatusBase = 2, kStatusCaseZero = 3,
                        kStatusDrawZero = 4;

// The record a skipped state (status 2 for a delta-gamma analysis, 3 or 4) takes its price
// from; null when the state has no analysis. The pricing workers provide it; without it a
// status-2 state takes the instrument's base values and statuses 3 and 4 are left as they are.
using SkippedStateSource = double* (*)(RSKCON* con, unsigned char status, std::int64_t state);
void set_skipped_state_source(SkippedStateSource source);

// Turns the raw outputs of count states into stored prices. Each state's record begins at
// value + i * record_doubles; exposure and extra slots (extra_count of them) and the
// unadjusted slot (null when none) lie at the same distance. The exchange rate of row i is the
// double at fx_rate + i * fx_step bytes, used only when fx_flag is set. first_state numbers the
// first row. The exposure is written when the run has the Exposure slot or when it has storage
// of its own (exposure != value). Returns 0.
int process_prices(RSKCON* con, int count, double* value, double* exposure, double* extra,
                   int extra_count, int record_doubles, int zero, int fx_flag,
                   const double* fx_rate, std::int64_t fx_step, const unsigned char* status,
                   double* unadjusted, std::int64_t first_state = 0);

// What processing the priced states of the current instrument needs when they are plain (no
// exchange rate, collateral or extra slots): taken while the instrument is current, so that a
// worker can process its states later, when another instrument is current. plain is clear
// when its states need process_prices itself.
struct PlainProcessing {
  bool plain = false;
  bool write_exposure = false;  // the run has the Exposure slot (the record's second double)
  bool unadjusted = false;      // the record's last double keeps the raw value
  bool keep_negative = false;
  bool flip = false;            // short and sign together negate the value
  double quantity = 0;
  int record_doubles = 1;
};
PlainProcessing plain_processing(RSKCON* con);
// Processes the priced rows among count records (records record_doubles apart, a status byte
// each) bit for bit as process_prices does; rows of other statuses are left as they are.
void process_plain_rows(const PlainProcessing& pp, double* records, const unsigned char* status,
                        std::int64_t count);

// The number of consecutive status bytes from status[from] on (below n) that are priced
// (kStatusPriced) when priced is set, or that are not when it is clear.
std::int64_t status_span(const unsigned char* status, std::int64_t from, std::int64_t n,
                         bool priced);

// Writes the price observations of count states to one output (VALUES or ALLPRICE_V, or none)
// and, in base-case mode with errors set, the failed prices to ERRORS. State i has number
// first_state + i; its record begins at value + i * record_doubles. Returns 0.
[[nodiscard]] int output_prices(RSKCON* con, int count, double* value, double* exposure,
                                double* unadjusted, int record_doubles, std::int64_t first_state,
                                int fx_flag, const double* fx_rate, std::int64_t fx_step,
                                const unsigned char* status, RSKOUTD* descriptor,
                                bool errors = true);

// Fills the price observation of the current instrument and writes it to the descriptor when
// it is open.
void output_obs(RSKCON* con, RSKOUTD* descriptor, std::int64_t state, double value,
                double exposure, double unit_value, double local_value, double fx_rate);

}  // namespace qor
