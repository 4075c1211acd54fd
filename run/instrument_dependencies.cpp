// Instrument set-up for pricing: position fields, instrument currency and references. Problems
// are reported through per-family counters so that a large portfolio gives at most 40
// messages of a kind and one limit note.
#include "run/instrument_dependencies.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "engine/currencies.h"
#include "host/log.h"
#include "host/missing.h"

namespace qor {

namespace {

// Indexed by SetupFamily, so the entries must stay in the enum's order. A family added without an
// entry here would get note number 0.
constexpr int kLimitNotes[kSetupFamilies] = {1733, 1736, 1733, 1718, 1739, 1716, 1712};

// Length of a key value: empty when it starts with a blank or a zero byte, else without
// trailing blanks (and without anything from a zero byte on).
int value_length(const char* text, int length) {
  // A leading blank empties the whole value even when text follows it: " AB" has length 0.
  if (!text || length <= 0 || text[0] == ' ' || text[0] == 0) return 0;
  // The zero byte is looked for first and blanks are trimmed after it: "AB", two blanks, a zero
  // byte and "X" stop at 4 and trim to 2.
  int n = 0;
  while (n < length && text[n] != 0) ++n;
  while (n > 0 && text[n - 1] == ' ') --n;
  return n;
}

}  // namespace

bool family_occasion(SetupCounters* counters, SetupFamily family) {
  // Counts before comparing, so suppressed occasions are counted too. Callers log only on true,
  // which keeps the count and the messages in step.
  int n = ++counters->family[family];
  if (n <= kFamilyReportLimit) return true;
  if (n == kFamilyReportLimit + 1) xpmlog(598, kLimitNotes[family], kFamilyReportLimit);
  return false;
}

void reset_position(InstrumentPosition* position) {
  position->quantity = 1.0;
  position->missing = 0;
  position->short_flag = 0;
  position->sign = 1;
  position->collateral = 0;
  // The code field has no terminating zero; it is always handled as exactly three characters.
  std::memset(position->currency, ' ', sizeof position->currency);
  position->currency_entry = nullptr;
  position->rate = nullptr;
  position->rate_value = nullptr;
  position->rate_offset = -1;
}

void set_holding(InstrumentPosition* position, double holding) {
  // NaN fails both comparisons and is no quantity either.
  if (is_missing(holding) || !(holding >= -kHoldingBound && holding <= kHoldingBound)) {
    // No setter clears this mark again, so reset_position has to run before the next instrument's
    // holding is set.
    position->missing = 1;
    position->quantity = 0.0;
    return;
  }
  position->quantity = holding;
}

void set_short_position(InstrumentPosition* position, double value) {
  if (!is_missing(value)) position->short_flag = value != 0.0 ? 1 : 0;
}

void set_collateral(InstrumentPosition* position, double value) {
  if (!is_missing(value)) position->collateral = value != 0.0 ? 1 : 0;
}

void set_al_position(InstrumentPosition* position, double value) {
  if (is_missing(value) || std::isnan(value)) return;
  // Fractions are dropped, so -2.9 gives -2 and 0.7 gives a sign of 0.
  double t = std::trunc(value);
  // A sign beyond the 32-bit range keeps its direction.
  if (t > 2147483647.0) t = 2147483647.0;
  // Both limits are applied before the cast, because converting a double outside the integer's
  // range is undefined.
  if (t < -2147483648.0) t = -2147483648.0;
  position->sign = static_cast<std::int32_t>(t);
}

int reference_key(const char* first, int first_length, const char* second, int second_length,
                  char* out) {
  int a = value_length(first, first_length);
  // The total counts the uncut key, which lets the caller detect truncation. "AB  " with "C" gives
  // "AB:C" and 4; an empty second value still adds the colon, a null one does not.
  int total = a;
  int b = 0;
  if (second) {
    b = value_length(second, second_length);
    total += 1 + b;
  }
  int at = 0;
  // Stops at kReferenceKeyMax characters, leaving the last byte of out for the terminating zero.
  auto put = [&](const char* text, int n) {
    for (int i = 0; i < n && at < kReferenceKeyMax; ++i) out[at++] = text[i];
  };
  put(first, a);
  if (second) {
    put(":", 1);
    put(second, b);
  }
  out[at] = 0;
  return total;
}

int resolve_reference(SetupCounters* counters, const ReferenceQuery& q, RSKVAR* constant_one,
                      RSKVAR** target) {
  *target = nullptr;
  if (!q.has_variables) {
    if (family_occasion(counters, kFamilyReferences))
      xpmlog(598, 1724, q.type_name, q.inst_id, q.reference_name);
    return 1;
  }
  if (!q.has_table) {
    if (family_occasion(counters, kFamilyReferences))
      xpmlog(598, 1727, q.type_name, q.inst_id, q.reference_name, q.variable_name);
    return 1;
  }
  char key[kReferenceKeyMax + 1];
  int length = reference_key(q.first, q.first_length, q.second, q.second_length, key);
  // Checked before the lookup, since a cut key could match a different object. The message shows
  // the cut key.
  if (length > kReferenceKeyMax) {
    if (family_occasion(counters, kFamilyReferences))
      xpmlog(598, 1725, q.type_name, q.inst_id, q.reference_name, kReferenceKeyMax, key);
    return 1;
  }
  // An empty lookup function counts as finding nothing.
  RSKVAR* found = q.lookup ? q.lookup(key, length) : nullptr;
  // Success with a null target, so callers must test the target as well as the result.
  if (!found && q.optional) return 0;
  if (!found) {
    // Pricing goes on with the constant 1.0; the run says so once and counts every binding.
    if (counters->missing_targets++ == 0)
      xpmlog(598, 1728, q.reference_name, length, key, q.variable_name);
    *target = constant_one;
    return 0;
  }
  *target = found;
  return 0;
}

int instrument_currency(RSKCON* con, SetupCounters* counters, InstrumentPosition* position,
                        const char* value, const char* reporting, const char* type_name,
                        const char* inst_id) {
  if (!reporting) return 0;
  RSKCUR* report_entry = rskcur(con, reporting);
  // Copies three characters without looking for an end, so reporting must hold at least three.
  auto take_reporting = [&] {
    std::memcpy(position->currency, reporting, 3);
    position->currency_entry = report_entry;
    position->rate = nullptr;
    position->rate_value = nullptr;
    position->rate_offset = -1;
  };
  if (!value) {
    take_reporting();
    return 0;
  }
  // The fourth byte stays zero and terminates the code for the lookup and the message.
  char code[4] = {};
  for (int i = 0; i < 3; ++i)
    code[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(value[i])));
  RSKCUR* entry = rskcur(con, code);
  if (!entry) {
    if (family_occasion(counters, kFamilyCurrencies))
      xpmlog(598, 1713, 3, code, type_name, inst_id, 3, reporting);
    take_reporting();
    // Must follow take_reporting, which fills the code in: the entry stays the reporting
    // currency's while the code goes blank.
    std::memset(position->currency, ' ', 3);
    position->missing = 1;
    return 1;
  }
  std::memcpy(position->currency, code, 3);
  position->currency_entry = entry;
  // Entries are compared by address, not by code. For a different currency the rate fields are
  // left as they were.
  if (entry == report_entry) {
    position->rate = nullptr;
    position->rate_value = nullptr;
    position->rate_offset = -1;
  }
  return 0;
}

void report_missing_targets(const SetupCounters* counters) {
  if (counters->missing_targets > 0) xpmlog(598, 1729, counters->missing_targets);
}

}  // namespace qor
