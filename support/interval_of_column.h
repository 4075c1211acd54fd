// Interval of a date column: inference of the interval of a data set column or an array of
// values, and validation of a column or array against a given interval. The services run over
// the small reader interfaces below; the host's data sets are read through an adapter of them.
#pragma once
#include <memory>
#include <string_view>

#include "host/dataset.h"
#include "support/numeric/calendar_intervals.h"

namespace qor {

// The observations of an open data set in order. When the data set is read in BY groups the
// observations are those of the current BY group: next() reports its end and rewind() goes
// back to its first observation.
class IntervalColumnSource {
 public:
  virtual ~IntervalColumnSource() = default;
  // Positions before the first observation; 0 on success.
  virtual int rewind() = 0;
  // Moves to the next observation: 0 when there is one, -1 at the end (of the data or of the
  // BY group), any other value when it cannot be read.
  virtual int next() = 0;
  // The value of numeric column `column` (from 1) in the current observation; 0 on success.
  virtual int get(int column, double* value) = 0;
};

// A data set opened for input, as the column services use it. Closed when destroyed.
class IntervalDataSet : public IntervalColumnSource {
 public:
  // The number (from 1) of the column named name[0, length); below 1 when there is none.
  virtual int find_column(const char* name, int length) = 0;
  virtual bool is_numeric(int column) = 0;
  // Selects the column for reading; 0 on success.
  virtual int select(int column) = 0;
};

// Opens data sets for input. `libref` is empty for a one-level name (the default library).
class IntervalDataSetOpener {
 public:
  virtual ~IntervalDataSetOpener() = default;
  virtual std::unique_ptr<IntervalDataSet> open(std::string_view libref,
                                                std::string_view member) = 0;
};

// Result codes of the column services.
constexpr int kIntColFits = 0;        // every value starts the interval after its predecessor's
constexpr int kIntColGaps = 1;        // every value fits, with gaps of more than one interval
constexpr int kIntColNoFit = 2;       // no interval, two values in one interval, weekend day
constexpr int kIntColMissing = 10;    // a value is missing or a count cannot be computed
constexpr int kIntColDecreasing = 20;
constexpr int kIntColRepeated = 21;
constexpr int kIntColTooFew = 30;
constexpr int kIntColBadName = 102;
constexpr int kIntColCannotOpen = 103;
constexpr int kIntColNoColumn = 104;
constexpr int kIntColNotNumeric = 105;
constexpr int kIntColReadError = 106;

// Inference: the interval of a column (data set name library.member or member), of column
// `column` of an open data set, or of an array of `count` values. `sea` may be null.
[[nodiscard]] int zintdgd(IntervalDataSetOpener& opener, const char* dsname, int dsnamelen,
                          const char* column, int columnlen, ZINTERVAL* rec, ZSEASON* sea);
[[nodiscard]] int zintdgp(IntervalColumnSource& ds, int column, ZINTERVAL* rec, ZSEASON* sea);
[[nodiscard]] int zintdgv(const double* values, int count, ZINTERVAL* rec, ZSEASON* sea);

// Validation against rec; `range` (first and last value) may be null.
[[nodiscard]] int zintdcd(IntervalDataSetOpener& opener, const char* dsname, int dsnamelen,
                          const char* column, int columnlen, const ZINTERVAL* rec, double* range);
[[nodiscard]] int zintdcp(IntervalColumnSource& ds, int column, const ZINTERVAL* rec,
                          double* range);
[[nodiscard]] int zintdcv(const double* values, int count, const ZINTERVAL* rec);

// The services over the host's data sets. A name is opened for input with xoopen (library
// WORK for a one-level name; members of up to 32 characters) and closed after the scan. An
// open data set is read from its start, or from the start of its current BY group when BY
// groups are set up (ybyinit, ybydef, xbynext), and is left positioned there again.
[[nodiscard]] int zintdgd(const char* dsname, int dsnamelen, const char* column, int columnlen,
                          ZINTERVAL* rec, ZSEASON* sea);
[[nodiscard]] int zintdgp(XODS* ds, int column, ZINTERVAL* rec, ZSEASON* sea);
[[nodiscard]] int zintdcd(const char* dsname, int dsnamelen, const char* column, int columnlen,
                          const ZINTERVAL* rec, double* range);
[[nodiscard]] int zintdcp(XODS* ds, int column, const ZINTERVAL* rec, double* range);

}  // namespace qor
