// The result layout of a current exposure analysis and the kinds that need no market state.
#include "analysis/mark_to_market.h"

#include "engine/rskcon.h"
#include "records/execution_block.h"

namespace qor {

int rsacex0(RSKCON* con, AnalysisProcessing* aps, RSKANL*) {
  aps->label_message = kCurrentExposureLabel;
  aps->area_size = kCurrentExposureCellBytes;
  if (con && con->exec) con->exec->exposure = 1;
  return 0;
}

bool analysis_without_states(const RSKANL* a) {
  return a && (a->kind == kKindMarkToMarket || a->kind == kKindCurrentExposure ||
               (a->kind == kKindCashFlow && a->cf_mode == 0));
}

}  // namespace qor
