// The RADA statements that define projects and reports and run the engine: GETRATES, PRICE,
// PROJECT, READ, REPORT, RUNPROJECT and RUNWEBREPORT.
#include "procrisk/grammar_tables.h"

namespace qor::rada {
namespace {

// The slot is a parameter because each statement keeps the currency elsewhere: 11 in PRICE, 9 in
// PROJECT and 6 in RUNPROJECT. The name is limited to three characters.
constexpr PSOPTION currency(int slot) { return name_value("CURRENCY NUMERAIRE", slot, 3); }
constexpr PSOPTION outlib(int slot) { return name8_value("OUTLIBNAME OUTLIB", slot); }

constexpr PSOPTION kGetrates[] = {
    names("RFTRANS", 1),
    name_value("OUT", 2),
    text_value("OUTPATH", 3),
    outlib(9),
    names("DATA", 5),
    date_value("DATE", 7),
    names("PROJECTMETHOD PROJECTMETHODS", 8),
    {}};

// Many options also exist in GETRATES but in other slots, for example OUTPATH= in 10 here and 3
// there, so code reading the slots must know which statement it has.
constexpr PSOPTION kPrice[] = {
    name_value("PORTFOLIO", 1),
    names("RFTRANS", 2),
    names("DATA", 5),
    names("FILTER", 7),
    date_value("DATE", 8),
    currency(11),
    name_value("OUT", 9),
    text_value("OUTPATH", 10),
    outlib(13),
    names("PROJECTMETHOD PROJECTMETHODS", 12),
    {}};

// PROJECT.
constexpr PSCHOICE kNetsets[] = {
    constant_choice("SIMPLE", 0), constant_choice("COMPLETE", 1), {}};
constexpr PSOPTION kNetsetKind[] = {{.form = kPsChoice, .slot = 34, .choices = kNetsets}, {}};
// The group is optional: NETSET alone sets flag 2 and leaves slot 34 unwritten, while NETSET
// (COMPLETE) also stores 1 there.
constexpr PSOPTION kNetsetAfter[] = {
    {.form = kPsGroup, .bits = kPsOptional, .items = kNetsetKind}, {}};
constexpr PSOPTION kRatio[] = {
    {.form = kPsValue, .accepts = kTokNum, .kind = kPsNumber, .slot = 28, .bits = kPsRange,
     .low = 0, .high = 1},
    {}};
constexpr PSOPTION kRatioValue[] = {{.form = kPsGroup, .items = kRatio}, {}};
// The code goes to slot 27 of the CFDIST entry. RATIO must be followed by its number in
// parentheses, from 0 to 1: RATIO(0.25) stores 4 in slot 27 and 0.25 in slot 28.
constexpr PSCHOICE kDistributions[] = {
    constant_choice("BACKWARD BACK", 1), constant_choice("FORWARD FORW", 2),
    constant_choice("PRORATE PROR", 3), constant_choice("RATIO", 4, kRatioValue), {}};
constexpr PSCHOICE kBucketBases[] = {
    constant_choice("ABSOLUTE ABS", 0), constant_choice("RELATIVE REL", 1), {}};
// Slot 31 tells how the base was given: 0 absolute, 1 relative, or 2 for a date, whose value is in
// slot 30.
constexpr PSOPTION kBucketBase[] = {
    {.form = kPsChoice, .slot = 31, .choices = kBucketBases},
    {.form = kPsValue, .accepts = kPsTokDate, .kind = kPsNumber, .slot = 30,
     .then = kSet<31, 2>},
    {}};
// Wraps the alternatives as a single group item. Listed directly in the group, the word and the
// date would be read one after the other instead of one or the other.
constexpr PSOPTION kBucketBaseItem[] = {{.form = kPsAlt, .items = kBucketBase}, {}};
constexpr PSOPTION kBucketAfter[] = {
    {.form = kPsGroup, .bits = kPsOptional, .items = kBucketBaseItem}, {}};
constexpr PSCHOICE kBucketBy[] = {
    constant_choice("MATURITY", 0), constant_choice("REPRICING", 1), {}};

// Both PROJECT and RUNPROJECT use this group, so a slot added to kRunOptions must be free in both.
constexpr PSOPTION run_options() {
  return {.words = "OPTIONS", .form = kPsGroup, .items = kRunOptions};
}

constexpr PSOPTION kProject[] = {
    first_name(),
    name_value("PORTFOLIO", 3),
    name_list("FILTER", 4),
    date_value("RUNDATE", 5),
    name_list("RFTRANS", 6),
    name_list("ANALYSIS", 7),
    name_value("CROSSCLASS", 8),
    {.words = "NETSET NETSETS", .form = kPsFlag, .slot = 2, .then = kNetsetAfter},
    currency(9),
    name_list("REPORT REPORTS", 10),
    name_value("OUT", 11),
    text_value("OUTPATH", 12),
    outlib(25),
    name_list("MODEL MODELS", 13),
    name_list("MARKETDATA DATA", 14),
    run_options(),
    name_value("STATISTICS", 15),
    name_list("PROJECTMETHOD PROJECTMETHODS", 16),
    name_list("POSTVARMETHOD POSTVARMETHODS", 17),
    name_list("POSTPRICEMETHOD POSTPRICEMETHODS", 18),
    desc(),
    choice("CFDIST", 27, kDistributions),
    flag("ALTYPE", 26),
    {.words = "CFBUCKET", .form = kPsValue, .accepts = kPsTokName, .kind = kPsName, .slot = 29,
     .maxlen = 32, .then = kBucketAfter},
    at_least("CFMAXSIZE CFMAX", 24, 0),
    choice("CFBUCKETBY", 33, kBucketBy),
    {}};

constexpr PSOPTION kRead[] = {
    name_value("SOURCES", 1),
    name_value("OUT", 2),
    flag("MINIMIZE_PORTFOLIO_SIZE", 1),
    text_append("OUTPATH PATH", 3),
    outlib(6),
    names("FILTER", 4),
    {}};

// The words have no target, so the number is appended to slot 8 of the KIND entry.
constexpr PSCHOICE kReportKinds[] = {
    {.words = "SIM", .action = kPsAppendConst, .constant = 0},
    {.words = "PLC", .action = kPsAppendConst, .constant = 1},
    {.words = "PLS", .action = kPsAppendConst, .constant = 2},
    {}};
constexpr PSOPTION kReport[] = {
    first_name(),
    text_append("FILE", 3),
    text_append("TYPE", 4),
    desc(),
    text_append("SAMPOUT", 5),
    text_append("WEBHOST", 6),
    text_append("CODEBASE", 10),
    choice("KIND", 8, kReportKinds),
    names("ADDRESSEES", 7, 40, kPsTokText),
    flag("BOOKMARK", 9),
    {}};

// RUNPROJECT PORTFOLIO = name [[=] ( library clause )] ...: names to s9; per portfolio the
// library kind to s10 (0 none, 1 value library, 2 aggregation library); per library the
// libref to s12 and the part kind to s11 (0 none, 1 analysis parts, 2 portfolio parts), with
// the part count to s13.
constexpr PSOPTION kPartCount[] = {
    syntax(kEquals),
    {.form = kPsAppend, .accepts = kPsTokInteger, .kind = kPsNumber, .slot = 13,
     .bits = kPsRange, .low = 1, .high = kInf},
    {}};
constexpr PSCHOICE kValueParts[] = {
    {.words = "N_ANALYSISPARTS N_APARTS N_ANALPARTS", .action = kPsAppendConst, .target = 11,
     .constant = 1, .then = kPartCount},
    {.words = "N_PORTFOLIOPARTS N_PPARTS N_PORTPARTS", .action = kPsAppendConst, .target = 11,
     .constant = 2, .then = kPartCount},
    {}};
// An aggregation library accepts portfolio parts only. The code stays 2, as in kValueParts, so
// slot 11 reads the same for both library kinds.
constexpr PSCHOICE kAggregationParts[] = {
    {.words = "N_PORTFOLIOPARTS N_PPARTS N_PORTPARTS", .action = kPsAppendConst, .target = 11,
     .constant = 2, .then = kPartCount},
    {}};
// The part table is a template argument from here through kLibrary, so value and aggregation
// libraries share one syntax and differ only in the part words they allow.
template <const PSCHOICE* Parts>
inline constexpr PSOPTION kPartKind[] = {{.form = kPsChoice, .choices = Parts}, {}};
template <const PSCHOICE* Parts>
inline constexpr PSCHOICE kCommaParts[] = {
    {.words = ",", .action = kPsEnd, .then = kPartKind<Parts>}, {}};
// Without a comma, 0 is appended to slot 11, which keeps it in step with the librefs in slot 12.
// Slot 13 gains a count only when parts are given, so it must be walked separately.
template <const PSCHOICE* Parts>
inline constexpr PSOPTION kPartsOrNone[] = {
    {.form = kPsChoice, .choices = kCommaParts<Parts>},
    {.form = kPsAppendConst, .slot = 11},
    {}};
template <const PSCHOICE* Parts>
inline constexpr PSOPTION kLibrary[] = {
    syntax(kEquals),
    {.form = kPsAppend, .accepts = kPsTokName, .kind = kPsName, .slot = 12, .maxlen = 32},
    {.form = kPsAlt, .items = kPartsOrNone<Parts>},
    {}};
constexpr PSCHOICE kLibraries[] = {
    {.words = "VALLIB VALUELIB VALSLIB VALUESLIB", .action = kPsAppendConst, .target = 10,
     .constant = 1, .then = kLibrary<kValueParts>},
    {.words = "AGLIB AGGREGATIONLIB AGSLIB AGGREGATIONSLIB", .action = kPsAppendConst,
     .target = 10, .constant = 2, .then = kLibrary<kAggregationParts>},
    {}};
constexpr PSOPTION kLibraryClause[] = {{.form = kPsChoice, .choices = kLibraries}, {}};
// A portfolio without a clause appends 0 to slot 10, keeping it in step with the names in slot 9.
// Slots 11 to 13 gain nothing then.
constexpr PSOPTION kClauseOrNone[] = {
    {.form = kPsGroup, .items = kLibraryClause},
    {.form = kPsAppendConst, .slot = 10},
    {}};
// The equals sign may be left out before the clause. For a (AGLIB=x) b, slot 9 gets a, b, slot 10
// gets 2, 0, slot 12 gets x and slot 11 gets 0.
constexpr PSOPTION kPortfolio[] = {
    {.form = kPsAppend, .accepts = kPsTokName, .kind = kPsText, .slot = 9, .maxlen = 32},
    syntax(kEquals, kPsOptional),
    {.form = kPsAlt, .items = kClauseOrNone},
    {}};

// The word stores nothing, since analysis parts are the only kind allowed here; only the count
// that follows is kept, in slot 27.
constexpr PSCHOICE kStateParts[] = {
    {.words = "N_ANALYSISPARTS N_APARTS N_ANALPARTS", .action = kPsEnd}, {}};
constexpr PSOPTION kStateLibParts[] = {
    {.form = kPsChoice, .choices = kStateParts},
    syntax(kEquals),
    {.form = kPsValue, .accepts = kPsTokInteger, .kind = kPsNumber, .slot = 27,
     .bits = kPsRange, .low = 1, .high = kInf},
    {}};
constexpr PSOPTION kStateLibAfter[] = {
    {.form = kPsGroup, .bits = kPsOptional, .items = kStateLibParts}, {}};

constexpr PSCHOICE kOf[] = {{.words = "OF", .action = kPsEnd}, {}};
// ANALYSISPART=(2 OF 5) uses slots 16 and 17 and stores 2 and 5. The lower limit of 1 applies to
// each number separately.
template <int Part, int Count>
inline constexpr PSOPTION kPartOf[] = {
    {.form = kPsValue, .accepts = kPsTokInteger, .kind = kPsNumber, .slot = Part,
     .bits = kPsRange, .low = 1, .high = kInf},
    syntax(kOf),
    {.form = kPsValue, .accepts = kPsTokInteger, .kind = kPsNumber, .slot = Count,
     .bits = kPsRange, .low = 1, .high = kInf},
    {}};
constexpr PSCHOICE kEndLevels[] = {
    constant_choice("STATES SCENARIOS", 1), constant_choice("VALUES VALUATIONS", 2),
    constant_choice("AGS AGGREGATIONS", 3), constant_choice("RESULTS", 4), {}};

// REPORT and NOREPORT write 1 and 0 to the same slot 7, and with neither given these entries leave
// it unwritten. PORTFOLIO= has no slot of its own, because its nested tables fill slots 9 to 13.
constexpr PSOPTION kRunproject[] = {
    first_name(),
    alt("DATE DATETIME TIME", kDateOrDateTime<2, 24>),
    flag("ALL_OUTVARS", 1),
    name_value("OUT", 3),
    text_value("OUTPATH", 4),
    outlib(25),
    {.words = "PORTFOLIO PORT", .form = kPsGroup, .bits = kPsParens | kPsLoose,
     .items = kPortfolio},
    names("DATA", 5),
    currency(6),
    constant("REPORT REPORTS", 7, 1),
    constant("NOREPORT NOREPORTS", 7, 0),
    name_value("RUNNAME", 8, 32, kPsName, kPsTokText),
    run_options(),
    {.words = "STATELIB STATESLIB SCENARIOLIB SCENARIOSLIB", .form = kPsValue,
     .accepts = kPsTokName, .kind = kPsName, .slot = 14, .maxlen = 32, .then = kStateLibAfter},
    name8_value("PARTLIB", 26),
    {.words = "ANALYSISPART APART ANALPART", .form = kPsGroup, .items = kPartOf<16, 17>},
    {.words = "PORTFOLIOPART PPART PORTPART", .form = kPsGroup, .items = kPartOf<18, 19>},
    choice("ENDPROJ ENDPROJECT ENDPART", 15, kEndLevels),
    number("CPTY_DEPTH", 28, 1, 1000, kPsTokInteger),
    number("MIT_DEPTH", 29, 1, 1000, kPsTokInteger),
    {}};

// RUNWEBREPORT SAVEAS = text, then any number of OUTPATH = text.
constexpr PSOPTION kWebOutpath[] = {text_append("OUTPATH", 1), {}};
// OUTPATH= is an item of SAVEAS=, so it is read only after that lead.
constexpr PSOPTION kRunwebreport[] = {
    {.words = "SAVEAS", .form = kPsAppend, .accepts = kPsTokText, .kind = kPsText, .slot = 2,
     .bits = kPsLead, .items = kWebOutpath},
    {}};

}  // namespace

// The slot count has to cover the highest slot written, wherever it is nested: the 34 of PROJECT
// comes from the netset kind, two tables below its NETSET entry.
const PSSTATEMENT kProjectStatements[] = {
    {"GETRATES", 9, kPsOrdinary, kGetrates},
    {"PRICE", 13, kPsOrdinary, kPrice},
    {"PROJECT", 34, kPsOrdinary, kProject},
    {"READ", 8, kPsOrdinary, kRead},
    {"REPORT", 11, kPsOrdinary, kReport},
    {"RUNPROJECT", 29, kPsOrdinary, kRunproject},
    {"RUNWEBREPORT RUNWEBREPORTS", 2, kPsOrdinary, kRunwebreport},
    {}};

}  // namespace qor::rada
