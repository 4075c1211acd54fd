// OLAP cubes of a run (output option CUBE): at the end of a project run that aggregated over a
// cross-classification, the engine writes a program that splits the run's aggregated output
// data sets into one table per crossing, prepares a drill-through table, registers the tables
// in a metadata library and defines the cube with PROC OLAP; the program is submitted through
// the run's code submission, and each cube is recorded in the result output object (its CUBE
// list). One cube is built for the run as a whole (the base cube) and one for each simulation,
// scenario or mark-to-market analysis.
//
// The generation reads a CubeSpec, a plain description of the run and the cube, so that the
// text can be produced (and checked) without a run; create_cube fills the spec from the run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "results/generated_views.h"

namespace qor {

struct RSKCON;
struct RSKOUT;
struct AnalysisProcessing;

// Cube kinds.
constexpr int kCubeBase = 0;
constexpr int kCubeSimulation = 1;
constexpr int kCubeScenario = 3;  // scenario or mark-to-market
constexpr int kCubeNone = -1;

struct CubeClassVariable {
  std::string name;
  bool character = true;
};

struct CubeHierarchyVariable {
  std::string name;
  bool cross = false;  // may change places with the variable before it
};

// What the generation of one cube reads.
struct CubeSpec {
  int kind = kCubeBase;
  int analysis = 0;  // the analysis number (0 for the base cube)
  std::string project;
  // The run's aggregation: class variables in key order, the crossing masks in page order,
  // the masks of the base crossings; the cross-classification's hierarchies.
  std::vector<CubeClassVariable> classes;
  std::vector<std::uint32_t> crossings;
  std::vector<std::uint32_t> base_crossings;
  std::vector<std::vector<CubeHierarchyVariable>> hierarchies;
  // The base-case output variables written to the outputs (base cube).
  std::vector<std::string> outvars;
  // The analysis (kinds 1 and 3): its first output variable, the V, D and S flags, the counts
  // the simulation drill-through table repeats its rows by, the profit-and-loss type and the
  // output variables of exposure type.
  std::string outvar;
  bool v = false, d = false, s = false;
  int outvar_count = 0, horizons = 0, cases = 0;
  bool pl_type = false;
  std::vector<std::string> exposure_outvars;
  // A simulation's one horizon: the run date-time advanced by it in the analysis's interval
  // (the cube record's date); missing otherwise.
  double horizon_date = 0;
  // A simulation's horizons: the value date of each, as the rows carry it in _date_.
  std::vector<double> horizon_dates;
  // The result output object.
  std::string result_libref;
  std::string result_directory;
  // SUMMARY holds the exposure columns (EXPOSURE, EXPNONET): only when the run asked for
  // exposures. The base cube measures them only then.
  bool exposure = true;
  // Output options; an empty text is an option not given.
  bool instvals = false, valuestats = false, evtstats = false, debug = false;
  std::string value_format;  // FMTVALUE as name, width and decimals: "COMMA18.2"
  std::string im_folder, cube_path, olap_schema, olap_host, metalib, metaref, auth_domain,
      datalib, cube_name;
  // Host options for the cube record's properties.
  std::string metaserver, metarepository, metaport, metauser;
};

// The record of a cube in the result output object.
struct CubeRecord {
  std::string name, kind, properties, variable;
  double date = 0;
  std::vector<double> dates;  // a simulation's horizon dates
};

// The generated program of one cube: the pieces in order, each with whether it runs what was
// queued up to it; the first name or text refused (then no pieces); the cube record; the
// default cube directory to make first (base cube, empty when none).
struct CubeCode {
  std::vector<GeneratedLine> pieces;
  std::string refused;
  CubeRecord record;
  std::string make_directory;
  bool ok() const { return refused.empty(); }
  std::string text() const;  // the pieces joined, one line each
};

// The program of one cube.
CubeCode generate_cube_code(const CubeSpec& spec);

// Naming format of the hierarchies: 1, 2 or 3 from the class variables' names.
int hierarchy_naming_format(const std::vector<CubeClassVariable>& classes);
// The HIERARCHY statements of the cross-classification (the orders of every CROSS group in
// factorial order), and their names.
std::vector<std::string> hierarchy_statements(const CubeSpec& spec, int format,
                                              std::vector<std::string>* names);
// The (level prefix, WHERE suffix) pairs of the aggregation statements of a cube.
std::vector<std::pair<std::string, std::string>> aggregation_forms(const CubeSpec& spec);

// Fills the spec of a cube from the run: analysis null for the base cube. False when the run
// gives no cube for it (kind -1).
bool cube_spec_of(RSKCON* con, RSKOUT* output, AnalysisProcessing* analysis, CubeSpec* spec);

// One cube: generates and submits its program and records it in the output; 0, or 1 when the
// cube record could not be saved. A refused name gives 598/3617 and no program.
[[nodiscard]] int create_cube(RSKCON* con, RSKOUT* output, AnalysisProcessing* analysis);

// The cubes of a run, called after the run when the CUBE output option is on: nothing for a
// failed run or a run without an aggregation; else the base cube and one per simulation,
// scenario or mark-to-market analysis, with 598/7809 under STIMER. 0.
[[nodiscard]] int create_cubes(RSKCON* con, RSKOUT* output);

}  // namespace qor
