// Generated views of a run's outputs and the readers of generated data sets: the view STATES
// over the market-state data sets, the views ALLPRICE and ALLCASHFLOW over the price data
// sets, the merge of split market states, and the reader with which a later run reads market
// states back. Every view is program text handed line by line to code submission; every name
// that goes into that text is checked as a name first.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qor {

struct RSKCON;
struct RSKOUT;
struct RSKVAR;
struct XODS;
struct XVSEL;

// ---- Readers of generated data sets ----

// One reader of a generated data set or view, with the values bound to it.
struct GeneratedDatasetReader {
  unsigned char open, end, error;
  XODS* dataset;
  XVSEL* record;  // the variable binding
  char libref[8];  // blank padded
  std::int16_t member_length;
  char member[32];
  unsigned char view;  // the member is a view ("DATAVIEW"), else a data set ("DATASET ")
  // The open request as it was made: the library reference upper-cased, the member name and
  // the member type.
  char request_libref[8];
  char request_member[32];
  char request_memtype[8];
  // Values of the price readers: the position reader's instrument number, ID and type, the
  // value reader's state and instrument numbers, and the flag of a record read but not yet
  // consumed.
  double inst_number, state_number;
  char inst_id[32], inst_type[32];
  unsigned char held;
};

// The readers of one analysis part of a price input: positions and values.
struct RSKGDS {
  GeneratedDatasetReader position;
  GeneratedDatasetReader value;
};

// Opens the reader's member (libref, member, view flag set by the caller) for input; 0, or
// 99 after the host's text when the open fails (the error flag is then set).
[[nodiscard]] int rskgdso(RSKCON* con, GeneratedDatasetReader* reader);
// Releases the bindings (1 on failure) and closes the data set (2 on failure); 0.
[[nodiscard]] int rskgdsc(RSKCON* con, GeneratedDatasetReader* reader);

// The market-state reader of a run and the fields it fills, kept in the execution block.
struct MarketStateReader {
  GeneratedDatasetReader reader;
  double analysis_number, analysis_part, state_number;
  char name[32], name2[32];
  double simulation_replication, simulation_case, simulation_time;
  double date;
  // The state number of the row read last, to pass over a state's row read before.
  double last_state;
  unsigned char has_last;
  // The extra state columns found in the data set, in the order of the run's list, and
  // their values.
  std::int32_t extra_count;
  double extra_values[16];
  // The positions of the element columns of the separate-column risk factors.
  std::int32_t* element_positions;
  std::int32_t element_count;
};

// ---- What a generated view reads of the run ----

enum ViewNameColumns : int { kViewNoNames = 0, kViewName = 1, kViewNameAndName2 = 2 };

struct ViewSettings {
  std::string libref;          // the output object's library
  int names = kViewNoNames;    // Name / Name2 columns (SENS, PARTIALDUR, PLSURF; PLCURVE)
  bool join_names = false;     // SENS or PARTIALDUR: the analysis records join on the names
  bool classification = false;  // states carry a simulation classification
  bool simulation = false;
  bool datetime = false;
  bool exposure = false;
  bool current_exposure = false;  // the run has a current-exposure analysis
  bool debug = false;             // NOTES and SOURCE on while the generated code runs
  std::string value_format = "COMMA";  // FMTVALUE
  int value_width = 16, value_decimals = 2;
  std::string date_variable = "_date_";
  std::vector<std::string> state_columns;  // the market-variable columns of STATES
  std::vector<std::string> class_columns;  // the aggregation's class variables for ALLPRICE
  std::vector<std::string> price_columns;  // the price-output variables for ALLPRICE
  std::vector<std::string> extra_state_columns;  // optional columns of the state reader
};

struct OutputRunState;
// The Name columns that the state and analysis records of the run carry: both when SENS,
// PARTIALDUR or PLSURF is requested, Name alone for PLCURVE, else none.
int name_columns(OutputRunState* state);

// Settings of the run context: the output object's library, the run's flags and requested
// kinds, FMTVALUE, and the market-variable columns of the environment.
ViewSettings view_settings(RSKCON* con, const RSKOUT* output);

// The STATES columns of one market variable: none, its name, or "name_i" for every element
// of an array with separate columns. all_variables lists internal variables too.
std::vector<std::string> state_columns_of(const RSKVAR* v, bool all_variables);
// The ALLPRICE class columns of an aggregation's class variables (in key order from head):
// the instrument variables, ALtype and NettingSetID.
struct AggregationClassNode;
std::vector<std::string> allprice_class_columns(const AggregationClassNode* head);
// True for an array whose elements are columns of their own ("name_1", "name_2", ...).
bool separate_columns(const RSKVAR* v);

// A blank-padded (or NUL-ended) field of the given room as text, without trailing blanks.
std::string trimmed_field(const char* field, std::size_t length);

// ---- Generated code ----

// One line of generated code and whether it runs everything handed over since the last run.
struct GeneratedLine {
  std::string text;
  bool run;
};

// A generated program, or the name that was refused (and no lines).
struct GeneratedCode {
  std::vector<GeneratedLine> lines;
  std::string refused;
  bool ok() const { return refused.empty(); }
};

// Assembles one generated program: the fixed first line that runs by itself, then the lines
// added; names are checked as they are added, and the first one refused is kept (the program
// is then dropped whole).
class CodeWriter {
 public:
  CodeWriter();
  // A name of at most max characters as it goes into the text; empty when refused.
  std::string name(const std::string& text, std::size_t max = 32);
  void line(const std::string& text, bool run = false) { code_.lines.push_back({text, run}); }
  GeneratedCode take();

 private:
  GeneratedCode code_;
};

// The four lines that set the first analysis number of a part data set to value ("0." while
// a merge runs, ". " after it), the last running the queue.
void first_analysis_number(CodeWriter& w, const std::string& member, const char* value);

// The view STATES (name view) over view_a and view_v.
GeneratedCode states_view_code(const ViewSettings& s, const std::string& view);
// The merge of the n state parts of library in into states_v and states_a of s.libref.
GeneratedCode states_merge_code(const ViewSettings& s, const std::string& in, int n);
// The view ALLPRICE (name view) over view_p, view_v, view_a and view_s.
GeneratedCode allprice_view_code(const ViewSettings& s, const std::string& view);
// The view ALLCASHFLOW<suffix> over ALLPRICE<suffix> and CASHFLOW<suffix>.
GeneratedCode allcashflow_view_code(const ViewSettings& s, const std::string& suffix);

// Hands the lines to the run context's code submission, with NOTES and SOURCE as s.debug
// says; with a refused name logs 598/3617 and submits nothing. 0, or 1 for a refused name.
[[nodiscard]] int submit_generated(RSKCON* con, const GeneratedCode& code, bool debug);

// ---- The routines the run calls ----

// Defines the view STATES (or STATES_a_A) in the output object's library; 0, or 1 when a
// name is refused.
[[nodiscard]] int create_states(RSKCON* con, RSKOUT* output, const char* view, int length);
// Merges the state parts of the run request's market-state library into the library of the
// run's output object, which then becomes the market-state library; 0 (1 for a refused name).
[[nodiscard]] int create_states_v(RSKCON* con, RSKOUT* output);
// Defines the view ALLPRICE (or its split name) in the output object's library.
[[nodiscard]] int create_values(RSKCON* con, RSKOUT* output, const char* view, int length);
// Defines the view ALLCASHFLOW with the name suffix of a split run.
[[nodiscard]] int create_all_cfs(RSKCON* con, RSKOUT* output, const char* suffix, int length);

// Defines the generated view of an output kind under its member name: STATES, ALLPRICE or
// ALLCASHFLOW (with the suffix its name carries); other kinds define none here. 0, or 1 when
// a name is refused.
[[nodiscard]] int define_generated_view(RSKCON* con, RSKOUT* output, int kind, const char* name, int length);

// Opens the market-state reader on STATES (or STATES_a_A) of the market-state library:
// 0, 1 when it cannot be opened, 2 when its bindings cannot be set up.
[[nodiscard]] int rskgdso_ms(RSKCON* con);
// Binds the market-state reader's columns; 0, 1 on a missing column or host failure, 99
// when the element positions cannot be had.
[[nodiscard]] int setup_gds_ms(RSKCON* con);
// Closes the market-state reader (rskgdsc's result).
[[nodiscard]] int rskgdsc_ms(RSKCON* con);
// Reads the next row of the market-state reader into its bound fields and the risk factors:
// 0, 1 at the end of the data (the end flag is set) or when no reader is open, or the host's
// code of a failed read (logged, the error flag set).
[[nodiscard]] int rskgdsr_ms(RSKCON* con);

}  // namespace qor
