// List-method helpers on portfolios that need no component state: the delta-gamma and cash-flow
// sublists of the current instrument, the variables a portfolio data set of each format must or
// may carry, and the distinct values of a variable in a portfolio file.
#pragma once

namespace qor {

struct RSKCLS;
struct RSKCON;
struct RSKVAR;
struct SLIST;
struct SLPOOL;

// Fills list with the current instrument's quadratic value held by var: DIMENSION, MAX,
// BASEVALUE, NAMES, CENTERS, DELTAS and GAMMAS (the lower triangle row by row). 0, or 1 when an
// item cannot be added or a list cannot be made (598/113).
[[nodiscard]] int add_delta_gamma(RSKCON* con, SLPOOL* pool, RSKVAR* var, SLIST* list, const char* caller,
                    int caller_length);
// Fills list with the current instrument's cash flows held by var: DIMENSION, MAX, BASEVALUE,
// CURRENCIES, DATES and VALUES. 0, or 1 as add_delta_gamma.
[[nodiscard]] int add_cash_flow(RSKCON* con, SLPOOL* pool, RSKVAR* var, SLIST* list, const char* caller,
                  int caller_length);

// Which variables of a portfolio data set format are listed.
enum PdsSelection { kPdsRequired = 1, kPdsOptional = 2, kPdsBoth = 3 };

// The three lists of GetVarsInPds: numeric variables, character variables, all of them.
struct PdsLists {
  SLIST* num;
  SLIST* chr;
  SLIST* all;
};

// Adds a variable's name to all, and to num (storage numeric) or chr (character or currency
// text), each list kept in ascending order of name without duplicates. Null: nothing. Each
// answers the number of insertions that failed (0 when every name went in).
[[nodiscard]] int add_one_var(const RSKVAR* var, const PdsLists& lists);
// The variables of the four formats (type may be null: no instrument type given).
[[nodiscard]] int simple_ds_vars(RSKCON* con, RSKCLS* type, int selection, const PdsLists& lists);
[[nodiscard]] int cashflows_ds_vars(RSKCON* con, RSKCLS* type, int selection,
                                    const PdsLists& lists);
[[nodiscard]] int dg_ds_vars(RSKCON* con, RSKCLS* type, int selection, const PdsLists& lists);
[[nodiscard]] int sparse_ds_vars(RSKCON* con, RSKCLS* type, int selection, const PdsLists& lists);
// The variables of the format of that code (1 Simple, 2 Sparse, 3 Cash_Flow, else Quadratic).
[[nodiscard]] int pds_format_vars(RSKCON* con, int format, RSKCLS* type, int selection,
                                  const PdsLists& lists);

// Adds to list the values of the variable named var_name over the instruments of the portfolio
// file named file_name: numbers without missing values and texts without trailing blanks and
// without empty ones, in ascending order, each once. Instruments whose type has no such
// variable are skipped. 0, or 1 (no such file or variable, the file cannot be opened, a read
// fault, an unknown storage type). The working memory is given back and the file closed.
[[nodiscard]] int get_value(RSKCON* con, const char* file_name, int file_length, const char* var_name,
              int var_length, SLIST* list);

}  // namespace qor
