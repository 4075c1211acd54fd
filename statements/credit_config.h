// The counterparty and mitigation containers of a run context as the statements fill them:
// creating a container with its system variables, and registering configuration variables and
// types. DECLARE registers the variables of its counterparty and mitigation groups here; the
// COUNTERPARTY and MITIGATION statements register their types.
#pragma once

namespace qor {

struct RSKCON;
struct RSKVAR;
struct hash_table;
struct cptytype;
struct mittype;

// Data-type kinds and variable kinds of the two configurations.
constexpr int kCptyTypeKind = 8, kMitTypeKind = 9;
constexpr int kCptyVarKind = 11, kMitVarKind = 12;

// Whether the run context holds a valid counterparty (mitigation) container.
bool cpty_con_valid(const RSKCON* con);
bool mit_con_valid(const RSKCON* con);

// Creates the container when it is not valid (or grows its variable table by n) and adds its
// system variables; 0, or 1 when memory is short (598/318 for the system-variable table).
[[nodiscard]] int initialize_cpty_con(RSKCON* con, int n);
[[nodiscard]] int initialize_mit_con(RSKCON* con, int n);

// Defines every named system variable that the variable table lacks as an engine variable of
// var_kind (input: "CHAR" and "VAR"; output: "NUM" and "COMPUTED"), registers it and enters it
// in the system-variable table. A name that cannot be defined is reported and skipped; 0.
int con_add_in_sys_vars(RSKCON* con, hash_table* variables, hash_table* system_variables,
                        int type_kind, int var_kind, const char* const* names, int count);
int con_add_out_sys_vars(RSKCON* con, hash_table* variables, hash_table* system_variables,
                         int type_kind, int var_kind, const char* const* names, int count);

// Registers one configuration variable for the engine variable var. Name and kind word are
// upper-cased in place; the configuration keeps copies of name and label in the environment
// pool. The kind word gives the input kind ("VAR" 1, "NAME" 2, any other 0: computed) and
// data_type the storage code. A name already registered is reported (598/7755) and kept: 0.
// 1 for a missing pool, variable or variable table, or when memory is short.
[[nodiscard]] int con_add_cpty_var(RSKCON* con, char* name, char* label, char* kind_word,
                                   int data_type, RSKVAR* var);
[[nodiscard]] int con_add_mit_var(RSKCON* con, char* name, char* label, char* kind_word,
                                  int data_type, RSKVAR* var);

// Registers a type under its name, replacing a type of that name; the insert's result.
[[nodiscard]] int con_add_cpty_type(RSKCON* con, cptytype* type);
[[nodiscard]] int con_add_mit_type(RSKCON* con, mittype* type);

// 1 when the name (at most 32 characters, compared upper-cased) is a system variable of that
// configuration, else 0.
int cpty_system_variable(int length, const char* name);
int mit_system_variable(int length, const char* name);

// The storage code of an engine data type code, and the input kind of a kind word.
int credit_storage_code(int data_type);
int credit_input_kind(const char* kind_word);

}  // namespace qor
