// Setting the current instrument up for pricing: its position fields, its currency and the
// resolution of its references, with the per-family message counters of a run.
#pragma once
#include <cstdint>
#include <functional>

namespace qor {

struct RSKCON;
struct RSKCUR;
struct RSKFX;
struct RSKVAR;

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

constexpr int kFamilyReportLimit = 40;
constexpr int kReferenceKeyMax = 128;
// Holdings outside [-kHoldingBound, kHoldingBound] are no sound quantity.
constexpr double kHoldingBound = 1.934281311e23;

// The run's counters of instrument set-up.
struct SetupCounters {
  std::int32_t family[kSetupFamilies];
  // Non-optional references without a target that were bound to the constant 1.0.
  std::int32_t missing_targets;
};

// Counts an occasion of the family; true when its message is to be issued. The 41st occasion
// issues the family's limit note instead.
bool family_occasion(SetupCounters* counters, SetupFamily family);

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

// Quantity 1, no flags, sign 1, no instrument currency.
void reset_position(InstrumentPosition* position);
// Holding: missing or outside the bounds marks the position missing with quantity 0.
void set_holding(InstrumentPosition* position, double holding);
// ShortPosition and Collateral: a value that is not missing sets the flag to 1 when nonzero.
void set_short_position(InstrumentPosition* position, double value);
void set_collateral(InstrumentPosition* position, double value);
// ALPosition: a value that is not missing, truncated toward zero, gives the sign.
void set_al_position(InstrumentPosition* position, double value);

// The key of a reference: the first value without trailing blanks (empty when it starts with
// a blank or a zero byte), then, with a second value, ":" and the second likewise. The key
// (cut to 128 characters) goes to out (room for 129 bytes); the result is the full length.
int reference_key(const char* first, int first_length, const char* second, int second_length,
                  char* out);

// What resolving one reference needs: its descriptor name, the instrument's type and id (for
// the messages), the variable, its key values and the target lookup.
struct ReferenceQuery {
  const char* reference_name;
  const char* type_name;
  const char* inst_id;
  const char* variable_name;
  bool has_variables;     // the reference and name variables exist
  bool has_table;         // the reference variable has a target table
  bool optional;          // role 70
  const char* first;      // first name value and its length
  int first_length;
  const char* second;     // second name value (null when the reference has none)
  int second_length;
  std::function<RSKVAR*(const char* key, int length)> lookup;
};

// Resolves one reference: *target is the object found, the constant variable 1.0 for a
// non-optional reference without a target (message 598/1728 for the first of the run, every
// one counted), or null for an optional one. 0, or 1 after a reference-family message.
int resolve_reference(SetupCounters* counters, const ReferenceQuery& query, RSKVAR* constant_one,
                      RSKVAR** target);

// The instrument currency from the currency variable's value: unknown gives 598/1713 in the
// currency family, the reporting currency instead, the missing-position flag and 1; equal to
// the reporting currency: no rate and offset -1. reporting null: no instrument currency.
int instrument_currency(RSKCON* con, SetupCounters* counters, InstrumentPosition* position,
                        const char* value, const char* reporting, const char* type_name,
                        const char* inst_id);

// At the end of a run: a note with the number of references bound to the constant 1.0, when
// there were any.
void report_missing_targets(const SetupCounters* counters);

}  // namespace qor
