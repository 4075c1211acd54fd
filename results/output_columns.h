// The columns of output data sets: the column catalogue in declaration order, the selection of
// catalogue rows that each output kind takes, and define_variables, which declares the selected
// columns on the descriptor's data set bound to the fields of the output observation record.
#pragma once
#include <bitset>
#include <cstddef>
#include <string>
#include <vector>

#include "results/output_datasets.h"

namespace qor {

// Switches of the column catalogue, in declaration order; a switch may stand for a group.
enum OutputColumnSwitch : int {
  kColInstNumber, kColInstId, kColInstType, kColInstSource, kColStateNumber, kColTotal,
  kColClassVars, kColNInst, kColNMissing, kColInstStats, kColResultNumber, kColResultName,
  kColAnalysisNumber, kColAnalysisName, kColAnalysisPart, kColBaseDate, kColSimCase,
  kColSimMode, kColSimCategory, kColSimTime, kColSimReplication, kColSimPart,
  kColSimPartLabel, kColOutputVariable, kColOutputVariableLabel, kColNameField, kColName,
  kColName2, kColType, kColDate, kColDatetime, kColEvalDate, kColValue, kColBaseCaseValue,
  kColReturnedValue, kColHolding, kColShortAl, kColCurrency, kColNativeValue, kColFxRate,
  kColCollateralFirst, kColCfItems, kColBucketDate, kColBucketAmt, kColCumBucketAmt,
  kColBuckDate, kColDurationConvexity, kColModified, kColInterestIe, kColX, kColFactor1, kColY,
  kColFactor2, kColLabel, kColLabel2, kColNRep, kColMtm, kColExposure, kColExpNoNet,
  kColCollateral, kColPosNegMtm, kColPl, kColScenParts, kColSensitivity, kColGamma, kColDurationShares,
  kColVar, kColEs, kColVarBounds, kColXar, kColXarBounds, kColPositionEquivalent,
  kColQuintiles, kColExposureQuintiles, kColEvt, kColStatistics, kColPercentiles, kColDensity,
  kColCdfAdj, kColImportance, kColImportanceDetail, kColOptSummary, kColOptValues, kColI,
  kColZ, kColInstVars, kColStatVars, kColDateFactor, kColRiskFactors, kColAnalysisFactors,
  kColSimDependent, kColSwitchCount
};

// The column selection of one definition.
struct ColumnSelection {
  std::bitset<kColSwitchCount> on;
  int value_label;  // 5300, 5301 or 5302
  bool detailed, posneg;
};

// The selection of a kind for the run (the switches of its column list).
void select_columns(RSKCON* con, const OutputRunState* state, const RSKOUTD* descriptor,
                    ColumnSelection* selection);

// Declares the columns of the selection on the descriptor's data set; 0 or the largest column
// code (1 for a host failure).
[[nodiscard]] int define_variables(RSKCON* con, RSKOUTD* descriptor);
[[nodiscard]] int define_variables(RSKCON* con, RSKOUTD* descriptor, const ColumnSelection& selection);

// A column that is a dimension of the descriptor's cube table: its name, whether it is
// character, its width, where its value lives in the output record, and whether it leads the
// cube's levels (cube only) or follows the aggregation's class variables.
struct CubeDimensionColumn {
  std::string name;
  bool character;
  int width;
  std::size_t field;
  bool leading;
};
// The dimension columns of the descriptor's selection (cube roles 1 and 3), in column order.
std::vector<CubeDimensionColumn> cube_dimension_columns(RSKCON* con, RSKOUTD* descriptor);

// Sets every numeric column's field of an output record to the missing value: the column
// catalogue is the record's layout, so a numeric column added to it starts missing.
void set_numeric_fields_missing(OutputRecord* record);

// The format of a column after option FORMATS: name (room 33), width and decimals are changed
// only when the option names the column with a format the host knows.
void get_format(RSKCON* con, const char* column, char* name, int* width, int* decimals);

}  // namespace qor
