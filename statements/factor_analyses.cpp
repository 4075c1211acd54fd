// The analyses that move named risk factors: SCENARIO (fixed changes), SENSITIVITY (delta-gamma
// sensitivities), PLCURVE (profit-and-loss curves over a grid of one factor) and PLSURFACE
// (surfaces over pairs of factors).
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "records/analysis_define.h"
#include "engine/code_tables.h"
#include "engine/rskcon.h"
#include "engine/variables.h"
#include "envstore/object_catalog.h"
#include "host/log.h"
#include "host/missing.h"
#include "statements/analysis_common.h"
#include "statements/definition_slots.h"
#include "statements/statement_slots.h"
#include "statements/statements.h"

namespace qor {

using stmt::given;
using stmt::name_of;

namespace {

constexpr int kScenarioKind = 5, kCurveKind = 3, kSurfaceKind = 4;
constexpr int kOutputVariables = 2;

// The number list of a slot; an entry beyond its end is missing.
struct Numbers {
  std::vector<double> values;
  Numbers(const RSKSTMT* s, int n) : values(stmt::numbers_of(s, n)) {}
  double at(int i) const {
    return i >= 0 && i < static_cast<int>(values.size()) ? values[static_cast<std::size_t>(i)]
                                                         : missing_value();
  }
};

// The count list of a slot (running totals the grammar records after each item); an entry
// beyond its end is 0.
struct Counts {
  std::vector<int> values;
  Counts(const RSKSTMT* s, int n) : values(stmt::counts_of(s, n)) {}
  int count() const { return static_cast<int>(values.size()); }
  int at(int i) const { return i >= 0 && i < count() ? values[static_cast<std::size_t>(i)] : 0; }
};

// The names of a text list slot, in order.
std::vector<NameHead> names_of(const RSKSTMT* s, int n) {
  std::vector<NameHead> names;
  const RSKSLOT* slot = given(s, n);
  if (!slot || slot->list_kind != kPsListTexts) return names;
  for (const char* t = rsknext(&slot->list, nullptr); t; t = rsknext(&slot->list, t))
    names.push_back(name_of(t, static_cast<int>(std::strlen(t))));
  return names;
}

bool known_factor(RSKCON* con, const NameHead* name) { return rskvf(con, name) != nullptr; }

struct Label {
  const char* text = "";
  int length = 0;
};
Label label_of(RSKCON* con, int kind) {
  Label l;
  l.length = rskcsat(con, kind, &l.text);
  if (!l.text) l.length = 0, l.text = "";
  return l;
}

// Collects the grid settings codes[from, to) of a factor and checks them; the largest result.
int read_grid(RSKCON* con, const Numbers& codes, const Numbers& values, int from, int to,
              GridCells* grid, const NameHead* factor, const RSKANL* a, int* check) {
  clear_grid(grid);
  int result = 0;
  for (int i = from; i < to; ++i)
    result = std::max(result, get_gridopt(con, codes.at(i), values.at(i), grid, factor, a));
  *check = check_gridopt(con, *grid, factor, a);
  return std::max(result, *check);
}

bool same_name(const NameHead& a, const NameHead& b) {
  if (a.length != b.length) return false;
  for (int i = 0; i < a.length; ++i)
    if (std::toupper(static_cast<unsigned char>(a.text[i])) !=
        std::toupper(static_cast<unsigned char>(b.text[i])))
      return false;
  return true;
}

int points_of(const GridCells& g) { return static_cast<int>(std::trunc(g.n)); }

// Stores a P/L analysis whose curves or surfaces may have failed: the result is the largest.
int finish_pl(RSKCON* con, RSKSTMT* s, RSKOBJF* object, RSKANL* a, const Label& label,
              int result, int kind_slot, int date_slot, int mode_slot) {
  if (result != 0) xpmlog(670, 1037, label.length, label.text, a->name.length, a->name.text);
  if (int rc = set_categories(con, a, s, kind_slot, kOutputVariables); rc != 0) {
    xpmlog(670, 1080, a->name.length, a->name.text);
    return rc;
  }
  // No phase of a curve or a surface reads its output variables: they are stored, saved and
  // printed, and a user who names any but PL (what the rows carry) is told so.
  bool others = false;
  for (const NameListNode* n = a->outvars_head; n; n = n->next)
    others = others || n->name.length != 2 || strncasecmp(n->name.text, "PL", 2) != 0;
  if (others) xpmlog(670, 3664, label.length, label.text, a->name.length, a->name.text);
  set_evaldate_a(s, a, date_slot, mode_slot);
  if (int rc = rssofis(con, object, nullptr); rc != 0) {
    xpmlog(670, 1040, label.length, label.text, a->name.length, a->name.text);
    result = std::max(result, rc);
  }
  return result;
}

}  // namespace

int scenario_stmt(RSKCON* con, RSKSTMT* s) {
  RSKOBJF* object = nullptr;
  RSKANL* a = start_analysis(con, s, &object, "scenario_stmt");
  if (!a) return 1;
  Label label = label_of(con, kScenarioKind);
  const RSKSLOT* type = given(s, 3);
  int default_type = get_perturb_type(type ? type->constant : 0, kPerturbAbsolute);
  if (rsascna(con, a, default_type) != 0) {
    xpmlog(670, 1070, label.length, label.text, a->name.length, a->name.text);
    return 1;
  }
  set_evaldate_a(s, a, 17, 16);

  std::vector<NameHead> factors = names_of(s, 4);
  Numbers amounts(s, 5), types(s, 6);
  bool failed = false;
  for (std::size_t i = 0; i < factors.size(); ++i) {
    const NameHead& f = factors[i];
    if (!known_factor(con, &f))
      xpmlog(670, 1071, f.length, f.text, label.length, label.text, a->name.length, a->name.text);
    int change_type = get_perturb_type(types.at(static_cast<int>(i)), default_type);
    if (rsafacp(con, a, &f, amounts.at(static_cast<int>(i)), change_type) != 0) {
      xpmlog(670, 1072, f.length, f.text, label.length, label.text, a->name.length, a->name.text);
      failed = true;
    }
  }
  if (failed) {
    xpmlog(670, 1089, "scenario analysis", a->name.length, a->name.text);
    return 1;
  }
  if (int rc = set_categories(con, a, s, 15, kOutputVariables); rc != 0) {
    xpmlog(670, 1080, a->name.length, a->name.text);
    return rc;
  }
  return stmt::store_object(con, s, object, "scenario analysis");
}

int sensitivity_stmt(RSKCON* con, RSKSTMT* s) {
  RSKOBJF* object = nullptr;
  RSKANL* a = start_analysis(con, s, &object, "sensitivity_stmt");
  if (!a) return 1;
  set_evaldate_a(s, a, 14, 13);
  std::string insttype = stmt::first_text(s, 6), instid = stmt::first_text(s, 7);
  NameHead type_name = name_of(insttype), id_name = name_of(instid);
  // No phase reads the vega flag: it is stored, saved and printed, and the user is told that it
  // changes nothing.
  if (rskflag(s, 3)) xpmlog(670, 3663, a->name.length, a->name.text);
  if (rsadela(con, a, rskflag(s, 2) ? 1 : 0, rskflag(s, 3) ? 1 : 0, rskflag(s, 1) ? 1 : 0,
              rskflag(s, 15) ? 1 : 0, &type_name, &id_name) != 0) {
    xpmlog(670, 1089, "sensitivity analysis", a->name.length, a->name.text);
    return 1;
  }
  int result = 0;
  for (const NameHead& f : names_of(s, 4)) {
    if (!known_factor(con, &f)) {
      xpmlog(670, 1153, f.length, f.text, a->name.length, a->name.text);
      continue;
    }
    int rc = rsafaca(con, a, &f);
    if (rc > 0) {
      xpmlog(670, 1154, f.length, f.text, a->name.length, a->name.text);
      result = std::max(result, rc);
    }
  }
  if (result != 0) {
    xpmlog(670, 1089, "sensitivity analysis", a->name.length, a->name.text);
    return result;
  }
  return stmt::store_object(con, s, object, "sensitivity analysis");
}

int plcurve_stmt(RSKCON* con, RSKSTMT* s) {
  RSKOBJF* object = nullptr;
  RSKANL* a = start_analysis(con, s, &object, "plcurve_stmt");
  if (!a) return 1;
  Label label = label_of(con, kCurveKind);
  if (rsaplca(con, a) != 0) {
    xpmlog(670, 1037, label.length, label.text, a->name.length, a->name.text);
    return 1;
  }
  // s3 the factors, s4 the running count of settings after each factor, s5 and s6 the
  // settings' codes and values.
  std::vector<NameHead> factors = names_of(s, 3);
  Counts ends(s, 4);
  Numbers codes(s, 5), values(s, 6);
  int result = 0;
  for (std::size_t i = 0; i < factors.size(); ++i) {
    const NameHead& f = factors[i];
    int from = i == 0 ? 0 : ends.at(static_cast<int>(i) - 1);
    int to = ends.at(static_cast<int>(i));
    if (!known_factor(con, &f)) {
      xpmlog(670, 1038, f.length, f.text, label.length, label.text, a->name.length, a->name.text);
      result = std::max(result, 1);
      continue;
    }
    GridCells grid;
    int check = 0;
    result = std::max(result, read_grid(con, codes, values, from, to, &grid, &f, a, &check));
    if (check != 0) continue;
    int rc = rsafacg(con, a, &f, grid.min, grid.max, points_of(grid),
                     get_perturb_type(grid.type, kPerturbAbsolute));
    if (rc != 0) {
      xpmlog(670, 1039, f.length, f.text, label.length, label.text, a->name.length, a->name.text);
      result = std::max(result, rc);
    }
  }
  return finish_pl(con, s, object, a, label, result, 15, 17, 16);
}

int plsurface_stmt(RSKCON* con, RSKSTMT* s) {
  RSKOBJF* object = nullptr;
  RSKANL* a = start_analysis(con, s, &object, "plsurface_stmt");
  if (!a) return 1;
  Label label = label_of(con, kSurfaceKind);
  if (rsaplsa(con, a) != 0) {
    xpmlog(670, 1037, label.length, label.text, a->name.length, a->name.text);
    return 1;
  }
  // Per group: s3 and s4 the running counts of first and second factors; per factor: s5 and
  // s9 the running counts of its settings; s6 and s10 the names; s7, s8 and s11, s12 the
  // settings' codes and values.
  Counts first_ends(s, 3), second_ends(s, 4), first_settings(s, 5), second_settings(s, 9);
  std::vector<NameHead> firsts = names_of(s, 6), seconds = names_of(s, 10);
  Numbers first_codes(s, 7), first_values(s, 8), second_codes(s, 11), second_values(s, 12);
  int result = 0;
  int groups = std::min(first_ends.count(), second_ends.count());
  int first_at = 0, second_at = 0;
  for (int group = 0; group < groups; ++group) {
    int first_end = first_ends.at(group), second_end = second_ends.at(group);
    for (; first_at < first_end && first_at < static_cast<int>(firsts.size()); ++first_at) {
      const NameHead& f = firsts[static_cast<std::size_t>(first_at)];
      if (!known_factor(con, &f)) {
        xpmlog(670, 1038, f.length, f.text, label.length, label.text, a->name.length,
               a->name.text);
        result = std::max(result, 1);
        continue;
      }
      GridCells fg;
      int check = 0;
      result = std::max(result, read_grid(con, first_codes, first_values,
                                          first_at == 0 ? 0 : first_settings.at(first_at - 1),
                                          first_settings.at(first_at), &fg, &f, a, &check));
      if (result != 0) continue;
      for (int j = second_at; j < second_end && j < static_cast<int>(seconds.size()); ++j) {
        const NameHead& g = seconds[static_cast<std::size_t>(j)];
        if (!known_factor(con, &g)) {
          xpmlog(670, 1038, g.length, g.text, label.length, label.text, a->name.length,
                 a->name.text);
          result = std::max(result, 1);
          continue;
        }
        GridCells gg;
        int g_check = 0;
        read_grid(con, second_codes, second_values, j == 0 ? 0 : second_settings.at(j - 1),
                  second_settings.at(j), &gg, &g, a, &g_check);
        if (g_check != 0) continue;
        if (same_name(f, g)) {
          xpmlog(670, 1041, label.length, label.text, a->name.length, a->name.text, f.length,
                 f.text);
          continue;
        }
        int rc = rsafacs(con, a, &f, fg.min, fg.max, points_of(fg),
                         get_perturb_type(fg.type, kPerturbAbsolute), &g, gg.min, gg.max,
                         points_of(gg), get_perturb_type(gg.type, kPerturbAbsolute));
        if (rc != 0) {
          xpmlog(670, 1042, f.length, f.text, g.length, g.text, label.length, label.text,
                 a->name.length, a->name.text);
          result = std::max(result, rc);
        }
      }
    }
    second_at = second_end;
  }
  return finish_pl(con, s, object, a, label, result, 15, 17, 16);
}

}  // namespace qor
