// DECLARE and ARRAY: groups of variable declarations and array definitions. Each variable
// item appends its name, type and role to the group's lists and, per attribute, a code to the
// group's code list and the value to its number or text list; after each item the group's
// count list receives the running number of codes.
#include "procrisk/grammar_tables.h"

namespace qor::rada {
namespace {

// The slots of a DECLARE group start at B + 1: codes, counts, names, types, roles, numbers,
// texts.
constexpr int codes(int b) { return b + 1; }
// Counts run on across items rather than starting again. Two variables with two codes and one code
// give 2 and 3, so the second variable's codes begin after the first two.
constexpr int counts(int b) { return b + 2; }

// Name, type and role are appended once per variable, so index i in s(B+3), s(B+4) and s(B+5)
// refers to the same variable.
constexpr PSOPTION decl_name(int b) {
  return {.form = kPsAppend, .accepts = kPsTokName, .kind = kPsText,
          .slot = static_cast<std::int16_t>(b + 3), .maxlen = 32};
}

// A number that follows a type (CHAR's length, ARRAY's size): code 1 and the number.
template <int B, int Low, int High, std::uint16_t Bits>
inline constexpr PSOPTION kTypeNumber[] = {
    {.form = kPsAppend, .accepts = kPsTokInteger, .kind = kPsNumber, .slot = B + 6,
     .bits = static_cast<std::uint16_t>(kPsRange | Bits), .low = Low,
     .high = High < 0 ? kInf : High, .constant = 1, .mark = B + 1},
    {}};

// No target is named, so the word itself is appended as text to the slot of the enclosing choice.
// That lets one word list serve several groups; only lists whose types take a number need the
// group base as a template argument.
constexpr PSCHOICE word(const char* w, const PSOPTION* then = nullptr) {
  return {.words = w, .action = kPsAppend, .then = then};
}

// Types: instrument, counterparty and mitigation variables.
template <int B>
inline constexpr PSCHOICE kDataTypes[] = {
    word("NUM"),
    word("DATE"),
    word("CHAR", kTypeNumber<B, 1, 1024, 0>),
    word("CURCODE"),
    word("INTERVAL"),
    word("ARRAY", kTypeNumber<B, 1, -1, kPsOptional>),
    {}};
// Neither type takes a number, so this list does not depend on a group base.
constexpr PSCHOICE kRiskFactorTypes[] = {word("NUM"), word("DATE"), {}};
// ARRAY takes no size here, unlike in kDataTypes and kOutputTypes.
constexpr PSCHOICE kReferenceTypes[] = {
    word("NUM"),      word("ARRAY"),  word("PARAMETER"), word("NAME_REF"),
    word("IR_REF"),   word("FX_REF"), {}};
// The optional array size has a lower limit of 1; the -1 passed as High stands for no upper limit
// and becomes kInf in kTypeNumber.
template <int B>
inline constexpr PSCHOICE kOutputTypes[] = {
    word("NUM"), word("ARRAY", kTypeNumber<B, 1, -1, kPsOptional>), {}};
constexpr PSCHOICE kStateTypes[] = {word("NUM"), word("DATE"), word("PTR"), {}};

constexpr PSCHOICE kInstrumentRoles[] = {
    word("VAR"), word("CLASS"), word("NAME"), word("COMPUTED"), {}};
constexpr PSCHOICE kCounterpartyRoles[] = {word("VAR"), word("COMPUTED"), word("NAME"), {}};
constexpr PSCHOICE kMitigationRoles[] = {word("VAR"), word("NAME"), {}};
// Even with a single legal word the role has to be written and is stored, which keeps the role
// list as long as the name list.
constexpr PSCHOICE kVarRole[] = {word("VAR"), {}};
constexpr PSCHOICE kComputedRole[] = {word("COMPUTED"), {}};

// The choice stores the type word in s(B+4); a length or size after it goes to the number list
// through the word's own `then`.
constexpr PSOPTION decl_type(int b, const PSCHOICE* types) {
  return {.form = kPsChoice, .kind = kPsText, .slot = static_cast<std::int16_t>(b + 4),
          .choices = types};
}
constexpr PSOPTION decl_role(int b, const PSCHOICE* roles) {
  return {.form = kPsChoice, .kind = kPsText, .slot = static_cast<std::int16_t>(b + 5),
          .choices = roles};
}
// A role of risk factors and references: VAR, IR, FX, FX_SPOT or another name.
constexpr PSOPTION decl_any_role(int b) {
  // Accepts any name up to 32 characters, where decl_role accepts only the words of its list. An
  // unknown role therefore passes the grammar.
  return {.form = kPsAppend, .accepts = kPsTokName, .kind = kPsText,
          .slot = static_cast<std::int16_t>(b + 5), .maxlen = 32};
}

// Attributes with a value: code to the group's codes, value to `slot`.
constexpr PSOPTION attr_text(const char* w, int b, double code, int slot, int maxlen,
                             std::uint16_t accepts = kPsTokText) {
  // Every use appends one code through .mark and one value to `slot`. Values carry no label of
  // their own, so a reader must walk the codes in order and take the next value from the list that
  // the code implies.
  return {.words = w, .form = kPsAppend, .accepts = accepts, .kind = kPsText,
          .slot = static_cast<std::int16_t>(slot), .maxlen = static_cast<std::int16_t>(maxlen),
          .constant = code, .mark = static_cast<std::int16_t>(codes(b))};
}
// A format may be written as a bare width such as 8 or 8.2, which reads as a number; hence the two
// numeric token kinds beside the format token.
constexpr PSOPTION attr_format(int b) {
  return attr_text("FORMAT", b, 2, b + 7, 16, kPsTokFormat | kPsTokInteger | kPsTokNumber);
}
// Only a quoted string is accepted. Risk factors pass a length of 0, the other groups 40.
constexpr PSOPTION attr_label(const char* w, int b, int maxlen) {
  return attr_text(w, b, 3, b + 7, maxlen, kPsTokQuoted);
}
// GROUP has code 11 in every DECLARE group that lists it, but code 9 in the ARRAY statement.
constexpr PSOPTION attr_group(int b) { return attr_text("GROUP", b, 11, b + 7, 32); }

// Attributes without a value: the code, then the number that says which.
constexpr PSOPTION attr_word(const char* w, int b, double code, const PSOPTION* number) {
  // FX appends code 16 and the number 0, NOFX code 16 and the number 1. Both spellings leave a
  // trace, so an explicit default can be told from an attribute that was not written.
  return {.words = w, .form = kPsAppendConst, .slot = static_cast<std::int16_t>(codes(b)),
          .constant = code, .then = number};
}
constexpr PSOPTION attr_choice(const char* w, int b, double code, int slot,
                               const PSCHOICE* choices) {
  // The attribute code goes to the code list and the chosen word's number to `slot`: ROLLUP=VALWGT
  // on an instrument variable appends 20 to s1 and 1 to s10.
  return {.words = w, .form = kPsChoice, .slot = static_cast<std::int16_t>(slot),
          .constant = code, .mark = static_cast<std::int16_t>(codes(b)), .choices = choices};
}

// Without a target the number is appended to the slot of the enclosing attr_choice, so kRollups
// can serve both s10 and s40.
constexpr PSCHOICE code(const char* words, double c, const PSOPTION* then = nullptr) {
  return {.words = words, .action = kPsAppendConst, .constant = c, .then = then};
}

constexpr PSCHOICE kRollups[] = {
    code("REG REGULAR", 0), code("VALWGT VALWEIGHTED", 1), code("EXPWGT EXPWEIGHTED", 2), {}};

// COMPTYPE = PL [(UNBOUNDED | BOUNDEDBELOW | BOUNDEDABOVE)] | EXPOSURE | VALUE [(...)].
template <int Slot, int First>
inline constexpr PSCHOICE kBounds[] = {
    {.words = "UNBOUNDED", .action = kPsAppendConst, .target = Slot, .constant = First},
    {.words = "BOUNDEDBELOW", .action = kPsAppendConst, .target = Slot, .constant = First + 1},
    {.words = "BOUNDEDABOVE", .action = kPsAppendConst, .target = Slot, .constant = First + 2},
    {}};
template <int Slot, int First>
inline constexpr PSOPTION kBound[] = {{.form = kPsChoice, .choices = kBounds<Slot, First>}, {}};
// With no bound in parentheses the second alternative appends First, the same number as UNBOUNDED.
// It must stay last, because it needs no input to match.
template <int Slot, int First>
inline constexpr PSOPTION kBoundOrNone[] = {
    {.form = kPsGroup, .items = kBound<Slot, First>},
    {.form = kPsAppendConst, .slot = Slot, .constant = First},
    {}};
template <int Slot, int First>
inline constexpr PSOPTION kBoundAfter[] = {{.form = kPsAlt, .items = kBoundOrNone<Slot, First>},
                                           {}};
// PL covers 0 to 2, EXPOSURE is 3 and VALUE covers 4 to 6. PL and VALUE append nothing themselves
// and leave the number to the bound: VALUE(BOUNDEDABOVE) gives 4 + 2 = 6 and plain VALUE gives 4.
// One number is appended in each case, which keeps the list in step with code 21.
template <int Slot>
inline constexpr PSCHOICE kCompTypes[] = {
    {.words = "PL", .action = kPsEnd, .then = kBoundAfter<Slot, 0>},
    {.words = "EXPOSURE", .action = kPsAppendConst, .constant = 3},
    {.words = "VALUE", .action = kPsEnd, .then = kBoundAfter<Slot, 4>},
    {}};

// The attributes that instrument and output variables share.
#define RADA_POSITION_ATTRIBUTES(B, ROLLUP, COMPTYPE)                                     \
  attr_format(B), attr_group(B), attr_word("DROP", B, 12, kAdd<B + 6, 1>),                \
      attr_word("FX", B, 16, kAdd<B + 6, 0>), attr_word("NOFX", B, 16, kAdd<B + 6, 1>),   \
      attr_word("HOLDING", B, 17, kAdd<B + 6, 0>),                                        \
      attr_word("NOHOLDING", B, 17, kAdd<B + 6, 1>),                                      \
      attr_word("SHORTPOS", B, 18, kAdd<B + 6, 0>),                                       \
      attr_word("NOSHORTPOS", B, 18, kAdd<B + 6, 1>),                                     \
      attr_word("POSTVAR", B, 19, kAdd<B + 6, 1>),                                        \
      attr_word("POSTPRICE", B, 19, kAdd<B + 6, 2>),                                      \
      attr_word("POSTREG", B, 19, kAdd<B + 6, 0>),                                        \
      attr_choice("ROLLUP", B, 20, ROLLUP, kRollups),                                     \
      attr_choice("COMPTYPE", B, 21, COMPTYPE, kCompTypes<COMPTYPE>)

// ROLLUP and COMPTYPE use s10 and s60 instead of the number list s6. Both are free because a
// group's slots start at B + 1, so the groups at 10 and 60 begin with s11 and s61.
constexpr PSOPTION kInstrumentItem[] = {
    decl_name(0),         decl_type(0, kDataTypes<0>),
    decl_role(0, kInstrumentRoles),
    attr_label("LABEL DESC", 0, 40),
    RADA_POSITION_ATTRIBUTES(0, 10, 60),
    {}};

// The same scheme with base 30: ROLLUP goes to s40, just below the group that starts at s41, and
// COMPTYPE to s90, beyond the last group.
constexpr PSOPTION kOutputItem[] = {
    decl_name(30), decl_type(30, kOutputTypes<30>), decl_role(30, kComputedRole),
    attr_label("LABEL", 30, 40), RADA_POSITION_ATTRIBUTES(30, 40, 90), {}};

// Risk factors (B = 10): MATURITY's unit goes to s18, CATEGORY's and REFMAP's names to s19
// with their count to s20.
constexpr PSCHOICE kLevelKinds[] = {
    code("RATE RATIO RELATIVE", 1), code("LEVEL INTERVAL ADDITIVE", 2), {}};
// The unit is kept in s18, apart from the maturity's number in s16.
constexpr PSOPTION kMaturityUnit[] = {{.form = kPsAlt, .items = kUnitOrNone<18>}, {}};
// REFMAP = ( name = 'text' ... ): both appended to `Slot`.
template <int Slot>
inline constexpr PSOPTION kRefmapPair[] = {
    {.form = kPsAppend, .accepts = kPsTokName, .kind = kPsText, .slot = Slot, .maxlen = 32},
    syntax(kEquals),
    {.form = kPsAppend, .accepts = kPsTokQuoted, .kind = kPsText, .slot = Slot},
    {}};
// CATEGORY and REFMAP share s19, with the running length in s20 after each. CATEGORY=(A B)
// followed by REFMAP=(X='u') leaves A B X u in s19 and 2 4 in s20; codes 7 and 15 in s11 tell
// which stretch is which. MATURITY, DROP and MLEVEL likewise share the number list s16.
constexpr PSOPTION kRiskFactorItem[] = {
    decl_name(10),
    decl_type(10, kRiskFactorTypes),
    decl_any_role(10),
    attr_format(10),
    attr_label("LABEL DESC", 10, 0),
    attr_text("CURRENCY TO TOCUR", 10, 4, 17, 3, kPsTokName),
    attr_text("FROM FROMCUR", 10, 5, 17, 3, kPsTokName),
    {.words = "MATURITY", .form = kPsAppend, .accepts = kTokNum, .kind = kPsNumber, .slot = 16,
     .bits = kPsRange, .low = 0, .high = 32000, .constant = 6, .mark = 11,
     .then = kMaturityUnit},
    {.words = "CATEGORY", .form = kPsList, .accepts = kPsTokText, .kind = kPsText, .slot = 19,
     .maxlen = 32, .constant = 7, .mark = 11, .then = kCountOf<20, 19>},
    attr_text("BASEVAR", 10, 8, 17, 32, kPsTokName),
    attr_group(10),
    attr_word("DROP", 10, 12, kAdd<16, 1>),
    attr_text("LAGGRID", 10, 13, 17, 32, kPsTokName),
    attr_choice("MLEVEL", 10, 14, 16, kLevelKinds),
    {.words = "REFMAP", .form = kPsGroup, .bits = kPsLoose, .constant = 15, .mark = 11,
     .items = kRefmapPair<19>, .then = kCountOf<20, 19>},
    {}};

// Codes have a meaning only within their group: the currency pair is 8 and 9 here but 4 and 5 for
// risk factors.
constexpr PSOPTION kReferenceItem[] = {
    decl_name(20),
    decl_type(20, kReferenceTypes),
    decl_any_role(20),
    attr_label("LABEL DESC", 20, 40),
    attr_text("CURRENCY TOCUR RFNAME", 20, 8, 27, 32, kPsTokName),
    attr_text("FROMCUR", 20, 9, 27, 32, kPsTokName),
    attr_group(20),
    {}};

// Serves bases 40 and 50, and VAR is the only role accepted.
template <int B>
inline constexpr PSOPTION kStateItem[] = {
    decl_name(B),         decl_type(B, kStateTypes), decl_role(B, kVarRole), attr_format(B),
    attr_label("LABEL", B, 40), attr_group(B), {}};

// Base 60 selects the counterparty roles and any other base the mitigation roles, so a third use
// of this template would need its own case.
template <int B>
inline constexpr PSOPTION kCreditItem[] = {
    decl_name(B),
    decl_type(B, kDataTypes<B>),
    decl_role(B, B == 60 ? kCounterpartyRoles : kMitigationRoles),
    attr_label("LABEL DESC", B, 40),
    {}};

// After each item the length of the code list (slot2) is appended to the count list (slot), also
// for a variable without attributes, whose count then repeats the previous one.
constexpr PSOPTION decl_group(const char* words, int b, const PSOPTION* items) {
  return {.words = words, .form = kPsGroup, .slot = static_cast<std::int16_t>(counts(b)),
          .slot2 = static_cast<std::int16_t>(codes(b)), .items = items};
}

// Bases are ten apart, which leaves a gap after each group's seven lists. Some gaps are taken: s10
// and s40 by ROLLUP, s18 to s20 by risk factors, s60 by COMPTYPE. Check them before giving a group
// another slot.
constexpr PSOPTION kDeclare[] = {
    decl_group("INSTVARS INSTRUMENT", 0, kInstrumentItem),
    decl_group("RISKFACTORS RISKFACTOR RFVARS", 10, kRiskFactorItem),
    decl_group("REFVARS REFERENCE REFERENCES", 20, kReferenceItem),
    decl_group("OUTVARS OUTPUT", 30, kOutputItem),
    decl_group("PROJVARS PROJVAR", 40, kStateItem<40>),
    decl_group("STATEVARS STATEVAR", 50, kStateItem<50>),
    decl_group("CPTYVARS COUNTERPARTYVARS", 60, kCreditItem<60>),
    decl_group("MITVARS MITIGATIONVARS", 70, kCreditItem<70>),
    {}};

// ARRAY name kind attributes {, name kind attributes}: codes to s1, their running count to s2
// after each array.
constexpr PSOPTION array_text(const char* w, double code, int slot, int maxlen,
                              std::uint16_t accepts = kPsTokText) {
  // Reuses attr_text with base 0, so the code goes to s1 while the caller still chooses the value
  // slot.
  return attr_text(w, 0, code, slot, maxlen, accepts);
}
// Name and kind come first and by position. ELEMENTS keeps its names in s9 and their running count
// in s8, so arrays of three and two elements leave 3 and 5 there. CATEGORY and REFMAP share s5 and
// s6, told apart by codes 6 and 10.
constexpr PSOPTION kArrayItem[] = {
    {.form = kPsAppend, .accepts = kPsTokName, .kind = kPsText, .slot = 3, .maxlen = 32},
    {.form = kPsAppend, .accepts = kPsTokName, .kind = kPsText, .slot = 4, .maxlen = 32},
    array_text("DESC LABEL", 3, 7, 40, kPsTokQuoted),
    {.words = "CATEGORY", .form = kPsList, .accepts = kPsTokText, .kind = kPsText, .slot = 5,
     .maxlen = 32, .constant = 6, .mark = 1, .then = kCountOf<6, 5>},
    {.words = "ELEMENTS", .form = kPsList, .accepts = kPsTokName, .kind = kPsText, .slot = 9,
     .maxlen = 32, .bits = kPsRepeat, .constant = 7, .mark = 1, .then = kCountOf<8, 9>},
    array_text("TIMEGRID", 8, 11, 32),
    array_text("CURRENCY TO TOCUR", 4, 7, 3, kPsTokName),
    array_text("FROM FROMCUR", 5, 7, 3, kPsTokName),
    array_text("GROUP", 9, 7, 32),
    {.words = "REFMAP", .form = kPsGroup, .bits = kPsLoose, .constant = 10, .mark = 1,
     .items = kRefmapPair<5>, .then = kCountOf<6, 5>},
    {}};

// The group has no option word and no surrounding parentheses, since the arrays are the statement
// itself.
constexpr PSOPTION kArray[] = {
    {.form = kPsGroup, .slot = 2, .bits = kPsBare, .slot2 = 1, .items = kArrayItem}, {}};

}  // namespace

// DECLARE's 100 slots cover s90, the highest one used, and ARRAY's 11 end exactly at TIMEGRID's
// s11, so a further ARRAY slot means raising that number.
const PSSTATEMENT kDeclareStatements[] = {
    {"DECLARE", 100, kPsOrdinary, kDeclare},
    {"ARRAY ARRAYS", 11, kPsOrdinary, kArray},
    {}};

}  // namespace qor::rada
