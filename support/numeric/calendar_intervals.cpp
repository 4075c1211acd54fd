// The interval name parser: turns a name such as MONTH, DTHOUR2, YEAR.4 or WEEKDAY17W3.2 into
// the fixed interval record that every other interval service works on.
#include "support/numeric/calendar_intervals.h"

#include <cstring>

namespace qor {
namespace {

constexpr int kMaxNameLength = 21;
constexpr int kLetterRoom = 16;  // no accepted name has more than 13 letters
constexpr long kMaxNumber = 32767;

struct NameEntry {
  const char* name;
  std::uint8_t code;
};

constexpr NameEntry kNames[] = {
    {"OBS", kIntObs},
    {"SECOND", kIntSecond},       {"SECONDS", kIntSecond},       {"SEC", kIntSecond},
    {"MINUTE", kIntMinute},       {"MINUTES", kIntMinute},       {"MIN", kIntMinute},
    {"HOUR", kIntHour},           {"HOURS", kIntHour},           {"HOURLY", kIntHour},
    {"HR", kIntHour},
    {"DAY", kIntDay},             {"DAYS", kIntDay},             {"DAILY", kIntDay},
    {"WEEKDAY", kIntWeekday},     {"WEEKDAYS", kIntWeekday},
    {"WEEK", kIntWeek},           {"WEEKS", kIntWeek},           {"WEEKLY", kIntWeek},
    {"TENDAY", kIntTenday},
    {"SEMIMONTH", kIntSemimonth}, {"SEMIMONTHS", kIntSemimonth}, {"SEMIMONTHLY", kIntSemimonth},
    {"SEMIMON", kIntSemimonth},
    {"MONTH", kIntMonth},         {"MONTHS", kIntMonth},         {"MONTHLY", kIntMonth},
    {"MON", kIntMonth},
    {"QTR", kIntQtr},             {"QTRS", kIntQtr},             {"QTRLY", kIntQtr},
    {"QUARTER", kIntQtr},         {"QUARTERS", kIntQtr},         {"QUARTERLY", kIntQtr},
    {"SEMIYEAR", kIntSemiyear},   {"SEMIYEARS", kIntSemiyear},   {"SEMIYEARLY", kIntSemiyear},
    {"SEMIYR", kIntSemiyear},     {"SEMIANNUAL", kIntSemiyear},  {"SEMIANN", kIntSemiyear},
    {"YEAR", kIntYear},           {"YEARS", kIntYear},           {"YEARLY", kIntYear},
    {"YR", kIntYear},             {"ANNUAL", kIntYear},          {"ANNUALLY", kIntYear},
    {"ANNUALS", kIntYear},
};

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::uint8_t lookup_code(const char* letters, int count) {
  for (const auto& e : kNames)
    if (static_cast<int>(std::strlen(e.name)) == count && std::memcmp(e.name, letters, count) == 0)
      return e.code;
  return 0;
}

// Shift units per multi-interval: a shift may not exceed this times the multiplier.
int shift_units(std::uint8_t code) {
  switch (code) {
    case kIntWeek: return 7;
    case kIntQtr: return 3;
    case kIntSemiyear: return 6;
    case kIntYear: return 12;
    default: return 1;
  }
}

// Value of the digits text[from, to), saturated just above kMaxNumber; -1 when there are none.
long read_digits(const char* text, int from, int to) {
  if (from >= to) return -1;
  long v = 0;
  for (int i = from; i < to; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > kMaxNumber) return kMaxNumber + 1;
  }
  return v;
}

// The multiplier and shift written in text[from, len) with the dot at `dot` (or -1).
// Returns 0, 1 (multiplier too large) or 2 (bad shift); *shift is 0 when none was written.
int read_number_part(const char* text, int from, int len, int dot, long* mult, long* shift) {
  int mult_end = dot >= 0 ? dot : len;
  long m = read_digits(text, from, mult_end);
  if (m > kMaxNumber) return 1;
  *mult = m < 1 ? 1 : m;
  *shift = 0;
  if (dot >= 0) {
    long s = read_digits(text, dot + 1, len);
    if (s == -1) return 0;
    if (s < 1 || s > kMaxNumber) return 2;
    *shift = s;
  }
  return 0;
}

// Weekend days written as digits text[from, to) before the W; 0 or 102.
int read_weekend(const char* text, int from, int to, ZINTERVAL* rec) {
  int count = to - from;
  if (count < 1 || count > 6) return 102;
  for (int i = from; i < to; ++i) {
    int day = text[i] - '0';
    if (day < 1 || day > 7) return 102;
    rec->weekend[day - 1] = 1;
  }
  int work = 7;
  for (auto flag : rec->weekend) work -= flag;
  if (work < 1) return 102;
  rec->workdays = static_cast<std::uint8_t>(work);
  return 0;
}

}  // namespace

int zintstr(const char* text, int length, ZINTERVAL* rec) {
  if (text == nullptr || rec == nullptr) return 1001;
  int len = length < 0 ? static_cast<int>(std::strlen(text)) : length;
  if (len < 1 || len > kMaxNameLength) return 101;

  std::memset(rec, 0, sizeof *rec);
  rec->namelen = static_cast<std::int16_t>(len);
  std::memcpy(rec->name, text, len);
  rec->mult = 1;

  // The letter part. A W closing a run of letters is the weekend marker, not a letter of the
  // name (no name ends in W): WEEKDAYW is WEEKDAY with an empty weekend list.
  int nletters = 0;
  while (nletters < len && is_letter(text[nletters])) ++nletters;
  if (nletters > 2 && upper(text[nletters - 1]) == 'W') --nletters;

  int dot = -1, wpos = -1;
  for (int i = nletters; i < len; ++i) {
    char c = text[i];
    if (c == '.') {
      if (dot >= 0) return 102;
      dot = i;
    } else if (c == 'W' || c == 'w') {
      if (wpos >= 0 || dot >= 0) return 102;
      wpos = i;
    } else if (!is_digit(c)) {
      return 102;
    }
  }

  long mult = 1, shift = 0;
  if (nletters == 0) {  // an observation number
    if (wpos >= 0) return 102;
    int rc = read_number_part(text, 0, len, dot, &mult, &shift);
    if (rc != 0) return rc;
    if (shift != 0) return 2;
    rec->kind = 'o';
    rec->code = kIntObs;
    rec->mult = static_cast<std::int32_t>(mult);
    return 0;
  }

  char letters[kLetterRoom];
  int first = 0;
  if (nletters > kLetterRoom) return 103;
  for (int i = 0; i < nletters; ++i) letters[i] = upper(text[i]);
  if (nletters > 1 && letters[0] == 'D' && letters[1] == 'T') {
    first = 2;
    rec->kind = 's';
  } else if (nletters > 1 && letters[0] == 'T' && letters[1] != 'E') {
    first = 1;
    rec->kind = 's';
  }
  if (nletters - first < 2) return 103;
  std::uint8_t code = lookup_code(letters + first, nletters - first);
  if (code == 0) return 103;
  rec->code = code;
  if (rec->kind == 0) rec->kind = code == kIntObs ? 'o' : code < kIntDay ? 's' : 'd';

  int number_from = nletters;
  if (code == kIntWeekday) {
    if (wpos < 0) {
      rec->weekend[0] = rec->weekend[6] = 1;
      rec->workdays = 5;
    } else {
      if (read_weekend(text, nletters, wpos, rec) != 0) return 102;
      number_from = wpos + 1;
    }
  } else if (wpos >= 0) {
    return 102;
  }
  if (number_from >= len) return 0;

  int rc = read_number_part(text, number_from, len, dot, &mult, &shift);
  if (rc != 0) return rc;
  rec->mult = static_cast<std::int32_t>(mult);
  if (shift > static_cast<long>(shift_units(code)) * mult) return 2;
  rec->shift = shift == 0 ? 0 : static_cast<std::int32_t>(shift - 1);
  return 0;
}

}  // namespace qor
