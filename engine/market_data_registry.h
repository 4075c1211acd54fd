// Market data sources (RSKIDS): a data set of market data, the kind of data in it, the date
// interval of its time series, the column naming the rows of its matrices, and the mapping of
// its columns onto risk-factor variables. The market data readers read through them.
#pragma once
#include <cstdint>

#include "engine/data_sources.h"
#include "engine/names.h"
#include "support/numeric/calendar_intervals.h"

namespace qor {

struct RSKCON;
struct RSKOBJF;

constexpr int kObjMarketSource = 38;

// Market data types (codes of the market-data-type table).
constexpr int kMdTimeSeries = 1, kMdDataFeed = 2, kMdCurrent = 3, kMdVolatility = 4,
              kMdCovariance = 5, kMdScenarios = 6, kMdChanges = 7, kMdLinTrans = 8,
              kMdParameters = 9, kMdCorrelation = 10;

struct RSKIDS {
  RSKIDS* link;  // used only while free
  RSKNAME name;
  std::int32_t type;
  ZINTERVAL interval;  // code 0 when none
  RSKPNAME dataset;
  std::int16_t name_column_length;
  char name_column[32];  // "_NAME_" by default
  std::int32_t mapping_count;
  unsigned char psd_verified;
  double cholesky_tolerance;
  ColumnMapping* mappings_head;
  ColumnMapping* mappings_tail;
};

RSKOBJF* rskids(RSKCON* con, const NameHead* name);
// Defines a market data source. interval, dataset and name_column may be null. 0, or 1 when
// registration or memory fails.
[[nodiscard]] int rskidsd(RSKCON* con, RSKOBJF** out, const NameHead* name,
                          const NameHead* description, int type, const ZINTERVAL* interval,
                          const NameHead* dataset, const NameHead* name_column, RSKOBJF* existing,
                          double psd_verified, double cholesky_tolerance);
[[nodiscard]] int rskidsa(RSKCON* con, RSKIDS* source, const NameHead* variable,
                          const NameHead* column);
void rskidsc(RSKCON* con, RSKIDS* source);
void rskidsf(RSKCON* con, RSKIDS* source);
void rskidsp(RSKCON* con, RSKIDS* source);

}  // namespace qor
