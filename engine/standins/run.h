// Stand-in for the run driver's services that the engine calls. Replaced by the run
// (execution block and working memory, portfolio files, instrument dependency resolution);
// its execution block takes over from the one declared here.
#pragma once

namespace qor {

struct RSKCON;
struct RSKOBJF;
struct NameHead;

// The object entry of the portfolio file of that name, or null.
RSKOBJF* rsktdf(RSKCON* con, const NameHead* name);

// The fields of the execution block that the engine reads. The run lays out its instrument
// buffer here; compiled position filters evaluate over it.
struct RSKEXEC {
  void* filter_area;  // the evaluation area handed to compiled position filters
};

}  // namespace qor
