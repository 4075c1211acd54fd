// The cube table of an output data set (HCUB): the output's columns collected as class
// variables and analysis variables, one hierarchy per crossing of the run's aggregation (or the
// single table "RESULTS" without one), written through the host's cube writer (vector 416,
// host/cube_writer.h), one cell per output row.
//
// Order of use: rskhcbo; rskhcbv per column; rskhcbe (opens and defines the file); rskhcbw per
// row, with rskhcb1/rskhcb2 around each crossing of the aggregation; rskhcbc at the close.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "host/cube_writer.h"

namespace qor {

struct RSKCON;
struct RSKGRP;
struct AggregationPage;
struct ZVALSET;
struct QORPOOL;

// Roles of rskhcbv.
constexpr int kHcubAnalysis = 0;
constexpr int kHcubTrailingClass = 1;
constexpr int kHcubLeadingClass = 3;

// Result codes besides the writer's and the value sets'.
constexpr int kHcubNoMemory = 1;
constexpr int kHcubDuplicate = 1;
constexpr int kHcubNoSymbol = 2;
constexpr int kHcubNoClass = 88;
constexpr int kHcubLeadingLevels = 861;
constexpr int kHcubCrossingLevels = 86;
constexpr int kHcubTrailingLevels = 862;
constexpr int kHcubLeadingValue = 871;
constexpr int kHcubCrossingValue = 86;
constexpr int kHcubTrailingValue = 872;

// A column of the cube.
struct HcubSymbol {
  char name[kMdNameLength];  // blank padded
  int data_type;             // 1 numeric, 2 character
  int storage;               // 2 numeric, 3 character
  std::string label;
  std::string format;  // up to 32 characters
  int format_width = 0, decimals = 0;
  ZVALSET* values = nullptr;  // class variables: their levels
  int level_count = 0, level_width = 0;
  char* levels = nullptr;  // level sequence table
};

// A column in its role: where each row's value lives.
struct HcubNode {
  HcubSymbol* symbol;
  const void* value;
  int word;
};

// A hierarchy: the crossing it stands for (null for the single table) and its writer record.
struct HcubHierarchy {
  const AggregationPage* crossing = nullptr;
  std::vector<std::string> levels;  // padded to 32 each
  std::vector<char> level_names;    // levels as the writer reads them
  MDHIER record{};
};

// The HCUB output block of one output data set.
struct HcubOutput {
  RSKGRP* aggregation = nullptr;
  MDTABLE* table = nullptr;  // the table being written
  MDAREA area{};
  void* memory = nullptr;
  char libref[8];
  std::int16_t member_length = 0;
  char member[32];
  char source_libref[8];
  char source_member[32];
  std::string label;
  int defined = 0;
  int levels_counted = 0;
  std::deque<HcubHierarchy> hierarchies;
  std::deque<HcubSymbol> symbols;
  std::vector<HcubNode> analysis, leading, trailing;
  // The aggregation's class variables' symbols, in key order (once the levels are counted).
  std::vector<HcubSymbol*> aggregation_classes;
  std::vector<double> cells;
  int shortened = 0;
  QORPOOL* pool = nullptr;  // the value sets' memory
  // The levels of the output's dimension columns (get_levels), by column name.
  std::vector<std::pair<std::string, ZVALSET*>> dimension_levels;
};

// The levels get_levels collected for a dimension column; null when none.
ZVALSET* hcub_dimension_levels(const HcubOutput* h, const char* name, int length);

// Creates the block: aggregation may be null. 0, or 1 when memory is short.
[[nodiscard]] int rskhcbo(RSKCON* con, HcubOutput** out, RSKGRP* aggregation, const char* libref,
            const char* member, int member_length, const char* label, int label_length,
            const char* source_libref, const char* source_member, int source_length);
// Adds a column (name_length -1: NUL terminated; numeric: data type code 1). Class variables
// (roles 1 and 3) come with the value set of their levels. 0, 1 duplicate, 2 no memory, or a
// value-set code.
[[nodiscard]] int rskhcbv(RSKCON* con, HcubOutput* h, int role, const char* name, int name_length,
            int data_type, const char* label, int label_length, const void* value, int word,
            ZVALSET* values, const char* format, int format_width, int decimals);
// Opens and defines the cube file. 0 or a code (see above) or a writer code.
[[nodiscard]] int rskhcbe(RSKCON* con, HcubOutput* h);
// Writes the current row as a cell of the current table. 0 or a code or a writer code.
[[nodiscard]] int rskhcbw(RSKCON* con, HcubOutput* h);
// Selects the table of the aggregation's current crossing (the first without one); 0, or 1
// when there is none.
[[nodiscard]] int rskhcb1(RSKCON* con, HcubOutput* h);
// Closes the current table; 0.
int rskhcb2(RSKCON* con, HcubOutput* h);
// Closes the cube file (discard: drop it, keeping any older file); 0 or the writer's code.
// The block is freed.
[[nodiscard]] int rskhcbc(RSKCON* con, HcubOutput* h, int discard = 0);

// The name of a hierarchy: "RESULTS" without an aggregation (crossing_names null), "ALL" for
// the crossing with no class variable, else the names joined by "/", shortened to 32
// characters ending in "..." and the counter when longer.
std::string hcub_hierarchy_name(const std::vector<std::string>* crossing_names, int* shortened);

}  // namespace qor
