// The column catalogue of the output data sets and their declaration: every catalogue row is
// bound to a field of the output observation record, labelled with a text of message set 598
// (with the reporting currency where the value is money) and formatted by the run's format
// options, with per-column overrides from option FORMATS.
#include "results/output_columns.h"

#include "results/output_column_definition.h"

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "host/missing.h"
#include <string>
#include <vector>

#include "engine/options.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/dataset.h"
#include "host/formats.h"
#include "host/log.h"
#include "host/text.h"
#include "results/hcub_output.h"

namespace qor {
namespace output_columns {
namespace {

// Roles: the cube roles, and the ones that depend on the kind.
enum Role : int { kRoleR0 = -1, kRoleR1 = -2, kRoleTotal = -3 };
// Widths that the run gives.
enum Width : int { kWInstId = -1, kWInstType = -2, kWInstSource = -3, kWResultName = -4,
                   // The codes are negative so that they cannot be mistaken for a literal
                   // character width, which column_width() returns unchanged.
                   kWAnalysisName = -5, kWOutputVariable = -6, kWOutputLabel = -7,
                   kWFactorName = -8, kWFactorLabel = -9 };

constexpr int kNum = kXoNumeric;
constexpr int kChar = kXoCharacter;

// One catalogue row. Several rows may share a switch and are then selected together, as VaR and
// VaRPct are. A row without a name declares no column itself but marks the place where a family of
// columns is inserted.
struct ColumnDef {
  // Index into ColumnSelection::on, which decides whether the row is declared.
  int sw;
  const char* name;
  int type;
  int length;  // character width, or a Width code
  int label;   // 598/n; negative: with the currency; 0: label_text
  const char* label_text;
  int fmt;
  // Read only for kFmtFixed, together with width and decimals; the other formats take all three
  // from the run's options.
  const char* fixed;
  int width, decimals;
  // After cube_role() has resolved the negative codes, 0 makes a numeric column a measure of the
  // cube, 1 a trailing dimension and 3 a leading dimension kept out of the data set. With 2 or 4
  // the column goes to the data set only.
  int role;
  // Byte offset into OutputRecord. An offset is stored because the table is constant while the
  // record belongs to a run; add_catalogue_row() adds it to the address of that run's record.
  std::size_t field;
};

#define F(member) offsetof(OutputRecord, member)
// Row order is column order. Some names occur twice, such as Collateral, PLPct and Mean, and when
// both rows are selected the earlier one wins, because add_variable() skips a name already
// declared. Names compare without regard to case, so Duration and DURATION collide as well. A
// numeric row's field must be a double, since set_numeric_fields_missing() writes one there.
constexpr ColumnDef kCatalogue[] = {
    {kColInstNumber, "InstNumber", kNum, 8, 5201, nullptr, kFmtFixed, "F", 9, 0, 0, F(inst_number)},
    {kColInstId, "InstID", kChar, kWInstId, 5202, nullptr, kFmtNone, nullptr, 0, 0, 0, F(inst_id)},
    {kColInstType, "InstType", kChar, kWInstType, 5203, nullptr, kFmtNone, nullptr, 0, 0, 0, F(inst_type)},
    {kColInstSource, "InstSource", kChar, kWInstSource, 5220, nullptr, kFmtNone, nullptr, 0, 0, 0, F(inst_source)},
    {kColStateNumber, "StateNumber", kNum, 4, 5200, nullptr, kFmtFixed, "F", 8, 0, 0, F(state_number)},
    {kColTotal, "_Total_", kChar, 8, 5299, nullptr, kFmtNone, nullptr, 0, 0, kRoleTotal, F(total)},
    {kColClassVars, nullptr, 0, 0, 0, nullptr, kFmtNone, nullptr, 0, 0, 0, 0},
    {kColNInst, "NInst", kNum, 8, 5221, nullptr, kFmtFixed, "F", 8, 0, 0, F(ninst)},
    {kColNMissing, "NMissing", kNum, 8, 5222, nullptr, kFmtFixed, "F", 8, 0, 0, F(nmissing)},
    {kColInstStats, "InstN", kNum, 8, 5303, nullptr, kFmtFixed, "F", 8, 0, 0, F(inst_n)},
    {kColInstStats, "InstMean", kNum, 8, -5304, nullptr, kFmtValue, nullptr, 0, 0, 0, F(inst_mean)},
    {kColInstStats, "InstStd", kNum, 8, 5305, nullptr, kFmtValue, nullptr, 0, 0, 0, F(inst_std)},
    {kColInstStats, "InstMin", kNum, 8, -5306, nullptr, kFmtValue, nullptr, 0, 0, 0, F(inst_min)},
    {kColInstStats, "InstMax", kNum, 8, -5307, nullptr, kFmtValue, nullptr, 0, 0, 0, F(inst_max)},
    {kColResultNumber, "ResultNumber", kNum, 4, 5217, nullptr, kFmtFixed, "F", 5, 0, kRoleR0, F(result_number)},
    {kColResultName, "ResultName", kChar, kWResultName, 5216, nullptr, kFmtNone, nullptr, 0, 0, 1, F(result_name)},
    {kColAnalysisNumber, "AnalysisNumber", kNum, 4, 5214, nullptr, kFmtFixed, "F", 5, 0, 0, F(analysis_number)},
    {kColAnalysisName, "AnalysisName", kChar, kWAnalysisName, 5212, nullptr, kFmtNone, nullptr, 0, 0, kRoleR1, F(analysis_name)},
    {kColAnalysisPart, "AnalysisPart", kNum, 4, 5215, nullptr, kFmtFixed, "F", 4, 0, kRoleR0, F(analysis_part)},
    {kColBaseDate, "BaseDate", kNum, 8, 5416, nullptr, kFmtDate, nullptr, 0, 0, 0, F(base_date)},
    {kColSimCase, "SimulationCase", kNum, 8, 5295, nullptr, kFmtFixed, "F", 4, 0, kRoleR1, F(simulation_case)},
    {kColSimMode, "SimulationMode", kChar, 16, 5392, nullptr, kFmtNone, nullptr, 0, 0, 1, F(simulation_mode)},
    {kColSimCategory, "SimulationCategory", kChar, 32, 5391, nullptr, kFmtNone, nullptr, 0, 0, 1, F(simulation_category)},
    {kColSimTime, "SimulationTime", kNum, 8, 5296, nullptr, kFmtFixed, "F", 4, 0, kRoleR1, F(simulation_time)},
    {kColSimReplication, "SimulationReplication", kNum, 8, 5297, nullptr, kFmtFixed, "F", 6, 0, 0, F(simulation_replication)},
    {kColSimPart, "SimulationPart", kChar, kWOutputVariable, 5298, nullptr, kFmtNone, nullptr, 0, 0, kRoleR1, F(output_variable)},
    {kColSimPartLabel, "SimulationPartLabel", kChar, kWOutputLabel, 5398, nullptr, kFmtNone, nullptr, 0, 0, 2, F(output_variable_label)},
    {kColOutputVariable, "OutputVariable", kChar, kWOutputVariable, 5393, nullptr, kFmtNone, nullptr, 0, 0, 1, F(output_variable)},
    {kColOutputVariableLabel, "OutputVariableLabel", kChar, kWOutputLabel, 5398, nullptr, kFmtNone, nullptr, 0, 0, 2, F(output_variable_label)},
    {kColNameField, "_Name_", kChar, 32, 5223, nullptr, kFmtNone, nullptr, 0, 0, 1, F(name)},
    {kColName, "Name", kChar, kWFactorName, 5223, nullptr, kFmtNone, nullptr, 0, 0, 1, F(name)},
    {kColName2, "Name2", kChar, kWFactorName, 5224, nullptr, kFmtNone, nullptr, 0, 0, 1, F(name2)},
    {kColType, "_Type_", kChar, 32, 5211, nullptr, kFmtNone, nullptr, 0, 0, 1, F(type_word)},
    {kColDate, "_date_", kNum, 8, 5209, nullptr, kFmtDate, nullptr, 0, 0, 0, F(eval_date)},
    {kColDatetime, "DATETIME", kNum, 8, 0, "Valuation Datetime", kFmtDatetime, nullptr, 0, 0, 0, F(eval_datetime)},
    {kColEvalDate, "EvalDate", kNum, 8, 5209, nullptr, kFmtDate, nullptr, 0, 0, 0, F(eval_date)},
    {kColValue, "Value", kNum, 8, -5300, nullptr, kFmtValue, nullptr, 0, 0, 0, F(value)},
    {kColBaseCaseValue, "BaseCaseValue", kNum, 8, 5204, nullptr, kFmtValue, nullptr, 0, 0, 0, F(base_case_value)},
    {kColReturnedValue, "ReturnedValue", kNum, 8, 5321, nullptr, kFmtValue, nullptr, 0, 0, 0, F(returned_value)},
    {kColHolding, "Holding", kNum, 8, 5322, nullptr, kFmtFixed, "BEST", 7, 0, 0, F(holding)},
    {kColShortAl, "ShortPosition", kNum, 8, 5323, nullptr, kFmtFixed, "F", 4, 0, 0, F(short_position)},
    {kColShortAl, "ALPosition", kNum, 8, 5378, nullptr, kFmtFixed, "F", 4, 0, 0, F(al_position)},
    {kColCurrency, "Currency", kChar, 3, 5324, nullptr, kFmtNone, nullptr, 0, 0, 0, F(currency)},
    {kColNativeValue, "NativeValue", kNum, 8, 5325, nullptr, kFmtValue, nullptr, 0, 0, 0, F(native_value)},
    {kColFxRate, "FX_Rate", kNum, 8, 5326, nullptr, kFmtNumeric, nullptr, 0, 0, 0, F(fx_rate)},
    {kColCollateralFirst, "Collateral", kNum, 8, -5338, nullptr, kFmtValue, nullptr, 0, 0, 0, F(collateral)},
    {kColCfItems, nullptr, 0, 0, 0, nullptr, kFmtNone, nullptr, 0, 0, 0, 0},
    {kColBucketDate, "DATE", kNum, 8, 0, "Bucket Date", kFmtDate, nullptr, 0, 0, 0, F(bucket_date)},
    {kColBucketAmt, "BucketAmt", kNum, 8, 0, "Bucket Amount", kFmtValue, nullptr, 0, 0, 0, F(bucket_amount)},
    {kColCumBucketAmt, "CumBucketAmt", kNum, 8, 0, "Cumulative Bucket Amount", kFmtValue, nullptr, 0, 0, 0, F(cumulative_bucket_amount)},
    {kColBuckDate, "BUCKDATE", kNum, 8, 0, "Bucket Date", kFmtDate, nullptr, 0, 0, 0, F(bucket_date)},
    {kColDurationConvexity, "Duration", kNum, 8, 5418, nullptr, kFmtValue, nullptr, 0, 0, 0, F(duration)},
    {kColDurationConvexity, "Convexity", kNum, 8, 5426, nullptr, kFmtValue, nullptr, 0, 0, 0, F(convexity)},
    {kColModified, "ModDuration", kNum, 8, 5419, nullptr, kFmtValue, nullptr, 0, 0, 0, F(mod_duration)},
    {kColModified, "ModConvx", kNum, 8, 5427, nullptr, kFmtValue, nullptr, 0, 0, 0, F(mod_convexity)},
    {kColInterestIe, "InterestIE", kNum, 8, 5422, nullptr, kFmtValue, nullptr, 0, 0, 0, F(interest_ie)},
    {kColX, "_X_", kNum, 4, 5218, nullptr, kFmtFixed, "F", 5, 0, 0, F(x)},
    {kColFactor1, "Factor1", kNum, 8, 5225, nullptr, kFmtNumeric, nullptr, 0, 0, 1, F(factor1)},
    {kColY, "_Y_", kNum, 4, 5219, nullptr, kFmtFixed, "F", 5, 0, 0, F(y)},
    {kColFactor2, "Factor2", kNum, 8, 5225, nullptr, kFmtNumeric, nullptr, 0, 0, 1, F(factor2)},
    {kColLabel, "Label", kChar, kWFactorLabel, 5238, nullptr, kFmtNone, nullptr, 0, 0, 2, F(label)},
    {kColLabel2, "Label2", kChar, kWFactorLabel, 5239, nullptr, kFmtNone, nullptr, 0, 0, 2, F(label2)},
    {kColNRep, "NRep", kNum, 8, 5260, nullptr, kFmtFixed, "F", 8, 0, 0, F(nrep)},
    {kColNRep, "N", kNum, 8, 5261, nullptr, kFmtFixed, "F", 9, 0, 0, F(n)},
    {kColNRep, "NMiss", kNum, 8, 5259, nullptr, kFmtFixed, "F", 9, 0, 0, F(nmiss)},
    {kColNRep, "NAdjust", kNum, 8, 5269, nullptr, kFmtFixed, "F", 9, 0, 0, F(nadjust)},
    {kColMtm, "MtM", kNum, 8, -5226, nullptr, kFmtValue, nullptr, 0, 0, 0, F(mtm)},
    {kColExposure, "Exposure", kNum, 8, -5237, nullptr, kFmtValue, nullptr, 0, 0, 0, F(exposure)},
    {kColExpNoNet, "ExpNoNet", kNum, 8, -5337, nullptr, kFmtValue, nullptr, 0, 0, 0, F(exp_no_net)},
    {kColCollateral, "Collateral", kNum, 8, -5338, nullptr, kFmtValue, nullptr, 0, 0, 0, F(collateral)},
    {kColPosNegMtm, "PositiveMtM", kNum, 8, -5227, nullptr, kFmtValue, nullptr, 0, 0, 0, F(positive_mtm)},
    {kColPosNegMtm, "NegativeMtM", kNum, 8, -5228, nullptr, kFmtValue, nullptr, 0, 0, 0, F(negative_mtm)},
    {kColPl, "PL", kNum, 8, -5229, nullptr, kFmtValue, nullptr, 0, 0, 0, F(pl)},
    {kColPl, "PLPct", kNum, 8, 5329, nullptr, kFmtPercent, nullptr, 0, 0, 0, F(pl_pct)},
    {kColPl, "Return", kNum, 8, 5352, nullptr, kFmtNumeric, nullptr, 0, 0, 0, F(return_value)},
    {kColScenParts, "PositivePL", kNum, 8, 0, "Positive P/L", kFmtValue, nullptr, 0, 0, 0, F(positive_pl)},
    {kColScenParts, "NegativePL", kNum, 8, 0, "Negative P/L", kFmtValue, nullptr, 0, 0, 0, F(negative_pl)},
    {kColScenParts, "PositiveValue", kNum, 8, 0, "Positive Value", kFmtValue, nullptr, 0, 0, 0, F(positive_value)},
    {kColScenParts, "NegativeValue", kNum, 8, 0, "Negative Value", kFmtValue, nullptr, 0, 0, 0, F(negative_value)},
    {kColScenParts, "PosPLPct", kNum, 8, 0, "Positive P/L Percent", kFmtPercent, nullptr, 0, 0, 0, F(pos_pl_pct)},
    {kColScenParts, "NegPLPct", kNum, 8, 0, "Negative P/L Percent", kFmtPercent, nullptr, 0, 0, 0, F(neg_pl_pct)},
    {kColSensitivity, "Sensitivity", kNum, 8, 5232, nullptr, kFmtNumeric, nullptr, 0, 0, 0, F(sensitivity)},
    {kColGamma, "Gamma", kNum, 8, 5233, nullptr, kFmtNumeric, nullptr, 0, 0, 0, F(gamma)},
    {kColDurationShares, "DURATION", kNum, 8, 5428, nullptr, kFmtNumeric, nullptr, 0, 0, 0, F(duration)},
    {kColDurationShares, "CONVEXITY", kNum, 8, 5429, nullptr, kFmtNumeric, nullptr, 0, 0, 0, F(convexity)},
    {kColVar, "VaR", kNum, 8, -5234, nullptr, kFmtValue, nullptr, 0, 0, 0, F(var)},
    {kColVar, "VaRPct", kNum, 8, 5334, nullptr, kFmtPercent, nullptr, 0, 0, 0, F(var_pct)},
    {kColEs, "ES", kNum, 8, -5333, nullptr, kFmtValue, nullptr, 0, 0, 0, F(es)},
    {kColVarBounds, "VaR_L", kNum, 8, -5341, nullptr, kFmtValue, nullptr, 0, 0, 0, F(var_l)},
    {kColVarBounds, "VaR_U", kNum, 8, -5342, nullptr, kFmtValue, nullptr, 0, 0, 0, F(var_u)},
    {kColVarBounds, "VaRPct_L", kNum, 8, 5344, nullptr, kFmtPercent, nullptr, 0, 0, 0, F(var_pct_l)},
    {kColVarBounds, "VaRPct_U", kNum, 8, 5345, nullptr, kFmtPercent, nullptr, 0, 0, 0, F(var_pct_u)},
    {kColXar, "XaR", kNum, 8, -5339, nullptr, kFmtValue, nullptr, 0, 0, 0, F(xar)},
    {kColXar, "XaRPct", kNum, 8, 5340, nullptr, kFmtPercent, nullptr, 0, 0, 0, F(xar_pct)},
    {kColXarBounds, "XaR_L", kNum, 8, -5346, nullptr, kFmtValue, nullptr, 0, 0, 0, F(xar_l)},
    {kColXarBounds, "XaR_U", kNum, 8, -5347, nullptr, kFmtValue, nullptr, 0, 0, 0, F(xar_u)},
    {kColXarBounds, "XaRPct_L", kNum, 8, 5349, nullptr, kFmtPercent, nullptr, 0, 0, 0, F(xar_pct_l)},
    {kColXarBounds, "XaRPct_U", kNum, 8, 5350, nullptr, kFmtPercent, nullptr, 0, 0, 0, F(xar_pct_u)},
    {kColPositionEquivalent, "PositionEquivalent", kNum, 8, 5235, nullptr, kFmtNumeric, nullptr, 0, 0, 0, F(position_equivalent)},
    {kColQuintiles, "Quintile", kNum, 8, 5311, nullptr, kFmtFixed, "F", 4, 0, 0, F(quintile)},
    {kColQuintiles, "Decile", kNum, 8, 5312, nullptr, kFmtFixed, "F", 4, 0, 0, F(decile)},
    {kColExposureQuintiles, "ExposureQuintile", kNum, 8, 5311, nullptr, kFmtFixed, "F", 4, 0, 0, F(exposure_quintile)},
    {kColExposureQuintiles, "ExposureDecile", kNum, 8, 5312, nullptr, kFmtFixed, "F", 4, 0, 0, F(exposure_decile)},
    {kColEvt, "TailIndex", kNum, 8, 5277, nullptr, kFmtNumeric, nullptr, 0, 0, 0, F(tail_index)},
    {kColEvt, "VaREVT", kNum, 8, -5278, nullptr, kFmtValue, nullptr, 0, 0, 0, F(var_evt)},
    {kColEvt, "CondExpectedLoss", kNum, 8, -5279, nullptr, kFmtValue, nullptr, 0, 0, 0, F(cond_expected_loss)},
    {kColStatistics, "Mean", kNum, 8, -5262, nullptr, kFmtValue, nullptr, 0, 0, 0, F(mean)},
    {kColStatistics, "Std", kNum, 8, 5263, nullptr, kFmtValue, nullptr, 0, 0, 0, F(std)},
    {kColStatistics, "Skewness", kNum, 8, 5264, nullptr, kFmtNumeric, nullptr, 0, 0, 0, F(skewness)},
    {kColStatistics, "Kurtosis", kNum, 8, 5265, nullptr, kFmtNumeric, nullptr, 0, 0, 0, F(kurtosis)},
    {kColStatistics, "Min", kNum, 8, -5267, nullptr, kFmtValue, nullptr, 0, 0, 0, F(min)},
    {kColStatistics, "Median", kNum, 8, -5268, nullptr, kFmtValue, nullptr, 0, 0, 0, F(median)},
    {kColStatistics, "Max", kNum, 8, -5266, nullptr, kFmtValue, nullptr, 0, 0, 0, F(max)},
    // kColPercentiles: the 19 percentile columns are declared from the percentile table.
    {kColDensity, "Profit", kNum, 8, 5290, nullptr, kFmtNumeric, nullptr, 0, 0, 1, F(profit)},
    {kColDensity, "PLPct", kNum, 8, 5291, nullptr, kFmtPercent, nullptr, 0, 0, 0, F(pl_pct)},
    {kColDensity, "Return", kNum, 8, 5353, nullptr, kFmtNumeric, nullptr, 0, 0, 0, F(return_value)},
    {kColDensity, "PDF", kNum, 8, 5292, nullptr, kFmtFixed, "D", 12, 0, 0, F(pdf)},
    {kColDensity, "CDF", kNum, 8, 5293, nullptr, kFmtFixed, "D", 12, 0, 0, F(cdf)},
    {kColCdfAdj, "CDF_Adj", kNum, 8, 5294, nullptr, kFmtFixed, "D", 12, 0, 0, F(cdf_adj)},
    {kColImportance, "RI", kNum, 8, 5241, nullptr, kFmtNumeric, nullptr, 0, 0, 0, F(ri)},
    {kColImportance, "Rank", kNum, 8, 5242, nullptr, kFmtFixed, "F", 5, 0, 0, F(rank)},
    {kColImportance, "Corr", kNum, 8, 5243, nullptr, kFmtFixed, "F", 6, 3, 0, F(corr)},
    {kColImportance, "Mean", kNum, 8, 5244, nullptr, kFmtValue, nullptr, 0, 0, 0, F(mean)},
    {kColImportance, "Std", kNum, 8, 5245, nullptr, kFmtValue, nullptr, 0, 0, 0, F(std)},
    {kColImportance, "Min", kNum, 8, 5247, nullptr, kFmtValue, nullptr, 0, 0, 0, F(min)},
    {kColImportance, "Max", kNum, 8, 5248, nullptr, kFmtValue, nullptr, 0, 0, 0, F(max)},
    // kColImportanceDetail: C1-C4, G1-G5, H1-H5, D11-D55 are declared in a loop.
    {kColOptSummary, "ObjectiveName", kChar, 20, 5360, nullptr, kFmtNone, nullptr, 0, 0, 0, F(objective_name)},
    {kColOptSummary, "ConstraintName", kChar, 20, 5361, nullptr, kFmtNone, nullptr, 0, 0, 0, F(constraint_name)},
    {kColOptSummary, "NCells", kNum, 8, 5362, nullptr, kFmtFixed, "F", 8, 0, 0, F(ncells)},
    {kColOptSummary, "ConstraintRHS", kNum, 8, 5363, nullptr, kFmtNumeric, nullptr, 0, 0, 0, F(constraint_rhs)},
    {kColOptSummary, "CurObjective", kNum, 8, 5364, nullptr, kFmtNumeric, nullptr, 0, 0, 0, F(cur_objective)},
    {kColOptSummary, "OptObjective", kNum, 8, 5366, nullptr, kFmtNumeric, nullptr, 0, 0, 0, F(opt_objective)},
    {kColOptSummary, "CurConstraint", kNum, 8, 5365, nullptr, kFmtNumeric, nullptr, 0, 0, 0, F(cur_constraint)},
    {kColOptSummary, "OptConstraint", kNum, 8, 5367, nullptr, kFmtNumeric, nullptr, 0, 0, 0, F(opt_constraint)},
    {kColOptValues, "CurWeight", kNum, 8, 5369, nullptr, kFmtNumeric, nullptr, 0, 0, 0, F(cur_weight)},
    {kColOptValues, "OptWeight", kNum, 8, 5371, nullptr, kFmtNumeric, nullptr, 0, 0, 0, F(opt_weight)},
    {kColOptValues, "CurValue", kNum, 8, -5370, nullptr, kFmtValue, nullptr, 0, 0, 0, F(cur_value)},
    {kColOptValues, "OptValue", kNum, 8, -5372, nullptr, kFmtValue, nullptr, 0, 0, 0, F(opt_value)},
    {kColOptValues, "BuyAmount", kNum, 8, -5380, nullptr, kFmtValue, nullptr, 0, 0, 0, F(buy_amount)},
    {kColOptValues, "BuyPercent", kNum, 8, 5381, nullptr, kFmtPercent, nullptr, 0, 0, 0, F(buy_percent)},
    {kColOptValues, "SellAmount", kNum, 8, 5382, nullptr, kFmtValue, nullptr, 0, 0, 0, F(sell_amount)},
    {kColOptValues, "SellPercent", kNum, 8, 5383, nullptr, kFmtPercent, nullptr, 0, 0, 0, F(sell_percent)},
    {kColI, "_I_", kNum, 4, 5281, nullptr, kFmtFixed, "F", 5, 0, 0, F(i)},
    {kColZ, "_Z_", kNum, 8, 5282, nullptr, kFmtNumeric, nullptr, 0, 0, 0, F(z)},
};
#undef F

// The probability points of the percentile columns.
constexpr double kPercentilePoints[19] = {0.005, 0.01, 0.025, 0.05, 0.1, 0.2, 0.25,
                                          0.3,   0.4,  0.5,   0.6,  0.7, 0.75, 0.8,
                                          0.9,   0.95, 0.975, 0.99, 0.995};

// Both limits are inclusive: with 8 and 32, a width of 0 gives 8, 20 stays 20 and 50 gives 32.
int clamp_width(int width, int low, int high) {
  return width < low ? low : width > high ? high : width;
}

// Turns a Width code into characters from the widths collected in the run's state. The lower
// limits keep a column usable when nothing was measured, and the upper ones cap the width that a
// long name can ask for.
int column_width(const Definition& def, int code) {
  const OutputRunState* s = def.state;
  switch (code) {
    case kWInstId: return clamp_width(s->inst_id_width, 8, 256);
    case kWInstType: return clamp_width(s->inst_type_width, 8, 32);
    case kWInstSource: return clamp_width(s->inst_source_width, 8, 32);
    case kWResultName: return clamp_width(get_max_result_name_length(def.con, def.d), 1, 256);
    case kWAnalysisName: {
      int n = 0;
      // Finds the longest analysis name. Names sit in 32-byte fields padded with blanks or NULs,
      // so the scan runs backwards from the end: a name of five letters counts 5, and a blank
      // field counts 0.
      for (int i = 0; i < s->analysis_count; ++i) {
        int len = 32;
        while (len > 0 && (s->analyses[i].name[len - 1] == ' ' || !s->analyses[i].name[len - 1]))
          --len;
        if (len > n) n = len;
      }
      // Outputs defined while the states are made (SHOCKS) come before the analyses are
      // described: they take the longest name an analysis may have.
      int least = s->analysis_count > 0 ? 1 : 32;
      // These kinds replace the general minimum. With a longest name of 5, SUMMARY gets 16, VALUES
      // gets 8 and other kinds get 5; with a longest name of 20 all of them get 20.
      switch (def.d->kind) {
        case kOutSummary: least = 16; break;
        case kOutValues: case kOutMktstate: case kOutAllpriceA: case kOutStatesA: least = 8; break;
        default: break;
      }
      return clamp_width(n, least, 32);
    }
    case kWOutputVariable: return clamp_width(s->output_variable_width, 8, 32);
    case kWOutputLabel: return clamp_width(s->output_label_width, 5, 256);
    case kWFactorName: return clamp_width(s->factor_name_width, 5, 32);
    case kWFactorLabel: return clamp_width(s->factor_label_width, 5, 256);
    // Not a code but a literal width from the catalogue, such as 3 for Currency.
    default: return code;
  }
}

// Hands one column to the host's variable list; 0, or 1 after the host's message.
int putd(RSKOUTD* d, const Column& c) {
  XVDESC desc;
  std::memset(&desc, 0, sizeof desc);
  // A numeric variable is handed over as 8 bytes, the size of the double behind c.value; only
  // character columns use their own length.
  int rc = xvnamei(&desc, c.name.data(), static_cast<int>(c.name.size()), c.type,
                   c.type == kNum ? 8 : c.length);
  if (rc == 0) {
    // The copy is limited to 256 bytes and the terminator goes after them, so the descriptor's
    // label needs room for 257.
    int label = static_cast<int>(c.label.size() > 256 ? 256 : c.label.size());
    std::memcpy(desc.label, c.label.data(), label);
    desc.label[label] = 0;
    desc.label_length = label;
    std::snprintf(desc.format, sizeof desc.format, "%s", c.format);
    // Measured on the copied text rather than on the source, so the length stays right if the copy
    // was cut.
    desc.format_length = static_cast<int>(std::strlen(desc.format));
    desc.format_width = c.width;
    desc.format_decimals = c.decimals;
    rc = xvputd(d->columns, &desc, c.value);
  }
  if (rc != 0) {
    // The host's own message is logged here and its code reduced to 1, so callers see only success
    // or failure.
    xprrlog(rc);
    return 1;
  }
  return 0;
}

// The cube role of a catalogue row in this definition: r0 and r1 as the kind and option
// HCUBSTYLE make them, _Total_ a dimension of INSTVALS and cube-only elsewhere.
int cube_role(const Definition& def, const ColumnDef& row) {
  // ResultNumber carries kRoleR0, for instance: it becomes a measure (0) where result names are
  // written under HCUBSTYLE=1 and data set only (4) otherwise. AnalysisName, with kRoleR1, becomes
  // a dimension (1) or 4 in the same way.
  return row.role == kRoleR0 ? def.r0
         : row.role == kRoleR1 ? def.r1
         : row.role == kRoleTotal ? (def.d->kind == kOutInstvals ? 1 : 3)
                                  : row.role;
}

// A definition of the descriptor's columns: r0 and r1 are 0 and 1 for the kinds that write
// result names under HCUBSTYLE=1, else both 4 (data set only).
Definition definition_of(RSKCON* con, RSKOUTD* d) {
  // The value 4 matches none of the roles that add_cube_column() accepts, which is what keeps
  // these columns out of the cube.
  Definition def{con, output_run_state(con), d, 4, 4, {}, 0};
  if (writes_result_name(d->kind) && con->options->records[1].hcubstyle == 1) {
    def.r0 = 0;
    def.r1 = 1;
  }
  return def;
}

// Builds a Column from a row and passes it to add_variable(), which may still skip it as a
// duplicate or change its format. The row must have a name; declare_selection() handles the
// nameless ones itself.
void add_catalogue_row(Definition& def, const ColumnDef& row, const ColumnSelection& sel) {
  Column c;
  c.name = row.name;
  c.type = row.type;
  // The length in a numeric row is not used: StateNumber has 4 there and is still declared with 8.
  c.length = row.type == kChar ? column_width(def, row.length) : 8;
  int label = row.label;
  // The label of Value depends on the data set, so the selection's message number replaces the one
  // in the row. The minus sign asks column_label() for the currency suffix.
  if (row.sw == kColValue) label = -sel.value_label;
  c.label = column_label(def.state, label, row.label_text);
  // An empty format is meaningful: add_variable() gives a numeric column a default and leaves a
  // character column without one.
  c.format[0] = 0;
  c.width = c.decimals = 0;
  if (row.fmt == kFmtFixed) {
    std::snprintf(c.format, sizeof c.format, "%s", row.fixed);
    c.width = row.width;
    c.decimals = row.decimals;
  } else if (row.fmt != kFmtNone) {
    option_format(def.con, row.fmt, c.format, &c.width, &c.decimals);
  }
  c.role = cube_role(def, row);
  // The column is bound to the run's current record, not to the initial image, so the rows' values
  // have to be placed in that record.
  c.value = reinterpret_cast<unsigned char*>(&def.state->record) + row.field;
  add_variable(def, c);
}

// Declares the 19 percentile columns, which have no catalogue rows because name, label and field
// all follow from the index.
void add_percentiles(Definition& def) {
  for (int i = 0; i < 19; ++i) {
    std::string label = message_text(5276);
    char text[300];
    // The small addend keeps a product that falls just below a whole number from being floored one
    // too low. For 0.025 the result is 25, shown as 2.5 in the label; for 0.975 it is 975, shown
    // as 97.5.
    int v = static_cast<int>(std::floor(kPercentilePoints[i] * 1000 + 0.000001));
    // The message text serves as the format here: it receives the percentage and then the
    // currency, passed with its length of 3.
    xpsstr(text, sizeof text, label.c_str(), v / 10.0, 3, def.state->currency);
    // The record's array is used from element 1: P_005 is bound to element 1 and P_995 to element
    // 19.
    add_numeric(def, percentile_name(i), text, kFmtValue, &def.state->record.percentiles[i + 1]);
  }
}

// One pointer walks the importance array while the columns are declared, so the order of the loops
// is the layout of the array: C1-C4 at 0-3, G1-G5 at 4-8, H1-H5 at 9-13 and D11-D55 at 14-38.
// Changing a count moves everything after it and also the 39 reserved in define_variables().
void add_importance_detail(Definition& def) {
  double* field = def.state->record.importance;
  struct Group { char letter; int count; int label; };
  for (Group g : {Group{'C', 4, 5249}, Group{'G', 5, 5253}, Group{'H', 5, 5250}})
    for (int i = 1; i <= g.count; ++i)
      add_numeric(def, std::string(1, g.letter) + std::to_string(i), message_text(g.label),
                  kFmtNumeric, field++);
  // The matrix is laid out by rows: D12 is element 15, D21 is element 19 and D23 is element 21.
  for (int r = 1; r <= 5; ++r)
    for (int c = 1; c <= 5; ++c)
      add_numeric(def, "D" + std::to_string(r) + std::to_string(c), message_text(5252),
                  kFmtNumeric, field++);
}

// The rows that ALLPRICE_P leaves to the class columns when their variable is a class
// variable: InstID, InstType, InstSource, Holding, ShortPosition, ALPosition, Currency and the
// first Collateral.
bool class_column_row(const ColumnDef& row) {
  // The test is by switch, so kColShortAl covers both ShortPosition and ALPosition. The caller
  // still checks each name against the class variables before leaving the row out.
  switch (row.sw) {
    case kColInstId: case kColInstType: case kColInstSource: case kColHolding: case kColShortAl:
    case kColCurrency: case kColCollateralFirst:
      return true;
    default:
      return false;
  }
}

// Declares the selected catalogue rows in order; the percentiles follow the statistics group,
// the importance detail its group.
void declare_selection(Definition& def, const ColumnSelection& sel) {
  // The walk fixes the order of the columns. The families after the loop come last, so a family
  // column whose name a catalogue row has already taken is skipped.
  for (const ColumnDef& row : kCatalogue) {
    // The two nameless rows stand for the class variables and the cash-flow items, which are
    // declared at this point of the order.
    if (!row.name) {
      if (sel.on[row.sw]) (row.sw == kColClassVars ? add_class_vars : add_cf_items)(def);
      continue;
    }
    // Two rows are called Collateral. When the earlier one is selected, this one is left out here
    // instead of being reported as a duplicate by add_variable().
    if (row.sw == kColCollateral && sel.on[kColCollateralFirst]) continue;
    if (def.d->kind == kOutAllpriceP && class_column_row(row) &&
        is_class_variable(def, row.name, static_cast<int>(std::strlen(row.name))))
      continue;
    if (sel.on[row.sw]) add_catalogue_row(def, row, sel);
    // Max is the last row of its group, so the percentiles land right after the statistics. Only
    // their own switch is asked, so they are declared even when the statistics are not selected.
    // The test needs the switch as well as the name because the importance group also has a Max.
    if (row.sw == kColStatistics && std::strcmp(row.name, "Max") == 0 && sel.on[kColPercentiles])
      add_percentiles(def);
    if (row.sw == kColImportance && std::strcmp(row.name, "Max") == 0 &&
        sel.on[kColImportanceDetail])
      add_importance_detail(def);
  }
  if (sel.on[kColInstVars]) add_inst_vars(def);
  if (def.d->kind == kOutAllpriceV) add_value_row_measures(def);
  if (sel.on[kColStatVars]) add_inst_stat_vars(def);
  // The date factor and the risk factors both need the descriptor's risk factor mode; the analysis
  // factors below depend on their switch alone.
  if (def.d->risk_factor_mode && sel.on[kColDateFactor] && def.d->kind != kOutStatesV)
    add_date_factor(def);
  if (def.d->risk_factor_mode && sel.on[kColRiskFactors]) add_risk_factor_vars(def);
  if (sel.on[kColAnalysisFactors]) add_risk_factor_vars1(def);
  if (sel.on[kColSimDependent]) {
    // SUMMARY takes the base-case output variables (the cash-flow measures among them), with
    // their at-risk companions when it has VaR, and COMBINE the same without them; SIMVALUE
    // the state-dependent ones.
    if (def.d->kind == kOutSummary)
      add_sim_dep_vars(def, true, def.d->requests.var != 0, 0);
    else if (def.d->kind == kOutCombine)
      add_sim_dep_vars(def, true, false, 0);
    else if (def.state->state_outputs)
      add_sim_dep_vars(def, false, false, 1);
  }
}

// Splits a FORMATS entry for column out of the option text; empty when there is none.
std::string formats_entry(RSKCON* con, const char* column) {
  const RSKPNAME& opt = con->options->records[1].format_path;
  if (!opt.text || opt.length == 0) return {};
  std::string text(opt.text, opt.length);
  // Text and key are both raised to upper case, so the match ignores case. The entry returned is
  // in upper case too.
  for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  std::string key(column);
  for (char& ch : key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // With the equals sign in the key, PL does not match the start of PLPCT=.
  key += '=';
  // An entry is the key at the start of the text or after a separator, so that a column whose
  // name ends another column's name (PL in VARPL=) does not take that column's format.
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    // In VARPL=8.2,PL=12.4 the key PL= is first found at position 3, after an R, and passed over;
    // the match at position 10 follows a comma, and 12.4 is returned.
    if (at > 0 && text[at - 1] != ',' && text[at - 1] != ';' && text[at - 1] != ' ') continue;
    std::size_t start = at + key.size();
    // The value ends at the next separator or at the end of the text. A blank right after the
    // equals sign therefore gives an empty entry, which get_format() treats as none.
    std::size_t end = text.find_first_of(",; ", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }
  return {};
}

}  // namespace

std::string message_text(int number) {
  char text[1024];
  int n = wkread(598, number, text, sizeof text);
  // A negative count means that the message could not be read; otherwise it is the length of the
  // text.
  return n < 0 ? std::string() : std::string(text, n);
}

// The label of a column: message 598/n, and for -n the reporting currency after it when the
// text leaves room for it.
std::string column_label(const OutputRunState* s, int label, const char* text) {
  // The literal text is used as it stands, without a currency, and a null one gives an empty
  // label.
  if (label == 0) return text ? text : "";
  std::string t = message_text(label < 0 ? -label : label);
  // The suffix takes six bytes, such as " (USD)", so a text of 250 just reaches the limit of 256.
  // A longer text keeps its own words and goes without the currency.
  if (label < 0 && t.size() <= 250) t += " (" + std::string(s->currency, 3) + ")";
  cut_to_characters(&t, 256);
  return t;
}

void option_format(RSKCON* con, int fmt, char* name, int* width, int* decimals) {
  // The options hold their formats in the order of Fmt from kFmtValue on: kFmtValue reads entry 0,
  // kFmtNumeric entry 1 and kFmtPercent entry 2. A smaller fmt would index before the array, so
  // kFmtNone and kFmtFixed must not be passed.
  const FormatRecord& f = con->options->records[1].formats[fmt - kFmtValue];
  // At most 32 characters are read, so the stored name needs no terminator, but the caller's
  // buffer must hold 33. Blank padding is stripped afterwards.
  std::snprintf(name, 33, "%.*s", 32, f.name);
  int n = static_cast<int>(std::strlen(name));
  while (n > 0 && name[n - 1] == ' ') name[--n] = 0;
  *width = f.width;
  *decimals = f.decimals;
}


bool declared(const Definition& def, const std::string& name) {
  // Lengths are compared first, so strncasecmp() only sees names of equal length and a prefix
  // never counts as a match.
  for (const std::string& n : def.declared)
    if (n.size() == name.size() && strncasecmp(n.data(), name.data(), n.size()) == 0) return true;
  return false;
}

namespace {

// A numeric column of the data set is a measure of its cube table; the aggregation's class
// variables are its dimensions, which the cube takes from the aggregation itself. A column of
// cube role 1 follows them as a dimension, one of role 3 leads them, each with the levels that
// get_levels collected for it.
// A cube that cannot take a column would leave it out of every cell: the cube is dropped
// (598/2512) and the data set goes on without one, as when its levels cannot be had.
void keep_cube_column(Definition& def, int rc) {
  if (rc == 0) return;
  RSKOUTD* d = def.d;
  xpmlog(598, 2512, d->name_length, d->name);
  (void)rskhcbc(def.con, static_cast<HcubOutput*>(d->cube_handle), 1);  // dropped: nothing kept
  // With the handle cleared, add_variable() offers no further column to the cube, and the close
  // finds none to finish.
  d->cube_handle = nullptr;
  d->cube = 0;
}

// Sorts a column by its resolved role into a dimension, a measure or nothing. add_variable() has
// already raised column_count, so the number passed on for the first column is 1.
void add_cube_column(Definition& def, const Column& c) {
  auto* h = static_cast<HcubOutput*>(def.d->cube_handle);
  if ((c.role == 1 || c.role == 3) && c.value) {
    ZVALSET* levels = hcub_dimension_levels(h, c.name.data(), static_cast<int>(c.name.size()));
    if (!levels) return;
    keep_cube_column(def, rskhcbv(def.con, h, c.role == 3 ? kHcubLeadingClass : kHcubTrailingClass,
                                  c.name.data(), static_cast<int>(c.name.size()),
                                  c.type == kNum ? 1 : 2, c.label.data(),
                                  static_cast<int>(c.label.size()), c.value,
                                  def.d->column_count, levels, c.format, c.width, c.decimals));
    return;
  }
  // Roles 2 and 4 end here, as do character columns with role 0: a measure has to be an 8-byte
  // number with a field behind it.
  if (c.role != 0 || c.type != kNum || c.length != 8 || !c.value) return;
  // Such a column is already a dimension through the aggregation, so adding it as a measure would
  // put it in the cube twice.
  if (is_class_variable(def, c.name.data(), static_cast<int>(c.name.size()))) return;
  keep_cube_column(def, rskhcbv(def.con, h, kHcubAnalysis, c.name.data(),
                                static_cast<int>(c.name.size()), 1, c.label.data(),
                                static_cast<int>(c.label.size()), c.value, def.d->column_count,
                                nullptr, c.format, c.width, c.decimals));
}

}  // namespace

// Declares one column: skipped when the data set has one of that name already.
void add_variable(Definition& def, Column c) {
  if (declared(def, c.name)) {
    if (def.con->debug)
      xpslog("rskputd: Variable %s skipped because out.flag2 already set.", c.name.c_str());
    return;
  }
  // Recorded before the host is asked, so a column that the host refuses still blocks a later one
  // of the same name.
  def.declared.push_back(c.name);
  // A numeric column without a format gets D10.3. This comes before get_format() so that an entry
  // in option FORMATS can still replace it.
  if (c.type == kNum && !c.format[0]) {
    std::snprintf(c.format, sizeof c.format, "D");
    c.width = 10;
    c.decimals = 3;
  }
  get_format(def.con, c.name.c_str(), c.format, &c.width, &c.decimals);
  ++def.d->column_count;
  int rc = 0;
  // Role 3 is left out of the data set and reaches only the cube, though it has been counted as a
  // column.
  if (def.d->mode == kOutModeDataset && c.role != 3) rc = putd(def.d, c);
  // Not tied to the result above: the cube is offered the column even when the data set has
  // refused it.
  if (def.d->cube_handle) add_cube_column(def, c);
  if (rc != 0) {
    if (def.con->debug) xpmlog(598, 2516, c.name.c_str(), def.d->name_length, def.d->name);
    // The worst result is kept and the definition goes on, so one refused column does not stop the
    // others; define_variables() returns it at the end.
    if (rc > def.rc) def.rc = rc;
  }
}

void add_numeric(Definition& def, std::string name, std::string label, int fmt, double* value) {
  Column c;
  c.name = std::move(name);
  c.type = kNum;
  c.length = 8;
  c.label = std::move(label);
  c.format[0] = 0;
  c.width = c.decimals = 0;
  option_format(def.con, fmt, c.format, &c.width, &c.decimals);
  // Role 0 makes the column a measure wherever the data set has a cube, unless its name is a class
  // variable.
  c.role = 0;
  c.value = value;
  add_variable(def, c);
}

}  // namespace output_columns

// Uses the catalogue as the list of fields to reset, so a new numeric row is covered without a
// change here. The percentile and importance arrays have no rows and keep their contents. A field
// bound to two rows is simply set twice.
void set_numeric_fields_missing(OutputRecord* record) {
  const double m = missing_value();
  for (const output_columns::ColumnDef& c : output_columns::kCatalogue)
    if (c.type == output_columns::kNum)
      std::memcpy(reinterpret_cast<char*>(record) + c.field, &m, sizeof m);
}

using namespace output_columns;

// The three outputs already hold the column's format on entry. They are changed only at the end,
// once the entry has passed the tests, so each early return keeps that format. The name buffer
// must hold 33 bytes.
void get_format(RSKCON* con, const char* column, char* name, int* width, int* decimals) {
  std::string entry = formats_entry(con, column);
  if (entry.empty() || entry.size() > 47) return;
  char parsed[33];
  int w = 0, d = 0;
  if (zspltfm(entry.data(), static_cast<int>(entry.size()), parsed, &w, &d) != 0) return;
  // A leading $ marks a character format, and the lookup needs to know which of the two kinds to
  // search.
  int kind = parsed[0] == '$' ? kXfCharacterFormat : kXfNumericFormat;
  // An entry without a format name skips the lookup; it then empties the name and sets just the
  // width and the decimals.
  if (parsed[0] && xfrname(parsed, 0, kind, 0, nullptr) == 0) return;
  std::snprintf(name, 33, "%s", parsed);
  *width = w == kXfUnset ? 0 : w;
  *decimals = d == kXfUnset ? 0 : d;
}

// The order must match kPercentilePoints, because add_percentiles() uses one index for both: index
// 2 is the point 0.025 and the name P_025. An index outside 0 to 18 gives an empty string, not
// null.
const char* percentile_name(int index) {
  static const char* const kNames[19] = {"P_005", "P_01", "P_025", "P_05", "P_10", "P_20", "P_25",
                                         "P_30",  "P_40", "P_50",  "P_60", "P_70", "P_75", "P_80",
                                         "P_90",  "P_95", "P_975", "P_99", "P_995"};
  return index >= 0 && index < 19 ? kNames[index] : "";
}

namespace {

// Room for the family columns: every variable (with its elements), statistic, factor,
// simulation entry (with its at-risk companion), cash-flow item and leg part.
int family_column_estimate(RSKCON* con, const OutputRunState* s) {
  // Each simulation entry counts twice, for itself and its at-risk companion. The estimate does
  // not look at the selection, so it may well be higher than the number of columns declared.
  int count = 10 + 3 * s->leg_count + s->statistic_count + s->factor_count +
              s->analysis_factor_count + 2 * s->simulation_entry_count;
  // An array counts one for itself and one for each element, so a dimension of 3 adds 4 while a
  // scalar adds 1.
  for (const RSKVAR* v = con->variables_head; v; v = v->next)
    count += v->data_type == kTypeArray ? 1 + static_cast<int>(v->dimension) : 1;
  return count;
}

}  // namespace

// Chooses the columns that the run and the kind call for and passes them to the overload below; a
// caller with a selection of its own can use that one directly.
int define_variables(RSKCON* con, RSKOUTD* d) {
  OutputRunState* s = output_run_state(con);
  if (!s) return 1;
  ColumnSelection selection;
  select_columns(con, s, d, &selection);
  return define_variables(con, d, selection);
}

// For a data set the order is fixed: xvputi() opens the variable list, declare_selection() fills
// it through putd(), and xvpute() ends it. In other modes the same declarations run without a list
// and reach only the cube, if there is one.
int define_variables(RSKCON* con, RSKOUTD* d, const ColumnSelection& selection) {
  if (d->mode == kOutModeNoColumns) return 0;
  Definition def = definition_of(con, d);
  if (d->mode == kOutModeDataset) {
    // The room has to be given before any column is declared. The 19 percentiles and the 39
    // importance columns are added by hand because they have no catalogue rows.
    int count = static_cast<int>(sizeof kCatalogue / sizeof kCatalogue[0]) + 19 + 39 +
                family_column_estimate(con, def.state);
    int rc = xvputi(d->dataset, count, &d->columns);
    if (rc != 0) {
      xprrlog(rc);
      xpmlog(598, 2515, d->name_length, d->name);
      if (con->debug) xpslog("rskputd: xvputi failed for data set %.*s.", d->name_length, d->name);
      // Without a list there is nothing for putd() to add to, so no column is declared.
      return 1;
    }
  }
  declare_selection(def, selection);
  if (d->mode == kOutModeDataset) {
    int rc = xvpute(d->columns);
    if (rc != 0) {
      xprrlog(rc);
      // The descriptor stops being a data set here, so later tests for kOutModeDataset, such as
      // the choice of result graphs at the close, pass it over.
      d->mode = kOutModeNone;
      return 1;
    }
  }
  // 0 when the columns were accepted, 1 when at least one was refused although the list itself was
  // completed.
  return def.rc;
}

// Lists the catalogue columns that become cube dimensions without declaring anything. It repeats
// the selection, the Collateral rule and the role resolution of declare_selection(), so a change
// to one of them has to be made in both places.
std::vector<CubeDimensionColumn> cube_dimension_columns(RSKCON* con, RSKOUTD* d) {
  std::vector<CubeDimensionColumn> out;
  OutputRunState* s = output_run_state(con);
  if (!s || !d) return out;
  ColumnSelection sel;
  select_columns(con, s, d, &sel);
  Definition def = definition_of(con, d);
  for (const ColumnDef& row : kCatalogue) {
    // The nameless rows are passed over: class variables are dimensions too, but the cube takes
    // them from the aggregation.
    if (!row.name || !sel.on[row.sw]) continue;
    if (row.sw == kColCollateral && sel.on[kColCollateralFirst]) continue;
    int role = cube_role(def, row);
    // _Total_ passes in either case, as role 1 for INSTVALS and role 3 elsewhere, while
    // AnalysisName passes only when r1 is 1.
    if (role != 1 && role != 3) continue;
    bool character = row.type == kChar;
    // The field is passed as an offset into the record, and the last member tells a leading
    // dimension from a trailing one.
    out.push_back({row.name, character, character ? column_width(def, row.length) : 8, row.field,
                   role == 3});
  }
  return out;
}

}  // namespace qor
