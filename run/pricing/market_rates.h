// Market rates of a run in the base case: opening and closing the market data readers,
// preparing the market state vectors, computing the base-case state and printing a state's
// rates; the GETRATES statement (rskrate), which writes the base-case rates as one MKTRATES
// observation. Also the steps that PRICE and GETRATES share: the default base date and the
// output object of a base-case statement.
#pragma once
#include <cstdint>

namespace qor {

struct RSKCON;
struct RSKOBJF;
struct RSKOUT;
struct NameHead;
struct NameListNode;

// Opens the current-values, standard-deviation and (when lagged factors take history)
// time-series readers of the run's sources: current values missing 2 (598/2405), volatility
// missing 1, time series missing 2 (598/2408); any other failure of a reader adds 99.
[[nodiscard]] int rskrato(RSKCON* con);
// Resets market state vector copy 0 and the risk-factor values to their start values, then
// copies copy 0 into copies 1 and 2; 0.
int rskrati(RSKCON* con);
// Computes the base-case market state into copy 0 and copies it into copy 1; 0, or the failing
// step's code after 598/1321.
[[nodiscard]] int rskratx(RSKCON* con);
// Prints the rates of the current state.
void rskratp(RSKCON* con, std::int64_t state);
// Closes the current-values and volatility readers that are open.
void rskratc(RSKCON* con);

// The GETRATES statement; 0 or a failure code.
[[nodiscard]] int rskrate(RSKCON* con, NameListNode* transformations, NameListNode* methods,
            NameListNode* sources, double date, const NameHead* output_name,
            const NameHead* output_path, const char* libref);

// ---- Steps that PRICE and GETRATES share ----

// The risk factors (variables of kind factor) of the run's lists.
int risk_factor_count(RSKCON* con);
// The same without the run's date variable _date_ (a factor the system declares): the risk
// factors the environment declares, as the run's log counts them.
int declared_risk_factor_count(RSKCON* con);
// The base date of a statement: the given date, else today, or 1 January 2000 under option
// NODATE; it becomes the run's base and current date and the date variable's value.
double set_base_date(RSKCON* con, double date);

// The output object of a base-case statement, as it is defined, opened and saved.
struct BaseCaseOutput {
  RSKOBJF* object;  // defined: saved into the environment at the end
  RSKOUT* output;   // opened: its data sets are closed at the end
};

// Defines and opens the output object of a statement: a libref (upper-cased) gives path and
// name from its library's path (670/1179 when not assigned, 670/1180 with `statement` when a
// name or path was also given); a missing name becomes default_name. The object records the
// project name, the libref and the write flag and becomes the run's current output. Messages:
// define_message (output name, file name when given), open_message (object name). 0 or 1.
[[nodiscard]] int open_base_case_output(RSKCON* con, BaseCaseOutput* out, const NameHead* name,
                          const NameHead* path, const char* libref, const char* default_name,
                          const char* project_name, const char* statement, int define_message,
                          int open_message, const NameHead* file_name);
// Closes the output's data sets and saves the object into the environment; 0, or 1 after
// save_message (object name, then file name when given).
[[nodiscard]] int close_base_case_output(RSKCON* con, BaseCaseOutput* out, int save_message,
                           const NameHead* file_name);
// Makes the run's output state (the output observation record and descriptors) when it has
// none; 0, or 1 when it cannot be allocated.
[[nodiscard]] int prepare_output_state(RSKCON* con);

}  // namespace qor
