// The generated views STATES, ALLPRICE and ALLCASHFLOW, the merge of split market states, and
// the submission of generated lines. Each program is assembled as lines first, every name in
// it checked as a name; a program with a refused name is never handed over.
#include "results/generated_views.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "records/code_submission.h"
#include "engine/higher_routines.h"
#include "engine/options.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/log.h"
#include "results/aggregation.h"
#include "results/output_archive.h"
#include "results/output_datasets.h"
#include "results/output_objects.h"
#include "records/execution_block.h"
#include "records/run_options.h"

namespace qor {
namespace {

// A kind without a descriptor counts as not requested.
bool requested(OutputRunState* s, int kind) {
  RSKOUTD* d = output_descriptor(s, kind);
  return d && d->requested;
}

std::string number(int i) { return std::to_string(i); }

}  // namespace

std::string trimmed_field(const char* field, std::size_t length) {
  // The field may fill its whole width without a terminator, so the search stops at the length.
  // "WORK" followed by four blanks gives "WORK", and an all-blank field gives an empty string.
  std::string s(field, strnlen(field, length));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The leading run statement ends any step still open in the session before the generated program
// starts.
CodeWriter::CodeWriter() { code_.lines.push_back({"run;", true}); }

// Returns the text when it is a valid name, otherwise an empty string, and remembers the first
// refusal only. Callers can go on building lines without testing each name, because take() drops
// them all once something was refused.
std::string CodeWriter::name(const std::string& text, std::size_t max) {
  if (valid_code_name(text, max)) return text;
  if (code_.refused.empty()) code_.refused = text.empty() ? std::string("(blank)") : text;
  return std::string();
}

// Moves the program out, so the writer is finished after this call.
GeneratedCode CodeWriter::take() {
  if (!code_.refused.empty()) code_.lines.clear();
  return std::move(code_);
}

bool separate_columns(const RSKVAR* v) { return v && (v->array_flag & 0x02) != 0; }

// Gives the column names a variable takes in the states data: none, one, or one per element.
// Internal variables are left out unless all_variables is set.
std::vector<std::string> state_columns_of(const RSKVAR* v, bool all_variables) {
  std::vector<std::string> out;
  if (!v) return out;
  bool market = v->kind == kKindFactor || (v->kind == kKindState && v->data_type != kTypePtr);
  std::string name(v->name.text ? v->name.text : "", v->name.text ? v->name.length : 0);
  // The date is left out because states_view_code writes the date variable itself as its last
  // column.
  if (!market || name == "_date_" || name == "_DATE_") return out;
  if (has_attr(v, kAttrInternal) && !all_variables) return out;
  double dim = v->dimension;
  // A missing dimension is NaN, for which the comparison is false, so it is tested on its own and
  // treated as a single value.
  if (std::isnan(dim) || dim <= 1) {
    out.push_back(name);
  } else if (separate_columns(v)) {
    // RATE with dimension 3 gives RATE_1, RATE_2 and RATE_3. An array without the separate-columns
    // flag gives no column at all.
    int n = static_cast<int>(dim);
    for (int i = 1; i <= n; ++i) {
      std::string element = name + "_" + std::to_string(i);
      // SAS names end at 32 characters.
      if (element.size() > 32) element.resize(32);
      out.push_back(element);
    }
  }
  return out;
}

// Keeps the order of the class list, and takes instrument variables plus the two others known by
// name.
std::vector<std::string> allprice_class_columns(const AggregationClassNode* head) {
  std::vector<std::string> out;
  for (const AggregationClassNode* n = head; n; n = n->next) {
    const RSKVAR* v = n->variable;
    if (!v || !v->name.text) continue;
    std::string name(v->name.text, v->name.length);
    if (v->kind == kKindInstrument || name == "ALtype" || name == "NettingSetID")
      out.push_back(name);
  }
  return out;
}

int name_columns(OutputRunState* state) {
  if (!state) return kViewNoNames;
  // Tested before the curve output, so a run that asks for both kinds gets both name columns.
  if (requested(state, kOutSens) || requested(state, kOutPartialdur) ||
      requested(state, kOutPlsurf))
    return kViewNameAndName2;
  return requested(state, kOutPlcurve) ? kViewName : kViewNoNames;
}

// Either pointer may be null; the settings that depend on it then keep their defaults.
ViewSettings view_settings(RSKCON* con, const RSKOUT* output) {
  ViewSettings s;
  if (output) s.libref = trimmed_field(output->libref, sizeof output->libref);
  s.debug = con && con->debug != 0;
  OutputRunState* state = output_run_state(con);
  if (state) {
    s.names = name_columns(state);
    // Narrower than the test in name_columns: a run with only kOutPlsurf shows both names but does
    // not join on them.
    s.join_names = requested(state, kOutSens) || requested(state, kOutPartialdur);
    s.classification = state->classification != 0;
    s.simulation = state->simulation != 0;
    s.datetime = state->datetime_run != 0;
    s.current_exposure = state->collateral != 0;
  }
  if (con && con->exec) s.exposure = con->exec->exposure != 0;
  if (con && con->options) {
    const FormatRecord& f = con->options->records[1].formats[0];
    std::string name = trimmed_field(f.name, sizeof f.name);
    // A blank format name leaves the default format, width and decimals together, so they are not
    // mixed.
    if (!name.empty()) {
      s.value_format = name;
      s.value_width = f.width;
      s.value_decimals = f.decimals;
    }
  }
  if (con)
    for (RSKVAR* v = con->variables_head; v; v = v->next)
      for (std::string& c : state_columns_of(v, false)) s.state_columns.push_back(std::move(c));
  return s;
}

// Builds a view that joins the analysis records with the state values: for the view STATES these
// are STATES_a and STATES_v.
GeneratedCode states_view_code(const ViewSettings& s, const std::string& view) {
  CodeWriter w;
  std::string lib = w.name(s.libref, 8);
  // The limit of 30 leaves room for the two-character suffixes within the 32 of a SAS name.
  std::string v = w.name(view, 30);
  w.line("proc sql;\n\tcreate view " + lib + "." + v + " as");
  w.line("select statenumber, a.analysisnumber, analysisname, a.analysispart,");
  // The names are qualified because the values table carries them too when the join uses them.
  if (s.names == kViewNameAndName2) w.line("\ta.name, a.name2,");
  else if (s.names == kViewName) w.line("\ta.name,");
  // A simulated state carries its own case; the analysis record the case of its category.
  if (s.simulation) w.line("\tv.simulationcase,");
  else if (s.classification) w.line("\ta.simulationcase,");
  if (s.classification) w.line("\tsimulationmode, simulationcategory,");
  if (s.simulation) w.line("\tsimulationtime, simulationreplication,");
  for (const std::string& c : s.state_columns) w.line("\t" + w.name(c) + ",");
  if (s.datetime) w.line("\tdatetime,");
  // Closes the select list without a comma. Each optional column above brings its own, so any of
  // them can be missing.
  w.line("\t" + w.name(s.date_variable));
  // The tables have no library in front: in a stored SQL view, a one-level name is looked up in
  // the view's own library.
  w.line("from " + v + "_a a, " + v + "_v v");
  w.line("where a.analysisnumber = v.analysisnumber AND");
  // Where records are kept per name, the analysis number alone would pair a state with the records
  // of other names.
  if (s.join_names) {
    w.line("\ta.name = v.name AND");
    w.line("\ta.name2 = v.name2 AND");
  }
  w.line("\ta.analysispart = v.analysispart;");
  w.line("quit;", true);
  return w.take();
}

// Rewrites a member onto itself, changing the analysis number of its first row only. The member
// goes into the code as given, so callers pass names already checked.
void first_analysis_number(CodeWriter& w, const std::string& member, const char* value) {
  w.line("data " + member + ";");
  w.line("\tset " + member + ";");
  w.line(std::string("\tif (_n_ = 1 ) then analysisnumber = ") + value + ";");
  w.line("\trun;", true);
}

GeneratedCode states_merge_code(const ViewSettings& s, const std::string& in_lib, int n) {
  CodeWriter w;
  std::string out = w.name(s.libref, 8);
  std::string in = w.name(in_lib, 8);
  auto part = [&](int i, const char* suffix) {
    // With n = 3, the second analysis piece is states_2_3_a in the input library.
    return in + ".states_" + number(i) + "_" + number(n) + "_" + suffix;
  };
  w.line("data " + out + ".states_v; merge");
  for (int i = 1; i <= n; ++i) w.line("\t" + part(i, "v"));
  // A merge by a variable expects each piece to be in the order of that variable already.
  w.line("\t;\n\tby StateNumber;");
  w.line("\trun;");
  // The first row of each analysis piece gets the number 0 for the merge. Afterwards the first
  // rows of the pieces and of the merged member are set to missing.
  for (int i = 1; i <= n; ++i) first_analysis_number(w, "\t" + part(i, "a"), "0.");
  w.line("data " + out + ".states_a; merge");
  for (int i = 1; i <= n; ++i) w.line("\t" + part(i, "a"));
  w.line(";\n\tby analysisnumber analysispart");
  // Adds the name to the merge key, so rows that differ only in it stay apart.
  if (s.join_names) w.line("\tname");
  w.line("\t; run;", true);
  for (int i = 1; i <= n; ++i) first_analysis_number(w, "\t" + part(i, "a"), ". ");
  first_analysis_number(w, out + ".states_a", ". ");
  return w.take();
}

// Joins four members named after the view: _p by instrument number, _v by instrument and state, _s
// by state and analysis, and _a by analysis.
GeneratedCode allprice_view_code(const ViewSettings& s, const std::string& view) {
  CodeWriter w;
  std::string lib = w.name(s.libref, 8);
  std::string v = w.name(view, 30);
  char format[64];
  // A format BEST with width 12 and 2 decimals becomes "format=BEST12.2", which is attached to the
  // computed columns below.
  std::snprintf(format, sizeof format, "format=%s%i.%i", w.name(s.value_format).c_str(),
                s.value_width, s.value_decimals);
  std::string fmt = format;
  w.line("proc sql;\n\tcreate view " + lib + "." + v + " as");
  w.line("select p.instnumber,");
  w.line("\tinstid, insttype, instsource,");
  w.line("\ts.statenumber,");
  w.line("\ta.analysisnumber, a.analysisname, a.analysispart,");
  if (s.classification) w.line("\ta.simulationcase,");
  if (s.simulation) w.line("\tsimulationtime, simulationreplication,");
  if (s.names == kViewNameAndName2) w.line("\ta.name, a.name2,");
  else if (s.names == kViewName) w.line("\ta.name,");
  w.line("\t_date_,");
  if (s.datetime) w.line("datetime,");
  if (s.classification) w.line("\tsimulationmode, simulationcategory,");
  for (const std::string& c : s.class_columns) w.line("\t" + w.name(c) + ",");
  w.line("\tvalue,");
  // Takes the currency rate, the holding and the sign of the position out of a value;
  // shortposition 1 makes the factor 1 - 2 = -1. With rate 2, holding 10, a short position and
  // alposition 1 the divisor is -20, so a value of -500 returns 25.
  const std::string per_unit = "(fx_rate*holding*(1-2*shortposition)*alposition)";
  // A positive collateral takes the place of the value in both computed columns.
  if (s.current_exposure)
    w.line("\tcase when (collateral>0) then collateral/" + per_unit + " else value/" + per_unit +
           " end as ReturnedValue " + fmt + ",");
  else
    w.line("\tvalue/" + per_unit + " as ReturnedValue " + fmt + ",");
  // With two arguments max works within the row, not over the table; a value of -5 gives an
  // exposure of 0.
  if (s.exposure) w.line("\tmax(value, 0.) as Exposure " + fmt + ",");
  w.line("\tholding, shortposition, alposition, currency,");
  if (s.current_exposure)
    w.line("\tcase when (collateral>0) then collateral/fx_rate else value/fx_rate end as "
           "NativeValue " + fmt + ",");
  else
    w.line("\tvalue/fx_rate as NativeValue " + fmt + ",");
  if (s.current_exposure) w.line("\tcollateral,");
  // The last fixed column has no comma; each price column brings one in front, so an empty list
  // still gives a valid select.
  w.line("\tfx_rate");
  for (const std::string& c : s.price_columns) w.line("\t," + w.name(c));
  w.line("from " + v + "_p p , " + v + "_v v,");
  w.line("\t" + v + "_a a , " + v + "_s s");
  w.line("where p.instnumber = v.instnumber AND");
  w.line("\ts.statenumber = v.statenumber AND");
  w.line("\ta.analysisnumber = s.analysisnumber AND");
  // The analysis records part by the factors their states move wherever the records carry
  // them: each state joins its own record.
  if (s.names >= kViewName) w.line("\ta.name = s.name AND");
  if (s.names == kViewNameAndName2) w.line("\ta.name2 = s.name2 AND");
  w.line("\ta.analysispart = s.analysispart");
  w.line("order by instnumber, statenumber;");
  w.line("quit;", true);
  return w.take();
}

GeneratedCode allcashflow_view_code(const ViewSettings& s, const std::string& suffix) {
  CodeWriter w;
  std::string lib = w.name(s.libref, 8);
  // The suffix joins a name: it is checked as the name it makes.
  const std::string& x = suffix;
  // The result is dropped on purpose: the call matters only for the refusal it may record in the
  // writer.
  w.name("ALLCASHFLOW" + suffix);
  w.line("proc sql;\n\tcreate view " + lib + ".ALLCASHFLOW" + x + " as");
  w.line("select *");
  w.line("from ALLPRICE" + x + " p, CASHFLOW" + x + " c");
  w.line("where c.instnumber = p.instnumber AND");
  w.line("\tp.statenumber = c.statenumber");
  w.line("order by p.InstNumber, p.StateNumber, CFNumber;");
  w.line("quit;", true);
  return w.take();
}

// A refused program is reported by its offending name and nothing of it is submitted. The context
// must not be null.
int submit_generated(RSKCON* con, const GeneratedCode& code, bool debug) {
  if (!code.ok()) {
    xpmlog(598, 3617, static_cast<int>(code.refused.size()), code.refused.c_str());
    return 1;
  }
  // Without debug the notes and the source listing are switched off for the submitted lines.
  static const SubmitOption kQuiet[] = {{"NOTES", 0, nullptr, kOptionBoolean},
                                        {"SOURCE", 0, nullptr, kOptionBoolean}};
  static const SubmitOption kLoud[] = {{"NOTES", 1, nullptr, kOptionBoolean},
                                       {"SOURCE", 1, nullptr, kOptionBoolean}};
  // Every line is handed over whatever the service reports: it reports its own failures.
  // The service joins what it is handed as it stands, so each line brings its line end.
  for (const GeneratedLine& l : code.lines) {
    std::string line = l.text + "\n";
    higher.zsubmit(line.c_str(), static_cast<long>(line.size()), con->submission, l.run ? 1 : 0, 2,
            debug ? kLoud : kQuiet);
  }
  return 0;
}

// The view name is a pointer with a length and needs no terminator.
int create_states(RSKCON* con, RSKOUT* output, const char* view, int length) {
  ViewSettings s = view_settings(con, output);
  return submit_generated(con, states_view_code(s, std::string(view, length)), s.debug);
}

int create_values(RSKCON* con, RSKOUT* output, const char* view, int length) {
  ViewSettings s = view_settings(con, output);
  return submit_generated(con, allprice_view_code(s, std::string(view, length)), s.debug);
}

int create_all_cfs(RSKCON* con, RSKOUT* output, const char* suffix, int length) {
  ViewSettings s = view_settings(con, output);
  return submit_generated(con, allcashflow_view_code(s, std::string(suffix, length)), s.debug);
}

int define_generated_view(RSKCON* con, RSKOUT* output, int kind, const char* name, int length) {
  std::string member(name, length > 0 ? static_cast<std::size_t>(length) : 0);
  switch (kind) {
    case kOutStates: return create_states(con, output, member.data(), length);
    case kOutAllprice: return create_values(con, output, member.data(), length);
    case kOutAllcashflow: {
      const std::string prefix = "ALLCASHFLOW";
      // ALLCASHFLOW_2 gives the suffix _2, which also selects ALLPRICE_2 and CASHFLOW_2. A name
      // without the prefix, compared with case, gives an empty suffix and so the plain view.
      std::string suffix = member.compare(0, prefix.size(), prefix) == 0
                               ? member.substr(prefix.size())
                               : std::string();
      return create_all_cfs(con, output, suffix.data(), static_cast<int>(suffix.size()));
    }
    // Other kinds have no generated view, so nothing is submitted and the result is success.
    default: return 0;
  }
}

}  // namespace qor
