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

// A name value of an option (the engine's own counted names are RSKNAME).
struct PSNAME {
  std::int16_t length;
  char* text;  // also null-terminated
};

union RSKVALUE {
  double number;
  char name8[8];
  PSNAME name;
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
  kPsMap,          // WORD = ( a [= b] {[,] a [= b]} ) -> a to slot, b to slot2, and per a
                   //    one integer to slot3's counts: after "= b" the count of slot2 (the
                   //    place of b), else -1. Without slot3, an a without "= b" appends ""
                   //    to slot2 instead. A word of `choices` is recorded by its action and
                   //    maps nothing.
  kPsGroup,        // WORD = ( item {, item} )      -> items parsed with `items`; after each
                   //    item the count of slot2's list is appended to slot's counts (when
                   //    slot is nonzero). kPsParens: also one item without parentheses;
                   //    kPsBare: items without parentheses; kPsLoose: commas optional
  kPsChoice,       // WORD = CHOICE [or ( CHOICE ... ) with kPsParens] -> the choice's action
  kPsAlt,          // WORD = alternative: the first of `items` that the next token fits is read
  kPsCustom,       // WORD = name | ( name [- name] ... ) -> the parse control block's custom
                   //    action records the names (sub-actions below); without one, as kPsNames
  kPsCount,        // -> the count of slot2's list appended to slot's counts
};

// A positional option (no words) of form kPsFlag, kPsConstant, kPsAppendConst or kPsCount is
// an action: it reads nothing and is applied when the positional values reach it. As an
// alternative of kPsAlt it always fits, so it gives the record of "none of the others".

// Actions of a choice besides kPsFlag, kPsConstant and kPsAppendConst: kPsEnd records nothing
// (a word or punctuation that is only syntax), kPsValue stores and kPsAppend appends the
// choice's first word, upper case, with the option's kind.

// Option bits.
constexpr std::uint16_t kPsEmptyOk = 0x01;   // "()" is a valid (empty) list
constexpr std::uint16_t kPsRepeat = 0x02;    // a positional value that may be written again;
                                             //   a list whose values may follow one another
                                             //   without parentheses
constexpr std::uint16_t kPsOptional = 0x04;  // a positional value that may be left out
constexpr std::uint16_t kPsRange = 0x08;     // numbers must lie in [low, high]
constexpr std::uint16_t kPsParens = 0x10;    // a choice, or a group's item, may also be a
                                             //   parenthesised list
constexpr std::uint16_t kPsBare = 0x20;      // a group's items are not in parentheses
constexpr std::uint16_t kPsLoose = 0x40;     // a group's items follow one another; commas
                                             //   between them may be left out
constexpr std::uint16_t kPsLead = 0x80;      // one of the statement's lead options must come
                                             //   first; the rest is read with its `items`
constexpr std::uint16_t kPsNoEquals = 0x100;  // "=" between the keyword and its value may be
                                              //   left out

// A word that an option accepts as its value, and what it records.
struct PSOPTION;
struct PSCHOICE {
  const char* words = nullptr;  // the word and its aliases, blank separated (punctuation such
                                //   as "=" or "<" too); null ends the table
  unsigned char action = 0;     // kPsFlag, kPsConstant, kPsAppendConst, kPsValue, kPsAppend or
                                //   kPsEnd (see above)
  std::int16_t target = 0;      // flag number or slot (0: the option's slot)
  double constant = 0;
  const PSOPTION* then = nullptr;  // positional options read after the word; may be null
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
  std::uint16_t bits = 0;             // kPsEmptyOk, kPsRepeat, kPsOptional, kPsRange, ...
  double low = 0, high = 0;           // range of numbers (with kPsRange)
  double constant = 0;                // for kPsConstant and kPsAppendConst, and for mark
  std::int16_t mark = 0;              // when nonzero: constant is appended to this slot's numbers
                                      //   each time the option is written (attribute codes)
  std::int16_t slot2 = 0, slot3 = 0;  // further slots of kPsMap and kPsGroup, see above
  const PSCHOICE* choices = nullptr;  // words accepted in place of a value; may be null
  const PSOPTION* items = nullptr;    // options of a group's items (kPsGroup), the
                                      //   alternatives (kPsAlt), the rest of the statement
                                      //   after a lead option (kPsLead)
  std::int16_t keyslot = 0;           // when nonzero: the keyword, upper case, is appended to
                                      //   this slot's texts each time the option is written
  const PSOPTION* then = nullptr;     // positional options read after the value; may be null
};

// Statement kinds.
enum : unsigned char {
  kPsOrdinary = 0,
  kPsProcedure,  // the PROC statement: only first, "PROC" may precede its keyword
  kPsNoNode,     // accepted and checked, but no node is made
};

constexpr unsigned char kPsOneOrMore = 0x01;  // the statement needs at least one option

struct PSSTATEMENT {
  const char* words = nullptr;  // keyword and aliases, blank separated; null ends the table
  std::int16_t slots = 0;       // size of the option record
  unsigned char kind = kPsOrdinary;
  const PSOPTION* options = nullptr;  // may be null for a statement without options
  unsigned char bits = 0;             // kPsOneOrMore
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

// The custom action of a procedure. For an option of form kPsCustom the parser calls it with
// sub-action 0 (select: the names that follow go to `slot` of the statement being built),
// then for every name with sub-action 1 (append the token); when "- name" follows a name,
// with sub-action 2 and the end name as the token (expand the range whose start is the name
// appended last), otherwise with sub-action 3 (the element ends). A nonzero result fails the
// statement (the action reports why; the parse error code becomes 2000 unless it is set).
constexpr std::int16_t kPsCustomNames = 41;  // the action kind of a name list
struct PSTOKEN {
  const char* text;  // the token as written (null-terminated)
  std::int32_t length;
  std::int32_t line, column;
};
struct PSACTION {
  std::int16_t kind;  // the option's `constant` (kPsCustomNames for a name list)
  std::int16_t sub;   // sub-action 0 to 3
  std::int16_t slot;  // sub-action 0: the option's slot
};
struct PSCB;
using PsCustomFn = int (*)(PSCB* control, const PSTOKEN* token, const PSACTION* action);

// The parse control block. The caller sets the trace switches, first_line and the custom
// action; xsparse fills the statement list and the error code; xsfree releases the statements.
struct PSCB {
  RSKSTMT* statements;           // first statement, the others through next
  std::int16_t error;            // first parse error code; 0 when every statement parsed
  unsigned char syntax_trace;    // log every token and the statement it ends
  unsigned char semantic_trace;  // log every recorded value and each finished node
  std::int32_t first_line;       // line number of the text's first line (0 counts as 1)
  QORPOOL* pool;                 // memory of the nodes and option records
  PsCustomFn custom;             // the procedure's custom action; may be null
  RSKSTMT* current;              // the statement being built, while the parser runs
  std::int16_t custom_slot;      // the slot a custom action selected
  unsigned char no_custom;       // nonzero: custom actions are not to record anything
};

// Parses every statement of text (statements end with ';'); with a null text, the statements
// of the procedure step that is running (host/step.h), the PROC statement first. Statements
// that do not parse are reported with messages of set 166 and left out; the result is the
// parse error code.
int xsparse(const PSGRAMMAR* grammar, const char* text, PSCB* control);

// Releases the statement list and its option records; the block can be reused.
void xsfree(PSCB* control);

}  // namespace qor
