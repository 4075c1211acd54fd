// The run options record: what a caller (the RUNPROJECT statement, a component request) tells
// the project run driver beyond the project itself: the last stage to run, the analysis and
// portfolio parts of a split run, where market states are read from, and one entry per
// portfolio the run names (a portfolio file to price, or the values or aggregations of an
// earlier run to read back).
#pragma once
#include <cstdint>

#include "records/portfolio_record.h"

namespace qor {

struct RSKGDS;
struct RSKTDF;

// Kinds of a portfolio entry.
enum PortfolioEntryKind : std::int32_t {
  kEntryPortfolioFile = 0,
  kEntryEarlierValues = 1,
  kEntryEarlierAggregations = 2,
};

struct PortfolioEntry {
  std::int16_t name_length;
  const char* name;  // the portfolio's name, in the statement's option record
  char library[8];   // the earlier run's library (kinds 1 and 2)
  // The name VALLIB= or AGLIB= gave: a libref, or the name of an output of the environment,
  // which may be longer than a libref.
  char library_name[32];
  std::int16_t library_name_length;
  std::int16_t values_name_length;
  char values_name[32];  // set by the driver per pass
  std::int32_t analysis_parts;
  std::int32_t portfolio_parts;
  std::int32_t current_part;
  RSKGDS* readers;  // one per analysis part, zeroed
  RSKTDF* portfolio_file;
  std::int32_t access[45];
  unsigned char header[kPfHeaderSize];
  unsigned char record[kPfRecordSize];
  std::int32_t kind;
  // Set by the statement while it reads the entry: the part count it gave.
  unsigned char analysis_parts_given, portfolio_parts_given;
};

// Run part modes: the last stage that a run runs.
enum RunPartMode : std::int32_t {
  kRunToStates = 1,
  kRunToValues = 2,
  kRunToAggregations = 3,
  kRunComplete = 4,
};

struct RunOptionsRecord {
  std::int32_t mode;
  std::int32_t analysis_part, analysis_parts;
  std::int32_t portfolio_part, portfolio_parts;
  char state_library[8];
  char state_library_copy[8];
  char state_library_name[32];  // the name STATELIB= gave (a libref or an output's name)
  std::int16_t state_library_name_length;
  unsigned char read_states;
  std::int32_t state_pieces;
  unsigned char results_not_read;
  unsigned char compute;
  unsigned char flags[2];  // the second: a run beyond pricing that prices or reads values
  char part_library[8];
  PortfolioEntry* entries;
  std::int32_t entry_count;
  std::int32_t portfolio_file_count;
  std::int32_t earlier_values_count;
  std::int32_t earlier_aggregations_count;
};

}  // namespace qor
