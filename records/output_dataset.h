// The output data set descriptor of a run (the results write through it, the engine checks
// whether it is open when a market state is complete).
#pragma once
#include <cstdint>

namespace qor {

struct RSKOUT;
struct XODS;
struct XVPUT;

// The column requests that the run sets on a descriptor.
struct OutputRequests {
  unsigned char var, xar, pl, exposure, cross_gammas, position_equivalents;
  unsigned char row_identities;  // SENS: a delta-gamma analysis names its rows (INSTTYPE=, INSTID=)
};

// The output data set descriptor: one open output data set of a run.
struct RSKOUTD {
  std::int32_t requested;
  std::int32_t kind;
  std::int32_t open;
  RSKOUT* output;
  std::int16_t name_length;
  char name[32];
  std::int16_t label_length;
  char label[256];
  std::int32_t mode;  // OutputMode
  std::int32_t cube;
  std::int32_t column_count;
  XODS* dataset;
  XVPUT* columns;
  XODS* writer;
  void* cube_handle;
  std::int32_t hold;
  std::int32_t result_number;
  double observations;
  unsigned char risk_factor_mode;
  unsigned char class_columns, instrument_columns, output_variable_columns;
  OutputRequests requests;
  // Set by the output phase: while the analyses' summary values are gathered for the summary
  // row, and for the summary row itself.
  std::int32_t summary_mode;
  std::int32_t summary_row;
  // Set when a row could not be written: the data set is then discarded at its close, never
  // stored with rows missing.
  std::int32_t write_failed;
};

}  // namespace qor
