// Stand-in for the results and outputs services that the engine calls. Replaced by the
// results (output data sets and objects, generated views, the aggregation structure).
#pragma once

namespace qor {

struct RSKCON;
struct RSKOBJF;
struct NameHead;

// The object entry of the batch report, or of the web report, of that name; null when none.
RSKOBJF* rskrep(RSKCON* con, const NameHead* name);
RSKOBJF* rskweb(RSKCON* con, const NameHead* name);

}  // namespace qor
