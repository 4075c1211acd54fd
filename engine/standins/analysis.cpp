// Stand-in for the analysis services: analyses are found in their catalogue table. Replaced
// by the run's analysis definitions (analysis definitions and factor lists, processing
// structure, phase dispatch).
#include "engine/standins/analysis.h"

#include "engine/rskcon.h"

namespace qor {

RSKOBJF* rskanl(RSKCON* con, const NameHead* name) {
  return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, kCatAnalyses), name));
}

}  // namespace qor
