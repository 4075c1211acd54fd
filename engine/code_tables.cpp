// Building the code tables of a run context at start-up. Each table is filled entry by entry
// from the constant rows below: the keyword copied into its field, the label read from
// message set 598. A table that would exceed its capacity reports an internal error and the
// entry is neither stored nor counted.
#include "engine/code_tables.h"

#include <cstring>

#include "engine/option_limits.h"
#include "engine/option_rows.h"
#include "engine/options.h"
#include "engine/rskcon.h"
#include "host/log.h"

namespace qor {
namespace {

// ---- The constant rows ----------------------------------------------------------------

struct StorageRow {
  // A code alone does not identify a row: DOUBLE and DBLPTR both have code 2, and kPointerFlag in
  // flags is what tells them apart. The same holds for SHORT with SHORTPTR (4) and LONG with
  // LONGPTR (6).
  int code, flags;
  const char* keyword;
  int message;
};
// get_codes sizes this table from the row count, so a row can be added here without changing a
// capacity elsewhere.
constexpr StorageRow kStorageTypes[] = {{0, 0, "*unknown*", 6875},
                                        {1, 0, "VOID", 6902},
                                        {2, 0, "DOUBLE", 6903},
                                        {3, 0, "CHAR", 6904},
                                        {4, 0, "SHORT", 6905},
                                        {5, 0, "INT", 6906},
                                        {6, 0, "LONG", 6907},
                                        {7, 0, "POINTER", 6908},
                                        {2, kPointerFlag, "DBLPTR", 6909},
                                        {4, kPointerFlag, "SHORTPTR", 6910},
                                        {6, kPointerFlag, "LONGPTR", 6911},
                                        {42, 0, "CUR_STR", 6912},
                                        {41, 0, "REF_STR", 6913},
                                        {51, 0, "QUADRATIC", 6914},
                                        {52, 0, "CASH_FLOWS", 6915}};

// Unlike the other rows, a kind carries its label as text, so add_vkind needs no message for it.
struct KindRow {
  int code;
  const char* keyword;
  const char* label;
};
// Code 7 occurs twice with the same keyword and different labels, so a front-to-back search by
// code stops at "Output". The role tables below use these same numbers as their kind; kinds 4 and
// 5 have no role table.
constexpr KindRow kVariableKinds[] = {{999, "*unknown*", "*unknown kind*"},
                                      {1, "SYSTEM", "Special System"},
                                      {2, "FACTOR", "Risk Factor"},
                                      {3, "INSTRUMENT", "Instrument"},
                                      {4, "LAGVAL", "Lagged Risk Factor"},
                                      {5, "PARMAT", "Parameter Matrix"},
                                      {6, "REFERENCE", "Reference"},
                                      {7, "OUTPUT", "Output"},
                                      {7, "OUTPUT", "Output Variable"},
                                      {8, "PROJECT", "Project"},
                                      {9, "STATE", "State"},
                                      {11, "COUNTERPARTY", "Counterparty"},
                                      {12, "MITIGATION", "Mitigation"}};
// The 13 rows above leave one entry spare. With a 15th row, add_vkind would report the overflow
// and drop that row.
constexpr int kVariableKindCapacity = 14;

// One row describes a data type for every class that offers it. The classes name it by code, and
// add_data_type makes a separate entry from it in each class's table.
struct DataTypeRow {
  int code;
  const char* keyword;
  int message;
  // The order is minimum, maximum, default. Types without a length of their own have 0 in all
  // three.
  int min, max, def;
  // An empty format becomes an all-blank field in the entry, and print_type takes a blank first
  // character to mean that there is no format to print.
  const char* format;
  const char* value_kind;
  char storage;
};
// Codes must be unique here, because data_type_row returns the first match. Each code named in
// kDataTypeClasses must also have a row, because get_codes dereferences the lookup result
// directly.
constexpr DataTypeRow kDataTypes[] = {{999, "*unknown*", 6801, 0, 0, 0, "", "", ' '},
                                      {1, "NUM", 6802, 3, 8, 8, "D10.3", "NUMERIC", 'N'},
                                      {2, "CHAR", 6803, 1, 200, 8, "", "CHAR", 'C'},
                                      {3, "DATE", 6804, 3, 8, 4, "DATE9.", "DATE", 'N'},
                                      {4, "DATETIME", 6805, 3, 8, 8, "DATETIME16.", "DATE", 'N'},
                                      {7, "BASIS", 6808, 1, 200, 8, "", "CHAR", 'C'},
                                      {9, "INTERVAL", 6810, 1, 200, 16, "", "CHAR", 'C'},
                                      {10, "CURCODE", 6811, 3, 3, 3, "", "CHAR", 'C'},
                                      {11, "PTR", 6814, 0, 0, 0, "", "", ' '},
                                      {60, "ARRAY", 6812, 0, 0, 0, "", "", ' '},
                                      {61, "QUADRATIC", 6817, 0, 0, 0, "", "", ' '},
                                      {62, "CASH_FLOWS", 6818, 0, 0, 0, "", "", ' '},
                                      {63, "RF_WEIGHTS", 6819, 0, 0, 0, "", "", ' '},
                                      {70, "PARAMETER", 6813, 0, 0, 0, "", "", ' '},
                                      {102, "NAME_REF", 6821, 0, 0, 0, "", "", ' '},
                                      {104, "IR_REF", 6824, 0, 0, 0, "", "", ' '},
                                      {105, "FX_REF", 6825, 0, 0, 0, "", "", ' '}};

// The class number is one-based: class 1 fills data_types[0] and class 9 fills data_types[8].
struct DataTypeClass {
  int cls;
  const char* name;
  // Only the first count codes are read. Class 1 uses all 11 places; the shorter lists end in
  // zeros that count keeps out of the lookup.
  int codes[11];
  // The first listed codes count as listed and the rest are only accepted, so the order of codes
  // matters. Class 2 has 8 codes with 7 listed, which leaves its last one, 7 (BASIS), accepted but
  // not listed. Class 4 lists 999, 1, 60 and 70, and merely accepts 102, 104 and 105.
  int count, listed, capacity;
};
// In building order: classes 1, 2, 8, 9, 6, 7, 5, 3, 4.
constexpr DataTypeClass kDataTypeClasses[] = {
    {1, "Special System Variables", {999, 1, 2, 3, 4, 7, 9, 10, 61, 62, 63}, 11, 11, 11},
    {2, "Instrument Attributes", {999, 1, 2, 3, 9, 10, 60, 7}, 8, 7, 8},
    {8, "Counterparty Attributes", {999, 1, 2, 3, 9, 10, 60, 7}, 8, 7, 8},
    {9, "Mitigation Attributes", {999, 1, 2, 3, 9, 10, 60, 7}, 8, 7, 8},
    {6, "Project Attributes", {999, 1, 3, 11}, 4, 4, 5},
    {7, "State Attributes", {999, 1, 3, 11}, 4, 4, 5},
    {5, "Output Variables", {999, 1, 60}, 3, 3, 3},
    {3, "Risk Factor", {999, 1, 3, 60}, 4, 4, 6},
    {4, "Reference Variables", {999, 1, 60, 70, 102, 104, 105}, 7, 4, 7}};

// Codes are chosen per table, so the same keyword can have a different code elsewhere: COMPUTED is
// 204 for instruments, 902 for counterparties and 911 for mitigation.
struct RoleRow {
  int code;
  const char* keyword;
  int message;
  const char* flags;  // six digits: flag 1, flag 2, IR, FX, maturity, volatility
};
// The kind indexes con->codes.roles directly, without the subtraction of one that the data type
// classes need.
struct RoleTable {
  int kind;
  const char* name;
  const RoleRow* rows;
  // As with the data types, listed is the length of a leading run of rows, so moving a row across
  // that boundary changes whether it is listed.
  int count, listed, capacity;
};
// This is the only role table that sets flag 1, and it leaves flag 2 off throughout. In the other
// tables, every row after the first has flag 2 on and flag 1 off.
constexpr RoleRow kSystemRoles[] = {
    {999, "*unknown*", 6200, "000000"}, {10, "INSTINFO", 6202, "100000"},
    {40, "INSTVALUE", 6203, "100000"},  {20, "INPUT_VAR", 6295, "000000"},
    {30, "OUTPUT_VAR", 6296, "000000"}, {50, "RET_VALUE", 6297, "100000"},
    {60, "CONTROL", 6298, "000000"}};
// Three rows are listed, so VAR and CLASS are listed with the placeholder, while COMPUTED and NAME
// are accepted only. Sorting the rows by code would put NAME before COMPUTED but keep that split.
constexpr RoleRow kInstrumentRoles[] = {{999, "*unknown*", 6200, "000000"},
                                        {201, "VAR", 6201, "010000"},
                                        {202, "CLASS", 6215, "010000"},
                                        {204, "COMPUTED", 6204, "010000"},
                                        {203, "NAME", 6216, "010000"}};
constexpr RoleRow kCounterpartyRoles[] = {{999, "*unknown*", 6200, "000000"},
                                          {901, "VAR", 6207, "010000"},
                                          {902, "COMPUTED", 6204, "010000"}};
// rskcdpr recognises the computed row by its keyword and takes 2 off the count in the heading for
// it: 3 accepted entries give a heading of 1. Renaming or removing COMPUTED here must be matched
// there, or heading and lines disagree.
constexpr RoleRow kMitigationRoles[] = {{999, "*unknown*", 6200, "000000"},
                                        {910, "VAR", 6207, "010000"},
                                        {911, "COMPUTED", 6204, "010000"}};
constexpr RoleRow kProjectRoles[] = {{999, "*unknown*", 6200, "000000"},
                                     {221, "VAR", 6205, "010000"}};
constexpr RoleRow kStateRoles[] = {{999, "*unknown*", 6200, "000000"},
                                   {241, "VAR", 6206, "010000"}};
constexpr RoleRow kOutputRoles[] = {{999, "*unknown*", 6200, "000000"},
                                    {204, "COMPUTED", 6204, "010000"}};
// Of these 27 rows the first six, up to FX_SPOT, are listed. The digits describe what a role
// involves: VOL_FX_SPOT, "010101", has FX and volatility but no maturity, while VOL_FX_FORWARD,
// "010111", has maturity as well.
constexpr RoleRow kFactorRoles[] = {{999, "*unknown*", 6200, "000000"},
                                    {301, "VAR", 6220, "010010"},
                                    {501, "VOLATILITY", 6222, "010011"},
                                    {321, "IR", 6221, "011010"},
                                    {341, "FX", 6223, "010110"},
                                    {441, "FX_SPOT", 6251, "010100"},
                                    {411, "IR_SHORT", 6230, "011010"},
                                    {421, "IR_SPOT_GOV", 6231, "011010"},
                                    {422, "IR_SPOT_IB", 6232, "011010"},
                                    {423, "IR_SPOT_3", 6233, "011010"},
                                    {424, "IR_SPOT_4", 6234, "011010"},
                                    {431, "IR_FOR_GOV", 6241, "011010"},
                                    {432, "IR_FOR_IB", 6242, "011010"},
                                    {433, "IR_FOR_3", 6243, "011010"},
                                    {434, "IR_FOR_4", 6244, "011010"},
                                    {451, "FX_FORWARD", 6252, "010110"},
                                    {511, "VOL_SHORT", 6260, "011011"},
                                    {521, "VOL_SPOT_GOV", 6261, "011011"},
                                    {522, "VOL_SPOT_IB", 6262, "011011"},
                                    {523, "VOL_SPOT_3", 6263, "011011"},
                                    {524, "VOL_SPOT_4", 6264, "011011"},
                                    {531, "VOL_FOR_GOV", 6271, "011011"},
                                    {532, "VOL_FOR_IB", 6272, "011011"},
                                    {533, "VOL_FOR_3", 6273, "011011"},
                                    {534, "VOL_FOR_4", 6274, "011011"},
                                    {541, "VOL_FX_SPOT", 6281, "010101"},
                                    {551, "VOL_FX_FORWARD", 6282, "010111"}};
// Many keywords repeat those of the risk factors, but code and flags may differ. IR_SHORT is 411
// with "011010" there and 711 with "011000" here, without maturity. VAR, IR, FX and FX_SPOT keep
// the same codes in both tables. Only the first five rows are listed.
constexpr RoleRow kReferenceRoles[] = {
    {999, "*unknown*", 6200, "000000"},    {301, "VAR", 6220, "010010"},
    {321, "IR", 6221, "011010"},           {341, "FX", 6223, "010110"},
    {441, "FX_SPOT", 6251, "010100"},      {701, "RISKFACTOR", 6217, "010000"},
    {801, "VOLATILITY", 6218, "010001"},   {711, "IR_SHORT", 6230, "011000"},
    {721, "IR_SPOT_GOV", 6231, "011000"},  {722, "IR_SPOT_IB", 6232, "011000"},
    {723, "IR_SPOT_3", 6233, "011000"},    {724, "IR_SPOT_4", 6234, "011000"},
    {731, "IR_FOR_GOV", 6241, "011000"},   {732, "IR_FOR_IB", 6242, "011000"},
    {733, "IR_FOR_3", 6243, "011000"},     {734, "IR_FOR_4", 6244, "011000"},
    {751, "FX_FORWARD", 6252, "010110"},   {811, "VOL_SHORT", 6260, "011001"},
    {821, "VOL_SPOT_GOV", 6261, "011011"}, {822, "VOL_SPOT_IB", 6262, "011011"},
    {823, "VOL_SPOT_3", 6263, "011011"},   {824, "VOL_SPOT_4", 6264, "011011"},
    {831, "VOL_FOR_GOV", 6271, "011011"},  {832, "VOL_FOR_IB", 6272, "011011"},
    {833, "VOL_FOR_3", 6273, "011011"},    {834, "VOL_FOR_4", 6274, "011011"},
    {841, "VOL_FX_SPOT", 6281, "010101"},  {851, "VOL_FX_FORWARD", 6282, "010111"},
    {770, "PARAMETER", 6290, "010000"},    {780, "RF_LAG", 6291, "010000"},
    {702, "RF_ARRAY", 6219, "010000"}};

// Expands to two initialisers, the row pointer and the row count, so it fills two adjacent members
// in that order. The argument must be a real array; with a pointer the sizeof division would not
// give the number of rows.
#define QOR_ROWS(a) a, static_cast<int>(sizeof(a) / sizeof(a[0]))
// In building order: kinds 1, 3, 11, 12, 8, 9, 2, 6, 7.
constexpr RoleTable kRoleTables[] = {
    {1, "System Variable", QOR_ROWS(kSystemRoles), 7, 7},
    {3, "Instrument Variable", QOR_ROWS(kInstrumentRoles), 3, 5},
    {11, "Counterparty Variable", QOR_ROWS(kCounterpartyRoles), 2, 4},
    {12, "Mitigation Variable", QOR_ROWS(kMitigationRoles), 2, 4},
    {8, "Project Variable", QOR_ROWS(kProjectRoles), 2, 2},
    {9, "State Variable", QOR_ROWS(kStateRoles), 2, 2},
    {2, "Risk Factor", QOR_ROWS(kFactorRoles), 6, 28},
    {6, "Reference Variable", QOR_ROWS(kReferenceRoles), 5, 32},
    {7, "Output Variable", QOR_ROWS(kOutputRoles), 2, 2}};

struct CodeRow {
  int code;
  const char* keyword;
  int message;
};
// Ties a set of rows to the table it fills. The table is given as a pointer to member, so these
// constants hold no address in a particular run context; it is resolved with c.*rows.table once
// the context is known.
struct CodeTableRows {
  CodeTable<CodeEntry> CodeTables::*table;
  const CodeRow* rows;
  int count, capacity;
  const char* overflow;  // null: no capacity test
};
constexpr CodeRow kBases[] = {{1, "*unknown*", 6301},
                              {2, "365/365", 6302},
                              {3, "360/360", 6303},
                              {4, "365/360", 6304},
                              {5, "360/365", 6305}};
constexpr CodeRow kTimeUnits[] = {{0, "*unknown*", 6310}, {1, "DAY", 6311},  {2, "WEEK", 6312},
                                  {3, "MONTH", 6313},     {4, "YEAR", 6314}, {5, "HOUR", 6315}};
// The capacity of 13 given for this set in kCodeTables is not used: with no overflow text,
// get_codes makes the table exactly as long as these 9 rows.
constexpr CodeRow kActions[] = {
    {1, "*unknown*", 6750}, {2, "INPUT", 6751},   {3, "PRICE", 6752},
    {5, "TRANS", 6753},     {8, "PROJECT", 6754}, {11, "SCORE", 6755},
    {12, "MITIGATE", 6756}, {9, "POSTVAR", 6757}, {10, "POSTPRICE", 6758}};
constexpr CodeRow kEntryKinds[] = {{1, "*unknown*", 6700}, {2, "BUILTIN", 6701}, {3, "C", 6702},
                                   {4, "FORTRAN", 6703},   {5, "QOR", 6704},     {6, "CMP", 6705},
                                   {7, "MODEL", 6706},     {8, "AUTOREG", 6707}};
// Position and code are unrelated here: "scen" is at index 4 with code 5, and index 5 holds
// "plcurve" with code 3. An entry has to be found by its code field, not by indexing with the
// code.
constexpr CodeRow kAnalysisTypes[] = {
    {0, "*unknown*", 5699},    {2, "sens", 5602},         {11, "pvbp", 5603},
    {12, "poseq", 5604},       {5, "scen", 5605},         {3, "plcurve", 5606},
    {4, "plsurface", 5607},    {6, "csim", 5608},         {8, "hs", 5609},
    {7, "mcs", 5610},          {9, "scs", 5611},          {10, "dvar", 5612},
    {13, "cash", 5613},        {14, "curexp", 5614},      {15, "potexp", 5615},
    {16, "riskmetrics", 5616}, {17, "optimization", 5617}};
constexpr CodeRow kPerturbationTypes[] = {
    {0, "*!*", 6851}, {1, "val", 6852}, {2, "abs", 6853}, {3, "rel", 6854}, {4, "std", 6855}};
// The numbering skips code 8, so WGT sits at index 8 with code 9.
constexpr CodeRow kStatistics[] = {{0, "*undef*", 6890}, {1, "SUM", 6891}, {2, "MEAN", 6892},
                                   {3, "WGTMEAN", 6893}, {4, "N", 6894},   {5, "MIN", 6895},
                                   {6, "MAX", 6896},     {7, "STD", 6897}, {9, "WGT", 6899}};
constexpr CodeRow kReportTypes[] = {{0, "*unknown*", 6400},
                                    {1, "REPORT", 6401},
                                    {2, "TRANSPCS", 6402},
                                    {3, "MKTPCS", 6403},
                                    {4, "RUNPROJ", 6404}};
// There is no placeholder row in this set, so entry 0 is already a real format. The loops
// elsewhere that start from entry 1 would miss it.
constexpr CodeRow kDatasetFormats[] = {
    {1, "Simple", 6836}, {2, "Sparse", 6837}, {3, "Cash_Flow", 6839}, {4, "Quadratic", 6838}};
// This set too begins with a real entry at index 0, and it has no code 2.
constexpr CodeRow kMarketDataTypes[] = {
    {1, "TimeSeries", 6861}, {3, "Current", 6863},    {4, "Volatility", 6864},
    {5, "Covariance", 6865}, {6, "Scenarios", 6866},  {7, "Changes", 6867},
    {8, "LinTrans", 6868},   {9, "Parameters", 6869}, {10, "Correlation", 6860}};
// The undefined entry is -1 because 0 is a real value here, AsFit.
constexpr CodeRow kErrorModels[] = {
    {-1, "*Undef*", 6411}, {0, "AsFit", 6412}, {1, "Normal", 6413}, {2, "Empirical", 6414}};

// In building order after the roles.
const CodeTableRows kCodeTables[] = {
    {&CodeTables::bases, QOR_ROWS(kBases), 5, "rskinit: too many time basis codes"},
    {&CodeTables::time_units, QOR_ROWS(kTimeUnits), 6, "rskinit: too many time unit codes"},
    {&CodeTables::actions, QOR_ROWS(kActions), 13, nullptr},
    {&CodeTables::entry_kinds, QOR_ROWS(kEntryKinds), 8, "rskinit: too many entry kind codes"},
    {&CodeTables::analysis_types, QOR_ROWS(kAnalysisTypes), 18,
     "rskinit: too many analysis type codes"},
    {&CodeTables::perturbation_types, QOR_ROWS(kPerturbationTypes), 5,
     "rskinit: too many perturbation type codes"},
    {&CodeTables::statistics, QOR_ROWS(kStatistics), 10,
     "rskinit: too many portfolio statistic type names"}};
// After the options.
const CodeTableRows kLateCodeTables[] = {
    {&CodeTables::report_types, QOR_ROWS(kReportTypes), 5, "rskinit: too many report type codes"},
    {&CodeTables::dataset_formats, QOR_ROWS(kDatasetFormats), 6,
     "rskinit: add_dsformat: too many argument types"},
    {&CodeTables::market_data_types, QOR_ROWS(kMarketDataTypes), 11,
     "rskinit: add_mdstype: too many argument types"}};
// Kept apart from kLateCodeTables because get_codes builds the generators between those tables and
// this one.
const CodeTableRows kErrorModelTable = {&CodeTables::error_models, QOR_ROWS(kErrorModels), 4,
                                        "rskinit: too many error model codes"};

// The type is copied into the entry and also decides, for flags, which range the entry gets.
struct OptionRow {
  int code, type;
  const char* keyword;
  int message;
};
// The option list applies the row macro to each of its options, and the macro keeps the first four
// arguments and drops kind and member. The placeholder is written by hand because it is not in the
// list. It takes one of the table's 16 entries, leaving 15 for options.
constexpr OptionRow kAnalysisOptions[] = {
    {9, kOptUnknown, "*unknown*", 6500},
#define QOR_OPTION_ROW(code, type, keyword, message, kind, member) {code, type, keyword, message},
    QOR_ANALYSIS_OPTIONS(QOR_OPTION_ROW)
#undef QOR_OPTION_ROW
};
// Built the same way; the capacity of 58 in get_codes includes the placeholder, so the list may
// hold up to 57 options.
constexpr OptionRow kOutputOptions[] = {
    {9, kOptUnknown, "*unknown*", 6500},
#define QOR_OPTION_ROW(code, type, keyword, message, kind, member) {code, type, keyword, message},
    QOR_OUTPUT_OPTIONS(QOR_OPTION_ROW)
#undef QOR_OPTION_ROW
};
// With the placeholder counted, the 19 entries leave room for 18 options from the list.
constexpr OptionRow kSystemOptions[] = {
    {9, kOptUnknown, "*unknown*", 6500},
#define QOR_OPTION_ROW(code, type, keyword, message, kind, member) {code, type, keyword, message},
    QOR_SYSTEM_OPTIONS(QOR_OPTION_ROW)
#undef QOR_OPTION_ROW
};

struct GeneratorRow {
  int code;
  const char* keyword;
  int message;
};
// Codes 3, 4 and 5 occur twice, each time with a different message and so a different label
// source. The repeats come last, so a front-to-back search by code meets the listed row first.
constexpr GeneratorRow kGenerators[] = {{0, "*Undef*", 6881},
                                        {1, "Faure", 6883},
                                        {2, "Sobol", 6884},
                                        {5, "Twister", 6887},
                                        {6, "Antithetic Twister", 6888},
                                        {3, "Lecuyer", 6885},
                                        {4, "Antithetic Lecuyer", 6886},
                                        {3, "Lecuyer", 6889},
                                        {4, "Antithetic Lecuyer", 6874},
                                        {5, "Twister", 6882}};
// Covers the rows up to the first Antithetic Lecuyer. The three repeats after it are accepted but
// not listed, so a new listed generator must go before them and raise this number.
constexpr int kGeneratorsListed = 7;

// ---- Filling fields -------------------------------------------------------------------

// Copies a keyword blank-padded into its field; a longer keyword is cut and reported.
void store_string(char* field, int room, std::uint16_t* length, const char* text) {
  // No terminating zero is stored. A text of exactly room characters fills the whole field, so
  // readers must use the stored length or a bounded print width.
  int n = static_cast<int>(std::strlen(text));
  // The message is issued while n still has the full length, so it shows the uncut text. The entry
  // is kept with the shortened keyword.
  if (n > room) {
    xebug("rskinit: store_string: length %i > %i for \"%*s\".", n, room, n, text);
    n = room;
  }
  // Padding comes first and the text is laid over it: "VOID" in a ten-character field gives four
  // letters and six blanks. In the opposite order the blanks would wipe out the text.
  std::memset(field, ' ', room);
  std::memcpy(field, text, n);
  *length = static_cast<std::uint16_t>(n);
}

// Reads a label from message set 598 into its field; an unreadable message leaves the
// label blank with length 0.
void read_string(char* field, int room, std::uint16_t* length, int message) {
  char text[256];
  // Blanks and a zero length are set before the read, so the early return below already leaves the
  // label in its defined empty state.
  std::memset(field, ' ', room);
  *length = 0;
  // A negative result means the message could not be read; otherwise the result is used as the
  // number of characters to copy.
  int n = wkread(598, message, text, sizeof text);
  if (n < 0) {
    xebug("rskinit: read_string: fail to read msg number %i.", message);
    return;
  }
  // An overlong label is reported and cut, as keywords are, and the stored length is that of the
  // cut text.
  if (n > room) {
    xebug("rskinit: read_string: length %i > %i for \"%*s\".", n, room, n, text);
    n = room;
  }
  std::memcpy(field, text, n);
  *length = static_cast<std::uint16_t>(n);
}

// Prepares an empty table. On failure it has already reported the problem and returns false, so
// the caller only has to count it and skip filling. The entries come from the context's permanent
// pool, and nothing here releases them.
template <class E>
bool make_table(RSKCON* con, CodeTable<E>* table, int capacity) {
  table->listed = table->accepted = 0;
  // The capacity is set before the allocation and stays set if that fails, so a nonzero capacity
  // does not prove that the table has entries.
  table->capacity = static_cast<std::uint16_t>(capacity);
  table->entries = static_cast<E*>(
      con->permanent_pool->allocate(con->permanent_pool, sizeof(E) * capacity, kPoolCleared));
  if (!table->entries) report_alloc_failure(con, sizeof(E) * capacity, "code table");
  return table->entries != nullptr;
}

// The next free entry of a table, or null when it is full (the caller reports it).
template <class E>
E* next_entry(CodeTable<E>* table) {
  // accepted is both the number of entries in use and the index of the next free one. With
  // capacity 5, indexes 0 to 4 are given out, and accepted == 5 means full. The null test covers a
  // table whose allocation failed.
  if (!table->entries || table->accepted >= table->capacity) return nullptr;
  // Nothing is reserved: until count_entry runs, a second call returns the same entry and would
  // overwrite it.
  return &table->entries[table->accepted];
}

// Takes the next entry of t and stores its code and keyword; null when t is full (the
// caller reports it). count_entry counts it once its other fields are filled.
template <class E>
E* fill_next(CodeTable<E>* t, int code, const char* keyword) {
  E* e = next_entry(t);
  if (!e) return nullptr;
  e->code = code;
  // The room comes from the size of the entry's own field, so keyword must be an array member in
  // each entry type used with this template.
  store_string(e->keyword, sizeof e->keyword, &e->keyword_length, keyword);
  return e;
}

// Must follow a successful fill_next on the same table, after the remaining fields are set, so
// that accepted covers finished entries only.
template <class E>
void count_entry(CodeTable<E>* t, bool listed) {
  ++t->accepted;
  // listed becomes the whole accepted count, not one more, so it marks a prefix. For class 4 it
  // goes 1, 2, 3, 4 and stays at 4 while accepted rises to 7. A listed row added after an unlisted
  // one would pull the unlisted one into the prefix.
  if (listed) t->listed = t->accepted;
}

// ---- Builders -------------------------------------------------------------------------

void add_stype(RSKCON* con, const StorageRow& r) {
  // get_codes makes this table with one entry for each storage row, so its loop over those rows
  // does not run out of entries.
  StorageTypeEntry* e = fill_next(&con->codes.storage_types, r.code, r.keyword);
  if (!e) return;
  e->flags = r.flags;
  read_string(e->label, sizeof e->label, &e->label_length, r.message);
  count_entry(&con->codes.storage_types, true);
}

void add_vkind(RSKCON* con, const KindRow& r) {
  CodeEntry* e = fill_next(&con->codes.variable_kinds, r.code, r.keyword);
  if (!e) {
    xebug("rskinit: too many variable kind codes");
    return;
  }
  // The label is constant text from the row and goes through the same padding and cutting as a
  // keyword.
  store_string(e->label, sizeof e->label, &e->label_length, r.label);
  count_entry(&con->codes.variable_kinds, true);
}

// Linear search; returns null when no row has the code.
const DataTypeRow* data_type_row(int code) {
  for (const auto& r : kDataTypes)
    if (r.code == code) return &r;
  return nullptr;
}

// Adds one type to one class. A type offered by several classes passes through here once for each,
// and its label is read from the message set each time.
void add_data_type(RSKCON* con, const DataTypeClass& c, const DataTypeRow& r, bool listed) {
  CodeTable<DataTypeEntry>& t = con->codes.data_types[c.cls - 1];
  DataTypeEntry* e = fill_next(&t, r.code, r.keyword);
  if (!e) {
    xebug("rskinit: too many \"%s\" data types. max=%i", c.name, c.capacity);
    return;
  }
  read_string(e->label, sizeof e->label, &e->label_length, r.message);
  // The lengths are narrowed to 16 bits; the largest in kDataTypes is 200.
  e->min_length = static_cast<std::uint16_t>(r.min);
  e->max_length = static_cast<std::uint16_t>(r.max);
  e->default_length = static_cast<std::uint16_t>(r.def);
  // The entry keeps no length for the format or the value kind, so this one is discarded and
  // readers depend on the blank padding of both fields.
  std::uint16_t ignored;
  store_string(e->format, sizeof e->format, &ignored, r.format);
  store_string(e->value_kind, sizeof e->value_kind, &ignored, r.value_kind);
  e->storage = r.storage;
  count_entry(&t, listed);
}

void add_variable_role(RSKCON* con, const RoleTable& rt, const RoleRow& r, bool listed) {
  CodeTable<RoleEntry>& t = con->codes.roles[rt.kind];
  RoleEntry* e = fill_next(&t, r.code, r.keyword);
  if (!e) {
    xebug("rskinit: too many \"%s\" role codes. max=%i", rt.name, rt.capacity);
    return;
  }
  // Reads exactly six characters, so a row's flag string must not be shorter. "011010" becomes 0,
  // 1, 1, 0, 1, 0, and print_role later tests these flags to add IR, FX, Mat and Vol in debug
  // listings.
  for (int i = 0; i < 6; ++i) e->flags[i] = r.flags[i] == '1';
  read_string(e->label, sizeof e->label, &e->label_length, r.message);
  count_entry(&t, listed);
}

// Serves the plain code tables, both those before and those after the options, and the error
// models. Every entry it adds is listed.
void add_code(RSKCON* con, const CodeTableRows& rows, const CodeRow& r) {
  CodeTable<CodeEntry>& t = con->codes.*rows.table;
  CodeEntry* e = fill_next(&t, r.code, r.keyword);
  if (!e) {
    // A set without an overflow text drops the row silently. That case does not arise from
    // get_codes, which sizes such a table by its row count.
    if (rows.overflow) xebug("%s", rows.overflow);
    return;
  }
  read_string(e->label, sizeof e->label, &e->label_length, r.message);
  count_entry(&t, true);
}

// The three option tables share this builder; the caller passes the table and the text to report
// when it is full.
void add_option(RSKCON* con, CodeTable<OptionEntry>* t, const OptionRow& r, const char* overflow) {
  OptionEntry* e = fill_next(t, r.code, r.keyword);
  if (!e) {
    xebug("%s", overflow);
    return;
  }
  e->type = r.type;
  read_string(e->label, sizeof e->label, &e->label_length, r.message);
  // The option's one range: the setter's clamp, or the documented range of an option stored as
  // given; flags 0 to 1, texts none.
  OptionRange range = option_range(r.code);
  // A range with code 0 is taken as none found. A flag then gets 0 to 1, while an option of
  // another type keeps the bounds that came back with that result. A flag that does have a range
  // of its own keeps it.
  if (range.code == 0 && r.type == kOptFlag) range = {r.code, 0, 1, false};
  e->lower = range.lower;
  e->upper = range.upper;
  count_entry(t, true);
}

void add_genrcode(RSKCON* con, const GeneratorRow& r, bool listed) {
  CodeTable<GeneratorEntry>& t = con->codes.generators;
  GeneratorEntry* e = fill_next(&t, r.code, r.keyword);
  if (!e) {
    xebug("rskinit: too many random number generator codes");
    return;
  }
  read_string(e->label, sizeof e->label, &e->label_length, r.message);
  count_entry(&t, listed);
}

// N is deduced from the rows and is not checked against capacity. Rows beyond the capacity are
// reported and dropped one by one, and the result is still true; false means only that the table
// could not be allocated.
template <std::size_t N>
bool build_options(RSKCON* con, CodeTable<OptionEntry>* t, int capacity, const OptionRow (&rows)[N],
                   const char* overflow) {
  if (!make_table(con, t, capacity)) return false;
  for (const auto& r : rows) add_option(con, t, r, overflow);
  return true;
}

}  // namespace

// Builds the tables of the context and returns 0, or 1 if at least one could not be allocated. It
// must run before rskcdpt and rskcdpr, which read the tables. A cut keyword, an unreadable label
// or a dropped row is reported but does not change the result.
int get_codes(RSKCON* con) {
  CodeTables& c = con->codes;
  // Counts tables that could not be allocated. Building goes on after a failure, so the other
  // tables are still filled and each failure is reported in the same run.
  int failed = 0;
  constexpr int kStorageCount = sizeof kStorageTypes / sizeof kStorageTypes[0];
  if (make_table(con, &c.storage_types, kStorageCount))
    for (const auto& r : kStorageTypes) add_stype(con, r);
  else
    ++failed;
  if (make_table(con, &c.variable_kinds, kVariableKindCapacity))
    for (const auto& r : kVariableKinds) add_vkind(con, r);
  else
    ++failed;
  for (const auto& cls : kDataTypeClasses) {
    if (!make_table(con, &c.data_types[cls.cls - 1], cls.capacity)) {
      ++failed;
      continue;
    }
    // The position in the class's code list decides whether a type is listed. The lookup result is
    // dereferenced at once, which relies on each code having a row in kDataTypes.
    for (int i = 0; i < cls.count; ++i)
      add_data_type(con, cls, *data_type_row(cls.codes[i]), i < cls.listed);
  }
  for (const auto& rt : kRoleTables) {
    if (!make_table(con, &c.roles[rt.kind], rt.capacity)) {
      ++failed;
      continue;
    }
    // Rows are added in the order of the constant table, so their position there becomes their
    // entry index, which the role listing prints as the entry number.
    for (int i = 0; i < rt.count; ++i) add_variable_role(con, rt, rt.rows[i], i < rt.listed);
  }
  for (const auto& rows : kCodeTables) {
    // Without an overflow text the row count is the size, so the actions get 9 entries. The other
    // sets use their stated capacity: analysis types have 17 rows in 18 entries.
    if (!make_table(con, &(c.*rows.table), rows.overflow ? rows.capacity : rows.count)) {
      ++failed;
      continue;
    }
    for (int i = 0; i < rows.count; ++i) add_code(con, rows, rows.rows[i]);
  }
  // build_options returns true on success, so the negation adds 1 only for a table that could not
  // be allocated.
  failed += !build_options(con, &c.analysis_options, 16, kAnalysisOptions,
                           "rskinit: add_anal_option: too many options");
  failed += !build_options(con, &c.output_options, 58, kOutputOptions,
                           "rskinit: add_output_option: too many options");
  failed += !build_options(con, &c.system_options, 19, kSystemOptions,
                           "rskinit: add_system_option: too many options");
  for (const auto& rows : kLateCodeTables) {
    // The sets in this group all have an overflow text, so the stated capacity applies directly: 4
    // dataset formats go into 6 entries.
    if (!make_table(con, &(c.*rows.table), rows.capacity)) {
      ++failed;
      continue;
    }
    for (int i = 0; i < rows.count; ++i) add_code(con, rows, rows.rows[i]);
  }
  // The ten generator rows fill this table exactly, so another row needs a larger capacity here as
  // well.
  if (make_table(con, &c.generators, 10)) {
    int i = 0;
    // i supplies the row position that the range loop does not give. The comparison uses the value
    // before the increment, so positions 0 to 6 are listed and 7 to 9 are not.
    for (const auto& r : kGenerators) add_genrcode(con, r, i++ < kGeneratorsListed);
  } else {
    ++failed;
  }
  if (make_table(con, &c.error_models, kErrorModelTable.capacity))
    for (int i = 0; i < kErrorModelTable.count; ++i)
      add_code(con, kErrorModelTable, kErrorModelTable.rows[i]);
  else
    ++failed;
  // The count is reduced to a plain status; callers cannot tell from it how many tables failed.
  return failed ? 1 : 0;
}

}  // namespace qor
