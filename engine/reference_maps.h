// Reference maps: reference variables (kind 6) whose current value is a symbol table from a
// key to a risk factor or parameter matrix, rebuilt with the run's variable lists: the base
// maps of every factor by name, the maps named by reference pairs, and role maps by currency.
#pragma once

namespace qor {

struct RSKCON;
struct RSKVAR;
struct NameHead;

[[nodiscard]] int initRefMaps(RSKCON* con);
void clearRefTables(RSKCON* con);
// The internal reference variable of that name (an existing reference variable is used as
// it is); 0, or 1 after a message or on allocation failure.
[[nodiscard]] int addInternalRefVar(RSKCON* con, const NameHead* name, int size, int type,
                                    RSKVAR** out);
[[nodiscard]] int addOneMapKeyPair(RSKCON* con, RSKVAR* factor, const NameHead* map,
                                   const NameHead* key);
[[nodiscard]] int constructRefTable(RSKCON* con, RSKVAR* var);
[[nodiscard]] int addRiskFactorToMaps(RSKCON* con, RSKVAR* factor);
[[nodiscard]] int addV6RoleToMaps(RSKCON* con, RSKVAR* factor);
[[nodiscard]] int process_reference_var(RSKCON* con, RSKVAR* var);
[[nodiscard]] int addRFToRefTableByRole(RSKCON* con, RSKVAR* var);

}  // namespace qor
