// Sub-blocks of the run context: the instrument block (instrument types in definition order
// and the instrument-variable table), the market block (the run's risk-factor table, the
// currency table with its exchange rates, and the methods in definition order) and the model
// block of the cube output and the score models.
#pragma once
#include <cstdint>

#include "engine/currencies.h"
#include "engine/symbol_table.h"

namespace qor {

struct TimeGridElement;

constexpr int kInstrumentVariableTableSize = 1009;
constexpr int kMarketVariableTableSize = 4001;

struct InstrumentBlock {
  std::int32_t longest_type_name;
  void* types_head;
  void* types_tail;
  std::int32_t types_count;
  RSKTBL variables;  // instrument, output, INSTINFO system, counterparty and mitigation names
};

struct RSKMKT {
  RSKTBL risk_factors;  // the run's risk factors and states, searched by rskvf
  CurrencyTable currencies;
  // The methods in definition order (the block's last three words).
  void* methods_head;
  void* methods_tail;
  std::int32_t methods_count;
  // The lag time line: the points of the lag time grids in use, largest time first, no two
  // of equal time.
  TimeGridElement* time_line_head;
  TimeGridElement* time_line_tail;
  // The method compiler's dependency resolution of the run (actions, matrix, order).
  struct RunResolution* resolution;
};

// The model block. The cube output and the score models add their words before the last one,
// which holds the compiled output-model object that termination releases.
struct ModelBlock {
  void* output_model;
};

}  // namespace qor
