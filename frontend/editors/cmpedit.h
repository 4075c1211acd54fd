// The compiled-subroutine editor: a catalog entry's SOURCE text and its CMPSUB member (the
// compiled package, which keeps the source too) edited, checked and saved together, and the
// catalog operations the list methods and the qor command call on such entries.
#pragma once
#include <cstdint>

#include "frontend/edit_parm.h"
#include "host/compiler.h"

namespace qor {

struct FMCOM;
struct SLIST;
struct XNEBUF;
struct XUWINDOW;

constexpr int kCmpeSet = 421;  // the editor's messages
constexpr const char* kCmpSubType = "CMPSUB  ";
constexpr const char* kSourceType = "SOURCE  ";
constexpr int kCmpeFullName = 84;      // a member's full name LIB.CAT.ENTRY.TYPE
constexpr int kCmpeTextCapacity = 1024;
constexpr int kCmpeDescription = 256;
constexpr int kCmpePacket = 200;

// Check results.
constexpr int kCheckEmpty = -982, kCheckNotStored = -990, kCheckUnreadable = -993,
              kCheckCompiler = -995, kCheckErrors = -996, kCheckNoMemory = -999;

// A member of the entry: its type, full name (NUL-ended) and whether it exists.
struct CmpeMember {
  char type[8];
  char fullname[kCmpeFullName + 1];
  bool exists;
};

// The state of one compiled subroutine while it is checked or edited.
struct CMPESTATE {
  std::int32_t taskid;
  char cmplib[8];
  EditName cmpcat;
  EditName cmpent;
  XLHANDLE* cathandle;
  CmpeMember srcmem;
  CmpeMember cmpmem;
  std::int16_t desclen;
  char description[kCmpeDescription + 1];
  CMPTEXT kind;
  char kind_chars[32];
  CMPTEXT current;
  char current_chars[84];
  SLIST* packets;
  int packet_count;
  char* packet_chars;        // packet_count texts of kCmpePacket characters
  CMPTEXT* packet_records;   // one counted text per packet
  CMPTEXT** packet_array;    // the pointers the compiler takes
  SLIST* infolist;
  char runmode;
  bool textdirty;
  bool unsaved;
  CMPTEXT msgtext;
  char msg_chars[kCmpeTextCapacity];
  CMPTEXT errtext;
  char err_chars[kCmpeTextCapacity];
  std::int32_t errpos;
  // The line and column of the first error of the last check (0 when not known).
  std::int32_t errline;
  std::int32_t errcol;
};

// The compile-session record the check hands to the compiler. `feed` is the compiler's
// statement entry (cmpprss); tests give another to play the compiler's answers.
using CmpeFeed = int (*)(CMPSESS* s, const char* text, int parser_arg, CMPTEXT* messages,
                         CMPTEXT* errors);
struct CMPESESS {
  FMCOM* fm;
  CMPTEXT** packages;
  int package_count;
  bool started;
  CmpeFeed feed;
  CMPSESS session;
};

// ---- Entry and catalog operations ----
[[nodiscard]] int cmpedp(EDITPARM* block, FMCOM* fm, SLIST* packages, SLIST* environment);
[[nodiscard]] int cmpexst(const char* library, const EditName* catalog, const EditName* entry);
[[nodiscard]] int cmpedup(int replace, const char* library, const EditName* catalog,
                          const EditName* entry, int unused, const char* to_library,
                          const EditName* to_catalog, const EditName* to_entry);
[[nodiscard]] int cmpedel(const char* library, const EditName* catalog, const EditName* entry);
[[nodiscard]] int cmpernm(const char* library, const EditName* catalog, const EditName* old_entry,
                          int unused, const EditName* new_entry);
[[nodiscard]] int cmpem2l(EDITPARM* block, FMCOM* fm, SLIST* list);
[[nodiscard]] int cmpesyn(EDITPARM* block, FMCOM* fm, int save);
// The qor command's request on an entry (host/editors.h): the routine it names, run on the
// request's texts.
struct QOREDITREQ;
[[nodiscard]] int cmpeqor(const QOREDITREQ* request, FMCOM* fm, SLIST* lines);

// ---- Window and commands ----
[[nodiscard]] int cmpeedp(EDITPARM* block, FMCOM* fm, SLIST* packages, SLIST* environment);
// The editor's own command word (trailing blanks ignored, any case, exactly 7 characters):
// its code, and its 8-character name into name when given; -1 for any other word.
int cmpecmd(const char* word, int length, char* name);
[[nodiscard]] int getwind(EDITPARM* block, XNEBUF* text, XUWINDOW** window, FMCOM* fm);

// ---- Syntax check ----
[[nodiscard]] int cmpepi(FMCOM* fm, int install, int type, CMPESESS* session, CMPTEXT* msgtext);
[[nodiscard]] int cmpept(CMPESESS* session, CMPTEXT* msgtext);
[[nodiscard]] int cmpeper(FMCOM* fm, CMPESESS* session, XNEBUF* text, const CMPTEXT* name,
                          int report, std::int32_t* position, CMPTEXT* msgtext, CMPTEXT* errtext);
[[nodiscard]] int cmpepcl(FMCOM* fm, XLHANDLE* catalog, CMPESTATE* state, const CMPTEXT* name,
                          int report, int save);
[[nodiscard]] int cmpepcb(FMCOM* fm, CMPESTATE* state, const CMPTEXT* name, int report, int save);
[[nodiscard]] int line_error(int report, int answer, int line, std::int32_t* position,
                             CMPTEXT* msgtext);
[[nodiscard]] int quit_error(int report, int answer, int lines, int last_length,
                             std::int32_t* position, CMPTEXT* msgtext);
void cmpeplp(int result, CMPESTATE* state, char* message);
[[nodiscard]] int syntax(FMCOM* fm, XUWINDOW* window, XNEBUF* text, int kind, CMPESTATE* state,
                         CMPESESS* session, int report);
// The full name library.catalog.entry.type into target: its length, or -1 when it is longer
// than size. Names of their checked lengths always fit kCmpeFullName, so the length is a value
// its callers may leave unread: not nodiscard.
int znamcre(const char* library, const char* catalog, int catalog_len, const char* entry,
            int entry_len, const char* type, int size, char* target);

// ---- Dialogs ----
// The dialogs answer the button pressed (or the code of a dialog that could not be shown),
// which every caller branches on: an answer, not a status, so they are not nodiscard.
int cmpedls(FMCOM* fm, XUWINDOW* window, char* library, EditName* catalog, EditName* entry,
            const char* type, std::int16_t* desclen, char* description);
int cmpedlo(FMCOM* fm, XUWINDOW* window, char* library, EditName* catalog, EditName* entry,
            const char* type);
int cmpedlq(FMCOM* fm, XUWINDOW* window, SLIST* messages, char type, int buttons,
            const char* title);
int cmpedl1(FMCOM* fm, XUWINDOW* window, SLIST* messages, char type, int buttons, int title);
int cmpedl2(FMCOM* fm, XUWINDOW* window, const CMPTEXT* text, char type, int buttons, int title);
int cmpedl3(FMCOM* fm, XUWINDOW* window, int number, char type, int buttons, int title);
int cmpedlh(FMCOM* fm, XUWINDOW* window);

// ---- State, reading, saving ----
// Resets the state, freeing its packets; 0, so it is not nodiscard. cmperde puts the source
// member into the editor (a copy that fails is reported on the message line) and answers the
// lines the editor holds then, a value.
int cmperst(FMCOM* fm, CMPESTATE* state);
[[nodiscard]] int cmpeint(FMCOM* fm, EDITPARM* block, SLIST* packages, CMPESTATE* state);
int cmperde(FMCOM* fm, CMPESTATE* state, CMPESESS* session, XNEBUF* text);  // lines: a value
[[nodiscard]] int read(FMCOM* fm, EDITPARM* block, SLIST* packages, CMPESESS* session,
                       CMPESTATE* state, XNEBUF* text);
[[nodiscard]] int catswitch(FMCOM* fm, CMPESTATE* state, EDITPARM* block);
void set_wname(XUWINDOW* window, const EditName* entry, const char* type);
[[nodiscard]] int write(FMCOM* fm, XUWINDOW* window, EDITPARM* block, CMPESESS* session,
                        CMPESTATE* state, int dialog, XNEBUF* text);
[[nodiscard]] int close(FMCOM* fm, XUWINDOW* window, EDITPARM* block, CMPESESS* session,
                        CMPESTATE* state, XNEBUF* text);

}  // namespace qor
