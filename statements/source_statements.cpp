// INSTDATA, MARKETDATA, SOURCES and READ: instrument and market data sources with the mapping
// of their columns onto variables, portfolio sources (whose counterparty and mitigation data
// sets are registered with the credit configuration instead), and the reading of a portfolio
// source into a portfolio file.
#include "statements/source_statements.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "credit/counterparty_config.h"
#include "credit/mitigation_config.h"
#include "engine/data_sources.h"
#include "engine/filters.h"
#include "engine/instrument_types.h"
#include "engine/market_data_registry.h"
#include "engine/names.h"
#include "engine/rskcon.h"
#include "engine/variables.h"
#include "run/portfolio/read_statement.h"
#include "envstore/object_catalog.h"
#include "host/log.h"
#include "host/missing.h"
#include "statements/statement_slots.h"
#include "statements/statements.h"
#include "support/hash_table.h"
#include "support/runtime.h"

namespace qor {

using stmt::given;
using stmt::name_of;
using stmt::name_value;
using stmt::upper;

namespace {

// Request code passed to rssofiq when READ fetches the portfolio source; SOURCES passes 0 when it
// fetches the one it defines.
constexpr int kReadRequest = 4;
// Bucket count of the tables keyed by source or by file; the small table of data sets under one
// source is made with 1.
constexpr int kTableBuckets = 100;

// INSTDATA and MARKETDATA slots.
constexpr int kSrcName = 1, kSrcDesc = 2, kSrcFile = 4, kMapColumns = 6, kMapVariables = 7,
              kMapPlaces = 8;
constexpr int kInstFormat = 3, kInstType = 5;
constexpr int kMdInterval = 3, kMdType = 5, kMdRowName = 10, kMdPsd = 11, kMdTolerance = 12;
// SOURCES slots.
constexpr int kPosDataSets = 3;
// READ slots and flag.
constexpr int kReadSources = 1, kReadOut = 2, kReadPath = 3, kReadFilter = 4, kReadLib = 6;
// A flag number for rskflag, not a slot; slot 1 of the same statement is the source name.
constexpr int kReadMinimize = 1;

// A slot's constant or number when the option was written; else absent.
bool slot_number(const RSKSTMT* s, int n, double* value) {
  // When the option is absent, value is left untouched, so callers set the default before the
  // call. With fill 2 the number is taken from constant instead of value.
  const RSKSLOT* slot = given(s, n);
  if (!slot) return false;
  *value = slot->fill == 2 ? slot->constant : slot->value.number;
  return true;
}

// A character copy from the pool; null when memory is short.
char* pool_copy(QORPOOL* pool, const std::string& text) {
  // The extra byte holds the terminator. Callers have to test for null before using the copy.
  auto* p = static_cast<char*>(vmalcp_handler(pool, text.size() + 1, kPoolPlain));
  if (!p) return nullptr;
  std::memcpy(p, text.data(), text.size());
  p[text.size()] = 0;
  return p;
}

// One item of a VARIABLES=( column [= variable] ... ) list: the column as written and the
// variable after the equals sign (empty when there is none).
struct Mapping {
  // An empty variable means that the column's own name serves as the variable's name.
  std::string column, variable;
};

// Joins three slots: the columns, the variables named after an equals sign, and for each column
// the 1-based place of its variable. For (a b=x c=y) with places 0, 1, 2 the result is a with no
// variable, b with x and c with y.
std::vector<Mapping> mappings_of(const RSKSTMT* s) {
  std::vector<std::string> variables;
  std::vector<Mapping> out;
  // rsknext starts at the first text when given null and otherwise continues after the text it is
  // given.
  if (const RSKSLOT* v = given(s, kMapVariables); v && v->list_kind == kPsListTexts)
    for (const char* t = rsknext(&v->list, nullptr); t; t = rsknext(&v->list, t))
      variables.emplace_back(t);
  const RSKSLOT* places = given(s, kMapPlaces);
  const auto* place = places && places->list_kind == kPsListCounts
                          ? static_cast<const std::int32_t*>(places->list.buffer)
                          : nullptr;
  const RSKSLOT* columns = given(s, kMapColumns);
  // Without a column list the result is empty, and the statement defines its source with no
  // mappings.
  if (!columns || columns->list_kind != kPsListTexts) return out;
  int i = 0;
  for (const char* t = rsknext(&columns->list, nullptr); t; t = rsknext(&columns->list, t), ++i) {
    Mapping m{t, {}};
    // Columns beyond the end of the place list get -1. A place that is not between 1 and the
    // number of variables leaves the variable empty, so the index at - 1 stays in range.
    int at = place && i < places->list.used ? place[i] : -1;
    if (at > 0 && at <= static_cast<int>(variables.size())) m.variable = variables[at - 1];
    out.push_back(std::move(m));
  }
  return out;
}

// The counterparty pointer counts only together with its marker, so code here tests this function
// and not the pointer alone.
bool counterparty_valid(const RSKCON* con) {
  return con->counterparty && con->counterparty_marker == kCounterpartyMarker;
}

// The data-source table of a container, or null.
hash_table* counterparty_datasets(const RSKCON* con) {
  return counterparty_valid(con) ? con->counterparty->datasets : nullptr;
}
// The mitigation container has no marker; a null test is enough.
hash_table* mitigation_datasets(const RSKCON* con) {
  return con->mitigation ? con->mitigation->datasets : nullptr;
}

// Registers a data set under a source in a container's source table (counterparty_sources and
// mitigation_sources differ only in the container).
template <class Container>
int register_source(RSKCON* con, Container* container, char* source, const char* dataset) {
  // Takes the source's entry out of the container, adds the data set to the table it carries, and
  // puts the entry back. The source text is upper-cased in place, so the caller must pass a
  // writable, terminated buffer it can afford to have changed. Returns 0 when the data set is
  // registered or already was, else 1 after a message.
  if (!source || !*source) {
    xpmlog(598, 7746);
    return 1;
  }
  for (char* c = source; *c; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  QORPOOL* pool = con->env_pool;
  // The source table is made on first use and then kept by the container.
  if (!container->sources) container->sources = new_hash_table(pool, kTableBuckets);
  if (!container->sources) {
    xpmlog(598, 7748, source);
    return 1;
  }
  hash_table* datasets = nullptr;
  // Only the item is discarded; the table of data sets it held is carried on in datasets. From
  // here until the insertion at the end the source is missing from the container, so a new early
  // return in between would lose its data sets.
  if (hash_item* item = hash_remove(container->sources, source)) {
    datasets = static_cast<hash_table*>(item->value);
    del_hash_item(pool, item);
  } else {
    datasets = new_hash_table(pool, 1);
  }
  if (!datasets) {
    xpmlog(598, 7748, source);
    return 1;
  }

  int rc = 0;
  std::string name = upper(dataset ? dataset : "");
  // The lookup uses the upper-cased name, so the data set must already be in the container's table
  // under an upper-case key. A null dataset is looked up as an empty name.
  hash_item* known = container->datasets ? hash_query(container->datasets, name.c_str()) : nullptr;
  if (!known) {
    xpmlog(598, 7751, name.c_str(), source);
    rc = 1;
  } else if (!hash_query(datasets, known->key)) {
    // The new item shares the key and value of the container's own entry instead of copying them.
    // A data set that is already under the source is passed over without an error.
    hash_item* entry = create_hash_item(pool, known->key, known->value);
    if (!entry || hash_insert(datasets, entry) != kHashInserted) {
      xpmlog(598, 7752, name.c_str(), source);
      rc = 1;
    }
  }

  // The source goes back into the table whatever happened above, so that it keeps the data
  // sets it already had.
  char* key = pool_copy(pool, source);
  hash_item* item = key ? create_hash_item(pool, key, datasets) : nullptr;
  if (!item || hash_insert(container->sources, item) != kHashInserted) {
    xpmlog(598, 7748, source);
    rc = 1;
  }
  return rc;
}

// Stores a data source unless one of its mappings failed (rc, kept as the result); a failed
// store is reported with message (670, number).
int store_mapped(RSKCON* con, RSKOBJF* object, int rc, int number, const std::string& source) {
  // One failed mapping keeps the whole source from being stored, which is why the callers run
  // through all the mappings first and report each failure.
  if (rc >= 1) return rc;
  rc = rssofis(con, object, nullptr);
  if (rc != 0) xpmlog(670, number, static_cast<int>(source.size()), source.c_str());
  return rc;
}

// Adds an instrument data source to a portfolio source's list.
int positions_sources(RSKCON* con, RSKPOS* portfolio, const std::string& dataset,
                      const std::string& source) {
  // A data set that rskdat does not know is reported with 670/1096 but still added to the list;
  // the result depends on rskpdsd alone.
  NameHead name = name_of(dataset);
  int d = static_cast<int>(dataset.size()), n = static_cast<int>(source.size());
  if (!rskdat(con, &name)) xpmlog(670, 1096, d, dataset.c_str(), n, source.c_str());
  int rc = rskpdsd(con, portfolio, &name);
  if (rc != 0) {
    xpmlog(670, 1097, d, dataset.c_str(), n, source.c_str());
    // max turns a negative code into 1, so that a failure comes back as a positive result.
    return std::max(rc, 1);
  }
  return 0;
}

}  // namespace

// read_stmt calls the reader through this pointer and refuses the statement with 670/1003 when it
// is null.
ReadRoutine read_portfolio_source = &rskread1;

std::string stmt::upper(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF, which a plain char above 127 can be. Conversion goes byte by byte.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// An option that was not written gives an empty string, which callers treat as absent. A name is
// taken by its recorded length, not up to a terminator; other kinds of value are read as text.
std::string stmt::name_value(const RSKSTMT* s, int n) {
  const RSKSLOT* slot = given(s, n);
  if (!slot) return {};
  if (slot->value_kind == kPsName && slot->value.name.text)
    return std::string(slot->value.name.text, static_cast<std::size_t>(slot->value.name.length));
  return first_text(s, n);
}

// Without a valid counterparty container this returns 1 with no message of its own; sources_stmt
// adds 598/7745 for any failure.
int counterparty_sources(RSKCON* con, char* source, const char* dataset) {
  if (!counterparty_valid(con)) return 1;
  return register_source(con, con->counterparty, source, dataset);
}

int mitigation_sources(RSKCON* con, char* source, const char* dataset) {
  if (!con->mitigation) return 1;
  return register_source(con, con->mitigation, source, dataset);
}

// Records which source a portfolio file is read from, with that source's data sets. The entry
// keeps the pointer to the same table the container's source holds, so data sets registered later
// under that source are visible through it too.
int record_input_source(QORPOOL* pool, hash_table** table, const std::string& file,
                        const std::string& source, hash_table* datasets) {
  if (!*table) *table = new_hash_table(pool, kTableBuckets);
  if (!*table) {
    xpmlog(598, 7724, source.c_str());
    return 1;
  }
  // The entry is keyed by the file: an earlier read of the same file, from this source or
  // another, gives way to this one.
  std::string key = upper(file);
  // The old entry has to go before the insertion below, as the table is keyed by the file name
  // alone.
  if (hash_item* old = hash_remove(*table, key.c_str())) del_hash_item(pool, old);
  auto* entry = static_cast<inputsource*>(vmalcp_handler(pool, sizeof(inputsource), kPoolCleared));
  char* name = pool_copy(pool, key);
  char* from = pool_copy(pool, upper(source));
  // One test covers the three allocations above, any of which may have returned null.
  hash_item* item = entry && name && from ? create_hash_item(pool, name, entry) : nullptr;
  if (!item) {
    xpmlog(598, 7724, source.c_str());
    return 1;
  }
  // The item's key and the entry's name are the same pool string.
  entry->name = name;
  entry->source = from;
  entry->datasets = datasets;
  if (hash_insert(*table, item) != kHashInserted) {
    xpmlog(598, 7724, source.c_str());
    return 1;
  }
  return 0;
}

int instdata_stmt(RSKCON* con, RSKSTMT* s) {
  con->statement_access = get_security_access(con, s, false);
  std::string source = name_value(s, kSrcName);
  int n = static_cast<int>(source.size());
  // A name already used for a counterparty data set cannot also become an instrument data source.
  // The name is upper-cased to match the keys of that table.
  if (hash_table* t = counterparty_datasets(con); t && hash_query(t, upper(source).c_str())) {
    xpmlog(598, 7753, n, source.c_str());
    return 1;
  }
  // Since slot_number leaves the 0 in place when the option is absent, 0 means that no format was
  // given and gets its own message; the check after it then accepts values up to 5.
  double format = 0;
  slot_number(s, kInstFormat, &format);
  if (format == 0) {
    xpmlog(670, 1044, n, source.c_str());
    return 1;
  }
  if (is_missing(format) || format < 0 || format > 5) {
    xebug("instdata_stmt: invalid format type %g", format);
    return 1;
  }
  std::string file = stmt::first_text(s, kSrcFile);
  if (!given(s, kSrcFile) || file.empty()) {
    xpmlog(670, 1094, "INSTDATA");
    return 1;
  }
  std::string type_name = name_value(s, kInstType);
  NameHead type = name_of(type_name);
  // A type that was written has to exist already; one left out is passed to the service as null.
  if (!type_name.empty() && !rskcls(con, &type)) {
    xpmlog(670, 1045, static_cast<int>(type_name.size()), type_name.c_str(), n, source.c_str());
    return 1;
  }
  std::string description = name_value(s, kSrcDesc);
  NameHead name = name_of(source), desc = name_of(description), data = name_of(file);
  RSKOBJF* object = nullptr;
  if (int rc = rskdatd(con, &object, &name, &desc, static_cast<int>(format),
                       type_name.empty() ? nullptr : &type, &data, nullptr);
      rc != 0 || !object) {
    xpmlog(670, 1046, n, source.c_str());
    // The service may return 0 and still leave object null; that counts as failure 1, so a failed
    // definition does not come back as success.
    return rc ? rc : 1;
  }
  auto* record = static_cast<RSKDAT*>(object->record);

  int rc = 0;
  // The object exists at this point but is not stored until store_mapped, so failed mappings only
  // have to raise rc.
  for (const Mapping& m : mappings_of(s)) {
    std::string column = stmt::variable_name(m.column);
    // With no equals sign the variable takes the name after variable_name has converted it, not
    // the column as written.
    std::string variable = m.variable.empty() ? column : m.variable;
    NameHead v = name_of(variable), c = name_of(column);
    int vl = static_cast<int>(variable.size()), cl = static_cast<int>(column.size());
    // The variable must have been defined before this statement. The message differs with and
    // without a type, and the loop goes on so that other wrong mappings are reported too.
    if (!rskvar(con, &v)) {
      if (!type_name.empty())
        xpmlog(670, 1047, vl, variable.c_str(), static_cast<int>(type_name.size()),
               type_name.c_str(), n, source.c_str());
      else
        xpmlog(670, 1048, vl, variable.c_str(), n, source.c_str());
      rc = std::max(rc, 1);
    } else if (rskdata(con, record, &v, &c) != 0) {
      xpmlog(670, 1049, cl, column.c_str(), vl, variable.c_str(), n, source.c_str());
      rc = std::max(rc, 1);
    }
  }
  return store_mapped(con, object, rc, 1050, source);
}

int marketdata_stmt(RSKCON* con, RSKSTMT* s) {
  con->statement_access = get_security_access(con, s, false);
  std::string source = name_value(s, kSrcName);
  int n = static_cast<int>(source.size());
  // 0 means the option was left out and is the user's error; a missing value or one outside the
  // range up to 10 goes to xebug instead.
  double type = 0;
  slot_number(s, kMdType, &type);
  if (type == 0) {
    xpmlog(670, 1051, n, source.c_str());
    return 1;
  }
  if (is_missing(type) || type < 0 || type > 10) {
    xebug("marketdata_stmt: invalid type %g", type);
    return 1;
  }
  // Unlike in INSTDATA the file may be left out; an empty name goes to the service as null.
  std::string file = stmt::rtrim(stmt::first_text(s, kSrcFile));
  ZINTERVAL interval{};
  std::string interval_text = stmt::first_text(s, kMdInterval);
  bool has_interval = !interval_text.empty();
  std::string row_name;
  // name8 is a fixed field of 8 characters, so the length is given explicitly and trailing blanks
  // are cut.
  if (const RSKSLOT* r = given(s, kMdRowName); r && r->value_kind == kPsName8)
    row_name = stmt::rtrim(std::string(r->value.name8, 8));
  double psd = 0, tolerance = 0;
  slot_number(s, kMdPsd, &psd);
  // Only exactly 1 switches this on; other values, and an option not written, give 0.
  psd = psd == 1 ? 1.0 : 0.0;
  if (!slot_number(s, kMdTolerance, &tolerance) || is_missing(tolerance)) tolerance = 0;

  std::string description = name_value(s, kSrcDesc);
  NameHead name = name_of(source), desc = name_of(description), data = name_of(file),
           rows = name_of(row_name);
  RSKOBJF* object = nullptr;
  // The order of the terms matters: the interval is parsed first, and one that does not parse ends
  // the test before rskidsd is called. Bad interval, refused definition and null object share
  // message 670/1052.
  if ((has_interval &&
       zintstr(interval_text.c_str(), static_cast<int>(interval_text.size()), &interval) != 0) ||
      rskidsd(con, &object, &name, &desc, static_cast<int>(type), has_interval ? &interval : nullptr,
              file.empty() ? nullptr : &data, row_name.empty() ? nullptr : &rows, nullptr, psd,
              tolerance) != 0 ||
      !object) {
    xpmlog(670, 1052, n, source.c_str());
    return 1;
  }
  auto* record = static_cast<RSKIDS*>(object->record);

  int rc = 0;
  for (const Mapping& m : mappings_of(s)) {
    // Here the column name is used as written for both sides, without the conversion INSTDATA
    // applies.
    std::string variable = m.variable.empty() ? m.column : m.variable;
    NameHead v = name_of(variable), c = name_of(m.column);
    int vl = static_cast<int>(variable.size()), cl = static_cast<int>(m.column.size());
    // The variable is looked up with rskvf, where INSTDATA uses rskvar. As there, a failure raises
    // rc and the loop continues.
    if (!rskvf(con, &v)) {
      xpmlog(670, 1053, vl, variable.c_str(), n, source.c_str());
      rc = std::max(rc, 1);
    } else if (rskidsa(con, record, &v, &c) != 0) {
      xpmlog(670, 1054, cl, m.column.c_str(), vl, variable.c_str(), n, source.c_str());
      rc = std::max(rc, 1);
    }
  }
  return store_mapped(con, object, rc, 1055, source);
}

int sources_stmt(RSKCON* con, RSKSTMT* s) {
  con->statement_access = get_security_access(con, s, false);
  std::string source = name_value(s, kSrcName);
  int n = static_cast<int>(source.size());
  std::vector<std::string> datasets;
  // The names are copied out first, so that an empty list can be refused before anything is
  // defined.
  stmt::each_text(s, kPosDataSets, [&](const char* t, int length) {
    datasets.emplace_back(t, static_cast<std::size_t>(length));
  });
  if (datasets.empty()) {
    xpmlog(670, 1095, n, source.c_str());
    return 1;
  }
  std::string description = name_value(s, kSrcDesc);
  NameHead name = name_of(source), desc = name_of(description);
  RSKOBJF* object = nullptr;
  RSKPOS* portfolio = nullptr;
  // object is tested before rssofiq uses it, and the assignment to portfolio sits in the last term
  // so that it runs only after a successful definition.
  if (rskposd(con, &object, &name, &desc, nullptr) != 0 || !object ||
      !(portfolio = static_cast<RSKPOS*>(rssofiq(con, object, 0)))) {
    xpmlog(670, 1089, "portfolio source list", n, source.c_str());
    return 1;
  }
  // Sends each data set to the first place that knows it: the counterparty table, then the
  // mitigation table, else the portfolio's list of instrument sources. A name in both credit
  // tables is therefore registered as counterparty data.
  for (const std::string& written : datasets) {
    std::string dataset = upper(written);
    // A fresh copy for each data set, because register_source upper-cases its argument in place;
    // source stays as written for the messages.
    std::string key = source;
    int rc;
    if (hash_table* t = counterparty_datasets(con); t && hash_query(t, dataset.c_str()))
      rc = counterparty_sources(con, key.data(), dataset.c_str());
    else if (hash_table* m = mitigation_datasets(con); m && hash_query(m, dataset.c_str()))
      rc = mitigation_sources(con, key.data(), dataset.c_str());
    else
      rc = positions_sources(con, portfolio, dataset, source);
    // The first failure ends the statement without storing the portfolio source. Registrations
    // already made in the credit containers by earlier data sets remain.
    if (rc != 0) {
      xpmlog(598, 7745, n, source.c_str());
      return 1;
    }
  }
  if (rssofis(con, object, nullptr) != 0) {
    xpmlog(670, 1090, "portfolio source list", source.c_str());
    return 1;
  }
  return 0;
}

int read_stmt(RSKCON* con, RSKSTMT* s) {
  con->statement_access = get_security_access(con, s, false);
  // Upper-cased because register_source keys the containers' source tables that way.
  std::string source = upper(name_value(s, kReadSources));
  if (source.empty()) {
    xpmlog(670, 1132);
    return 1;
  }
  std::string file = name_value(s, kReadOut);
  if (file.empty()) {
    xpmlog(670, 1134);
    return 1;
  }
  int n = static_cast<int>(source.size());

  // The credit configurations learn which source the portfolio file is read from.
  auto record = [&](auto* container) {
    // A container that is absent, has no sources yet or does not know this source is not an error:
    // the portfolio then has no such credit data.
    if (!container || !container->sources) return 0;
    hash_item* item = hash_query(container->sources, source.c_str());
    if (!item) return 0;
    return record_input_source(con->env_pool, &container->input_sources, file, source,
                               static_cast<hash_table*>(item->value));
  };
  // Runs before the source is looked up and read, so the entries remain even when a later step
  // fails. A failure for counterparty skips mitigation.
  if (record(counterparty_valid(con) ? con->counterparty : nullptr) != 0 ||
      record(con->mitigation) != 0)
    return 1;

  NameHead name = name_of(source);
  RSKOBJF* object = rskpos(con, &name);
  // Both an unknown source and one whose record cannot be fetched end in the same message,
  // 670/1133.
  auto* portfolio = object ? static_cast<RSKPOS*>(rssofiq(con, object, kReadRequest)) : nullptr;
  if (!portfolio) {
    xpmlog(670, 1133, n, source.c_str());
    return 1;
  }

  std::string path = stmt::rtrim(stmt::first_text(s, kReadPath));
  // Eight blanks and a terminator; they stay blank when no library was written. The copy below
  // replaces exactly the eight characters and leaves the terminator alone.
  char libref[9] = "        ";
  if (const RSKSLOT* lib = given(s, kReadLib); lib && lib->value_kind == kPsName8)
    std::memcpy(libref, lib->value.name8, 8);
  NameListNode *filters = nullptr, *filters_tail = nullptr;
  // An unknown name is reported and left out.
  (void)get_filters(con, rskslot(s, kReadFilter), &filters, &filters_tail);

  // The pointer is tested once here and the same value is called below.
  ReadRoutine read = read_portfolio_source;
  if (!read) {
    // The reader is not part of this build.
    rsklstf(con, &filters, &filters_tail);
    xpmlog(670, 1003, 4, "READ");
    return 1;
  }
  NameHead out = name_of(file), where = name_of(path);
  // The last argument is the reverse of the flag: 0 when kReadMinimize is set, 1 otherwise.
  int rc = read(con, portfolio, &out, &where, filters, libref,
                rskflag(s, kReadMinimize) ? 0 : 1);
  // Negative codes from the reader are turned into 0; positive ones are returned unchanged.
  return std::max(rc, 0);
}

}  // namespace qor
