// The model and compiled-subroutine methods: listing, registering, editing, fitting, viewing,
// renaming, copying and deleting the models and model specifications of the environment, and
// opening or creating the compiled subroutines of a function-declaration package. The editing
// methods fill an editor parameter block and run the model editor or the compiled-subroutine
// editor; the editor's result is their status.
#pragma once
#include <string>

#include "frontend/listmethods/list_methods.h"
#include "records/edit_name.h"

namespace qor {

struct FMCOM;
struct NameHead;
struct RSKOBJF;

// Models and model specifications (slots 60, 61, 86, 128, 136 to 141, 157, 206, 223).
[[nodiscard]] int rsomodl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsomoda(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsomodg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsomodi(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsomode(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsomodu(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsomodv(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsomodn(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsomodf(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsomdrn(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsomddp(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsomods(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsomopr(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
// Compiled subroutines of a package (slots 52 and 180).
[[nodiscard]] int rsocmpo(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsocmpn(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);

// Fills an editor parameter block for the object (library, catalog, entry, member type) and
// runs the compiled-subroutine editor (object kind 0) or the model editor (any other kind) in
// the mode with the argument list; the editor's result. The block as the editor left it (its
// entry names the entry saved last) into saved when given.
struct EDITPARM;
[[nodiscard]] int call_cmpedit(RSKCON* con, FMCOM* fm, const char* library, const EditName* catalog,
                               const char* entry, int entry_len, const char* member_type, int kind,
                               char mode, SLIST* arguments, EDITPARM* saved = nullptr);
// Registers each character item of the list as an object of the kind (name: the item's name,
// description: its value); 0, or the last nonzero result of the registration.
[[nodiscard]] int add_models(RSKCON* con, SLIST* list, int kind);
// Takes a model (kind 4) or model specification (kind 6) of that name out of the run context;
// 1 for another kind or an unknown name, else 0.
[[nodiscard]] int delete_from_table(RSKCON* con, const NameHead* name, int kind);
// Appends one unnamed item per function-declaration package of the run context, in table
// order: the two-level catalog name of its environment and the package name joined by ".".
// The sum of the insertion results.
[[nodiscard]] int get_fundcl_list(RSKCON* con, SLIST* list);
// The first name SUB<n> under which the catalog holds neither a CMPSUB nor a SOURCE member,
// into result; 0, or 1 when the catalog cannot be opened.
[[nodiscard]] int get_new_cmpsub_name(const char* library, const EditName* catalog,
                                      EditName* result);

// The two-level catalog name of an environment (libref and catalog joined by ".").
std::string rso_two_level(const RSKENV* env);
// The catalog (environment name) of an environment as an editor name.
EditName rso_env_catalog(const RSKENV* env);

}  // namespace qor
