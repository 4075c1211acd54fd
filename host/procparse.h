// The host's procedure statement parser. A procedure describes its statements as tables
// (PSGRAMMAR); xsparse reads the step's text with them and hands back one RSKSTMT per statement,
// its flags and its option record of numbered slots filled by the tables' actions.
#pragma once
#include <cstdint>

#include "host/pool.h"

namespace qor {

// ---------------------------------------------------------------------------------------------
// Parsed statements
// ---------------------------------------------------------------------------------------------

// Storage kinds of a value.
constexpr int kPsNumber = 1;  // double
constexpr int kPsName8 = 2;   // 8-character name, blank padded
constexpr int kPsName = 3;    // name with its length (32 characters unless the table says more)
constexpr int kPsText = 5;    // null-terminated text

// Kinds of a slot's list.
constexpr int kPsListNumbers = 1;  // a run of doubles; size in entries
constexpr int kPsListTexts = 2;    // a run of null-terminated strings; size in bytes
constexpr int kPsListCounts = 3;   // a run of 32-bit integers; size in entries

struct RSKNAME {
  std::int16_t length;
  char* text;  // also null-terminated
};

union RSKVALUE {
  double number;
  char name8[8];
  RSKNAME name;
  char* text;
};

struct RSKLIST {
  std::int32_t used;      // bytes of a text list, entries of a number or count list
  std::int32_t capacity;  // in the same unit as used
  void* buffer;
};

struct RSKSLOT {
  unsigned char fill;        // 0 empty; 2 a constant was stored; 1 a value was stored
  unsigned char given;       // nonzero when the option was written (even as an empty list)
  unsigned char value_kind;  // kPsNumber, kPsName8, kPsName or kPsText for the single value
  unsigned char list_kind;   // kPsListNumbers, kPsListTexts or kPsListCounts
  RSKVALUE value;
  RSKLIST list;
  double constant;
};

constexpr int kRskFlagBytes = 36;

struct RSKSTMT {
  RSKSTMT* next;                       // next statement in source order
  char name[32];                       // the keyword as written, blank padded
  unsigned char flags[kRskFlagBytes];  // flag k is bit 7 - (k % 8) of byte k / 8
  RSKSLOT* option;                     // the option record: slot n is option[n - 1]
  std::int32_t slots;                  // number of slots of the option record
};

inline bool rskflag(const RSKSTMT* s, int k) {
  return k >= 0 && k < 8 * kRskFlagBytes && (s->flags[k / 8] & (0x80 >> (k % 8))) != 0;
}

inline RSKSLOT* rskslot(const RSKSTMT* s, int n) {
  return n >= 1 && n <= s->slots ? &s->option[n - 1] : nullptr;
}

// Walks a text list: the first string when prev is null, else the string after prev; null at
// the end of the list.
const char* rsknext(const RSKLIST* list, const char* prev);

// ---------------------------------------------------------------------------------------------
// Statement tables
// ---------------------------------------------------------------------------------------------

// Token classes a value may be written as (bit set).
constexpr std::uint16_t kPsTokName = 0x0001;
constexpr std::uint16_t kPsTokQuoted = 0x0002;
constexpr std::uint16_t kPsTokInteger = 0x0004;
constexpr std::uint16_t kPsTokNumber = 0x0008;    // a number that is not an integer
constexpr std::uint16_t kPsTokTwoLevel = 0x0010;  // library.member
constexpr std::uint16_t kPsTokFormat = 0x0020;    // [$]name[w].[d]
constexpr std::uint16_t kPsTokDate = 0x0040;      // 'ddMONyyyy'd
constexpr std::uint16_t kPsTokTime = 0x0080;      // 'hh:mm[:ss]'t
constexpr std::uint16_t kPsTokDateTime = 0x0100;  // 'ddMONyyyy:hh:mm[:ss]'dt
constexpr std::uint16_t kPsTokMissing = 0x0200;   // . ._ .A ... .Z
constexpr std::uint16_t kPsTokCatalog = 0x0400;   // library.catalog.entry[.type]
constexpr std::uint16_t kPsTokDataSet = 0x0800;   // [library.]member[(data set options)]
// Usual combinations.
constexpr std::uint16_t kPsTokText = kPsTokName | kPsTokTwoLevel | kPsTokQuoted;
constexpr std::uint16_t kPsTokNumeric =
    kPsTokInteger | kPsTokNumber | kPsTokDate | kPsTokTime | kPsTokDateTime;
constexpr std::uint16_t kPsTokInterval = kPsTokName | kPsTokFormat | kPsTokInteger;

// Forms of an option. Words are matched without regard to case.
enum : unsigned char {
  kPsEnd = 0,      // ends a table of options
  kPsFlag,         // WORD                          -> statement flag `slot`
  kPsConstant,     // WORD                          -> slot's constant := constant
  kPsAppendConst,  // WORD                          -> constant appended to slot's numbers
  kPsValue,        // WORD = value                  -> slot's single value
  kPsAppend,       // WORD = value                  -> value appended to slot's list
  kPsList,         // WORD = value | ( {value [,]} ) -> every value appended
  kPsNumbers,      // WORD = n | ( n [,] a TO b [BY s] ... ) -> numbers appended
  kPsNames,        // WORD = name | ( name [- name] ... ) -> names, ranges a1-a3 expanded
  kPsMap,          // WORD = ( a [= b] {[,] a [= b]} ) -> a to slot, b (or "") to slot2,
                   //    after each "= b" the count of slot2 appended to slot3
  kPsGroup,        // WORD = ( item {, item} )      -> items parsed with `items`; after each
                   //    item the count of slot2's list is appended to slot's counts
  kPsChoice,       // WORD = CHOICE [or ( CHOICE ... ) with kPsParens] -> the choice's action
};

// Option bits.
constexpr unsigned char kPsEmptyOk = 0x01;   // "()" is a valid (empty) list
constexpr unsigned char kPsRepeat = 0x02;    // a positional value that may be written again
constexpr unsigned char kPsOptional = 0x04;  // a positional value that may be left out
constexpr unsigned char kPsRange = 0x08;     // numbers must lie in [low, high]
constexpr unsigned char kPsParens = 0x10;    // a choice may also be a parenthesised list

// A word that an option accepts as its value, and what it records.
struct PSCHOICE {
  const char* words = nullptr;  // the word and its aliases, blank separated; null ends the table
  unsigned char action = 0;     // kPsFlag, kPsConstant or kPsAppendConst
  std::int16_t target = 0;      // flag number or slot (0: the option's slot)
  double constant = 0;
};

// One option of a statement, or of an item of a group. A positional value has no words and
// is read, in table order, before the keyword options. Tables are written with designated
// initializers and end with {}.
struct PSOPTION {
  const char* words = nullptr;        // keyword and aliases, blank separated; null: positional
  unsigned char form = kPsEnd;        // kPsFlag ... kPsChoice; kPsEnd ends the table
  std::uint16_t accepts = 0;          // token classes of the value (0: the kind decides)
  unsigned char kind = 0;             // storage kind of the value
  std::int16_t slot = 0;              // target slot (flag number for kPsFlag)
  std::int16_t maxlen = 0;            // longest value in characters; 0: the kind's own limit
  unsigned char bits = 0;             // kPsEmptyOk, kPsRepeat, kPsOptional, kPsRange, kPsParens
  double low = 0, high = 0;           // range of numbers (with kPsRange)
  double constant = 0;                // for kPsConstant and kPsAppendConst, and for mark
  std::int16_t mark = 0;              // when nonzero: constant is appended to this slot's numbers
                                      //   each time the option is written (attribute codes)
  std::int16_t slot2 = 0, slot3 = 0;  // further slots of kPsMap and kPsGroup, see above
  const PSCHOICE* choices = nullptr;  // words accepted in place of a value; may be null
  const PSOPTION* items = nullptr;    // options of a group's items (kPsGroup)
};

// Statement kinds.
enum : unsigned char {
  kPsOrdinary = 0,
  kPsProcedure,  // the PROC statement: only first, "PROC" may precede its keyword
  kPsNoNode,     // accepted and checked, but no node is made
};

struct PSSTATEMENT {
  const char* words = nullptr;  // keyword and aliases, blank separated; null ends the table
  std::int16_t slots = 0;       // size of the option record
  unsigned char kind = kPsOrdinary;
  const PSOPTION* options = nullptr;  // may be null for a statement without options
};

struct PSGRAMMAR {
  const char* procedure = nullptr;  // the procedure's name, for messages
  const PSSTATEMENT* statements = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Parsing
// ---------------------------------------------------------------------------------------------

// Parse error codes (the parse control block's error).
constexpr std::int16_t kPsSyntaxError = 1000;  // a statement does not follow the tables
constexpr std::int16_t kPsValueError = 2000;   // a value is invalid: range, length, name range

// The parse control block. The caller sets the trace switches and first_line; xsparse fills
// the statement list and the error code; xsfree releases the statements.
struct PSCB {
  RSKSTMT* statements;           // first statement, the others through next
  std::int16_t error;            // first parse error code; 0 when every statement parsed
  unsigned char syntax_trace;    // log every token and the statement it ends
  unsigned char semantic_trace;  // log every recorded value and each finished node
  std::int32_t first_line;       // line number of the text's first line (0 counts as 1)
  QORPOOL* pool;                 // memory of the nodes and option records
};

// Parses every statement of text (statements end with ';'); with a null text, the statements
// of the procedure step that is running (host/step.h), the PROC statement first. Statements
// that do not parse are reported with messages of set 166 and left out; the result is the
// parse error code.
int xsparse(const PSGRAMMAR* grammar, const char* text, PSCB* control);

// Releases the statement list and its option records; the block can be reused.
void xsfree(PSCB* control);

}  // namespace qor
