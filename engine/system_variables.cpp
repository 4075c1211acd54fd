// The system variables, defined row by row from one table with each row's adjustments, and
// the reserved-name table: every system variable's name and the engine's output names.
#include "engine/system_variables.h"

#include <cstdint>
#include <cstring>

#include "engine/option_limits.h"
#include "engine/rskcon.h"
#include "engine/variables.h"
#include "host/log.h"

namespace qor {
namespace {

// Fills a run context with the built-in variables and the names that are reserved. rskvar1 walks
// kSystemRows from top to bottom: system_var reserves the row's name, reads its label and passes a
// request to define_variable, adjust then applies what the request cannot carry, and the pointer
// is kept in con->system_vars under the row's slot. After the rows it gives the collateral
// variable its second name and enters the output names of kReservedNames. The environment and the
// instrument-identifier length of the context are read here, so both must be set before the call.
constexpr std::uint32_t bit(VarBit b) { return 1u << (b.byte * 8 + b.bit); }

// Stands in the length column for a length known only at run time. It is negative so that it
// cannot be mistaken for a real length; system_var replaces it before the request is made.
constexpr int kIdLength = -1;  // the instrument-identifier length

// One system variable per row. The columns up to label feed the request for define_variable; the
// last four are applied to the finished variable by adjust.
struct SystemRow {
  SystemVariable slot;
  const char* name;
  int kind;
  int type;
  int length;
  int role;
  // Number of the message whose text becomes the variable's label, not the text itself.
  int label;
  // Attribute masks, numbered as bit() does it. A bit named in both set and clear ends up cleared,
  // because adjust clears after it sets.
  std::uint32_t set;
  std::uint32_t clear;
  // Zero here or in measurement means that the value given by define_variable stays, so a row
  // cannot ask for an explicit zero.
  int run_word;
  int measurement;
};

// A mask bit is byte * 8 + bit: an attribute at byte 1, bit 2 is mask bit 10. One 32-bit mask
// therefore reaches attribute bytes 0 to 3 and no further.
constexpr std::uint32_t kClass = bit(kAttrClass);
constexpr std::uint32_t kSimulation = bit(kAttrPerState);
// For the simulation variables that hold text (mode, category and interval); the numeric ones use
// kSimulation alone.
constexpr std::uint32_t kSimulationText = bit(kAttrPerState) | bit(kAttrCharControl);

// Rows are defined in this order, but each names its own slot, so moving a row does not change
// where its variable is kept. InstID, CounterpartyID and NettingSetID take the run-time identifier
// length. The _date_ row is the only one that asks for kKindFactor and the only one with a
// measurement.
constexpr SystemRow kSystemRows[] = {
    {kSysInstType, "InstType", 1, kTypeChar, 32, kRoleInstInfo, 5203, 0,
     bit(kAttrInstrumentTable) | bit(kAttrInstrument), 0, 0},
    {kSysInstID, "InstID", 1, kTypeChar, kIdLength, kRoleInstInfo, 5202, 0,
     bit(kAttrInstrument) | bit(kAttrInstrumentTable) | kClass, 0, 0},
    {kSysInstSource, "InstSource", 1, kTypeChar, 32, kRoleInstInfo, 5220, 0,
     bit(kAttrInstrument) | bit(kAttrInstrumentTable), 0, 0},
    {kSysInstNumber, "InstNumber", 1, kTypeNum, 8, kRoleInstInfo, 5205, 0, kClass, 0, 0},
    {kSysInstTotal, "InstTotal", 1, kTypeNum, 8, kRoleInstInfo, 5407, 0, kClass, 0, 0},
    {kSysCounterpartyID, "CounterpartyID", 1, kTypeChar, kIdLength, kRoleInstInfo, 5403, 0, 0, 0,
     0},
    {kSysNettingSetID, "NettingSetID", 1, kTypeChar, kIdLength, kRoleInstInfo, 5404, 0, 0, 0, 0},
    {kSysALtype, "ALtype", 1, kTypeChar, 32, kRoleInstInfo, 5408, 0, 0, 0, 0},
    {kSysHolding, "Holding", 1, kTypeNum, 8, kRoleInstInfo, 5322, 0, kClass, 0, 0},
    {kSysShortPosition, "ShortPosition", 1, kTypeNum, 8, kRoleInstInfo, 5323, 0, kClass, 0, 0},
    {kSysALPosition, "ALPosition", 1, kTypeNum, 8, kRoleInstInfo, 5378, 0, kClass, 0, 0},
    {kSysCurrency, "Currency", 1, kTypeCurcode, 3, kRoleInstInfo, 5324, 0, 0, 0, 0},
    {kSysNumeraireCurrency, "NumeraireCurrency", 1, kTypeCurcode, 3, kRoleControl, 5397, 0,
     bit(kAttrCharControl), 0, 0},
    {kSysCollateral, "Collateral", 1, kTypeNum, 8, kRoleInstInfo, 5327, 0, kClass, 0, 0},
    {kSysMaturityDate, "MaturityDate", 1, kTypeDate, 8, kRoleInstInfo, 5405, 0, kClass, 0, 0},
    {kSysValue, "_Value_", 1, kTypeNum, 8, kRoleRetValue, 5401, bit(kAttrComputed), 0, 2, 0},
    {kSysReturn, "Return", 1, kTypeNum, 8, kRoleRetValue, 5352, 0, 0, 0, 0},
    {kSysExposure, "Exposure", 1, kTypeNum, 8, kRoleRetValue, 5417, 0, 0, 2, 0},
    {kSysNativeValue, "NativeValue", 1, kTypeNum, 8, kRoleRetValue, 5325, 0, 0, 0, 0},
    {kSysFxRate, "FX_Rate", 1, kTypeNum, 8, kRoleRetValue, 5326, 0, 0, 0, 0},
    {kSysMacaulayDur, "MacaulayDur", 1, kTypeNum, 8, kRoleRetValue, 5418, 0, 0, 0, 0},
    {kSysMacaulayCnvx, "MacaulayCnvx", 1, kTypeNum, 8, kRoleRetValue, 5426, 0, 0, 0, 0},
    {kSysModifiedDur, "ModifiedDur", 1, kTypeNum, 8, kRoleRetValue, 5419, 0, 0, 0, 0},
    {kSysModifiedCnvx, "ModifiedCnvx", 1, kTypeNum, 8, kRoleRetValue, 5427, 0, 0, 0, 0},
    {kSysIntIncome, "IntIncome", 1, kTypeNum, 8, kRoleRetValue, 5422, 0, 0, 0, 0},
    {kSysCFBucket, "CFBucket", 1, kTypeNum, 8, kRoleRetValue, 5423, 0, 0, 0, 0},
    {kSysCumBucket, "CumBucket", 1, kTypeNum, 8, kRoleRetValue, 5430, 0, 0, 0, 0},
    {kSysCashflow, "_Cashflow_", 1, kTypeNum, 8, kRoleRetValue, 5424, bit(kAttrComputed), 0, 2, 0},
    {kSysBaseCase, "BaseCase", 1, kTypeNum, 8, kRoleControl, 5402, 0, 0, 0, 0},
    {kSysBaseDate, "BaseDate", 1, kTypeNum, 8, kRoleControl, 5416, 0, 0, 0, 0},
    {kSysSimulationCase, "SimulationCase", 1, kTypeNum, 8, kRoleControl, 5295, kSimulation, 0, 1,
     0},
    {kSysSimulationMode, "SimulationMode", 1, kTypeChar, 32, kRoleControl, 5392, kSimulationText, 0,
     1, 0},
    {kSysSimulationCategory, "SimulationCategory", 1, kTypeChar, 32, kRoleControl, 5391,
     kSimulationText, 0, 1, 0},
    {kSysSimulationTime, "SimulationTime", 1, kTypeNum, 8, kRoleControl, 5296, kSimulation, 0, 1,
     0},
    {kSysSimulationHorizon, "SimulationHorizon", 1, kTypeNum, 8, kRoleControl, 5395, kSimulation, 0,
     1, 0},
    {kSysSimulationInterval, "SimulationInterval", 1, kTypeChar, 32, kRoleControl, 5396,
     kSimulationText, 0, 1, 0},
    {kSysSimulationReplication, "SimulationReplication", 1, kTypeNum, 8, kRoleControl, 5297,
     kSimulation, 0, 1, 0},
    {kSysType, "_Type_", 1, kTypeChar, 32, kRoleInputVar, 5211, 0, 0, 0, 0},
    {kSysName, "_Name_", 1, kTypeChar, 32, kRoleInputVar, 5223, 0, 0, 0, 0},
    {kSysNValue, "_NValue_", 1, kTypeNum, 8, kRoleInputVar, 5411, 0, 0, 0, 0},
    {kSysCValue, "_CValue_", 1, kTypeChar, 256, kRoleInputVar, 5412, 0, 0, 0, 0},
    {kSysCFCur, "_CFCUR_", 1, kTypeCurcode, 3, kRoleInputVar, 5413, 0, 0, 0, 0},
    {kSysCFDate, "_CFDATE_", 1, kTypeDate, 8, kRoleInputVar, 5414, 0, 0, 0, 0},
    {kSysCFAmount, "_CFAMNT_", 1, kTypeNum, 8, kRoleInputVar, 5415, 0, 0, 0, 0},
    {kSysQuadValue, "Quad_Value", 1, kTypeQuadratic, 16, kRoleInstValue, 5420, 0, kClass, 0, 0},
    {kSysCashFlows, "Cash_Flows", 1, kTypeCashFlows, 128, kRoleInstValue, 5421, 0, kClass, 0, 0},
    {kSysDate, "_date_", kKindFactor, kTypeDate, 8, kRoleVar, 5209, 0, bit(kAttrStateDependent), 1,
     2},
    {kSysCumCF, "_cumcf_", 1, kTypeNum, 8, kRoleRetValue, 5409, 0, bit(kAttrStateDependent), 0, 0},
    {kSysCash, "_cash_", 1, kTypeNum, 8, kRoleRetValue, 5433,
     bit(kAttrComputed) | bit(kAttrComputedAttribute), 0, 0, 0},
};

// Some of these names, such as Exposure and Return, are also in kSystemRows and reach the table
// twice. That changes nothing, since the second entry brings the same marker. CUMBucket and the
// row name CumBucket are one name too, because the table ignores case.
constexpr const char* kReservedNames[] = {"_Total_",
                                          "StateNumber",
                                          "NInst",
                                          "NMissing",
                                          "InstN",
                                          "InstMean",
                                          "InstStd",
                                          "InstMin",
                                          "InstMax",
                                          "BaseDate",
                                          "EvalDate",
                                          "AnalysisType",
                                          "AnalysisName",
                                          "AnalysisPart",
                                          "AnalysisNumber",
                                          "ResultName",
                                          "ResultNumber",
                                          "MtM",
                                          "PositiveMtM",
                                          "NegativeMtM",
                                          "Exposure",
                                          "ALtype",
                                          "MacaulayDur",
                                          "MacaulayCnvx",
                                          "ModifiedDur",
                                          "ModifiedCnvx",
                                          "IntIncome",
                                          "CFBucket",
                                          "CUMBucket",
                                          "_Cashflow_",
                                          "ExpNoNet",
                                          "Collateral",
                                          "Mitigant",
                                          "Value",
                                          "PositiveValue",
                                          "NegativeValue",
                                          "ReturnedValue",
                                          "PL",
                                          "PLPct",
                                          "PositivePL",
                                          "NegativePL",
                                          "PosPLPct",
                                          "NegPLPct",
                                          "Return",
                                          "Name",
                                          "Name2",
                                          "Factor1",
                                          "Factor2",
                                          "FactPct1",
                                          "FactPct2",
                                          "Label",
                                          "Label2",
                                          "_X_",
                                          "_Y_",
                                          "_I_",
                                          "_Z_",
                                          "NRep",
                                          "N",
                                          "NMiss",
                                          "SimulationCase",
                                          "SimulationTime",
                                          "SimulationPart",
                                          "SimulationRep",
                                          "VaR",
                                          "ES",
                                          "VaRPct",
                                          "VaR_L",
                                          "VaR_U",
                                          "VaRPct_L",
                                          "VaRPct_U",
                                          "TailIndex",
                                          "VaREVT",
                                          "CondExpectedLoss",
                                          "EaR",
                                          "EaRPct",
                                          "EaR_L",
                                          "EaR_U",
                                          "EaRPct_L",
                                          "EaRPct_U",
                                          "PositionEquivalent",
                                          "CashFlow",
                                          "Quintile",
                                          "Decile",
                                          "ExposureQuintile",
                                          "ExposureDecile",
                                          "Mean",
                                          "Std",
                                          "Skewness",
                                          "Kurtosis",
                                          "Min",
                                          "Median",
                                          "Max",
                                          "Profit",
                                          "PDF",
                                          "CDF",
                                          "CDF_Adj",
                                          "RI",
                                          "Corr",
                                          "Rank",
                                          "Sensitivity",
                                          "Gamma",
                                          "Theta",
                                          "RiskFactor",
                                          "Parameter",
                                          "RF_Array",
                                          "FX_Spot",
                                          "VOL",
                                          "SVOL",
                                          "MAT",
                                          "DER",
                                          "DER2",
                                          "DIM",
                                          "LAGS",
                                          "LGRID",
                                          "NLAG",
                                          "NROWS",
                                          "NCOLS"};
// Counts the pointers in the array at compile time. Adding or dropping a name without changing
// this number stops the build.
static_assert(sizeof kReservedNames / sizeof kReservedNames[0] == 117);

// The marker value of every reserved name.
char reserved_marker;

// Makes a name that points at s without copying it, so s must outlive the result. "Mitigant" gives
// length 8. The length is kept in 16 bits, which limits s to 65535 characters. The const_cast only
// fits the field's type: the texts passed here are literals and must not be written through it.
NameHead text_of(const char* s) {
  return NameHead{0, static_cast<std::uint16_t>(std::strlen(s)), const_cast<char*>(s)};
}

// Turns one row into a defined variable, or gives null when define_variable refuses it. The name
// is reserved first, so it stays barred to user variables even when the definition fails.
RSKVAR* system_var(RSKCON* con, const SystemRow& row, int id_length) {
  NameHead name = text_of(row.name);
  reserve_name(con, &name);
  // The request only points at this array, which ends with the function, so the label text can be
  // read through it no later than the return.
  char label[257] = {};
  int label_length = wkread(598, row.label, label, sizeof label);
  // Gives a value to the request fields that a row has no column for; the assignments below must
  // come after it or they would be overwritten.
  RSKVARDEF def = empty_request();
  def.name = name;
  // A zero or negative answer from wkread becomes an empty label. Without the test, -1 would turn
  // into a length of 65535 in the unsigned 16-bit field.
  def.label = NameHead{0, static_cast<std::uint16_t>(label_length > 0 ? label_length : 0), label};
  def.kind = row.kind;
  def.data_type = row.type;
  // With no valid length option, InstID is defined 256 long, while InstType keeps the 32 of its
  // row.
  def.length = row.length == kIdLength ? id_length : row.length;
  def.role = row.role;
  def.env = con->environment;
  RSKVAR* v = nullptr;
  if (define_variable(con, &v, &def) != 0) return nullptr;
  return v;
}

// Applies the row to a variable that already exists, so it can override the attributes that
// define_variable chose. It must not be called with null.
void adjust(RSKVAR* v, const SystemRow& row) {
  for (int i = 0; i < 32; ++i) {
    // Undoes the numbering of bit(): i = 10 gives byte 1, bit 2. The two must change together.
    VarBit b{i / 8, i % 8};
    if (row.set & (1u << i)) set_attr(v, b);
    if (row.clear & (1u << i)) clear_attr(v, b);
  }
  // Tested against zero so that a row without a run word or measurement leaves the variable's own
  // value alone.
  if (row.run_word) v->run_word = row.run_word;
  if (row.measurement) v->measurement = row.measurement;
}

}  // namespace

// Every name gets the address of the same marker, so a lookup tells only whether a name is
// reserved, not where it came from. A name that is already present is given the value it had.
void reserve_name(RSKCON* con, const NameHead* name) {
  // Every reserved name is a fixed non-empty text: only memory can refuse it, and that is
  // reported where the table's storage is taken.
  (void)rsksymd(con, &con->reserved_names, name, &reserved_marker);
}

// Answers 0 even when some variables could not be defined. A caller that needs a particular one
// has to test its slot for null.
int rskvar1(RSKCON* con) {
  const int option = con->instrument_id_length;
  // Both ends of the range are accepted. An option outside it is treated as not given: the
  // identifiers become 256 long, and CounterpartyID is left as its row defines it.
  const bool id_option = option >= kIdLengthMin && option <= kIdLengthMax;
  const int id_length = id_option ? option : 256;
  for (const SystemRow& row : kSystemRows) {
    RSKVAR* v = system_var(con, row, id_length);
    // Stored before the test, so a failed definition leaves null in the slot and not an older
    // pointer. The loop then goes on with the remaining rows.
    con->system_vars[row.slot] = v;
    if (!v) continue;
    adjust(v, row);
    // The CounterpartyID row clears nothing itself, unlike the InstID row, which clears the class
    // attribute whatever the option is. Without a valid option CounterpartyID keeps the class
    // attribute as define_variable left it.
    if (row.slot == kSysCounterpartyID && id_option) clear_attr(v, kAttrClass);
  }
  // Has to follow the loop, which fills this slot. If the collateral variable could not be
  // defined, the second name is not entered either.
  if (RSKVAR* collateral = con->system_vars[kSysCollateral]) {
    NameHead mitigant = text_of("Mitigant");
    // A second name of the collateral variable; only memory can refuse it (reported).
    (void)rsksymd(con, catalogue_table(con, kCatVariables), &mitigant, collateral);
    // Both slots now hold one and the same variable: a change made through either is seen through
    // the other, and code that walks system_vars meets it twice.
    con->system_vars[kSysMitigant] = collateral;
  }
  // This also reserves Mitigant, which has no row of its own and was so far entered only in the
  // catalogue of variables.
  for (const char* name : kReservedNames) {
    NameHead n = text_of(name);
    reserve_name(con, &n);
  }
  return 0;
}

}  // namespace qor
