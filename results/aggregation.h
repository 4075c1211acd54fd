// The cross-classification aggregation structure of a run (RSKGRP): the cells of every
// admissible crossing of the class variables, found through one chained hash table, with the
// totals, visits, sort, saving and merging of the cells and the class-variable list file.
#pragma once
#include <cstddef>
#include <cstdint>

#include "results/ags_file.h"

namespace qor {

struct RSKCON;
struct RSKCCS;
struct RSKVAR;
struct RSKGRP;

// A class variable in key order: the list whose head rskgrpz returns.
struct AggregationClassNode {
  AggregationClassNode* next;
  RSKVAR* variable;
  std::int32_t key_position;  // offset of its part of the key
  void* value;                // the variable's current-value storage
  std::int32_t width;         // 8 for a DOUBLE, else the variable's length
  std::int32_t storage;       // the variable's storage type code
};

struct AggregationCell;

// A crossing: the class variables of its mask, and its cells, newest first.
struct AggregationPage {
  RSKGRP* control;
  std::uint32_t mask;
  AggregationCell* cells;
  std::int32_t summarised;
  std::int32_t count;  // class variables in the mask
};

struct AggregationCell {
  RSKGRP* control;
  AggregationCell* chain;  // next in its hash bucket
  AggregationCell* next;   // next in its page's list
  std::uint32_t mask;
  std::uint32_t number;  // 1-based, in order of creation across every page
  unsigned char* key;
  unsigned char* result;
  std::int32_t seen;
};

// One input of a run that names an earlier run's aggregations (kind 2).
struct AggregationInput {
  std::int32_t kind;
  char libref[8];
  std::int32_t portfolio_parts;
};

// The fields of the run's execution block that the aggregation services read and set.
struct AggregationRun {
  std::int32_t netting_present;   // the instrument (or the page rolled into) has a netting set
  std::int32_t value_weighting;   // the value-weighting mode
  std::int32_t al_processing;     // asset/liability processing is on
  std::int32_t post_processing;   // 0, 1 or 2: post-process the next page summarised
  std::int32_t visited;           // cells visited by the full visits
  std::uint32_t page_mask;        // the page the visit is on
  std::int32_t failure;           // the run's failure flag
  // Parts of a split run (1-based) and their counts.
  std::int32_t analysis_part, analysis_parts, portfolio_part, portfolio_parts;
  const AggregationInput* inputs;
  std::int32_t input_count;
  char output_libref[8];  // the library of the run's output object
  // A run without a cross-classification: its whole-portfolio results cell, that cell's seen
  // flag, the merge read buffer and the result length.
  unsigned char* whole_cell;
  std::int32_t whole_seen;
  unsigned char* read_buffer;
  std::uint32_t result_length;
  RSKAGF file;  // the aggregation file descriptor
};

// The aggregation control of one run.
struct RSKGRP {
  AggregationClassNode* class_variables;  // head of the key-order list
  std::int32_t variable_count;
  AggregationClassNode* nodes;  // the nodes as an array, in key order
  unsigned char* key;           // the key buffer
  AggregationClassNode* netting;
  std::uint32_t netting_mask;
  std::int32_t al_position;       // 1-based position of ALtype when asked for; 0 none
  std::int32_t netting_position;  // 1-based position of the netting dimension; 0 none
  std::int32_t sorted;
  std::int32_t base_count;
  std::uint32_t* base_masks;
  std::int32_t page_count;
  AggregationPage** pages;  // room for 2^n pages
  std::uint32_t key_length;
  std::uint32_t result_length;
  std::uint32_t table_size;
  AggregationCell** buckets;
  std::uint32_t estimate;
  std::uint32_t cell_count;
  std::int32_t tables_built;
  AggregationCell* current_cell;
  AggregationPage* current_page;
  AggregationRun* run;  // the run fields; the build points it at a zeroed record of its own
};

// The value-weighting mode the roll-up routines read: the aggregation sets it to 0 while it
// fills a coarser crossing with sums, to 1 while it combines the asset and liability sides of a
// cell, and restores the run's weighting bits around its value-weighting passes. A run without
// an aggregation (and a merge of saved cells before the totals) reads 0: the sums add.
inline std::int32_t aggregation_value_weighting(const RSKGRP* control) {
  return control && control->run ? control->run->value_weighting : 0;
}

// ---- Building and filling (vector 381 slots 122, 125-127, 129-131, 135) ----

using AggregationCellFn = int (*)(RSKCON* con, void* argument, unsigned char* result);

// Builds the structure for the cross-classification; 0 ready, 1 failure, 2 no class
// variables. With a netting-set variable the run nets by netting set; netting_dimension asks
// for the netting dimension as its own crossing position.
[[nodiscard]] int rskgrpd(RSKCON* con, RSKCCS* ccs, RSKVAR* netting, RSKGRP** out, std::uint32_t result_length);
[[nodiscard]] int rskgrpd_run(RSKCON* con, RSKCCS* ccs, RSKVAR* netting, int netting_dimension,
                AggregationRun* run, RSKGRP** out, std::uint32_t result_length);
// Adds the current instrument to every base page's cell; 0, 1 or the cell routine's result.
[[nodiscard]] int rskgrp0(RSKCON* con, RSKGRP* control, AggregationCellFn routine, void* argument,
            std::int32_t* cell_number);
std::uint32_t rskgrp3(RSKCON* con, RSKGRP* control);
std::uint32_t rskgrp4(RSKCON* con, RSKGRP* control);
std::uint32_t rskgrp5(RSKCON* con, RSKGRP* control);
[[nodiscard]] int rskgrpf(RSKCON* con, RSKGRP* control);
[[nodiscard]] int rskgrpi(RSKCON* con, RSKGRP* control);
AggregationClassNode* rskgrpz(RSKCON* con, RSKGRP* aggregation);

// Internal operations shared with the totals and the cube writer.
AggregationPage* rskgrpp(RSKGRP* control, std::uint32_t mask);
AggregationCell* aggregation_access(RSKCON* con, AggregationPage* page, const unsigned char* key,
                                    std::uint32_t key_length);
std::uint32_t aggregation_count_cells(const AggregationPage* page);
void aggregation_concatenate_key(const RSKGRP* control, unsigned char* destination);
// The bucket of a key on a page's mask for a table size.
std::uint32_t aggregation_hash(const unsigned char* key, std::uint32_t length, std::uint32_t mask,
                               std::uint32_t table_size);
std::uint32_t aggregation_largest_prime(std::uint32_t x);
// Takes size bytes from the run's host pool (cleared); 598/2797 with the label on failure.
void* aggregation_allocate(RSKCON* con, std::size_t size, const char* label);
void aggregation_release(RSKCON* con, void* block, std::size_t size);

// ---- Totals, visits, sort, saving (vector 381 slots 123, 124, 128, 132-134) ----

using AggregationRollUpFn = int (*)(RSKCON* con, unsigned char* target, unsigned char* source,
                                    int mode, int seen);
using AggregationWeightFn = int (*)(RSKCON* con, unsigned char* result, int mode);
using AggregationPostFn = int (*)(RSKCON* con, unsigned char* result);
using AggregationVisitFn = int (*)(RSKCON* con, unsigned char* result);
using AggregationPageFn = int (*)(RSKCON* con);
using AggregationSortedFn = int (*)(RSKCON* con, void* argument, unsigned char* result,
                                    int position, const unsigned char* key);
using AggregationSetupFn = int (*)(RSKCON* con, void* argument, int count, int key_length);

[[nodiscard]] int rskgrps(RSKCON* con, RSKGRP* control, AggregationRollUpFn roll_up, AggregationWeightFn weight,
            AggregationPostFn post);
[[nodiscard]] int rskgrp1(RSKCON* con, RSKGRP* control, AggregationVisitFn routine, AggregationPageFn begin,
            AggregationPageFn end, int mode);
[[nodiscard]] int rskgrp2(RSKCON* con, RSKGRP* control);
// Gives every class variable the value the key of the cell being visited holds for it, so
// that methods and output rows of a cell see its class values.
void restore_class_values(RSKGRP* control);
[[nodiscard]] int rskgrp6(RSKCON* con, RSKGRP* control, void* argument, AggregationSortedFn routine,
            AggregationSetupFn setup);
// Saves the first page (or the whole-portfolio cell) in the run's AGS member; 0, or kRcWrite
// when it is not stored (598/1748 or 598/9778; the member stored before stays).
[[nodiscard]] int rskgrpw(RSKCON* con, AggregationRun* run, RSKGRP* control);
// Merges the AGS members of the run's aggregation inputs with the roll-up routine; 0 or the
// result of the last file read.
[[nodiscard]] int rskgrpr(RSKCON* con, AggregationRun* run, RSKGRP* control, AggregationRollUpFn roll_up);
// What rskgrpx answers when the aggregation has no class variables to list.
inline constexpr int kNoClassVariables = 5;
// The class-variable list file "ccvars.txt" in a library's directory: written (0,
// kNoClassVariables, or 86 when it cannot be written) and read back.
[[nodiscard]] int rskgrpx(RSKCON* con, RSKGRP* control, const char* libref);
[[nodiscard]] int rskgrpy(const char* libref, char* buffer, int* length);

// The member name of a run's saved aggregations: "AGS" or "AGS_a_na_p_np".
void aggregation_member_name(const AggregationRun* run, char* out, int room);

}  // namespace qor
