// A small demonstration grammar for the procedure statement parser: one statement per generic
// form (flags, constants, single values, lists, choices, number lists with TO/BY, name ranges,
// VARIABLES=(a [= b]) maps, groups with counts, positional values, data set names).
#pragma once
#include <limits>

#include "host/procparse.h"

namespace demo {

using namespace qor;
// Serves as an upper bound that no finite number exceeds, for ranges limited only from below.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Option tables end with an empty entry. Flags are numbered apart from value slots: DEBUGS sets
// flag 1 while DATA= fills value slot 1, and neither disturbs the other.
inline const PSOPTION kDemoProc[] = {
    {.words = "DEBUGS", .form = kPsFlag, .slot = 1},
    {.words = "DEBUGD", .form = kPsFlag, .slot = 2},
    {.words = "NOSEQCHECK", .form = kPsFlag, .slot = 5},
    {.words = "DATA", .form = kPsValue, .accepts = kPsTokDataSet, .kind = kPsText, .slot = 1},
    {.words = "OUT", .form = kPsValue, .accepts = kPsTokDataSet, .kind = kPsText, .slot = 2},
    {}};

// Words separated by a blank are alternatives for one option, so ID_LENGTH= and CPTYID_LENGTH=
// both fill slot 9, with 8 to 256 allowed. SAVE is not a flag: it puts the constant 1 into value
// slot 7. AUTOSAVE and NOAUTOSAVE set different flags, which leaves their meaning together to
// whoever reads the result.
inline const PSOPTION kEnvironment[] = {
    {.words = "NEW", .form = kPsAppend, .kind = kPsText, .slot = 1},
    {.words = "OPEN", .form = kPsAppend, .kind = kPsText, .slot = 4},
    {.words = "SAVE", .form = kPsConstant, .slot = 7, .constant = 1},
    {.words = "DESC LABEL", .form = kPsValue, .accepts = kPsTokQuoted, .kind = kPsName,
     .slot = 2, .maxlen = 40},
    {.words = "INHERIT", .form = kPsList, .kind = kPsText, .slot = 3, .bits = kPsEmptyOk},
    {.words = "ID_LENGTH CPTYID_LENGTH", .form = kPsValue, .accepts = kPsTokInteger,
     .kind = kPsNumber, .slot = 9, .bits = kPsRange, .low = 8, .high = 256},
    {.words = "AUTOSAVE", .form = kPsFlag, .slot = 1},
    {.words = "NOAUTOSAVE", .form = kPsFlag, .slot = 2},
    {}};

// Mixes bare flags and lists in one statement; ALL and KEEP= both use number 1, one as a flag and
// one as a value slot.
inline const PSOPTION kCurrency[] = {
    {.words = "ALL", .form = kPsFlag, .slot = 1},
    {.words = "NONE", .form = kPsFlag, .slot = 2},
    {.words = "KEEP", .form = kPsList, .kind = kPsName8, .slot = 1},
    {.words = "DROP", .form = kPsList, .kind = kPsName8, .slot = 2},
    {}};

// An entry without words is positional: in FINDFILE abc TYPE=x; the text abc goes to slot 1 and x
// to slot 2.
inline const PSOPTION kFindfile[] = {
    {.form = kPsValue, .kind = kPsText, .slot = 1},
    {.words = "TYPE", .form = kPsValue, .kind = kPsName8, .slot = 2},
    {}};

// The repeat bit lets one positional entry take several quoted strings, which are appended to slot
// 1 in the order written.
inline const PSOPTION kSubmit[] = {
    {.form = kPsAppend, .accepts = kPsTokQuoted, .kind = kPsText, .slot = 1, .maxlen = 256,
     .bits = kPsRepeat},
    {}};

// Special words for the METHODS= list of TRACE. They set flag 1 or 2, so the result can tell ALL
// from a list of method names.
inline const PSCHOICE kOnOff[] = {
    {.words = "ALL ON", .action = kPsFlag, .target = 1},
    {.words = "NONE OFF", .action = kPsFlag, .target = 2},
    {}};

// Flags 9 to 12 belong to the same statement as flags 1 and 2 of kOnOff and flag 8 of SUBMITS, so
// the numbers must not overlap.
inline const PSCHOICE kMcsim[] = {
    {.words = "LIST", .action = kPsFlag, .target = 9},
    {.words = "DEBUG", .action = kPsFlag, .target = 10},
    {.words = "PRINT", .action = kPsFlag, .target = 11},
    {.words = "TRACE", .action = kPsFlag, .target = 12},
    {}};

// METHODS= combines a list of texts with the special words of kOnOff, while MCSIM= takes just the
// words of kMcsim, in parentheses. MCSIM=(DEBUG) therefore sets flag 10 and fills no value slot.
inline const PSOPTION kTrace[] = {
    {.words = "METHODS EXEC", .form = kPsList, .kind = kPsText, .slot = 1, .maxlen = 32,
     .bits = kPsEmptyOk, .choices = kOnOff},
    {.words = "STATES ITERATIONS", .form = kPsNumbers, .kind = kPsNumber, .slot = 4,
     .bits = kPsRange, .low = 0, .high = 32000},
    {.words = "THREAD", .form = kPsAppend, .kind = kPsNumber, .slot = 5},
    {.words = "SUBMITS", .form = kPsFlag, .slot = 8},
    {.words = "MCSIM MCSIMULATION", .form = kPsChoice, .bits = kPsParens, .choices = kMcsim},
    {}};

// The choices carry no target, so the constant goes to the slot of the option that uses them:
// FORMAT=CASH_FLOW stores 3 in slot 3 of INSTDATA.
inline const PSCHOICE kFormats[] = {
    {.words = "SIMPLE", .action = kPsConstant, .constant = 1},
    {.words = "SPARSE", .action = kPsConstant, .constant = 2},
    {.words = "CASH_FLOW", .action = kPsConstant, .constant = 3},
    {.words = "QUADRATIC", .action = kPsConstant, .constant = 4},
    {}};

// FILE= takes either a data set name or a quoted text and stores both in slot 4. VARIABLES= is the
// one option here that needs three slots, 6 to 8, since it holds pairs whose second part may be
// left out.
inline const PSOPTION kInstdata[] = {
    {.form = kPsValue, .accepts = kPsTokName, .kind = kPsText, .slot = 1, .maxlen = 32},
    {.words = "FILE", .form = kPsValue, .accepts = kPsTokDataSet | kPsTokQuoted,
     .kind = kPsText, .slot = 4},
    {.words = "FORMAT", .form = kPsChoice, .slot = 3, .choices = kFormats},
    {.words = "TYPE", .form = kPsValue, .accepts = kPsTokName, .kind = kPsText, .slot = 5,
     .maxlen = 32},
    {.words = "VARIABLES", .form = kPsMap, .accepts = kPsTokName, .kind = kPsText, .slot = 6,
     .maxlen = 32, .slot2 = 7, .slot3 = 8},
    {.words = "DESC LABEL", .form = kPsValue, .accepts = kPsTokQuoted, .kind = kPsName,
     .slot = 2, .maxlen = 40},
    {}};

// DECLARE INSTVARS=(name NUM|CHAR [length] VAR|REF [LABEL='text'], ...): attribute codes go
// to s1 (1 length, 3 label), their numbers to s6 and texts to s7; s2 counts the codes.
inline const PSCHOICE kTypes[] = {
    {.words = "NUM", .action = kPsAppendConst, .target = 4, .constant = 1},
    {.words = "CHAR", .action = kPsAppendConst, .target = 4, .constant = 2},
    {}};
// Appends one code per declared variable to slot 5, as kTypes does to slot 4, so both stay in step
// with the names in slot 3.
inline const PSCHOICE kRoles[] = {
    {.words = "VAR", .action = kPsAppendConst, .target = 5, .constant = 1},
    {.words = "REF", .action = kPsAppendConst, .target = 5, .constant = 2},
    {}};
// The entries follow the order inside one item. For x NUM 8 VAR LABEL='t', slot 3 gets x, slot 4
// gets 1, slot 6 gets 8, slot 5 gets 1 and slot 7 gets t, while the mark entries add codes 1 and 3
// to slot 1. Length and label may be absent, so slots 6 and 7 do not line up with the names; the
// codes and their count are needed to match them up again.
inline const PSOPTION kDeclareItem[] = {
    {.form = kPsAppend, .accepts = kPsTokName, .kind = kPsText, .slot = 3, .maxlen = 32},
    {.form = kPsChoice, .choices = kTypes},
    {.form = kPsAppend, .accepts = kPsTokInteger, .kind = kPsNumber, .slot = 6,
     .bits = kPsOptional | kPsRange, .low = 1, .high = 32767, .constant = 1, .mark = 1},
    {.form = kPsChoice, .choices = kRoles},
    {.words = "LABEL", .form = kPsAppend, .accepts = kPsTokQuoted, .kind = kPsText, .slot = 7,
     .constant = 3, .mark = 1},
    {}};
// The group's own slots are the bookkeeping ones: slot 2 for the count of codes and slot 1 for the
// codes. They must agree with the mark entries of kDeclareItem.
inline const PSOPTION kDeclare[] = {
    {.words = "INSTVARS INSTRUMENT", .form = kPsGroup, .slot = 2, .slot2 = 1,
     .items = kDeclareItem},
    {}};

// Shows mainly which token kinds a value may take. ASOF= accepts a date, datetime or time and
// stores a number; CUTOFF= also accepts a missing value. Ranges differ: WEIGHT= is held to 0 to 1,
// HORIZON= starts at -100 with no upper limit, and DATES= has none.
inline const PSOPTION kProject[] = {
    {.form = kPsValue, .accepts = kPsTokName, .kind = kPsName, .slot = 1},
    {.words = "FILTER", .form = kPsNames, .accepts = kPsTokName, .kind = kPsText, .slot = 2,
     .maxlen = 32},
    {.words = "DATES", .form = kPsNumbers, .accepts = kPsTokDate | kPsTokInteger,
     .kind = kPsNumber, .slot = 3},
    {.words = "HORIZON", .form = kPsNumbers, .accepts = kPsTokInteger, .kind = kPsNumber,
     .slot = 4, .bits = kPsRange, .low = -100, .high = kInf},
    {.words = "ASOF", .form = kPsValue, .accepts = kPsTokDate | kPsTokDateTime | kPsTokTime,
     .kind = kPsNumber, .slot = 5},
    {.words = "FORMAT", .form = kPsValue, .accepts = kPsTokFormat, .kind = kPsText, .slot = 6},
    {.words = "CUTOFF", .form = kPsValue, .accepts = kPsTokNumeric | kPsTokMissing,
     .kind = kPsNumber, .slot = 7},
    {.words = "OUTPUT", .form = kPsValue, .accepts = kPsTokCatalog | kPsTokTwoLevel,
     .kind = kPsText, .slot = 8},
    {.words = "WEIGHT", .form = kPsValue, .kind = kPsNumber, .slot = 9, .bits = kPsRange,
     .low = 0, .high = 1},
    {}};

// Flag 31 is far above the single value slot that kStatements gives PRINT, so flag numbers are not
// bound by that count.
inline const PSOPTION kPrint[] = {
    {.words = "ALL", .form = kPsFlag, .slot = 31},
    {.words = "INSTRUMENTS", .form = kPsFlag, .slot = 1},
    {}};

// Both entries are positional and optional, and the kind of token tells them apart: a quoted text
// goes to slot 1, a plain name to slot 2.
inline const PSOPTION kRunqorfile[] = {
    {.form = kPsAppend, .accepts = kPsTokQuoted, .kind = kPsText, .slot = 1,
     .bits = kPsOptional},
    {.form = kPsValue, .accepts = kPsTokName, .kind = kPsName, .slot = 2,
     .bits = kPsOptional},
    {}};

// The number after the keywords is the count of value slots and must be at least the highest one
// the options use: DECLARE needs 7 because labels go to slot 7. A null option table means the
// statement takes no options, as for UNITTEST and DUMMY; the latter is also marked as making no
// node and has no slots.
inline const PSSTATEMENT kStatements[] = {
    {"DEMO", 2, kPsProcedure, kDemoProc},
    {"ENVIRONMENT ENV", 9, kPsOrdinary, kEnvironment},
    {"CURRENCY CURRENCIES", 2, kPsOrdinary, kCurrency},
    {"FINDFILE", 2, kPsOrdinary, kFindfile},
    {"SUBMIT", 1, kPsOrdinary, kSubmit},
    {"TRACE", 5, kPsOrdinary, kTrace},
    {"INSTDATA INSTRUMENTDATA", 9, kPsOrdinary, kInstdata},
    {"DECLARE", 7, kPsOrdinary, kDeclare},
    {"PROJECT", 9, kPsOrdinary, kProject},
    {"PRINT", 1, kPsOrdinary, kPrint},
    {"RUNQORFILE", 2, kPsOrdinary, kRunqorfile},
    {"UNITTEST", 1, kPsOrdinary, nullptr},
    {"DUMMY", 0, kPsNoNode, nullptr},
    {}};

// The entry point handed to the parser. It refers to the tables above by address, so they are
// defined first, and inline lets several test sources include them as one shared definition.
inline const PSGRAMMAR kDemoGrammar = {"DEMO", kStatements};

}  // namespace demo
