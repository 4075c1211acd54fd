// The host compiler appendage (routine vector 139, module QORCMPA, key 0x7008B): compile
// sessions that take QOR statements one at a time, installable functions with compile-time
// checks, external binding of symbols and structures, labels and per-copy runs of one program.
#pragma once
#include <cstdint>

namespace qor {

struct SLIST;  // a named list (host/lists.h)
struct XLHANDLE;  // an open catalog (host/library.h)

// Slots of routine vector 139.
namespace cmp_slot {
constexpr int cmpexi = 12, cmplstv = 31, cmppdv = 49, cmpgen = 55, cmpsymd = 64, cmpsyms = 65,
              cmpmuse = 88, cmpfrun = 94, cmpruni = 95, cmpints = 99, cmpends = 100,
              cmpprss = 103, cmpgetl = 110, rsxlib = 112, cmpopt2 = 122, cmpamin = 135,
              cmpmtrx = 136, cmpsymp = 140, cmpinss = 146, cmpstri = 147, cmparay = 169,
              cmppdvb = 170, cmppdvd = 173, cmppdve = 174, cmppdva = 175, cmppdvp = 176,
              cmppdvx = 178, cmpodse = 193, cmpdyna = 194, cmpfrna = 201, cmpmodl = 202,
              rsxfca = 113, cmpsubl = 203;
}
constexpr std::uint32_t kCompilerKey = 0x7008B;
constexpr int kCompilerVector = 139;
constexpr const char* kCompilerModule = "QORCMPA ";

// The text that ends a session's source.
constexpr const char* kCmpEndMarker = ";_q_U_i_T_;";
// cmpprss answers besides 0 (statement complete) and a positive failure position.
constexpr int kCmpIncomplete = -1;  // the text ended inside a statement
constexpr int kCmpEnded = -2;       // the end marker was taken: the source is finished

// A counted text: label descriptors, message and error captures, names.
struct CMPTEXT {
  std::uint16_t capacity;
  std::uint16_t length;
  char* text;
};

struct CMPPGM;
struct CMPSESS;
struct CMPMAT;
struct CMPARAY;

// A symbol of a program copy. Flags are the host's attribute bytes; checks of installed
// functions set their marks there (first byte 0x40 read, 0x02 written, ...).
// The marks below are kept per method: the session sets those of kSymMarkByte at every name a
// statement reads, assigns or gives an initial value (RETAIN, ARRAY); the checks of installed
// functions set those of kSymOwnerByte on names they own or take.
constexpr int kSymMarkByte = 0;
constexpr unsigned char kSymWritten = 0x80, kSymRead = 0x40, kSymInitialised = 0x20;
constexpr int kSymOwnerByte = 1;
constexpr unsigned char kSymLocal = 0x80, kSymBuiltinArg = 0x40, kSymLag = 0x20;
// A structure instance reached through its fields: neither a variable nor a suffixed name;
// and the program's own arrays (ARRAY statements), which have dimensions.
constexpr int kSymExemptByte = 2;
constexpr unsigned char kSymExempt = 0x80, kSymDimensions = 0x40;

// The attribute word of a symbol: its four flag bytes, byte 0 lowest. The bits of
// kSymNoModelVariable mark symbols that are no variables of a model program: automatic
// variables (byte 0, 0x01), compiler temporaries and locals (byte 1, 0x80, kSymLocal) and
// function names (byte 2, 0x20). The model editor skips symbols with any of them.
constexpr std::uint32_t kSymNoModelVariable = 0x208001;

struct CMPSYM {
  CMPSYM* next;           // the copy's symbol list (cmplstv)
  char name[136];
  int name_len;
  char cls;               // 'v' variable, 'a' array, 'm' matrix, 's' structure instance,
                          // 't' temporary, 'l' literal
  char type;              // 'n' numeric, 'c' character
  unsigned char flags[4];
  char binding;           // 'a': bound to the address in data
  int length;             // bytes (numeric 8) or characters
  void* data;             // bound storage; for an instance the base re-pointed before a run
  long work;              // a word the caller keeps with the symbol
  CMPMAT* matrix;         // 'm'
  CMPARAY* array;         // 'a'
  double number;          // literal value ('l', 'n')
  CMPPGM* program;        // the copy the symbol belongs to
  int slot;               // external slot in the compiled program, -1 none
};

inline std::uint32_t cmp_attribute_word(const CMPSYM& s) {
  return static_cast<std::uint32_t>(s.flags[0]) | static_cast<std::uint32_t>(s.flags[1]) << 8 |
         static_cast<std::uint32_t>(s.flags[2]) << 16 | static_cast<std::uint32_t>(s.flags[3]) << 24;
}

// Matrix and array headers (cmpmtrx, cmparay). Element i of a matrix is data[i].
struct CMPMAT {
  int dims;
  int extent[2];
  int count;
  double* data;
  char element_type;
  double* (*element)(CMPMAT* m, int index);  // cmpmatn
};
struct CMPARAY {
  int dims;
  int count;
  char element_type;
  void** elements;        // element addresses
};

// Argument and result descriptor of an installed function.
struct CMPTYPE {
  int type;               // 1 none (called with CALL), 2 numeric, 3 character
  unsigned char attr;     // 0x20 by reference, 0x08 array
  unsigned char attr2;
  std::uint16_t reserved;
  int count;              // elements of an array member; characters of a character member
};

// One argument of a running call: its storage, so a routine may store into a variable.
// Type kCmpArgElements: a numeric array of the program, addr a copy of its `length` elements.
constexpr int kCmpArgElements = 4;
struct CMPARG {
  int type;               // 2 numeric, 3 character, 4 elements of a numeric array
  unsigned char by_name;  // 1 when the argument is a variable
  void* addr;
  int length;
};
struct CMPARGS {
  int n;
  CMPARG result;
  CMPARG* args;
  void* site;             // the call-site block a check left for this call and copy (or null)
};

// The call record a check or a run-time routine receives.
struct CMPCALL {
  const char* name;
  int name_len;
  void* user;             // the user data given to cmpinst
  int line, column;       // where the call stands (statement number, column)
  int nested;             // 1 inside a FUNCTION or SUBROUTINE definition
  int copy;               // run time: the calling copy's number
  void** site;            // check: where to leave a call-site block (per call)
  CMPPGM* program;
};
using CMPCHECK = int (*)(CMPCALL* call, CMPSYM** args, int nargs);
using CMPRUN = int (*)(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);

// Parser callbacks of a session: the method-statement grammar.
struct CMPSACT {
  int action;             // 74 method statements, 75 block statements
  int sub;                // sub-action
  int value;              // block type 0..4, or 100 for the end of a RUNMETHOD statement
  char* token;            // in: the word; out: the label the callback makes
  int token_capacity;
  int token_length;
  CMPSESS* session;
};
struct CMPERR {
  int line, column;
  const char* text;
  int text_len;
  int run_error;          // 1 for an error while running
};
using CMPPARSECB = void* (*)();
using CMPSACTCB = int (*)(CMPSACT* action);
using CMPERRCB = void (*)(CMPERR* error, CMPSESS* session);
using CMPDECLCB = CMPSYM* (*)(const char* name, int len, char cls, char type, CMPSESS* session);
// Maps the position of a message the session gives when it compiles the program (the number
// of the statement in the order it was pushed, the column within it) to the caller's: the line
// and column of the caller's program. The result names the method the statement belongs to,
// or is null (or empty) when it belongs to none.
using CMPPOSCB = const char* (*)(CMPSESS* session, int* line, int* column);

struct CMPSTATE;  // the platform's state of a session

// The session parameters: the caller fills the members after `program` and `session_name`.
struct CMPSESS {
  CMPPGM* program;          // set by cmpints: the session's program (copy 0)
  char* session_name;       // set by cmpints: a buffer of 64 characters
  int listing;
  void* output_manager;
  void* list_pool;
  CMPTEXT** libraries;
  int library_count;
  int host_state[3];
  std::int16_t host_state2;
  CMPERRCB error_callback;
  CMPPARSECB parse_callback;  // non-null: the method statements are understood
  CMPSACTCB semantic_callback;
  CMPDECLCB declaration_callback;
  int error_word;           // set by callbacks: 3000 statement refused, 1016 out of memory
  void* user;
  int options[16];          // cmpopt2
  CMPSTATE* state;          // the platform's
  CMPPOSCB position_callback;  // non-null: the positions of compile messages are mapped
  void* position_user;         // a word the position callback keeps
};

// The run-time record of a program copy.
struct CMPRUNT {
  double state;             // the state number of the run
  int common_return;        // code address of the common return label
  int* active_list;         // code addresses (cmpgetl) of the blocks to run, in order
  int active_count;
  int label_count;
};

// A program copy. Copy 0 is the session's program; copies 1..n (cmpcopy) are frames of the
// same compiled code with their own storage, symbols, bindings and run-time record.
struct CMPPGM {
  unsigned char binding;      // 1 structure binding (jump tables), 0 data vectors
  int error_count;            // errors of the last code-generation step
  unsigned char output_flag;
  int worker_run;
  unsigned char run_options[8];
  CMPRUNT runtime;
  unsigned char end_of_source;
  void* dynamic_list;
  int dynamic_count;
  void* method_session;
  int copy;
  int destination;            // cmpdest
  int options[8];             // cmpopts: 2 trace, 3 detail
  CMPSESS* session;
  CMPSYM* symbols;            // head of the symbol list
  unsigned char program_flag; // travels with a stored program (cmposl writes it, cmpisl sets it)
};

// Memory-use counters (cmpmuse): seventeen byte counts.
struct CMPMUSE {
  long counter[17];
};

// A data vector (data-vector binding): entries laid over one buffer.
struct CMPPDV {
  char name[36];
  int size;
  int entries;
  CMPSYM* instance;         // the copy's instance whose base the buffer becomes
};

// Dependencies of a symbol (cmpdeps, cmpndep).
struct CMPDEP {
  CMPDEP* next;
  const char* name;
  int name_len;
};

// ---- sessions ----
int cmpinit(CMPSESS* s);
int cmpints(CMPSESS* s);
int cmpends(CMPSESS* s);
int cmpprss(CMPSESS* s, const char* text, int parser_arg, CMPTEXT* messages, CMPTEXT* errors);
int cmpopt2(CMPSESS* s, int option, int value);
// Options of cmpopt2 that place the texts given in the caller's own text. kCmpOptionLineBase:
// how many texts given so far the positions of messages do not count (a header line the caller
// adds before the lines of its own text: the next text given is line 1 when the option is the
// number of texts given; negative when the caller's text starts further down).
// kCmpOptionColumn: the column at which the next text starts in the caller's line (0 is 1).
constexpr int kCmpOptionLineBase = 0;
constexpr int kCmpOptionColumn = 1;
// Session information: 102 the FUNCTION and SUBROUTINE units defined, 115 the statements taken,
// 116 the errors, 117 the units not yet closed by ENDSUB; 118 and 119 the line (the texts given
// to cmpprss counted from 1) and the column of the first error of the last failed statement;
// 120 the texts given to cmpprss so far.
int cmpinf2(CMPSESS* s, int info);
// The first message of the session's last failure, as the log words it ("ERROR: Line 3 column
// 7: the function F6 is not known."): of the last statement cmpprss refused, or of the
// compile (cmppdv) that failed, whichever came last. At most room - 1 characters and a
// terminating zero go to out; the text's length, 0 when nothing failed.
int cmperrt(CMPSESS* s, char* out, int room);
// The session's program copy `copy` (made on first request).
CMPPGM* cmpcopy(CMPPGM* program, int copy);

// ---- compiling ----
int cmppdv(int mode, void* work, int flags, CMPPGM* program);
int cmpgen(CMPPGM* program);
int cmpexi(int init, int a, int b, CMPPGM* program);
int cmpruni(int mode, CMPPGM* program);

// ---- installed functions ----
int cmpamin(CMPPGM* program);
int cmpdyna(CMPPGM* program);
int cmpfrna(CMPPGM* program);
int cmpinst(const char* name, int nargs, const CMPTYPE* args, const CMPTYPE* result, void* user,
            CMPCHECK check, CMPRUN run, int option, CMPPGM* program);
int cmpa2m(CMPSYM* sym);
void* cmppdva(const CMPARG* arg, void* pdv, void* second);
void* cmppdva(const CMPSYM* sym, void* pdv, void* second);
int cmppdvs(CMPARG* arg, const void* value, int length);

// ---- symbols and external binding ----
CMPSYM* cmplstv(CMPPGM* program);
CMPSYM* cmpsymd(const char* name, int len, char cls, char type, CMPPGM* program);
CMPSYM* cmpsyms(const char* name, int len, CMPPGM* program);
CMPSYM* cmpsymp(const char* name, int len, const char* qualifier, int qual_len, CMPPGM* program);
CMPMAT* cmpmtrx(CMPPGM* program);
CMPARAY* cmparay(CMPPGM* program);
double* cmpmatn(CMPMAT* m, int index);
int cmpinss(const char* name, int len, int count, const CMPTYPE* types, const CMPTEXT* names,
            const int* offsets, int size, CMPPGM* program, int mode);
CMPSYM* cmpstri(const char* sname, int slen, const char* iname, int ilen, int by_pointer, int one,
                CMPPGM* program);
CMPPDV* cmppdvd(CMPPGM* program, int zero, int size, int entries, const char* name, int f1, int f2);
int cmppdve(CMPPGM* program, CMPPDV* vector, const CMPTEXT* name, const CMPTYPE* type, int offset);
int cmppdvx(CMPSYM* sym, CMPPDV* vector);
void* cmppdvp(CMPPGM* program);
int cmppdvb(CMPPGM* program, CMPPDV* vector, void* buffer, CMPSYM* pointer_instance);

// ---- labels and runs ----
int cmpgetl(const CMPTEXT* label, void* work);
// The calling thread's current program (cmpgetl looks labels up in it); returns the previous.
CMPPGM* cmpcurp(CMPPGM* program);
int cmpfrun(CMPPGM* program);
// The runs of copy `program` (cmpfrun, or one state of cmpfrunn) that met an arithmetic fault,
// a division by zero or a function or operator given an argument outside its domain, since
// the count was last cleared; *first (when given) receives the lowest run-time state number
// (CMPRUNT.state) among them. clear nonzero clears the count.
long cmpmflt(CMPPGM* program, double* first, int clear);
CMPMUSE* cmpmuse(CMPPGM* program);
// Adds function libraries to the session: each descriptor names a catalog (LIB.CATALOG, or
// CATALOG in WORK) whose function packages (FUNDCL entries) are searched in name order, or
// one package (LIB.CATALOG.PACKAGE). While the program is compiled, a function or subroutine
// it calls and does not define is loaded from the first library that holds it. The handle
// names these libraries (rsxfca stores into the package of a handle); null on failure.
void* rsxlib(CMPTEXT** descriptors, int count, CMPPGM* program);

// ---- compiled subroutines ----

// One FUNCTION or SUBROUTINE that the session's own source defines (cmpsubl): its name, its
// kind and the statements of its definition (FUNCTION through ENDSUB) among the session's
// statements. Those loaded from a library are not listed.
struct CMPSUBDEF {
  CMPSUBDEF* next;
  char name[33];
  int name_len;
  char kind;         // 'F' FUNCTION, 'S' SUBROUTINE
  int first, count;  // statement index (0-based) and count
};
// The FUNCTIONs and SUBROUTINEs the session's source defines, in order; null when none. The
// records are the session's.
CMPSUBDEF* cmpsubl(CMPPGM* program);
// Stores the FUNCTION or SUBROUTINE `name` that the session's source defines as entry
// <name> of type CMPSUB in the catalog of the package that rsxlib opened with one descriptor
// LIB.CATALOG.PACKAGE, and lists it in the package (entry PACKAGE of type FUNDCL); both in
// one catalog transaction. 0, or 1 after a message (the catalog is left as it was).
int rsxfca(void* package, const char* name, int name_len, CMPPGM* program);

// ---- output state of a copy ----
int cmpodse(CMPPGM* program);
int cmpodsi(CMPPGM* program);
int cmpdest(CMPPGM* program, int destination);
int cmpopts(CMPPGM* program, int option, int value);

// ---- dependencies ----
int cmpdfla(CMPPGM* program, int size, int xref);
CMPDEP* cmpdeps(CMPSYM* sym);
CMPDEP* cmpndep(CMPDEP* dep);

// ---- stored programs ----

// The name of a stored method program: the libref of its library, the member (the method's
// name), the member type and the label of its saved list, blank padded. The program is kept in
// the library's catalog named like the member type, as entry <member> of that type.
struct CMPSLNAME {
  char libref[8];
  char member[32];
  int member_len;
  char type[8];
  char label[8];
};
// A stored program's source as cmpisl gives it back: lines joined by new-line characters.
struct CMPSRC {
  char* text;
  int length;
  int lines;
};
// cmposl modes: put the source into the list only, or also write the catalog entry.
constexpr int kCmpOslList = 0;
constexpr int kCmpOslWrite = 1;    // fails when the entry exists
constexpr int kCmpOslReplace = 2;  // replaces an existing entry

// Puts the stored-program items (NAME, DESC, PGMFLAG and the source: for a method's list, label
// GENTRANS, its CODESEGMENT as cmpcsgw writes it, otherwise one SOURCE item per source line)
// into the list, replacing earlier ones, and writes the list as the catalog entry of `name` unless
// mode is kCmpOslList. The source is `source` when given, else the statements of the session
// from the statement that defines label range_start through the one that defines range_end
// (both null: every statement).
int cmposl(CMPPGM* program, const CMPSLNAME* name, const CMPTEXT* description,
           const CMPTEXT* range_start, const CMPTEXT* range_end, const char* source,
           int source_len, SLIST* list, int mode);
// The source of a method in its list (label GENTRANS), one layout for every writer: the sublist
// CODESEGMENT holds STMTTEXT (the METHOD statement unnamed, each line between it and the
// ENDMETHOD statement named by its number right-aligned to the width of the line count, the
// ENDMETHOD statement unnamed) and BUFLEN (the characters of all its lines, one more for the
// end of each). The action editor, the stored-program service (cmposl, for PROC COMPILE and
// the environment store) write it through cmpcsgw and read it through cmpcsgr.
constexpr int kCmpHeaderDescMax = 40;  // the description a METHOD statement carries
// The METHOD statement of a method's list (598/7965): name, description (cut to
// kCmpHeaderDescMax, quotes doubled) and kind word. Its length in out (room bytes with the NUL).
int cmpmhdr(const CMPTEXT* name, const CMPTEXT* description, const char* kind_word, char* out,
            int room);
// The ENDMETHOD statement of a method's list (598/7966); its length.
int cmpmtrl(char* out, int room);
// The keyword of a method kind letter in a METHOD statement (INPUT, PRICE, TRANS, PROJECT,
// POSTVAR, POSTPRICE, SCORE, MITIGATE; NONE for any other letter).
const char* cmpmkwd(char kind);
// Appends one line to STMTTEXT, named by its number right-aligned to width. 0 or the list
// service's code.
int cmpcsgl(SLIST* stmttext, const char* line, int length, long number, int width);
// Writes the layout into the list: CODESEGMENT and its STMTTEXT made when missing (in the
// list's pool) and emptied, the header, the count lines and the trailer, BUFLEN; SOURCE items
// of the older layout dropped. 0, or 1 when an item cannot be made; *buflen (may be null) the
// BUFLEN written.
int cmpcsgw(SLIST* list, const CMPTEXT* header, const CMPTEXT* lines, int count,
            const CMPTEXT* trailer, double* buflen);
// Reads the layout: *stmttext the STMTTEXT list (null when the list has no CODESEGMENT), and
// *count its items. 0 when found, 1 when not.
int cmpcsgr(const SLIST* list, SLIST** stmttext, int* count);
// The program places of a method's lines (STMTPLACE in CODESEGMENT, written after the lines):
// for each STMTTEXT line three numbers, the line and the column at which it starts in the
// program it was compiled from and the line's length, so that a line changed since is known.
// cmpcspw writes count places (3 * count numbers); 0, or 1 when an item cannot be made.
// cmpcspr reads them into places (room for 3 * count numbers); 0 when the list holds a place
// for each of its count lines and every length agrees with its line, else 1 (a list stored
// without places, or whose lines were rewritten).
int cmpcspw(SLIST* list, const int* places, int count);
int cmpcspr(const SLIST* list, int* places, int count);
// A method list of the older layout (its lines as SOURCE items) put into the layout: a METHOD
// statement opening the lines and an ENDMETHOD statement closing them are the header and the
// trailer, otherwise they are made from the list's NAME, DESC and KIND. 0 (also when the list
// has a CODESEGMENT or no SOURCE item), 1 when an item cannot be made.
int cmpcsgs(SLIST* list);
// Reads a stored program: with a name, its catalog entry into the list (emptied first); then
// the source of the list (every STMTTEXT item of its CODESEGMENT: the METHOD statement, the
// lines, the ENDMETHOD statement; without a CODESEGMENT its SOURCE items) into *source (kept by the session) and the program flag into the
// program (set when the stored program carried it, otherwise left as it is).
int cmpisl(CMPPGM* program, const CMPSLNAME* name, SLIST* list, CMPSRC* source);
// The source lines of the session from the statement that defines label start through the one
// that defines label end: *lines points at *count texts kept by the session. 0 or 1.
int cmplsrc(CMPPGM* program, const CMPTEXT* start, const CMPTEXT* end, CMPTEXT** lines,
            int* count);
// Stores the source of the session's last check (the texts given to cmpprss) as the catalog
// entry of full name library.catalog.entry.type, with its kind, description and package
// (current). Refused after a statement of the check failed. 0 or 1.
int cmpsavs(CMPSESS* s, const char* full_name, int name_len, const CMPTEXT* kind,
            const CMPTEXT* description, const CMPTEXT* current);
// cmpsavs through an open update handle of the entry's catalog (its library and catalog in the
// full name are not opened again): inside the handle's transaction when one is open, so that a
// caller stores the entry together with others, all or none. 0 or 1.
int cmpsavm(CMPSESS* s, const char* full_name, int name_len, const CMPTEXT* kind,
            const CMPTEXT* description, const CMPTEXT* current, XLHANDLE* catalog);
// Loads the stored program of a full name into the session: cmpgsrc then gives its source
// lines in order. 0 or 1.
int cmpinct(CMPSESS* s, const char* full_name, int name_len);
// The next source line of the program cmpinct loaded (its length in *length), null after the
// last one.
const char* cmpgsrc(CMPSESS* s, int* length);
// The program's variables in three lists chained by `next`, in order of first use: those read
// and never assigned, those assigned, and the arrays. The records are the session's. 0 or 1.
int cmpvars(CMPPGM* program, CMPSYM** read_only, CMPSYM** assigned, CMPSYM** arrays);

// ---- the source editors' session services ----

// Resets the parse of a started session: the statements, units and libraries taken so far are
// dropped, the session and its callbacks stay. 0, or 1 when the session was not started.
int cmppurs(CMPSESS* s);
// Parses a stored SOURCE entry (full name library.catalog.entry.type) whole, line by line, and
// ends it with the end marker. 0 when every statement was taken and the text ended cleanly;
// a positive failure position of the compiler's answer; -3 when the entry cannot be read;
// -1 when the text ended inside a statement.
int cmpprsc(CMPSESS* s, const char* full_name, int name_len, int parser_arg, CMPTEXT* messages,
            CMPTEXT* errors);
// Replaces the function libraries of a session by these (as rsxlib names them). The handle, or
// null on failure.
void* rsxrlib(CMPTEXT** descriptors, int count, CMPSESS* s);

// ---- model functions ----

// One argument of a model function: the name, the type letter ('n' numeric, 'c' character)
// and the option bit (set: the argument may take the caller's default).
struct CMPFNARG {
  CMPTEXT name;
  char type;
  unsigned char option;
};
// The argument block of one program copy: one 8-byte slot per argument (a numeric slot holds
// the address of a double, a character slot the address of a counted text) and its type byte
// (1 numeric, 2 character).
struct CMPFNBLK {
  void** slots;
  unsigned char* types;
  void* state;  // the platform's frame of the model for this copy
};
// A model function loaded into a session: a stored program compiled on its own. Its arguments
// are the variables the program reads and never assigns, in order of first use; its result is
// the variable named like the model when the program assigns one, else the first it assigns.
struct CMPFUNC {
  char name[33];
  int name_len;
  int nargs;
  CMPFNARG* args;
  int block_count;    // one block per program copy of the session
  CMPFNBLK* blocks;
};
// The engine's record of a model to load: next, the model's name (a full name
// library.catalog.entry[.type], or an entry name looked up in the session's libraries, type
// MODEL), and the loaded function.
struct CMPMODEL {
  CMPMODEL* next;
  CMPTEXT name;
  CMPFUNC* function;
};
// Loads every model of the list into the session; records with an empty name are skipped.
// Nonzero on success, 0 when a model cannot be found or compiled (reported).
int cmpmodl(CMPSESS* s, CMPMODEL* head);
// The loaded model function of a name, null when none is loaded.
CMPFUNC* cmpfnc(CMPSESS* s, const char* name, int len);
// Runs a model function for one copy with the argument slots of its block: a null slot is a
// missing (or blank) argument. The result goes to *result; a missing result or a failed run
// gives default_result. 0, or 1 when the run failed.
int cmpfncn(CMPFUNC* fn, int copy, double* result, double default_result);

// ---- listings ----

// Writes the generated code of the compiled program to the listing: per unit its name, then
// one line per operation (address, operation, operands, source line and column). 0, or 1 when
// the program is not compiled.
int cmppsts(CMPPGM* program);
// Writes the dependencies of the program's assigned variables to the listing: each variable
// followed by the names its value is computed from. 0, or 1 when none are known.
int cmppdep(CMPPGM* program);
// Writes the symbol table of the compiled program to the listing: per symbol its name, class,
// type, length and slot. 0, or 1 when the program has no symbols.
int cmppsbt(CMPPGM* program);

// The appendage's install routine (wiinstl of key 0x7008B).
std::uint32_t cmp_install_vector();

// Releases a compiled output-model object of the cube output; 0. A null object does nothing.
int cmpomrf(void* output_model);

// A symbol whose storage moves by a fixed number of bytes from one state to the next.
struct CMPSTRIDE {
  CMPSYM* symbol;
  long stride;
};
// Runs copy `program` once for each of `count` states, as cmpfrun runs it once: state i sees
// each strided symbol's storage at its data + i x stride and every other symbol's storage as
// it is, with run-time state number runtime.state + i. With batch nonzero the states run at
// once in batch, which gives the same bits; when the program cannot run in batch nothing runs
// and the result is -1. codes[i] is what cmpfrun would return for state i (0, or 1 after a
// failure). The number of failed states; -1 also when a strided symbol has no slot.
int cmpfrunn(CMPPGM* program, int count, const CMPSTRIDE* strides, int nstrides, int batch,
             int* codes);

}  // namespace qor
