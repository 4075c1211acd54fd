// The declaration of one output data set's columns as the catalogue rows and the column
// families share it: the column being declared, the state of the definition and the steps
// that label, format and hand a column to the host's variable list.
#pragma once
#include <string>
#include <vector>

#include "results/output_columns.h"

namespace qor::output_columns {

// Format switches: a fixed format, or one of the run's format options.
enum Fmt : int { kFmtNone, kFmtFixed, kFmtValue, kFmtNumeric, kFmtPercent, kFmtDate,
                 kFmtDatetime, kFmtTime, kFmtCfNote };

// One column being declared.
struct Column {
  std::string name;
  int type;
  int length;
  std::string label;
  char format[33];
  int width, decimals;
  int role;
  void* value;
};

// The state of one definition: the descriptor, its cube roles and the names declared.
struct Definition {
  RSKCON* con;
  OutputRunState* state;
  RSKOUTD* d;
  int r0, r1;
  std::vector<std::string> declared;
  int rc = 0;
};

// The text of message 598/n; empty when the catalogue has none.
std::string message_text(int number);
// The label of a column: message 598/n, and for -n the reporting currency after it when the
// text leaves room for it; label 0 takes text.
std::string column_label(const OutputRunState* s, int label, const char* text);
// The format of one of the run's format options (fmt from kFmtValue on).
void option_format(RSKCON* con, int fmt, char* name, int* width, int* decimals);
// True when the data set has a column of that name already.
bool declared(const Definition& def, const std::string& name);
// Declares one column: skipped when the data set has one of that name already.
void add_variable(Definition& def, Column c);
// A numeric column with one of the run's format options.
void add_numeric(Definition& def, std::string name, std::string label, int fmt, double* value);

// The families of columns built from the run and the environment.
void add_class_vars(Definition& def);
void add_inst_vars(Definition& def);
void add_value_row_measures(Definition& def);
void add_inst_stat_vars(Definition& def);
void add_date_factor(Definition& def);
void add_risk_factor_vars(Definition& def);
void add_risk_factor_vars1(Definition& def);
void add_sim_dep_vars(Definition& def, bool all_summary, bool at_risk, int state_dependent);
void add_cf_items(Definition& def);
// True when name is a class variable of the run's aggregation.
bool is_class_variable(const Definition& def, const char* name, int length);

}  // namespace qor::output_columns
