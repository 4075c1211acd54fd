// The input side of mitigation: a mitigation data source's data set opened through the
// environment's search path, its observation record binding the mapped input variables to
// their engine storage, and the reset of the container's variables before each row.
// Partitioning and the mitigation run read mitigation rows through these.
#pragma once

namespace qor {

struct RSKCON;
struct mitcon;
struct mitdataset;
struct dataset_obs;
struct RSKVAR;

// Bytes of a character variable's value: its declared length, kept within its storage.
int variable_text_length(const RSKVAR* var);
// Binds every role 1 and 2 variable of the mitigation container that has no storage yet to
// storage of its own (the engine variable's storage length): 0, or 1 after a message when
// memory is short.
[[nodiscard]] int create_mit_buffer2(RSKCON* con);
// Opens the data source's data set for reading, located along the search path (member type
// DATASET); its description keeps the name as given. 0; 1 when it cannot be located (598/7738);
// 2 when it does not open. The data source's observation count is the data set's.
[[nodiscard]] int open_mitigation_dataset(RSKCON* con, mitdataset* ds);
// Closes the data source's data set: 0, or 2 when it is missing or fails to close.
[[nodiscard]] int close_mitigation_input(mitdataset* ds);
// The observation record of the data source's open data set: without a mapping, every column
// named like a mitigation variable is mapped to it first (598/313 for the others); then every
// mapped variable of role 1 or 2 is bound to its column. Null after 598/7718 when a binding
// cannot be made. The record comes from the environment pool.
dataset_obs* build_input_obs(RSKCON* con, mitdataset* ds);
// Resets the container's variables: numbers to missing, other storage to zero bytes. 0.
int mitigation_zero_vars(mitcon* m);

}  // namespace qor
