// The commands the source editors' windows share: copying a SOURCE entry into the text, and
// printing the text or an entry with the print file the window keeps open between prints.
#pragma once
#include <cstdint>
#include <string>

#include "frontend/edit_parm.h"

namespace qor {

struct CMPSESS;
struct EDITPARM;
struct FMCOM;
struct FYPFILE;
struct SLIST;
struct XLHANDLE;
struct XNEBUF;
struct XUWINDOW;

namespace edwin {

// Makes an editor's window under the block's title (a child of its parent window when the block
// names one) with the menu QORHELP.<menu_catalog>.<menu_entry>, and attaches the text to it as
// its editor field. 0, or -1 when the window cannot be made.
[[nodiscard]] int make_window(EDITPARM* block, XNEBUF* text, XUWINDOW** window, FMCOM* fm,
                              const char* menu_catalog, const char* menu_entry);
// The environment list of a window run (may be null or empty): its TASK_ID into *taskid, its
// LIBNAME (at most 8 characters) and ENVNAME (at most 32) into the block's envlib and envname;
// the list is then emptied and becomes *infolist, the list the saves are reported in.
void take_environment(EDITPARM* block, SLIST* environment, std::int32_t* taskid,
                      SLIST** infolist);
// Appends the source kept in a compiled member (full name) to the text through the session;
// false when it cannot be loaded or written (the text is then emptied).
[[nodiscard]] bool load_compiled(CMPSESS* session, const char* full_name, XNEBUF* text);

// The window's print file: loaded once per window, open between prints.
struct PrintState {
  PrintState() = default;
  FYPFILE* file = nullptr;
  bool loaded = false;
};

// The operand of COPY: ENTRY, ENTRY.TYPE, LIB.CAT.ENTRY or LIB.CAT.ENTRY.TYPE. The number of
// levels without the type; 0 for an empty operand, -1 for more levels or a level too long.
struct CopyOperand {
  std::string library, catalog, entry, type;
};
[[nodiscard]] int copy_operand(const char* operands, CopyOperand* out);

// COPY [LIB.CAT.]ENTRY[.SOURCE]: the entry's lines appended to the text (the window's library
// and catalog, and its open handle, when the operand names none); the entry's description into
// description (room bytes) and its length into *desclen. Messages into the message line.
void copy_source(FMCOM* fm, XNEBUF* text, const char* library, const EditName* catalog,
                 XLHANDLE* handle, char* description, int room, std::int16_t* desclen);
// PRINT: the print options, then the text (the window's own entry of type SOURCE) or an entry
// of the catalog into the print file. false when the print appendage cannot be loaded (the
// window then ends).
bool print(FMCOM* fm, PrintState* p, XLHANDLE* catalog, const EditName* entry, XNEBUF* text);
// FREE: closes the print file (231/7), or 231/8 when none is open.
void free_print(FMCOM* fm, PrintState* p);
// Closes an open print file (the window ends).
void close_print(PrintState* p);

// INCLUDE: with the operand "?" the file dialog (*.qor, *.txt, *) and the chosen file appended to
// the text (true: the caller counts the text as changed, chosen or not); any other operand goes
// to the text editor as INCLUDE operand (false).
bool include(FMCOM* fm, XNEBUF* text);

// A question of the window (a warning box of message 421/number): the button chosen, 3 ("return
// to the editor") when the box did not answer.
int ask(FMCOM* fm, XUWINDOW* window, int number, int buttons, int title);
// A question before the window closes (buttons 421/4): -1 to stay (421/3007), 0 to close
// without saving (421/3121 with the entry and type), 1 to go on and save.
int closing_question(FMCOM* fm, XUWINDOW* window, const EditName* entry, const char* type,
                     int number, int title);

}  // namespace edwin
}  // namespace qor
