// Stand-in for the run driver: portfolio files are found in their catalogue table. Replaced
// by the run (execution block and working memory, portfolio files, instrument dependency
// resolution).
#include "engine/standins/run.h"

#include "engine/rskcon.h"

namespace qor {

RSKOBJF* rsktdf(RSKCON* con, const NameHead* name) {
  return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, kCatPortfolioFiles), name));
}

}  // namespace qor
