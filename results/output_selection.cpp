// The column lists of the output kinds: which catalogue rows each kind takes, under the
// conditions of the run (date-time states, simulation classification, buckets, collateral) and
// the column requests that the analyses set on the descriptors.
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

}  // namespace

void select_columns(RSKCON* con, const OutputRunState* s, const RSKOUTD* d, ColumnSelection* c) {
  const OptionRecord& o = con->options->records[1];
  *c = ColumnSelection{};
  c->value_label = 5300;
  c->detailed = o.detailed;
  c->posneg = o.posneg;
  if (d->class_columns && s->class_active) c->on.set(kColClassVars);
  auto set = [c](std::initializer_list<int> list) {
    for (int sw : list) c->on.set(sw);
  };
  switch (d->kind) {
    case kOutErrors:
      set({kColInstNumber, kColInstId, kColInstType, kColInstSource, kColBaseDate, kColValue});
      dates(s, c);
      position_columns(s, c);
      set({kColInstVars});
      c->value_label = 5301;
      break;
    case kOutInstvals:
      set({kColInstNumber, kColInstId, kColInstType, kColInstSource, kColBaseDate, kColValue,
           kColInstVars});
      if (o.hcubs) c->on.set(kColTotal);
      if (d->risk_factor_mode) set({kColDateFactor, kColRiskFactors});
      c->value_label = 5301;
      break;
    case kOutInstcfs:
      set({kColInstNumber, kColInstId, kColBaseDate, kColCfItems, kColDurationConvexity,
           kColModified, kColInterestIe});
      break;
    case kOutMktrates: set({kColBaseDate, kColRiskFactors}); break;
    case kOutSummary:
      summary(s, d, o.hcubs, c);
      if (o.valuestats) c->on.set(kColInstStats);
      if (d->risk_factor_mode) set({kColDateFactor, kColRiskFactors});
      set({kColSimDependent});
      break;
    case kOutCombine:
      identity(c, true);
      set({kColAnalysisPart, kColBaseDate, kColMtm, kColPosNegMtm});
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
      break;
    case kOutSens:
      identity(c, true);
      set({kColName, kColType, kColEvalDate, kColValue, kColLabel, kColDateFactor,
           kColRiskFactors});
      if (d->instrument_columns) set({kColInstId, kColInstType});
      break;
    case kOutSens2:
      identity(c, true);
      set({kColName, kColName2, kColType, kColEvalDate, kColValue, kColLabel, kColLabel2,
           kColSensitivity, kColGamma});
      c->value_label = 5301;
      break;
    case kOutPartialdur:
      identity(c, true);
      set({kColName, kColEvalDate, kColValue, kColLabel, kColDurationShares});
      break;
    case kOutScen:
      identity(c, o.detailed);
      set({kColOutputVariable, kColOutputVariableLabel, kColEvalDate, kColValue,
           kColBaseCaseValue, kColPl, kColScenParts});
      if (s->bucket_mode > 0) c->on.set(kColBuckDate);
      break;
    case kOutPlcurve:
    case kOutPlsurf:
      identity(c, o.detailed);
      set({kColAnalysisPart, kColName, kColEvalDate, kColValue, kColX, kColFactor1, kColLabel,
           kColPl});
      if (d->kind == kOutPlsurf) set({kColName2, kColY, kColFactor2, kColLabel2});
      break;
    case kOutDvar:
      identity(c, true);
      set({kColBaseDate, kColMtm, kColVar, kColRiskFactors});
      if (s->classification) set({kColSimMode, kColSimCategory});
      dates(s, c);
      break;
    case kOutSimstat:
      simstat(s, d, o, c);
      if (d->risk_factor_mode) c->on.set(kColRiskFactors);
      break;
    case kOutSimdens:
      identity(c, o.detailed);
      set({kColAnalysisPart, kColSimTime, kColSimPart, kColX, kColDensity});
      s3(s, c);
      dates(s, c);
      if (o.detailed) c->on.set(kColCdfAdj);
      break;
    case kOutSimrfim:
      identity(c, o.detailed);
      set({kColAnalysisPart, kColSimTime, kColSimPart, kColName, kColLabel, kColNRep,
           kColImportance});
      s3(s, c);
      dates(s, c);
      if (o.detailed) c->on.set(kColImportanceDetail);
      break;
    case kOutSimrfs:
      set({kColResultNumber, kColResultName, kColAnalysisNumber, kColAnalysisPart, kColSimTime,
           kColType, kColRiskFactors});
      if (o.detailed) c->on.set(kColAnalysisName);
      s3(s, c);
      dates(s, c);
      break;
    case kOutSimstate:
      set({kColAnalysisNumber, kColAnalysisName, kColSimCase, kColSimTime, kColSimReplication,
           kColRiskFactors});
      s3(s, c);
      dates(s, c);
      break;
    case kOutSimvalue:
      set({kColNInst, kColResultNumber, kColResultName, kColAnalysisNumber, kColAnalysisName,
           kColSimCase, kColSimTime, kColSimReplication, kColValue, kColPl, kColSimDependent});
      s3(s, c);
      dates(s, c);
      if (d->requests.exposure) set({kColExposure, kColExposureQuintiles});
      if (d->requests.pl) c->on.set(kColQuintiles);
      break;
    case kOutOptsum:
      set({kColAnalysisNumber, kColAnalysisName, kColAnalysisPart, kColBaseDate, kColSimTime,
           kColSimPart, kColSimPartLabel, kColOptSummary});
      s3(s, c);
      dates(s, c);
      break;
    case kOutOptvalue:
      set({kColNInst, kColNMissing, kColAnalysisNumber, kColAnalysisName, kColAnalysisPart,
           kColOptValues});
      if (s->collateral) c->on.set(kColExposure);
      break;
    case kOutAlgaps:
      c->on.set(kColBucketDate);
      if (s->bucket_mode == 1 || s->bucket_mode == 3) c->on.set(kColBucketAmt);
      if (s->bucket_mode == 2 || s->bucket_mode == 3) c->on.set(kColCumBucketAmt);
      break;
    case kOutStatesA:
    case kOutAllpriceA:
      set({kColAnalysisNumber, kColAnalysisName, kColAnalysisPart});
      s3(s, c);
      names(s, c);
      break;
    case kOutStatesV:
    case kOutAllpriceS:
      set({kColStateNumber, kColAnalysisNumber, kColAnalysisPart, kColSimTime});
      // A simulated state's case, so that a run reading it back replays it in its own case.
      if (s->simulation) set({kColSimReplication, kColSimCase});
      names(s, c);
      if (d->kind == kOutStatesV) c->on.set(kColRiskFactors);
      dates(s, c);
      break;
    case kOutAllpriceP:
      set({kColInstNumber, kColInstId, kColInstType, kColInstSource, kColHolding, kColShortAl,
           kColCurrency});
      break;
    case kOutAllpriceV:
      set({kColInstNumber, kColStateNumber, kColValue, kColFxRate, kColInstVars});
      if (s->collateral) c->on.set(kColCollateralFirst);
      if (d->requests.pl) c->on.set(kColPl);
      c->value_label = 5302;
      break;
    case kOutMktstate:
      set({kColStateNumber, kColAnalysisNumber, kColAnalysisName, kColAnalysisPart, kColSimTime,
           kColType, kColRiskFactors});
      s3(s, c);
      if (s->simulation) c->on.set(kColSimReplication);
      names(s, c);
      dates(s, c);
      break;
    case kOutValues:
      set({kColInstNumber, kColInstId, kColInstType, kColInstSource, kColStateNumber,
           kColAnalysisNumber, kColAnalysisName, kColAnalysisPart, kColSimTime, kColValue,
           kColInstVars});
      s3(s, c);
      if (s->simulation) c->on.set(kColSimReplication);
      names(s, c);
      dates(s, c);
      position_columns(s, c);
      c->value_label = 5302;
      break;
    case kOutCashflow:
      set({kColInstNumber, kColInstId, kColStateNumber, kColCfItems});
      dates(s, c);
      break;
    case kOutShocks:
      // Each case of a simulation with categories makes its states from the same draws: the
      // case tells the rows of one case from those of another.
      // The draws are made before a state is given its mode and category, so SHOCKS carries
      // the case alone.
      set({kColAnalysisNumber, kColAnalysisName, kColSimCase, kColSimReplication, kColI, kColZ});
      break;
    case kOutFixed:
    case kOutCholesky:
      set({kColNameField, kColAnalysisFactors});
      break;
    default: break;
  }
}

}  // namespace qor
