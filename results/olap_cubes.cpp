// OLAP cubes of a run (results/olap_cubes.h): the generated program of each cube and the cube
// records of the result output object.
#include "results/olap_cubes.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>

#include "engine/analysis_kinds.h"
#include "engine/cross_classes.h"
#include "engine/file_naming.h"
#include "engine/options.h"
#include "engine/analysis_run_layout.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/variables.h"
#include "host/dataset.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/options.h"
#include "host/pool.h"
#include "records/analysis_record.h"
#include "records/execution_block.h"
#include "results/aggregation.h"
#include "results/output_archive.h"
#include "results/output_datasets.h"
#include "results/output_objects.h"
#include "support/numeric/calendar_intervals.h"
#include "support/numeric/horizon_dates.h"

namespace qor {
namespace {

// A measure: its name, the letter of its format and where it is used (1 the cube's table,
// 2 the drill-through table, 3 both).
struct Measure {
  // Serves both as the column name in the KEEP lists and as the name of the MEASURE statement.
  const char* name;
  // Translated by Cube::measure_format. An empty format there removes the measure from the KEEP
  // list and from the MEASURE statements alike.
  char letter;
  // Compared for equality, not as bits, so a caller of list_measures passes 3 next to 1 or 2 to
  // include the shared measures.
  int use;
};

constexpr Measure kSimstats[] = {
    {"CONDEXPECTEDLOSS", 'z', 1}, {"ES", 'm', 1},       {"MAX", 'm', 1},
    {"MEDIAN", 'm', 1},           {"MEAN", 'm', 1},     {"MIN", 'm', 1},
    {"VAR", 'm', 1},              {"VAREVT", 'z', 1},   {"VAR_L", 'm', 1},
    {"VAR_U", 'm', 1},            {"KURTOSIS", 'n', 1}, {"SKEWNESS", 'n', 1},
    {"TAILINDEX", 'w', 1},        {"VARPCT", 'n', 1},   {"VARPCT_L", 'n', 1},
    {"VARPCT_U", 'n', 1}};
// Read in two ways: as the cube table of the base cube (uses 1 and 3) and as the summary part of a
// simulation's drill-through table (uses 2 and 3).
constexpr Measure kSumstats[] = {{"EXPNONET", 'e', 1}, {"EXPOSURE", 'e', 1}, {"INSTMAX", 'x', 3},
                                 {"INSTMEAN", 'x', 3}, {"INSTMIN", 'x', 3},  {"INSTSTD", 'x', 3},
                                 {"MTM", 'm', 1},      {"INSTN", 'y', 3},    {"NINST", 'i', 3},
                                 {"NMISSING", 'i', 3}};
constexpr Measure kInststats[] = {{"INSTNUMBER", 'i', 2}, {"VALUE", 'm', 2}};
constexpr Measure kScenstats[] = {{"BASECASEVALUE", 'm', 1},
                                  {"PL", 'm', 1},
                                  {"PLPCT", 'n', 1},
                                  {"RETURN", 'n', 1},
                                  {"VALUE", 'm', 1}};

struct MeasureTable {
  // Points at one of the constant arrays above; nothing is copied or owned.
  const Measure* rows;
  std::size_t count;
};
template <std::size_t N>
constexpr MeasureTable table_of(const Measure (&rows)[N]) {
  // The row count comes from the array's type, so a row added to a table is counted without
  // further change.
  return {rows, N};
}

// The pieces of one program, with the checks of what goes into them: a name is a name of the
// language; a quoted text has its quotes doubled and no control characters. The first name
// or text refused is kept, and the program is then dropped whole.
class CubeWriter {
 public:
  std::string name(const std::string& text, std::size_t max = 32) {
    // A refused name gives an empty string and generation simply goes on. That is harmless to the
    // run because generate_cube_code hands over no pieces once anything was refused.
    if (valid_code_name(text, max)) return text;
    refuse(text);
    return std::string();
  }
  // The contents of a double-quoted text.
  std::string text(const std::string& t) {
    std::string out;
    for (char c : t) {
      // The cast keeps bytes from 0x80 up out of the control range where char is signed, so
      // accented text passes.
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
        refuse(t);
        return std::string();
      }
      out += c;
      // A quote is written twice so that it does not end the literal: a"b becomes a""b.
      if (c == '"') out += '"';
    }
    return out;
  }
  // A format as "NAME18.2": letters, digits, '$', '_' and '.'.
  std::string format(const std::string& f) {
    // "NLNUM18.2" passes; an empty format, one longer than 49 characters or one with a blank is
    // refused.
    bool ok = !f.empty() && f.size() <= 49;
    for (char c : f)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '$' || c == '_' || c == '.'))
        ok = false;
    if (ok) return f;
    refuse(f);
    return std::string();
  }
  void piece(const std::string& t, bool run = false) { pieces.push_back({t, run}); }
  void refuse(const std::string& t) {
    // Only the first refusal is kept for the message. An empty text is recorded as "(blank)",
    // since an empty refused would mean that nothing was refused.
    if (refused.empty()) refused = t.empty() ? std::string("(blank)") : t;
  }

  std::vector<GeneratedLine> pieces;
  std::string refused;
};

bool same_name(const std::string& a, const std::string& b) {
  // The sizes are compared first because std::equal reads as many characters of b as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

std::string or_default(const std::string& given, const char* fallback) {
  return given.empty() ? std::string(fallback) : given;
}

// What one cube's generation works with: the spec, the checked names and the texts formed.
struct Cube {
  // Holds references to the spec and the writer, so both must outlive the cube.
  Cube(const CubeSpec& spec, CubeWriter& writer) : s(spec), w(writer) {}
  const CubeSpec& s;
  CubeWriter& w;
  std::string name;       // the cube name "<name>_<analysis>"
  std::string drill;      // the drill-through table, empty when none
  std::string metaref;    // the cube table libref
  std::string datalib;    // the data libref
  std::string result;     // the result libref
  std::string results_spec, drill_spec;
  std::string outvar;     // the analysis's first output variable (quoted-text contents)
  std::string value_format;
  std::vector<std::string> classes;  // checked class variable names, key order
  int format = 1;
  bool cross_seen = false;

  bool kind_has_analysis() const { return s.kind == kCubeSimulation || s.kind == kCubeScenario; }
  // One table per crossing, told apart by the mask: cube P_3 and mask 5 give P_3_5.
  std::string table(std::uint32_t mask) const { return name + "_" + std::to_string(mask); }
  // A measure's format by its letter; empty when the option of its row is off.
  std::string measure_format(char letter) const {
    // Letters m, n and i always have a format; e depends on the exposure option, x and y on
    // valuestats, z and w on evtstats. An unknown letter counts as switched off.
    switch (letter) {
      case 'm': return value_format;
      case 'e':
        return s.exposure ? value_format : std::string();
      case 'n': return "NLNUM18.2";
      case 'i': return "5.0";
      case 'x': return s.valuestats ? value_format : std::string();
      case 'y': return s.valuestats ? std::string("5.0") : std::string();
      case 'z': return s.evtstats ? value_format : std::string();
      case 'w': return s.evtstats ? std::string("NLNUM18.2") : std::string();
      default: return std::string();
    }
  }
  // The result decides both the columns kept from the result data set and the measures defined on
  // the cube, so that the two agree.
  MeasureTable cube_table() const {
    if (s.kind == kCubeSimulation) return table_of(kSimstats);
    if (s.kind == kCubeScenario) return table_of(kScenstats);
    return table_of(kSumstats);
  }
};

void list_crossclass_vars(Cube& c) {
  for (const std::string& n : c.classes) c.w.piece("\t\t" + n);
}

void list_dimension_vars(Cube& c) {
  // The flags v, d and s are set only where the spec has more than one output variable, more than
  // one horizon, or categories. Without them the column is not listed.
  if (c.s.v) c.w.piece(c.s.kind == kCubeSimulation ? "\t\tSimulationPart" : "\t\tOutputVariable");
  if (c.s.d) c.w.piece("\t\t_date_");
  if (c.s.s) c.w.piece("\t\tSimulationCase");
}

void go_through_outvars(Cube& c) {
  // The output variable names are checked here, on their way into the program; a refused one drops
  // the whole program at the end.
  for (const std::string& v : c.s.outvars) c.w.piece("\t\t" + c.w.name(v));
}

// The measure names of a table whose use is among uses and whose option is on.
void list_measures(Cube& c, MeasureTable t, int use_a, int use_b) {
  for (std::size_t i = 0; i < t.count; ++i) {
    const Measure& m = t.rows[i];
    // With uses 2 and 3 on the summary table and valuestats off, only NINST and NMISSING remain;
    // with it on, the INST measures join them.
    if ((m.use == use_a || m.use == use_b) && !c.measure_format(m.letter).empty())
      c.w.piece(std::string("\t\t") + m.name);
  }
}

void list_measures_and_close_stmt(Cube& c, MeasureTable t, int use_a, int use_b) {
  list_measures(c, t, use_a, use_b);
  // Ends what the data set specification left open: the parenthesis closes the option list that
  // began before KEEP=, and the semicolon ends the SET statement.
  c.w.piece("\t\t);");
}

void add_extra_variables(Cube& c) {
  // Adds a constant column as the topmost level. The hierarchies and aggregations name top, so the
  // tables must have it.
  c.w.piece("\tLENGTH top $1;\n\tLABEL top=\"Top Level Aggregation\";\n\ttop=\"+\";");
  if (c.s.v) {
    const char* part = c.s.kind == kCubeSimulation ? "SimulationPart" : "OutputVariable";
    // The length is taken from the plain text, not from the one with doubled quotes, because a
    // doubled quote is stored as one character. It is at least 1, as a character column cannot
    // have length 0.
    c.w.piece("\tLENGTH vars $" + std::to_string(std::max<std::size_t>(c.s.outvar.size(), 1)) +
              ";\n\tLABEL vars=\"Output Variables\";\n\tvars=\"" + c.outvar +
              "\";\n\tLABEL " + part + "=\"Output Variables\";");
  }
  if (c.s.s)
    c.w.piece(
        "\tLENGTH SC $1;\n\tLABEL SC=\"Simulation Case\";\n\tSC=\"0\";\n\tLABEL "
        "SimulationCase=\"Simulation Case\";");
}

void create_super_aggregation_dataset(Cube& c) {
  const std::vector<std::uint32_t>& base = c.s.base_crossings;
  // Only several base crossings need a view. register_metadata_data_sets and
  // print_super_aggregation test the same condition and must stay in step with it.
  if (base.size() <= 1) return;
  c.w.piece("PROC SQL;\n\tCREATE VIEW " + c.datalib + "." + c.name + "_s AS");
  for (std::size_t i = 0; i < base.size(); ++i) {
    std::string from = "\tSELECT * FROM " + c.datalib + "." + c.table(base[i]);
    // CORR lines the columns up by name, which is needed because each crossing's table has dropped
    // different class variables. The last SELECT ends the statement instead of joining another.
    c.w.piece(i + 1 < base.size() ? from + "\n\tOUTER UNION CORR" : from + ";\nQUIT;");
  }
}

void create_results_datasets(Cube& c) {
  // A single DATA step splits the result rows over one table per crossing. Each table drops the
  // class variables outside its mask, the helper pagen and, for an analysis, the number that was
  // read only to select its rows.
  c.w.piece("data");
  for (std::uint32_t mask : c.s.crossings) {
    c.w.piece("\t" + c.datalib + "." + c.table(mask) + "(DROP = pagen");
    for (std::size_t i = 0; i < c.classes.size(); ++i)
      if (!(mask & (1u << i))) c.w.piece("\t" + c.classes[i]);
    c.w.piece(std::string("\t") + (c.kind_has_analysis() ? "AnalysisNumber " : "") + ")");
  }
  c.w.piece("\t;\n\tSET " + c.result + "." + c.results_spec);
  list_crossclass_vars(c);
  if (c.s.kind == kCubeBase) go_through_outvars(c);
  list_measures_and_close_stmt(c, c.cube_table(), 1, 3);
  add_extra_variables(c);
  c.w.piece("\n\tpagen = 0;\n");
  // Rebuilds the crossing's mask from the row itself: a class variable that is not summed over, so
  // not '+' or ._, adds its bit. With classes A, B and C and only B at '+', pagen is 1 + 4 = 5.
  for (std::size_t i = 0; i < c.classes.size(); ++i)
    c.w.piece("\tif ( " + c.classes[i] + " ne " + (c.s.classes[i].character ? "'+'" : "._") +
              " ) then pagen = pagen + " + std::to_string(1u << i) + ";");
  c.w.piece("\n");
  // Explicit OUTPUT statements switch off the implicit one, so a row whose pagen matches none of
  // the crossings goes to no table.
  for (std::uint32_t mask : c.s.crossings)
    c.w.piece("\tif ( pagen = " + std::to_string(mask) + " ) then output " + c.datalib + "." +
              c.table(mask) + ";");
  c.w.piece("RUN;");
  // Follows the RUN because the view selects from the tables just made.
  create_super_aggregation_dataset(c);
}

void adjust_sign_of_pltype_vars(Cube& c) {
  std::vector<std::string> conditions;
  // The first output variable is already in quoted-text form in c.outvar, while the exposure
  // variables are put through the same check here.
  if (c.s.pl_type) conditions.push_back(c.outvar);
  for (const std::string& v : c.s.exposure_outvars) conditions.push_back(c.w.text(v));
  // With no condition the IF would have an empty test, so the whole block is left out.
  if (conditions.empty()) return;
  c.w.piece("if (");
  for (std::size_t i = 0; i < conditions.size(); ++i)
    c.w.piece("\t\tSimulationPart = \"" + conditions[i] + "\"" +
              (i + 1 < conditions.size() ? " OR" : ""));
  c.w.piece(
      ") THEN DO;\n\tVaR = - VaR;\n\tVaR_L = - VaR_L;\n\tVaR_U = - VaR_U;\n\tVaRevt = - "
      "VaRevt;\n\tCondExpectedLoss = - CondExpectedLoss;\n\tES = - ES;\n\tEND;");
}

// Turns the density rows of the analysis into columns, once each for profit, cdf and pdf, into
// work.t1 to work.t3. Each new column is named by the prefix and the value of _x_. NOTSORTED
// groups neighbouring rows as they come, so the data need no sort and keep their order.
void transpose_simdens(Cube& c) {
  static const char* const kParts[][2] = {{"profit", "t1"}, {"cdf", "t2"}, {"pdf", "t3"}};
  for (const auto& p : kParts) {
    c.w.piece(std::string("PROC TRANSPOSE PREFIX=") + p[0] + " DATA=" + c.result +
              ".simdens( WHERE=(AnalysisNumber=" + std::to_string(c.s.analysis) +
              " ) ) OUT=WORK." + p[1] + "(DROP=_name_ _label_);\n\tBY");
    list_crossclass_vars(c);
    list_dimension_vars(c);
    c.w.piece(std::string("\t\tNOTSORTED;\n\tID _x_;\n\tVAR ") + p[0] + ";\n\tRUN;");
  }
}

// The base cube reads its instance values directly. A simulation joins summary, statistics and
// densities from work tables. A scenario cube builds no table of its own.
void create_drillthrough_dataset(Cube& c) {
  if (c.drill.empty()) return;
  if (c.s.kind == kCubeBase) {
    c.w.piece("DATA " + c.datalib + "." + c.drill + ";");
    c.w.piece("\tSET " + c.result + "." + c.drill_spec);
    list_crossclass_vars(c);
    list_measures_and_close_stmt(c, table_of(kInststats), 2, 3);
    add_extra_variables(c);
    c.w.piece("RUN;");
    return;
  }
  if (c.s.kind != kCubeSimulation) return;
  c.w.piece("DATA work.su;\n\tSET " + c.result + ".summary(KEEP = ");
  list_crossclass_vars(c);
  list_measures_and_close_stmt(c, table_of(kSumstats), 2, 3);
  // Repeats each summary row once per statistics row of its crossing, so that the merge below can
  // pair them by position. Two output variables, three horizons and two categories give 2 * 3 * (2
  // + 1) = 18; the extra one is simulation case 0.
  long repeats = static_cast<long>(std::max(c.s.outvar_count, 1)) * std::max(c.s.horizons, 1) *
                 (std::max(c.s.cases, 0) + 1);
  for (long i = 0; i < repeats; ++i) c.w.piece("\tOUTPUT;");
  c.w.piece("\nRUN;");
  c.w.piece("data work.ss(DROP=AnalysisNumber);\n\tSET " + c.result +
            ".simstat(WHERE=(AnalysisNumber=" + std::to_string(c.s.analysis) +
            ") KEEP= VaR VaR_L VaR_U AnalysisNumber");
  list_crossclass_vars(c);
  list_dimension_vars(c);
  c.w.piece("\t);");
  adjust_sign_of_pltype_vars(c);
  c.w.piece("\n\tRUN;");
  transpose_simdens(c);
  // The merge has no BY statement, so rows are joined by their position. The five tables must
  // therefore agree in row order and row count.
  c.w.piece("data " + c.datalib + "." + c.drill +
            ";\n\tmerge work.su work.ss work.t1 work.t2 work.t3;");
  add_extra_variables(c);
  c.w.piece("\tRUN;");
}

void register_metadata_libname(Cube& c, const std::string& metalib) {
  // The library name arrives already checked as quoted text, so it is placed between the quotes as
  // it is.
  c.w.piece("LIBNAME olap_mr META LIBRARY=\"" + metalib + "\"\n\tMETAOUT=META;");
}

void register_metadata_data_sets(Cube& c) {
  bool view = c.s.base_crossings.size() > 1;
  // One list serves both the DELETE and the COPY, so what is replaced is exactly what is copied. A
  // scenario's drill-through table is left out because its program did not make it.
  auto members = [&] {
    if (!c.drill.empty() && c.s.kind != kCubeScenario) c.w.piece("\t" + c.drill);
    for (std::uint32_t mask : c.s.crossings) c.w.piece("\t" + c.table(mask));
  };
  c.w.piece("PROC DATASETS LIBRARY = olap_mr NOLIST NODETAILS;\n\tDELETE");
  members();
  if (view) c.w.piece("\t" + c.name + "_s(MEMTYPE=VIEW)");
  c.w.piece("\t;\n\tRUN;");
  c.w.piece("PROC DATASETS LIBRARY = " + c.datalib + " NOLIST NODETAILS;\n\tCOPY OUT=olap_mr;\n\tSELECT");
  members();
  c.w.piece("\t/ MEMTYPE=DATA;");
  // The view needs its own SELECT since its member type differs from that of the tables.
  if (view) c.w.piece("\tSELECT\n\t " + c.name + "_s\n\t/ MEMTYPE=VIEW;");
  c.w.piece("RUN;");
}

void print_metasrv_info(Cube& c, const std::string& schema) {
  c.w.piece("METASVR OLAP_SCHEMA = \"" + schema + "\";");
}

// Writes the HIERARCHY and DIMENSION statements and gathers each variable name once, in order of
// first use. print_super_aggregation later needs that list for its levels.
void print_hierarchies_and_dimensions(Cube& c, std::vector<std::string>* distinct) {
  std::vector<std::string> names;
  for (const std::string& h : hierarchy_statements(c.s, c.format, &names)) c.w.piece(h);
  for (const auto& h : c.s.hierarchies)
    for (const CubeHierarchyVariable& v : h) {
      if (v.cross) c.cross_seen = true;
      if (std::find(distinct->begin(), distinct->end(), v.name) == distinct->end())
        distinct->push_back(v.name);
    }
  // Called for the check alone. hierarchy_statements puts the names into its text unchecked, so
  // this is where a bad one gets the program dropped.
  for (const std::string& n : *distinct) c.w.name(n);
  // A lone hierarchy without CROSS variables yields one statement, so the dimension can take that
  // hierarchy's name. Otherwise several hierarchies share the dimension dim.
  if (c.s.hierarchies.size() == 1 && !c.cross_seen) {
    c.w.piece("DIMENSION");
    for (const std::string& n : names) c.w.piece(n);
    c.w.piece("HIERARCHIES=(");
  } else {
    c.w.piece("DIMENSION dim HIERARCHIES=(");
  }
  for (const std::string& n : names) c.w.piece(n);
  c.w.piece(");");
  // Date, output variable and category become dimensions of their own, under the same flags that
  // put their columns into the tables.
  if (c.s.d) {
    c.w.piece("HIERARCHY horizon LEVELS=( _date_ );");
    c.w.piece("DIMENSION horizon HIERARCHIES=( horizon );");
  }
  if (c.s.v) {
    c.w.piece(std::string("HIERARCHY var LEVELS=( vars ") +
              (c.s.kind == kCubeSimulation ? "SimulationPart" : "OutputVariable") + " );");
    c.w.piece("DIMENSION var HIERARCHIES=( var );");
  }
  if (c.s.s) {
    c.w.piece("HIERARCHY category LEVELS=( SC SimulationCase );");
    c.w.piece("DIMENSION category HIERARCHIES=( category );");
  }
}

void print_super_aggregation(Cube& c, const std::vector<std::string>& distinct) {
  if (c.s.base_crossings.size() <= 1) return;
  std::string levels = "top ";
  if (c.s.kind == kCubeSimulation) {
    if (c.s.v) levels += "vars SimulationPart ";
    if (c.s.d) levels += "_date_ ";
    if (c.s.s) levels += "SC SimulationCase ";
  }
  for (const std::string& n : distinct) levels += n + " ";
  // Points at the view over the base crossings, whose levels are the dimension columns of a
  // simulation and the gathered class variables.
  c.w.piece("AGGREGATION " + levels + " / table=" + c.metaref + "." + c.name + "_s;");
}

void print_aggregations(Cube& c, const std::vector<std::string>& distinct) {
  std::vector<std::pair<std::string, std::string>> forms = aggregation_forms(c.s);
  for (std::uint32_t mask : c.s.crossings) {
    std::string levels;
    for (std::size_t i = 0; i < c.classes.size(); ++i)
      if (mask & (1u << i)) levels += c.classes[i] + " ";
    for (const auto& f : forms) {
      std::string suffix = f.second;
      // The placeholder takes the first output variable, whose quotes are already doubled. With
      // cube P_3, libref riskolap, class B in mask 2 and variable PL, the form "vars top" gives
      // AGGREGATION vars top B / TABLE = riskolap.P_3_2(WHERE=(SimulationPart="PL"));
      std::size_t at = suffix.find("%s");
      if (at != std::string::npos) suffix.replace(at, 2, c.outvar);
      c.w.piece("AGGREGATION " + f.first + " " + levels + "/ TABLE = " + c.metaref + "." +
                c.table(mask) + suffix + ";");
    }
  }
  print_super_aggregation(c, distinct);
}

void print_measures(Cube& c) {
  // In the base cube the output variables are themselves columns of the summary, so each becomes a
  // measure beside the fixed ones.
  if (c.s.kind == kCubeBase)
    for (const std::string& v : c.s.outvars) {
      std::string n = c.w.name(v);
      c.w.piece("MEASURE " + n + " AGGR_COLUMN=" + n + " STAT=SUM CAPTION=\"" + n +
                "\" FORMAT=NLNUM18.2;");
    }
  MeasureTable t = c.cube_table();
  for (std::size_t i = 0; i < t.count; ++i) {
    const Measure& m = t.rows[i];
    std::string f = c.measure_format(m.letter);
    // The same test as in list_measures, so no measure refers to a column that the KEEP list left
    // out. The use needs no test, because the rows of the cube tables are of use 1 or 3.
    if (f.empty()) continue;
    c.w.piece(std::string("MEASURE ") + m.name + " aggr_column=" + m.name +
              " stat=sum caption=\"" + m.name + "\" format=" + f + ";");
  }
}

void generate_cube(Cube& c, const std::string& path, const std::string& schema) {
  // An older cube of the same name is deleted in a step of its own before the new one is defined.
  // Both steps name the schema, since each is a separate procedure run.
  c.w.piece("PROC OLAP CUBE=" + c.name + " DELETE;");
  print_metasrv_info(c, schema);
  c.w.piece("RUN;");
  // A scenario cube may also name a drill-through table here. It is the base cube's table, so the
  // base cube has to be built first.
  if (!c.drill.empty())
    c.w.piece("PROC OLAP CUBE=" + c.name + " PATH=\"" + path + "\" DRILLTHROUGH_TABLE=" +
              c.metaref + "." + c.drill + " EMPTY_CHAR='';");
  else
    c.w.piece("PROC OLAP CUBE=" + c.name + " PATH=\"" + path + "\" EMPTY_CHAR='';");
  print_metasrv_info(c, schema);
  std::vector<std::string> distinct;
  print_hierarchies_and_dimensions(c, &distinct);
  print_aggregations(c, distinct);
  print_measures(c);
  // The run mark is set on this closing piece, after the last statement of the program.
  c.w.piece("RUN;", true);
}

std::string cut(std::string s, std::size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

}  // namespace

std::string CubeCode::text() const {
  std::string out;
  // Each piece ends with a line break; the run marks do not appear in the text.
  for (const GeneratedLine& p : pieces) out += p.text + "\n";
  return out;
}

int hierarchy_naming_format(const std::vector<CubeClassVariable>& classes) {
  // Must come first: with a total of 0 the unsigned total - 1 below would wrap to a huge number.
  if (classes.empty()) return 1;
  std::size_t total = 0;
  std::vector<std::size_t> lengths;
  for (const CubeClassVariable& c : classes) {
    total += c.name.size();
    lengths.push_back(c.name.size());
  }
  if (total - 1 <= 32) return 1;
  std::sort(lengths.rbegin(), lengths.rend());
  // Names of 9, 12 and 13 characters total 34, so format 1 is out; the two longest make 25 and
  // format 2 is chosen. With 10, 12 and 14 the two longest make 26, which gives format 3.
  std::size_t two = lengths[0] + (lengths.size() > 1 ? lengths[1] : 0);
  return two < 26 ? 2 : 3;
}

// Makes one statement for each order of the levels: the variables within a CROSS group are
// permuted, while the groups keep their sequence. A, B (crossed with A) and C give the level
// orders A B C and B A C.
std::vector<std::string> hierarchy_statements(const CubeSpec& spec, int format,
                                              std::vector<std::string>* names) {
  std::vector<std::string> out;
  for (const auto& h : spec.hierarchies) {
    // The groups: a variable and the CROSS-flagged variables that directly follow it.
    std::vector<std::vector<std::string>> groups;
    for (const CubeHierarchyVariable& v : h) {
      // A CROSS flag on the first variable has nothing to join, so that variable starts a group
      // like an unflagged one.
      if (v.cross && !groups.empty()) groups.back().push_back(v.name);
      else groups.push_back({v.name});
    }
    int counter = 0;
    std::vector<std::string> levels;
    // Goes down one group per call and emits a statement once each group has been placed. All
    // calls share the one levels list, so each must leave it as it found it.
    std::function<void(std::size_t)> walk = [&](std::size_t g) {
      if (g == groups.size()) {
        std::string name;
        if (format == 1) {
          for (std::size_t i = 0; i < levels.size(); ++i) name += (i ? "_" : "") + levels[i];
          // A single level would give the hierarchy the same name as its variable; the underscore
          // keeps them apart, A becoming A_.
          if (levels.size() == 1) name += "_";
        } else {
          std::string first = levels.empty() ? std::string() : levels.front();
          std::string last = levels.empty() ? std::string() : levels.back();
          // Cut to 13 each, the two names with "h", the counter and two underscores take 30
          // characters for a one-digit counter, so counters of up to three digits still fit in 32.
          if (format == 3) first = cut(first, 13), last = cut(last, 13);
          name = "h" + std::to_string(++counter) + "_" + first + "_" + last;
        }
        name = cut(name, 32);
        std::string list;
        for (const std::string& l : levels) list += l + " ";
        out.push_back("HIERARCHY " + name + " LEVELS=( top " + list + ");");
        if (names) names->push_back(name);
        return;
      }
      const std::vector<std::string>& group = groups[g];
      std::size_t k = group.size();
      // A group of k variables has k! orders, and the groups multiply, so the number of statements
      // grows quickly with crossed variables.
      std::size_t orders = 1;
      for (std::size_t i = 2; i <= k; ++i) orders *= i;
      for (std::size_t j = 0; j < orders; ++j) {
        // The order of factorial-number code j.
        std::vector<std::string> remaining = group;
        std::size_t code = j;
        std::size_t before = levels.size();
        while (!remaining.empty()) {
          std::size_t f = 1;
          for (std::size_t i = 2; i < remaining.size(); ++i) f *= i;
          // Each digit of the code picks one of the remaining variables. For A, B, C and j = 3 the
          // factor is 2, so index 1 takes B and leaves code 1; then index 1 takes C, and A is
          // last: B C A. Code 0 keeps the given order.
          std::size_t index = code / f;
          code %= f;
          levels.push_back(remaining[index]);
          remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(index));
        }
        walk(g + 1);
        // Removes this order's levels so that the next one starts from the same prefix.
        levels.resize(before);
      }
    };
    walk(0);
  }
  return out;
}

// Each pair is a list of leading levels and the data set option that goes with it. A form that
// leaves out SimulationCase or SimulationPart restricts the rows to case 0 or to the first output
// variable. Without that filter the measures, which are summed, would add up rows of different
// cases or variables.
std::vector<std::pair<std::string, std::string>> aggregation_forms(const CubeSpec& s) {
  const std::string case0 = "(WHERE=(SimulationCase=0))";
  const std::string part = "(WHERE=(SimulationPart=\"%s\"))";
  const std::string both = "(WHERE=(SimulationCase=0 AND SimulationPart=\"%s\"))";
  if (s.kind == kCubeScenario && s.v)
    return {{"vars OutputVariable top", ""},
            {"vars top", "(WHERE=(OutputVariable=\"%s\"))"}};
  if (s.kind != kCubeSimulation) return {{"top", ""}};
  std::vector<std::pair<std::string, std::string>> forms;
  if (s.v && s.s)
    forms = {{"SC SimulationCase vars SimulationPart top", ""},
             {"SC vars SimulationPart top", case0},
             {"SC SimulationCase vars top", part},
             {"SC vars top", both}};
  else if (s.v)
    forms = {{"vars SimulationPart top", ""}, {"vars top", part}};
  else if (s.s)
    forms = {{"SC SimulationCase top", ""}, {"SC top", case0}};
  else
    forms = {{"top", ""}};
  if (s.d)
    for (auto& f : forms) f.first = "_date_ " + f.first;
  return forms;
}

// Checks the names, forms the shared texts and then writes the program piece by piece. It submits
// nothing and creates no directory; build_cube acts on what is returned.
CubeCode generate_cube_code(const CubeSpec& s) {
  CubeCode out;
  CubeWriter w;
  Cube c(s, w);
  // Setting up: a clean state of the submitted text, run at once.
  w.piece("/* '; /* \"; /* */ ; RUN; OPTIONS NOSYNTAXCHECK REPLACE OBS=MAX;", true);
  // The definition record.
  std::string default_path = s.result_directory + "/olap";
  bool path_given = !s.cube_path.empty(), datalib_given = !s.datalib.empty();
  // The default directory is asked for by the base cube alone, and only if the cube path or the
  // data library falls back to it. Analysis cubes rely on the base cube having been built before
  // them.
  if (s.kind == kCubeBase && (!path_given || !datalib_given)) out.make_directory = default_path;
  std::string metalib = w.text(or_default(s.metalib, "riskolap"));
  c.metaref = w.name(or_default(s.metaref, "riskolap"), 8);
  // The metadata libref must reach the tables written through the data libref. A given data
  // library is therefore assigned to it under a second name, unless the two names are the same;
  // without one, both are a single libref on the default directory.
  if (datalib_given) {
    c.datalib = w.name(s.datalib, 8);
    if (!same_name(c.datalib, c.metaref))
      w.piece("LIBNAME " + c.metaref + " (" + c.datalib + ");");
  } else {
    c.datalib = c.metaref;
    w.piece("LIBNAME " + c.metaref + " " + quoted_literal(default_path) + ";");
  }
  std::string path = w.text(path_given ? s.cube_path : default_path);
  std::string schema = or_default(s.olap_schema, "QORMain - Olap Schema");
  std::string host = or_default(s.olap_host, "QORMain - Olap Schema");
  std::string domain = or_default(s.auth_domain, "DefaultAuth");
  // The program gets the checked text, while the cube record further down keeps the schema as it
  // was given.
  std::string quoted_schema = w.text(schema);
  // The limit applies to the whole name with its suffix, so a cube or project name that fits alone
  // can still be refused once "_" and the number are added.
  c.name = w.name(or_default(s.cube_name, s.project.c_str()) + "_" + std::to_string(s.analysis));
  c.result = w.name(s.result_libref, 8);
  // The drill-through table.
  if (s.kind == kCubeSimulation)
    c.drill = w.name(s.project + "_" + std::to_string(s.analysis) + "_d");
  else if (s.instvals)
    c.drill = w.name(s.project + "_0_d");
  // The specifications of the data sets read.
  std::string n = std::to_string(s.analysis);
  if (s.kind == kCubeSimulation) {
    // These specifications stop inside an open KEEP= list. create_results_datasets adds the class
    // variables and measures, and list_measures_and_close_stmt closes it.
    c.results_spec = "simstat(WHERE=(AnalysisNumber=" + n + ") KEEP=\n\t\tAnalysisNumber" +
                     (s.v ? "\n\t\tSimulationPart" : "") + (s.d ? "\n\t\t_date_" : "") +
                     (s.s ? "\n\t\tSimulationCase" : "");
    c.drill_spec = "summary(KEEP=";
  } else if (s.kind == kCubeScenario) {
    c.results_spec = "scen(WHERE=(AnalysisNumber=" + n + ") KEEP=\n\t\tAnalysisNumber" +
                     (s.v ? "\n\t\tOutputVariable" : "");
    c.drill_spec = "summary(KEEP=";
  } else {
    c.results_spec = "summary(KEEP=";
    c.drill_spec = "instvals(KEEP=";
  }
  c.format = hierarchy_naming_format(s.classes);
  if (c.kind_has_analysis()) c.outvar = w.text(s.outvar);
  c.value_format = w.format(s.value_format);
  // Even a refused name takes its place, as an empty string, so position i keeps matching
  // s.classes and mask bit i.
  for (const CubeClassVariable& v : s.classes) c.classes.push_back(w.name(v.name));
  // The program.
  create_results_datasets(c);
  // The sequence is required: the registration copies tables and views that must already exist,
  // and the cube then reads them through the metadata libref.
  create_drillthrough_dataset(c);
  register_metadata_libname(c, metalib);
  register_metadata_data_sets(c);
  generate_cube(c, path, quoted_schema);
  // The cube record.
  static const char* const kKinds[] = {"BASECASE", "SIMULATION", "", "SCENARIO"};
  out.record.name = c.name;
  out.record.kind = s.kind >= 0 && s.kind <= kCubeScenario ? kKinds[s.kind] : "";
  std::string p;
  for (const auto& [key, value] :
       std::vector<std::pair<const char*, std::string>>{{"OLAP_IM_FOLDER", s.im_folder},
                                                        {"OLAP_IM_NAME", c.name},
                                                        {"OLAP_IM_DESCRIPTION", c.name},
                                                        {"OLAP_CUBE", c.name},
                                                        {"OLAP_HOST", host},
                                                        {"OLAP_SCHEMA", schema},
                                                        {"KVL_DOMAIN", domain},
                                                        {"KVL_HOST", s.metaserver},
                                                        {"KVL_REPOSITORY", s.metarepository},
                                                        {"KVL_PORT", s.metaport}})
    p += std::string(key) + "=" + value + "\n";
  // Comes last and without a line break, so when the text is longer than kCubeTextMax the end of
  // the list is lost first.
  p += "KVL_USER=" + s.metauser;
  out.record.properties = cut(p, kCubeTextMax);
  if (c.kind_has_analysis() && s.outvar_count == 1) out.record.variable = cut(s.outvar, 32);
  // A single date makes sense only for a simulation with one horizon. Otherwise it is missing, and
  // a simulation's dates are found in the list.
  out.record.date = s.kind == kCubeSimulation && s.horizons == 1 ? s.horizon_date : missing_value();
  if (s.kind == kCubeSimulation) out.record.dates = s.horizon_dates;
  out.refused = w.refused;
  // After a refusal the record and the directory are filled but there are no pieces, so a caller
  // has to test ok() before using the result.
  if (out.ok()) out.pieces = std::move(w.pieces);
  return out;
}

// ---- The run ----

namespace {

std::string text_of(const char* text, int length) {
  // A null text or a length of 0 or less gives an empty string, which the generation treats as not
  // given.
  return text && length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

std::string host_option(const char* name) {
  char buf[256] = {};
  // An option that cannot be read counts as empty, and its line in the cube record then has no
  // value.
  if (xoptcgt(name, buf, sizeof buf) != 0) return std::string();
  return trimmed_field(buf, sizeof buf);
}

bool debugging(const RSKCON* con) { return con && con->debug != 0; }

template <int N>
void set_field(FieldText<N>* field, const std::string& text) {
  // Text beyond N is cut and no NUL is added; the stored length alone marks the end.
  field->length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), N));
  if (field->length > 0) std::memcpy(field->text, text.data(), static_cast<std::size_t>(field->length));
}

int analysis_count(const RSKEXEC* x) {
  int n = 0;
  // Failed analyses are counted too, so the room taken from this number covers whichever of them
  // get a cube.
  for (AnalysisProcessing* a = x && x->layout ? x->layout->head : nullptr; a; a = a->next) ++n;
  return n;
}

// Takes room in the output for one cube record per analysis of the run plus the base cube's,
// with none recorded yet; 0, or 1 when there is no room.
int cube_records_room(RSKCON* con, RSKOUT* output, int* capacity) {
  std::size_t count = static_cast<std::size_t>(analysis_count(con->exec)) + 1;
  std::size_t size = sizeof(RSKCUBE) * count;
  QORPOOL* memory = con->env_pool;
  auto* array =
      memory ? static_cast<RSKCUBE*>(memory->allocate(memory, size, kPoolCleared)) : nullptr;
  if (!array) {
    xpmlog(598, 2797, static_cast<long>(size), "save_rskoutput_information()");
    return 1;
  }
  // Set only after the allocation succeeded, so a shortage leaves the output's former records as
  // they were. The count restarts at 0 for the new array.
  output->cubes = array;
  output->cube_count = 0;
  *capacity = static_cast<int>(count);
  return 0;
}

// Appends the cube's record to the output's cube records; a record whose horizon dates find
// no room goes without them after the report.
void save_rskoutput_information(RSKCON* con, RSKOUT* output, const CubeRecord& r) {
  // The caller must have made sure there is room: the index is not checked against the capacity
  // here.
  RSKCUBE& cube = output->cubes[output->cube_count];
  cube = RSKCUBE{};
  set_field(&cube.name, r.name);
  set_field(&cube.kind, r.kind);
  set_field(&cube.properties, r.properties);
  set_field(&cube.variable, r.variable);
  cube.date = r.date;
  if (!r.dates.empty()) {
    const std::size_t size = sizeof(double) * r.dates.size();
    QORPOOL* memory = con->env_pool;
    // The dates are copied into the run's pool because the record passed in is gone once its cube
    // has been built.
    cube.dates = memory ? static_cast<double*>(memory->allocate(memory, size, kPoolCleared))
                        : nullptr;
    if (cube.dates) {
      std::memcpy(cube.dates, r.dates.data(), size);
      cube.date_count = static_cast<std::int32_t>(r.dates.size());
    } else {
      xpmlog(598, 2797, static_cast<long>(size), "save_rskoutput_information()");
    }
  }
  ++output->cube_count;
}

// The value date of every horizon of a simulation as its rows carry it: the horizons of the
// simulation's layout (its list, or one horizon of the largest given when fewer than two are
// given) in its interval (WEEKDAY when it gives none), from the run's base date.
std::vector<double> horizon_dates(RSKCON* con, const RSKANL* a) {
  // A copy, so that the WEEKDAY default does not reach the analysis itself.
  ZINTERVAL interval = a->interval;
  if (interval.code == 0) (void)zintstr("WEEKDAY", 7, &interval);  // a known interval name
  std::vector<double> dates;
  for (int n : simulation_horizons(a->sim.horizons, a->sim.horizon_count, a->sim.largest_horizon))
    dates.push_back(
        simulation_value_date(a->eval_date, a->more_date, &interval, con->exec->base_date, n));
  return dates;
}

}  // namespace

namespace {

// Whether the SUMMARY data set of a result library has the exposure columns, which it has
// only when the run asked for exposures; true when it cannot be opened (the cube's own step
// then reports what is wrong).
bool summary_has_exposure(const char* libref) {
  XOOPENREQ req{};
  // Copies the full width of the field, so the caller has to pass the padded libref and not a
  // trimmed one.
  std::memcpy(req.libref, libref, sizeof req.libref);
  std::memset(req.member, ' ', sizeof req.member);
  std::memcpy(req.member, "SUMMARY", 7);
  std::memset(req.memtype, ' ', sizeof req.memtype);
  std::memcpy(req.memtype, "DATA", 4);
  req.mode = kXoModeInput;
  XODS* ds = nullptr;
  if (xoopen(&ds, &req) != 0 || !ds) return true;
  int number = 0;
  bool found = xvfind(ds, "EXPOSURE", 0, &number, 0) == 0;
  (void)xoclose(ds, 0);  // only read: nothing to keep
  return found;
}

}  // namespace

// Fills the spec of one cube, the base cube when ap is null. The answer is false when the run has
// no aggregation or the analysis is of a kind without a cube; build_cube treats that as nothing to
// do, not as an error.
bool cube_spec_of(RSKCON* con, RSKOUT* output, AnalysisProcessing* ap, CubeSpec* s) {
  RSKEXEC* x = con->exec;
  RSKGRP* g = x && x->layout ? x->layout->aggregation : nullptr;
  if (!g) return false;
  *s = CubeSpec{};
  const RSKANL* a = ap ? ap->analysis : nullptr;
  if (!a) {
    s->kind = kCubeBase;
  } else if (is_simulation(a)) {
    s->kind = kCubeSimulation;
  } else if (is_scenario(a) || is_mtm(a)) {
    // Mark-to-market analyses share the scenario form of the cube.
    s->kind = kCubeScenario;
  } else {
    return false;
  }
  s->analysis = ap ? ap->number : 0;
  s->project = text_of(x->project_name.text, x->project_name.length);
  // The order of the nodes fixes the mask bits. A node without a variable still adds an entry,
  // with an empty name, instead of shifting those after it.
  for (int i = 0; i < g->variable_count; ++i) {
    const AggregationClassNode& n = g->nodes[i];
    CubeClassVariable v;
    if (n.variable) v.name = text_of(n.variable->name.text, n.variable->name.length);
    v.character = n.storage != kStoreDouble;
    s->classes.push_back(v);
  }
  for (int i = 0; i < g->page_count; ++i)
    if (g->pages[i]) s->crossings.push_back(g->pages[i]->mask);
  for (int i = 0; i < g->base_count; ++i) s->base_crossings.push_back(g->base_masks[i]);
  if (RSKCCS* ccs = x->cross_class)
    for (HierarchyNode* h = ccs->head; h; h = h->next) {
      std::vector<CubeHierarchyVariable> vars;
      for (ClassVariableNode* v = h->head; v; v = v->next)
        vars.push_back({text_of(v->name.text, v->name.length), v->crossed != 0});
      s->hierarchies.push_back(vars);
    }
  // The base cube takes the names of the layout's output variables. An analysis needs only its
  // first one and their number.
  if (!a) {
    for (BaseOutputVariable* v = x->layout->outvars_head; v; v = v->next)
      s->outvars.push_back(std::string(v->name, static_cast<std::size_t>(v->name_length)));
  } else {
    if (a->outvars_head)
      s->outvar = text_of(a->outvars_head->name.text, a->outvars_head->name.length);
    s->outvar_count = number_of_outvars(con, a);
    // With a single output variable there is nothing to tell apart, so the column and its
    // dimension are left out. Horizons follow the same rule.
    s->v = s->outvar_count > 1;
    if (s->kind == kCubeSimulation) {
      s->horizons = ap->horizons;
      s->d = ap->horizons > 1;
      s->cases = a->category_counts[0] + a->category_counts[1];
      s->s = s->cases > 0;
      s->pl_type = a->sim.pl != 0;
      s->horizon_date = missing_value();
      // The date stays missing unless the analysis lists exactly one horizon and the run's date
      // and time are known; it is then that horizon counted in the analysis's interval from the
      // run's start.
      const OutputRunState* state = output_run_state(con);
      if (ap->horizons == 1 && a->sim.horizon_count == 1 && a->sim.horizons && state &&
          state->run_datetime != 0)
        s->horizon_date = zintnx2(&a->interval, state->run_datetime, a->sim.horizons[0]);
      s->horizon_dates = horizon_dates(con, a);
      // Collects the variables whose statistics change sign in the drill-through table, see
      // adjust_sign_of_pltype_vars.
      for (NameListNode* n = a->outvars_head; n; n = n->next) {
        NameHead name{0, static_cast<std::uint16_t>(n->name.length), n->name.text};
        if (is_exposure_type_variable(con, rskvar(con, &name)))
          s->exposure_outvars.push_back(text_of(n->name.text, n->name.length));
      }
    }
  }
  s->result_libref = trimmed_field(output->libref, sizeof output->libref);
  s->exposure = summary_has_exposure(output->libref);
  s->result_directory = text_of(output->path.text, output->path.length);
  // Trailing slashes go because "/olap" is appended to the directory later; a bare "/" is kept.
  while (s->result_directory.size() > 1 && s->result_directory.back() == '/')
    s->result_directory.pop_back();
  const OptionRecord& o = con->options->records[1];
  s->instvals = o.instvals != 0;
  s->valuestats = o.valuestats != 0;
  s->evtstats = o.evtstats != 0;
  s->debug = debugging(con);
  const FormatRecord& f = o.formats[0];
  // Name, width and decimals run together: NLNUM, 18 and 2 give NLNUM18.2, the form
  // CubeWriter::format accepts.
  s->value_format = trimmed_field(f.name, sizeof f.name) + std::to_string(f.width) + "." +
                    std::to_string(f.decimals);
  s->im_folder = text_of(o.im_folder.text, o.im_folder.length);
  s->cube_path = text_of(o.cube_path.text, o.cube_path.length);
  s->olap_schema = text_of(o.olap_schema.text, o.olap_schema.length);
  s->olap_host = text_of(o.olap_host.text, o.olap_host.length);
  s->metalib = text_of(o.cube_metalib.text, o.cube_metalib.length);
  s->metaref = text_of(o.cube_metaref.text, o.cube_metaref.length);
  s->auth_domain = text_of(o.auth_domain.text, o.auth_domain.length);
  s->datalib = text_of(o.cube_datalib.text, o.cube_datalib.length);
  s->cube_name = text_of(o.cube_name.text, o.cube_name.length);
  s->metaserver = host_option("METASERVER");
  s->metarepository = host_option("METAREPOSITORY");
  s->metaport = host_option("METAPORT");
  s->metauser = host_option("METAUSER");
  return true;
}

namespace {

// One cube: its program submitted and its record saved (when there is room left). 0, or 1
// when a name was refused.
int build_cube(RSKCON* con, RSKOUT* output, AnalysisProcessing* analysis, int capacity) {
  CubeSpec cube;
  if (!cube_spec_of(con, output, analysis, &cube)) return 0;
  CubeCode code = generate_cube_code(cube);
  if (!code.ok()) {
    xpmlog(598, 3617, static_cast<int>(code.refused.size()), code.refused.c_str());
    return 1;
  }
  if (!code.make_directory.empty()) {
    const std::string& d = code.make_directory;
    // The directory is made only when it is not there yet. A failure is reported but does not stop
    // the cube.
    if (zisdir(d.data(), static_cast<int>(d.size())) != 0 &&
        zmkdir(d.data(), static_cast<int>(d.size())) != 0)
      xpmlog(598, 8202, static_cast<int>(d.size()), d.data());
  }
  GeneratedCode program{code.pieces, std::string()};
  // A refused name (598/3617) submits nothing: no cube to record.
  if (submit_generated(con, program, cube.debug) != 0) return 1;
  // Reached only after a successful submission, so a cube that failed there leaves no record.
  // Without an array or with a full one the cube exists but is not recorded.
  if (output->cubes && output->cube_count < capacity)
    save_rskoutput_information(con, output, code.record);
  return 0;
}

}  // namespace

int create_cube(RSKCON* con, RSKOUT* output, AnalysisProcessing* analysis) {
  int capacity = 0;
  // The base cube's call takes the array and resets the count, and later calls for the analyses
  // append to it. Called for an analysis first, with no array yet, the cube is still built but its
  // record is not kept.
  if (!analysis) {
    if (cube_records_room(con, output, &capacity) != 0) return 1;
  } else {
    capacity = output->cubes ? analysis_count(con->exec) + 1 : 0;
  }
  return build_cube(con, output, analysis, capacity);
}

int create_cubes(RSKCON* con, RSKOUT* output) {
  RSKEXEC* x = con ? con->exec : nullptr;
  // Nothing to do is not an error: a failed run, one without an aggregation or one that did not
  // ask for cubes also answers 0.
  if (!output || !x || x->failure || !x->layout || !x->layout->aggregation) return 0;
  if (con->options->records[1].cube == 0) return 0;
  auto started = std::chrono::steady_clock::now();
  int capacity = 0;
  if (cube_records_room(con, output, &capacity) != 0) return 0;
  // Built before the analyses, as it creates the default directory and the drill-through table
  // that scenario cubes refer to. The results are not looked at, so one cube's failure does not
  // keep the others from being built.
  build_cube(con, output, nullptr, capacity);
  for (AnalysisProcessing* a = x->layout->head; a; a = a->next)
    if (!a->failed) build_cube(con, output, a, capacity);
  if (!con->no_timer) {
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (seconds < 0) seconds = 0;
    // Splits the time for the message: 135.5 seconds are reported as 2 minutes and 15.5 seconds.
    long minutes = static_cast<long>(std::floor(seconds / 60.0));
    xpmlog(598, 7809, minutes, seconds - 60.0 * static_cast<double>(minutes));
  }
  return 0;
}

}  // namespace qor
