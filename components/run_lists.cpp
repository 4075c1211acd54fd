// Helpers that the Risk component and the list-method class share for their runs and portfolio
// files.
#include "components/run_lists.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "components/portfolio_lists.h"
#include "engine/filters.h"
#include "engine/instrument_types.h"
#include "engine/names.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/dates.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/pool.h"
#include "records/names.h"
#include "records/run_options.h"
#include "run/portfolio/portfolio_access.h"

namespace qor {

namespace {

// Only the blank character counts here, tabs stay. An all-blank string has to leave before substr,
// which throws when its start is npos.
std::string strip(const std::string& s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The value of a character variable without trailing blanks and zero bytes, in place; empty
// when it starts with a zero byte.
std::string_view value_text(const RSKVAR* v) {
  // The view points into the variable's own storage, so it is good only until that value is
  // changed or released. A null variable or value gives an empty view, which add_instruments
  // relies on when it names a list.
  if (!v || !v->value) return {};
  const char* p = static_cast<const char*>(v->value);
  // The value's own length wins, and the storage size stands in when that length is zero or
  // negative.
  int n = v->value_length > 0 ? v->value_length : v->storage_size;
  if (n <= 0 || p[0] == '\0') return {};
  // Wide fields are mostly padding: eight blanks at a time, then byte by byte.
  constexpr char kBlanks[] = "        ";
  while (n >= 8 && std::memcmp(p + n - 8, kBlanks, 8) == 0) n -= 8;
  while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0')) --n;
  // For AB in a 32-byte blank-padded field, three eight-byte steps bring n from 32 to 8, then six
  // single steps bring it to 2.
  return {p, static_cast<std::size_t>(n)};
}

// v must not be null, since its name is read even when the text is empty. An empty view may carry
// a null pointer, so a literal empty string is passed in its place.
int add_text(SLIST* list, const RSKVAR* v) {
  std::string_view text = value_text(v);
  return slinsc(list, text.empty() ? "" : text.data(), static_cast<int>(text.size()), v->name.text,
                v->name.length, kSlAppend);
}

// The reference kinds and the computed variables are not the file's data; the delta-gamma and
// cash-flow results come as sublists of their own.
bool listed(const RSKVAR* v) {
  if (v->data_type == kTypeNameRef || v->data_type == kTypeIrRef || v->data_type == kTypeFxRef)
    return false;
  if (v->role == kRoleComputed) return false;
  // Without this test these two kinds would reach add_variable, which has no case for them and
  // would log them as unknown.
  return v->storage_type.code != kStoreQuadratic && v->storage_type.code != kStoreCashFlows;
}

// One item of a variable; 0, or 1 when it cannot be appended.
int add_variable(SLIST* list, const RSKVAR* v) {
  switch (v->storage_type.code) {
    case kStoreDouble: {
      // A numeric variable without a value is still listed, as a missing number, so the item is
      // present either way.
      double d = missing_value();
      if (v->value) std::memcpy(&d, v->value, sizeof d);
      return slinsd(list, d, v->name.text, v->name.length, kSlAppend) != 0;
    }
    case kStoreChar:
    case kStoreRefString:
    case kStoreCurString:
      return add_text(list, v) != 0;
    default:
      xebug("rsotdf: unknown stype code %i for %*s.", static_cast<int>(v->storage_type.code),
            static_cast<int>(v->name.length), v->name.text);
      // An unknown storage kind appends nothing and is only logged; the 0 keeps it from counting
      // as a failed item in add_instruments.
      return 0;
  }
}

using PackedFill = int (*)(RSKCON*, SLPOOL*, RSKVAR*, SLIST*, const char*, int);

// A sublist named after var filled by fill; 0, 1 when an item failed, 2 when no list.
int add_packed(RSKCON* con, const InstrumentLists& lists, SLIST* instrument, RSKVAR* var,
               PackedFill fill) {
  // The new list is hung into the instrument's list before it is filled, so when fill fails the
  // sublist stays there with whatever it already received.
  SLIST* packed = nullptr;
  int id = lists.make(lists.context, &packed);
  if (id <= 0) return 2;
  if (slinsl(instrument, id, var->name.text, var->name.length, kSlAppend) != 0) return 1;
  // Every nonzero result of fill becomes 1, because the caller takes 2 to mean that no list could
  // be made and ends the walk on it.
  return fill(con, lists.pool, var, packed, lists.caller,
              static_cast<int>(std::strlen(lists.caller))) != 0
             ? 1
             : 0;
}

}  // namespace

void whole_run(RunOptionsRecord* record, PortfolioEntry* entry, RSKGDS* readers,
               const std::string& portfolio) {
  *record = RunOptionsRecord{};
  record->mode = kRunComplete;
  *entry = PortfolioEntry{};
  entry->analysis_parts = entry->portfolio_parts = 1;
  entry->readers = readers;
  entry->kind = kEntryPortfolioFile;
  // The entry keeps a pointer into portfolio, so that string must outlive the record and stay
  // unchanged. The length is capped at 32: a name of 40 characters is passed as its first 32.
  if (!portfolio.empty()) {
    entry->name = portfolio.data();
    entry->name_length = static_cast<std::int16_t>(std::min<std::size_t>(portfolio.size(), 32));
  }
  // The record points at the caller's entry, so the two must be kept together for as long as the
  // record is used.
  record->entries = entry;
  record->entry_count = 1;
  record->portfolio_file_count = 1;
  record->portfolio_part = record->portfolio_parts = 1;
  record->analysis_part = record->analysis_parts = 1;
  // Both library names are eight bytes of blanks with no terminating zero; blank is how the record
  // says there is none.
  std::memset(record->state_library, ' ', 8);
  std::memset(record->part_library, ' ', 8);
  record->flags[1] = 1;  // a complete run prices a portfolio
}

std::vector<std::string> sublist_names(SLPOOL* pool, const SLIST* list, const char* item) {
  std::vector<std::string> names;
  int id = 0;
  // The sublist is held by id in the list, so slistp has to turn the id into a list pointer before
  // its items can be read.
  if (!list || slgnl(list, item, -1, &id) != 0) return names;
  const SLIST* sub = slistp(pool, id);
  for (int i = 1, n = slnitm(sub); i <= n; ++i) {
    char text[256];
    int length = 0;
    // An item that cannot be read as text is skipped, and the items after it are still taken.
    if (slitmc(sub, i, text, sizeof text, &length) != 0) continue;
    std::string name =
        strip(std::string(text, static_cast<std::size_t>(std::clamp<int>(length, 0, 255))));
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

FilterChain::FilterChain(RSKCON* con, const SLIST* list) {
  // Item positions start at 1. A null list leaves head_ null, which is the empty chain.
  for (int i = 1; list && i <= slnitm(list); ++i) {
    char text[256];
    int length = 0;
    if (slitmc(list, i, text, sizeof text, &length) != 0 || length < 0) continue;
    std::string name =
        strip(std::string(text, static_cast<std::size_t>(std::min<int>(length, sizeof text - 1))));
    // key only borrows the text of name, which lives for this one pass, so it serves the lookup
    // and nothing later.
    NameHead key{};
    key.capacity = key.length = static_cast<std::uint16_t>(name.size());
    key.text = name.data();
    if (!rskwhr(con, &key)) {
      xpslog("ERROR: Filter %*s not found.", static_cast<int>(name.size()), name.data());
      continue;
    }
    auto* node = static_cast<NameListNode*>(xmtaska(sizeof(NameListNode), kPoolCleared));
    if (!node) continue;
    rskname(con, &node->name, name.data(), static_cast<int>(name.size()));
    // Putting each node in front reverses the order: items A, B, C give the chain C, B, A.
    node->next = head_;
    head_ = node;
  }
}

FilterChain::~FilterChain() {
  while (head_) {
    // next must be read before the node is given back, and the size passed must match the one used
    // to allocate it.
    NameListNode* next = head_->next;
    xmtaskf(head_, sizeof(NameListNode));
    head_ = next;
  }
}

int add_instruments(RSKCON* con, RSKTRA* handle, SLIST* out, const InstrumentLists& lists) {
  int failed = 0;
  RSKCLS* type = nullptr;
  // Any nonzero result of rsktra1 ends the walk. An instrument may come without a type, hence the
  // tests of type below.
  while (rsktra1(con, handle, &type) == 0) {
    SLIST* instrument = nullptr;
    int id = lists.make(lists.context, &instrument);
    // Making no list ends the walk at once; instruments appended earlier stay in out.
    if (id <= 0) return 2;
    for (SystemVariable key : {kSysInstType, kSysInstID, kSysInstSource})
      if (const RSKVAR* v = con->system_vars[key]) failed |= add_text(instrument, v) != 0;
    // The |= operator does not short-circuit, so the remaining variables are still appended after
    // one has failed.
    for (VariableListNode* n = type ? type->members_head : nullptr; n; n = n->next)
      if (n->var && listed(n->var)) failed |= add_variable(instrument, n->var);
    if (type && type->quadratic && con->system_vars[kSysQuadValue]) {
      int rc = add_packed(con, lists, instrument, con->system_vars[kSysQuadValue],
                          &add_delta_gamma);
      // The 2 must be caught before it is merged into failed, which holds only 0 or 1. The
      // instrument at hand is then not appended to out.
      if (rc == 2) return 2;
      failed |= rc;
    }
    if (type && type->cash_flows && con->system_vars[kSysCashFlows]) {
      int rc = add_packed(con, lists, instrument, con->system_vars[kSysCashFlows],
                          &add_cash_flow);
      if (rc == 2) return 2;
      failed |= rc;
    }
    // A type name is used at its stored length, while an InstID goes through value_text and loses
    // its padding. With by_type set and no type the name is empty.
    std::string_view name =
        !lists.by_type ? value_text(con->system_vars[kSysInstID])
        : type ? std::string_view(type->name.text, static_cast<std::size_t>(type->name.length))
               : std::string_view();
    // The instrument's list joins out only once its items are in.
    failed |= slinsl(out, id, name.empty() ? "" : name.data(), static_cast<int>(name.size()),
                     kSlAppend) != 0;
  }
  return failed;
}

double list_number(const SLIST* list, const char* name) {
  double value = missing_value();
  if (!list || slgnd(list, name, -1, &value, missing_value()) != 0) return missing_value();
  return value;
}

namespace {

// The host date of year, month and day (ziddmdy), or false when they name no date.
bool host_date(int year, int month, int day, double* date) {
  *date = ziddmdy(month, day, year);
  // No range check is made before this point: month 13 or 30 February parse as digits and are
  // refused here, when the conversion gives a missing value.
  return !is_missing(*date);
}

// A date written 15MAR2024 (any case, one or two day digits) or 2024-03-15.
bool date_of_text(std::string_view t, double* date) {
  // Reads exactly n digits at position at. Signs, blanks and a range past the end are refused, and
  // out is written only on success.
  auto digits = [&](std::size_t at, std::size_t n, int* out) {
    if (at + n > t.size()) return false;
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (t[i] < '0' || t[i] > '9') return false;
      v = v * 10 + (t[i] - '0');
    }
    *out = v;
    return true;
  };
  int year = 0, month = 0, day = 0;
  if (t.size() == 10 && t[4] == '-' && t[7] == '-')
    return digits(0, 4, &year) && digits(5, 2, &month) && digits(8, 2, &day) &&
           host_date(year, month, day, date);
  static constexpr const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                            "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  // The length decides the digits of the day: 5MAR2024 has 8 characters, so day is at 0, month at
  // 1 and year at 4. 15MAR24 has 7 and is refused, as the year needs four digits.
  const std::size_t d = t.size() == 9 ? 2 : t.size() == 8 ? 1 : 0;
  if (d == 0 || !digits(0, d, &day) || !digits(d + 3, 4, &year)) return false;
  for (int m = 0; m < 12; ++m) {
    bool same = true;
    for (int i = 0; i < 3; ++i)
      same = same && std::toupper(static_cast<unsigned char>(t[d + i])) == kMonths[m][i];
    if (same) return host_date(year, m + 1, day, date);
  }
  return false;
}

}  // namespace

bool list_date(const SLIST* list, const char* name, double* date) {
  *date = missing_value();
  const int at = list ? slsrchn(list, name, -1) : 0;
  SLITEM item{};
  // An absent item is no error: the result is true with *date already missing.
  if (at <= 0 || slitem(list, at, &item) != 0) return true;
  if (item.type != kSlChar) {
    *date = list_number(list, name);
    return true;
  }
  char text[64];
  int length = 0;
  // The text must fit with room to spare, so 64 characters or more are refused and not cut.
  if (slitmc(list, at, text, sizeof text, &length) != 0 || length < 0 ||
      length >= static_cast<int>(sizeof text))
    return false;
  std::string_view t(text, static_cast<std::size_t>(length));
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  // A text of blanks alone is treated like an absent item.
  if (t.empty()) return true;
  // A failed conversion has already written to *date, so the missing value is set again before
  // false is returned.
  return date_of_text(t, date) || (*date = missing_value(), false);
}

void list_currency(const SLIST* list, char currency[4]) {
  char text[4];
  int length = 0;
  if (!list || slgnc(list, "CURRENCY", -1, text, sizeof text, &length) != 0) length = 0;
  std::memset(currency, ' ', 3);
  // With length 0 nothing is copied, so text is never read unset. EU gives EU and one blank; the
  // fourth byte of currency takes the zero.
  std::memcpy(currency, text, static_cast<std::size_t>(std::clamp(length, 0, 3)));
  currency[3] = 0;
}

}  // namespace qor
