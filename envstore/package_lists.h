// Function packages of the open environments: lookups of RISK32 and RISK31 packages and FUNDCL
// function classes by name in their object-catalogue tables, and the listing of the RISK32
// packages and the function classes with their functions for the PRINT statement.
#pragma once

namespace qor {

struct RSKCON;
struct RSKOBJF;
struct NameHead;

// The object record of the package (RISK32, RISK31) or function class (FUNDCL) of a name;
// null when there is none.
RSKOBJF* rsspkg(RSKCON* con, const NameHead* name);
RSKOBJF* rssfud(RSKCON* con, const NameHead* name);
RSKOBJF* rssfdc(RSKCON* con, const NameHead* name);
// Takes a package or function class out of the run context: its name leaves the table of its
// kind and its record goes back to the free object records. The catalog entry stays. 0, or 1
// when a parent table still finds the name: its record is kept.
[[nodiscard]] int remove_package(RSKCON* con, RSKOBJF* object);

// Lists the RISK32 packages and then the function classes, each with its functions, to the
// procedure output; 0.
int rsspkgp(RSKCON* con);

}  // namespace qor
