// Routine vectors 416 (QORRAS, the cube writer) and 418 (QORBVRB, the writer's working
// memory): built-in appendages of the platform, installed when a run context asks for them.
#include "host/cube_writer.h"
#include "host/module.h"
#include "platform/kernel/modules.h"

namespace qor {
namespace {

// The routines start at index 3, and the first three entries are left null here. The last index is
// 3 + kSlotRgthier, so a routine with a higher slot number needs a larger array.
void* vector416[3 + vector416::kSlotRgthier + 1];
void* vector418[3 + vector418::kSlotFreevmem + 1];

template <typename F>
void put(void** table, int slot, F* routine) {
  table[3 + slot] = reinterpret_cast<void*>(routine);
}

// The table is filled before it is exported, and filling it again stores the same pointers.
std::uint32_t install_cube_writer() {
  put(vector416, vector416::kSlotMddefc, &mddefc);
  put(vector416, vector416::kSlotMdccmp, &mdccmp);
  put(vector416, vector416::kSlotMddefa, &mddefa);
  put(vector416, vector416::kSlotMdacmp, &mdacmp);
  put(vector416, vector416::kSlotMdtable, &mdtable);
  put(vector416, vector416::kSlotMdcell, &mdcell);
  put(vector416, vector416::kSlotMdtbcmp, &mdtbcmp);
  put(vector416, vector416::kSlotMdtbcls, &mdtbcls);
  put(vector416, vector416::kSlotMdopen, &mdopen);
  put(vector416, vector416::kSlotMdclos, &mdclos);
  put(vector416, vector416::kSlotRgthier, &rgthier);
  return hiexprt(kCubeWriterKey, vector416, nullptr);
}

std::uint32_t install_cube_memory() {
  put(vector418, vector418::kSlotSetvmem, &setvmem);
  put(vector418, vector418::kSlotFreevmem, &freevmem);
  return hiexprt(kCubeMemoryKey, vector418, nullptr);
}

// The constructor runs during static initialization, so it only records the two install functions
// under their vector numbers; the tables stay empty until those functions are called.
struct Registration {
  Registration() {
    platform::register_builtin_appendage(kCubeWriterVector, install_cube_writer);
    platform::register_builtin_appendage(kCubeMemoryVector, install_cube_memory);
  }
} registration;

}  // namespace
}  // namespace qor
