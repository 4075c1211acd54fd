// Market data readers (RSKMDS): the engine's one way of reading market data. A reader finds
// the market data source that serves a kind of data, opens its data set, matches the data
// set's numeric columns to the run's risk factors by name, binds them to the factors' value
// cells and reads current values, time series by date, standard deviations, covariance and
// correlation matrices and market states. Parameter matrices read through a reader too.
#pragma once
#include <cstdint>

#include "engine/names.h"
#include "support/numeric/calendar_intervals.h"

namespace qor {

struct RSKCON;
struct RSKANL;
struct RSKIDS;
struct RSKVAR;
struct VariableListNode;
struct XODS;
struct XVSEL;

// Open types.
constexpr int kOpenCurrent = 1, kOpenSeriesByDate = 2, kOpenSeriesForward = 3, kOpenStd = 5,
              kOpenCovariance = 6, kOpenStates = 7, kOpenLinTrans = 8, kOpenParameters = 9,
              kOpenCorrelation = 10;

// The readers' codes. An open answers kMdsOk, kMdsBadOpenType, kMdsNoSource,
// kMdsIntervalMismatch or kMdsFault; a read answers kMdsOk, kMdsEnd, kMdsNone (a rewind that
// finds no observation), kMdsGap, kMdsBadDate or kMdsFault. An open's 1 and 2 are not a read's:
// compare with the names. After kMdsFault every later read answers it again.
constexpr int kMdsOk = 0;
constexpr int kMdsBadOpenType = 1, kMdsNoSource = 2, kMdsIntervalMismatch = 4;
constexpr int kMdsEnd = 1, kMdsNone = 2, kMdsGap = 3, kMdsBadDate = 5;
constexpr int kMdsFault = 99;

// A covariance index that marks a variable outside the matrix being read.
constexpr int kOutsideMatrix = -2;

struct RSKMDS {
  RSKANL* owner;    // the analysis served, or null
  RSKIDS* inputds;  // the source found
  std::int32_t opentype;
  ZINTERVAL interval;  // the caller's interval; its base code selects date handling
  std::int32_t isopen;
  std::int32_t eof;
  std::int32_t failed;  // a fault was reported: every later read returns 99
  std::int32_t nbinderr;
  char memname[32];
  std::int16_t memlen;
  char libref[8];
  XODS* dsid;
  XVSEL* vsel;
  double cholesky_tolerance;
  unsigned char psd_verified;
  std::int32_t datevar;  // column numbers, 0 when absent
  double obsdate;
  double prevdate;
  std::int32_t horvar;
  double obshorizon;
  std::int32_t typevar;
  char typetext[32];
  std::int32_t namevar;
  char nametext[32];
  std::int32_t n;     // risk factors found among the columns
  RSKVAR** factors;   // the n factors bound, in risk-factor list order (working pool)
  double* covmat;     // packed lower triangle, given by the caller for open types 6 and 10
  double* stdvec;     // given by the caller for open type 10
  RSKPNAME fullname;  // the data set's full name as the search path found it
};

// Opens a reader. names: the sources to try (only those, no interval filter), or null for the
// run's list; interval: the owner's interval or null; vars: the risk factors to match, or null
// for all. 0 open, 1 invalid open type, 2 no source (or a required column missing), 4 interval
// disagreement or a date column unfit for the interval, 99 a host fault.
[[nodiscard]] int rskmdso(RSKCON* con, RSKMDS* mds, int opentype, RSKANL* owner,
                          NameListNode* names, const ZINTERVAL* interval, VariableListNode* vars);

// rskmdso for a reader its owner may do without (the series of a model simulation whose
// models may need none): when the run's list has no fitting source, all sources are searched
// without the message that says so, and the owner reports the absence if it needs the data.
[[nodiscard]] int open_optional_reader(RSKCON* con, RSKMDS* mds, int opentype, RSKANL* owner,
                                       NameListNode* names, const ZINTERVAL* interval);
// Releases the selection and closes the data set; safe on a reader never opened. 0, so it is
// not nodiscard.
int rskmdsc(RSKCON* con, RSKMDS* mds);
// Reads the next values by open type. 0, 1 at the end of the data, 99 not open or failed.
[[nodiscard]] int rskmdsr(RSKCON* con, RSKMDS* mds, double date);
// Rewinds a time-series or market-state reader; for time series positions at the first
// observation not before date (the first observation when date is missing). 0, 2 none, 99.
[[nodiscard]] int rskmds0(RSKCON* con, RSKMDS* mds, double date);
// Reads the next observation of a time series or market states. 0, 1 end, 3 a gap of more
// than one interval, 5 a missing or non-increasing date, 99.
[[nodiscard]] int rskmds1(RSKCON* con, RSKMDS* mds, double* date);
// Read mode 7 after a gap that rskmds1 reported (code 3): the previous date is cleared and the
// data set is stepped back, so that the next rskmds1 returns the observation at which the gap
// was found again, as the first observation of a new segment. 0, or 99 not open or failed.
[[nodiscard]] int rskmds7(RSKCON* con, RSKMDS* mds);
// From the current position, reads the first observation not before date and steps back so
// that the next read returns it again. 0, 1 end, 99.
[[nodiscard]] int rskmds2(RSKCON* con, RSKMDS* mds, double date, double* found);
// Reads the next market state with its DATE and _HORIZON_ (missing when absent). 0, 1, 99.
[[nodiscard]] int rskmds3(RSKCON* con, RSKMDS* mds, double* date, double* horizon);
// Marks the risk factors that the current market data holds. 0, 2 no Current source, or the
// open fault.
[[nodiscard]] int rskmdsl(RSKCON* con, NameListNode* names);

// The column of that name: 0 absent (or a host fault, logged), else its number; type gets the
// column's type (kXoNumeric or kXoCharacter).
int find_column(XODS* dsid, const char* name, int length, int* type);

}  // namespace qor
