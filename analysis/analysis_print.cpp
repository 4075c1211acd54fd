// Printing an analysis definition to the procedure output (rskanlp): its name and kind, the
// options of its kind, its category lists and its risk factors, every line a message of set
// 598. Also the label of an analysis kind that the printer and the analysis lists share.
#include <algorithm>
#include <cmath>
#include <string>

#include "records/analysis_define.h"
#include "engine/code_tables.h"
#include "engine/print_line.h"
#include "engine/rskcon.h"
#include "host/formats.h"
#include "host/log.h"
#include "host/missing.h"

namespace qor {
namespace {

// Writes one definition out as a series of lines without changing it. rskanlp prints the name and
// the kind's label, then switches on the kind code to the block that prints its options, and ends
// with the category lists and the factor names where the kind has them. The blocks rely on what
// the define routines stored, such as running totals for the constraint groups or factors in pairs
// for a surface. Names travel as a length with a text pointer, and an absent text is turned into
// an empty one on the way.
constexpr int kMarkToMarketLabel = 5601;
constexpr int kListColumn = 12;  // horizons and constraint values

const char* yes_no(int flag) { return flag ? "YES" : "NO"; }

// A name record as the (length, text) pair of a "%*s" directive.
struct Shown {
  int length;
  const char* text;
};
// A null text gives length 0 and an empty string, so the print calls never receive a null pointer
// from here.
Shown shown(const NameHead& n) { return {n.text ? n.length : 0, n.text ? n.text : ""}; }
// The name, or "None" when it is empty.
Shown or_none(const NameHead& n) { return n.length > 0 && n.text ? shown(n) : Shown{4, "None"}; }

// A simulation's start or end date in the run context's date format, or its datetime format
// in seconds for an interval of seconds, minutes or hours.
std::string date_text(RSKCON* con, const ZINTERVAL& interval, double value) {
  bool datetime = interval.code >= 2 && interval.code <= 24;
  const FormatHandle& f = datetime ? con->datetime_format : con->date_format;
  // Days become seconds: 0.5 gives 43200. The factor just above 1 lifts a product that rounding
  // left a hair below a whole second, which floor would otherwise take down to the second before.
  // A missing value is left as it is for the formatter.
  if (datetime && !is_missing(value)) value = std::floor(1.000000000000001 * value * 86400);
  // A format without a width gets 18 for a datetime and 9 for a date. The clamp to 40 keeps the
  // output inside the field array.
  int width = std::clamp(f.width > 0 ? f.width : datetime ? 18 : 9, 1, 40);
  char field[41];
  if (xpfs(value, f.format, width, field) != 0) return "?";
  std::string text(field, width);
  // For an all-blank field the search finds nothing and returns npos; the min turns that into the
  // text's size, so substr gives an empty string instead of throwing.
  return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

void print_horizons(int count, const int* horizons) {
  for (int i = 0; horizons && i < count; ++i)
    xpsout("%+*t%3i. %4i periods ahead.", kListColumn, i + 1, horizons[i]);
}

// The heading shows the count it is handed, while the numbered lines follow the nodes, so the two
// agree only if the count is kept in step with the list.
void print_names(int heading, int count, const NameListNode* head) {
  xpmout(598, heading, count);
  int ordinal = 0;
  for (const NameListNode* n = head; n; n = n->next)
    xpmout(598, 2552, ++ordinal, n->name.length, n->name.text);
}

// The perturbation type label of a factor.
Shown type_label(RSKCON* con, int type) {
  const char* text = nullptr;
  int length = rskcspt(con, type, &text);
  return {length, text};
}

void print_grid_factor(RSKCON* con, const AnalysisFactor* f) {
  Shown t = type_label(con, f->type);
  xpmout(598, 2159, f->name.length, f->name.text, f->lower, f->upper, f->points, t.length, t.text);
}

void print_sensitivity(const RSKANL* a) {
  xpmout(598, 2520);
  xpmout(598, 2521, yes_no(a->cross_gamma));
  xpmout(598, 2522, yes_no(a->theta));
  xpmout(598, 2523, yes_no(a->vega));
  Shown type = shown(a->insttype), id = shown(a->instid);
  xpmout(598, 2524, type.length, type.text);
  xpmout(598, 2525, id.length, id.text);
}

void print_curve(RSKCON* con, const RSKANL* a) {
  xpmout(598, 2160, a->factor_count);
  // The walk does not look at the active mark, and factor_count includes inactive nodes as well,
  // so the count line matches the rows.
  for (const AnalysisFactor* f = a->factors_head; f; f = f->link) print_grid_factor(con, f);
}

void print_surface(RSKCON* con, const RSKANL* a) {
  // Each surface adds two nodes, so a factor_count of 4 means 2 pairs. The loop also stops at a
  // node without a partner.
  int pairs = a->factor_count / 2;
  xpmout(598, 2165, pairs);
  const AnalysisFactor* f = a->factors_head;
  for (int i = 1; i <= pairs && f && f->link; ++i, f = f->link->link) {
    xpmout(598, 2166, i);
    print_grid_factor(con, f);
    print_grid_factor(con, f->link);
  }
}

void print_scenario(RSKCON* con, const RSKANL* a) {
  Shown def = type_label(con, a->default_perturbation);
  xpmout(598, 2155, def.length, def.text);
  xpmout(598, 2157, a->factor_count);
  for (const AnalysisFactor* f = a->factors_head; f; f = f->link) {
    Shown t = type_label(con, f->type);
    // The perturbation amount is printed from upper, which is where rsafacp stores it.
    xpmout(598, 2158, f->name.length, f->name.text, f->upper, t.length, t.text);
  }
}

// Also decides whether the covariance shock is printed. Kinds 8 and 9 are left out, since
// scenario_based drops those options for them.
bool takes_seed(int kind) { return kind != 8 && kind != 9; }
bool model_based(int kind) { return kind == 7 || kind == 15; }

void print_simulation(RSKCON* con, const RSKANL* a) {
  const SimulationOptions& s = a->sim;
  const int kind = a->kind;
  xpmout(598, 2530);
  xpmout(598, 2541, yes_no(s.pl));
  xpmout(598, 2542, yes_no(s.exposure));
  if (a->outvar_count > 0) print_names(2554, a->outvar_count, a->outvars_head);
  xpmout(598, 2531, s.draws);
  xpmout(598, 2536, s.largest_horizon);
  xpmout(598, 2539, s.horizon_count);
  print_horizons(s.horizon_count, s.horizons);
  xpmout(598, 2534, date_text(con, a->interval, s.start_date).c_str());
  xpmout(598, 2535, date_text(con, a->interval, s.end_date).c_str());
  xpmout(598, 2537, static_cast<int>(a->interval.namelen), a->interval.name);
  Shown input = shown(s.inputds);
  xpmout(598, 2538, input.length, input.text);
  if (takes_seed(kind)) {
    const char* text = nullptr;
    int length = rskcsrg(con, s.generator, &text);
    xpmout(598, 2532, length, text);
    xpmout(598, 2533, s.seed);
  }
  xpmout(598, 2543, s.stress);
  if (model_based(kind)) {
    const char* text = nullptr;
    int length = rskcsem(con, s.error_model, &text);
    xpmout(598, 2544, length, text);
    // The degrees of freedom mean something only for error model 2; rsasima stores 0 for the
    // others.
    if (s.error_model == 2) xpmout(598, 2545, s.t_df);
  }
  if (takes_seed(kind)) {
    xpmout(598, 2546, yes_no(s.shock_cov));
    // Without the shock the stored value is missing, so the line is left out.
    if (s.shock_cov) xpmout(598, 2547, s.wishart);
  }
  if (model_based(kind)) {
    xpmout(598, 2548, yes_no(s.shock_parms));
    // A stress of 1, the value rsasima puts in for one that is missing or not positive, is not
    // worth a line.
    if (s.shock_parms && s.parms_stress != 1.0) xpmout(598, 2549, s.parms_stress);
    if (!is_missing(s.lambda) && s.lambda != 1.0) xpmout(598, 2553, s.lambda);
    if (s.covdata.length > 0) {
      Shown cov = shown(s.covdata);
      xpmout(598, 2555, cov.length, cov.text);
    }
  }
  if (kind == 9) xpmout(598, 2556, s.match == 1 ? "Date" : s.match == 2 ? "Horizon" : "None");
  if (kind == 6 || kind == 7) xpmout(598, 2557, yes_no(a->pivot));
  if (kind == 8) xpmout(598, 2558, yes_no(s.overlap));
}

// The benchmark factor prints with the factor names at the end; the benchmark time here.
void print_position_equivalents(const RSKANL* a) {
  xpmout(598, 2526);
  // A record whose benchmark time was never stored prints 0.
  xpmout(598, 2527, a->benchmark_time ? *a->benchmark_time : 0.0);
}

void print_delta_normal(const RSKANL* a) {
  Shown input = shown(a->sim.inputds);
  xpmout(598, 2538, input.length, input.text);
  xpmout(598, 2537, static_cast<int>(a->interval.namelen), a->interval.name);
}

void print_cash_flow(const RSKANL* a) {
  xpmout(598, 2570);
  // Modes 1 and 4 to 7 show the base analysis by name, and mode 3 lists the factors. Every other
  // mode, 99 among them, prints as Traditional.
  const int mode = a->cf_mode;
  if (mode == 1 || (mode >= 4 && mode <= 7)) {
    Shown base = shown(a->base_analysis);
    xpmout(598, 2571, base.length, base.text);
  } else if (mode == 3) {
    xpmout(598, 2571, -1, "Partial Duration");
    xpmout(598, 2573, a->factor_count);
    for (const AnalysisFactor* f = a->factors_head; f; f = f->link)
      xpmout(598, 2574, f->name.length, f->name.text);
  } else {
    xpmout(598, 2571, -1, "Traditional");
  }
  // Any duration code other than 0 and 2 prints as Macaulay.
  xpmout(598, 2575, a->duration == 0 ? "None" : a->duration == 2 ? "Modified" : "Macaulay");
  static const char* const kGaps[] = {"None", "Simple", "Cumulative", "Simple and Cumulative"};
  // A code outside 0 to 3 falls back to 0, which keeps the index inside the four labels.
  int gaps = a->bucket_type >= 0 && a->bucket_type <= 3 ? a->bucket_type : 0;
  xpmout(598, 2576, kGaps[gaps]);
}

const char* measure_text(int code) {
  switch (code) {
    case 1:
      return "Return";
    case 2:
      return "Standard Deviation";
    case 3:
      return "Expected Shortfall";
    case 4:
      return "At-Risk";
    default:
      return "None";
  }
}

void print_optimisation(const RSKANL* a) {
  const OptimisationOptions& o = a->opt;
  xpmout(598, 2560);
  Shown simulation = shown(o.simulation);
  xpmout(598, 2561, simulation.length, simulation.text);
  if (o.horizon_count > 0) {
    xpmout(598, 2562, o.horizon_count);
    print_horizons(o.horizon_count, o.horizons);
  }
  xpmout(598, 2563, measure_text(o.objective));
  xpmout(598, 2564, measure_text(o.constraint));
  // The element totals run over the groups: a group's values end at its total.
  int from = 0;
  for (int g = 0; o.element_totals && g < o.constraint_count; ++g) {
    // With totals 2 and 5, the first group prints 2 values, at indexes 0 and 1, and the second
    // prints 3, at indexes 2 to 4. Moving from up to the total afterwards is what starts the next
    // group in the right place.
    int to = o.element_totals[g];
    xpmout(598, 2565, g + 1, to - from);
    for (int i = from; o.values && i < to; ++i) xpsout("%+*t%g", kListColumn, o.values[i]);
    from = to;
  }
  Shown lincon = or_none(o.lincon), bounds = or_none(o.bounds);
  xpmout(598, 2566, lincon.length, lincon.text);
  xpmout(598, 2567, bounds.length, bounds.text);
}

// Covers the simulation kinds and kind 10. For other kinds the category lists are not printed even
// if they hold names.
bool has_categories(int kind) { return (kind >= 6 && kind <= 10) || kind == 15; }

void print_categories(const RSKANL* a) {
  if (a->category_counts[0] > 0) print_names(2550, a->category_counts[0], a->categories_head[0]);
  if (a->category_counts[1] > 0) print_names(2551, a->category_counts[1], a->categories_head[1]);
}

// The count line and the factor names on one line.
void print_factor_names(const RSKANL* a) {
  xpmout(598, 2156, a->factor_count);
  PrintLine line;
  for (const AnalysisFactor* f = a->factors_head; f; f = f->link)
    line.add(" %*s", f->name.length, f->name.text);
  line.flush();
}

}  // namespace

std::string analysis_kind_label(RSKCON* con, int kind) {
  // Kind 1 takes its label from the message set first, and falls back to the code table like the
  // other kinds when that message yields no text.
  if (kind == 1) {
    char text[128];
    int n = wkread(598, kMarkToMarketLabel, text, sizeof text);
    if (n > 0) return std::string(text, n);
  }
  const char* text = nullptr;
  int length = rskcsat(con, kind, &text);
  std::string label(text ? text : "", length > 0 ? length : 0);
  // Cuts trailing blanks. For an all-blank label the search returns npos, which wraps to 0 when 1
  // is added, so the whole label is erased.
  label.erase(label.find_last_not_of(' ') + 1);
  return label;
}

void rskanlp(RSKCON* con, RSKANL* a) {
  if (!a) return;
  xpmout(598, 2151, a->name.length, a->name.text);
  std::string label = analysis_kind_label(con, a->kind);
  xpmout(598, 2153, static_cast<int>(label.size()), label.c_str());
  switch (a->kind) {
    case 1:
    case 14:
      break;
    case 2:
      print_sensitivity(a);
      break;
    case 3:
      print_curve(con, a);
      break;
    case 4:
      print_surface(con, a);
      break;
    case 5:
      print_scenario(con, a);
      break;
    case 6:
    case 7:
    case 8:
    case 9:
    case 15:
      print_simulation(con, a);
      break;
    case 10:
      print_delta_normal(a);
      break;
    case 13:
      print_cash_flow(a);
      break;
    case 17:
      print_optimisation(a);
      break;
    case 11:
    case 16:
      break;  // these kinds take no options of their own
    case 12:
      print_position_equivalents(a);
      break;
    default:
      // A record that was named but not yet given a kind still has kind 0 and ends up here.
      xpsout("*No further info for this analysis type*");
      break;
  }
  if (has_categories(a->kind)) print_categories(a);
  // Kinds 3, 4 and 5 have already listed their factors with grids or amounts in their own blocks,
  // so the plain names are skipped for them.
  if (a->factor_count > 0 && a->kind != 3 && a->kind != 4 && a->kind != 5) print_factor_names(a);
}

}  // namespace qor
