// The model entry: up to five members under one catalog entry (SOURCE the equations, MODEL the
// program as the compiler stores it, MODSPEC or MODPARMS the model list, MODOUT the fit
// output), and the reader of a fitted specification that checks its version, counts and sizes.
#pragma once
#include <string>
#include <vector>

#include "host/lists.h"

namespace qor::platform::models {

constexpr int kMessageSet = 235;
constexpr int kResultsVersion = 1;

// A member's full name: library.catalog.entry.type (type 8 characters, blank padded).
struct EntryName {
  std::string library, catalog, entry, type;
  std::string full() const;  // library.catalog.entry.type, type without trailing blanks
};
// Parses lib.cat.entry[.type] (default type when absent), or cat.entry.type when the third
// part is a model member type (library WORK). Names are upper-cased. false on a bad name.
[[nodiscard]] bool parse_entry_name(const std::string& text, const std::string& default_type,
                                    EntryName* out);
bool is_model_member_type(const std::string& type);
std::string padded_type(const std::string& type);

// A data set name lib.mem (a one-level name is in WORK), upper-cased; false when malformed.
[[nodiscard]] bool split_data_name(const std::string& text, std::string* lib, std::string* mem);

// SOURCE member: the equations' lines.
[[nodiscard]] bool read_source(const EntryName& name, std::vector<std::string>* lines);
// The equations of a model program (its MODEL member, statements split at ';'). false when the
// member cannot be read (*failed 0) or equation *failed (1-based) does not parse (*err).
struct Equation;
struct SyntaxError;
[[nodiscard]] bool read_model_equations(const EntryName& program, std::vector<Equation>* out,
                                        int* failed, SyntaxError* err);
// The same from the program's source lines (the lines a compile run was given).
[[nodiscard]] bool parse_model_equations(const std::vector<std::string>& lines,
                                         std::vector<Equation>* out, int* failed, SyntaxError* err);

// A specification member (MODSPEC, MODPARMS, MODOUT): its saved list into list (emptied
// first). false when missing or unreadable.
[[nodiscard]] bool read_parms_member(const EntryName& name, SLIST* list);

// The members PROC QMODEL writes in one transaction: the SOURCE lines and the model
// list (MODPARMS); 0 or a host status code (nothing is changed on failure).
[[nodiscard]] int write_members(const EntryName& source, const std::vector<std::string>& lines,
                                const EntryName& parms, const SLIST* list,
                                const std::string& description);

// Sublists: the item of that name in a list, or null; made (empty, appended) when missing and
// make is set.
SLIST* sublist(SLIST* list, const char* name, bool make = false);
std::vector<std::string> item_names(const SLIST* list);
std::string text_item(const SLIST* list, const char* name);

// A fitted model as its MODSPEC.RESULTS holds it, checked.
struct ParmEstimate {
  std::string parameter, equation;
  double estimate = 0, stderr_ = 0, t = 0, probt = 0;
};
struct EquationFit {
  std::string equation;
  double df = 0, sse = 0, mse = 0, rsq = 0;
  std::vector<std::string> names;  // its parameters
  std::vector<double> cov;         // packed lower triangle of their covariance
};
struct StatementResult {
  std::string name, text;
  double a = 0, b = 0, c = 0, d = 0;  // TESTS: df, statistic, p; ESTIMATES: value, se, t, p
};
struct FittedModel {
  double nobs = 0, first = 0, last = 0;
  std::vector<ParmEstimate> parms;
  std::vector<EquationFit> equations;
  std::vector<StatementResult> tests, estimates;
  std::vector<std::string> sigma_names;
  std::vector<double> sigma;  // packed lower triangle
};
// Reads MODSPEC.RESULTS of a model list (first item MODSPEC). 0, or the number of the
// message (set 235) that says what is wrong: not fitted, another version, counts or sizes that
// do not agree.
int read_results(const SLIST* list, FittedModel* out);

}  // namespace qor::platform::models
