// The RADA statements that define model objects and their data: instrument, counterparty and
// mitigation types, their data sources, market data, cross-classifications, filters, lags,
// parameter matrices, risk-factor transformations, portfolio sources, statistics and time
// grids. The object's name comes first (s1) and DESC= goes to s2.
#include "procrisk/grammar_tables.h"

namespace qor::rada {
namespace {

// VARIABLES = ( column [= variable] ... ): columns to s6, variables to s7, and per column one
// count to s8: the place of its variable in s7, or -1 when it has none.
constexpr PSOPTION mapping(const PSCHOICE* words = nullptr) {
  return {.words = "VARIABLES", .form = kPsMap, .accepts = kPsTokName, .kind = kPsText,
          .slot = 6, .maxlen = 32, .slot2 = 7, .slot3 = 8, .choices = words};
}

constexpr PSOPTION kCounterparty[] = {
    first_name(),
    name_value("BASETYPE SUPER", 3),
    names("METHOD", 11),
    names("SCOREMODEL MODEL", 10),
    names("SCOREFUNCTION FUNCTION", 9),
    desc(),
    names("VARIABLES", 4),
    {}};

// The data sources of counterparties and mitigations: name, FILE=, VARIABLES=, DESC= (and
// TYPE= for mitigations).
constexpr PSOPTION kCounterpartyData[] = {
    first_name(kPsText), text_value("FILE", 4), mapping(), desc(), {}};
constexpr PSOPTION kMitigationData[] = {
    first_name(kPsText), text_value("FILE", 4), name_value("TYPE", 5, 32, kPsText),
    mapping(), desc(), {}};

// CROSSCLASS name ( a b ) ( c * d ): names to s5, 1 to s6 for a name after "*" and 0 for the
// others, after each group the count of s5 to s4.
constexpr PSCHOICE kStar[] = {
    {.words = "*", .action = kPsAppendConst, .target = 6, .constant = 1}, {}};
constexpr PSOPTION kCrossMark[] = {
    {.form = kPsChoice, .choices = kStar}, {.form = kPsAppendConst, .slot = 6}, {}};
constexpr PSOPTION kCrossName[] = {
    {.form = kPsAlt, .items = kCrossMark},
    {.form = kPsAppend, .accepts = kPsTokName, .kind = kPsText, .slot = 5, .maxlen = 32},
    {}};
constexpr PSOPTION kCrossGroup[] = {
    {.form = kPsGroup, .bits = kPsLoose, .items = kCrossName}, {}};
constexpr PSOPTION kCrossclass[] = {
    first_name(),
    desc(),
    {.form = kPsGroup, .slot = 4, .bits = kPsBare | kPsLoose, .slot2 = 5, .items = kCrossGroup},
    {}};

constexpr PSOPTION kFilter[] = {
    first_name(),
    desc(),
    {.words = "WHERE", .form = kPsList, .accepts = kPsTokQuoted, .kind = kPsText, .slot = 3,
     .bits = kPsNoEquals | kPsRepeat},
    {}};

constexpr PSCHOICE kDataFormats[] = {
    {.words = "SIMPLE", .action = kPsConstant, .constant = 1},
    {.words = "SPARSE", .action = kPsConstant, .constant = 2},
    {.words = "CASH_FLOW", .action = kPsConstant, .constant = 3},
    {.words = "QUADRATIC", .action = kPsConstant, .constant = 4},
    {}};
constexpr PSOPTION kInstdata[] = {
    first_name(kPsText),
    text_value("FILE", 4),
    choice("FORMAT", 3, kDataFormats),
    name_value("TYPE", 5, 32, kPsText),
    mapping(),
    desc(),
    {}};

// INSTRUMENT: DEFAULT=( name value ... ) with the kind of each value (1 number, 2 text) in
// s5; METHODS=( kind name, ... ) with every action keyword as the kind: the statement attaches
// the kinds an instrument type holds and refuses the others by name (670/1028).
constexpr PSOPTION kDefaultValue[] = {
    {.form = kPsAppend, .accepts = kTokNum | kPsTokMissing, .kind = kPsNumber, .slot = 6,
     .constant = 1, .mark = 5},
    {.form = kPsAppend, .accepts = kPsTokQuoted, .kind = kPsText, .slot = 7, .maxlen = 256,
     .constant = 2, .mark = 5},
    {}};
constexpr PSOPTION kDefault[] = {
    {.form = kPsAppend, .accepts = kPsTokName, .kind = kPsText, .slot = 8, .maxlen = 32},
    {.form = kPsAlt, .items = kDefaultValue},
    {}};
constexpr PSCHOICE kMethodKinds[] = {
    {.words = "INPUT", .action = kPsAppend},    {.words = "PRICE", .action = kPsAppend},
    {.words = "TRANS", .action = kPsAppend},    {.words = "PROJECT", .action = kPsAppend},
    {.words = "SCORE", .action = kPsAppend},    {.words = "MITIGATE", .action = kPsAppend},
    {.words = "POSTVAR", .action = kPsAppend},  {.words = "POSTPRICE", .action = kPsAppend},
    {}};
constexpr PSOPTION kInstrumentMethod[] = {
    {.form = kPsChoice, .kind = kPsText, .slot = 10, .choices = kMethodKinds},
    {.form = kPsAppend, .accepts = kPsTokName, .kind = kPsText, .slot = 11, .maxlen = 32},
    {}};
constexpr PSCHOICE kValRecords[] = {
    {.words = "CASHFLOWS", .action = kPsConstant, .constant = 1},
    {.words = "QUADRATIC", .action = kPsConstant, .constant = 2},
    {.words = "NONE", .action = kPsConstant, .constant = 0},
    {}};
constexpr PSOPTION kInstrument[] = {
    first_name(),
    names("VARIABLES", 4),
    name_value("BASETYPE SUPER", 3),
    {.words = "DEFAULT DEFAULTS", .form = kPsGroup, .bits = kPsLoose, .items = kDefault},
    {.words = "METHODS", .form = kPsGroup, .items = kInstrumentMethod},
    desc(),
    choice("VALRECORD", 12, kValRecords),
    {}};

// LAG: LAGVAR=( name number [DAY|WEEK|MONTH|YEAR], ... ).
constexpr PSCHOICE kLagUnits[] = {
    {.words = "DAY", .action = kPsAppendConst, .target = 6, .constant = 1},
    {.words = "WEEK", .action = kPsAppendConst, .target = 6, .constant = 2},
    {.words = "MONTH", .action = kPsAppendConst, .target = 6, .constant = 3},
    {.words = "YEAR", .action = kPsAppendConst, .target = 6, .constant = 4},
    {}};
constexpr PSOPTION kLagUnit[] = {
    {.form = kPsChoice, .choices = kLagUnits}, {.form = kPsAppendConst, .slot = 6}, {}};
constexpr PSOPTION kLagVar[] = {
    {.form = kPsAppend, .accepts = kPsTokName, .kind = kPsText, .slot = 4, .maxlen = 32},
    {.form = kPsAppend, .accepts = kTokNum, .kind = kPsNumber, .slot = 5},
    {.form = kPsAlt, .items = kLagUnit},
    {}};
constexpr PSOPTION kLag[] = {
    first_name(),
    {.words = "LAGVAR", .form = kPsGroup, .items = kLagVar},
    name_value("TIMEGRID", 7),
    name_value("DATA", 8, 32, kPsName, kPsTokText),
    interval("INTERVAL", 9),
    name_value("RISKFACTOR", 3),
    desc(),
    {}};

// MARKETDATA: VARIABLES=( ... ) maps columns as INSTDATA does; the weight words map nothing.
constexpr PSCHOICE kMarketTypes[] = {
    {.words = "TIMESERIES", .action = kPsConstant, .constant = 1},
    {.words = "CURRENT", .action = kPsConstant, .constant = 3},
    {.words = "VOLATILITY", .action = kPsConstant, .constant = 4},
    {.words = "COVARIANCE", .action = kPsConstant, .constant = 5},
    {.words = "SCENARIOS", .action = kPsConstant, .constant = 6},
    {.words = "CHANGES", .action = kPsConstant, .constant = 7},
    {.words = "TRANSFORM", .action = kPsConstant, .constant = 8},
    {.words = "PARAMETERS", .action = kPsConstant, .constant = 9},
    {.words = "CORRELATION", .action = kPsConstant, .constant = 10},
    {}};
constexpr PSCHOICE kWeightWords[] = {{.words = "DF N WEIGHT WGT WDF", .action = kPsEnd}, {}};
constexpr PSCHOICE kPsdKinds[] = {
    {.words = "UNVERIFIED", .action = kPsConstant, .constant = 0},
    {.words = "VERIFIED", .action = kPsConstant, .constant = 1},
    {}};
constexpr PSOPTION kMarketdata[] = {
    first_name(kPsText),
    text_append("FILE", 4),
    choice("TYPE", 5, kMarketTypes),
    interval("INTERVAL", 3),
    mapping(kWeightWords),
    name8_value("ROWNAME", 10),
    desc(),
    number("TOLERANCE", 12, 0, kInf),
    choice("PSD", 11, kPsdKinds),
    {}};

constexpr PSOPTION kMitigation[] = {
    first_name(),   name_value("BASETYPE SUPER", 3), names("METHOD", 11), desc(),
    names("VARIABLES", 4), {}};

constexpr PSOPTION kParameter[] = {
    first_name(),
    name_list("COLUMN COLUMNS COLS", 4),
    name_list("ROW ROWS", 6),
    name_value("DATA", 3, 32, kPsName, kPsTokText),
    flag("LINTRANS", 1),
    desc(),
    {}};

constexpr PSOPTION kRftrans[] = {
    first_name(),
    desc(),
    {.form = kPsAppend, .accepts = kPsTokName, .kind = kPsText, .slot = 3, .maxlen = 32,
     .bits = kPsRepeat},
    {}};

constexpr PSOPTION kSources[] = {
    first_name(),
    desc(),
    {.form = kPsList, .accepts = kPsTokText, .kind = kPsText, .slot = 3, .maxlen = 32,
     .bits = kPsRepeat},
    {}};

// STATISTICS name stat var [= name] {, stat var [= name]}: statistics to s3, variables to s4,
// 1 and the name to s6 and s5 when "= name" follows, else 0 to s6.
constexpr PSCHOICE kStatistics[] = {
    {.words = "N", .action = kPsAppend},       {.words = "MIN", .action = kPsAppend},
    {.words = "MAX", .action = kPsAppend},     {.words = "SUM", .action = kPsAppend},
    {.words = "MEAN", .action = kPsAppend},    {.words = "STD", .action = kPsAppend},
    {.words = "WGT", .action = kPsAppend},     {.words = "WGTMEAN", .action = kPsAppend},
    {}};
constexpr PSOPTION kStatTarget[] = {
    {.form = kPsAppend, .accepts = kPsTokName, .kind = kPsText, .slot = 5, .maxlen = 8}, {}};
constexpr PSCHOICE kStatEquals[] = {
    {.words = "=", .action = kPsAppendConst, .target = 6, .constant = 1, .then = kStatTarget},
    {}};
constexpr PSOPTION kStatRename[] = {
    {.form = kPsChoice, .choices = kStatEquals}, {.form = kPsAppendConst, .slot = 6}, {}};
constexpr PSOPTION kStatItem[] = {
    {.form = kPsChoice, .kind = kPsText, .slot = 3, .choices = kStatistics},
    {.form = kPsAppend, .accepts = kPsTokName, .kind = kPsText, .slot = 4, .maxlen = 8},
    {.form = kPsAlt, .items = kStatRename},
    {}};
constexpr PSOPTION kStatisticsStmt[] = {
    first_name(), desc(), {.form = kPsGroup, .bits = kPsBare, .items = kStatItem}, {}};

// TIMEGRID name ( number [unit], ... ): numbers to s3, units to s4 (0 when none).
constexpr PSOPTION kGridPoint[] = {
    {.form = kPsAppend, .accepts = kTokNum, .kind = kPsNumber, .slot = 3},
    {.form = kPsAlt, .items = kUnitOrNone<4>},
    {}};
constexpr PSOPTION kTimegrid[] = {
    first_name(), desc(), {.form = kPsGroup, .items = kGridPoint}, {}};

}  // namespace

const PSSTATEMENT kObjectStatements[] = {
    {"COUNTERPARTY CPTY", 12, kPsOrdinary, kCounterparty},
    {"COUNTERPARTYDATA CPTYDATA", 9, kPsOrdinary, kCounterpartyData},
    {"CROSSCLASS", 6, kPsOrdinary, kCrossclass},
    {"FILTER", 3, kPsOrdinary, kFilter},
    {"INSTDATA INSTRUMENTDATA", 9, kPsOrdinary, kInstdata},
    {"INSTRUMENT", 12, kPsOrdinary, kInstrument},
    {"LAG", 9, kPsOrdinary, kLag},
    {"MARKETDATA", 12, kPsOrdinary, kMarketdata},
    {"MITIGATION MIT", 12, kPsOrdinary, kMitigation},
    {"MITIGATIONDATA MITDATA", 9, kPsOrdinary, kMitigationData},
    {"PARAMETER", 8, kPsOrdinary, kParameter},
    {"RFTRANS", 3, kPsOrdinary, kRftrans},
    {"SOURCES", 4, kPsOrdinary, kSources},
    {"STATISTICS", 6, kPsOrdinary, kStatisticsStmt},
    {"TIMEGRID", 4, kPsOrdinary, kTimegrid},
    {}};

}  // namespace qor::rada
