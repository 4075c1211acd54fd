// The delta-gamma and cash-flow sublists of an instrument, the variables of the portfolio data
// set formats and the distinct values of a variable in a portfolio file.
#include "components/portfolio_lists.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "components/variable_lists.h"
#include "engine/data_sources.h"
#include "engine/instrument_types.h"
#include "engine/portfolio_objects.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/run_routines.h"
#include "engine/variables.h"
#include "working/working_memory.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/missing.h"
#include "records/execution_block.h"
#include "run/portfolio/portfolio_access.h"

namespace qor {

namespace {

// Copies the eight bytes instead of casting the pointer, because an offset into a packed buffer
// need not be aligned for a double. The caller must have ruled out a null buffer.
double number_at(const unsigned char* buffer, std::int64_t offset) {
  double v;
  std::memcpy(&v, buffer + offset, sizeof v);
  return v;
}

// The size field of a packed variable, truncated toward zero (0 when it is no number).
double size_field(const RSKVAR* var) {
  return std::isfinite(var->dimension) ? std::trunc(var->dimension) : 0.0;
}

// A new sublist of pool appended to list under name; null after 598/113 (the routine's name and
// its length, code) when it cannot be made, or when it cannot be appended.
SLIST* sublist(SLPOOL* pool, SLIST* list, const char* name, int code, const char* routine) {
  SLIST* made = nullptr;
  int id = slnewl(pool, 0, &made);
  if (id <= 0 || !made) {
    xpmlog(598, 113, code, routine);
    return nullptr;
  }
  // Until this insertion succeeds nothing refers to the new list, so on failure it is given back
  // here. After success it is reached through list, and callers do not free it themselves.
  if (slinsl(list, id, name, -1, kSlAppend) != 0) {
    slfree(pool, id, kSlWithSublists);
    return nullptr;
  }
  return made;
}

// The count item of a packed buffer, within [0, capacity].
std::int32_t packed_count(const unsigned char* buffer, std::int32_t capacity) {
  // The count is the first four bytes of the buffer, and a null buffer counts as 0. With a
  // capacity of 8, a stored 12 gives 8 and a stored -3 gives 0. The loops of the callers run to
  // this number, so the clamp bounds what they read.
  std::int32_t n = 0;
  if (buffer) std::memcpy(&n, buffer, 4);
  return std::clamp(n, 0, std::max(capacity, 0));
}

}  // namespace

// The clamped count decides the layout, and all reads go through the offsets the layout gives. A
// null buffer forces n to 0, so the loops below never touch b when it is null; only BASEVALUE
// needs its own test.
int add_delta_gamma(RSKCON* con, SLPOOL* pool, RSKVAR* var, SLIST* list, const char*, int) {
  const auto* b = static_cast<const unsigned char*>(var ? var->value : nullptr);
  std::int32_t n = packed_count(b, con->exec ? con->exec->dg_factors : 0);
  DeltaGammaLayout d = delta_gamma_layout(n);
  int failed = 0;
  // The scalars are tried together and checked once, before any sublist is made, so they come
  // ahead of the sublists in list.
  failed |= slinsd(list, n, "DIMENSION", -1, kSlAppend);
  failed |= slinsd(list, var ? size_field(var) : 0.0, "MAX", -1, kSlAppend);
  failed |= slinsd(list, b ? number_at(b, d.base) : missing_value(), "BASEVALUE", -1, kSlAppend);
  if (failed) return 1;
  // Each sublist is made only if the one before it was, so a non-null gammas proves that all four
  // exist. Sublists already appended stay in list when a later one fails.
  SLIST* names = sublist(pool, list, "NAMES", 15, "add_delta_gamma");
  SLIST* centers = names ? sublist(pool, list, "CENTERS", 15, "add_delta_gamma")
                         : nullptr;
  SLIST* deltas = centers ? sublist(pool, list, "DELTAS", 15, "add_delta_gamma")
                          : nullptr;
  SLIST* gammas = deltas ? sublist(pool, list, "GAMMAS", 15, "add_delta_gamma")
                         : nullptr;
  if (!gammas) return 1;
  for (std::int32_t i = 0; i < n; ++i) {
    // Entries are 40 bytes apart and the name takes at most the first 32, so the entry at i = 2
    // starts 80 bytes in. A name that begins with a blank or a zero byte is given length 0.
    const char* cell = reinterpret_cast<const char*>(b + d.entries + 40 * i);
    int length = 0;
    if (cell[0] != '\0' && cell[0] != ' ') {
      length = 32;
      while (length > 0 && (cell[length - 1] == ' ' || cell[length - 1] == '\0')) --length;
    }
    // A factor with an empty name still gets its item, so the same position in NAMES, CENTERS and
    // DELTAS belongs to the same factor.
    failed |= slinsc(names, cell, length, nullptr, 0, kSlAppend);
    failed |= slinsd(centers, number_at(b, d.centres + 8 * i), nullptr, 0, kSlAppend);
    failed |= slinsd(deltas, number_at(b, d.first + 8 * i), nullptr, 0, kSlAppend);
  }
  // Factor i holds i numbers of the lower triangle: n(n+1)/2 in all.
  for (std::int64_t k = 0; k < static_cast<std::int64_t>(n) * (n + 1) / 2; ++k)
    failed |= slinsd(gammas, number_at(b, d.second + 8 * k), nullptr, 0, kSlAppend);
  // A failed insertion does not stop the loops, so after 1 the sublists may be partly filled.
  return failed ? 1 : 0;
}

int add_cash_flow(RSKCON* con, SLPOOL* pool, RSKVAR* var, SLIST* list, const char*, int) {
  // Works as add_delta_gamma does: a null buffer gives n = 0, and the loop that reads b is then
  // skipped.
  const auto* b = static_cast<const unsigned char*>(var ? var->value : nullptr);
  std::int32_t n = packed_count(b, con->exec ? con->exec->cf_count : 0);
  CashFlowLayout l = cash_flow_layout(n);
  int failed = 0;
  failed |= slinsd(list, n, "DIMENSION", -1, kSlAppend);
  failed |= slinsd(list, var ? size_field(var) : 0.0, "MAX", -1, kSlAppend);
  // The base value is the first amount, so it exists only when there is at least one flow;
  // otherwise the item is a missing value.
  failed |= slinsd(list, b && n > 0 ? number_at(b, l.amounts) : missing_value(), "BASEVALUE", -1,
                   kSlAppend);
  if (failed) return 1;
  SLIST* currencies = sublist(pool, list, "CURRENCIES", 13, "add_cash_flow");
  SLIST* dates = currencies ? sublist(pool, list, "DATES", 13, "add_cash_flow")
                            : nullptr;
  SLIST* values = dates ? sublist(pool, list, "VALUES", 13, "add_cash_flow")
                        : nullptr;
  if (!values) return 1;
  for (std::int32_t i = 0; i < n; ++i) {
    // Currency codes lie three bytes apart with no terminator, hence the explicit length. For i =
    // 2 the code is at 6 bytes and the date and amount at 16 bytes into their own areas.
    failed |= slinsc(currencies, reinterpret_cast<const char*>(b + l.currencies + 3 * i), 3,
                     nullptr, 0, kSlAppend);
    failed |= slinsd(dates, number_at(b, l.dates + 8 * i), nullptr, 0, kSlAppend);
    failed |= slinsd(values, number_at(b, l.amounts + 8 * i), nullptr, 0, kSlAppend);
  }
  return failed ? 1 : 0;
}

// ---- The variables of the portfolio data set formats ----

namespace {

// The text of an unnamed character item (empty when it is none).
std::string item_text(const SLIST* list, int position) {
  char buf[1024];
  int length = 0;
  if (slitmc(list, position, buf, sizeof buf, &length) != 0 || length < 0) return {};
  // The reported length is cut to 1023 so that the copy stays inside buf.
  return std::string(buf, static_cast<std::size_t>(std::min<int>(length, sizeof buf - 1)));
}

// Inserts an unnamed text in ascending order, once; 1 when the insertion failed, else 0.
int insert_text(SLIST* list, const std::string& text) {
  // Positions count from 1, and count + 1 appends. Inserting B into A, C passes A, stops at C and
  // inserts at 2. Stopping at the first greater text finds duplicates only if the list is already
  // sorted, so a list filled here must start empty or in order.
  int count = slnitm(list);
  int at = count + 1;
  for (int i = 1; i <= count; ++i) {
    std::string here = item_text(list, i);
    if (here == text) return 0;
    if (text < here) {
      at = i;
      break;
    }
  }
  return slinsc(list, text.data(), static_cast<int>(text.size()), nullptr, 0, at) == 0 ? 0 : 1;
}

// Inserts an unnamed number in ascending order, once.
void insert_number(SLIST* list, double value) {
  int count = slnitm(list);
  int at = count + 1;
  for (int i = 1; i <= count; ++i) {
    double here = 0;
    // An item that does not read as a number is passed over and takes no part in the ordering.
    if (slgetnv(list, i, &here) != 0) continue;
    if (here == value) return;
    if (value < here) {
      at = i;
      break;
    }
  }
  (void)slinsd(list, value, nullptr, 0, at);  // an insertion into a list it holds cannot fail
}

RSKVAR* variable_named(RSKCON* con, const char* name) {
  // The head only borrows the characters of name, so name must outlive the lookup.
  NameHead head{0, static_cast<std::uint16_t>(std::strlen(name)), const_cast<char*>(name)};
  return rskvar(con, &head);
}

// When the lookup gives null, add_one_var does nothing and answers 0, so the name is left out
// without counting as a failure.
int add_named(RSKCON* con, const char* name, const PdsLists& lists) {
  return add_one_var(variable_named(con, name), lists);
}

// The optional variables of Simple, Cash_Flow and Quadratic: the type's own variables in its
// order; without a type the instrument-information system variables other than the two keys,
// then every instrument variable. The failed insertions.
int optional_vars(RSKCON* con, RSKCLS* type, const PdsLists& lists) {
  int failed = 0;
  if (type) {
    for (VariableListNode* n = type->members_head; n; n = n->next)
      failed += add_one_var(n->var, lists);
    return failed;
  }
  // The keys are told apart by pointer, not by name. Listing them is left to the required part of
  // each format.
  const RSKVAR* id = con->system_vars[kSysInstID];
  const RSKVAR* kind = con->system_vars[kSysInstType];
  for_each_variable(con, [&](RSKVAR* v) {
    if (v->kind == kKindSystem && v->role == kRoleInstInfo && v != id && v != kind)
      failed += add_one_var(v, lists);
  });
  for_each_variable(con, [&](RSKVAR* v) {
    if (v->kind == kKindInstrument) failed += add_one_var(v, lists);
  });
  return failed;
}

}  // namespace

int add_one_var(const RSKVAR* var, const PdsLists& lists) {
  if (!var) return 0;
  std::string name(var->name.text, var->name.length);
  int storage = var->storage_type.code;
  // A name goes into at most one of num and chr, and any other storage type reaches only all. One
  // variable can therefore add at most 2 to the count of failures.
  int failed = 0;
  if (storage == kStoreDouble) failed += insert_text(lists.num, name);
  if (storage == kStoreChar || storage == kStoreCurString) failed += insert_text(lists.chr, name);
  return failed + insert_text(lists.all, name);
}

int simple_ds_vars(RSKCON* con, RSKCLS* type, int selection, const PdsLists& lists) {
  int failed = 0;
  // The selection is a bit mask, so kPdsBoth (3) runs both parts. InstType is required here only
  // when the caller gives no type, unlike in the other formats, which list it either way.
  if (selection & kPdsRequired) {
    if (!type) failed += add_named(con, "InstType", lists);
    failed += add_named(con, "InstID", lists);
  }
  if (selection & kPdsOptional) failed += optional_vars(con, type, lists);
  return failed;
}

int cashflows_ds_vars(RSKCON* con, RSKCLS* type, int selection, const PdsLists& lists) {
  int failed = 0;
  if (selection & kPdsRequired)
    for (const char* name : {"InstType", "InstID", "_CFDATE_", "_CFCUR_", "_CFAMNT_"})
      failed += add_named(con, name, lists);
  if (selection & kPdsOptional) failed += optional_vars(con, type, lists);
  return failed;
}

int dg_ds_vars(RSKCON* con, RSKCLS* type, int selection, const PdsLists& lists) {
  int failed = 0;
  if (selection & kPdsRequired)
    for (const char* name : {"InstType", "InstID", "_Type_", "_Name_", "_Value_"})
      failed += add_named(con, name, lists);
  // The scalar factors below belong to the optional part, so a request for required variables
  // alone ends here.
  if (!(selection & kPdsOptional)) return failed;
  failed += optional_vars(con, type, lists);
  const RSKVAR* date = con->system_vars[kSysDate];
  for_each_variable(con, [&](RSKVAR* v) {
    if (v->kind == kKindFactor && v->data_type != kTypeArray && v != date &&
        !(v->name.length == 6 && std::memcmp(v->name.text, "_date_", 6) == 0))
      failed += add_one_var(v, lists);
  });
  return failed;
}

// This format has no optional part: a selection of kPdsOptional alone adds nothing and answers 0.
int sparse_ds_vars(RSKCON* con, RSKCLS*, int selection, const PdsLists& lists) {
  int failed = 0;
  if (selection & kPdsRequired)
    for (const char* name : {"InstType", "InstID", "_Type_", "_Name_", "_NValue_", "_CValue_"})
      failed += add_named(con, name, lists);
  return failed;
}

int pds_format_vars(RSKCON* con, int format, RSKCLS* type, int selection, const PdsLists& lists) {
  switch (format) {
    case kFormatSimple: return simple_ds_vars(con, type, selection, lists);
    case kFormatSparse: return sparse_ds_vars(con, type, selection, lists);
    case kFormatCashFlow: return cashflows_ds_vars(con, type, selection, lists);
    // Every code other than the three above lands here, so an unknown code is not reported as an
    // error.
    default: return dg_ds_vars(con, type, selection, lists);
  }
}

// ---- The values of a variable in a portfolio file ----

namespace {

// Adds the current instrument's value of v; 0, or 1 for an unknown storage type.
int add_value(const RSKVAR* v, SLIST* list) {
  int storage = v->storage_type.code;
  if (storage == kStoreDouble) {
    // An instrument without a value adds nothing and is no failure; the same holds for a missing
    // number and for a text of blanks only.
    if (!v->value) return 0;
    double d;
    std::memcpy(&d, v->value, sizeof d);
    if (!is_missing(d)) insert_number(list, d);
    return 0;
  }
  if (storage == kStoreChar || storage == kStoreRefString || storage == kStoreCurString) {
    if (!v->value) return 0;
    const char* p = static_cast<const char*>(v->value);
    // The current length is used when it is positive, else the full storage size; the trimming
    // then drops the padding.
    int n = v->value_length > 0 ? v->value_length : v->storage_size;
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0')) --n;
    if (n > 0) insert_text(list, std::string(p, static_cast<std::size_t>(n)));
    return 0;
  }
  xebug("rsocls: unknown stype %i for %*s.", storage, static_cast<int>(v->name.length),
        v->name.text);
  return 1;
}

}  // namespace

int get_value(RSKCON* con, const char* file_name, int file_length, const char* var_name,
              int var_length, SLIST* list) {
  NameHead file{0, static_cast<std::uint16_t>(std::clamp(file_length, 0, 0xFFFF)),
                const_cast<char*>(file_name)};
  if (!rsktdf(con, &file) || !con->exec) return 1;
  // rskmemf runs even when one of these calls fails, because the first may have succeeded before
  // the second did not.
  if (rskmem0(con) != 0 || rskmem1(con) != 0) {
    rskmemf(con);
    return 1;
  }
  RSKTRA handle{};
  if (rsktrao(con, &handle, &file, 'I') != 0) {
    rskmemf(con);
    return 1;
  }
  NameHead name{0, static_cast<std::uint16_t>(std::clamp(var_length, 0, 0xFFFF)),
                const_cast<char*>(var_name)};
  RSKVAR* var = rskvar(con, &name);
  // An unknown variable skips the loop but not the clean-up, since the file is already open at
  // this point.
  int result = var ? 0 : 1;
  // The two key variables are read directly for every instrument. Any other name is resolved again
  // for each instrument through its type, which rsktra1 sets.
  bool key = var && (var == con->system_vars[kSysInstType] || var == con->system_vars[kSysInstID]);
  RSKCLS* type = nullptr;
  while (result == 0) {
    int rc = rsktra1(con, &handle, &type);
    // The end of the file is also a nonzero code, so it must be tested before the fault check.
    if (rc == kPfEnd) break;
    if (rc != 0) {
      result = 1;
      break;
    }
    const RSKVAR* v = key ? var : rskvc(con, type, &name);
    // An unknown storage type makes result 1, which ends the loop; values added before that stay
    // in list.
    if (v) result = std::max(result, add_value(v, list));
  }
  // Every way out of the loop passes here: the file is closed first, then the working memory is
  // given back, the reverse of the order in which they were obtained.
  rsktrac(con, &handle);
  rskmemf(con);
  return result;
}

}  // namespace qor
