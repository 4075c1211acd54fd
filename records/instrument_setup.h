// The run's record of instrument set-up, kept in the execution block: the position fields of
// the current instrument, its currency and rate, the reporting currency and the per-family
// message counters. Reset with the execution block at the start of every run.
#pragma once
#include <cstdint>

namespace qor {

struct RSKCUR;
struct RSKFX;

// Message families of instrument set-up: each counts its occasions; occasions 1 to 40 are
// reported, the 41st reports the family's limit note once, later ones only count.
enum SetupFamily {
  kFamilyReferences,      // 1724, 1725, 1727, 1761 (note 1733)
  kFamilyMissingCurves,   // 1993 (note 1736)
  kFamilyNames,           // 1741 (note 1733)
  kFamilyCurrencies,      // 1713, 1717, 1762, 1763 (note 1718)
  kFamilyRateReferences,  // 1737, 1738, 1743, 1766 (note 1739)
  kFamilyMissingRates,    // 1994 (note 1716)
  kFamilyConversion,      // 1711, 1750 (note 1712)
  kSetupFamilies
};

// The run's counters of instrument set-up.
struct SetupCounters {
  std::int32_t family[kSetupFamilies];
  // Non-optional references without a target that were bound to the constant 1.0.
  std::int32_t missing_targets;
};

// The instrument position fields that pricing reads.
struct InstrumentPosition {
  double quantity;
  std::int32_t missing;
  std::int32_t short_flag;
  std::int32_t sign;
  std::int32_t collateral;
  // The instrument currency: its code (blank when none), its entry, the rate from the
  // reporting currency, that rate's value cell and its market-state offset (-1 when none).
  char currency[3];
  RSKCUR* currency_entry;
  RSKFX* rate;
  double* rate_value;
  std::int32_t rate_offset;
};

// What instrument set-up keeps for a run.
struct InstrumentSetup {
  InstrumentPosition position;
  SetupCounters counters;
  // The run's reporting currency (blank code and no entry when the run has none).
  char reporting[3];
  RSKCUR* reporting_entry;
  // Some priced method converts foreign-currency values: the spot rates are flagged too.
  unsigned char foreign_currency;
  // The run buckets cash flows by cut points (the instrument currency then stays its own).
  unsigned char cash_flow_buckets;
  // The name of the portfolio-file object whose instruments are flagged and set up (for the
  // messages; set when the file is opened).
  const char* file_name;
  std::int32_t file_name_length;
  // The base value measures of the current instrument that a failed set-up makes missing.
  double base_exposure;
  double base_unit_price;
};

}  // namespace qor
