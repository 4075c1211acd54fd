// Currencies and exchange rates: the currency codes, one currency, the currency information
// table with the reference-rate roles, the display marks and their saving, the matrix of the
// currency pairs that have a rate and the variables of one pair.
#include <algorithm>
#include <string>

#include "components/object_lists.h"
#include "engine/code_tables.h"
#include "engine/context_blocks.h"
#include "engine/currencies.h"
#include "engine/rskcon.h"
#include "envstore/counterparty_lists.h"
#include "frontend/listmethods/list_methods.h"
#include "host/lists.h"
#include "host/log.h"

namespace qor {

namespace {

constexpr const char* kCreateFailed = "%1zError in creating currency information list.";
constexpr const char* kIncomplete = "%1zCannot get complete list of currency information.";
constexpr const char* kNoCurrency = "%1zCannot find currency code: %*s.";

// The reference-rate roles: keyword, role code and whether the role is a curve.
struct RateRole {
  const char* keyword;
  int code;
  const char* curve;
};
const RateRole kRateRoles[] = {
    {"IR_SHORT", 411, "N"},     {"IR_SPOT_GOV", 421, "Y"},  {"IR_SPOT_IB", 422, "Y"},
    {"IR_SPOT_3", 423, "Y"},    {"IR_SPOT_4", 424, "Y"},    {"IR_FOR_GOV", 431, "Y"},
    {"IR_FOR_IB", 432, "Y"},    {"IR_FOR_3", 433, "Y"},     {"IR_FOR_4", 434, "Y"},
    {"VOL_SHORT", 511, "N"},    {"VOL_SPOT_GOV", 521, "Y"}, {"VOL_SPOT_IB", 522, "Y"},
    {"VOL_SPOT_3", 523, "Y"},   {"VOL_SPOT_4", 524, "Y"},   {"VOL_FOR_GOV", 531, "Y"},
    {"VOL_FOR_IB", 532, "Y"},   {"VOL_FOR_3", 533, "Y"},    {"VOL_FOR_4", 534, "Y"},
};

// The run context's currency table, or null before one is built.
const CurrencyTable* currency_table(RSKCON* con) {
  if (!con->market || !con->market->currencies.entries) return nullptr;
  return &con->market->currencies;
}

// The mode letter: none gives D (the shown currencies); N the hidden ones (where the method
// knows it); any other letter every currency.
char mode_of(const RSOARG& arg) { return !arg.given || arg.ch == ' ' ? 'D' : arg.ch; }
bool selected(const RSKCUR& cur, char mode, bool knows_hidden) {
  if (mode == 'D') return !cur.hidden;
  if (mode == 'N' && knows_hidden) return cur.hidden != 0;
  return true;
}

// The first three characters of a code, blank padded, as the currency table reads them.
struct Code {
  char text[4] = {' ', ' ', ' ', '\0'};
  explicit Code(const std::string& given) {
    given.copy(text, std::min<std::size_t>(3, given.size()));
  }
};

int new_list(RsoFrame& f, SLIST** list) { return slnewl(f.pool, 0, list); }

}  // namespace

int rsocurl(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(4).list;
  slclear(list, kSlWithSublists);
  char mode = mode_of(f.arg(3));
  const CurrencyTable* table = currency_table(f.con);
  int failed = 0;
  for (int i = 0; table && i < table->count; ++i) {
    const RSKCUR& cur = table->entries[i];
    if (!selected(cur, mode, true)) continue;
    std::string item(cur.code, 3);
    item += ' ';
    item.append(cur.name, static_cast<std::size_t>(std::clamp<int>(cur.name_length, 0, 32)));
    failed |= slinsc(list, item.data(), static_cast<int>(item.size()), nullptr, 0, kSlAppend);
  }
  if (failed) return rso_fail(f, 1, "%1zCannot get complete list of currency codes.");
  return rso_status(f, 0);
}

int rsocurg(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(4).list;
  slclear(list, kSlWithSublists);
  std::string code = rso_text(f.arg(3));
  const RSKCUR* cur = rskcur(f.con, Code(code).text);
  int n = static_cast<int>(code.size());
  if (!cur) return rso_fail(f, 1, kNoCurrency, n, code.data());
  // NAME is the whole 32-character field, blank padded.
  int rc = slinsc(list, "CURRENCY", 8, "OBJTYPE", 7, kSlAppend);
  std::string field(cur->name, static_cast<std::size_t>(std::clamp<int>(cur->name_length, 0, 32)));
  field.resize(32, ' ');
  rc |= slinsc(list, field.data(), 32, "NAME", 4, kSlAppend);
  rc |= slinsc(list, cur->code, 3, "CODE", 4, kSlAppend);
  rc |= slinsd(list, cur->index, "INDEX", 5, kSlAppend);
  if (rc != 0) return rso_fail(f, 1, "%1zCannot get info for currency %*s.", n, code.data());
  return rso_status(f, 0);
}

// ROLES (LABEL and ISCURVE, one item per reference-rate role) and CURRENCIES (an empty sublist
// per selected currency, named by its code).
int rsocurt(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(4).list;
  slclear(list, kSlWithSublists);
  char mode = mode_of(f.arg(3));
  SLIST *roles = nullptr, *currencies = nullptr, *labels = nullptr, *curves = nullptr;
  int roles_id = new_list(f, &roles);
  int currencies_id = roles_id > 0 ? new_list(f, &currencies) : 0;
  if (roles_id <= 0 || currencies_id <= 0) return rso_fail(f, 1, kCreateFailed);
  // An insertion into a list it holds cannot fail.
  (void)slinsl(list, roles_id, "ROLES", 5, kSlAppend);
  (void)slinsl(list, currencies_id, "CURRENCIES", 10, kSlAppend);
  int labels_id = new_list(f, &labels);
  int curves_id = labels_id > 0 ? new_list(f, &curves) : 0;
  if (labels_id <= 0 || curves_id <= 0) return rso_fail(f, 1, kCreateFailed);
  // An insertion into a list it holds cannot fail.
  (void)slinsl(roles, labels_id, "LABEL", 5, kSlAppend);
  (void)slinsl(roles, curves_id, "ISCURVE", 7, kSlAppend);
  for (const RateRole& role : kRateRoles) {
    const char* text = nullptr;
    int length = rskcsva(f.con, role.code, &text);
    // An insertion into a list it holds cannot fail.
    (void)slinsc(labels, text, length, role.keyword, -1, kSlAppend);
    (void)slinsc(curves, role.curve, 1, role.keyword, -1, kSlAppend);
  }
  const CurrencyTable* table = currency_table(f.con);
  int failed = 0;
  for (int i = 0; table && i < table->count; ++i) {
    const RSKCUR& cur = table->entries[i];
    if (!selected(cur, mode, false)) continue;
    SLIST* empty = nullptr;
    int id = new_list(f, &empty);
    if (id <= 0) return rso_fail(f, 1, kCreateFailed);
    failed |= slinsl(currencies, id, cur.code, 3, kSlAppend);
  }
  if (failed) return rso_fail(f, 1, kIncomplete);
  return rso_status(f, 0);
}

// 1 and -1 show and hide one currency, 2 and -2 all, 3 hides those no variable uses.
int rsocurd(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string code = rso_text(f.arg(3));
  if (rskcurm(f.con, Code(code).text, static_cast<int>(f.arg(4).integer)) != 0)
    return rso_fail(f, 1, "%1zCannot set display for currency %*s.",
                    static_cast<int>(code.size()), code.data());
  return rso_status(f, 0);
}

int rsocurs(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  if (rsscuds(f.con) != 0) return rso_fail(f, 1, "%1zCannot persist the list of currency codes.");
  return rso_status(f, 0);
}

// One sublist per selected currency holding an item "*" per currency pair that has the currency
// first, named by the pair's second currency. Pairs the engine only derived (from the inverse or
// a chain) have no rate of their own and are left out.
int rsofxmt(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(4).list;
  slclear(list, kSlWithSublists);
  const CurrencyTable* table = currency_table(f.con);
  if (!table) return rso_fail(f, 1, "%1zCannot find the currency table.");
  char mode = mode_of(f.arg(3));
  auto code_at = [table](int index) -> const RSKCUR* {
    for (int i = 0; i < table->count; ++i)
      if (table->entries[i].index == index) return &table->entries[i];
    return nullptr;
  };
  int failed = 0;
  for (int i = 0; i < table->count; ++i) {
    const RSKCUR& cur = table->entries[i];
    if (!selected(cur, mode, false)) continue;
    SLIST* row = nullptr;
    int id = new_list(f, &row);
    if (id <= 0) return rso_fail(f, 1, "%1zError in fx matrix list.");
    for (const RSKFX* e = table->rates_head; e; e = e->next) {
      if (e->first != cur.index || e->state == kFxDerived || e->state == kFxIdentity ||
          e->state == kFxNotFound)
        continue;
      const RSKCUR* second = code_at(e->second);
      if (!second || slinsc(row, "*", 1, second->code, 3, kSlAppend) != 0)
        return rso_fail(f, 1, "%1zFX matrix cannot be completed.");
    }
    failed |= slinsl(list, id, cur.code, 3, kSlAppend);
  }
  if (failed) return rso_fail(f, 1, kIncomplete);
  return rso_status(f, 0);
}

// The pair is named code 1 -> code 2: the engine's entry of (first code 2, second code 1).
int rsofxcp(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(5).list;
  slclear(list, kSlWithSublists);
  std::string code1 = rso_text(f.arg(3)).substr(0, 3);
  std::string code2 = rso_text(f.arg(4)).substr(0, 3);
  for (const std::string* code : {&code1, &code2})
    if (!rskcur(f.con, Code(*code).text))
      return rso_fail(f, 1, kNoCurrency, static_cast<int>(code->size()), code->data());
  const RSKFX* pair = rskfx(f.con, Code(code2).text, Code(code1).text);
  int n = static_cast<int>(code1.size());
  if (!pair) return rso_fail(f, 1, "%1zCannot find currency pair: %*s.", n, code1.data());
  if (get_fxpair_info(f.con, pair, list, f.pool) != 0)
    return rso_fail(f, 1, "%1zCannot get info for currency pair %*s.", n, code1.data());
  return rso_status(f, 0);
}

}  // namespace qor
