// The source editors' routine table: module QORLST1 exports it (as the engine exports its
// vectors) and the qor command and the list methods call the editors (the compiled-subroutine,
// model and action editors) through it. The table's
// types are the editors' own (frontend/edit_parm.h); a caller that cannot name them uses the
// request entry `cmpeqor`, which takes plain texts.
#pragma once
#include <cstdint>

namespace qor {

struct EDITPARM;
struct EditName;
struct FMCOM;
struct RSKCON;
struct SLIST;

constexpr std::uint32_t kEditorsKey = 0xE0181;  // level 14, routine vector 385
constexpr const char* kEditorsModule = "QORLST1 ";

// A request of the qor command on a compiled subroutine or a model LIB.CAT.ENTRY: run the
// editor in a mode, or one catalog operation. Texts are NUL-terminated.
enum class EditRequest { Edit, Exists, Delete, Rename, Copy, Source, Map, ModelSpec };
struct QOREDITREQ {
  EditRequest request;
  char mode;  // Edit: B, N, E or C
  const char* library;
  const char* catalog;
  const char* entry;
  const char* to_library;  // Copy: the target entry (Rename: only to_entry)
  const char* to_catalog;
  const char* to_entry;
  int replace;  // Copy: replace an existing target
  // Models: the specification member type ("MODSPEC" or "MODPARMS"; null: MODPARMS); Map: the
  // file of "OLD NEW" lines and the data set items ("DATA=lib.mem,OUT=lib.mem", may be null),
  // the target entry in to_library, to_catalog and to_entry.
  const char* member_type;
  const char* map_file;
  const char* data_sets;
  // Models, Edit in a window mode: the environment the model is edited for (library and
  // environment name; null: none).
  const char* env_library;
  const char* env_name;
};

struct QOREDITORS {
  int (*cmpedp)(EDITPARM* block, FMCOM* fm, SLIST* packages, SLIST* environment);
  int (*cmpexst)(const char* library, const EditName* catalog, const EditName* entry);
  int (*cmpedup)(int replace, const char* library, const EditName* catalog,
                 const EditName* entry, int unused, const char* to_library,
                 const EditName* to_catalog, const EditName* to_entry);
  int (*cmpedel)(const char* library, const EditName* catalog, const EditName* entry);
  int (*cmpernm)(const char* library, const EditName* catalog, const EditName* old_entry,
                 int unused, const EditName* new_entry);
  int (*cmpem2l)(EDITPARM* block, FMCOM* fm, SLIST* list);
  int (*cmpesyn)(EDITPARM* block, FMCOM* fm, int save);
  // Runs one request; its result (the routine's), the message line in fm and, for Source, the
  // stored source lines appended to lines.
  int (*cmpeqor)(const QOREDITREQ* request, FMCOM* fm, SLIST* lines);
  // The same on a model LIB.CAT.ENTRY: Edit runs the model editor's entry in its mode (C and F
  // without a window, B, N and E in the editor window); Map
  // maps the model onto new variable names into the target entry; Source appends the source
  // kept in the MODEL member; Spec appends the specification member read back, one line per
  // item (NAME.PATH=value).
  int (*mdleqor)(const QOREDITREQ* request, FMCOM* fm, SLIST* lines);
  // The model editor's entry (the list methods' launchers) and its parameter-estimates viewer.
  int (*mdledp)(EDITPARM* block, FMCOM* fm, SLIST* packets, SLIST* environment, RSKCON* con);
  int (*mdledrs)(FMCOM* fm, const char* library, const EditName* catalog, const EditName* entry,
                 int unused);
  // The action editor's entry for an action of an open environment (the list methods' launcher):
  // the action of the block in the run context on the code list.
  int (*actedp)(EDITPARM* block, FMCOM* fm, RSKCON* con, SLIST* list);
};

}  // namespace qor
