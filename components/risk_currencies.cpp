// Cross-classifications (their family row), the currencies of the run context's currency
// table (shown or hidden, the choice saved in the environment, one currency described) and the
// exchange-rate risk factors of a currency pair.
#include <string>

#include "components/object_lists.h"
#include "components/risk_bodies.h"
#include "components/risk_families.h"
#include "engine/context_blocks.h"
#include "engine/cross_classes.h"
#include "engine/currencies.h"
#include "engine/rskcon.h"
#include "envstore/counterparty_lists.h"
#include "envstore/object_lists.h"
#include "host/lists.h"

namespace qor {

namespace {

constexpr int kObjCrossClass = 35;  // entry type RISK5
constexpr int kRoom = 1024;
constexpr int kPairRoom = 200;

const RskFamily kCrossClass = {
    kObjCrossClass,
    &rskccs,
    &rssccss,
    "cross class",
    nullptr,
    nullptr,
    0,
    "ERROR: cannot find cross class %*s.",
    "Cross class %*s cannot be found. Unsuccessful delete attempt.",
    "ERROR: cannot get info for cross class %*s.",
    "Cross class name not defined.",
    "Error in setting cross class %*s.",
    "%1zError: One or more existing classes are not in the returned list.",
    kRoom,
    true,
    false,
    nullptr,
};

// The first three characters of a code, blank padded: the form the currency table reads.
struct Code {
  char text[4] = {' ', ' ', ' ', '\0'};
  explicit Code(const std::string& given) { given.copy(text, std::min<std::size_t>(3, given.size())); }
};

const std::string* save_currency_display(rskdox_state* s, CLSCALL*, int* length) {
  initMethod(s, length);
  if (rsscuds(s->con) != 0) rsk_fail(s, "%1zCannot persist the list of currency codes.");
  return rsk_answer(s, 0, length);
}

// The letter is the flag's first character as given (not upper-cased): N the hidden
// currencies, D (also for an empty or blank flag) the shown ones, any other letter all.
const std::string* currency_codes(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  const std::string& flag = c->args[0].text;
  char letter = flag.empty() || flag[0] == ' ' ? 'D' : flag[0];
  const CurrencyTable& table = s->con->market->currencies;
  int failed = 0;
  for (int i = 0; i < table.count; ++i) {
    const RSKCUR& cur = table.entries[i];
    if ((letter == 'N' && !cur.hidden) || (letter == 'D' && cur.hidden)) continue;
    std::string item(cur.code, 3);
    item += ' ';
    item.append(cur.name, static_cast<std::size_t>(cur.name_length));
    failed |= slinsc(s->request, item.data(), static_cast<int>(item.size()), nullptr, 0, kSlAppend);
  }
  if (failed) rsk_fail(s, "%1zCannot get complete list of currency codes.");
  return rsk_answer(s, s->request_id, length);
}

// The currency list: OBJTYPE, NAME, CODE and INDEX; 0, or 1 when an item cannot be added.
int get_currency_info(const RSKCUR& cur, SLIST* list) {
  int rc = slinsc(list, "CURRENCY", 8, "OBJTYPE", 7, kSlAppend);
  rc |= slinsc(list, cur.name, cur.name_length, "NAME", 4, kSlAppend);
  rc |= slinsc(list, cur.code, 3, "CODE", 4, kSlAppend);
  rc |= slinsd(list, cur.index, "INDEX", 5, kSlAppend);
  return rc != 0 ? 1 : 0;
}

const std::string* currency_info(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  const std::string& code = c->args[0].text;
  const RSKCUR* cur = rskcur(s->con, Code(code).text);
  if (!cur)
    rsk_fail(s, "%1zCannot find currency code: %*s.", static_cast<int>(code.size()), code.data());
  else if (get_currency_info(*cur, s->request) != 0)
    rsk_fail(s, "%1zCannot get info for currency %*s.", static_cast<int>(code.size()), code.data());
  return rsk_answer(s, s->request_id, length);
}

// The display changes in the run context only; SetCurrencyList saves it.
const std::string* currency_display(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  const std::string& code = c->args[0].text;
  if (rskcurm(s->con, Code(code).text, static_cast<int>(c->args[1].integer)) != 0)
    rsk_fail(s, "%1zCannot set display for currency %*s.", static_cast<int>(code.size()),
             code.data());
  return rsk_answer(s, 0, length);
}

}  // namespace

// The pair is looked up with ARG[1] as its first currency and ARG[0] as its second.
const std::string* getFxForCurpair(rskdox_state* s, const CLSARG& xml, int* length) {
  initMethod(s, length);
  if (rsk_read_request(s, xml) != 0) return rsk_answer(s, 0, length);
  slput(s->request, "_GET_FX_FOR_CURPAIR_", 20);
  const std::string arg[2] = {rsk_text_item(s->request, "ARG[0]"),
                              rsk_text_item(s->request, "ARG[1]")};
  for (const std::string& code : arg) {
    if (!rskcur(s->con, Code(code).text)) {
      rsk_failn(s, kPairRoom, "%1zCannot find currency code: %*s.", static_cast<int>(code.size()),
                code.data());
      return rsk_answer(s, 0, length);
    }
  }
  const RSKFX* pair = rskfx(s->con, Code(arg[1]).text, Code(arg[0]).text);
  if (!pair)
    rsk_failn(s, kPairRoom, "%1zCannot find currency pair: %*s.", static_cast<int>(arg[0].size()),
              arg[0].data());
  else if (get_fxpair_info(s->con, pair, s->request, rsk_list_pool(s)) != 0)
    rsk_failn(s, kPairRoom, "%1zCannot get info for currency pair %*s.",
              static_cast<int>(arg[0].size()), arg[0].data());
  return rsk_answer(s, s->request_id, length);
}

RskBody risk_currency_body(int slot) {
  switch (slot) {
    case 64:
      return [](rskdox_state* s, CLSCALL*, int* n) { return family_list(kCrossClass, s, n); };
    case 91:
      return [](rskdox_state* s, CLSCALL* c, int* n) { return family_info(kCrossClass, s, c, n); };
    case 92:
      return [](rskdox_state* s, CLSCALL* c, int* n) {
        return family_set(kCrossClass, s, c->args[1], n);
      };
    case 93:
      return [](rskdox_state* s, CLSCALL* c, int* n) { return family_delete(kCrossClass, s, c, n); };
    case 94:
      return &save_currency_display;
    case 95:
      return &currency_codes;
    case 96:
      return &currency_info;
    case 97:
      return &currency_display;
    default:
      return nullptr;
  }
}

}  // namespace qor
