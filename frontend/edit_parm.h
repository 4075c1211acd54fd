// The editor parameter block: what a launcher hands to the compiled-subroutine, model and action
// editors (first argument of every editor entry), and one routine per launcher that fills it.
// The launcher owns the block for exactly one editor run and reads nothing of it afterwards.
#pragma once
#include <cstdint>
#include <functional>

#include "records/edit_name.h"

namespace qor {

struct XLHANDLE;  // an open catalog (host/library.h)

// A counted object name: signed 16-bit length, then 256 characters.
struct EditObjectName {
  std::int16_t length;
  char text[256];
};

// One link of the open-catalog chain: the link before it and the catalog the running editor
// has open. Valid only while the editor runs.
struct EditCatalogLink {
  EditCatalogLink* previous;
  XLHANDLE* catalog;
};

// The optional parent-window record: the editors use only its second name.
struct EditParentWindow {
  EditName first;
  EditName second;
};

// Character fields are blank padded unless zero; fields in this order.
struct EDITPARM {
  char marker;                  // 'S'
  EditCatalogLink* catchain;    // innermost open-catalog link; null when the editor starts
  char mode;                    // 'B' browse, 'N' new, 'E' edit, 'C' check, 'F' fit
  EditParentWindow* parentwin;  // null from every launcher of this system
  char libname[8];              // library of the edited entry, upper case
  EditName catname;             // catalog of the edited entry
  EditName entname;             // entry (member) name
  char memtype[8];              // member type ("CMPSUB  ", "MODPARMS", ...), upper case
  EditObjectName objname;       // the object being edited (the action name)
  char wtitle[200];             // window title, set by the editors
  char awstitle[21];            // application-workspace title
  std::int32_t wsize[4];        // window size; all zero keeps the host's default
  char helplib[8];              // "QORHELP "
  EditName helpcat;             // "WNV"
  EditName helpent;             // "TEXTEDIT"
  char helptype[8];             // "CBT     "
  EditName helpqual;            // help qualifier (empty: 8 blanks)
  char envlib[8];               // library of the environment the editor works for
  EditName envname;             // that environment's name (its catalog)
};

// Texts are (text, length) with length -1 for a terminated text; a null text is empty. Longer
// texts are cut to the field without a word, as every launcher does.

// The model and compiled-subroutine methods: mode, the object's library (upper case), catalog,
// entry and member type (upper case), the workspace title and the help fields.
void fill_cmpedit_parm(EDITPARM* parm, char mode, const char* library, int library_len,
                       const char* catalog, int catalog_len, const char* entry, int entry_len,
                       const char* member_type, int member_type_len);

// The action method: mode 'E' with an action name, else 'N' and the first name "Method<n>"
// (n from 1 to 999) that name_taken does not report; the current environment's library and
// catalog. 1 when every such name is taken (the block then has no object name), else 0.
[[nodiscard]] int fill_rsotrne_parm(
    EDITPARM* parm, const char* action, int action_len, const char* env_library,
    int env_library_len, const char* env_catalog, int env_catalog_len,
    const std::function<bool(const char* name, int length)>& name_taken);

// The action editor's host-callable routines. actedit: mode and the action name blank padded
// to 256 characters; the entry is left for the editor to supply. actedvr: mode and the entry
// library.catalog.entry[.type] (type "RISK24" when only three levels are given). Both answer
// 1 for a mode other than 'B', 'N' or 'E' (and actedvr for a name of another form), else 0.
[[nodiscard]] int fill_actedit_parm(EDITPARM* parm, char mode, const char* name, int name_len);
[[nodiscard]] int fill_actedvr_parm(EDITPARM* parm, char mode, const char* entry_name,
                                    int entry_name_len);

}  // namespace qor
