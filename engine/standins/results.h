// Stand-in for the results and outputs services that the engine and the environment store
// call. Replaced by the results (output data sets, generated views, the aggregation
// structure). Output objects (results/output_objects.h) and batch and web reports
// (results/reports.h) are the results' own.
#pragma once
#include <cstdint>

#include "engine/names.h"
#include "results/output_objects.h"
#include "results/reports.h"

namespace qor {

struct RSKCON;
struct SLIST;
struct RSKOBJF;
struct RSKENV;
struct RSKVAR;
struct NameHead;

// The reader of a generated data set (the values of an earlier run, one per analysis part);
// its fields come with the generated views.
struct RSKGDS {
  void* reserved[8];
};

// An output data set descriptor: the fields the engine reads.
struct RSKOUTD {
  std::int32_t kind;
  unsigned char open;
  std::int64_t observations;  // written so far
};

// Writes one observation of the descriptor's kind from the current state; 0. Until the
// outputs exist, an open descriptor only counts the observation.
int rskput(RSKCON* con, RSKOUTD* descriptor);

// The aggregation structure of a run, as far as the environment store reads it: the list of
// its class variables in key order.
struct AggregationClassNode {
  AggregationClassNode* next;
  RSKVAR* variable;
};
struct RSKGRP {
  AggregationClassNode* class_variables;
};
// The class-variable list of an aggregation, or null.
AggregationClassNode* rskgrpz(RSKCON* con, RSKGRP* aggregation);

}  // namespace qor
