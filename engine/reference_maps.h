// Reference maps: reference variables (kind 6) whose current value is a symbol table from a
// key to a risk factor or parameter matrix, rebuilt with the run's variable lists: the base
// maps of every factor by name, the maps named by reference pairs, and role maps by currency.
#pragma once

namespace qor {

struct RSKCON;
struct RSKVAR;
struct NameHead;

int initRefMaps(RSKCON* con);
void clearRefTables(RSKCON* con);
// The internal reference variable of that name (an existing reference variable is used as
// it is); 0, or 1 after a message or on allocation failure.
int addInternalRefVar(RSKCON* con, const NameHead* name, int size, int type, RSKVAR** out);
int addOneMapKeyPair(RSKCON* con, RSKVAR* factor, const NameHead* map, const NameHead* key);
int constructRefTable(RSKCON* con, RSKVAR* var);
int addRiskFactorToMaps(RSKCON* con, RSKVAR* factor);
int addV6RoleToMaps(RSKCON* con, RSKVAR* factor);
int process_reference_var(RSKCON* con, RSKVAR* var);
int addRFToRefTableByRole(RSKCON* con, RSKVAR* var);

}  // namespace qor
