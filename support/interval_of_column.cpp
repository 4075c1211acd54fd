// Interval of a date column: picks the closest three successive values of a column, infers
// their interval, validates every value against it and, when a daily reading leaves gaps,
// tries the working-day intervals. Validation alone tests a column against a given interval.
#include "support/interval_of_column.h"

#include <cstring>

#include "host/missing.h"

namespace qor {
namespace {

constexpr std::size_t kMaxLibref = 8;
constexpr std::size_t kMaxMember = 32;

// An array of values seen as a one-column source.
class ArraySource final : public IntervalColumnSource {
 public:
  ArraySource(const double* values, int count) : values_(values), count_(count) {}
  int rewind() override {
    pos_ = -1;
    return 0;
  }
  int next() override { return ++pos_ < count_ ? 0 : -1; }
  int get(int, double* value) override {
    *value = values_[pos_];
    return 0;
  }

 private:
  const double* values_;
  int count_;
  int pos_ = -1;
};

ZINTERVAL parse(const char* name) {
  ZINTERVAL r{};
  (void)zintstr(name, -1, &r);  // a known interval name
  return r;
}

// Reads the next value: 0 and *v, -1 at the end, kIntColReadError when it cannot be read.
int read_value(IntervalColumnSource& ds, int column, double* v) {
  int rc = ds.next();
  if (rc == -1) return -1;
  if (rc != 0 || ds.get(column, v) != 0) return kIntColReadError;
  return 0;
}

// Ordering faults between successive values, 0 when v follows prev.
int order_fault(double prev, double v) {
  if (v < prev) return kIntColDecreasing;
  if (v == prev) return kIntColRepeated;
  return 0;
}

// Validation of every value against rec (see zintdcp).
int validate(IntervalColumnSource& ds, int column, const ZINTERVAL* rec, double* range) {
  if (ds.rewind() != 0) return kIntColReadError;
  bool weekday = rec->code == kIntWeekday;
  ZINTERVAL day = parse(rec->kind == 's' ? "DTDAY" : "DAY");
  int result = kIntColFits;
  double prev = 0, v = 0;
  bool any = false;
  for (;;) {
    int rc = read_value(ds, column, &v);
    if (rc == -1) break;
    if (rc != 0) {
      result = rc;
      break;
    }
    if (!any) {
      if (range != nullptr) range[0] = v;
      any = true;
    } else {
      if ((rc = order_fault(prev, v)) != 0) {
        result = rc;
        break;
      }
      double c = zintck2(rec, prev, v);
      if (is_missing(c)) {
        result = kIntColMissing;
        break;
      }
      if (c < 1) {
        result = kIntColNoFit;
        break;
      }
      if (c > 1) result = kIntColGaps;
    }
    // A WEEKDAY value must fall on a working day: its interval starts on its own day.
    if (weekday && ((rec->kind == 'd' && v > 86400) || zintnx2(rec, v, 0) != zintnx2(&day, v, 0))) {
      result = kIntColNoFit;
      break;
    }
    prev = v;
  }
  if (any && range != nullptr) range[1] = v;
  ds.rewind();
  return result;
}

// Scans the values for order faults and keeps the three successive values with the smallest
// span (the earliest on ties). 0, a fault code or kIntColTooFew.
int closest_triple(IntervalColumnSource& ds, int column, double triple[3]) {
  if (ds.rewind() != 0) return kIntColReadError;
  double w[3] = {0, 0, 0};
  int n = 0, result = 0;
  for (;;) {
    double v;
    int rc = read_value(ds, column, &v);
    if (rc == -1) break;
    if (rc != 0) {
      result = rc;
      break;
    }
    if (is_missing(v)) {
      result = kIntColMissing;
      break;
    }
    if (n > 0 && (rc = order_fault(w[2], v)) != 0) {
      result = rc;
      break;
    }
    w[0] = w[1];
    w[1] = w[2];
    w[2] = v;
    ++n;
    if (n == 3 || (n > 3 && w[2] - w[0] < triple[2] - triple[0]))
      std::memcpy(triple, w, sizeof w);
  }
  ds.rewind();
  if (result != 0) return result;
  return n < 3 ? kIntColTooFew : 0;
}

int infer(IntervalColumnSource& ds, int column, ZINTERVAL* rec, ZSEASON* sea) {
  double triple[3] = {0, 0, 0};
  int rc = closest_triple(ds, column, triple);
  if (rc != 0) return rc;
  if (zintget(triple[0], triple[1], triple[2], rec, sea) != 0) return kIntColNoFit;
  int result = validate(ds, column, rec, nullptr);
  if (result > kIntColGaps) return kIntColNoFit;
  if (result != kIntColGaps || rec->mult != 1 || (rec->code != kIntDay && rec->code != kIntObs))
    return result;

  // Daily values with gaps: the gaps may be weekends.
  bool datetime = rec->kind == 's';
  const char* names[] = {"WEEKDAY", "WEEKDAY56W", "WEEKDAY1W", "WEEKDAY7W"};
  const char* dtnames[] = {"DTWEEKDAY", "DTWEEKDAY56W", "DTWEEKDAY1W", "DTWEEKDAY7W"};
  for (int i = 0; i < 4; ++i) {
    ZINTERVAL candidate = parse(datetime ? dtnames[i] : names[i]);
    int check = validate(ds, column, &candidate, nullptr);
    if (check > kIntColGaps) continue;
    *rec = candidate;
    if (sea != nullptr) {
      sea->nseasons = rec->workdays;
      intervals::set_identifier_format(rec, sea);
      (void)zintsea(rec, triple[0], &sea->season, &sea->nseasons);  // none: season and count 0
    }
    return check;
  }
  return result;
}

// Splits a one- or two-level data set name; false when it is empty, has more than two
// levels or a part too long for a libref or member name.
bool split_name(const char* name, int length, std::string_view* libref, std::string_view* member) {
  if (name == nullptr || length < 1) return false;
  std::string_view text(name, static_cast<std::size_t>(length));
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  auto dot = text.find('.');
  if (dot == std::string_view::npos) {
    *libref = {};
    *member = text;
  } else {
    *libref = text.substr(0, dot);
    *member = text.substr(dot + 1);
    if (libref->empty() || libref->size() > kMaxLibref ||
        member->find('.') != std::string_view::npos)
      return false;
  }
  return !member->empty() && member->size() <= kMaxMember;
}

// Opens the data set and finds its numeric column; 0 and the open data set, or a result code.
int open_column(IntervalDataSetOpener& opener, const char* dsname, int dsnamelen,
                const char* column, int columnlen, std::unique_ptr<IntervalDataSet>* ds,
                int* number) {
  std::string_view libref, member;
  if (!split_name(dsname, dsnamelen, &libref, &member)) return kIntColBadName;
  *ds = opener.open(libref, member);
  if (*ds == nullptr) return kIntColCannotOpen;
  if (column == nullptr || columnlen < 1) return kIntColNoColumn;
  *number = (*ds)->find_column(column, columnlen);
  if (*number < 1) return kIntColNoColumn;
  if (!(*ds)->is_numeric(*number)) return kIntColNotNumeric;
  (*ds)->select(*number);
  return 0;
}

}  // namespace

int zintdgp(IntervalColumnSource& ds, int column, ZINTERVAL* rec, ZSEASON* sea) {
  std::memset(rec, 0, sizeof *rec);
  if (sea != nullptr) std::memset(sea, 0, sizeof *sea);
  return infer(ds, column, rec, sea);
}

int zintdgv(const double* values, int count, ZINTERVAL* rec, ZSEASON* sea) {
  std::memset(rec, 0, sizeof *rec);
  if (sea != nullptr) std::memset(sea, 0, sizeof *sea);
  if (count < 3) return kIntColTooFew;
  ArraySource source(values, count);
  return infer(source, 1, rec, sea);
}

int zintdgd(IntervalDataSetOpener& opener, const char* dsname, int dsnamelen, const char* column,
            int columnlen, ZINTERVAL* rec, ZSEASON* sea) {
  std::memset(rec, 0, sizeof *rec);
  if (sea != nullptr) std::memset(sea, 0, sizeof *sea);
  std::unique_ptr<IntervalDataSet> ds;
  int number = 0;
  int rc = open_column(opener, dsname, dsnamelen, column, columnlen, &ds, &number);
  return rc != 0 ? rc : zintdgp(*ds, number, rec, sea);
}

int zintdcp(IntervalColumnSource& ds, int column, const ZINTERVAL* rec, double* range) {
  return validate(ds, column, rec, range);
}

int zintdcv(const double* values, int count, const ZINTERVAL* rec) {
  ArraySource source(values, count < 0 ? 0 : count);
  return validate(source, 1, rec, nullptr);
}

int zintdcd(IntervalDataSetOpener& opener, const char* dsname, int dsnamelen, const char* column,
            int columnlen, const ZINTERVAL* rec, double* range) {
  std::unique_ptr<IntervalDataSet> ds;
  int number = 0;
  int rc = open_column(opener, dsname, dsnamelen, column, columnlen, &ds, &number);
  return rc != 0 ? rc : zintdcp(*ds, number, rec, range);
}

}  // namespace qor
