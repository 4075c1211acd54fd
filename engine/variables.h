// Variables of the environment: the definition request and its checks, lookups by name in
// the variable table, an instrument type's table and the run's risk-factor table, current
// values, reference pairs and categories of risk factors, marking rates as used, deletion.
#pragma once

#include "engine/names.h"
#include "engine/rskvar.h"

namespace qor {

struct RSKCON;
struct RSKCLS;

// A variable definition request. Texts are counted (length and pointer); an empty text is
// "none". Read only, except that role COMPUTED rewrites the kind to OUTPUT.
struct RSKVARDEF {
  NameHead name;
  NameHead label;
  int data_type;
  int length;  // 0 or less: the type's default
  int kind;
  int role;
  NameHead group;
  int drop;
  int no_fx, no_holding, no_short;  // counts: positive sets the flag
  int post_pricing;
  NameHead format;
  NameHead currency;
  NameHead from_currency;
  double maturity;  // missing for none
  int maturity_unit;
  NameHead ref_name1, ref_name2;
  double scale;  // missing for none
  NameHead lag_grid;
  int measurement;
  int rollup, comptype;
  RSKENV* env;  // the defining environment
};

// A request with every field empty: maturity and scale missing.
RSKVARDEF empty_request();

// Rate classes of a risk-factor role: 1 or 0, values, so they are not nodiscard.
int is_ir_rate(int role);
int is_fx_rate(int role);
int is_future_rate(int role);
int is_volatility(int role);

RSKVAR* rskvar(RSKCON* con, const NameHead* name);
RSKVAR* rskvc(RSKCON* con, RSKCLS* type, const NameHead* name);
VariableListNode* rskvf(RSKCON* con, const NameHead* name);
// Defines (or redefines) a variable; 0 with *out set, else the number of refusals.
[[nodiscard]] int rskvard(RSKCON* con, RSKVAR** out, RSKVARDEF* def);
// The definition proper, without the reserved-name and "_cashflow_" refusals.
[[nodiscard]] int define_variable(RSKCON* con, RSKVAR** out, RSKVARDEF* def);
// Sets a character variable's value, blank padded; 0, so it is not nodiscard.
int rskvarc(RSKCON* con, RSKVAR* var, const char* text, int length);
void rskvarn(RSKCON* con, RSKVAR* var, double number);
[[nodiscard]] int rskvara(RSKCON* con, RSKVAR* var, const NameHead* referenced,
                          const NameHead* key);
[[nodiscard]] int rskvarb(RSKCON* con, RSKVAR* var, const NameHead* category);
void rskvarf(RSKCON* con, RSKVAR* var);
[[nodiscard]] int rskvarm(RSKCON* con, RSKVAR* var);
// Clears a variable's lists, array vectors and properties.
void rskvafc(RSKCON* con, RSKVAR* var);
// A zeroed variable of that name, entered in the variable table and appended to the
// definition order; null when memory runs out.
RSKVAR* new_variable(RSKCON* con, const NameHead* name);
// Removes a variable from the table and the definition order and frees it, changing no flag.
void remove_variable(RSKCON* con, RSKVAR* var);

// Format parsing into the variable's format fields; 0, or 1 when the format is unknown.
[[nodiscard]] int load_fmt(RSKCON* con, RSKVAR* var, const char* text, int length);
// The kind rules; each returns its number of refusals.
[[nodiscard]] int check_system_var(RSKCON* con, RSKVAR* var);
[[nodiscard]] int check_instrument_var(RSKCON* con, RSKVAR* var);
[[nodiscard]] int check_cpty_var(RSKCON* con, RSKVAR* var);
[[nodiscard]] int check_reference_var(RSKCON* con, RSKVAR* var);
[[nodiscard]] int check_risk_factor_var(RSKCON* con, RSKVAR* var);
// The currency of a counted text into code and entry; 0, or 1 for an unknown code.
[[nodiscard]] int get_currency(RSKCON* con, const NameHead* text, const RSKVAR* var, char* code,
                               RSKCUR** entry);

// The label texts of codes, for messages.
struct CodeText {
  int length;
  const char* text;
};
CodeText kind_label(RSKCON* con, int kind);
CodeText type_label(RSKCON* con, int type);
CodeText role_label(RSKCON* con, int role);

}  // namespace qor
