// Methods of the environment (RSKTRN): named program texts with a table of their lines, their
// parse through the method compile session one line at a time, and the end-of-method analysis
// of every name the method uses (RSKREF): variable, access by method kind, cast suffixes,
// instrument and counterparty references.
#pragma once
#include <cstdint>

#include "engine/names.h"

namespace qor {

struct RSKCON;
struct RSKCMP;
struct RSKVAR;
struct RSKOBJF;
struct CMPSYM;

constexpr int kObjMethod = 24;
constexpr int kMethodDescriptionMax = 40;

// Method kinds: the first character of the kind keyword.
constexpr char kMethodInput = 'I', kMethodPrice = 'P', kMethodTrans = 'T', kMethodProject = 'J',
               kMethodPostVar = 'V', kMethodPostPrice = 'R', kMethodScore = 'S',
               kMethodMitigation = 'M', kMethodUndefined = 'N';

// The marker that ends a method's source in the compile session.
constexpr const char* kMethodEndMarker = ";_q_U_i_T_;";

// Results of rskptrn besides the compiler's.
constexpr int kParseEnded = -2;        // the end of the method was reached, every check passed
constexpr int kParseCheckFailed = -3;  // a check failed at the end of the method

// Access codes of cast suffixes and of whole names.
constexpr int kAccessNone = 999;
constexpr int kAccessNumeric = 1, kAccessCharacter = 2, kAccessArray = 60;
constexpr int kAccessDim = 221, kAccessElements = 222, kAccessMat = 223, kAccessMaxDim = 224,
              kAccessDer = 225, kAccessDer2 = 226, kAccessVol = 227, kAccessSvol = 228,
              kAccessLags = 232, kAccessLgrid = 233, kAccessNlag = 234, kAccessParameter = 241,
              kAccessNrows = 244, kAccessNcols = 245;
// Access classes besides a variable's kind.
constexpr int kClassLag = 4, kClassMatrix = 5, kClassStatistic = 10;

// One name that a parsed method uses.
struct RSKREF {
  RSKREF* next;         // the free-list link while free
  NameHead base;        // the part that names a variable
  NameHead full;        // the name as the compiler gives it (own copy, length + 1 bytes)
  NameHead instrument;  // after the first "." of an instrument reference
  NameHead cast;        // after the last "." when it is a cast suffix
  RSKVAR* var;          // null for a local name
  std::int32_t access_code;
  std::int32_t access_class;
  unsigned char referenced, assigned, local, initialised, exempt;
  CMPSYM* symbol;
  std::intptr_t filled;    // -1 once filled
  std::intptr_t resolved;  // 0 once resolved
  std::int32_t write_slot;  // 0 to 31: the part of the variable a write fills
};

// The parse state of a method (or of an editor's text).
struct RSKPARSE {
  RSKCON* con;
  RSKCMP* compiler;
  RSKREF* head;
  RSKREF* tail;
  std::int32_t count;
  std::int32_t assigned_count;  // environment variables the method assigns
  unsigned char value_assigned, cashflow_assigned, builtin_argument;
};

// One source line: capacity (length + 1), length and the line's text in the source.
struct MethodLine {
  std::uint16_t capacity;
  std::int16_t length;
  char* text;
};

struct RSKTRN {
  RSKTRN* next;  // definition order; the free-list link while free
  RSKNAME name;
  char kind;
  NameHead description;  // capacity 40, pointing at description_text
  char description_text[kMethodDescriptionMax];
  MethodLine* lines;
  std::int32_t line_count;
  char* source;  // every line followed by a NUL byte
  std::int32_t source_length;
  unsigned char source_kept;  // the source is the caller's text, not a copy
  RSKPARSE parse;
  unsigned char parsed;
  unsigned char translation;  // 0 not translated, 1 usable, 2 failed (method compiler)
  unsigned char trace;
  unsigned char resolution_mark;
  std::uint16_t builtin_flags;
  void* blocks;
  std::int32_t block_count;
  unsigned char code_generated;
  unsigned char session_flag;
  unsigned char no_trace;  // the method's execution is never traced
  unsigned char program_flag;  // the stored-program flag that travels with its saved source
  // Where each line stood in the program that compiled and stored the method: line, column and
  // the line's length, three numbers a line; null for a method stored without them.
  std::int32_t* places;
};

// The cast suffixes, in table order, and their count.
constexpr int kCastCount = 30;
extern const char CASTS[kCastCount][8];
extern const int CASTS_L[kCastCount];

RSKOBJF* rsktrn(RSKCON* con, const NameHead* name);
// The kind letter of the method of that name when it exists and may be read; 0 otherwise.
char method_kind(RSKCON* con, const NameHead* name);
[[nodiscard]] int rsktrnd(RSKCON* con, RSKOBJF** out, const NameHead* name,
                          const NameHead* description, char kind, RSKOBJF* existing);
[[nodiscard]] int rsktrni(RSKCON* con, RSKTRN* method, char* text, int length, int line_count,
                          int keep, void* blocks, int block_count, int mode);
[[nodiscard]] int rsktrns(RSKCON* con, RSKTRN* method, int mode);
// Keeps the program places of the method's lines (3 * line_count numbers, as cmpcspr reads
// them), or drops them (null).
void rsktrnpl(RSKCON* con, RSKTRN* method, const int* places);
// Checks a method as a run compiles it: its source parsed against the environment (the checks'
// messages captured, not logged), then compiled on a session of its own, so that a refused
// statement, a call of a function that neither the language nor the environment's function
// libraries know, or a failed check of its variables is found before the method is stored.
// 0, or 1 with the first message, its line and column those of the method's text counted from
// its first line, in message (at most room - 1 characters and a terminating zero).
[[nodiscard]] int rsktrnk(RSKCON* con, RSKTRN* method, char* message, int room);
// Ends and compiles the session of a method parse that reached the method's end, so that what
// only the compile finds (a call of a function no library knows) is found too. 0, or 1 with the
// compiler's first message in message as rsktrnk words it. The session is spent after it.
[[nodiscard]] int rskptrnk(RSKPARSE* parse, char* message, int room);
[[nodiscard]] int rsktrn0(RSKCON* con);
void rsktrnl(RSKCON* con, const NameHead* prefix);
void rsktrnp(RSKCON* con, RSKTRN* method, int full);
void rsktrnc(RSKCON* con, RSKTRN* method);
void rsktrnf(RSKCON* con, RSKTRN* method);
[[nodiscard]] int rskitrn(RSKPARSE* parse);
[[nodiscard]] int rskptrn(RSKPARSE* parse, const char* line, char kind, int mode);
void rskctrn(RSKPARSE* parse);

// The printed text of a method kind.
const char* method_kind_text(char kind);

// The end-of-method analysis (method_checks.cpp).
// The last position of c in text (length all ones: a terminated text); -1 when absent.
int lastpos(const char* text, int length, char c);
// The index (0..29) in CASTS of a cast suffix: the exact length of an entry, equal ignoring
// case; -1 when the text is none.
int castsuffix(const char* text, int length);
// True when the text is a cast suffix.
bool verify_castsuffix(const char* text, int length);
bool verify_instrref(RSKCON* con, const char* part, int part_length, const char* base,
                     int base_length);
// Splits, resolves and checks one name of the method; 0 or 1.
[[nodiscard]] int resolve_arg(RSKPARSE* parse, RSKREF* ref, char kind, int mode);
[[nodiscard]] int check_varname(RSKPARSE* parse, RSKREF* ref, int mode);
// Keeps a reference of a method whose key parts are counterparty values in the counterparty
// container, under the reference's full name (once); 0, or 1 when memory runs out.
[[nodiscard]] int add_cpty_ref(RSKCON* con, RSKREF* ref, RSKVAR* var, RSKVAR* source1,
                               RSKVAR* source2);
// The variable of the counterparty configuration named by the text when it is read from the
// counterparty data (not scored); null otherwise or without a configuration.
RSKVAR* cpty_selector_var(RSKCON* con, const char* text, int length);
[[nodiscard]] int check_varaccess(RSKPARSE* parse, RSKREF* ref, char kind, int mode);
// Analyses the compiled method's symbols at its end marker; 0, or 1 when a check failed.
[[nodiscard]] int analyse_method_symbols(RSKPARSE* parse, char kind, int mode);

}  // namespace qor
