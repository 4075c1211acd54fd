// What the analysis statements share: creating or re-using the named analysis, the evaluation
// date forms, perturbation types, the grid of a curve or surface factor, and the category and
// output-variable lists.
#pragma once
#include "host/procparse.h"

namespace qor {

struct RSKCON;
struct RSKOBJF;
struct RSKANL;
struct NameHead;

// Perturbation types.
constexpr int kPerturbValue = 1, kPerturbAbsolute = 2, kPerturbRelative = 3, kPerturbStd = 4;

// Stores the statement's access request and defines (or re-uses and clears) the analysis named
// by the statement's first item, with the DESC text. Null after 670/1089.
RSKOBJF* get_analysis(RSKCON* con, RSKSTMT* stmt);
// The common start of an analysis handler: get_analysis, then its record; null after a message
// (an internal error naming the handler when the record is missing).
RSKANL* start_analysis(RSKCON* con, RSKSTMT* stmt, RSKOBJF** object, const char* handler);

// Evaluation date of the form date or BASEDATE (mode_slot holds 0 for a date, 1 for BASEDATE).
void set_evaldate_a(const RSKSTMT* stmt, RSKANL* a, int date_slot, int mode_slot);
// Evaluation date of the form date, date-time, BASEDATE or (BASEDATE + n): mode 0 for a date
// or date-time, 1 for BASEDATE, 2 for the offset form. interval_code: the interval's type code
// (a date-time wins over a date only for an interval shorter than a day), 0 for none.
void set_evaldate_b(const RSKSTMT* stmt, RSKANL* a, int date_slot, int datetime_slot,
                    int offset_slot, int mode_slot, int interval_code);

// A perturbation type code 1 to 4: 0 (or missing) gives the default; a bad value is reported
// (670/1088) and gives 2.
int get_perturb_type(double value, int default_code);

// The four cells of a factor's grid, missing until set.
struct GridCells {
  double min, max, n, type;
};
void clear_grid(GridCells* grid);
// Stores one grid setting (code 1 MIN, 2 MAX, 3 N, 4 TYPE); a cell set twice is reported and
// the last value wins. 0, or 99 for an unknown code.
[[nodiscard]] int get_gridopt(RSKCON* con, double code, double value, GridCells* grid,
                              const NameHead* factor, const RSKANL* a);
// 0 when the grid can be used, else 1 after its messages.
[[nodiscard]] int check_gridopt(RSKCON* con, const GridCells& grid, const NameHead* factor,
                                const RSKANL* a);

// Reads the options of SIMULATION or POTEXP (potential_exposure 1), defines the analysis with
// the define service of its method and adds its categories and output variables. 0, the
// failing step's result (reported), 1 for a start after the end, 99 for an unknown method.
[[nodiscard]] int get_simulation_opts(RSKCON* con, RSKSTMT* stmt, RSKANL* a,
                                      int potential_exposure);

// Adds every name of a text list to the analysis's conditional (flag 0), marginal (1) or output
// variable (2) list; the largest result of rsasimb, 0 for an empty list.
[[nodiscard]] int setAnalysisCategories(RSKCON* con, RSKANL* a, const char* names, int length,
                                        int flag);
// The same over a statement's text-list slot.
[[nodiscard]] int set_categories(RSKCON* con, RSKANL* a, const RSKSTMT* stmt, int slot, int flag);

}  // namespace qor
