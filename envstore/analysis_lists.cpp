// Analysis object lists. rssanlg writes OBJTYPE, NAME, DETAILS and TYPE; the DETAILS items
// depend on the kind and are written by one writer per kind; rssanls reads them back through
// the kind's define service, so that a definition read from an environment is normalised as
// one made by a statement. Every kind that is written can be read back: mark-to-market takes
// a label of its own, delta-normal horizons and potential-exposure COVDATA are both written
// and read.
#include "envstore/analysis_lists.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "records/analysis_define.h"
#include "engine/code_tables.h"
#include "engine/higher_routines.h"
#include "engine/rskcon.h"
#include "engine/symbol_table.h"
#include "engine/variables.h"
#include "envstore/list_access.h"
#include "envstore/list_items.h"
#include "records/object_record.h"
#include "host/log.h"
#include "host/missing.h"

namespace qor {
namespace {

constexpr int kSublist = 0x54;
// Message number that message_text reads under 598; kind_of_type compares its text with a list's
// TYPE.
constexpr int kMarkToMarketLabel = 5601;

// ---- Small helpers ----------------------------------------------------------------------

// Case-insensitive comparison of the first n characters; a shorter text never matches.
bool starts(const std::string& text, const char* word, std::size_t n) {
  // Only text is folded to capitals, so word must already be in capitals and hold at least n
  // characters. Whatever follows the first n is ignored: "Macaulay D" starts with "MACAULAY" at n
  // = 8, while "MAC" already fails on its length.
  if (text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != word[i]) return false;
  return true;
}

bool equal_ignoring_case(const char* a, int an, const char* b, int bn) {
  // The lengths must agree before a character is looked at, so neither text needs a terminator,
  // and a trailing blank makes a difference: "Date" and "Date " do not match.
  if (an != bn) return false;
  for (int i = 0; i < an; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string trim_right(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// An optional text item: true with its text when present.
bool optional_text(const SLIST* list, const char* name, std::string* out) {
  // At most 1024 characters are taken, and an item of another type counts as absent. *out changes
  // only on success, so a caller that reuses one string for several items may look at it only
  // after a true result, as set_cf_opts and set_simulation_opts do.
  char buf[1025];
  int n = 0;
  if (slityp(list, slsrchn(list, name, -1)) != kSlChar) return false;
  if (slgnc(list, name, -1, buf, sizeof buf, &n) != 0) return false;
  out->assign(buf, std::min<int>(n, sizeof buf - 1));
  return true;
}

// A flag item: absent gives dflt, a missing value gives missing_gives, else nonzero gives 1.
int optional_flag(const SLIST* list, const char* name, int dflt, int missing_gives) {
  // The search position tells an absent item from one holding a missing value, because the two may
  // give different answers. With dflt and missing_gives both 1, as for PIVOT, only a stored 0
  // gives 0; a stored 2 gives 1.
  if (slsrchn(list, name, -1) == 0) return dflt;
  double v = optional_number(list, name);
  if (is_missing(v)) return missing_gives;
  return v != 0;
}

int optional_integer(const SLIST* list, const char* name) {
  // The cast drops the fraction, so 12.9 gives 12; a missing number gives 0.
  double v = optional_number(list, name);
  return is_missing(v) ? 0 : static_cast<int>(v);
}

SLIST* optional_sublist(const SLIST* list, const char* name) {
  // slgnl yields only the id of the sublist, and slistp turns it into a pointer. Null is no error
  // to the callers: they go on as if the sublist were empty.
  int id = 0;
  if (slgnl(list, name, -1, &id) != 0) return nullptr;
  return slistp(nullptr, id);
}

template <class E>
int code_of_label(const CodeTable<E>& t, const std::string& text, int not_found) {
  // The search stops at t.accepted, as in label_of, so reading and writing know the same entries.
  // not_found lets a caller keep an unknown label apart from a real code 0, as ERRMODEL does with
  // -1.
  for (int i = 0; i < t.accepted; ++i)
    if (equal_ignoring_case(t.entries[i].label, t.entries[i].label_length, text.data(),
                            static_cast<int>(text.size())))
      return t.entries[i].code;
  return not_found;
}

template <class E>
std::string label_of(const CodeTable<E>& t, int code) {
  // A code outside the accepted entries is still written, as *unknown*; on reading, code_of_label
  // then answers with its not_found value unless the table has such a label.
  for (int i = 0; i < t.accepted; ++i)
    if (t.entries[i].code == code) return std::string(t.entries[i].label, t.entries[i].label_length);
  return "*unknown*";
}

std::string message_text(int number) {
  // The string is built from the returned length, not from a terminator. Zero or less gives an
  // empty string, which kind_of_type takes as having no label to compare.
  char text[256];
  int n = wkread(598, number, text, sizeof text);
  return n > 0 ? std::string(text, n) : std::string();
}

// A null text stands for an empty name and must come with length 0, because n.length characters
// are taken in either case.
std::string text_of(const NameHead& n) { return std::string(n.text ? n.text : "", n.length); }

// A new sublist appended under name; null after 598/113 or a reported insertion failure.
SLIST* append_sublist(SLIST* list, SLPOOL* pool, const char* name, const char* caller) {
  // The sublist is made in pool first and then linked into list by its id; the writers fill it
  // afterwards through the returned pointer. A null name makes an unnamed item, which get_pls_opts
  // uses for its pairs.
  SLIST* sub = nullptr;
  if (!slnewl(pool, kSublist, &sub)) {
    xpmlog(598, 113, static_cast<int>(std::strlen(caller)), caller);
    return nullptr;
  }
  if (rsoinsl(list, slid(sub), name, -1, caller) != 0) return nullptr;
  return sub;
}

int put_text(SLIST* list, const std::string& text, const char* name, const char* caller) {
  return rsoinsc(list, text.data(), static_cast<int>(text.size()), name, -1, caller);
}

int put_number(SLIST* list, double v, const char* name, const char* caller) {
  return rsoinsd(list, v, name, -1, caller);
}

// A sublist of unnamed names (written only when there are some).
int put_names(SLIST* list, SLPOOL* pool, const char* name, const NameListNode* head,
              const char* caller) {
  // An empty chain leaves no item behind. add_names_to takes the absent sublist as no names, so
  // the result reads back the same.
  if (!head) return 0;
  SLIST* sub = append_sublist(list, pool, name, caller);
  if (!sub) return 1;
  for (const NameListNode* n = head; n; n = n->next)
    if (put_name(sub, n->name, nullptr, caller) != 0) return 1;
  return 0;
}

// A sublist of unnamed numbers.
template <class T>
int put_numbers(SLIST* list, SLPOOL* pool, const char* name, const T* values, int count,
                const char* caller) {
  // Unlike put_names, this makes the sublist even when count is 0, and values is then not touched.
  // A simulation without horizons therefore writes an empty HLIST, which read_horizons turns into
  // an empty vector.
  SLIST* sub = append_sublist(list, pool, name, caller);
  if (!sub) return 1;
  for (int i = 0; i < count; ++i)
    if (put_number(sub, static_cast<double>(values[i]), nullptr, caller) != 0) return 1;
  return 0;
}

// Reads a sublist of numbers. Every item must be numeric: a list whose values stop early is
// refused whole (598/3020) rather than leaving an array with unset values.
bool read_numbers(RSKANL* a, const SLIST* sub, const char* name, std::vector<double>* out) {
  // List positions run from 1, and the type is tested before the value is fetched. On false *out
  // still holds the values before the bad item, so it must not be used; the callers return at
  // once.
  out->clear();
  int n = slnitm(sub);
  for (int i = 1; i <= n; ++i) {
    double v = 0;
    if (slityp(sub, i) != kSlNumber || slitmd(sub, i, &v) != 0) {
      xpmlog(598, 3020, a->name.length, a->name.text, i, name);
      return false;
    }
    out->push_back(v);
  }
  return true;
}

bool read_horizons(RSKANL* a, const SLIST* details, std::vector<int>* out) {
  // An absent HLIST is a valid empty result, while false means that read_numbers refused an item
  // and has reported it. Fractions are dropped and a missing value becomes 0: the items 1, 5.7 and
  // missing give 1, 5 and 0.
  out->clear();
  SLIST* sub = optional_sublist(details, "HLIST");
  if (!sub) return true;
  std::vector<double> v;
  if (!read_numbers(a, sub, "HLIST", &v)) return false;
  for (double d : v) out->push_back(is_missing(d) ? 0 : static_cast<int>(d));
  return true;
}

// While an import reads the source's objects (to copy them into the target) the source's risk
// factors are not built: a factor is checked when the target loads the copy, not there.
void warn_no_variable(RSKCON* con, RSKANL* a, const NameHead& factor) {
  // An unknown risk factor gives a message but no result code, so the callers carry on with the
  // factor.
  if (!con->import[0] && !rskvf(con, &factor))
    xpmlog(598, 3002, factor.length, factor.text, a->name.length, a->name.text);
}

// ---- Shared sublists --------------------------------------------------------------------

int add_factors(SLIST* list, SLPOOL* pool, RSKANL* a, const char* caller) {
  // Only the names are written, in chain order. Kinds whose factors also carry a value or a grid
  // go through put_factor instead.
  SLIST* sub = append_sublist(list, pool, "FACTORS", caller);
  if (!sub) return 1;
  for (AnalysisFactor* f = a->factors_head; f; f = f->link)
    if (put_name(sub, f->name, nullptr, caller) != 0) return 1;
  return 0;
}

int set_factors(RSKCON* con, SLIST* details, SLPOOL* pool, RSKANL* a, const char* caller) {
  SLIST* sub = optional_sublist(details, "FACTORS");
  // The sublist may be absent, because get_sen_opts and get_cf_opts leave it out when the analysis
  // has no factors.
  if (!sub) return 0;
  int rc = 0;
  for (int i = 1; i <= slnitm(sub); ++i) {
    ListText t{};
    if (rsoitmc(sub, i, pool, &t, caller) != 0) continue;
    NameHead name = head_of(t.text, t.length);
    if (!con->loading) warn_no_variable(con, a, name);
    // A refused factor is reported and remembered in rc, and the remaining names are still tried,
    // so one pass names each refused factor before the caller gets 1.
    if (higher.rsafaca(con, a, &name) > 0) {
      xpmlog(598, 3003, name.length, name.text, a->name.length, a->name.text);
      rc = 1;
    }
  }
  return rc;
}

int get_outvars(SLIST* list, SLPOOL* pool, RSKANL* a, const char* caller) {
  return put_names(list, pool, "OUTVARS", a->outvars_head, caller);
}

int get_categories(SLIST* list, SLPOOL* pool, RSKANL* a, const char* caller) {
  // Both arguments of max are evaluated, so MARGINAL is attempted even when CONDITIONAL has
  // failed; a failure of either gives 1.
  return std::max(put_names(list, pool, "CONDITIONAL", a->categories_head[0], caller),
                  put_names(list, pool, "MARGINAL", a->categories_head[1], caller));
}

void add_names_to(RSKCON* con, RSKANL* a, const SLIST* details, const char* item, int flag,
                  SLPOOL* pool, const char* caller) {
  // flag tells rsasimb which item the names came from: 2 for OUTVARS, 0 for CONDITIONAL and 1 for
  // MARGINAL. The last two equal the indexes of categories_head that get_categories writes from,
  // so the numbers must be changed together.
  SLIST* sub = optional_sublist(details, item);
  if (!sub) return;
  for (int i = 1; i <= slnitm(sub); ++i) {
    ListText t{};
    if (rsoitmc(sub, i, pool, &t, caller) != 0) continue;
    NameHead name = head_of(t.text, t.length);
    higher.rsasimb(con, a, &name, flag);
  }
}

int set_outvars(RSKCON* con, RSKANL* a, SLIST* details, SLPOOL* pool, const char* caller) {
  add_names_to(con, a, details, "OUTVARS", 2, pool, caller);
  return 0;
}

int set_categories(RSKCON* con, RSKANL* a, SLIST* details, SLPOOL* pool, const char* caller) {
  add_names_to(con, a, details, "CONDITIONAL", 0, pool, caller);
  add_names_to(con, a, details, "MARGINAL", 1, pool, caller);
  return 0;
}

std::string perturbation_label(RSKCON* con, int code) {
  return label_of(con->codes.perturbation_types, code);
}

int perturbation_code(RSKCON* con, const SLIST* factor, SLPOOL*, const char* caller) {
  ListText t{};
  // A factor whose TYPE cannot be read gets 0, the same code as one whose label is not in the
  // table.
  if (rsogetc(factor, "TYPE", -1, &t, caller) != 0) return 0;
  return code_of_label(con->codes.perturbation_types, std::string(t.text, t.length), 0);
}

// ---- Sensitivity, scenario, P/L curve and surface ---------------------------------------

int get_sen_opts(RSKCON*, SLIST* d, SLPOOL* pool, RSKANL* a, const char* c) {
  // The chain of || stops at the first write that fails, so the items after it are not attempted
  // and the writer returns 1. The writers below use the same form.
  int rc = put_number(d, a->theta, "THETA", c) || put_number(d, a->vega, "VEGA", c) ||
           put_number(d, a->cross_gamma, "CRSGAM", c) ||
           put_number(d, a->numeric_derivatives, "NUMERICDER", c) ||
           put_number(d, a->eval_date, "EVALDATE", c) || put_name(d, a->insttype, "INSTTYPE", c) ||
           put_name(d, a->instid, "INSTID", c);
  if (rc) return 1;
  return a->factor_count > 0 ? add_factors(d, pool, a, c) : 0;
}

int set_sen_opts(RSKCON* con, RSKANL* a, SLIST* d, SLPOOL* pool, const char* c) {
  int theta = optional_flag(d, "THETA", 0, 0), vega = optional_flag(d, "VEGA", 0, 0);
  int crsgam = optional_flag(d, "CRSGAM", 0, 0), numeric = optional_flag(d, "NUMERICDER", 0, 0);
  a->eval_date = optional_number(d, "EVALDATE");
  std::string insttype, instid;
  optional_text(d, "INSTTYPE", &insttype);
  optional_text(d, "INSTID", &instid);
  // The heads refer to the characters of the two strings, so insttype and instid must stay alive
  // and unchanged until rsadela has returned. The other readers keep their strings in locals for
  // the same reason.
  NameHead t = head_of(insttype.data(), static_cast<int>(insttype.size()));
  NameHead i = head_of(instid.data(), static_cast<int>(instid.size()));
  int rc = higher.rsadela(con, a, theta, vega, crsgam, numeric, &t, &i);
  if (rc) {
    xpmlog(598, 3013, a->name.length, a->name.text);
    return rc;
  }
  // The factor names are added only once rsadela has accepted the analysis.
  return set_factors(con, d, pool, a, c);
}

int put_factor(RSKCON* con, SLIST* list, SLPOOL* pool, const AnalysisFactor* f, bool scenario,
               const char* c) {
  // The factor's name is stored twice: as the name of its sublist and as the NAME item inside it.
  // The readers fetch these sublists by position and take the name from NAME, so that item may not
  // be dropped. The temporary string supplies the terminator that append_sublist needs.
  SLIST* sub = append_sublist(list, pool, std::string(f->name.text, f->name.length).c_str(), c);
  if (!sub) return 1;
  if (put_name(sub, f->name, "NAME", c)) return 1;
  // A scenario factor has a single value, kept in upper; a grid factor uses lower, upper and
  // points. The caller's flag must fit the kind, since the factor itself does not tell which of
  // the two it is here.
  if (scenario) {
    if (put_number(sub, f->upper, "VALUE", c)) return 1;
  } else if (put_number(sub, f->lower, "MIN", c) || put_number(sub, f->upper, "MAX", c) ||
             put_number(sub, f->points, "N", c)) {
    return 1;
  }
  return put_text(sub, perturbation_label(con, f->type), "TYPE", c);
}

int get_scn_opts(RSKCON* con, SLIST* d, SLPOOL* pool, RSKANL* a, const char* c) {
  // FACTORS is made even when the chain is empty, because set_scn_opts refuses a list without it;
  // set_plc_opts does the same for the curve.
  SLIST* factors = append_sublist(d, pool, "FACTORS", c);
  if (!factors) return 1;
  for (AnalysisFactor* f = a->factors_head; f; f = f->link)
    if (put_factor(con, factors, pool, f, true, c)) return 1;
  if (put_number(d, a->eval_date, "EVALDATE", c) ||
      put_text(d, perturbation_label(con, a->default_perturbation), "DEFAULT_TYPE", c))
    return 1;
  return get_outvars(d, pool, a, c);
}

int get_plc_opts(RSKCON* con, SLIST* d, SLPOOL* pool, RSKANL* a, const char* c) {
  SLIST* factors = append_sublist(d, pool, "FACTORS", c);
  if (!factors) return 1;
  for (AnalysisFactor* f = a->factors_head; f; f = f->link)
    if (put_factor(con, factors, pool, f, false, c)) return 1;
  if (put_number(d, a->eval_date, "EVALDATE", c)) return 1;
  return get_outvars(d, pool, a, c);
}

int get_pls_opts(RSKCON* con, SLIST* d, SLPOOL* pool, RSKANL* a, const char* c) {
  // set_pls_opts returns 1 when SURFACE is absent, so it is written before it is known whether
  // there are pairs to put in it.
  SLIST* surface = append_sublist(d, pool, "SURFACE", c);
  if (!surface) return 1;
  AnalysisFactor* f = a->factors_head;
  // The chain holds a surface's factors two by two. Each pass writes one pair as an unnamed
  // sublist and steps over both: 4 factors give 2 pairs, and with 5 the last is left out by
  // factor_count / 2. The tests of f and f->link stop the loop when the chain is shorter than the
  // count.
  for (int pair = 0; pair < a->factor_count / 2 && f && f->link; ++pair, f = f->link->link) {
    SLIST* p = append_sublist(surface, pool, nullptr, c);
    if (!p || put_factor(con, p, pool, f, false, c) || put_factor(con, p, pool, f->link, false, c))
      return 1;
  }
  if (put_number(d, a->eval_date, "EVALDATE", c)) return 1;
  return get_outvars(d, pool, a, c);
}

int set_scn_opts(RSKCON* con, RSKANL* a, SLIST* d, SLPOOL* pool, const char* c) {
  std::string label;
  // An absent DEFAULT_TYPE gives 2, while a label that is not in the table gives 0.
  int default_type = optional_text(d, "DEFAULT_TYPE", &label)
                         ? code_of_label(con->codes.perturbation_types, label, 0)
                         : 2;
  a->eval_date = optional_number(d, "EVALDATE");
  if (higher.rsascna(con, a, default_type) != 0) {
    xpmlog(598, 3013, a->name.length, a->name.text);
    return 1;
  }
  SLIST* factors = nullptr;
  if (rsogetl(d, "FACTORS", -1, &factors, c) != 0) return 1;
  // A bad factor does not end the loop. rc keeps the 1, the other factors are still set and
  // OUTVARS is still read, so one pass brings out as many messages as it can.
  int rc = 0;
  for (int i = 1; i <= slnitm(factors); ++i) {
    SLIST* f = nullptr;
    ListText name{};
    if (rsoitml(factors, i, pool, &f, c) != 0 || rsogetc(f, "NAME", -1, &name, c) != 0) {
      rc = 1;
      continue;
    }
    NameHead n = head_of(name.text, name.length);
    warn_no_variable(con, a, n);
    double value = 0;
    if (rsogetd(f, "VALUE", -1, &value, c) != 0) {
      rc = 1;
      continue;
    }
    if (higher.rsafacp(con, a, &n, value, perturbation_code(con, f, pool, c)) != 0) {
      xpmlog(598, 3003, n.length, n.text, a->name.length, a->name.text);
      rc = 1;
    }
  }
  return std::max(rc, set_outvars(con, a, d, pool, c));
}

// One P/L factor sublist checked: MIN, MAX, N. 0 with the values, or 1 after a message.
struct GridFactor {
  // factor_at fills the name before read_grid_factor runs, which makes its name head from it.
  std::string name;
  double lower, upper;
  int points, type;
};

int read_grid_factor(RSKCON* con, RSKANL* a, SLIST* f, SLPOOL* pool, const char* c,
                     GridFactor* out) {
  NameHead n = head_of(out->name.data(), static_cast<int>(out->name.size()));
  warn_no_variable(con, a, n);
  // Each check below has a message of its own and ends the function, and the numbers in *out are
  // set only after the last of them. On 1 the caller may use nothing but the name.
  double lower = optional_number(f, "MIN"), upper = optional_number(f, "MAX");
  double points = optional_number(f, "N");
  if (is_missing(lower)) {
    xpmlog(598, 3009, n.length, n.text, a->name.length, a->name.text);
    return 1;
  }
  if (is_missing(upper)) {
    xpmlog(598, 3010, n.length, n.text, a->name.length, a->name.text);
    return 1;
  }
  // Put as a negation, the test refuses equal bounds as well as reversed ones, and also a value
  // that compares false with everything. MIN 5 with MAX 5 fails; MIN 5 with MAX 5.1 passes.
  if (!(upper > lower)) {
    xpmlog(598, 3011, lower, upper, n.length, n.text, a->name.length, a->name.text);
    return 1;
  }
  // N is tested before the cast, so the cast always fits an int. The fraction is dropped
  // afterwards: 2.9 gives 2 points and 32767.5 gives 32767, while 1.9 is refused. A missing N
  // appears as 0 in the message.
  if (is_missing(points) || points < 2 || points >= 32768) {
    xpmlog(598, 3012, is_missing(points) ? 0.0 : points, n.length, n.text, a->name.length,
           a->name.text);
    return 1;
  }
  out->lower = lower;
  out->upper = upper;
  out->points = static_cast<int>(points);
  out->type = perturbation_code(con, f, pool, c);
  return 0;
}

// A factor sublist by position with its NAME; false when either cannot be read.
bool factor_at(SLIST* list, int i, SLPOOL* pool, const char* c, SLIST** f, std::string* name) {
  ListText t{};
  // NAME is looked up only when rsoitml has succeeded, so *f is set by the time it is used. The
  // text is then copied into the caller's string, which outlives the local t.
  if (rsoitml(list, i, pool, f, c) != 0 || rsogetc(*f, "NAME", -1, &t, c) != 0) return false;
  name->assign(t.text, t.length);
  return true;
}

int set_plc_opts(RSKCON* con, RSKANL* a, SLIST* d, SLPOOL* pool, const char* c) {
  a->eval_date = optional_number(d, "EVALDATE");
  SLIST* factors = nullptr;
  if (rsogetl(d, "FACTORS", -1, &factors, c) != 0) return 1;
  if (higher.rsaplca(con, a) != 0) {
    xpmlog(598, 3013, a->name.length, a->name.text);
    return 1;
  }
  if (slnitm(factors) < 1) {
    xpmlog(598, 3008, "P/L Curve", a->name.length, a->name.text);
    return 1;
  }
  for (int i = 1; i <= slnitm(factors); ++i) {
    SLIST* f = nullptr;
    GridFactor g;
    if (!factor_at(factors, i, pool, c, &f, &g.name)) continue;
    // A grid that is refused ends the whole read here, whereas set_pls_opts notes a bad pair and
    // goes on to the next one.
    if (read_grid_factor(con, a, f, pool, c, &g) != 0) return 1;
    NameHead n = head_of(g.name.data(), static_cast<int>(g.name.size()));
    if (higher.rsafacg(con, a, &n, g.lower, g.upper, g.points, g.type) != 0)
      xpmlog(598, 3003, n.length, n.text, a->name.length, a->name.text);
  }
  return set_outvars(con, a, d, pool, c);
}

int set_pls_opts(RSKCON* con, RSKANL* a, SLIST* d, SLPOOL* pool, const char* c) {
  a->eval_date = optional_number(d, "EVALDATE");
  SLIST* surface = nullptr;
  if (rsogetl(d, "SURFACE", -1, &surface, c) != 0) return 1;
  if (higher.rsaplsa(con, a) != 0) {
    xpmlog(598, 3013, a->name.length, a->name.text);
    return 1;
  }
  if (slnitm(surface) < 1) {
    xpmlog(598, 3008, "P/L Surface", a->name.length, a->name.text);
    return 1;
  }
  int rc = 0;
  for (int i = 1; i <= slnitm(surface); ++i) {
    SLIST* pair = nullptr;
    if (rsoitml(surface, i, pool, &pair, c) != 0) {
      rc = 1;
      continue;
    }
    // rsafacs takes both factors in one call, so both must have been read first. The loop stops
    // after a bad first factor; the second name is then still empty in message 3019.
    GridFactor g[2];
    int failed = 0;
    for (int k = 0; k < 2 && !failed; ++k) {
      SLIST* f = nullptr;
      failed = !factor_at(pair, k + 1, pool, c, &f, &g[k].name) ||
               read_grid_factor(con, a, f, pool, c, &g[k]) != 0;
    }
    // The heads are made after the loop, because assigning a name to g[k] may move its characters.
    NameHead x = head_of(g[0].name.data(), static_cast<int>(g[0].name.size()));
    NameHead y = head_of(g[1].name.data(), static_cast<int>(g[1].name.size()));
    if (!failed)
      failed = higher.rsafacs(con, a, &x, g[0].lower, g[0].upper, g[0].points, g[0].type, &y,
                       g[1].lower, g[1].upper, g[1].points, g[1].type);
    if (failed) {
      xpmlog(598, 3019, x.length, x.text, y.length, y.text, a->name.length, a->name.text);
      // rc keeps the largest code seen, so a good pair later on cannot hide an earlier failure.
      rc = std::max(rc, failed);
    }
  }
  return std::max(rc, set_outvars(con, a, d, pool, c));
}

// ---- Position equivalents and cash flow -------------------------------------------------

int get_pose_opts(RSKCON*, SLIST* d, SLPOOL*, RSKANL* a, const char* c) {
  // benchmark_time is a pointer, and null means that there is no time, which is written as a
  // missing value. The benchmark itself is the first factor of the chain; without factors an empty
  // name is written.
  double time = a->benchmark_time ? *a->benchmark_time : missing_value();
  if (put_number(d, time, "BENCHTIME", c)) return 1;
  NameHead none{};
  return put_name(d, a->factors_head ? a->factors_head->name : none, "BENCHMARK", c);
}

int set_pose_opts(RSKCON* con, RSKANL* a, SLIST* d, SLPOOL*, const char*) {
  ListText t{};
  (void)rsogetc(d, "BENCHMARK", -1, &t, "");  // absent: reported, the default stands
  // The name goes straight into rsapeqa. This kind has no FACTORS sublist, in keeping with
  // get_pose_opts, which writes the first factor as BENCHMARK.
  NameHead n = head_of(t.text, t.length);
  int rc = higher.rsapeqa(con, a, &n, optional_number(d, "BENCHTIME"));
  if (rc) xpmlog(598, 3013, a->name.length, a->name.text);
  return rc;
}

int get_cf_opts(RSKCON*, SLIST* d, SLPOOL* pool, RSKANL* a, const char* c) {
  // Duration codes other than 0 and 2 are written as MACAULAY, and bucket types outside 1 to 3 as
  // NONE.
  const char* duration = a->duration == 0 ? "NONE" : a->duration == 2 ? "MODIFIED" : "MACAULAY";
  const char* bucket = a->bucket_type == 1   ? "SIMPLE"
                       : a->bucket_type == 2 ? "CUMULATIVE"
                       : a->bucket_type == 3 ? "ALL"
                                             : "NONE";
  if (put_text(d, duration, "DURATION", c) || put_text(d, bucket, "BUCKETTYPE", c) ||
      put_number(d, a->eval_date, "EVALDATE", c) || put_number(d, a->more_date, "MOREDATE", c))
    return 1;
  if (a->cf_mode == 3 && a->factor_count > 0 && add_factors(d, pool, a, c)) return 1;
  // Modes 0, 2 and 3 have a word of their own. In any other mode the name of the base analysis is
  // written in its place, and set_cf_opts reads such a name back as mode 99.
  std::string mode = a->cf_mode == 0   ? "TRADITIONAL"
                     : a->cf_mode == 2 ? "EFFECTDUR"
                     : a->cf_mode == 3 ? "PARTIALDUR"
                                       : text_of(a->base_analysis);
  return put_text(d, mode, "ANALYSIS", c);
}

int set_cf_opts(RSKCON* con, RSKANL* a, SLIST* d, SLPOOL* pool, const char* c) {
  std::string text;
  // Duration 1 stands only when the item is absent. A text that starts with neither word gives 0,
  // which is how NONE is read without a test of its own.
  int duration = 1;
  if (optional_text(d, "DURATION", &text))
    duration = starts(text, "MACAULAY", 8) ? 1 : starts(text, "MODIFIED", 8) ? 2 : 0;
  int bucket = 0;
  // The first eight letters are enough to recognise CUMULATIVE. NONE and unknown words fall
  // through to 0.
  if (optional_text(d, "BUCKETTYPE", &text))
    bucket = starts(text, "ALL", 3)        ? 3
             : starts(text, "CUMULATI", 8) ? 2
             : starts(text, "SIMPLE", 6)   ? 1
                                           : 0;
  double eval = optional_number(d, "EVALDATE"), more = optional_number(d, "MOREDATE");
  std::string name = "TRADITIONAL";
  int mode = 0;
  bool checked = false;
  // ANALYSIS holds either one of three words or the name of another analysis. A text such as "DN1"
  // matches no word and gives mode 99, with the text itself passed to rsacfla as the name. Absent
  // or empty, it stands for TRADITIONAL, mode 0.
  if (optional_text(d, "ANALYSIS", &text) && !text.empty()) {
    checked = true;
    if (starts(text, "TRADITIONAL", 11)) {
      mode = 0;
    } else if (starts(text, "EFFECTDUR", 9)) {
      mode = 2;
    } else if (starts(text, "PARTIALDUR", 10)) {
      mode = 3;
    } else {
      mode = 99;
      checked = false;
    }
    name = text;
  }
  NameHead n = head_of(name.data(), static_cast<int>(name.size()));
  int rc = higher.rsacfla(con, a, mode, bucket, duration, &n, eval, more);
  // checked is true only when one of the three words was found. With a base analysis name, or no
  // ANALYSIS at all, a nonzero result of rsacfla does not end the read.
  if (checked && rc) return rc;
  if (mode == 3 && (rc = set_factors(con, d, pool, a, c)) != 0) return rc;
  // Kind 13 is the row of kKinds that leads back to get_cf_opts, so the record can be written
  // again whichever mode was read.
  a->kind = 13;
  return 0;
}

// ---- Simulations ------------------------------------------------------------------------

int get_interval(const SLIST* list, ZINTERVAL* interval) {
  // The interval is zeroed first, so absent, empty or NONE text leaves code 0. interval_text
  // writes that as an empty text, which comes back here as no interval.
  std::memset(interval, 0, sizeof *interval);
  std::string text;
  if (!optional_text(list, "INTERVAL", &text) || text.empty() ||
      equal_ignoring_case(text.data(), static_cast<int>(text.size()), "NONE", 4))
    return 0;
  int rc = zintstr(text.data(), static_cast<int>(text.size()), interval);
  if (rc != 0)
    xebug("rssanl: get_interval: bad interval name \"%*s\".", static_cast<int>(text.size()),
          text.data());
  return rc;
}

std::string interval_text(const RSKANL* a) {
  // namelen is raised to at least 0, because a negative length would turn into a huge unsigned
  // size in the string constructor.
  return a->interval.code ? std::string(a->interval.name, std::max<int>(0, a->interval.namelen))
                          : std::string();
}

int get_simulation_opts(RSKCON* con, SLIST* d, SLPOOL* pool, RSKANL* a, const char* c) {
  // These are the items shared by kinds 6 to 9 and 15; the writer of each kind adds its own after
  // them. set_simulation_opts reads them back by name, so an item added here needs its counterpart
  // there.
  const SimulationOptions& s = a->sim;
  if (put_number(d, s.pl, "PL_FLAG", c) || put_number(d, s.exposure, "EXP_FLAG", c) ||
      put_number(d, s.ret, "RET_FLAG", c) || put_name(d, s.inputds, "INPUTDS", c) ||
      put_text(d, interval_text(a), "INTERVAL", c) || put_number(d, s.start_date, "STARTDATE", c) ||
      put_number(d, s.end_date, "ENDDATE", c) || put_number(d, a->eval_date, "EVALDATE", c) ||
      put_number(d, a->more_date, "MOREDATE", c) ||
      put_numbers(d, pool, "HLIST", s.horizons, s.horizon_count, c))
    return 1;
  // A count of 0 draws is left out rather than written.
  if (s.draws > 0 && put_number(d, s.draws, "NDRAW", c)) return 1;
  if (put_number(d, s.seed, "SEED", c) ||
      put_text(d, label_of(con->codes.generators, s.generator), "GENERATOR", c) ||
      put_number(d, s.stress, "STRESS", c) ||
      put_text(d, label_of(con->codes.error_models, s.error_model), "ERRMODEL", c) ||
      put_number(d, s.t_df, "T_DF", c) || put_number(d, s.shock_cov, "SHOCK_COV", c) ||
      put_number(d, s.wishart, "WISHART", c) || put_number(d, s.shock_parms, "SHOCK_PARMS", c) ||
      put_number(d, s.parms_stress, "PARMS_STRESS", c) || put_number(d, s.lambda, "LAMBDA", c) ||
      put_text(d, a->adjustmis ? "BASE" : "NONE", "ADJUSTMIS", c))
    return 1;
  // || binds tighter than ?:, so a failure of either call gives 1, and OUTVARS is not attempted
  // once the categories have failed.
  return get_categories(d, pool, a, c) || get_outvars(d, pool, a, c) ? 1 : 0;
}

// The common simulation items read into the setter's arguments (the horizons in *horizons,
// the interval in *interval, the input data set in *inputds); EVALDATE and MOREDATE go into
// the record. 0, or 1 when the list is refused.
struct SimulationRead {
  // After set_simulation_opts, args points at the other members of this same object. It must stay
  // in place until the setter has returned; a copy would still point into the original.
  SimulationArgs args{};
  ZINTERVAL interval{};
  std::vector<int> horizons;
  std::string inputds;
  NameHead inputds_head{};
};

int set_simulation_opts(RSKCON* con, RSKANL* a, SLIST* d, SimulationRead* r) {
  SimulationArgs& s = r->args;
  s.pl = optional_flag(d, "PL_FLAG", 0, 0);
  s.exposure = optional_flag(d, "EXP_FLAG", 0, 0);
  s.ret = optional_flag(d, "RET_FLAG", 0, 0);
  optional_text(d, "INPUTDS", &r->inputds);
  // The head is made only once inputds has its final text, since a later assignment could move the
  // characters.
  r->inputds_head = head_of(r->inputds.data(), static_cast<int>(r->inputds.size()));
  s.inputds = &r->inputds_head;
  get_interval(d, &r->interval);
  s.interval = &r->interval;
  s.start_date = optional_number(d, "STARTDATE");
  s.end_date = optional_number(d, "ENDDATE");
  a->eval_date = optional_number(d, "EVALDATE");
  a->more_date = optional_number(d, "MOREDATE");
  if (!read_horizons(a, d, &r->horizons)) return 1;
  // The address is taken after the vector has been filled, as push_back may move its contents.
  // Without horizons the setter gets a null pointer and count 0.
  s.horizon_count = static_cast<int>(r->horizons.size());
  s.horizons = r->horizons.empty() ? nullptr : r->horizons.data();
  s.draws = optional_integer(d, "NDRAW");
  s.seed = optional_integer(d, "SEED");
  std::string text;
  // Absent and unknown are kept apart: an absent GENERATOR gives 5 and an unknown label 0, while
  // for ERRMODEL below they give 0 and -1.
  s.generator = optional_text(d, "GENERATOR", &text) ? code_of_label(con->codes.generators, text, 0)
                                                     : 5;
  s.stress = optional_number(d, "STRESS");
  s.error_model =
      optional_text(d, "ERRMODEL", &text) ? code_of_label(con->codes.error_models, text, -1) : 0;
  s.t_df = optional_integer(d, "T_DF");
  s.shock_cov = optional_flag(d, "SHOCK_COV", 0, 0);
  s.wishart = optional_number(d, "WISHART");
  s.shock_parms = optional_flag(d, "SHOCK_PARMS", 0, 0);
  s.parms_stress = optional_number(d, "PARMS_STRESS");
  s.lambda = optional_number(d, "LAMBDA");
  // The adjustment is on unless the text starts with NONE, so the writer's BASE gives 1, and so
  // does an absent item.
  s.adjustmis = optional_text(d, "ADJUSTMIS", &text) ? !starts(text, "NONE", 4) : 1;
  return 0;
}

int finish_simulation(RSKCON* con, RSKANL* a, SLIST* d, SLPOOL* pool, const char* c, int rc,
                      bool message) {
  // Categories and output variables are added only when the setter has succeeded. message is false
  // for the two readers that go through model_simulation, so no 598/3013 is given for them here.
  if (rc) {
    if (message) xpmlog(598, 3013, a->name.length, a->name.text);
    return rc;
  }
  return set_categories(con, a, d, pool, c) + set_outvars(con, a, d, pool, c);
}

int get_covs_opts(RSKCON* con, SLIST* d, SLPOOL* pool, RSKANL* a, const char* c) {
  // get_mcs_opts builds on this writer, so kinds 7 and 15 carry PIVOT as well.
  return get_simulation_opts(con, d, pool, a, c) || put_number(d, a->pivot, "PIVOT", c) ? 1 : 0;
}

int get_mcs_opts(RSKCON* con, SLIST* d, SLPOOL* pool, RSKANL* a, const char* c) {
  if (get_covs_opts(con, d, pool, a, c)) return 1;
  // COVDATA is left out when there is no name; model_simulation then passes an empty one.
  return a->sim.covdata.length > 0 ? put_name(d, a->sim.covdata, "COVDATA", c) : 0;
}

int get_hiss_opts(RSKCON* con, SLIST* d, SLPOOL* pool, RSKANL* a, const char* c) {
  return get_simulation_opts(con, d, pool, a, c) || put_number(d, a->sim.overlap, "OVERLAP", c)
             ? 1
             : 0;
}

int get_ssm_opts(RSKCON* con, SLIST* d, SLPOOL* pool, RSKANL* a, const char* c) {
  // The mixed case does not matter on reading: set_ssm_opts compares through starts, which ignores
  // the case of the text. Date comes back as 1, Horizon as 2 and None as 0.
  const char* match = a->sim.match == 1 ? "Date" : a->sim.match == 2 ? "Horizon" : "None";
  return get_simulation_opts(con, d, pool, a, c) || put_text(d, match, "MATCH", c) ? 1 : 0;
}

int set_covs_opts(RSKCON* con, RSKANL* a, SLIST* d, SLPOOL* pool, const char* c) {
  SimulationRead r;
  // A nonzero result here comes from a refused HLIST, which read_numbers has already reported, so
  // 598/3013 is not added to it.
  if (int rc = set_simulation_opts(con, a, d, &r)) return rc;
  // PIVOT is on unless the list holds a 0 for it; OVERLAP in set_hiss_opts follows the same rule.
  int rc = higher.rsacsma(con, a, r.args, optional_flag(d, "PIVOT", 1, 1));
  return finish_simulation(con, a, d, pool, c, rc, true);
}

int model_simulation(RSKCON* con, RSKANL* a, SLIST* d) {
  // r and covdata are locals that the arguments point into, so the setter has to be called from
  // here and not after the return.
  SimulationRead r;
  if (int rc = set_simulation_opts(con, a, d, &r)) return rc;
  std::string covdata;
  optional_text(d, "COVDATA", &covdata);
  NameHead cov = head_of(covdata.data(), static_cast<int>(covdata.size()));
  return higher.rsamsma(con, a, r.args, optional_flag(d, "PIVOT", 1, 1), &cov);
}

int set_mcs_opts(RSKCON* con, RSKANL* a, SLIST* d, SLPOOL* pool, const char* c) {
  return finish_simulation(con, a, d, pool, c, model_simulation(con, a, d), false);
}

int set_pot_exp(RSKCON* con, RSKANL* a, SLIST* d, SLPOOL* pool, const char* c) {
  int rc = model_simulation(con, a, d);
  // Potential exposure is set up by the Monte Carlo setter and only then marked as kind 15. The
  // kind decides which TYPE label rssanlg writes, so without this step the analysis would not be
  // written as potential exposure.
  if (!rc) a->kind = 15;
  return finish_simulation(con, a, d, pool, c, rc, false);
}

int set_hiss_opts(RSKCON* con, RSKANL* a, SLIST* d, SLPOOL* pool, const char* c) {
  SimulationRead r;
  if (int rc = set_simulation_opts(con, a, d, &r)) return rc;
  int rc = higher.rsahsma(con, a, r.args, optional_flag(d, "OVERLAP", 1, 1));
  return finish_simulation(con, a, d, pool, c, rc, true);
}

int set_ssm_opts(RSKCON* con, RSKANL* a, SLIST* d, SLPOOL* pool, const char* c) {
  SimulationRead r;
  if (int rc = set_simulation_opts(con, a, d, &r)) return rc;
  std::string text;
  int match = 0;
  // A text that starts with neither word gives 0, the same as an absent MATCH.
  if (optional_text(d, "MATCH", &text))
    match = starts(text, "DATE", 4) ? 1 : starts(text, "HORIZON", 7) ? 2 : 0;
  int rc = higher.rsassma(con, a, r.args, match);
  return finish_simulation(con, a, d, pool, c, rc, true);
}

// ---- Delta-normal and optimisation ------------------------------------------------------

int get_dvar_opts(RSKCON*, SLIST* d, SLPOOL* pool, RSKANL* a, const char* c) {
  if (put_name(d, a->sim.inputds, "INPUTDS", c) || put_text(d, interval_text(a), "INTERVAL", c) ||
      put_number(d, a->eval_date, "EVALDATE", c) || put_number(d, a->more_date, "MOREDATE", c))
    return 1;
  // HLIST is left out when there are no horizons; read_horizons gives the same empty result for an
  // absent and for an empty sublist.
  if (a->sim.horizon_count > 0 &&
      put_numbers(d, pool, "HLIST", a->sim.horizons, a->sim.horizon_count, c))
    return 1;
  return get_categories(d, pool, a, c);
}

int set_dvar_opts(RSKCON* con, RSKANL* a, SLIST* d, SLPOOL* pool, const char* c) {
  std::string inputds;
  optional_text(d, "INPUTDS", &inputds);
  NameHead source = head_of(inputds.data(), static_cast<int>(inputds.size()));
  ZINTERVAL interval{};
  get_interval(d, &interval);
  std::vector<int> horizons;
  // The horizons are read before rsadvra is called, so a bad HLIST is refused before the setter
  // has touched the record.
  if (!read_horizons(a, d, &horizons)) return 1;
  int rc = higher.rsadvra(con, a, &source, &interval);
  a->eval_date = optional_number(d, "EVALDATE");
  a->more_date = optional_number(d, "MOREDATE");
  if (rc) {
    xpmlog(598, 3013, a->name.length, a->name.text);
    return rc;
  }
  if (!horizons.empty()) {
    // The vector ends with this function while the record lives on, so the values are copied into
    // an array from env_pool. Three horizons with 4-byte integers take 12 bytes.
    std::size_t size = sizeof(int) * horizons.size();
    auto* array = static_cast<int*>(con->env_pool->allocate(con->env_pool, size, kPoolPlain));
    if (!array) {
      report_alloc_failure(con, size, "simulation horizons list");
      return 1;
    }
    std::memcpy(array, horizons.data(), size);
    a->sim.horizons = array;
    a->sim.horizon_count = static_cast<int>(horizons.size());
    // The last horizon is taken as the largest, which holds only when HLIST is in ascending order.
    a->sim.largest_horizon = horizons.back();
  }
  return set_categories(con, a, d, pool, c);
}

const char* measure_text(int code, const char* other) {
  // other answers for codes outside 1 to 4. The objective passes an empty text and the constraint
  // NONE, which measure_code turns into 0 again.
  switch (code) {
    case 1:
      return "RETURN";
    case 2:
      return "STD";
    case 3:
      return "ES";
    case 4:
      return "ATRISK";
    default:
      return other;
  }
}

int measure_code(const std::string& t) {
  // 0 means that no measure was recognised. set_optimization_opts treats that as an error for
  // OBJECTIVE but as no constraint for SUBJECTTO.
  return starts(t, "RETURN", 6)   ? 1
         : starts(t, "STD", 3)    ? 2
         : starts(t, "ES", 2)     ? 3
         : starts(t, "ATRISK", 6) ? 4
                                  : 0;
}

int get_optimization_opts(RSKCON*, SLIST* d, SLPOOL* pool, RSKANL* a, const char* c) {
  const OptimisationOptions& o = a->opt;
  if (put_name(d, o.simulation, "SIMULATION", c) ||
      put_text(d, measure_text(o.objective, ""), "OBJECTIVE", c) ||
      put_text(d, measure_text(o.constraint, "NONE"), "SUBJECTTO", c))
    return 1;
  if (o.horizon_count > 0 && put_numbers(d, pool, "HLIST", o.horizons, o.horizon_count, c))
    return 1;
  if (put_name(d, o.lincon, "LINCON", c) || put_name(d, o.bounds, "BOUNDS", c)) return 1;
  // element_totals holds running totals, so its last entry is the number of values of all
  // constraints together. The test keeps index -1 from being read when there are none.
  int values = o.constraint_count > 0 ? o.element_totals[o.constraint_count - 1] : 0;
  std::vector<int> counts;
  // The list holds the count of each constraint, not the running totals: totals of 2, 5 and 6 are
  // written as 2, 3 and 1. set_optimization_opts adds them up again.
  for (int i = 0; i < o.constraint_count; ++i)
    counts.push_back(o.element_totals[i] - (i ? o.element_totals[i - 1] : 0));
  if (put_numbers(d, pool, "CONSLIST", o.values, values, c) ||
      put_numbers(d, pool, "NELEMLIST", counts.data(), static_cast<int>(counts.size()), c))
    return 1;
  return put_text(d, o.variable_kind == 2 ? "RETURN" : "VALUE", "VARKIND", c);
}

int set_optimization_opts(RSKCON* con, RSKANL* a, SLIST* d, SLPOOL*, const char*) {
  std::string simulation, text, lincon, bounds;
  optional_text(d, "SIMULATION", &simulation);
  // OBJECTIVE is the one item that has to be present; the others have a default or may be empty.
  if (!optional_text(d, "OBJECTIVE", &text) || text.empty()) {
    xebug("rssanls: Optimization objective not specified.");
    return 1;
  }
  int objective = measure_code(text);
  if (!objective) {
    xebug("rssanls: Unrecognized optimization objective.");
    return 1;
  }
  int constraint = optional_text(d, "SUBJECTTO", &text) ? measure_code(text) : 0;
  std::vector<int> horizons;
  if (!read_horizons(a, d, &horizons)) return 1;
  optional_text(d, "LINCON", &lincon);
  optional_text(d, "BOUNDS", &bounds);
  std::vector<double> values, counts;
  if (SLIST* sub = optional_sublist(d, "CONSLIST"))
    if (!read_numbers(a, sub, "CONSLIST", &values)) return 1;
  if (SLIST* sub = optional_sublist(d, "NELEMLIST"))
    if (!read_numbers(a, sub, "NELEMLIST", &counts)) return 1;
  std::vector<int> totals;
  int total = 0;
  // The counts become running totals again, the inverse of get_optimization_opts: 2, 3 and 1 give
  // 2, 5 and 6. A missing count adds nothing, so 2, missing and 3 give 2, 2 and 5.
  for (double v : counts) totals.push_back(total += is_missing(v) ? 0 : static_cast<int>(v));
  int kind = optional_text(d, "VARKIND", &text) && starts(text, "RETURN", 6) ? 2 : 1;
  NameHead sim = head_of(simulation.data(), static_cast<int>(simulation.size()));
  NameHead lc = head_of(lincon.data(), static_cast<int>(lincon.size()));
  NameHead bd = head_of(bounds.data(), static_cast<int>(bounds.size()));
  // The values are matched to the members by position, so their order must follow the declaration
  // of OptimisationArgs. The pointers refer to locals of this function and hold only until
  // rsaporta returns.
  OptimisationArgs o{&sim,
                     objective,
                     constraint,
                     static_cast<int>(horizons.size()),
                     horizons.data(),
                     static_cast<int>(values.size()),
                     values.data(),
                     static_cast<int>(totals.size()),
                     totals.data(),
                     &lc,
                     &bd,
                     kind};
  return higher.rsaporta(con, a, o);
}

// ---- Dispatch ---------------------------------------------------------------------------

using Writer = int (*)(RSKCON*, SLIST*, SLPOOL*, RSKANL*, const char*);
using Reader = int (*)(RSKCON*, RSKANL*, SLIST*, SLPOOL*, const char*);
// A row ties a kind to its writer and reader. The two must agree on item names and codes, because
// the reader looks up in DETAILS what the writer put there.
struct KindRoutines {
  int kind;
  Writer write;
  Reader read;
};
// Kinds 1 and 14 have no row because rssanlg and rssanls deal with them before searching. Kinds 7
// and 15 share a writer but not a reader. A new kind needs a row here and a TYPE label that
// kind_of_type turns back into its code.
constexpr KindRoutines kKinds[] = {
    {2, &get_sen_opts, &set_sen_opts},     {3, &get_plc_opts, &set_plc_opts},
    {4, &get_pls_opts, &set_pls_opts},     {5, &get_scn_opts, &set_scn_opts},
    {6, &get_covs_opts, &set_covs_opts},   {7, &get_mcs_opts, &set_mcs_opts},
    {8, &get_hiss_opts, &set_hiss_opts},   {9, &get_ssm_opts, &set_ssm_opts},
    {10, &get_dvar_opts, &set_dvar_opts},  {12, &get_pose_opts, &set_pose_opts},
    {13, &get_cf_opts, &set_cf_opts},      {15, &get_mcs_opts, &set_pot_exp},
    {17, &get_optimization_opts, &set_optimization_opts}};

const KindRoutines* routines_of(int kind) {
  for (const KindRoutines& k : kKinds)
    if (k.kind == kind) return &k;
  // Each caller answers null with a message of its own and returns 1.
  return nullptr;
}

int kind_of_type(RSKCON* con, const std::string& given) {
  std::string t = trim_right(given);
  // These two spellings are tried before the code table. They must match exactly, case included,
  // apart from trailing blanks.
  if (t == "Monte Carlo Analysis") return 7;
  if (t == "Delta-Normal") return 10;
  std::string mtm = message_text(kMarkToMarketLabel);
  // Without the test for an empty message text, an empty TYPE would equal it and be taken for kind
  // 1.
  if (!mtm.empty() &&
      equal_ignoring_case(mtm.data(), static_cast<int>(mtm.size()), given.data(),
                          static_cast<int>(given.size())))
    return 1;
  // An unknown label gives 0, which has no row in kKinds, so rssanls reports it with 598/3000.
  return code_of_label(con->codes.analysis_types, given, 0);
}

}  // namespace

int rssanlg(RSKCON* con, RSKANL* a, SLIST* list, SLPOOL* pool, const char* caller) {
  const char* c = caller ? caller : "";
  if (rsoinsc(list, "ANALYSIS", -1, "OBJTYPE", -1, c) || put_name(list, a->name, "NAME", c))
    return 1;
  // DETAILS is appended for kinds 1 and 14 too, although they put nothing in it, because rssanls
  // refuses a list without it.
  SLIST* details = append_sublist(list, pool, "DETAILS", c);
  if (!details) return 1;
  if (put_text(list, higher.analysis_kind_label(con, a->kind), "TYPE", c)) return 1;
  if (a->kind == 1 || a->kind == 14) return 0;
  const KindRoutines* k = routines_of(a->kind);
  if (!k) {
    xebug("rssanlg: Unknown analysis type code %i.", a->kind);
    return 1;
  }
  return k->write(con, details, pool, a, c);
}

int rssanls(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller, RSKOBJF** out,
            RSKOBJF* existing) {
  const char* c = caller ? caller : "";
  ListText name{};
  if (rsogetc(list, "NAME", -1, &name, c) != 0) return 1;
  NameHead n = head_of(name.text, name.length);
  RSKOBJF* object = nullptr;
  if (higher.rskanld(con, &object, &n, nullptr, existing) != 0) return 1;
  // The object is handed out before TYPE and DETAILS are read, so the caller may hold it even when
  // the result is 1.
  if (out) *out = object;
  auto* a = static_cast<RSKANL*>(object->record);
  ListText type{};
  if (rsogetc(list, "TYPE", -1, &type, c) != 0) return 1;
  std::string type_text(type.text, type.length);
  SLIST* details = nullptr;
  if (rsogetl(list, "DETAILS", -1, &details, c) != 0) return 1;
  int kind = kind_of_type(con, type_text);
  // Kinds 1 and 14 take nothing from DETAILS; their setters need only the record.
  if (kind == 1) return higher.rsamtma(con, a);
  if (kind == 14) return higher.rsacexa(con, a);
  const KindRoutines* k = routines_of(kind);
  if (!k) {
    xpmlog(598, 3000, static_cast<int>(type_text.size()), type_text.data());
    return 1;
  }
  return k->read(con, a, details, pool, c);
}

}  // namespace qor
