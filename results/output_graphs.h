// Tables and graphs of a run's results through the output delivery system: the efficient
// frontier of an optimisation (optplotd, optplotp) and the asset-liability gap graphs of a
// cash-flow gap analysis (graph_simplegap). The callers fill the records below from their run.
#pragma once
#include <cstdint>

namespace qor {

struct WOBOBJECT;

// A format option of the run (FMTDATE, FMTVALUE): name, width and decimals.
struct KpwFormat {
  char name[33];
  int width, decimals;
};

// One optimisation's frontier: what optplotd and optplotp read, and the objects they keep
// (the execution block's OptSum data object and its table).
struct FrontierPlot {
  WOBOBJECT* manager;            // the run context's output manager
  unsigned char output_switch;   // the run context's output switch: the table is not shown
  KpwFormat date_format, value_format;
  int objective;                 // the analysis's objective code, 1 to 6
  int axis_switch;               // 1: the Return and Risk columns exchange
  char analysis_name[32];        // blank-padded
  const double* date_field;      // the output record's date
  const double* objective_field; // the measure named by the objective's first text
  const double* constraint_field;  // the measure named by the second text
  WOBOBJECT* data;               // set by optplotd
  WOBOBJECT* table;              // set by optplotp
};

// Creates the OptSum data object of one optimisation. 0, or the negative KPW status after it
// is logged.
[[nodiscard]] int optplotd(int part_count, FrontierPlot* plot);
// Closes the OptSum data object, writes its table (captioned with the analysis and the case)
// and draws the efficient frontier graph of a simulation case (the Surface template for more
// than one case). 0, or the negative KPW status.
[[nodiscard]] int optplotp(FrontierPlot* plot, int simulation_case, int case_count);

// The run's gap graphs: where ALGAPS is and how it is grouped.
struct GapGraphRun {
  WOBOBJECT* manager;
  char libref[8];                  // the run's result output library, blank-padded
  const char* const* class_names;  // the aggregation's class variables, in order
  int class_count;
  int altype_class;                // position of the asset/liability type variable; -1: none
  char currency[3];                // the reporting currency
  int mode;                        // 1 gap graph, 2 cumulative gap graph, 3 both
  KpwFormat date_format, value_format;
};

// Draws the gap graphs from the closed ALGAPS data set: per BY group a table and the graphs
// the mode asks for. 0; 1 after a data set failure; or the negative KPW status.
[[nodiscard]] int graph_simplegap(const GapGraphRun* run);

}  // namespace qor
