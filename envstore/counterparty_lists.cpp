// Counterparty and mitigation configurations as object lists, converted through the credit
// subsystem's XML work blocks, and the currency display selection.
#include "envstore/counterparty_lists.h"

#include <cstring>

#include "credit/counterparty_config.h"
#include "credit/mitigation_config.h"
#include "credit/xml_documents.h"
#include "engine/context_blocks.h"
#include "engine/currencies.h"
#include "engine/rskcon.h"
#include "envstore/env_internal.h"
#include "records/env_record.h"
#include "envstore/environment.h"
#include "envstore/list_access.h"
#include "engine/list_pool.h"
#include "records/object_record.h"
#include "host/log.h"
#include "support/hash_table.h"

namespace qor {
namespace {

// Turns the run context's counterparty and mitigation configurations into object lists and back,
// and saves and restores which currencies are shown. Both configurations share one path: a table
// of functions opens an XML work block, builds or parses the text held in the list's VALUE item,
// and releases the block. Parsing fills the containers in the run context, and the set services
// then hand those same containers out as object records. The currency selection goes through an
// environment entry instead, written from the visible currencies and read back along the inherited
// environments.
constexpr char kCurrencyEntry[] = "CURRENCY";
constexpr char kSaveDisplay[] = "SAVE_CURRENCY_DISPLAY";

// The conversions of one kind.
struct Conversion {
  const char* list_name;
  const char* display;  // the kind in messages
  xmlconv* (*init)(RSKCON*);
  void (*release)(xmlconv*);
  int (*parse)(xmlconv*, const char*, int);
  const char* (*build)(xmlconv*);
};

const Conversion kCounterparty{"COUNTERPARTY",  "counterparty",   &rskcptyxmlinit,
                               &rskcptyxmlfree, &rskcptyxmlparse, &rskcptybuildxml};
const Conversion kMitigation{"MITIGATION",   "mitigation",    &rskmitxmlinit,
                             &rskmitxmlfree, &rskmitxmlparse, &rskmitbuildxml};

// The list gets OBJTYPE first and VALUE second, and a failed first insertion skips the second. A
// builder that returns null still yields a VALUE item, with length 0. The block is released on
// either outcome, after the last use of the text built from it.
int get_list(RSKCON* con, SLIST* list, const Conversion& c) {
  xmlconv* block = c.init(con);
  if (!block) return 1;
  const char* text = c.build(block);
  int failed = rsoinsc(list, c.list_name, -1, "OBJTYPE", -1, "") ||
               rsoinsc(list, text ? text : "", text ? static_cast<int>(std::strlen(text)) : 0,
                       "VALUE", -1, "");
  c.release(block);
  return failed ? 1 : 0;
}

// Parses VALUE into the run context's container; the parser's failure is the service's.
int set_list(RSKCON* con, SLIST* list, const Conversion& c) {
  // Returns 2 when VALUE is absent, unreadable or not character, before a block is opened; 1 means
  // the block could not be made or the parse failed.
  SLITEM item{};
  int at = slsrchn(list, "VALUE", -1);
  if (at <= 0 || slitem(list, at, &item) != 0 || item.type != kSlChar) return 2;
  xmlconv* block = c.init(con);
  if (!block) return 1;
  int rc = c.parse(block, item.text, item.text_len);
  // The status is read from the block, so the message has to come before the release.
  if (rc != 0) xpmlog(598, 3194, c.display, xmlconv_status(block));
  c.release(block);
  return rc != 0 ? 1 : 0;
}

// The mitigation container keeps its four system variables for the runs; a document without
// one leaves its slot empty.
void keep_system_variables(mitcon* m) {
  // Yields null both when the container has no variable table and when the name is not in it. The
  // slots point at the table's own values, not at copies, so they must be looked up again whenever
  // the table is rebuilt.
  auto find = [m](const char* name) -> mitvar* {
    hash_item* item = m->variables ? hash_query(m->variables, name) : nullptr;
    return item ? static_cast<mitvar*>(item->value) : nullptr;
  };
  m->exposure = find("_EXPOSURE_");
  m->mitigant_value = find("_MITIGANT_VAL_");
  m->adj_exposure = find("_ADJEXPOSURE_");
  m->mitigant_adjvalue = find("_MITIGANT_ADJVAL_");
}

}  // namespace

int rsscptyg(RSKCON* con, SLIST* list, SLPOOL*) { return get_list(con, list, kCounterparty); }
int rssmitg(RSKCON* con, SLIST* list, SLPOOL*) { return get_list(con, list, kMitigation); }

int rsscptys(RSKCON* con, SLIST* list, SLPOOL*, RSKOBJF* object) {
  int rc = set_list(con, list, kCounterparty);
  // The record is the context's own container, shared and not copied; it is attached only after a
  // successful parse.
  if (rc == 0 && object) object->record = con->counterparty;
  return rc;
}

int rssmits(RSKCON* con, SLIST* list, SLPOOL*, RSKOBJF* object) {
  int rc = set_list(con, list, kMitigation);
  if (rc != 0) return rc;
  // The lookup waits for the parse, which supplies the variables it searches.
  if (con->mitigation) keep_system_variables(con->mitigation);
  if (object) object->record = con->mitigation;
  return 0;
}

namespace {

// The object-store form of a set service: the container it rebuilt is the record handed back.
template <int (*Set)(RSKCON*, SLIST*, SLPOOL*, RSKOBJF*), auto Container>
int set_as_object(RSKCON* con, SLIST* list, SLPOOL* pool, void** result, RSKOBJF* owner) {
  // Set runs first because the container pointer is read from the context afterwards; on failure
  // the caller's result is null.
  int rc = Set(con, list, pool, owner);
  *result = rc == 0 ? static_cast<void*>(con->*Container) : nullptr;
  return rc;
}

}  // namespace

int counterparty_list_get(RSKCON* con, void*, SLIST* list, SLPOOL* pool, const char*) {
  return rsscptyg(con, list, pool);
}
int mitigation_list_get(RSKCON* con, void*, SLIST* list, SLPOOL* pool, const char*) {
  return rssmitg(con, list, pool);
}
int counterparty_list_set(RSKCON* con, SLIST* list, SLPOOL* pool, const char*, void** result,
                          RSKOBJF* owner) {
  return set_as_object<&rsscptys, &RSKCON::counterparty>(con, list, pool, result, owner);
}
int mitigation_list_set(RSKCON* con, SLIST* list, SLPOOL* pool, const char*, void** result,
                        RSKOBJF* owner) {
  return set_as_object<&rssmits, &RSKCON::mitigation>(con, list, pool, result, owner);
}

// Saves the codes of the currencies not hidden as the CURRENCY entry of the current environment.
// With every currency hidden, an empty list is still written.
int rsscuds(RSKCON* con) {
  RSKENV* env = con->environment;
  if (!env || !con->market) return 1;
  SLIST* list = new_work_list(con, kSaveDisplay);
  if (!list) return 1;
  const CurrencyTable& table = con->market->currencies;
  for (int i = 0; i < table.count; ++i) {
    const RSKCUR& c = table.entries[i];
    if (c.hidden) continue;
    if (slinsc(list, c.code, 3, "", 0, kSlAppend) != 0) {
      sldel(list, 0);
      return 1;
    }
  }
  int rc = rsseops(con, env, list, kCurrencyEntry, nullptr);
  sldel(list, 0);
  return rc;
}

// Returns 1 if reading an entry fails, otherwise the number of listed items that could not be
// applied, so 0 means full success.
int rsscudr(RSKCON* con) {
  if (!con->market) return 0;
  SLIST* selection = nullptr;
  bool found = false;
  // The first environment in the chain that holds the entry wins: 0 stops the search, a negative
  // code moves on to the next, a positive one gives up.
  for (auto* n = static_cast<InheritNode*>(con->inherit_head); n && !found; n = n->next) {
    int rc = rsseopg(con, n->env, kCurrencyEntry, &selection, 0);
    if (rc > 0) return 1;
    found = rc == 0;
  }
  // With no saved selection the display stays as it is, which is why this test precedes the hiding
  // of all currencies.
  if (!found) return 0;
  (void)rskcurm(con, nullptr, -2);  // hiding every currency cannot fail
  int failed = 0;
  int count = selection ? slnitm(selection) : 0;
  for (int i = 1; i <= count; ++i) {
    SLITEM item{};
    // Codes are exactly three characters, blank-padded and without a terminator: "EURO" is cut to
    // "EUR", and "US" becomes "US" plus one blank.
    char code[3] = {' ', ' ', ' '};
    if (slitem(selection, i, &item) == 0 && item.type == kSlChar)
      std::memcpy(code, item.text, item.text_len < 3 ? item.text_len : 3);
    if (item.type != kSlChar || rskcurm(con, code, 1) != 0) ++failed;
  }
  if (selection) sldel(selection, 0);
  return failed;
}

}  // namespace qor
