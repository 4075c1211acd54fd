// Plot data extraction: reads the observations of the current BY group from a graph's
// navigators and rewrites COORDS, STATS, LIMITS, HLIST and VLIST of DISPLAY. A missing value
// read is passed on as it is: never divided, negated or compared.
#include "graphs/graph_extract.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "graphs/graph_labels.h"
#include "graphs/graph_lists.h"
#include "host/log.h"
#include "host/missing.h"
#include "support/numeric/distributions.h"
#include "support/runtime.h"

namespace qor {
namespace {

constexpr int kBadList = 100, kTooFew = 120, kNotUsable = 150;
constexpr int kMsgSet = 598, kMsgFailed = 7019;
constexpr double kTiny = 1.491668147E-154;
constexpr int kTextWidth = 19;

double divided(double v, double s) { return is_missing(v) ? v : v / s; }
double negated(double v) { return is_missing(v) ? v : -v; }

// The group's plot columns: 0 with *nobs, the navigator's code, or none_code for no observation.
int read_group(ZBYNAV* nav, int nnum, double*** num, int nchar, char*** chr, int* nobs,
               int none_code) {
  *nobs = 0;
  int group = 0;
  int rc = zbynavg(nav, nobs, &group, nnum, num, nchar, chr);
  if (rc) return rc;
  return *nobs > 0 ? 0 : none_code;
}

// Names of descriptions first .. first + count - 1 (upper-cased unless told otherwise).
int read_names(const SLIST* descs, int first, int count, bool upper,
               std::vector<std::string>* out) {
  out->clear();
  for (int k = 0; k < count; ++k) {
    RSKGVAR v;
    if (rskg_read_var(descs, first + k, &v)) return kBadList;
    char buf[40];
    if (upper) rskg_upper_name(v, buf);
    out->emplace_back(upper ? buf : v.name);
  }
  return 0;
}

// A new row list named k at the given width in list; null when it cannot be made.
SLIST* new_row(SLPOOL* pool, SLIST* list, int k, int width) {
  char name[24];
  int n = rskg_row_name(k, width, name, sizeof name);
  return rskg_new_sublist(pool, list, name, n);
}

int put(SLIST* row, const std::string& name, double value) {
  return slinsd(row, value, name.c_str(), static_cast<int>(name.size()), kSlAppend);
}

// The character value of observation i of a column, cut to room and without trailing blanks.
int char_value(const ZBYNAV* nav, char** chr, int column, int i, int room, const char** text) {
  int len = nav->charlen[column];
  *text = chr[column] + static_cast<std::size_t>(i) * static_cast<std::size_t>(len);
  return rskg_trimmed(*text, std::min(len, room));
}

// A statistic formatted with the description's format, right-justified in 19 characters.
void stat_text(double value, const RSKGVAR& d, char* out) {
  char field[kTextWidth + 2];
  std::memset(field, ' ', sizeof field);
  int width = d.nfl > 0 ? std::min<int>(d.nfl, kTextWidth) : 12;
  xpfs(value, static_cast<int>(d.nfcode) + std::max<int>(d.nfd, 0), width, field);
  (void)wzstjus(field, kTextWidth, 'r');  // a known alignment
  std::memcpy(out, field, kTextWidth);
}

int column_of(const SLIST* list, const char* name, int offset, int m) {
  int c = slsrchn(list, name, -1) - offset;
  return c >= 1 && c <= m ? c : 0;
}

struct StatColumns {
  int var, var_l, var_u, pct, pct_l, pct_u;
};
StatColumns stat_columns(const SLIST* list, int offset, int m) {
  return {column_of(list, "VAR", offset, m),      column_of(list, "VAR_L", offset, m),
          column_of(list, "VAR_U", offset, m),    column_of(list, "VARPCT", offset, m),
          column_of(list, "VARPCT_L", offset, m), column_of(list, "VARPCT_U", offset, m)};
}

// A group of simulation statistics: the list's leading character variables, its numeric ones,
// and SIMULATIONPARTLABEL last when the list has it.
struct StatGroup {
  int m, nobs;
  double** num;
  char** chr;
  StatColumns col;
};
int read_statistics(ZBYNAV* nav, const SLIST* simstat, int leading, SLIST* first, SLIST* second,
                    int none_code, StatGroup* out) {
  int c = leading + (slsrchn(simstat, "SIMULATIONPARTLABEL", -1) > 0 ? 1 : 0);
  *out = StatGroup{};
  out->m = slnitm(simstat) - c;
  if (out->m < 1) return kTooFew;
  slclear(first, kSlWithSublists);
  slclear(second, kSlWithSublists);
  int rc = read_group(nav, out->m, &out->num, c, &out->chr, &out->nobs, none_code);
  if (rc) return rc;
  out->col = stat_columns(simstat, leading, out->m);
  return 0;
}

bool matches(const char* value, int length, const RSKGNAME& part) {
  return length == part.length && wzstcmn(value, length, part.name, part.length, 1) == 0;
}

// The statistic of a description: its label, else its name.
// Whether a statistic of SIMSTAT is an amount (in the currency of the run), which a chart
// shows in its scale: the value at risk and its bounds, the expected shortfall, the location and
// spread of the values and the values themselves; not counts, shape measures or percents.
bool amount_statistic(const RSKGVAR& d) {
  static const char* const kAmounts[] = {"VAR",  "VAR_L",  "VAR_U", "XAR",    "XAR_L",
                                         "XAR_U", "ES",    "MEAN",  "STD",    "MIN",
                                         "MAX",  "MEDIAN", "MTM",   "BASECASEVALUE"};
  char name[33];
  int n = rskg_upper_name(d, name);
  std::string upper(name, static_cast<std::size_t>(std::max(n, 0)));
  for (const char* a : kAmounts)
    if (upper == a) return true;
  return upper.size() > 2 && upper.compare(0, 2, "P_") == 0;  // the percentiles
}

// The text of an amount statistic in the chart's scale: the value divided by it, with two
// decimals, or in exponent form when two decimals would show a value that is not 0 as 0.
void scaled_stat_text(double value, double scale, char* out) {
  char field[kTextWidth + 2];
  double v = divided(value, scale);
  if (is_missing(v))
    std::snprintf(field, sizeof field, "%*s", kTextWidth, ".");
  else if (v != 0 && std::fabs(v) < 0.005)
    std::snprintf(field, sizeof field, "%*.3g", kTextWidth, v);
  else
    std::snprintf(field, sizeof field, "%*.2f", kTextWidth, std::fabs(v) < 0.005 ? 0.0 : v);
  std::memcpy(out, field, kTextWidth);
}

int statistic_name(const RSKGVAR& d, const char** text) {
  *text = d.label_length > 0 ? d.label : d.name;
  return d.label_length > 0 ? d.label_length : d.name_length;
}

// Curves and surfaces: the rows of the observations whose coordinates are all present.
int grid_rows(SLPOOL* pool, ZBYNAV* nav, const SLIST* descs, SLIST* coords, int ncoord, int* nxvals,
              int* nzvals, double* scale) {
  slclear(coords, kSlWithSublists);
  int n = slnitm(descs);
  if (n < ncoord + 1) return kTooFew;
  std::vector<std::string> names;
  if (read_names(descs, 1, n, true, &names)) return kBadList;
  double** num = nullptr;
  int nobs = 0;
  int rc = read_group(nav, n, &num, 0, nullptr, &nobs, kGraphNoObservations);
  if (rc) return rc;
  const double* amount = num[ncoord];
  if (rskg_unset_scale(*scale)) {
    double s = getscale(nobs, amount);
    *scale = is_missing(s) ? 1.0 : s;
  }
  int width = rskg_digits(nobs), kept = 0, missing = 0, nz = 0;
  double x0 = 0;
  for (int i = 0; i < nobs; ++i) {
    if (is_missing(num[0][i]) || (ncoord == 2 && is_missing(num[1][i]))) continue;
    if (kept == 0) x0 = num[0][i];
    if (std::fabs(num[0][i] - x0) <= std::fabs(x0) * 1E-12) ++nz;
    SLIST* row = new_row(pool, coords, ++kept, width);
    int failed = row ? 0 : 1;
    for (int j = 0; row && j < n; ++j) failed += put(row, names[j], num[j][i]);
    if (row) failed += slinsd(row, divided(amount[i], *scale), "SCALED", -1, kSlAppend);
    if (failed) {
      slclear(coords, kSlWithSublists);
      return kGraphListFailed;
    }
    if (is_missing(amount[i])) ++missing;
  }
  if (ncoord == 2) {
    *nzvals = nz;
    *nxvals = nz > 0 ? kept / nz : 0;
    if (nz == 0) return kGraphAllMissing;
  }
  return missing == kept ? kGraphAllMissing : 0;
}

}  // namespace

bool rskg_unset_scale(double scale) { return is_missing(scale) || !(scale > kTiny); }

double getscale(int count, const double* column) {
  double m = 0;
  bool any = false;
  for (int i = 0; i < count; ++i) {
    if (is_missing(column[i])) continue;
    any = true;
    m = std::max(m, std::fabs(column[i]));
  }
  if (!any) return missing_value();
  if (m <= 1.110223024625157E-16) return 1.0;
  double e = std::floor(std::log10(m) / 3);
  if (e < 0) e -= 1;
  std::int32_t status = 0;
  return zpower(10.0, 3 * e, &status);
}

int mbynavg_plc(SLPOOL* pool, ZBYNAV* nav, const SLIST* dispvars, SLIST* coords, double* scale) {
  return grid_rows(pool, nav, dispvars, coords, 1, nullptr, nullptr, scale);
}

int mbynavg_pls(SLPOOL* pool, ZBYNAV* nav, const SLIST* dispvars, SLIST* coords, int* nxvals,
                int* nzvals, double* scale) {
  *nxvals = *nzvals = 0;
  return grid_rows(pool, nav, dispvars, coords, 2, nxvals, nzvals, scale);
}

int mbynavg_d(SLPOOL* pool, ZBYNAV* nav, const SLIST* simdens, SLIST* coords, double* scale) {
  slclear(coords, kSlWithSublists);
  std::vector<std::string> names;
  if (read_names(simdens, 1, 4, true, &names)) return kBadList;
  double** num = nullptr;
  int nobs = 0;
  int rc = read_group(nav, 4, &num, 0, nullptr, &nobs, kGraphNoObservations);
  if (rc) return rc;
  // The smallest and the largest density are taken independently of each other.
  double hi = 0, lo = 0;
  bool any = false;
  for (int i = 0; i < nobs; ++i) {
    double d = num[2][i];
    if (is_missing(d)) continue;
    if (!any || d > hi) hi = d;
    if (!any || d < lo) lo = d;
    any = true;
  }
  double factor = !any || hi - lo < kTiny || hi < kTiny ? 0.97 : 0.97 / hi;
  if (rskg_unset_scale(*scale)) {
    double s = getscale(nobs, num[0]);
    *scale = is_missing(s) ? 1.0 : s;
  }
  int width = rskg_digits(nobs), kept = 0, missing = 0;
  auto fail = [&] {
    slclear(coords, kSlWithSublists);
    return kGraphListFailed;
  };
  for (int i = 0; i < nobs; ++i) {
    if (is_missing(num[0][i])) continue;
    double d = num[2][i];
    if (is_missing(d))
      ++missing;
    else
      d = std::max(d * factor, 0.0);
    SLIST* row = new_row(pool, coords, ++kept, width);
    if (!row || put(row, names[0], num[0][i]) || put(row, names[1], num[1][i]) ||
        put(row, names[2], d) || put(row, names[3], num[3][i]) ||
        slinsd(row, divided(num[0][i], *scale), "SCALED", -1, kSlAppend))
      return fail();
  }
  if (missing < kept) return 0;
  double dot = missing_value();
  SLIST* row = new_row(pool, coords, 1, width);
  if (!row || put(row, names[0], 0) || put(row, names[1], 0) || put(row, names[2], dot) ||
      put(row, names[3], dot) || slinsd(row, dot, "SCALED", -1, kSlAppend))
    return kGraphListFailed;
  return kGraphAllMissing;
}

int mbynavg_s(SLPOOL* pool, ZBYNAV* nav, const SLIST* simstat, double scale, SLIST* stats,
              SLIST* limits, char* disttype) {
  StatGroup grp;
  int rc = read_statistics(nav, simstat, 1, stats, limits, kGraphNoObservations, &grp);
  if (rc) return rc;
  int m = grp.m;
  double** num = grp.num;
  char** chr = grp.chr;
  const StatColumns& col = grp.col;
  double s = rskg_unset_scale(scale) ? 1.0 : scale;
  RSKGNAME part{};
  if (get_disttype(pool, simstat, chr[0], nullptr, disttype, &part)) return kNotUsable;
  if (get_distlab(pool, simstat) < 0) return kNotUsable;
  bool x = *disttype == 'X';
  auto first = [&](int column) { return column ? num[column - 1][0] : missing_value(); };
  auto limit = [&](int column, bool scaled) {
    double v = first(column);
    if (scaled) v = divided(v, s);
    return x ? v : negated(v);
  };
  int failed = slinsd(limits, limit(col.var, true), "AR", -1, kSlAppend) +
               slinsd(limits, limit(col.var_l, true), "AR_L", -1, kSlAppend) +
               slinsd(limits, limit(col.var_u, true), "AR_U", -1, kSlAppend) +
               slinsd(limits, limit(col.pct, false), "ARPCT", -1, kSlAppend) +
               slinsd(limits, limit(col.pct_l, false), "ARPCT_L", -1, kSlAppend) +
               slinsd(limits, limit(col.pct_u, false), "ARPCT_U", -1, kSlAppend);
  if (failed) return kGraphListFailed;
  int width = rskg_digits(m);
  for (int i = 1; i <= m; ++i) {
    RSKGVAR d;
    const char* stat = nullptr;
    char text[kTextWidth];
    SLIST* row = rskg_read_var(simstat, i + 1, &d) ? nullptr : new_row(pool, stats, i, width);
    int n = statistic_name(d, &stat);
    // An amount's label names the currency ("Mean (USD)"); the table names the scale instead.
    if (amount_statistic(d) && n > 0 && stat[n - 1] == ')')
      for (int k = n - 1; k > 0; --k)
        if (stat[k] == '(') {
          n = k;
          while (n > 0 && stat[n - 1] == ' ') --n;
          break;
        }
    // Amounts in the scale of the chart's axis, so that table and axis read alike.
    if (row && amount_statistic(d))
      scaled_stat_text(num[i - 1][0], s, text);
    else if (row)
      stat_text(num[i - 1][0], d, text);
    if (!row || slinsc(row, stat, n, "STATISTIC", -1, kSlAppend) ||
        slinsd(row, num[i - 1][0], "ESTIMATE", -1, kSlAppend) ||
        slinsc(row, text, kTextWidth, "TEXT", -1, kSlAppend)) {
      slclear(stats, kSlWithSublists);
      return kGraphListFailed;
    }
  }
  return 0;
}

int mbynavg_h(SLPOOL*, ZBYNAV* nav, const SLIST* simrfim, SLIST* vlist, SLIST* hlist) {
  slclear(vlist, kSlWithSublists);
  slclear(hlist, kSlWithSublists);
  RSKGVAR second;
  if (rskg_read_var(simrfim, 2, &second) || second.nlng <= 0) return kBadList;
  double** num = nullptr;
  char** chr = nullptr;
  int nobs = 0;
  int rc = read_group(nav, 1, &num, 1, &chr, &nobs, kGraphNoObservations);
  if (rc) return rc;
  int kept = 0, missing = 0;
  for (int i = 0; i < nobs; ++i) {
    const char* label = nullptr;
    int n = char_value(nav, chr, 0, i, 32, &label);
    if (n == 0) continue;
    ++kept;
    if (is_missing(num[0][i])) ++missing;
    if (slinsc(vlist, label, n, "", 0, kSlAppend) || slinsd(hlist, num[0][i], "", 0, kSlAppend)) {
      slclear(vlist, kSlWithSublists);
      slclear(hlist, kSlWithSublists);
      return kGraphListFailed;
    }
  }
  return missing == kept ? kGraphAllMissing : 0;
}

int mbynavg_stat(SLPOOL* pool, ZBYNAV* nav, const SLIST* simstat, SLIST* coords, SLIST* stats,
                 RSKGNAME* simpart, char* disttype, double* scale) {
  StatGroup grp;
  int rc = read_statistics(nav, simstat, 2, coords, stats, 1, &grp);
  if (rc) return rc;
  int m = grp.m, nobs = grp.nobs;
  double** num = grp.num;
  char** chr = grp.chr;
  const StatColumns& col = grp.col;
  int width = 0;
  if (get_disttype(pool, simstat, chr[0], &width, disttype, simpart)) return kNotUsable;
  if (get_distlab(pool, simstat) < 0) return kNotUsable;
  int first_scaled = col.var ? col.var : col.var_l ? col.var_l : col.var_u;
  int last_scaled = col.var_u ? col.var_u : col.var_l ? col.var_l : col.var ? col.var : 1;
  int last = col.pct_u ? col.pct_u : col.pct_l ? col.pct_l : col.pct ? col.pct : last_scaled;
  std::vector<RSKGVAR> descs(static_cast<std::size_t>(m));
  for (int i = 0; i < m; ++i)
    if (rskg_read_var(simstat, i + 3, &descs[static_cast<std::size_t>(i)])) return kBadList;
  if (rskg_unset_scale(*scale)) {
    double s = getscale(nobs, num[last_scaled - 1]);
    *scale = is_missing(s) ? 1.0 : s;
  }
  std::vector<int> hits;
  for (int i = 0; i < nobs; ++i) {
    const char* value = nullptr;
    int n = char_value(nav, chr, 0, i, std::max(width, 0), &value);
    if (matches(value, n, *simpart)) hits.push_back(i);
  }
  auto fail = [&] {
    slclear(coords, kSlWithSublists);
    slclear(stats, kSlWithSublists);
    return kGraphListFailed;
  };
  int wide = rskg_digits(m);
  for (int i = 1; i <= m; ++i) {
    const RSKGVAR& d = descs[static_cast<std::size_t>(i - 1)];
    const char* stat = nullptr;
    int n = statistic_name(d, &stat);
    SLIST* row = new_row(pool, stats, i, wide);
    if (!row || slinsc(row, stat, n, "STATISTIC", -1, kSlAppend)) return fail();
    for (std::size_t k = 1; k <= hits.size(); ++k) {
      double v = num[i - 1][hits[k - 1]];
      char name[32], text[kTextWidth];
      stat_text(v, d, text);
      int n = xpsstr(name, sizeof name, "Estimate%i", static_cast<int>(k));
      int failed = slinsd(row, v, name, n, kSlAppend);
      n = xpsstr(name, sizeof name, "Text%i", static_cast<int>(k));
      failed += slinsc(row, text, kTextWidth, name, n, kSlAppend);
      if (failed) return fail();
    }
  }
  int rows = rskg_digits(nobs);
  for (std::size_t k = 1; k <= hits.size(); ++k) {
    SLIST* row = new_row(pool, coords, static_cast<int>(k), rows);
    if (!row) return fail();
    for (int j = 1; j <= last; ++j) {
      const RSKGVAR& d = descs[static_cast<std::size_t>(j - 1)];
      double v = num[j - 1][hits[k - 1]];
      if (first_scaled && j >= first_scaled && j <= last_scaled) v = divided(v, *scale);
      if (slinsd(row, v, d.name, d.name_length, kSlAppend)) return fail();
    }
  }
  return 0;
}

int mbynavg_sens(SLPOOL* pool, ZBYNAV* nav, const SLIST* simrfim, RSKGNAME* simpart, char* disttype,
                 SLIST* hlist, int* nhvals, double* hmax) {
  int items = slnitm(simrfim);
  int m = items - 3;
  if (m <= 2) return kTooFew;
  slclear(hlist, kSlWithSublists);
  *hmax = 0;
  *nhvals = 0;
  double** num = nullptr;
  char** chr = nullptr;
  int nobs = 0;
  int rc = read_group(nav, m, &num, 3, &chr, &nobs, 1);
  if (rc) return rc;
  int width = 0;
  if (get_disttype(pool, simrfim, chr[0], &width, disttype, simpart)) return kNotUsable;
  std::vector<std::string> names;
  if (read_names(simrfim, 1, items, true, &names)) return kBadList;
  RSKGVAR label_var;
  (void)rskg_read_var(simrfim, 6, &label_var);  // absent: cleared, refused below
  if (label_var.nlng <= 0) return kBadList;
  int rows = rskg_digits(nobs), kept = 0, missing = 0;
  double x0 = 0;
  for (int i = 0; i < nobs; ++i) {
    const char* value = nullptr;
    int n = char_value(nav, chr, 0, i, std::max(width, 0), &value);
    if (!matches(value, n, *simpart)) continue;
    double x = num[0][i], y = num[1][i], v = num[2][i];
    const char* label = nullptr;
    int ln = char_value(nav, chr, 2, i, std::min<int>(label_var.nlng, 32), &label);
    if (is_missing(x) || is_missing(y) || ln == 0) continue;
    if (is_missing(v))
      ++missing;
    else if (v > *hmax)
      *hmax = v;
    if (kept == 0) x0 = x;
    if (x == x0) ++*nhvals;
    SLIST* row = new_row(pool, hlist, ++kept, rows);
    int failed = row ? 0 : 1;
    if (row) {
      failed += put(row, names[2], x) + put(row, names[3], y) + put(row, names[4], v);
      failed +=
          slinsc(row, label, ln, names[5].c_str(), static_cast<int>(names[5].size()), kSlAppend);
      // Numeric columns from the fourth on follow the label in the list.
      for (int j = 4; j <= m; ++j)
        failed += put(row, names[static_cast<std::size_t>(j + 2)], num[j - 1][i]);
    }
    if (failed) {
      slclear(hlist, kSlWithSublists);
      return kGraphListFailed;
    }
  }
  return missing == kept ? kGraphAllMissing : 0;
}

namespace {

// How mbynavg answers a failure of a step: the record gets the 598/7019 text and -1, or the
// code is returned, logged as 598/7019 unless a message (a navigator's, say) has reported it
// since the extraction began.
int step_failed(RSKGMSG* message, int code, long errors_before) {
  if (message) {
    rskg_put_message(message, kMsgFailed);
    return kGraphMessageInRecord;
  }
  if (xperrors() == errors_before) xpmlog(kMsgSet, kMsgFailed);
  return code;
}

// An extraction's answer: 0 goes on; 51 goes on with the text in the record; others end it.
bool extraction_failed(RSKGMSG* message, int rc, int* result, long errors_before) {
  if (rc == 0) return false;
  if (message) rskg_put_message(message, kMsgFailed);
  if (rc == kGraphAllMissing) return false;
  if (xperrors() == errors_before) xpmlog(kMsgSet, kMsgFailed);
  *result = rc;
  return true;
}

}  // namespace

int mbynavg(SLPOOL* pool, RSKGRAF* g, RSKGMSG* message) {
  if (!g) return 180;
  const long before = xperrors();
  int result = 0;
  if (g->frame == 4) {
    // A simulation part that the display or a client put into SIMPART (one that differs from
    // the part the graph wrote there itself) is a choice, and stays from group to group while
    // the groups have it. Otherwise each group shows its own part: the first one of its
    // observations.
    char text[64];
    int n = 0;
    if (slgnc(g->display, "SIMPART", -1, text, sizeof text, &n) == 0 && n > 0) {
      n = std::min(rskg_trimmed(text, std::min(n, 63)), 32);
      if (n != g->simpart.length ||
          std::memcmp(text, g->simpart.name, static_cast<std::size_t>(n)) != 0) {
        std::memset(g->simpart.name, ' ', sizeof g->simpart.name);
        std::memcpy(g->simpart.name, text, static_cast<std::size_t>(n));
        g->simpart.length = static_cast<short>(n);
        g->simpart_chosen = n > 0;
      }
    }
    if (!g->simpart_chosen) g->simpart.length = 0;
  }
  // The extraction of an open navigator slot with its DISPVARS sublist, then what follows it;
  // true when mbynavg ends with result.
  auto sim = [&](int slot, const char* name, auto extract, auto after) {
    if (!g->nav[slot]) return false;
    SLIST* list = rskg_sublist_named(g->dispvars, name);
    if (!list) {
      result = step_failed(message, kBadList, before);
      return true;
    }
    if (extraction_failed(message, extract(g->nav[slot], list), &result, before)) return true;
    int rc = after(list);
    if (rc) result = step_failed(message, rc, before);
    return rc != 0;
  };
  auto none = [](SLIST*) { return 0; };
  switch (g->frame) {
    case 1: {
      // Each group's curve in its own scale, as every other graph: a scale kept from another
      // group would put tiny amounts in millions (ticks of 1e-14) or large ones in units.
      double s = missing_value();
      int rc = mbynavg_plc(pool, g->nav[0], g->dispvars, g->coords, &s);
      g->scale = s;
      if (extraction_failed(message, rc, &result, before)) return result;
      break;
    }
    case 2: {
      double s = missing_value();
      int rc = mbynavg_pls(pool, g->nav[0], g->dispvars, g->coords, &g->NXVALS, &g->NZVALS, &s);
      g->scale = s;
      if (extraction_failed(message, rc, &result, before)) return result;
      if (rskg_set_integer(g->display, "NXVALS", g->NXVALS) ||
          rskg_set_integer(g->display, "NZVALS", g->NZVALS)) {
        if (message) rskg_put_message(message, kMsgFailed);
        xpmlog(kMsgSet, kMsgFailed);
        return kGraphListFailed;
      }
      break;
    }
    case 3:
      if (sim(
              0, "SIMDENS",
              [&](ZBYNAV* nav, SLIST* list) {
                double s = missing_value();
                int rc = mbynavg_d(pool, nav, list, g->coords, &s);
                g->scale = s;
                return rc;
              },
              none) ||
          sim(
              1, "SIMSTAT",
              [&](ZBYNAV* nav, SLIST* list) {
                return mbynavg_s(pool, nav, list, g->scale, g->stats, g->limits, &g->disttype);
              },
              none) ||
          sim(
              2, "SIMRFIM",
              [&](ZBYNAV* nav, SLIST* list) {
                return mbynavg_h(pool, nav, list, g->vlist, g->hlist);
              },
              none))
        return result;
      break;
    case 4: {
      double hmax = 0;
      if (sim(
              1, "SIMSTAT",
              [&](ZBYNAV* nav, SLIST* list) {
                double s = missing_value();
                int rc = mbynavg_stat(pool, nav, list, g->coords, g->stats, &g->simpart,
                                      &g->disttype, &s);
                // A group without the chosen part shows its own, and the choice ends there.
                if (rc == 0 && g->simpart_chosen && slnitm(g->coords) == 0) {
                  g->simpart_chosen = 0;
                  g->simpart.length = 0;
                  s = missing_value();
                  rc = mbynavg_stat(pool, nav, list, g->coords, g->stats, &g->simpart, &g->disttype,
                                    &s);
                }
                g->scale = s;
                return rc;
              },
              [&](SLIST* list) { return set_datalist(pool, list, 0, g->datalist); }) ||
          sim(
              2, "SIMRFIM",
              [&](ZBYNAV* nav, SLIST* list) {
                return mbynavg_sens(pool, nav, list, &g->simpart, &g->disttype, g->hlist,
                                    &g->NHVALS, &hmax);
              },
              [&](SLIST* list) {
                return set_datalist(pool, list, 0, g->datalist2) +
                       rskg_set_integer(g->display, "NHVALS", g->NHVALS) +
                       rskg_set_number(g->display, "HMAX", hmax);
              }))
        return result;
      break;
    }
    default:
      return step_failed(message, kBadList, before);
  }
  // The titles and labels are made anew only when what they say changed: formatting their
  // messages for every group would cost a graph of many groups more than its data.
  bool same = g->labels_made && std::memcmp(&g->labels_scale, &g->scale, sizeof g->scale) == 0 &&
              g->labels_disttype == g->disttype && g->labels_simpart.length == g->simpart.length &&
              std::memcmp(g->labels_simpart.name, g->simpart.name,
                          static_cast<std::size_t>(std::clamp<int>(g->simpart.length, 0, 32))) == 0;
  int sum = same ? 0
                 : set_display_labels(pool, g->frame, g->scale, g->currency, g->simpart.name,
                                      g->simpart.length, g->disttype, g->display);
  g->labels_made = sum == 0;
  g->labels_scale = g->scale;
  g->labels_disttype = g->disttype;
  g->labels_simpart = g->simpart;
  if (g->frame == 4)
    sum += rskg_set_text(g->display, "SIMPART", g->simpart.name, g->simpart.length);
  if (g->disttype) {
    const char* type = g->disttype == 'X' ? "XAR" : g->disttype == 'V' ? "VAR" : "OTHER";
    sum += rskg_set_text(g->display, "DISTTYPE", type, -1);
  }
  sum += rskg_set_number(g->display, "SCALE", g->scale);
  if (sum) {
    xpmlog(kMsgSet, kMsgFailed);
    return kGraphListFailed;
  }
  return 0;
}

}  // namespace qor
