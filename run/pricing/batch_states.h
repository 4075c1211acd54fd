// Pricing runs of consecutive states of a worker's slice in one call of the worker's program
// copy, where nothing but the price record differs from state to state: in batch (each
// operation over a block of states) or one state after the other without a call per state.
// The prices are the same bits as one run per state.
#pragma once

namespace qor {

struct RSKCON;
struct ThreadControlBlock;

// Runs of fewer states are priced state by state: one call for them gains nothing.
constexpr int kBatchStates = 8;

// Prices `count` consecutive states of the block's slice from its cursors in one call of its
// program copy, in batch when `batch` is set; failed[i] is 1 for a state whose run failed. The
// states priced (count), or 0 when the copy cannot run them so (in batch, or at all because
// its run structures do not follow the state buffers): the caller then prices them otherwise.
// When the states were priced, *failures (if given) is the number of states whose run failed.
int batch_states(RSKCON* con, ThreadControlBlock* block, int count, bool batch, int* failed,
                 int* failures = nullptr);

}  // namespace qor
