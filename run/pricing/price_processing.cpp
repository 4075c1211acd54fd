// Post-processing of prices and the price observations: process_prices turns program outputs
// into stored prices and exposures, output_prices and output_obs write the per-state price
// rows. They run on the calling task (base case) or on a worker over its own slice of states.
#include "run/pricing/price_processing.h"

#include <bit>
#include <cstring>

#include "engine/market_state_buffer.h"
#include "engine/rskcon.h"
#include "host/log.h"
#include "host/missing.h"
#include "results/output_datasets.h"
#include "records/execution_block.h"
#include "run/pricing/price_lanes.h"
#include "support/numeric/vector_math.h"

namespace qor {
namespace {

SkippedStateSource g_skipped_source = nullptr;

bool unsound(double v) { return is_missing(v) || v < -kPriceBound || v >= kPriceBound; }

// The position factors of the current instrument: quantity, short flag and sign; in cache mode
// relative to the cached instrument.
struct Factors {
  double quantity;
  bool negate_short;
  int sign;
  bool cache;
};

Factors position_factors(const RSKEXEC* x, bool output_rule) {
  const InstrumentPosition& p = x->setup.position;
  const BaseCaseFields& b = x->base_pricing;
  Factors f{p.quantity, p.short_flag != 0, p.sign, b.cache_mode != 0};
  if (f.cache) {
    f.quantity = p.quantity / b.cached_quantity;
    f.negate_short = p.short_flag != b.cached_short;
    if (p.sign == b.cached_sign)
      f.sign = 1;
    else if (!output_rule)
      f.sign = -1;
  }
  return f;
}

double apply_factors(double v, const Factors& f) {
  double p = v * f.quantity;
  if (f.negate_short) p = -p;
  if (f.sign < 0) p = -p;
  return p;
}

// The rate of price i: the rates lie one state vector apart, at 4-byte offsets, so the double
// is copied out.
double rate_of(const double* first, std::int64_t step, int i) {
  double rate;
  std::memcpy(&rate, reinterpret_cast<const unsigned char*>(first) + step * i, sizeof rate);
  return rate;
}

// Value and exposure of a priced state from the processed price p.
void store_priced(const RSKEXEC* x, double p, double* value, double* exposure) {
  if (x->setup.position.collateral && !is_missing(p)) {
    if (!is_missing(*exposure) && *exposure < 0 && p == 0) {
      *value = 0.0;
      return;
    }
    *value = 0.0;
    *exposure = p >= 0 ? -p : -0.0;
    return;
  }
  *value = p;
  *exposure = p;
  if (!is_missing(p) && p < 0 && !x->base_pricing.keep_negative_exposure) *exposure = 0.0;
}

void process_extra(const RSKEXEC* x, double* extra, int count, const Factors& f, int fx_flag,
                   double rate) {
  for (int j = 0; j < count; ++j) {
    double& e = extra[j];
    if (is_missing(e)) continue;
    auto flag = [&](int k) { return x->post_flags[k] && x->post_flags[k][j]; };
    if (flag(3)) {
      e = missing_value();
      continue;
    }
    if (!flag(1)) e *= f.quantity;
    if (f.negate_short && !flag(2)) e = -e;
    if (f.sign < 0) e = -e;
    if (fx_flag) {
      if (is_missing(rate))
        e = missing_value();
      else if (!flag(0))
        e *= rate;
    }
  }
}

// Takes value, exposure, extra slots and unadjusted slot from a source record (status 2 to 4).
// A collateral's value is 0 and its amount is its (negative) exposure: that is taken over from
// the source's exposure when there is one.
void copy_from_source(const RSKEXEC* x, double source_value, const double* source_exposure,
                      const double* source_extra, double* value, double* exposure,
                      bool keep_exposure, double* extra, int extra_count, double* unadjusted) {
  const bool collateral = x->setup.position.collateral != 0;
  double v = collateral ? 0.0 : source_value;
  *value = v;
  if (keep_exposure && collateral && source_exposure) {
    *exposure = *source_exposure;
  } else if (keep_exposure) {
    double e = v;
    if (!is_missing(v) && v < 0 && !x->base_pricing.keep_negative_exposure) e = 0.0;
    *exposure = is_missing(v) ? missing_value() : e;
  }
  if (source_extra && extra && source_extra != extra)
    std::memcpy(extra, source_extra, sizeof(double) * static_cast<std::size_t>(extra_count));
  if (unadjusted) *unadjusted = keep_exposure ? *exposure : *value;
}

// The doubles after a record's value (and exposure) where its extra slots begin.
const double* extra_of(const RSKEXEC* x, const double* record) {
  return record ? record + (x->exposure ? 2 : 1) : nullptr;
}

// Whether a run of priced states is processed by plain_priced: no exchange rate, no collateral
// and no extra slots, so that each state's value and exposure follow from its raw value and the
// position factors alone. A quantity that is not a number stays with the general rules: which
// of two such operands a product gives is the compiler's choice of operand order.
bool plain_pricing(const RSKEXEC* x, const Factors& f, int fx_flag, const double* extra,
                   int extra_count) {
  return !fx_flag && !x->setup.position.collateral && (!extra || extra_count <= 0) &&
         f.quantity == f.quantity;
}

// The priced states of a plain run (count of them, records record_doubles apart) in one tight
// loop: the bits of the general path (apply_factors, then store_priced). The two negations of
// apply_factors are one flip of the sign bit or none; a value that is no sound price gives a
// missing value and exposure. The exposure is written when kWriteExposure is set, the raw
// value to the unadjusted slot when there is one, in that order.
template <bool kWriteExposure, bool kUnadjusted>
void plain_priced(double* value, double* exposure, double* unadjusted, int count,
                  std::int64_t record_doubles, const Factors& f, bool keep_negative) {
  const std::uint64_t flip = f.negate_short != (f.sign < 0) ? 0x8000000000000000ULL : 0;
  const double quantity = f.quantity, missing = missing_value();
  for (int i = 0; i < count; ++i) {
    const std::int64_t at = i * record_doubles;
    const double raw = value[at];
    const double p = std::bit_cast<double>(std::bit_cast<std::uint64_t>(raw * quantity) ^ flip);
    const bool bad = unsound(raw);
    value[at] = bad ? missing : p;
    if constexpr (kWriteExposure) exposure[at] = bad ? missing : p < 0 && !keep_negative ? 0.0 : p;
    if constexpr (kUnadjusted) unadjusted[at] = raw;
  }
}

// The price lanes routine of the instruction set that the vector math kernels use
// (vmath::array_isa(): the widest that the processor runs); null when there is none.
PriceLanes price_lanes_routine() {
  switch (vmath::array_isa()) {
    case vmath::ArrayIsa::Avx512:
      if (kPriceLanesAvx512) return kPriceLanesAvx512;
      [[fallthrough]];
    case vmath::ArrayIsa::Avx2:
      return kPriceLanesAvx2;
    case vmath::ArrayIsa::Baseline:
      break;
  }
  return nullptr;
}

void plain_priced(double* value, double* exposure, double* unadjusted, int count,
                  std::int64_t record_doubles, const Factors& f, bool write_exposure,
                  bool keep_negative) {
  // Records of a value and its exposure alone go through the vector lanes where there are.
  const PriceLanes lanes = price_lanes_routine();
  if (record_doubles == 2 && write_exposure && exposure == value + 1 && !unadjusted && lanes) {
    const int done = lanes(value, count, f.quantity, f.negate_short != (f.sign < 0),
                           keep_negative, missing_value());
    value += 2 * done;
    exposure += 2 * done;
    count -= done;
  }
  if (write_exposure && unadjusted)
    plain_priced<true, true>(value, exposure, unadjusted, count, record_doubles, f,
                             keep_negative);
  else if (write_exposure)
    plain_priced<true, false>(value, exposure, nullptr, count, record_doubles, f, keep_negative);
  else if (unadjusted)
    plain_priced<false, true>(value, nullptr, unadjusted, count, record_doubles, f,
                              keep_negative);
  else
    plain_priced<false, false>(value, nullptr, nullptr, count, record_doubles, f, keep_negative);
}

}  // namespace

std::int64_t status_span(const unsigned char* status, std::int64_t from, std::int64_t n,
                         bool priced) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
  static_assert(kStatusPriced == 1, "the word scan looks for bytes of value 1");
  std::int64_t j = from;
  // The word scans take the first status byte as a word's lowest byte: on other byte orders
  // the bytes are scanned one at a time.
  if constexpr (std::endian::native == std::endian::little) {
    // A long priced span thirty-two bytes at a time while all of them are priced.
    if (priced)
      for (std::uint64_t a, b, c, d; j + 32 <= n; j += 32) {
        std::memcpy(&a, status + j, 8);
        std::memcpy(&b, status + j + 8, 8);
        std::memcpy(&c, status + j + 16, 8);
        std::memcpy(&d, status + j + 24, 8);
        if ((a ^ kOnes) | (b ^ kOnes) | (c ^ kOnes) | (d ^ kOnes)) break;
      }
    // Eight status bytes at a time: w has a zero byte where a state is priced.
    for (std::uint64_t word; j + 8 <= n; j += 8) {
      std::memcpy(&word, status + j, sizeof word);
      const std::uint64_t w = word ^ kOnes;
      // The lowest set bit of these marks the first byte that ends the span (the zero-byte
      // test may also mark bytes above a true zero byte, never below it).
      const std::uint64_t ends = priced ? w : (w - kOnes) & ~w & kHighs;
      if (ends) return j + std::countr_zero(ends) / 8 - from;
    }
  }
  while (j < n && (status[j] == kStatusPriced) == priced) ++j;
  return j - from;
}

PlainProcessing plain_processing(RSKCON* con) {
  PlainProcessing pp;
  const RSKEXEC* x = con ? con->exec : nullptr;
  if (!x || x->record_doubles < 1) return pp;
  const Factors f = position_factors(x, false);
  const int extra_count = x->record_doubles - (x->exposure ? 2 : 1) - (x->keep_unadjusted ? 1 : 0);
  // The rows of a pass over the workers carry their state vectors: a rate offset means a rate.
  pp.plain = x->setup.position.rate_offset < 0 && !x->setup.position.collateral &&
             extra_count <= 0 && f.quantity == f.quantity;
  pp.write_exposure = x->exposure != 0;
  pp.unadjusted = x->keep_unadjusted != 0;
  pp.keep_negative = x->base_pricing.keep_negative_exposure != 0;
  pp.flip = f.negate_short != (f.sign < 0);
  pp.quantity = f.quantity;
  pp.record_doubles = x->record_doubles;
  return pp;
}

void process_plain_rows(const PlainProcessing& pp, double* records, const unsigned char* status,
                        std::int64_t count) {
  if (!pp.plain || !records || !status) return;
  const std::int64_t d = pp.record_doubles;
  Factors f{pp.quantity, pp.flip, 1, false};
  for (std::int64_t i = 0; i < count;) {
    if (status[i] != kStatusPriced) {
      ++i;
      continue;
    }
    const std::int64_t run = status_span(status, i, count, true);
    double* value = records + i * d;
    plain_priced(value, pp.write_exposure ? value + 1 : value,
                 pp.unadjusted ? value + d - 1 : nullptr, static_cast<int>(run), d, f,
                 pp.write_exposure, pp.keep_negative);
    i += run;
  }
}

void set_skipped_state_source(SkippedStateSource source) { g_skipped_source = source; }

int process_prices(RSKCON* con, int count, double* value, double* exposure, double* extra,
                   int extra_count, int record_doubles, int, int fx_flag, const double* fx_rate,
                   std::int64_t fx_step, const unsigned char* status, double* unadjusted,
                   std::int64_t first_state) {
  RSKEXEC* x = con ? con->exec : nullptr;
  if (!x || !value || !status) return 0;
  const Factors f = position_factors(x, false);
  const bool keep_exposure = x->exposure != 0 || exposure != value;
  const bool base_mode = x->base_pricing.base_case_mode != 0;
  const double date = base_mode ? x->base_date_value : x->state_date;
  const bool plain = plain_pricing(x, f, fx_flag, extra, extra_count);
  for (int i = 0; i < count; ++i) {
    const std::int64_t at = static_cast<std::int64_t>(i) * record_doubles;
    if (plain && status[i] == kStatusPriced) {
      // The whole run of priced states from here in one loop.
      const int run = static_cast<int>(status_span(status, i, count, true));
      double* e = exposure ? exposure + at : value + at;
      plain_priced(value + at, e, unadjusted ? unadjusted + at : nullptr, run, record_doubles, f,
                   keep_exposure && e != value + at, x->base_pricing.keep_negative_exposure != 0);
      if (std::memcmp(&x->date_value, &date, sizeof date) != 0) x->date_value = date;
      i += run - 1;
      continue;
    }
    double* v = value + at;
    double* e = exposure ? exposure + at : v;
    double* xs = extra ? extra + at : nullptr;
    double* u = unadjusted ? unadjusted + at : nullptr;
    double rate = fx_flag && !f.cache && fx_rate ? rate_of(fx_rate, fx_step, i) : 1.0;
    switch (status[i]) {
      case kStatusPriced: {
        double raw = *v;
        double processed_value, processed_exposure = *e;
        if (unsound(raw)) {
          processed_value = processed_exposure = missing_value();
        } else {
          double p = apply_factors(raw, f);
          if (fx_flag) p = is_missing(rate) ? missing_value() : p * rate;
          store_priced(x, p, &processed_value, &processed_exposure);
        }
        *v = processed_value;
        if (keep_exposure && e != v) *e = processed_exposure;
        if (u) *u = raw;
        if (xs) process_extra(x, xs, extra_count, f, fx_flag && !f.cache, rate);
        // Written only when it changes: workers that post-process their slices at once then
        // only read the date the calling task set before them.
        if (std::memcmp(&x->date_value, &date, sizeof date) != 0) x->date_value = date;
        break;
      }
      case kStatusBase:
      case kStatusCaseZero:
      case kStatusDrawZero: {
        const double* source =
            g_skipped_source ? g_skipped_source(con, status[i], first_state + i) : nullptr;
        if (source) {
          copy_from_source(x, source[0], x->exposure ? source + 1 : nullptr, extra_of(x, source),
                           v, e, keep_exposure && e != v, xs, extra_count, u);
        } else if (status[i] == kStatusBase) {
          const double* record0 = reinterpret_cast<const double*>(x->results);
          copy_from_source(x, x->base_pricing.base_case_value, &x->setup.base_exposure,
                           extra_of(x, record0), v, e, keep_exposure && e != v, xs, extra_count,
                           u);
        } else {
          output_internal_error(
              con, "Null Analysis Result found while processing market state prices. Flag 3.");
        }
        break;
      }
      default:
        ++x->base_pricing.invalid_statuses;
        if (con->debug && x->base_pricing.invalid_statuses <= 10)
          xebug("rskexec: %s: invalid iflag=%i at %li.", "process_prices",
                static_cast<int>(status[i]), static_cast<long>(i));
        x->failure = 1;
        break;
    }
  }
  return 0;
}

void output_obs(RSKCON* con, RSKOUTD* d, std::int64_t state, double value, double exposure,
                double unit_value, double local_value, double fx_rate) {
  RSKEXEC* x = con ? con->exec : nullptr;
  OutputRunState* s = output_run_state(con);
  if (!x || !s) return;
  const InstrumentPosition& p = x->setup.position;
  OutputRecord& r = s->record;
  r.value = value;
  r.exposure = exposure;
  r.returned_value = unit_value;
  r.native_value = local_value;
  r.fx_rate = fx_rate;
  OutputInstrument& in = s->instrument;
  in.holding = p.quantity;
  in.short_position = p.short_flag;
  in.al_position = p.sign;
  in.collateral_flag = p.collateral ? 1 : 0;
  in.collateral = p.collateral && !is_missing(exposure) ? -exposure : 0.0;
  std::memcpy(in.currency, p.currency, 3);
  s->state.index = static_cast<std::int32_t>(recorded_state_number(con, state));
  if (d && d->open) (void)rskput(con, d);  // a lost row drops its data set at the close
}

int output_prices(RSKCON* con, int count, double* value, double* exposure, double* unadjusted,
                  int record_doubles, std::int64_t first_state, int fx_flag,
                  const double* fx_rate, std::int64_t fx_step, const unsigned char* status,
                  RSKOUTD* d, bool errors_too) {
  RSKEXEC* x = con ? con->exec : nullptr;
  OutputRunState* s = output_run_state(con);
  if (!x || !s || !value || !status) return 0;
  const bool base_mode = x->base_pricing.base_case_mode != 0;
  const bool to_descriptor = d && d->open && (d->kind == kOutAllpriceV || d->kind == kOutValues);
  // The failed prices go to ERRORS in base-case mode only: the pass of each instrument over
  // its states, most often writing nothing, looks no further.
  RSKOUTD* errors = errors_too && base_mode ? output_descriptor(s, kOutErrors) : nullptr;
  const bool to_errors = errors && errors->open;
  // Nothing to write: only the date a written row would have left behind.
  if (!to_descriptor && !to_errors) {
    if (count > 0) x->date_value = base_mode ? x->base_date_value : x->state_date;
    return 0;
  }
  const Factors f = position_factors(x, true);
  const InstrumentPosition& p = x->setup.position;
  const bool swap_records = !base_mode && to_descriptor && x->results && x->result_record1;
  const std::size_t record_bytes = static_cast<std::size_t>(x->record_size);
  if (swap_records) std::memcpy(x->result_record1, x->results, record_bytes);
  for (int i = 0; i < count; ++i) {
    const std::int64_t at = static_cast<std::int64_t>(i) * record_doubles;
    const std::int64_t state = first_state + i;
    const double state_rate = fx_flag && fx_rate ? rate_of(fx_rate, fx_step, i) : 1.0;
    double rate = state_rate;
    double unit, local, val, exp;
    if (status[i] == kStatusBase) {
      unit = x->setup.base_unit_price;
      local = is_missing(unit) ? missing_value() : apply_factors(unit, f);
      val = is_missing(local) ? missing_value() : local * x->base_pricing.base_fx_rate;
      exp = x->exposure ? x->setup.base_exposure : missing_value();
      rate = x->base_pricing.base_fx_rate;
    } else {
      double raw = unadjusted ? unadjusted[at] : value[at];
      if (unsound(raw)) {
        local = unit = missing_value();
      } else {
        local = apply_factors(raw, f);
        unit = f.cache ? local / p.quantity : raw;
        if (f.cache) {
          if (p.short_flag) unit = -unit;
          if (p.sign < 0) unit = -unit;
        }
        if (f.cache && fx_flag && !is_missing(rate) && rate != 0) {
          local /= rate;
          unit /= rate;
        }
      }
      val = value[at];
      exp = x->exposure && exposure ? exposure[at] : missing_value();
    }
    x->date_value = base_mode ? x->base_date_value : x->state_date;
    if (swap_records && x->results)
      std::memcpy(x->results, reinterpret_cast<unsigned char*>(value + at), record_bytes);
    if (is_missing(val) && to_errors) output_obs(con, errors, state, val, exp, unit, local, rate);
    if (to_descriptor && d->kind == kOutAllpriceV)
      output_obs(con, d, state, val, exp, unit, local, rate);
    else if (to_descriptor)
      output_obs(con, d, state, value[at], exp, unit, local, state_rate);
  }
  if (swap_records) std::memcpy(x->results, x->result_record1, record_bytes);
  return 0;
}

}  // namespace qor
