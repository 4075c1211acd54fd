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
};

// The output over the data set with its observation record (built_cpty_out_obs); null when
// memory is short or the container has no CPTYID variable.
cptyoutds* new_cpty_out_ds(QORPOOL* pool, cptycon* container, dataset* output);
dataset_obs* build_cpty_out_obs(QORPOOL* pool, cptycon* container);
// Frees the output and its data set description; 0.
int delete_cpty_out_ds(QORPOOL* pool, cptyoutds* out);
// Opens the data set for output; 0, or 2.
int open_cpty_out_dataset(cptyoutds* out);
// Writes the current row (598/301 when the write fails; scoring goes on); 0.
int write_cpty_output(cptycon* container);
// Closes the data set ("ERROR: Cannot close Allscore Dataset" when that fails); 0, or 2.
int close_cpty_out_dataset(cptyoutds* out);

}  // namespace qor
