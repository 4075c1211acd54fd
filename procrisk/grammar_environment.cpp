// The RADA statements of the PROC statement, environments and utilities: ENVIRONMENT, SETPATH,
// SETOPTIONS, IMPORT, CONVERT, READ*/WRITE*, CURRENCY, RFCATEGORY, FINDFILE, SUBMIT,
// RUNQORFILE, UNITTEST, DEBUG, TRACE, PRINT and DELETE.
#include "engine/option_limits.h"
#include "procrisk/grammar_tables.h"

namespace qor::rada {
namespace {

// PROC RADA DEBUGS DEBUGD AUDITTRAIL REGHCUB NOSEQCHECK.
constexpr PSOPTION kRada[] = {
    flag("DEBUGS", 1),  flag("DEBUGD", 2),     flag("AUDITTRAIL", 3),
    flag("REGHCUB", 4), flag("NOSEQCHECK", 5), {}};

// ENVIRONMENT: NEW= or OPEN= with environment options, SAVEAS= with OUTPATH=, or SAVE.
constexpr PSOPTION kEnvironmentOptions[] = {
    desc(),
    names("INHERIT", 3, 0, kPsTokText, kPsEmptyOk),
    names("INCLUDE", 5, 0, kPsTokText, kPsEmptyOk),
    text_append("OUTPATH", 8),
    // The identifier length that the stored environment keeps.
    number("ID_LENGTH CPTYID_LENGTH", 9, kIdLengthMin, kIdLengthMax, kPsTokInteger),
    flag("AUTOSAVE", 1),
    flag("NOAUTOSAVE", 2),
    flag("SAMPLE", 3),
    flag("NOSAMPLE", 4),
    {}};
// SAVEAS= takes only OUTPATH= from the options of NEW= and OPEN=, and writes it to the same slot
// 8, so the path is found in one place whichever lead was used.
constexpr PSOPTION kSaveAsOptions[] = {text_append("OUTPATH", 8), {}};
constexpr PSOPTION kEnvironment[] = {
    {.words = "NEW", .form = kPsAppend, .accepts = kPsTokText, .kind = kPsText, .slot = 1,
     .bits = kPsLead, .items = kEnvironmentOptions},
    {.words = "OPEN", .form = kPsAppend, .accepts = kPsTokText, .kind = kPsText, .slot = 4,
     .bits = kPsLead, .items = kEnvironmentOptions},
    {.words = "SAVEAS", .form = kPsAppend, .accepts = kPsTokText, .kind = kPsText, .slot = 6,
     .bits = kPsLead, .items = kSaveAsOptions},
    {.words = "SAVE", .form = kPsConstant, .slot = 7, .bits = kPsLead, .constant = 1},
    {}};

// SETPATH text [< | > | -] {, text [mark]} [SAVE]: texts to s1, marks 0, 1, 2 (1 when none)
// to s2.
constexpr PSCHOICE kPathMarks[] = {
    {.words = "<", .action = kPsAppendConst, .target = 2, .constant = 0},
    {.words = ">", .action = kPsAppendConst, .target = 2, .constant = 1},
    {.words = "-", .action = kPsAppendConst, .target = 2, .constant = 2},
    {}};
// The constant entry must stay last: it reads no token, so placed first it would win every time
// and leave the mark unread. SETPATH 'a' <, 'b' gives s1 = a, b and s2 = 0, 1.
constexpr PSOPTION kPathMark[] = {
    {.form = kPsChoice, .choices = kPathMarks}, {.form = kPsAppendConst, .slot = 2, .constant = 1},
    {}};
// Text and mark are read as one unit, so s1 and s2 grow together and equal positions belong to the
// same path entry.
constexpr PSOPTION kPathEntry[] = {
    {.form = kPsAppend, .accepts = kPsTokText, .kind = kPsText, .slot = 1},
    {.form = kPsAlt, .items = kPathMark},
    {}};
constexpr PSOPTION kSetpath[] = {
    {.form = kPsGroup, .bits = kPsBare, .items = kPathEntry}, flag("SAVE", 1), {}};

// IMPORT FROM=environment, then selections KEYWORD = ALL | ( text ... ).
constexpr PSCHOICE kAll[] = {{.words = "ALL", .action = kPsConstant, .constant = 1}, {}};
// Builds one selection, so that the entries differ only in words and slot. The cast is required
// because braces reject narrowing an int parameter to the 16-bit field.
constexpr PSOPTION selection(const char* words, int slot) {
  return {.words = words, .form = kPsList, .accepts = kPsTokText, .kind = kPsText,
          .slot = static_cast<std::int16_t>(slot), .maxlen = 32, .choices = kAll};
}
// Slots 1 to 19 stand for the same object types as in kDelete: PORTFOLIO is 1 and MODELSPEC is 19
// in both. Renumbering one table alone would end that match. kPrint numbers its types differently,
// with PROJECT in slot 3 instead of 6.
constexpr PSOPTION kImportSelections[] = {
    selection("PORTFOLIO PORTFOLIOS", 1),     selection("OUTPUT OUTPUTS", 2),
    selection("VARIABLE VARIABLES", 3),       selection("INSTRUMENT INSTRUMENTS", 4),
    selection("SOURCE SOURCES", 5),           selection("PROJECT PROJECTS", 6),
    selection("ANALYSIS ANALYSES", 7),        selection("INSTDATA", 8),
    selection("CROSSCLASS CROSSCLASSES", 9),  selection("RFTRANS", 10),
    selection("FILTER FILTERS", 11),          selection("MARKETDATA", 12),
    selection("REPORT REPORTS", 13),          selection("TIMEGRID TIMEGRIDS", 14),
    selection("METHOD METHODS", 15),          selection("PARAMETER PARAMETERS", 16),
    selection("STATISTIC STATISTICS", 17),    selection("MODEL MODELS", 18),
    selection("MODELSPEC MODELSPECS", 19),    {}};
// The selections are items of FROM=, so they are read after the environment is named. Slot 31
// keeps that name clear of the selections' slots and is why the statement table gives IMPORT 31.
constexpr PSOPTION kImport[] = {
    {.words = "FROM FROMENV", .form = kPsAppend, .accepts = kPsTokText, .kind = kPsText,
     .slot = 31, .bits = kPsLead, .items = kImportSelections},
    {}};

constexpr PSOPTION kConvert[] = {
    text_append("FROM FROMENV", 1), text_append("TO TOENV", 2), {}};

// Shared by the five statements from READVARS to READTYPES, so an option added here is accepted by
// all of them. kWriteOut serves the five WRITE statements in the same way.
constexpr PSOPTION kReadData[] = {text_append("DATA", 1), {}};
constexpr PSOPTION kWriteOut[] = {text_append("OUT", 1), {}};

constexpr PSOPTION kCurrency[] = {
    flag("ALL", 1),
    flag("NONE", 2),
    {.words = "KEEP", .form = kPsList, .accepts = kPsTokName, .kind = kPsName8, .slot = 1},
    {.words = "DROP", .form = kPsList, .accepts = kPsTokName, .kind = kPsName8, .slot = 2},
    {}};

// RFCATEGORY text {text}: each text to s1 with 1 appended to s2.
constexpr PSOPTION kRfcategory[] = {
    {.form = kPsAppend, .accepts = kPsTokText, .kind = kPsText, .slot = 1, .maxlen = 32,
     .bits = kPsRepeat, .constant = 1, .mark = 2},
    {}};

// The matched word itself is the value, stored under the kind and slot of the TYPE entry in
// kFindfile. That kind is kPsName8, and the longest word, DATAVIEW, has eight letters.
constexpr PSCHOICE kFileTypes[] = {
    {.words = "CATALOG", .action = kPsValue},  {.words = "DATASET", .action = kPsValue},
    {.words = "UTILITY", .action = kPsValue},  {.words = "INDEX", .action = kPsValue},
    {.words = "HCUB", .action = kPsValue},     {.words = "DATAVIEW", .action = kPsValue},
    {}};
constexpr PSOPTION kFindfile[] = {
    {.form = kPsValue, .accepts = kPsTokText, .kind = kPsText, .slot = 1},
    {.words = "TYPE", .form = kPsChoice, .kind = kPsName8, .slot = 2, .choices = kFileTypes},
    {}};

// The entry repeats and appends, so SUBMIT 'a' 'b' leaves two strings in slot 1 in the order
// written.
constexpr PSOPTION kSubmit[] = {
    {.form = kPsAppend, .accepts = kPsTokQuoted, .kind = kPsText, .slot = 1, .maxlen = 256,
     .bits = kPsRepeat},
    {}};

// RUNQORFILE 'file' | name.
constexpr PSOPTION kQorFile[] = {
    {.form = kPsAppend, .accepts = kPsTokQuoted, .kind = kPsText, .slot = 1},
    {.form = kPsValue, .accepts = kPsTokName, .kind = kPsName, .slot = 2, .maxlen = 32},
    {}};
// The two forms need different tokens: a quoted string goes to slot 1, a bare name to slot 2. The
// slot that is filled shows which form was used.
constexpr PSOPTION kRunqorfile[] = {{.form = kPsAlt, .items = kQorFile}, {}};

// Up to 32 the flags run in pairs, the odd number for on and the next even one for off: TIMER is
// 31 and NOTIMER 32. ALL sits apart at 60. Flags are numbered separately from slots, so they may
// exceed the single slot DEBUG has in the statement table.
constexpr PSOPTION kDebug[] = {
    flag("ON", 1),
    flag("OFF", 2),
    flag("DETAILS DETAILED", 3),
    flag("NODETAILS NODETAILED", 4),
    flag("ANALYSIS", 5),
    flag("NOANALYSIS", 6),
    flag("GROUPS", 7),
    flag("NOGRPOUPS", 8),  // the negative of GROUPS, spelled as users have always written it
    flag("FILES", 9),
    flag("NOFILES", 10),
    flag("CODEGEN", 11),
    flag("NOCODEGEN", 12),
    flag("MEMORY", 13),
    flag("NOMEMORY", 14),
    flag("OUTPUT", 15),
    flag("NOOUTPUT", 16),
    flag("PROJECT", 17),
    flag("NOPROJECT", 18),
    flag("RESOLVE", 19),
    flag("NORESOLVE", 20),
    flag("EXEC", 21),
    flag("NOEXEC", 22),
    flag("AFTRACE", 23),
    flag("NOAFTRACE", 24),
    flag("ENVIRONMENT ENV", 25),
    flag("NOENVIRONMENT NOENV", 26),
    flag("INSTRUMENTS INST", 27),
    flag("NOINSTRUMENTS NOINST", 28),
    flag("VARIABLES", 29),
    flag("NOVARIABLES", 30),
    flag("TIMER", 31),
    flag("NOTIMER", 32),
    flag("ALL", 60),
    {}};

// TRACE.
constexpr PSCHOICE kMethodsOnOff[] = {
    {.words = "ALL ON", .action = kPsFlag, .target = 1},
    {.words = "NONE OFF", .action = kPsFlag, .target = 2},
    {}};
// ALL and NONE set flags 3 and 4 and store no text. The other words have no target, so they are
// appended to slot 2 of the FLOW entry: FLOW=PRICE adds PRICE there.
constexpr PSCHOICE kFlow[] = {
    {.words = "ALL ON", .action = kPsFlag, .target = 3},
    {.words = "NONE OFF", .action = kPsFlag, .target = 4},
    {.words = "FACTORS", .action = kPsAppend},
    {.words = "DEPS", .action = kPsAppend},
    {.words = "RFTORDER", .action = kPsAppend},
    {.words = "TRANS", .action = kPsAppend},
    {.words = "SETVARS", .action = kPsAppend},
    {.words = "PRICING", .action = kPsAppend},
    {.words = "PRICE", .action = kPsAppend},
    {.words = "INPUT", .action = kPsAppend},
    {}};
// Flag numbers are shared by the whole TRACE statement: METHODS has 1 and 2, FLOW 3 and 4, SUBMITS
// 8 and MCSIM 9 to 12. A new word needs a number outside these.
constexpr PSCHOICE kLevels[] = {
    {.words = "BRIEF", .action = kPsFlag, .target = 5},
    {.words = "DETAILED", .action = kPsFlag, .target = 6},
    {}};
constexpr PSCHOICE kMcsim[] = {
    {.words = "LIST", .action = kPsFlag, .target = 9},
    {.words = "DEBUG", .action = kPsFlag, .target = 10},
    {.words = "PRINT", .action = kPsFlag, .target = 11},
    {.words = "TRACE", .action = kPsFlag, .target = 12},
    {}};
constexpr PSCHOICE kComma[] = {{.words = ",", .action = kPsEnd}, {}};
// Both numbers go to slot 4, so it has to be read two at a time: STATES=(10, 20) appends 10, then
// 20. The comma between them is checked but not stored.
constexpr PSOPTION kStatesPair[] = {
    {.form = kPsAppend, .accepts = kTokNum, .kind = kPsNumber, .slot = 4, .bits = kPsRange,
     .low = 0, .high = 32000},
    syntax(kComma),
    {.form = kPsAppend, .accepts = kTokNum, .kind = kPsNumber, .slot = 4, .bits = kPsRange,
     .low = 0, .high = 32000},
    {}};
// LEVEL and MCSIM pass slot 0 because their words only set flags.
constexpr PSOPTION kTrace[] = {
    {.words = "METHODS EXEC", .form = kPsList, .accepts = kPsTokName, .kind = kPsText, .slot = 1,
     .maxlen = 32, .bits = kPsEmptyOk, .choices = kMethodsOnOff},
    {.words = "FLOW", .form = kPsChoice, .kind = kPsText, .slot = 2, .maxlen = 16,
     .bits = kPsParens | kPsEmptyOk, .choices = kFlow},
    names("VARIABLES VARS", 3, 32, kPsTokName, kPsEmptyOk),
    choice("LEVEL", 0, kLevels),
    {.words = "STATES ITERATIONS", .form = kPsGroup, .items = kStatesPair},
    {.words = "THREAD", .form = kPsAppend, .accepts = kTokNum, .kind = kPsNumber, .slot = 5},
    flag("SUBMITS", 8),
    choice("MCSIM MCSIMULATION", 0, kMcsim, kPsParens),
    {}};

// PRINT: what to list (flags) and name selections; FX = a : b pairs.
constexpr PSCHOICE kColon[] = {{.words = ":", .action = kPsEnd}, {}};
// Each pair adds one name to slot 15 and one to slot 16, so equal positions belong together:
// FX=(USD:EUR) puts USD in 15 and EUR in 16.
constexpr PSOPTION kFxPair[] = {
    {.form = kPsAppend, .accepts = kPsTokName, .kind = kPsName8, .slot = 15, .maxlen = 3},
    syntax(kColon),
    {.form = kPsAppend, .accepts = kPsTokName, .kind = kPsName8, .slot = 16, .maxlen = 3},
    {}};
// Flag and slot numbers overlap here without sharing storage: METHODS sets flag 4, METHOD= fills
// slot 20, and slot 4 belongs to ANALYSIS=.
constexpr PSOPTION kPrint[] = {
    flag("ALL", 31),
    flag("INSTRUMENTS", 1),
    flag("RISKFACTORS", 2),
    flag("FUNCTIONS SUBROUTINES ENTRIES", 3),
    flag("METHODS", 4),
    flag("PATH SEARCHPATH", 5),
    flag("DSINFO", 6),
    flag("VARIABLES", 7),
    flag("CURRENCIES", 8),
    flag("ALLCURRENCIES", 9),
    flag("OPTIONS", 10),
    flag("ENVIRONMENT ENV", 11),
    flag("FXRATES", 12),
    flag("RFCATEGORIES CATEGORIES", 13),
    flag("MODELS", 14),
    flag("MODELSPECS", 15),
    flag("DATATYPES TYPES", 16),
    flag("ROLES", 17),
    flag("ARRAYS", 18),
    flag("COUNTERPARTY", 19),
    flag("MITIGATION", 20),
    names("SOURCES", 1),
    names("PROJECT", 3),
    names("ANALYSIS", 4),
    names("INSTDATA", 5),
    names("CROSSCLASS", 7),
    names("RFTRANS", 8),
    names("FILTER", 9),
    names("PORTFILE", 10),
    names("PORTINFO", 11),
    names("PORTFOLIO", 12),
    names("MARKETDATA", 13),
    names("OUTPUT", 14),
    names("REPORT", 18),
    names("TIMEGRID", 19),
    names("METHOD", 20),
    names("PARAMETER", 21),
    names("STATISTICS", 22),
    names("CPTYDATA", 23),
    names("MITDATA", 24),
    {.words = "FX", .form = kPsGroup, .bits = kPsParens | kPsLoose, .items = kFxPair},
    {}};

// The default length of 32 serves the object names. ENVIRONMENT passes 0 instead, as INHERIT= and
// INCLUDE= do.
constexpr PSOPTION deletion(const char* word, int slot, int maxlen = 32) {
  return names(word, slot, maxlen, kPsTokText);
}
constexpr PSOPTION kDelete[] = {
    deletion("PORTFOLIO", 1),    deletion("OUTPUT", 2),      deletion("VARIABLE", 3),
    deletion("INSTRUMENT", 4),   deletion("SOURCES", 5),     deletion("PROJECT", 6),
    deletion("ANALYSIS", 7),     deletion("INSTDATA", 8),    deletion("CROSSCLASS", 9),
    deletion("RFTRANS", 10),     deletion("FILTER", 11),     deletion("MARKETDATA", 12),
    deletion("REPORT", 13),      deletion("TIMEGRID", 14),   deletion("METHOD", 15),
    deletion("PARAMETER", 16),   deletion("STATISTICS", 17), deletion("MODEL", 18),
    deletion("MODELSPEC", 19),   deletion("ENVIRONMENT", 20, 0), {}};

}  // namespace

// Each row gives the statement's words, a slot count, its kind and its option table, and the empty
// row ends the list. The count has to cover the highest slot the options write: PRINT has 24 for
// MITDATA=. It may be larger, as with DELETE, whose options stop at 20 under a count of 22. Flags
// do not count towards it.
const PSSTATEMENT kEnvironmentStatements[] = {
    {"RADA", 8, kPsProcedure, kRada},
    {"ENVIRONMENT ENV", 9, kPsOrdinary, kEnvironment},
    {"SETPATH PATH", 2, kPsOrdinary, kSetpath},
    {"SETOPTIONS", 23, kPsOrdinary, kSetOptions, kPsOneOrMore},
    {"IMPORT", 31, kPsOrdinary, kImport},
    {"CONVERT", 2, kPsOrdinary, kConvert, kPsOneOrMore},
    {"READVARS", 1, kPsOrdinary, kReadData},
    {"READREFS", 1, kPsOrdinary, kReadData},
    {"READCATEGORIES", 1, kPsOrdinary, kReadData},
    {"READARRAYS", 1, kPsOrdinary, kReadData},
    {"READTYPES", 1, kPsOrdinary, kReadData},
    {"WRITEVARS", 1, kPsOrdinary, kWriteOut},
    {"WRITEREFS", 1, kPsOrdinary, kWriteOut},
    {"WRITECATEGORIES", 1, kPsOrdinary, kWriteOut},
    {"WRITEARRAYS", 1, kPsOrdinary, kWriteOut},
    {"WRITETYPES", 1, kPsOrdinary, kWriteOut},
    {"CURRENCY CURRENCIES", 2, kPsOrdinary, kCurrency, kPsOneOrMore},
    {"RFCATEGORY RFCATEGORIES", 2, kPsOrdinary, kRfcategory},
    {"FINDFILE", 2, kPsOrdinary, kFindfile},
    {"SUBMIT", 1, kPsOrdinary, kSubmit},
    {"RUNQORFILE", 2, kPsOrdinary, kRunqorfile},
    {"UNITTEST", 1, kPsOrdinary, nullptr},
    {"DEBUG", 1, kPsOrdinary, kDebug, kPsOneOrMore},
    {"TRACE", 5, kPsOrdinary, kTrace},
    {"PRINT", 24, kPsOrdinary, kPrint},
    {"DELETE", 22, kPsOrdinary, kDelete},
    {"DUMMY", 0, kPsNoNode, nullptr},
    {}};

}  // namespace qor::rada
