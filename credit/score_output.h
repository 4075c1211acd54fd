// The score output data set (ALLSCORE): one row per counterparty and state, base case first,
// with CPTYID and every scored variable of the configuration that the run keeps.
#pragma once
#include <cstdint>

#include "host/pool.h"

namespace qor {

struct cptycon;
struct dataset;
struct dataset_obs;

struct cptyoutds {
  dataset* output;
  std::int64_t rows;          // written since it was opened
  std::int64_t observations;  // of the data set when opened
  dataset_obs* obs;
  std::int32_t lost_row;  // 1 once a row could not be written: the close drops the data set
  char name[33];          // the member's name, which the data set description points to
};

// The output over the data set with its observation record (built_cpty_out_obs); null when
// memory is short or the container has no CPTYID variable.
cptyoutds* new_cpty_out_ds(QORPOOL* pool, cptycon* container, dataset* output);
dataset_obs* build_cpty_out_obs(QORPOOL* pool, cptycon* container);
// Frees the output and its data set description; 0.
// A free.
int delete_cpty_out_ds(QORPOOL* pool, cptyoutds* out);
// Opens the data set for output; 0, or 2.
[[nodiscard]] int open_cpty_out_dataset(cptyoutds* out);
// Writes the current row; 0, or 3 when the write fails (598/301): scoring goes on, and the
// close drops the data set rather than store it with the row missing.
[[nodiscard]] int write_cpty_output(cptycon* container);
// Stores the data set; 0, or 3 when nothing is stored: a row was lost (598/2528, the data set
// stored before stays) or the close failed ("ERROR: Cannot close Allscore Dataset").
[[nodiscard]] int close_cpty_out_dataset(cptyoutds* out);

}  // namespace qor
