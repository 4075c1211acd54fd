// Stand-in for the results and outputs services that the engine calls. Replaced by the
// results (output data sets and objects, generated views, the aggregation structure).
#pragma once
#include <cstdint>

namespace qor {

struct RSKCON;
struct RSKENV;
struct SLIST;
struct RSKOBJF;
struct NameHead;

// The object entry of the batch report, or of the web report, of that name; null when none.
RSKOBJF* rskrep(RSKCON* con, const NameHead* name);
RSKOBJF* rskweb(RSKCON* con, const NameHead* name);

// An output data set descriptor: the fields the engine reads.
struct RSKOUTD {
  std::int32_t kind;
  unsigned char open;
  std::int64_t observations;  // written so far
};

// Writes one observation of the descriptor's kind from the current state; 0. Until the
// outputs exist, an open descriptor only counts the observation.
int rskput(RSKCON* con, RSKOUTD* descriptor);

// Copies the data of an output (its OUTPUT list) from source to target. The outputs' data
// directories are not kept yet, so the stand-in has nothing to copy; 0.
int import_output_data(RSKCON* con, RSKENV* source, RSKENV* target, SLIST* list);

}  // namespace qor
