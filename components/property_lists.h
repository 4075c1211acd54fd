// Object properties as the Risk component and the list methods answer them: the environment
// items of an object (where it lives and how it came into the current environment), its saved
// properties read from its catalog entry when not loaded yet, and the property list of a
// variable, an instrument type and any object of the catalogue tables. No component state is
// needed: the list-method front end calls these as the Risk component's GetProperty does.
#pragma once

namespace qor {

struct PropertyRecord;
struct RSKCLS;
struct RSKCON;
struct RSKENV;
struct RSKOBJF;
struct RSKSEC;
struct RSKVAR;
struct SLIST;
struct SLPOOL;

// The text of an inheritance type: 1 "New", 2 "Inherit", 3 "Overwrite", any other
// "*unknown*".
const char* inheritance_type_text(int type);

// Appends REALENV (the catalog name of env), then ENVNAME, ENVDESC, ENVPATH, ENVLIB and
// INHTYPE, taken from env or, when env is the current environment and that is a work copy,
// from the environment it copies. 0, or 1 when an item cannot be added.
[[nodiscard]] int get_inh_env(RSKCON* con, const RSKENV* env, int inheritance, SLIST* list);

// Reads the saved properties of an object into its property record when they are not loaded
// (state below 2): the PROPERTIES of the list stored in env's catalog under entry and type
// (8 characters). 0, or 1 when no list can be made (598/113 with caller logged) or the entry
// cannot be read.
[[nodiscard]] int get_set_pty(RSKCON* con, PropertyRecord* properties, const RSKENV* env, const char* entry,
                int entry_length, const char* type, SLPOOL* pool, const char* caller);

// The property list of a variable: NAME, DESC, MODIFIED and the environment items; a variable
// without environment (a special system variable) gets empty ENVNAME, ENVDESC, ENVPATH and
// ENVLIB and INHTYPE "Special" instead. 0, or 1.
[[nodiscard]] int get_var_property(RSKCON* con, RSKVAR* variable, SLIST* list);
// The property list of an instrument type: NAME, DESC, MODIFIED, the environment items, OWNER,
// GROUP and the access flags (the type's block first, then its environment's). 0, or 1.
[[nodiscard]] int get_cls_property(RSKCON* con, RSKCLS* type, SLIST* list, SLPOOL* pool);
// The same for an object of the catalogue tables. 0, or 1.
[[nodiscard]] int get_objf_property(RSKCON* con, RSKOBJF* object, SLIST* list, SLPOOL* pool);

}  // namespace qor
