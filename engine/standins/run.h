// Stand-in for the run driver's services that the engine calls. Replaced by the run
// (execution block and working memory, portfolio files, instrument dependency resolution).
#pragma once

namespace qor {

struct RSKCON;
struct RSKOBJF;
struct NameHead;

// The object entry of the portfolio file of that name, or null.
RSKOBJF* rsktdf(RSKCON* con, const NameHead* name);

}  // namespace qor
