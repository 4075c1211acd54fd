// The variable record RSKVAR: its definition (name, kind, role, type, sizes, format,
// currencies, maturity, references, categories), its array and lag fields, its properties,
// and the run fields that the run lays out. Also the run's variable-list nodes.
#pragma once
#include <cstdint>

#include "engine/code_tables.h"
#include "engine/names.h"
#include "records/properties.h"

namespace qor {

struct RSKVAR;
struct RSKENV;
struct RSKTGD;
struct RSKCUR;
struct RSKFX;

// A node of the run's variable lists and of a category's members: link, variable and four
// working words of the run.
struct VariableListNode {
  VariableListNode* next;
  RSKVAR* var;
  std::intptr_t work[4];
};

// Attribute bits: byte and bit of the four attribute bytes.
struct VarBit {
  int byte, bit;
};
constexpr VarBit kAttrInput{0, 0}, kAttrClass{0, 1}, kAttrMethodVisible{0, 2},
    kAttrInstrumentTable{0, 3}, kAttrVolatility{0, 4}, kAttrMaturity{0, 5}, kAttrFx{0, 6},
    kAttrIr{0, 7}, kAttrUsed{1, 2}, kAttrLagged{1, 3}, kAttrComputed{1, 4},
    kAttrStateDependent{1, 5}, kAttrInstrument{1, 6}, kAttrSystem{1, 7}, kAttrProject{2, 0},
    kAttrListed{2, 1}, kAttrCharControl{2, 2}, kAttrAttribute{2, 3}, kAttrPerState{2, 4},
    kAttrBaseMap{2, 5}, kAttrInternal{2, 6}, kAttrMitigationBlocked{3, 3},
    kAttrComputedAttribute{3, 4}, kAttrCounterparty{3, 5}, kAttrRunListed{3, 6},
    kAttrComputedCounterparty{3, 7};

// Variable kinds.
constexpr int kKindSystem = 1, kKindFactor = 2, kKindInstrument = 3, kKindLagValue = 4,
              kKindParameterMatrix = 5, kKindReference = 6, kKindOutput = 7, kKindProject = 8,
              kKindState = 9, kKindCounterparty = 11, kKindMitigation = 12;

// Data types.
constexpr int kTypeNum = 1, kTypeChar = 2, kTypeDate = 3, kTypeDatetime = 4, kTypeBasis = 7,
              kTypeInterval = 9, kTypeCurcode = 10, kTypePtr = 11, kTypeArray = 60,
              kTypeQuadratic = 61, kTypeCashFlows = 62, kTypeRfWeights = 63, kTypeParameter = 70,
              kTypeNameRef = 102, kTypeIrRef = 104, kTypeFxRef = 105;

// Storage types.
constexpr int kStoreDouble = 2, kStoreChar = 3, kStoreShort = 4, kStorePointer = 7,
              kStoreRefString = 41, kStoreCurString = 42, kStoreQuadratic = 51,
              kStoreCashFlows = 52;

// Roles named by the engine.
constexpr int kRoleInstInfo = 10, kRoleInputVar = 20, kRoleInstValue = 40, kRoleControl = 60,
              kRoleRetValue = 50, kRoleClass = 202, kRoleName = 203, kRoleComputed = 204,
              kRoleVar = 301, kRoleIr = 321, kRoleFxRole = 341, kRoleFxSpot = 441,
              kRoleFxForward = 451, kRoleVolatilityRole = 501, kRoleVolFxSpot = 541,
              kRoleVolFxForward = 551, kRoleCptyComputed = 902, kRoleMitComputed = 911;

// Origins.
constexpr int kOriginCurrent = 1, kOriginInherited = 2, kOriginRedefined = 3;

constexpr int kVariableObjectKind = 12;

// Variable resolution flags (RSKVAR::res_flags): the run keeps the variable's lags.
constexpr unsigned char kLagsNeeded = 4;

struct RSKVAR {
  RSKVAR* next;  // the environment's definition-order list
  RSKNAME name;
  std::int32_t kind;
  std::int32_t role;
  std::int32_t rollup;
  std::int32_t comptype;  // computation type
  std::int16_t group_length;
  char group[32];
  std::int16_t selected;  // the FX spot variable in use for its pair
  unsigned char drop, no_fx, no_holding, no_short;
  std::int32_t post_pricing;
  unsigned char attributes[4];
  // Lag fields of the run.
  std::int16_t lag_points;
  unsigned char lag_kind;
  void* lag_row;
  std::intptr_t lag_word;
  std::int32_t data_type;
  std::int16_t type_class;  // 1 numeric, 2 character, 3 pointer, 0 none
  std::int16_t value_length;
  RSKSTYPE storage_type;
  std::int32_t pointer_flag;
  std::int32_t measurement;  // 0 undefined, 1 ratio, 2 interval
  double dimension;
  // Array: element names, and the run-list node of each point once built.
  NameListNode* elements_head;
  NameListNode* elements_tail;
  VariableListNode** element_vector;
  RSKNAME lag_grid_name;  // an array's time grid name
  RSKTGD* lag_grid;       // an array's time grid
  double* maturities;
  double* first_derivatives;
  double* second_derivatives;
  unsigned char array_flag;
  std::int32_t points;  // entries of the element, maturity and derivative vectors
  std::int32_t part_offsets[8];
  std::int32_t storage_size;
  std::int32_t second_size;
  std::int32_t run_word;
  std::int32_t buffer_offset;
  void* value;     // current-value storage
  void* copy;      // the base-case cell
  void* cells[3];  // the last is the saved cell
  RSKNAME format;
  char format_base[32];
  std::int32_t format_width;
  std::int32_t format_decimals;
  std::int32_t format_precision;
  char currency[3];
  RSKCUR* currency_entry;
  char from_currency[3];
  RSKCUR* from_currency_entry;
  RSKFX* fx;
  double maturity;  // missing when none
  std::int32_t maturity_unit;
  double maturity_years;
  RSKNAME ref_name1;
  RSKVAR* ref_var1;
  RSKNAME ref_name2;
  RSKVAR* ref_var2;
  double scale;  // missing when none
  std::int32_t category_count;
  NameListNode* categories_head;
  NameListNode* categories_tail;
  // The method compiler's writer and reader lists (nodes linked through their first word,
  // from the dependency-node free list).
  void* writers_head;
  void* writers_tail;
  void* readers_head;
  void* readers_tail;
  std::int32_t pair_count;
  NameListNode* pairs_head;  // referenced name, then key name, per pair
  NameListNode* pairs_tail;
  RSKENV* env;  // the defining environment
  std::int32_t object_kind;
  std::int32_t origin;
  PropertyRecord properties;  // the description is the variable's label
  std::uint32_t name_hash;
  // Run fields.
  std::int16_t type_use_count;
  std::int32_t change_bit;
  unsigned char read_only, used, in_states;
  // Dependency flagging of a portfolio file: the done byte (the variable was processed once;
  // cleared when flagging starts) and the flag byte whose value 4 is the derivative bit.
  unsigned char flag_done, flag_bits;
  double shift;
  std::int32_t column;
  unsigned char found, defined, has_data, volatility_data, series_data;
  std::int32_t covariance_index;
  double* value_cell;
  double* std_cell;
  double* row_cell;
  double first_derivative;
  double second_derivative;
  // The method compiler's marks: 1.0 when _RESET restores the variable as a whole (an array
  // whose marker is not 1.0 is restored element by element, for the elements whose own
  // marker is not 0.0); and set when OUTV_ELEM names the variable.
  double reset_marker;
  unsigned char outv_used;
  // The dependency resolver's marks of a run, cleared when a run's resolution starts: read by
  // an action, constant, required, used for pricing, price argument, written by an input-free
  // action, written by a transformation-set entry, traced (VARLST), resolution flags (value 4:
  // lags needed) and the two check bits of the per-state action lists.
  unsigned char res_read, res_constant, res_required, used_price, price_arg, written_input_free,
      written_by_set, res_traced, res_flags, check_bits;
  unsigned char exposure_input;  // the compiled exposure value depends on the variable
  // Working-memory fields of a run, reset by rskmem0. The value set of the variable's distinct
  // values over the instruments of a portfolio file (the set, its level count, the size of one
  // level and the level array); the needed and risk-factor marks of the dependency flagging;
  // a second run index (-1 when none), a 16-bit run position (65535 when none), the output
  // mark of the pricing results vector and two more 16-bit positions.
  void* value_set;
  std::int32_t level_count;
  std::int32_t level_size;
  unsigned char* levels;
  unsigned char needed;
  unsigned char rf_mark;
  std::int32_t run_index2;
  std::uint16_t run_position;
  std::uint16_t output_mark;
  std::uint16_t run_positions[2];
  // The post-processing flags of a result slot: no exchange-rate conversion, no scaling by
  // quantity, no negation for a short position, always missing, and a fifth flag byte.
  unsigned char post_flags[5];
  std::int32_t evaluation;  // per-instrument evaluation word: nonzero gives a result slot
  // Where the layouts of the run put the variable: its offset in the instrument variables and
  // its address in their initial-values copy; its addresses in copies 0, 1, 3, 4 and 5 of the
  // market state vector (the offset is buffer_offset) and in the two-double area; its result
  // state (2 a result slot, 0 none), offset and addresses in pricing records 0 and 1.
  std::int32_t instvar_offset;
  void* instvar_initial;
  void* state_cells[5];
  double* pair_cells[2];
  unsigned char slot_state;
  std::int32_t result_offset;
  double* result_cells[2];
  // The analyses' marks of a run: the not-used note (0 not yet noted, 2 found not used by an
  // analysis, 1 listed), the market-data flag and position (set by the layouts that read
  // covariance data) and the model code of model simulation.
  unsigned char unused_note;
  std::int16_t market_data;
  std::int32_t market_data_position;
  std::uint8_t model_code;
  // The marks of the analysis layout of a run: the run mark (cleared when the analyses are
  // built), the factor classes of the analyses that use the variable (bit c for class c), the
  // factor of the analysis being laid out, a factor in use by the run and an output variable
  // that pricing must evaluate.
  std::uint16_t run_mark;
  std::uint16_t factor_classes;
  unsigned char analysis_factor, run_factor, pricing_output;
  // The current instrument's delta of the factor from a delta-gamma analysis, which its
  // INSTVALS row carries in the factor's column (missing until an analysis computes it; the
  // row's write sets it back to missing for the next instrument).
  double delta_result;
};

inline bool has_attr(const RSKVAR* v, VarBit b) { return (v->attributes[b.byte] >> b.bit) & 1; }
inline void set_attr(RSKVAR* v, VarBit b) {
  v->attributes[b.byte] = static_cast<unsigned char>(v->attributes[b.byte] | (1u << b.bit));
}
inline void clear_attr(RSKVAR* v, VarBit b) {
  v->attributes[b.byte] = static_cast<unsigned char>(v->attributes[b.byte] & ~(1u << b.bit));
}

// The system variables that the run context keeps in slots of their own.
enum SystemVariable {
  kSysInstType,
  kSysInstID,
  kSysInstSource,
  kSysInstNumber,
  kSysInstTotal,
  kSysCounterpartyID,
  kSysNettingSetID,
  kSysALtype,
  kSysHolding,
  kSysShortPosition,
  kSysALPosition,
  kSysCurrency,
  kSysNumeraireCurrency,
  kSysCollateral,
  kSysMaturityDate,
  kSysValue,
  kSysReturn,
  kSysExposure,
  kSysNativeValue,
  kSysFxRate,
  kSysMacaulayDur,
  kSysMacaulayCnvx,
  kSysModifiedDur,
  kSysModifiedCnvx,
  kSysIntIncome,
  kSysCFBucket,
  kSysCumBucket,
  kSysCashflow,
  kSysBaseCase,
  kSysBaseDate,
  kSysSimulationCase,
  kSysSimulationMode,
  kSysSimulationCategory,
  kSysSimulationTime,
  kSysSimulationHorizon,
  kSysSimulationInterval,
  kSysSimulationReplication,
  kSysType,
  kSysName,
  kSysNValue,
  kSysCValue,
  kSysCFCur,
  kSysCFDate,
  kSysCFAmount,
  kSysQuadValue,
  kSysCashFlows,
  kSysDate,
  kSysCumCF,
  kSysCash,
  kSysMitigant,  // the collateral variable again, under its second name
  kSystemVariableSlots
};

// A list of variable-list nodes with its count.
struct VariableList {
  VariableListNode* head;
  VariableListNode* tail;
  std::int32_t count;
};

// The run's variable lists, rebuilt from the variable table by rskvar0.
struct RunVariableLists {
  VariableList system;
  VariableList instruments;  // instrument and output variables
  std::int32_t instrument_count, output_count;
  VariableList references;  // count: those that are not internal
  VariableList projects;
  VariableList risk_factors;  // risk factors and states
  std::int32_t factor_count, state_count;
  VariableList arrays;
  VariableList lags;
};

}  // namespace qor
