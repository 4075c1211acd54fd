// List-method helpers over the environment's variables that need no component state: the
// text of a name with its label at column 21, filing a variable into its group's sublist, the
// empty role sublists of a role table and the role keywords of reference and system variables.
#pragma once
#include <functional>
#include <string>

namespace qor {

struct RSKCON;
struct RSKVAR;
struct RoleEntry;
struct SLIST;
struct SLPOOL;

// Calls f for each variable of the environment's variable table in its kept order: each symbol
// whose name is its variable's own (other names of a variable are not walked twice).
void for_each_variable(RSKCON* con, const std::function<void(RSKVAR*)>& f);

// The name, and when a label is given the label starting at column 21: the name padded with
// blanks to 20 characters, or followed by two blanks when it is longer than 18.
std::string label_column_text(const std::string& name, const std::string& label);

// Files var in family: the sublist named after its group (made and appended under that name
// when missing; no group is the empty name) receives a text item named by the variable whose
// value is label_column_text of its name and label; the group's name then goes into groups in
// ascending order, once. 0, or 1 when a list or an item cannot be made.
[[nodiscard]] int findGroup(SLPOOL* pool, SLIST* family, SLIST* groups, const RSKVAR* var);

// Appends to list one empty sublist per listed entry of the role table of a variable kind
// (the table's first entry skipped), each named by the role's keyword. 0, or 1.
[[nodiscard]] int create_list_by_roles(RSKCON* con, SLPOOL* pool, SLIST* list, int kind);

// The listed reference-role entry of that code (the table's first entry when none has it).
const RoleEntry* get_reference_role(RSKCON* con, int role);
// The listed system-role entry of that code (the table's first entry when none has it).
const RoleEntry* get_system_role(RSKCON* con, int role);

// The position of the first item of list named name (compared exactly, "" for an unnamed
// item); 0 when there is none.
int item_named(const SLIST* list, const std::string& name);

// The family sublists of the lists of variables by group and by role, in their order (the list
// by role leaves out GROUPS).
enum VariableFamily {
  kVfTransfield,
  kVfRfvar,
  kVfRfcurve,
  kVfReference,
  kVfSystem,
  kVfOutput,
  kVfGroups,
  kVfStvar,
  kVfProjvar,
  kVariableFamilies
};
// The family a variable is filed under by group: risk factors under RFCURVE (arrays) or RFVAR,
// instrument variables (and counterparty variables when counterparty is set) under TRANSFIELD,
// and so on. kVfNone for a variable the lists leave out (lagged risk factors, parameter
// matrices, the engine's internal references), kVfBadKind for a kind that has no family.
constexpr int kVfNone = -1, kVfBadKind = -2;
// The variable family of a variable (kVfNone for an internal one, kVfBadKind for none that
// fits): a value.
int group_family(const RSKVAR* var, bool counterparty);

// Appends the template of a new variable: OBJTYPE "VARIABLE", then KIND, NAME, LABEL, TYPE,
// ROLE, FORMAT (empty texts), LENGTH 1, DIMENSION 0, DROP 0, CURRENCY, FROMCUR (empty),
// MATURITY missing, MUNIT, MLEVEL, REFNAME1, REFNAME2, CATEGORY (empty), SCALE 0 and QORNAME
// (empty). 0, or nonzero at the first item that cannot be appended.
[[nodiscard]] int append_variable_template(SLIST* list);

// Appends the variables an instrument type may hold (those of the instrument-table mark) and
// the system variables InstType and InstID, in the variable table's order: each an item named
// by the label of its data type whose text is the name in 40 characters followed by the name.
// 0, or 1 when an item could not be appended (the others are appended).
[[nodiscard]] int list_type_variables(RSKCON* con, SLIST* list);

}  // namespace qor
