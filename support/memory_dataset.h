// Record-at-a-time access to a data set: a description (libref, member, mode), observation
// records made of named variables that point to caller buffers, and reads and writes of
// observations by number. Exported to the other modules through routine vector 381.
#pragma once
#include <cstdint>

#include "host/dataset.h"
#include "host/pool.h"

namespace qor {

namespace vector381 {
constexpr int kSlotCloseDataset = 345;
constexpr int kSlotDeleteDataset = 352;
constexpr int kSlotNewDataset = 367;
constexpr int kSlotNewDatasetVar = 368;
constexpr int kSlotNewDatasetObs = 369;
constexpr int kSlotOpenDataset = 376;
constexpr int kSlotReadObs = 379;
constexpr int kSlotRemoveObs = 380;
constexpr int kSlotSetMode = 381;
constexpr int kSlotWriteObs = 382;
}  // namespace vector381

// Modes of a description.
constexpr int kDatasetInput = 0;
constexpr int kDatasetOutput = 1;
constexpr int kDatasetUpdate = 3;

struct dataset_var {
  dataset_var* next;
  char* name;           // NUL-terminated
  void* buffer;         // the caller's value buffer
  std::int16_t type;    // 0 or 1 numeric, other values character (stored 3 outside 0..17)
  std::int32_t length;  // buffer length (8 for numeric variables)
  int host_slot;        // the data set's variable number, once bound
};

struct dataset_obs {
  dataset_var* first;
  std::int64_t number;  // 1-based observation number
  std::int32_t owns;    // 1: freeing the record frees each variable's name and buffer
};

struct dataset {
  const char* libref;  // 8 bytes, blank-padded
  const char* member;  // NUL-terminated
  std::int64_t count;  // observations
  std::int32_t open;
  std::int32_t mode;
  XODS* handle;
  std::int32_t read_bound;
  std::int32_t write_bound;
  XVSEL* read_binding;
  XVPUT* write_binding;
};

dataset* new_dataset(QORPOOL* pool, const char* libref, const char* member, int mode);
[[nodiscard]] int open_dataset(dataset* ds);
[[nodiscard]] int close_dataset(dataset* ds);
// Closes the data set without storing it: an output data set stored before stays as it was.
void drop_dataset(dataset* ds);
[[nodiscard]] int set_mode(dataset* ds, int mode);
[[nodiscard]] int read_obs(dataset* ds, dataset_obs* obs);
[[nodiscard]] int write_obs(dataset* ds, dataset_obs* obs);
[[nodiscard]] int remove_obs(dataset* ds, dataset_obs* obs);
dataset_obs* new_dataset_obs(QORPOOL* pool, dataset_var* first, std::int64_t number);
dataset_var* new_dataset_var(QORPOOL* pool, char* name, void* buffer, std::int32_t length,
                             std::int16_t type, dataset_var* previous);
dataset_obs* get_obs_from_dataset(QORPOOL* pool, dataset* ds);
// Frees: their result needs no reading, so they are not nodiscard.
int delete_dataset(QORPOOL* pool, dataset* ds);
int delete_dataset_obs(QORPOOL* pool, dataset_obs* obs);
int delete_dataset_var(QORPOOL* pool, dataset_var* var, int owns);

}  // namespace qor
