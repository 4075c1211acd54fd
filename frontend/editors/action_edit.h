// The action editor's state, its action list (GENTRANS with CODESEGMENT) and the routines that
// read, write and check an action and list what it may use. An action is a method of an
// environment (object kind 24) kept either in an environment or as a RISK24 catalog member.
#pragma once
#include <cstdint>
#include <string>

#include "engine/methods.h"
#include "frontend/edit_parm.h"
#include "host/compiler.h"

namespace qor {

struct FMCOM;
struct RSKCON;
struct SLIST;
struct SLPOOL;
struct XLHANDLE;
struct XNEBUF;
struct XUWINDOW;

constexpr int kActeSet = 598;  // the action editor's messages
constexpr const char* kActionType = "RISK24  ";
constexpr const char* kActionLabel = "GENTRANS";
constexpr const char* kActionVersion = "V9      ";
constexpr int kActeLineMax = 200;     // the longest line of an action
// The longest line the window holds: a stored line longer than kActeLineMax opens whole and is
// cut at the next save (598/7912).
constexpr int kActeEditorLineMax = 8191;
constexpr int kActeKindMax = 40;      // the kind text
constexpr int kActeNameMax = 32;      // an action's name
constexpr int kActeDescMax = 256;     // its description
constexpr int kActeLabelMax = 200;    // the list label read from a member
constexpr int kActeHeaderMax = 1024;  // the header and trailer lines
constexpr int kActeListAttr = 84;     // attribute of the editor's lists
constexpr int kActeVarsAttr = 71;     // attribute of the variables dialog's list

// Messages whose formatted text is part of the stored action: the header line (a METHOD
// statement), the trailer line and the default names.
constexpr int kActeHeaderMsg = 7965, kActeTrailerMsg = 7966, kActeDefaultNameMsg = 7910;

// Results of the check and of the store operations.
constexpr int kActeEndsInside = -991, kActeNoParse = -992, kActeParseError = -993,
              kActeMissing = -994, kActeNotReadable = -995, kActeNotWritable = -996,
              kActeEmpty = -997, kActeNoMemory = -999;

// The run mode characters.
constexpr char kActeBrowse = 'B', kActeNew = 'N', kActeEdit = 'E';

// The method parse of the editor: the engine's parse state (run context, compiler block,
// references of the parsed text), the run context actepi made (ended by actept), and the
// statement and information entries: the engine's rskptrn and the compile session's cmpinf2
// unless a test plays them.
using ActeFeed = int (*)(RSKPARSE* parse, const char* line, char kind, int mode);
using ActeInfo = int (*)(RSKPARSE* parse, int info);
struct ACTEPARSE {
  RSKPARSE parse;
  RSKCON* own;
  SLPOOL* pool;  // where the environment services make the lists they add
  ActeFeed feed;
  ActeInfo info;
  unsigned char ended;  // the engine's parser took the method's end (an ENDMETHOD line)
  // The editor opened the environment itself: a save of the action saves the environment too
  // (rssenva) before the save is reported, so that what is reported saved is on disk.
  unsigned char store_environment;
};

// The editor's state for one run.
struct ACTESTATE {
  RSKCON* runctx;
  SLIST* namelist;
  SLIST* varcat;
  char libname[8];
  EditName catname;
  EditName entname;
  char memtype[8];
  SLIST* codelist;
  char label[kActeLabelMax + 1];
  SLIST* actlist;
  SLIST* codeseg;
  SLIST* stmttext;
  CMPTEXT kind;
  char kind_chars[kActeKindMax];
  EditName actname;
  EditObjectName actdesc;
  double buflen;
  int proptask;
  SLIST* refvars;
  SLIST* share;
  char mode;
  char hasrun;
  unsigned char existed;
  unsigned char needcheck;
  unsigned char changed;
  CMPTEXT* msgbuf;
  CMPTEXT* msgbuf2;
  std::int32_t errpos;
  // The line and column of the text where errpos is (0 when not known).
  std::int32_t errline;
  std::int32_t errcol;
  // The line on which an ENDMETHOD ended the method in the last check (0 when none).
  std::int32_t endedline;
  SLPOOL* pool;  // the pool of the state's lists
  // The storage of msgbuf and msgbuf2: every message of a check, the parser's and the
  // editor's, "%n" between two.
  CMPTEXT msgtext;
  char msg_chars[2048];
  CMPTEXT errtext;
  char err_chars[1024];
};

// The window's geometry: screen rows and columns, editor window rows and columns.
struct ACTEGEOM {
  int screen_rows;
  int screen_cols;
  int window_rows;
  int window_cols;
};

// ---- State lists ----
// Makes the five lists (actlist, refvars, namelist, varcat, share) in a pool of their own and
// takes mode, names and the object name of the parameter block; 0, or -999 after 598/7901.
[[nodiscard]] int acteint(FMCOM* fm, const EDITPARM* block, ACTESTATE* state);
void actetrm(ACTESTATE* state);

// ---- Method parse, check and variable lists ----
[[nodiscard]] int actepi(int start, ACTEPARSE* parse, RSKCON* con, CMPTEXT* msgbuf);
// Ends the parse session (and the run context made for the check); 0, so it is not nodiscard.
int actept(ACTEPARSE* parse);
[[nodiscard]] int acteper(ACTEPARSE* parse, XNEBUF* text, ACTESTATE* state, int interactive);
// The judgement of one line's parser answer (0 go on, 1 the method ended, -993 an error) and
// of the answer to "endmethod;" and the end marker (the result to combine; see acteper).
[[nodiscard]] int line_error(ACTESTATE* state, int answer, int line);
[[nodiscard]] int quit_error(ACTESTATE* state, int answer, int lines, int result);
[[nodiscard]] int syntax(FMCOM* fm, XUWINDOW* window, XNEBUF* text, ACTESTATE* state,
                         ACTEPARSE* parse, int interactive);
void acteplp(int result, ACTESTATE* state, char* message);
// The list of the action name into list: 0 (also for a new action not defined yet), -1 when
// it is not defined, kActeNotReadable when its list cannot be made (after the message).
[[nodiscard]] int actein(FMCOM* fm, ACTEPARSE* parse, char mode, const EditName* name, SLIST* list);
[[nodiscard]] int acteout(FMCOM* fm, ACTEPARSE* parse, SLIST* list);
[[nodiscard]] int actelst(FMCOM* fm, ACTEPARSE* parse, SLIST* list);
[[nodiscard]] int acteldv(FMCOM* fm, ACTEPARSE* parse, SLIST* list);

// ---- Dialogs ----
// The dialogs answer the button pressed (or the code of a dialog that could not be shown),
// which every caller branches on: an answer, not a status, so they are not nodiscard.
int actedlv(FMCOM* fm, XUWINDOW* window, ACTEGEOM* geometry, char mode, SLIST* refvars,
            SLIST* varcat, SLIST* share, int* task);
[[nodiscard]] int actedlr(FMCOM* fm, SLIST* share);
// The save-as and open name dialogs: the button pressed, an answer as above.
int actedls(FMCOM* fm, XUWINDOW* window, SLIST* namelist, EditName* actname);
int actedlo(FMCOM* fm, XUWINDOW* window, SLIST* namelist, EditName* actname);
int actedlq(FMCOM* fm, XUWINDOW* window, SLIST* messages, char kind, int buttons,
            const CMPTEXT* title);
int actedl1(FMCOM* fm, XUWINDOW* window, SLIST* messages, char kind, int buttons, int title);
int actedl2(FMCOM* fm, XUWINDOW* window, const CMPTEXT* text, char kind, int buttons, int title);
int actedl3(FMCOM* fm, XUWINDOW* window, int number, char kind, int buttons, int title);
int actedlh(FMCOM* fm, XUWINDOW* window);

// ---- Action list, reading and writing ----
[[nodiscard]] int read(FMCOM* fm, XUWINDOW* window, ACTEPARSE* parse, XLHANDLE* catalog,
                       ACTESTATE* state, XNEBUF* text);
[[nodiscard]] int write(FMCOM* fm, XUWINDOW* window, ACTEPARSE* parse, XLHANDLE* catalog,
                        ACTESTATE* state, XNEBUF* text, int ask_name, int report);
[[nodiscard]] int close(FMCOM* fm, XUWINDOW* window, ACTEPARSE* parse, XLHANDLE* catalog,
                        ACTESTATE* state, XNEBUF* text);
[[nodiscard]] int acterd(FMCOM* fm, XLHANDLE* catalog, const EditName* entry, ACTESTATE* state);
[[nodiscard]] int actewr(FMCOM* fm, XLHANDLE* catalog, const EditName* entry, SLIST* list,
                         const char* label);
int read_list(FMCOM* fm, ACTESTATE* state, XNEBUF* text);  // the number of lines read
[[nodiscard]] int write_list(FMCOM* fm, ACTESTATE* state, XNEBUF* text);
[[nodiscard]] int ed2list(FMCOM* fm, XNEBUF* text, SLIST* stmttext);
[[nodiscard]] int list2ed(SLIST* stmttext, XNEBUF* text);

// ---- Entries and window ----
// actedp: an environment's action (run context and list given) or the module's actedit; the
// library QORUSER when blank, the catalog PROFILE when empty, the entry (the print object)
// always PRINTING. actedpt: the catalog libname.catname is opened here (read-only in mode B;
// 598/7980 and 1 when it cannot be), and closed whichever handle its record holds at the end.
[[nodiscard]] int actedp(EDITPARM* block, FMCOM* fm, RSKCON* con, SLIST* list);
[[nodiscard]] int actedpt(EDITPARM* block, FMCOM* fm);
// actedp on the environment of a run context the caller opened for the editor alone: every save
// of the action saves that environment before it is reported.
[[nodiscard]] int actedpe(EDITPARM* block, FMCOM* fm, RSKCON* con);
// The window and its command loop; the run's result.
[[nodiscard]] int acteedp(EDITPARM* block, FMCOM* fm, RSKCON* con, SLIST* list,
                          bool store_environment = false);
// The editor's own command words (VARDEF 9903, ACTOPEN 9902, ACTSAVE 9901, ACTHELP 9920), compared
// without regard to case after dropping trailing blanks; -1 for any other word.
int actecmd(const char* word, int length);

// ---- The action editor module's routines ----
// Host-callable: actedit(result, message, unused, mode, action name) edits the member
// <name>.RISK24 of QORUSER.PROFILE; actedvr(result, message, LIB.CAT.ENTRY[.TYPE], mode) edits
// that entry. Both answer -998 with 598/7900 for an empty name or a mode other than B, N, E
// (actedvr: 421/3012 for fewer than three levels), else the editor's result. The call status:
// 0, or 1 when the arguments cannot be read.
struct CLSCALL;
[[nodiscard]] int actedit(void* state, CLSCALL* call);
[[nodiscard]] int actedvr(void* state, CLSCALL* call);
// actedenv(result, message, LIB.ENV, mode, method name): the method of the stored environment
// edited through actedp with a run context of its own, the environment saved afterwards.
[[nodiscard]] int actedenv(void* state, CLSCALL* call);
// Splits LIB.CAT.ENTRY[.TYPE] (default_type: 8 characters); 0, or -998 with 421/3012 in buffer
// (200 characters) and its length in *buffer_len.
[[nodiscard]] int entryparts(const char* name, int length, const char* default_type, char* library,
                             EditName* catalog, EditName* entry, char* type, char* buffer,
                             int* buffer_len);

namespace acte {
// The window rows for a screen of r rows.
int window_rows(int screen_rows);
// Makes the window (menu QORHELP.RSKACT.BLDACT) and fills the geometry; 0 or -1.
[[nodiscard]] int getwind(EDITPARM* block, XNEBUF* text, XUWINDOW** window, ACTEGEOM* geometry,
                          FMCOM* fm);
// The window title (598/7905 without a name, 598/7906 with it) into the block's wtitle.
void set_wname(EDITPARM* block, XUWINDOW* window, const ACTESTATE* state);
// The kind word of the header line for a kind text: INPUT, PRICE, TRANS, PROJECT or NONE.
const char* kind_word(const char* kind, int length);
// The header line of an action (message 7965 with the name, the description with its double
// quotes doubled, and the kind word) and the trailer line (message 7966).
std::string header_line(const ACTESTATE* state);
std::string trailer_line();
// Message (598, number) without its level prefix into buf (room bytes); its length.
int format(char* buf, int room, int number, ...);
// Blanks the message line, then formats message (598, number) into it.
void to_line(FMCOM* fm, int number, ...);
// Appends message (598, number) to a parser message buffer ("%n" between messages).
void append(CMPTEXT* buffer, int number, ...);
// A text without its trailing blanks.
std::string trimmed(const char* text, int length);
// The hold of the state's window on the action it edits (a method of the environment, or a
// member of the catalog): edwin::take_hold's answer, *holder who has it when another window does.
[[nodiscard]] int take_hold(const ACTESTATE* state, std::string* holder);
}  // namespace acte

}  // namespace qor
