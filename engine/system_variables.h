// The system variables that every environment starts with, and the reserved names that user
// variables may not take because the engine writes them into its outputs.
#pragma once

namespace qor {

struct RSKCON;
struct NameHead;

// Defines the system variables (each also kept in its slot of the run context) and reserves
// their names and the engine's output names; 0.
int rskvar1(RSKCON* con);
// Enters a name in the reserved-name table.
void reserve_name(RSKCON* con, const NameHead* name);

}  // namespace qor
