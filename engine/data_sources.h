// Instrument data sources (RSKDAT: a data set of positions, its format, an optional instrument
// type and the mapping of its columns onto instrument variables) and portfolio sources
// (RSKPOS: the list of data sources that form a portfolio). The column mappings here serve
// the market data sources too.
#pragma once
#include <cstdint>

#include "engine/names.h"

namespace qor {

struct RSKCON;
struct RSKOBJF;

// Object kinds of the two families.
constexpr int kObjPortfolioSource = 9;
constexpr int kObjInstrumentSource = 13;

// Data set formats (codes of the data-set-format table).
constexpr int kFormatSimple = 1, kFormatSparse = 2, kFormatCashFlow = 3, kFormatQuadratic = 4;

// One column mapping: the data set column that feeds a variable. Nodes of instrument and
// market data sources share one free list.
struct ColumnMapping {
  ColumnMapping* next;  // the free-list link while free
  std::int16_t column_length;
  char column[32];
  RSKNAME variable;
};

struct RSKDAT {
  RSKDAT* link;  // used only while free
  RSKNAME name;
  std::int32_t format;
  RSKNAME type_name;  // empty for none
  RSKPNAME dataset;   // the data set's path name as given
  std::int32_t mapping_count;
  ColumnMapping* mappings_head;
  ColumnMapping* mappings_tail;
};

struct RSKPOS {
  RSKPOS* link;  // used only while free
  RSKNAME name;
  std::int32_t source_count;
  NameListNode* sources_head;  // instrument data source names, in the order added
  NameListNode* sources_tail;
};

RSKOBJF* rskdat(RSKCON* con, const NameHead* name);
// Defines an instrument data source; type_name and dataset may be null or empty. 0, or 1 when
// registration or memory fails.
[[nodiscard]] int rskdatd(RSKCON* con, RSKOBJF** out, const NameHead* name,
                          const NameHead* description, int format, const NameHead* type_name,
                          const NameHead* dataset, RSKOBJF* existing);
[[nodiscard]] int rskdata(RSKCON* con, RSKDAT* source, const NameHead* variable,
                          const NameHead* column);
[[nodiscard]] int rskdatr(RSKCON* con, RSKDAT* source, const NameHead* variable);
void rskdatc(RSKCON* con, RSKDAT* source);
void rskdatf(RSKCON* con, RSKDAT* source);
void rskdatp(RSKCON* con, RSKDAT* source);

RSKOBJF* rskpos(RSKCON* con, const NameHead* name);
[[nodiscard]] int rskposd(RSKCON* con, RSKOBJF** out, const NameHead* name,
                          const NameHead* description, RSKOBJF* existing);
[[nodiscard]] int rskpdsd(RSKCON* con, RSKPOS* portfolio, const NameHead* source);
[[nodiscard]] int rskpdsr(RSKCON* con, RSKPOS* portfolio, const NameHead* source);
void rskposc(RSKCON* con, RSKPOS* portfolio);
void rskposf(RSKCON* con, RSKPOS* portfolio);
void rskposp(RSKCON* con, RSKPOS* portfolio);
void rskpdsp(RSKCON* con, RSKPOS* portfolio);

// The shared mapping list: a zeroed node for the variable, or null after 598/2797.
ColumnMapping* take_mapping(RSKCON* con, const NameHead* variable);
// Sets the node's column (at most 32 characters) and appends it to the list.
void append_mapping(ColumnMapping** head, ColumnMapping** tail, std::int32_t* count,
                    ColumnMapping* node, const NameHead* column);
// Returns every node of the list to the free list; the list becomes empty.
void free_mappings(RSKCON* con, ColumnMapping** head, ColumnMapping** tail, std::int32_t* count);
// Prints each mapping with message (598, number): number from 1, column, variable.
void print_mappings(const ColumnMapping* head, int number);

}  // namespace qor
