// The column lists of the output kinds: which catalogue rows each kind takes, under the
// conditions of the run (date-time states, simulation classification, buckets, collateral) and
// the column requests that the analyses set on the descriptors.
#include <initializer_list>

#include "engine/options.h"
#include "engine/rskcon.h"
#include "results/output_columns.h"
#include "results/generated_views.h"

namespace qor {
namespace {

bool requested(const OutputRunState* s, int kind) {
  RSKOUTD* d = output_descriptor(const_cast<OutputRunState*>(s), kind);
  return d && d->requested;
}

// Name and Name2: both when SENS, PARTIALDUR or PLSURF is requested, Name alone for PLCURVE.
void names(const OutputRunState* s, ColumnSelection* c) {
  const int n = name_columns(const_cast<OutputRunState*>(s));
  if (n >= kViewName) c->on.set(kColName);
  if (n == kViewNameAndName2) c->on.set(kColName2);
}

void dates(const OutputRunState* s, ColumnSelection* c) {
  c->on.set(kColDate);
  if (s->datetime_run) c->on.set(kColDatetime);
}

// SimulationCase, SimulationMode and SimulationCategory under the simulation classification.
void s3(const OutputRunState* s, ColumnSelection* c) {
  if (s->classification) {
    c->on.set(kColSimCase);
    c->on.set(kColSimMode);
    c->on.set(kColSimCategory);
  }
}

void identity(ColumnSelection* c, bool detailed_name) {
  for (int sw : {kColNInst, kColNMissing, kColResultNumber, kColResultName, kColAnalysisNumber})
    c->on.set(sw);
  if (detailed_name) c->on.set(kColAnalysisName);
}

void position_columns(const OutputRunState* s, ColumnSelection* c) {
  for (int sw : {kColReturnedValue, kColHolding, kColShortAl, kColCurrency, kColNativeValue,
                 kColFxRate})
    c->on.set(sw);
  if (s->collateral) c->on.set(kColCollateralFirst);
}

void summary(const OutputRunState* s, const RSKOUTD* d, bool hcubs, ColumnSelection* c) {
  if (hcubs) c->on.set(kColTotal);
  for (int sw : {kColNInst, kColNMissing, kColBaseDate, kColMtm}) c->on.set(sw);
  if (d->requests.exposure)
    for (int sw : {kColExposure, kColExpNoNet, kColCollateral}) c->on.set(sw);
  if (d->requests.var) {
    c->on.set(kColVar);
    if (s->simulation) c->on.set(kColVarBounds);
  }
  if (d->requests.xar) {
    c->on.set(kColXar);
    if (s->simulation) c->on.set(kColXarBounds);
  }
  if (d->requests.position_equivalents) c->on.set(kColPositionEquivalent);
  if (s->statistics) c->on.set(kColStatVars);
}

void simstat(const OutputRunState* s, const RSKOUTD* d, const OptionRecord& o,
             ColumnSelection* c) {
  identity(c, o.detailed);
  for (int sw : {kColAnalysisPart, kColBaseDate, kColSimTime, kColSimPart, kColSimPartLabel,
                 kColBaseCaseValue, kColNRep, kColVar, kColEs, kColVarBounds, kColStatistics})
    c->on.set(sw);
  s3(s, c);
  dates(s, c);
  if (s->bucket_mode > 0) c->on.set(kColBuckDate);
  if (d->requests.pl) c->on.set(kColMtm);
  if (d->requests.exposure) c->on.set(kColExposure);
  if (o.evtstats) c->on.set(kColEvt);
  if (o.detailed) c->on.set(kColPercentiles);
}

// What a kind's columns take besides its own list.
enum KindTrait : unsigned {
  kIdentity = 1u << 0,          // the result and analysis identity, the analysis name always
  kIdentityDetailed = 1u << 1,  // the same, the analysis name under DETAILED
  kClassification = 1u << 2,    // the simulation classification's three columns
  kDates = 1u << 3,             // the date, and the date-time under date-time states
  kNames = 1u << 4,             // Name and Name2 as the run's state names ask
  kPositions = 1u << 5,         // an instrument's position and currency columns
  kReplication = 1u << 6,       // the replication in a simulation
  kStateCase = 1u << 7,         // the replication and the case in a simulation
  kRiskFactorMode = 1u << 8,    // the factor dates and risk factors when the descriptor asks
};

// Each kind's own columns, what else they take, and the label of the value column.
struct KindColumns {
  int kind;
  unsigned traits;
  int value_label;
  std::initializer_list<int> columns;
};

const KindColumns kKindColumns[] = {
    {kOutErrors, kDates | kPositions, 5301,
     {kColInstNumber, kColInstId, kColInstType, kColInstSource, kColBaseDate, kColValue,
      kColInstVars}},
    {kOutInstvals, kRiskFactorMode, 5301,
     {kColInstNumber, kColInstId, kColInstType, kColInstSource, kColBaseDate, kColValue,
      kColInstVars}},
    {kOutInstcfs, 0, 5300,
     {kColInstNumber, kColInstId, kColBaseDate, kColCfItems, kColDurationConvexity, kColModified,
      kColInterestIe}},
    {kOutMktrates, 0, 5300, {kColBaseDate, kColRiskFactors}},
    {kOutSummary, kRiskFactorMode, 5300, {kColSimDependent}},
    {kOutCombine, kIdentity, 5300, {kColAnalysisPart, kColBaseDate, kColMtm, kColPosNegMtm}},
    {kOutSens, kIdentity, 5300,
     {kColName, kColType, kColEvalDate, kColValue, kColLabel, kColDateFactor, kColRiskFactors}},
    {kOutSens2, kIdentity, 5301,
     {kColName, kColName2, kColType, kColEvalDate, kColValue, kColLabel, kColLabel2,
      kColSensitivity, kColGamma}},
    {kOutPartialdur, kIdentity, 5300,
     {kColName, kColEvalDate, kColValue, kColLabel, kColDurationShares}},
    {kOutScen, kIdentityDetailed, 5300,
     {kColOutputVariable, kColOutputVariableLabel, kColEvalDate, kColValue, kColBaseCaseValue,
      kColPl, kColScenParts}},
    {kOutPlcurve, kIdentityDetailed, 5300,
     {kColAnalysisPart, kColName, kColEvalDate, kColValue, kColX, kColFactor1, kColLabel,
      kColPl}},
    {kOutPlsurf, kIdentityDetailed, 5300,
     {kColAnalysisPart, kColName, kColEvalDate, kColValue, kColX, kColFactor1, kColLabel, kColPl,
      kColName2, kColY, kColFactor2, kColLabel2}},
    {kOutDvar, kIdentity | kDates, 5300, {kColBaseDate, kColMtm, kColVar, kColRiskFactors}},
    {kOutSimstat, 0, 5300, {}},
    {kOutSimdens, kIdentityDetailed | kClassification | kDates, 5300,
     {kColAnalysisPart, kColSimTime, kColSimPart, kColX, kColDensity}},
    {kOutSimrfim, kIdentityDetailed | kClassification | kDates, 5300,
     {kColAnalysisPart, kColSimTime, kColSimPart, kColName, kColLabel, kColNRep,
      kColImportance}},
    {kOutSimrfs, kClassification | kDates, 5300,
     {kColResultNumber, kColResultName, kColAnalysisNumber, kColAnalysisPart, kColSimTime,
      kColType, kColRiskFactors}},
    {kOutSimstate, kClassification | kDates, 5300,
     {kColAnalysisNumber, kColAnalysisName, kColSimCase, kColSimTime, kColSimReplication,
      kColRiskFactors}},
    {kOutSimvalue, kClassification | kDates, 5300,
     {kColNInst, kColResultNumber, kColResultName, kColAnalysisNumber, kColAnalysisName,
      kColSimCase, kColSimTime, kColSimReplication, kColValue, kColPl, kColSimDependent}},
    {kOutOptsum, kClassification | kDates, 5300,
     {kColAnalysisNumber, kColAnalysisName, kColAnalysisPart, kColBaseDate, kColSimTime,
      kColSimPart, kColSimPartLabel, kColOptSummary}},
    {kOutOptvalue, 0, 5300,
     {kColNInst, kColNMissing, kColAnalysisNumber, kColAnalysisName, kColAnalysisPart,
      kColOptValues}},
    {kOutAlgaps, 0, 5300, {kColBucketDate}},
    {kOutStatesA, kClassification | kNames, 5300,
     {kColAnalysisNumber, kColAnalysisName, kColAnalysisPart}},
    {kOutAllpriceA, kClassification | kNames, 5300,
     {kColAnalysisNumber, kColAnalysisName, kColAnalysisPart}},
    // A simulated state carries its case, so that a run reading it back replays it in its
    // own case.
    {kOutStatesV, kStateCase | kNames | kDates, 5300,
     {kColStateNumber, kColAnalysisNumber, kColAnalysisPart, kColSimTime, kColRiskFactors}},
    {kOutAllpriceS, kStateCase | kNames | kDates, 5300,
     {kColStateNumber, kColAnalysisNumber, kColAnalysisPart, kColSimTime}},
    {kOutAllpriceP, 0, 5300,
     {kColInstNumber, kColInstId, kColInstType, kColInstSource, kColHolding, kColShortAl,
      kColCurrency}},
    {kOutAllpriceV, 0, 5302, {kColInstNumber, kColStateNumber, kColValue, kColFxRate, kColInstVars}},
    {kOutMktstate, kClassification | kReplication | kNames | kDates, 5300,
     {kColStateNumber, kColAnalysisNumber, kColAnalysisName, kColAnalysisPart, kColSimTime,
      kColType, kColRiskFactors}},
    {kOutValues, kClassification | kReplication | kNames | kDates | kPositions, 5302,
     {kColInstNumber, kColInstId, kColInstType, kColInstSource, kColStateNumber,
      kColAnalysisNumber, kColAnalysisName, kColAnalysisPart, kColSimTime, kColValue,
      kColInstVars}},
    {kOutCashflow, kDates, 5300, {kColInstNumber, kColInstId, kColStateNumber, kColCfItems}},
    // Each case of a simulation with categories makes its states from the same draws: the
    // case tells the rows of one case from those of another. The draws are made before a
    // state is given its mode and category, so SHOCKS carries the case alone.
    {kOutShocks, 0, 5300,
     {kColAnalysisNumber, kColAnalysisName, kColSimCase, kColSimReplication, kColI, kColZ}},
    {kOutFixed, 0, 5300, {kColNameField, kColAnalysisFactors}},
    {kOutCholesky, 0, 5300, {kColNameField, kColAnalysisFactors}},
};

void apply_traits(const OutputRunState* s, const RSKOUTD* d, const OptionRecord& o,
                  unsigned traits, ColumnSelection* c) {
  if (traits & (kIdentity | kIdentityDetailed)) identity(c, (traits & kIdentity) || o.detailed);
  if (traits & kClassification) s3(s, c);
  if (traits & kDates) dates(s, c);
  if (traits & kNames) names(s, c);
  if (traits & kPositions) position_columns(s, c);
  if ((traits & (kReplication | kStateCase)) && s->simulation) c->on.set(kColSimReplication);
  if ((traits & kStateCase) && s->simulation) c->on.set(kColSimCase);
  if ((traits & kRiskFactorMode) && d->risk_factor_mode) {
    c->on.set(kColDateFactor);
    c->on.set(kColRiskFactors);
  }
}

// The columns a kind takes on conditions of its own.
void kind_conditions(const OutputRunState* s, const RSKOUTD* d, const OptionRecord& o,
                     ColumnSelection* c) {
  auto set = [c](std::initializer_list<int> list) {
    for (int sw : list) c->on.set(sw);
  };
  switch (d->kind) {
    case kOutInstvals:
      if (o.hcubs) c->on.set(kColTotal);
      break;
    case kOutSummary:
      summary(s, d, o.hcubs, c);
      if (o.valuestats) c->on.set(kColInstStats);
      break;
    case kOutCombine:
      if (o.valuestats) c->on.set(kColInstStats);
      if (requested(s, kOutSens) || requested(s, kOutPartialdur))
        set({kColEvalDate, kColSensitivity, kColLabel, kColName, kColLabel2, kColName2,
             kColValue});
      if (requested(s, kOutScen) || requested(s, kOutPlcurve) || requested(s, kOutPlsurf))
        set({kColEvalDate, kColValue, kColPl});
      // A scenario's rows come one per output variable and carry the base value and the
      // positive and negative parts, as in SCEN.
      if (requested(s, kOutScen)) {
        set({kColOutputVariable, kColOutputVariableLabel, kColBaseCaseValue, kColScenParts});
        if (s->bucket_mode > 0) c->on.set(kColBuckDate);
      }
      if (requested(s, kOutSimstat) || requested(s, kOutDvar)) set({kColVar});
      // The columns SUMMARY adds: the base-case output variables, without their at-risk values.
      if (requested(s, kOutSummary)) c->on.set(kColSimDependent);
      break;
    case kOutSens:
      if (d->instrument_columns) set({kColInstId, kColInstType});
      break;
    case kOutScen:
      if (s->bucket_mode > 0) c->on.set(kColBuckDate);
      break;
    case kOutDvar:
      if (s->classification) set({kColSimMode, kColSimCategory});
      break;
    case kOutSimstat:
      simstat(s, d, o, c);
      if (d->risk_factor_mode) c->on.set(kColRiskFactors);
      break;
    case kOutSimdens:
      if (o.detailed) c->on.set(kColCdfAdj);
      break;
    case kOutSimrfim:
      if (o.detailed) c->on.set(kColImportanceDetail);
      break;
    case kOutSimrfs:
      if (o.detailed) c->on.set(kColAnalysisName);
      break;
    case kOutSimvalue:
      if (d->requests.exposure) set({kColExposure, kColExposureQuintiles});
      if (d->requests.pl) c->on.set(kColQuintiles);
      break;
    case kOutOptvalue:
      if (s->collateral) c->on.set(kColExposure);
      break;
    case kOutAlgaps:
      if (s->bucket_mode == 1 || s->bucket_mode == 3) c->on.set(kColBucketAmt);
      if (s->bucket_mode == 2 || s->bucket_mode == 3) c->on.set(kColCumBucketAmt);
      break;
    case kOutAllpriceV:
      if (s->collateral) c->on.set(kColCollateralFirst);
      if (d->requests.pl) c->on.set(kColPl);
      break;
    default: break;
  }
}

}  // namespace

void select_columns(RSKCON* con, const OutputRunState* s, const RSKOUTD* d, ColumnSelection* c) {
  const OptionRecord& o = con->options->records[1];
  *c = ColumnSelection{};
  c->value_label = 5300;
  c->detailed = o.detailed;
  c->posneg = o.posneg;
  if (d->class_columns && s->class_active) c->on.set(kColClassVars);
  for (const KindColumns& k : kKindColumns) {
    if (k.kind != d->kind) continue;
    for (int sw : k.columns) c->on.set(sw);
    apply_traits(s, d, o, k.traits, c);
    c->value_label = k.value_label;
    break;
  }
  kind_conditions(s, d, o, c);
}

}  // namespace qor
