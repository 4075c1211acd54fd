// The list of one object, the names of a catalogue table, the row names of a parameter data
// source and the items of a currency pair, as the list methods answer them.
#include "components/risk_bodies.h"
#include "components/object_lists.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/context_blocks.h"
#include "engine/currencies.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/symbol_table.h"
#include "envstore/object_catalog.h"
#include "envstore/object_kinds.h"
#include "records/object_record.h"
#include "host/dataset.h"
#include "host/lists.h"
#include "host/log.h"
#include "engine/file_naming.h"
#include "engine/market_data_readers.h"
#include "engine/names.h"
#include "records/names.h"

namespace qor {

namespace {

// Fills host lists with facts about the environment's objects, the columns and rows of a data
// source, the rates of a currency pair and the parts of a data set's path. The caller supplies the
// list, and the functions append to it or, for the path, replace named items. Items added before a
// fault stay in the list, so a nonzero result can come with a partly filled one. Data set faults
// are logged where they occur.
constexpr int kNameRoom = 32;
constexpr int kTypeRoom = 8;

// The number of a character column; 0 when the data set has none of that name or it is
// numeric, -1 after a host fault other than "not found" (logged).
int character_column(XODS* dataset, const char* name) {
  int number = 0;
  int rc = xvfind(dataset, name, static_cast<int>(std::strlen(name)), &number, 0);
  if (rc == kXoNoSuchVariable) return 0;
  if (rc != 0) {
    xprrlog(rc);
    return -1;
  }
  XVDESC desc;
  if (int r = xvname(dataset, number, &desc); r != 0) {
    xprrlog(r);
    return -1;
  }
  return desc.type == kXoCharacter ? number : 0;
}

bool same_code(const char* a, const RSKCUR& b) { return std::memcmp(a, b.code, 3) == 0; }

}  // namespace

// An object whose record is not loaded is described by rssofil from the object itself; a loaded
// one by the get function of its kind. A kind without that function gives 1.
int object_info_list(RSKCON* con, RSKOBJF* object, SLIST* list, SLPOOL* pool) {
  if (!object) return 1;
  if (!object->record) return rssofil(con, object, list) != 0 ? 1 : 0;
  const ObjectKind* kind = object_kind(object->kind);
  if (!kind || !kind->get) return 1;
  return kind->get(con, object->record, list, pool, "") != 0 ? 1 : 0;
}

// Returns the number of names that could not be added, going on after each failure; a table number
// out of range also gives 1.
int add_object_names(RSKCON* con, int table, SLIST* list) {
  int failed = 0;
  if (table < 0 || table >= kCatalogueTables) return 1;
  for (RSKSYM* sym = catalogue_table(con, table)->head; sym; sym = sym->list) {
    // The object's own spelling of its name, as the table keeps it upper-cased.
    const auto* object = static_cast<const RSKOBJF*>(sym->value);
    const char* text = object ? object->name.text : sym->name;
    int length = object ? object->name.length : sym->length;
    if (slinsc(list, text, length, nullptr, 0, kSlAppend) != 0) ++failed;
  }
  return failed;
}

int get_row_names(XODS* dataset, SLIST* rows, int flag) {
  int number = 0;
  int found = xvfind(dataset, "_NAME_", 6, &number, 0);
  // Tested apart from character_column, which answers 0 both for a missing and for a numeric
  // column: without _NAME_ there are no row names and the result is 0, while a numeric _NAME_ is
  // an error.
  if (found == kXoNoSuchVariable) return 0;
  int name_column = character_column(dataset, "_NAME_");
  if (name_column <= 0) return 1;  // numeric, or a host fault (logged)
  // If _TYPE_ is missing or numeric the number is 0, and then no row is filtered out.
  int type_column = flag ? character_column(dataset, "_TYPE_") : 0;
  if (type_column < 0) return 1;
  for (;;) {
    int rc = xoget(dataset);
    if (rc == kXoEndOfData) break;
    char name[kNameRoom];
    char type[kTypeRoom];
    if (rc == 0) rc = xvget1c(dataset, name_column, name, kNameRoom);
    if (rc == 0 && type_column > 0) rc = xvget1c(dataset, type_column, type, kTypeRoom);
    if (rc != 0) {
      xprrlog(rc);
      return 1;
    }
    // The value is compared over its full 8 characters, which is why "PATTERN" carries a trailing
    // blank.
    if (type_column > 0 && std::memcmp(type, "PATTERN ", kTypeRoom) != 0) continue;
    std::string row = rsk_trimmed(name, kNameRoom);
    // An insertion into a list it holds cannot fail.
    (void)slinsc(rows, row.data(), static_cast<int>(row.size()), nullptr, 0, kSlAppend);
  }
  return 0;
}

// Returns -1 when the source cannot be opened, otherwise the result of get_row_names. A fault
// while listing the columns is logged and cuts that list short without changing the result.
int matrix_columns_rows(RSKCON* con, const char* inputds, int length, int transform,
                        SLIST* columns, SLIST* rows) {
  NameListNode node{};
  rskname(con, &node.name, inputds, std::min(length, kNameRoom));
  RSKMDS mds;
  if (rskmdso(con, &mds, transform == 0 ? kOpenParameters : kOpenLinTrans, nullptr, &node,
              nullptr, nullptr) != 0 ||
      !mds.dsid) {
    // The close is also called after a failed open.
    rskmdsc(con, &mds);
    return -1;
  }
  int count = 0;
  if (int rc = xvallvr(mds.dsid, &count); rc != 0) {
    xprrlog(rc);
    count = 0;
  }
  for (int i = 1; i <= count; ++i) {
    XVDESC desc;
    if (int rc = xvname(mds.dsid, i, &desc); rc != 0) {
      xprrlog(rc);
      break;
    }
    if (desc.type == kXoNumeric)
      // An insertion into a list it holds cannot fail.
      (void)slinsc(columns, desc.name, desc.name_length, nullptr, 0, kSlAppend);
  }
  // A nonzero transform also serves as the flag that keeps just the PATTERN rows.
  int rc = get_row_names(mds.dsid, rows, transform);
  rskmdsc(con, &mds);
  return rc;
}

int get_fxpair_info(RSKCON* con, const RSKFX* pair, SLIST* list, SLPOOL* pool) {
  // FX_SPOT is added even when the pair is not defined or has no rate, then with an empty text, so
  // a reader of the list finds the item either way.
  const RSKVAR* spot = pair->state == kFxDefined ? pair->rates[0] : nullptr;
  if (slinsc(list, spot ? spot->name.text : "", spot ? spot->name.length : 0, "FX_SPOT", 7,
             kSlAppend) != 0)
    return 1;
  SLIST* variables = nullptr;
  SLIST* curves = nullptr;
  int variables_id = slnewl(pool, 0, &variables);
  int curves_id = variables_id > 0 ? slnewl(pool, 0, &curves) : 0;
  if (variables_id <= 0 || curves_id <= 0) {
    // A sublist is ours to free until slinsl has put it into list. Here only the first can exist;
    // further down, the variables sublist is no longer freed once it has been inserted.
    if (variables_id > 0) slfree(pool, variables_id, 0);
    xpmlog(598, 113, 11, "GET_FX_PAIR");
    return 1;
  }
  if (slinsl(list, variables_id, "FX_VARIABLES", 12, kSlAppend) != 0) {
    slfree(pool, variables_id, 0);
    slfree(pool, curves_id, 0);
    return 1;
  }
  if (slinsl(list, curves_id, "FX_CURVES", 9, kSlAppend) != 0) {
    slfree(pool, curves_id, 0);
    return 1;
  }
  const CurrencyTable& table = con->market->currencies;
  const RSKCUR& first = table.entries[pair->first];
  const RSKCUR& second = table.entries[pair->second];
  int failed = 0;
  for (RSKSYM* sym = catalogue_table(con, kCatVariables)->head; sym; sym = sym->list) {
    const auto* v = static_cast<const RSKVAR*>(sym->value);
    // Keeps risk factors in the FX role; the currencies are then compared by their three code
    // characters. With currency "USD" and from-currency "EUR", a rate matches a pair whose first
    // is USD and second EUR, not the reverse.
    if (!v || v->kind != kKindFactor || v->role != kRoleFxRole) continue;
    // The rate's currency pairs with the pair's first currency, its from-currency with the
    // second, as the engine enters the pair of a rate.
    if (!same_code(v->currency, first) || !same_code(v->from_currency, second)) continue;
    // Array variables go under FX_CURVES, the others under FX_VARIABLES.
    SLIST* to = v->data_type == kTypeArray ? curves : variables;
    failed |= slinsc(to, v->name.text, v->name.length, nullptr, 0, kSlAppend) != 0;
  }
  return failed;
}

namespace {

// Sets the item if the list has it and appends it only when it is not found, so a repeated call
// replaces the value instead of adding a second item.
int set_or_append(SLIST* list, const char* name, const std::string& value) {
  int n = static_cast<int>(std::strlen(name));
  int rc = slsnc(list, name, n, value.data(), static_cast<int>(value.size()));
  if (rc == kSlNotFound) rc = slinsc(list, value.data(), static_cast<int>(value.size()), name, n,
                                     kSlAppend);
  return rc != 0 ? 1 : 0;
}

}  // namespace

int set_dataset_location(SLIST* list) {
  char memname[1100] = {};
  int length = 0;
  (void)slgnc(list, "MEMNAME", 7, memname, sizeof memname, &length);  // absent, the default stands
  // Holds the length to the 1099 characters that fit before the terminator.
  length = std::min<int>(length, sizeof memname - 1);
  const char* directory = nullptr;
  const char* name = nullptr;
  const char* ext = nullptr;
  int directory_len = 0, name_len = 0, ext_len = 0;
  zchopst(memname, length, &directory, &directory_len, &name, &name_len, &ext, &ext_len);
  // The parts come as pointer and length, so they are copied by length, and a null part becomes an
  // empty text. A name "rates" with extension "dat" gives DATASET "rates.dat".
  std::string dataset(name ? name : "", name ? static_cast<std::size_t>(name_len) : 0);
  if (ext && ext_len > 0) dataset += "." + std::string(ext, static_cast<std::size_t>(ext_len));
  std::string location(directory ? directory : "",
                       directory ? static_cast<std::size_t>(directory_len) : 0);
  // Uses | and not ||, so LOCATION is written even if DATASET fails.
  return set_or_append(list, "DATASET", dataset) | set_or_append(list, "LOCATION", location);
}

}  // namespace qor
