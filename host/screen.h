// The host's full-screen services that the source editors and the graph displays use: frame
// manager input and frame tasks (vectors 63, 107, 201), windows (32), text-editor buffers (47,
// 224, 154), print files and print objects (64, 108, 114) and the catalog services the editors
// call. They run over one screen backend (platform/screen): a script in tests and batch runs.
#pragma once
#include "host/frame_manager.h"
#include "host/library.h"
#include "host/lists.h"

namespace qor {

struct XUWINDOW;  // a window
struct XNEBUF;    // a text-editor buffer
struct FYPFILE;   // an open print file

// ---- Host command codes that fmio delivers ----
constexpr int kCmdEnd = 3001, kCmdCopy = 3007, kCmdSave = 3008, kCmdClose = 3029, kCmdCancel = 3030,
              kCmdPrint = 3045, kCmdFree = 3047, kCmdInclude = 4005, kCmdBrowse = 6014,
              kCmdCheck = 6020, kCmdDir = 6037, kCmdPrintOpts = 6109, kCmdOpen = 6265;

// ---- Frame manager (vector 63) ----
// The next command: its code, or -1 with the word in fm->command.word (operands beside it).
// When the screen has no more commands the answer is kCmdEnd, so every command loop ends.
int fmio(FMCOM* fm, int option);
// Attaches / ends the frame's input field on a window. 0.
int fmioi(FMCOM* fm, XUWINDOW* window, int kind);
int fmioe(FMCOM* fm);
// Clears the command line (the command record). 0.
int fmdrcmd(FMCOM* fm);
// The next blank-separated operand of the command into buf (NUL-terminated); its length, 0
// when none is left.
int xncnxcm(FMCOM* fm, char* buf, int room);
// Splits a name of 1 to 4 levels: ENTRY, ENTRY.TYPE, CATALOG.ENTRY.TYPE, LIB.CATALOG.ENTRY.TYPE
// into library (9 bytes), catalog, entry (33 bytes) and type (9 bytes), each trimmed, upper
// case, NUL-terminated (parts not given are empty). Returns the number of levels, 0 for a blank
// operand, -1 for more than 4 levels or a part that is too long.
int fmcmprs(const char* text, int len, char* library, char* catalog, char* entry, char* type);
// Asks for the print options (dialog PRINTOPTS) into fm->print. 0 or 1 (1: the options changed
// the print file, an open one is to be closed first), negative when cancelled.
int fmpopt(FMCOM* fm, int option);
// Catalog-entry commands: 6014 shows the named entry read-only, 6037 lists the catalog's
// entries. 0, or nonzero with the reason in message (kFmMessageLength + 1 bytes).
int fmabedt(const char* library, const char* catalog, int code, XUWINDOW* window, FMCOM* fm,
            char* message);
// Runs a modal frame (LIB, CATALOG, ENTRY, TYPE) with its argument list; the list holds the
// answer afterwards. The frame's RC (-1: cancelled), or a negative host code.
int afxqf(FMCOM* fm, const char* library, const char* catalog, const char* entry, const char* type,
          SLIST* args);
// Runs a component-language (help) program entry the same way.
int afxqax(FMCOM* fm, const char* library, const char* catalog, const char* entry, const char* type,
           SLIST* args);
// The host's standard item name number `which` (3: entry name, 121: entry type) into buf;
// also kept in the context's name cache. Its length, or -1 for an unknown number.
int afcache(FMCOM* fm, int which, char* buf, int room);
// The file dialog: a chosen path into path (0), or -1 when cancelled.
int wuxopsl(FMCOM* fm, int option, const char* const* filters, int nfilters, char* path, int room);

// ---- The screen of one request ----
// A launcher that a client calls through the transport runs its editor over the screen of the
// request: the screen script given with the request (the lines of a script file; a line that
// cannot be read is logged with 231/101 and skipped), else the screen in place (a script given
// to the server, a terminal), else a terminal on stdin and stdout. A window mode with none of
// these is refused as qor refuses it: 231/103 is logged and its text goes into message (room
// bytes). 0 with *saved set for fmscrnd, or 2 when refused (*saved null).
struct FMSCREEN;
[[nodiscard]] int fmscrbg(const char* script, int length, int window_mode, FMSCREEN** saved,
                          char* message, int room);
// Ends the screen of the request and puts back the one that was in place before fmscrbg.
void fmscrnd(FMSCREEN* saved);

// ---- Frame tasks ----
// Starts a frame entry as a task of its own with its argument list; the task id (> 0) or a
// negative code. In a scripted run a viewer writes what it shows to the listing.
int fmctsk2(FMCOM* parent, const char* library, const char* catalog, const char* entry,
            const char* type, const char* modes, SLIST* args);
int fmtskn(FMCOM* fm);             // id of the task started last (0: none)
int fmtskg(int task);              // the frame task of a task: its id, 0 when none
void* fmtskf(int task);            // a task's control block (its argument list), null if none
int fmtskc(int task);              // 1 while the task runs, 0 after it ended
int fmtskk(int task, int option);  // brings a task to the front: 0, or -1 when it does not run
int fmtskb(int task, int option);  // ends a task: 0, or -1 when it does not run
// The lists a running task shows have changed: its entry's change handler shows them again.
// 0, or -1 when the task does not run.
int fmtskr(int task);

// ---- Windows (vector 32) ----
XUWINDOW* yurgwnd(FMCOM* fm, const char* title, unsigned flags, const char* parent);
int xugtpan(XUWINDOW* window, int top, int left, int bottom, int right);  // pane number or -1
int xuszwnd(XUWINDOW* window, int row, int column, int rows, int columns);
// The screen's rows and columns (0 and 0 when no screen is installed).
void xuscrsz(int* rows, int* columns);
int xufrwnd(XUWINDOW* window);
int xuupwnd(XUWINDOW* window, unsigned set_flags, const char* title);
int yurldky(XUWINDOW* window, const char* keys_name, XLHANDLE* catalog);
int yugritm(XUWINDOW* window, int item, int state);  // a menu item's state: 0 available
int xletinf(const char* entry_type);  // 0 for an entry type the host knows, 1 otherwise
// The window's menu (F10 on a terminal): library, catalog and entry of one of the platform's menu
// tables. 0, or -1 when there is no such menu.
int xusmenu(XUWINDOW* window, const char* library, const char* catalog, const char* entry);
// The window's help reference: the help entry (library of 8 characters, counted catalog and
// entry, an entry type of 8 characters) and a qualifier of 8 characters beside the entry. 0, or
// -1 for a window that is not there.
int xushelp(XUWINDOW* window, const char* library, const char* catalog, int catalog_len,
            const char* entry, int entry_len, const char* qualifier, const char* type);

// ---- Text-editor buffers (vectors 47, 224, 154) ----
constexpr long kXneTop = -5, kXneEnd = -2;                // xneseek positions
constexpr int kXneQuery = 0, kXneSet = 1, kXneReset = 2;  // xnemodf operations
XNEBUF* xneinit(long options, int line_capacity, short record_setting);
int xnequit(XNEBUF* buf);
int xnewini(XNEBUF* buf, XUWINDOW* window);
int xnedspl(XNEBUF* buf);         // shows the text (a scripted run shows nothing)
long xnelnbk(const XNEBUF* buf);  // number of lines
int xnepcmd(XNEBUF* buf, FMCOM* fm, const char* command);  // the editor's own commands
int xnemodf(XNEBUF* buf, int operation);                   // query: 1 when modified
int xnebrws(XNEBUF* buf, int browse);
int xnerini(XNEBUF* buf);                 // empties the text
int xneseek(XNEBUF* buf, long position);  // kXneTop, kXneEnd or a line number from 1
// The line at the read cursor into out (NUL-terminated), its length in *len; kHostEnd at the end.
[[nodiscard]] int xneread(XNEBUF* buf, char* out, int room, int* len);
// Inserts a line after the cursor and moves to it; -1 when it cannot.
[[nodiscard]] int xnewrit(XNEBUF* buf, const char* line, int len);
// Deletes lines from..to (1-based); -1 for a range outside the text.
[[nodiscard]] int xnedelr(XNEBUF* buf, long from, long to);
int xneuncp(XNEBUF* buf, long from, long count);      // marks lines as one change (no-op undo)
int xnerwio(XNEBUF* buf, const char* path);           // appends a text file's lines
int xnecopy(XNEBUF* buf, const char* library, const char* catalog, const char* entry,
            const char* type, char* description);  // appends a SOURCE entry's lines
int xnesave(XNEBUF* buf, const char* library, const char* catalog, const char* entry,
            const char* type, const char* description);
// xnesave through an open update handle: inside its transaction when one is open (xlbatch).
int xnesavh(XNEBUF* buf, XLHANDLE* catalog, const char* entry, int entry_len, const char* type,
            const char* description);

// ---- Catalog services of the editors ----
// Opens a catalog for update (mode kXlUpdate); when that is refused it opens it for reading and
// sets kFmReadOnly in fm->flags. mode kXlInput opens for reading only.
int afzopen(const char* library, const char* catalog, int catalog_len, int mode, FMCOM* fm,
            XLHANDLE** handle);
// 0 when name (len characters, trailing blanks ignored) is a valid name of at most max_len.
int znamver(const char* name, int len, int max_len);
// Splits a dotted name into at most max_parts parts (each up to 32 characters, 33 bytes).
// 0 with *count set, or 1 for an empty part, a part too long or too many parts.
int znamdiv(const char* name, int len, int max_parts, char (*parts)[33], int* count);
// Renames an entry within its catalog. 0, kHostNotFound, or kHostExists when the new name is
// taken.
[[nodiscard]] int xlmrenm(XLHANDLE* handle, const char* entry, int entry_len,
                          const char* entry_type, const char* new_entry, int new_len);
// Line-wise entries (SOURCE): each record a UTF-8 line, stored newline-ended; record codes are
// accepted and not kept. A line may not hold a newline (kHostBadName).
[[nodiscard]] int xlmputl(XLMEMBER* member, const char* line, int len, int record_code);
// The next line into out (NUL-terminated, cut to room - 1), its full length in *len;
// kHostEnd after the last line.
[[nodiscard]] int xlmgetl(XLMEMBER* member, char* out, int room, int* len);
constexpr int kXlmRecordLength = 6;  // xlminfo: the longest line of a line-wise entry

// ---- Print files (vectors 64, 108, 114) ----
constexpr int kPrintDone = 210, kPrintNoEntry = 98, kPrintBadType = 192;
// Opens the print file in mode 'O' (replace) or 'A' (append); path empty: print.txt in WORK.
FYPFILE* fypopen(XLHANDLE* catalog, const char* path, char mode);
int fypclos(FYPFILE* file);
int fypinfo(FYPFILE* file);             // 0 while the file can take output
int fypputi(FYPFILE* file);             // starts output on a new page
int fyppute(FYPFILE* file);             // ends output: the pages go to the file
int fypskip(FYPFILE* file, int pages);  // -1 drops what the current output printed
int fypfree(FYPFILE* file);             // nonzero when the file is to be closed now
// Prints a SOURCE entry (or, with text given, the editor's text). kPrintDone, kPrintNoEntry,
// kPrintBadType, or another number of message set 146.
int abptobj(FYPFILE* file, XLHANDLE* catalog, const char* entry, const char* type, XNEBUF* text,
            int flags);
// The print settings dialog (PRINTOPTS) into fm->print; its message into message.
int abprtop(FMCOM* fm, char* message);

}  // namespace qor
