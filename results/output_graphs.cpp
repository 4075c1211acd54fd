// The efficient-frontier table and graph and the asset-liability gap graphs, drawn through
// the output manager's object methods (wobmth): data objects with columns bound to value
// fields, their rows, tables from a template, and graphs with a graph template and a title.
#include "results/output_graphs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "host/dataset.h"
#include "host/formats.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/objects.h"
#include "host/text.h"
#include "support/runtime.h"

namespace qor {
namespace {

constexpr int kEngineSet = 598;

std::string trimmed(const char* p, std::size_t n) {
  std::string s(p, strnlen(p, n));
  std::size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? "" : s.substr(0, e + 1);
}

int call(WOBOBJECT* object, int method, std::vector<WOBARG> args) {
  std::vector<void*> argv;
  for (auto& a : args) argv.push_back(&a);
  return static_cast<int>(
      wobmth(object, nullptr, method, static_cast<int>(argv.size()), argv.data()));
}

WOBARG text_arg(int id, const std::string& text) {
  return {id, kWobText, text.data(), static_cast<int>(text.size())};
}

int data_object(WOBOBJECT* manager, const std::string& name, WOBOBJECT** out) {
  *out = nullptr;
  return call(manager, kpw::kGetObject,
              {{kArgClassName, kWobText, "kpw", 3}, {kArgObjectName, kWobText, "data", 4},
               text_arg(kpw::kName, name), {kArgResult, kWobObjectSlot, out, 0}});
}

int column(WOBOBJECT* data, const std::string& name, const KPWLABEL& label,
           const KpwFormat& format, const double* field) {
  std::string format_name = trimmed(format.name, sizeof format.name);
  return call(data, kpw::kAddColumn,
              {text_arg(kpw::kName, name), {kpw::kLabel, kpw::kLabelType, &label, 0},
               {kpw::kColumnType, kpw::kInteger, nullptr, kpw::kNumericColumn},
               text_arg(kpw::kFormatName, format_name),
               {kpw::kFormatWidth, kpw::kInteger, nullptr, format.width},
               {kpw::kFormatDecimals, kpw::kInteger, nullptr, format.decimals},
               {kpw::kValueAddress, kpw::kAddress, field, 0}});
}

int text_column(WOBOBJECT* data, const std::string& name, const KPWLABEL& label, int width,
                const char* field) {
  return call(data, kpw::kAddColumn,
              {text_arg(kpw::kName, name), {kpw::kLabel, kpw::kLabelType, &label, 0},
               {kpw::kColumnType, kpw::kInteger, nullptr, kpw::kTextColumn},
               {kpw::kFormatWidth, kpw::kInteger, nullptr, width},
               {kpw::kValueAddress, kpw::kAddress, field, 0}});
}

KPWLABEL label_of(const std::string& text) {
  KPWLABEL l{};
  kpwtxt(&l, text.data(), static_cast<int>(text.size()));
  return l;
}

// A table of a data object with a table template; a caption heads it on the page.
int table(WOBOBJECT* manager, WOBOBJECT* data, const std::string& layout, int flag,
          WOBOBJECT** out, const std::string& caption = "") {
  return call(manager, kpw::kTable,
              {{kpw::kDataObject, kpw::kAddress, data, 0}, text_arg(kpw::kTemplate, layout),
               {kpw::kTableFlag, kpw::kInteger, nullptr, flag},
               {kpw::kOutputSlot, kWobObjectSlot, out, 0}, text_arg(kpw::kLabel, caption)});
}

int graph(WOBOBJECT* manager, const std::string& name, const std::string& label,
          const std::string& layout, WOBOBJECT* data, const std::string& title) {
  KPWLABEL t = label_of(title);
  return call(manager, kpw::kGraph,
              {text_arg(kpw::kName, name), text_arg(kpw::kLabel, label),
               text_arg(kpw::kTemplate, layout), {kpw::kDataObject, kpw::kAddress, data, 0},
               {kpw::kTitle, kpw::kLabelType, &t, 0}});
}

// A title of the page at a level: 1 starts a section of its own (an entry of the page's
// contents), deeper levels head what follows inside the section.
int page_title(WOBOBJECT* manager, const std::string& text, int level) {
  KPWLABEL t = label_of(text);
  return call(manager, kpw::kSetTitle,
              {{kpw::kTitleLevel, kpw::kInteger, nullptr, level},
               {kpw::kTitleLabel, kpw::kLabelType, &t, 0}});
}

// A negative KPW status is logged and passed on; anything else is 0.
int checked(int status) {
  if (status >= 0) return 0;
  xprrlog(status);
  return status;
}

// The two texts of an objective code: the measure it optimises and the other one.
void objective_texts(int objective, const char** first, const char** second) {
  static const char* const kTexts[6][2] = {{"Return", "Standard Deviation"},
                                           {"Standard Deviation", "Return"},
                                           {"Return", "At Risk Value"},
                                           {"At Risk Value", "Return"},
                                           {"Return", "Expected Shortfall"},
                                           {"Expected Shortfall", "Return"}};
  int i = objective >= 1 && objective <= 6 ? objective - 1 : 0;
  *first = kTexts[i][0];
  *second = kTexts[i][1];
}

}  // namespace

int optplotd(int, FrontierPlot* plot) {
  const char *first, *second;
  objective_texts(plot->objective, &first, &second);
  const double* return_field = plot->constraint_field;
  const double* risk_field = plot->objective_field;
  if (plot->axis_switch == 1) {
    std::swap(first, second);
    std::swap(return_field, risk_field);
  }
  KPWLABEL date_label{};
  kpwmsg(&date_label, kEngineSet, 5209);
  KPWLABEL return_label = label_of(second), risk_label = label_of(first);
  // Returns and risk measures are small numbers that an amount format with two decimals shows
  // as 0.00: they are written in BEST12.
  KpwFormat measure{};
  std::snprintf(measure.name, sizeof measure.name, "BEST");
  measure.width = 12;
  WOBOBJECT* data = nullptr;
  int rc = checked(data_object(plot->manager, "OptSum", &data));
  if (rc) return rc;
  plot->data = data;
  if ((rc = checked(column(data, "Date", date_label, plot->date_format, plot->date_field))) ||
      (rc = checked(column(data, "Return", return_label, measure, return_field))) ||
      (rc = checked(column(data, "Risk", risk_label, measure, risk_field))) ||
      (rc = checked(call(data, kpw::kCloseColumns, {}))))
    return rc;
  return 0;
}

int optplotp(FrontierPlot* plot, int simulation_case, int case_count) {
  int rc = 0;
  if (plot->output_switch && (rc = checked(call(plot->data, kpw::kEndObject, {})))) return rc;
  std::string analysis = trimmed(plot->analysis_name, sizeof plot->analysis_name);
  if ((rc = checked(call(plot->data, kpw::kCloseObject, {})))) return rc;
  // The table of the closed data object is written at once, captioned with the analysis and
  // the case it shows.
  if ((rc = checked(table(plot->manager, plot->data, "risk.risk.OptSum",
                          plot->output_switch ? 0 : 1, &plot->table,
                          "Efficient frontier points of analysis " + analysis +
                              ", simulation case " + std::to_string(simulation_case)))))
    return rc;
  std::string title = "Efficient Frontier (AnalysisName: " + analysis +
                      " SimulationCase: " + std::to_string(simulation_case) + ")";
  const char* layout = case_count > 1 ? "risk.risk.graphics.EfficientFrontierSurface"
                                      : "risk.risk.graphics.EfficientFrontier";
  return checked(
      graph(plot->manager, "EfficientFrontier", "Efficient Frontier", layout, plot->data, title));
}

namespace {

// One BY group's output: its data object with the bound value fields.
struct GapGroup {
  WOBOBJECT* data = nullptr;
  WOBOBJECT* table = nullptr;
  std::string label;                 // the BY variables' values as a reader names the group
  std::vector<std::string> altypes;  // the group's asset/liability types, in order of appearance
};

struct GapFields {
  double date = 0, bucket = 0, cumulative = 0;
  char altype[8] = {};  // the row's asset/liability type, blank-padded
};

// The text that stands for a blank asset/liability type or BY value.
constexpr char kBlankText[] = "(blank)";

int start_group(const GapGraphRun* run, GapGroup* g, GapFields* f,
                const std::string& bucket_label, const std::string& cumulative_label) {
  KPWLABEL date_label{};
  kpwmsg(&date_label, kEngineSet, 5432);
  // Each group's table and graphs get a section of the page under the group's name.
  int rc = checked(page_title(run->manager, "Asset Liability Analysis: " + g->label, 1));
  if (rc) return rc;
  if ((rc = checked(data_object(run->manager, "ALGaps", &g->data)))) return rc;
  // A group has a row per bucket date and asset/liability type: the type is a column of its
  // table and names the series of its graphs.
  if ((rc = checked(column(g->data, "Date", date_label, run->date_format, &f->date))) ||
      (rc = checked(text_column(g->data, "ALType", label_of("ALType"), sizeof f->altype,
                                f->altype))) ||
      (rc = checked(column(g->data, "BuckValue", label_of(bucket_label), run->value_format,
                           &f->bucket))) ||
      (rc = checked(column(g->data, "CumBuckVal", label_of(cumulative_label),
                           run->value_format, &f->cumulative))) ||
      (rc = checked(call(g->data, kpw::kCloseColumns, {}))))
    return rc;
  return checked(table(run->manager, g->data, "risk.risk.simplegap", 1, &g->table));
}

int finish_group(const GapGraphRun* run, const GapGroup& g) {
  int rc = checked(call(g.data, kpw::kCloseObject, {}));
  if (rc) return rc;
  if ((rc = checked(call(run->manager, kpw::kPublish,
                         {{kpw::kOutput, kpw::kAddress, g.table, 0}}))))
    return rc;
  std::string types;
  for (const std::string& t : g.altypes) types += (types.empty() ? "" : ", ") + t;
  std::string suffix = g.label + " (" + types + ")";
  if (run->mode == 1 || run->mode == 3)
    if ((rc = checked(graph(run->manager, "AssetLiability", "Asset Liability Analysis",
                            "risk.risk.graphics.algap", g.data,
                            "Asset Liability Analysis For " + suffix))))
      return rc;
  if (run->mode == 2 || run->mode == 3)
    rc = checked(graph(run->manager, "CumAssetLiability", "Cumulative Asset Liability Analysis",
                       "risk.risk.graphics.cumalgap", g.data,
                       "Cumulative Asset Liability Analysis For " + suffix));
  return rc;
}

// A variable of ALGAPS: its number, type, and for a BY variable the name a reader knows it by
// (its label, else its name) and the format its values print with.
struct GapVariable {
  int number = 0;
  bool character = false;
  std::string title;
  int format = 0;  // the format's code with its decimals; 0: BEST
  int width = 12;
};

// The text of a variable of the current observation that tells groups apart: characters
// without trailing blanks, numbers in the BEST form.
std::string value_text(XODS* ds, const GapVariable& v) {
  // The number and the type come from the variable's descriptor: the reads cannot fail.
  if (v.character) {
    char buf[257] = {};
    (void)xvget1c(ds, v.number, buf, 256);
    return trimmed(buf, 256);
  }
  double value = 0;
  (void)xvget1f(ds, v.number, &value);
  char buf[32];
  int n = xpsstr(buf, sizeof buf, "%.99f", value);
  return std::string(buf, static_cast<std::size_t>(std::max(0, n)));
}

// The value of a BY variable as its format prints it, without blanks around it; empty when
// the value is the variable's total ("+" for characters, "." or "._" for numbers, as the run
// writes them for the total of a class variable).
std::string shown_value(XODS* ds, const GapVariable& v) {
  if (v.character) {
    std::string text = value_text(ds, v);
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return kBlankText;
    return text == "+" ? "" : text.substr(first);
  }
  double value = 0;
  (void)xvget1f(ds, v.number, &value);
  int code = missing_code(value);
  if (code == kMissingDot || code == kMissingUnderscore) return "";
  if (code) return "missing ." + std::string(1, static_cast<char>(code));
  std::string field(static_cast<std::size_t>(v.width), ' ');
  xpfs(value, v.format, v.width, field.data());
  std::size_t first = field.find_first_not_of(' ');
  return first == std::string::npos ? "" : trimmed(field.data() + first, field.size() - first);
}

// The group's name: "label=value" of every BY variable that is not on its total, joined by
// ", "; "Totals" when all of them are (or there are none).
std::string group_label(XODS* ds, const std::vector<GapVariable>& by) {
  std::string label;
  for (const GapVariable& v : by) {
    std::string value = shown_value(ds, v);
    if (value.empty()) continue;
    label += (label.empty() ? "" : ", ") + v.title + "=" + value;
  }
  if (label.empty()) label = "Totals";
  cut_to_characters(&label, 256);
  return label;
}

int find_variable(XODS* ds, const char* name, GapVariable* v) {
  int rc = xvfind(ds, name, 0, &v->number, 0);
  if (rc != 0) return rc;
  XVDESC d{};
  if ((rc = xvname(ds, v->number, &d)) != 0) return rc;
  v->character = d.type == kXoCharacter;
  v->title = trimmed(d.label, static_cast<std::size_t>(std::max(0, d.label_length)));
  if (v->title.empty())
    v->title = std::string(d.name, static_cast<std::size_t>(std::max(0, d.name_length)));
  if (!v->character && d.format_length > 0) {
    XFRINFO info{};
    int code = xfrname(d.format, d.format_length, kXfNumericFormat, 0, &info);
    if (code != 0) {
      v->width = std::clamp(d.format_width > 0 ? d.format_width : info.default_width,
                            info.min_width, info.max_width);
      v->format = code + std::clamp(d.format_decimals, 0, info.max_decimals);
    }
  }
  return 0;
}

struct GapSet {
  XODS* ds = nullptr;
  ~GapSet() {
    if (ds) (void)xoclose(ds, 0);  // only read: nothing to keep
  }
};

}  // namespace

int graph_simplegap(const GapGraphRun* run) {
  GapSet set;
  XOOPENREQ req{};
  std::memcpy(req.libref, run->libref, sizeof req.libref);
  std::memset(req.member, ' ', sizeof req.member);
  std::memcpy(req.member, "ALGAPS", 6);
  std::memset(req.memtype, ' ', sizeof req.memtype);
  std::memcpy(req.memtype, "DATA", 4);
  req.mode = kXoModeInput;
  if (int rc = xoopen(&set.ds, &req); rc != 0) {
    xprrlog(rc);
    return 1;
  }
  // The BY variables: the class variables but the asset/liability type.
  std::vector<GapVariable> by;
  for (int i = 0; i < run->class_count; ++i) {
    if (i == run->altype_class) continue;
    GapVariable v;
    if (int rc = find_variable(set.ds, run->class_names[i], &v); rc != 0) {
      xprrlog(rc);
      return 1;
    }
    by.push_back(v);
  }
  GapVariable altype, date, bucket, cumulative;
  bool want_bucket = run->mode == 1 || run->mode == 3;
  bool want_cumulative = run->mode == 2 || run->mode == 3;
  for (auto [name, variable, wanted] :
       {std::tuple{"ALType", &altype, true}, std::tuple{"DATE", &date, true},
        std::tuple{"BucketAmt", &bucket, want_bucket},
        std::tuple{"CumBucketAmt", &cumulative, want_cumulative}}) {
    int rc = find_variable(set.ds, name, variable);
    if (rc != 0 && wanted) {
      xprrlog(rc);
      return 1;
    }
  }
  std::string currency(run->currency, 3);
  std::string bucket_label = "Cashflow Bucket Value (" + currency + ")";
  std::string cumulative_label = "Cumulative Bucket Value (" + currency + ")";
  GapFields fields;
  GapGroup group;
  bool open = false;
  std::vector<std::string> keys, previous;
  for (;;) {
    int rc = xoget(set.ds);
    if (rc == kXoEndOfData) break;
    if (rc != 0) {
      xprrlog(rc);
      return 1;
    }
    keys.clear();
    for (const GapVariable& v : by) keys.push_back(value_text(set.ds, v));
    if (open && keys != previous) {
      if ((rc = finish_group(run, group)) != 0) return rc;
      open = false;
    }
    if (!open) {
      group = GapGroup{};
      group.label = group_label(set.ds, by);
      if ((rc = start_group(run, &group, &fields, bucket_label, cumulative_label)) != 0)
        return rc;
      previous = keys;
      open = true;
    }
    std::string type = value_text(set.ds, altype).substr(0, 5);
    if (type.empty()) type = kBlankText;
    if (std::find(group.altypes.begin(), group.altypes.end(), type) == group.altypes.end())
      group.altypes.push_back(type);
    std::memset(fields.altype, ' ', sizeof fields.altype);
    std::memcpy(fields.altype, type.data(), std::min(type.size(), sizeof fields.altype));
    fields.date = fields.bucket = fields.cumulative = missing_value();
    // Numeric variables found by name: the reads cannot fail.
    (void)xvget1f(set.ds, date.number, &fields.date);
    if (bucket.number) (void)xvget1f(set.ds, bucket.number, &fields.bucket);
    if (cumulative.number) (void)xvget1f(set.ds, cumulative.number, &fields.cumulative);
    if ((rc = checked(call(group.data, kpw::kAddRow, {}))) != 0) return rc;
  }
  if (open) return finish_group(run, group);
  return 0;
}

}  // namespace qor
