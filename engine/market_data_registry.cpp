// Market data sources: definition through the environment store with the defaults of their
// interval and name column, the mappings onto risk factors, clearing and printing.
#include "engine/market_data_registry.h"

#include <cstring>

#include "engine/code_tables.h"
#include "engine/free_list.h"
#include "engine/object_define.h"
#include "engine/rskcon.h"
#include "engine/search_path.h"
#include "engine/variables.h"
#include "host/log.h"

namespace qor {
namespace {

constexpr int kRefill = 10;
constexpr char kDefaultNameColumn[] = "_NAME_";

// Stores the column name as characters plus a length, with no terminator, so readers must go by
// name_column_length. A null, zero-length or NUL-leading name selects the default, which counts 6
// characters because sizeof includes the terminator.
void set_name_column(RSKIDS* source, const NameHead* given) {
  const char* text = kDefaultNameColumn;
  int n = sizeof kDefaultNameColumn - 1;
  if (given && given->text && given->length > 0 && given->text[0] != '\0') {
    text = given->text;
    n = given->length;
  }
  // A column name has at most 32 characters; a longer text is cut to the field.
  if (n > static_cast<int>(sizeof source->name_column)) n = sizeof source->name_column;
  std::memcpy(source->name_column, text, n);
  source->name_column_length = static_cast<std::int16_t>(n);
}

}  // namespace

RSKOBJF* rskids(RSKCON* con, const NameHead* name) {
  return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, kCatMarketSources), name));
}

// A failed define_object ends the call before any field of the source is written. After that
// nothing fails the definition: a data set path that is not resolved is only logged, and the
// result is still 0.
int rskidsd(RSKCON* con, RSKOBJF** out, const NameHead* name, const NameHead* description, int type,
            const ZINTERVAL* interval, const NameHead* dataset, const NameHead* name_column,
            RSKOBJF* existing, double psd_verified, double cholesky_tolerance) {
  if (define_object<RSKIDS>(con, out, name, description, existing, kObjMarketSource,
                            &con->free->market_sources, kRefill, &rskidsc) != 0)
    return 1;
  auto* source = static_cast<RSKIDS*>((*out)->record);
  // Without a data set name the source's own name serves as one, so a source called RATES reads
  // data set RATES.
  const NameHead* from = dataset && dataset->text && dataset->length ? dataset : name;
  rskpnam(con, &source->dataset, from->text, from->length);
  char path[kPathRoom];
  if (rskpthg(con, &source->dataset, "DATASET ", 1, nullptr, nullptr, path, 0) != 0)
    xpmlog(598, 2410, source->dataset.length, source->dataset.text, source->name.length,
           source->name.text);
  source->type = type;
  // Truncation toward zero, as a conversion to an integer does; NaN and huge values give 0.
  source->psd_verified =
      psd_verified >= 1 && psd_verified < 256 ? static_cast<unsigned char>(psd_verified) : 0;
  source->cholesky_tolerance = cholesky_tolerance;
  // A given interval is copied whatever the type. Without one, types 1, 5 and 10 get WEEKDAY, and
  // for other types the field is not written here.
  if (interval) {
    source->interval = *interval;
  } else if (type == kMdTimeSeries || type == kMdCovariance || type == kMdCorrelation) {
    (void)zintstr("WEEKDAY", -1, &source->interval);  // a known interval name
  }
  set_name_column(source, name_column);
  return 0;
}

// Returns 1 with the source's mappings unchanged when no node can be had or rskvf does not find
// the variable.
int rskidsa(RSKCON* con, RSKIDS* source, const NameHead* variable, const NameHead* column) {
  ColumnMapping* node = take_mapping(con, variable);
  if (!node) return 1;
  if (!rskvf(con, variable)) {
    xpmlog(598, 2402, variable->length, variable->text, source->name.length, source->name.text);
    // The node is not yet linked to the source, so free_mappings would never reach it; it has to
    // go back to its free list here.
    give_free_record(&con->free->source_elements, node);
    return 1;
  }
  append_mapping(&source->mappings_head, &source->mappings_tail, &source->mapping_count, node,
                 column);
  return 0;
}

// Leaves the name, type, name column, psd_verified and tolerance as they were. The zeroed interval
// has code 0, meaning none.
void rskidsc(RSKCON* con, RSKIDS* source) {
  free_mappings(con, &source->mappings_head, &source->mappings_tail, &source->mapping_count);
  rskpnam(con, &source->dataset, "", 0);
  std::memset(&source->interval, 0, sizeof source->interval);
}

// The order matters: clearing needs the mapping pointers that the memset wipes, and the memset
// must precede the free list, which uses the record's link.
void rskidsf(RSKCON* con, RSKIDS* source) {
  rskidsc(con, source);
  std::memset(static_cast<void*>(source), 0, sizeof *source);
  give_free_record(&con->free->market_sources, source);
}

void rskidsp(RSKCON* con, RSKIDS* source) {
  xpmout(598, 2251, source->name.length, source->name.text);
  const char* label = nullptr;
  int length = rskcsmd(con, source->type, &label);
  xpmout(598, 2252, length, label);
  xpmout(598, 2253, source->interval.name);
  xpmout(598, 2254, source->dataset.length, source->dataset.text);
  print_mappings(source->mappings_head, 2256);
}

}  // namespace qor
