// fminit and fmgfun: install the frame-manager appendage, initialise its stored-program
// loader, register the table of host routines it calls back (69 slots in the order the
// frame manager addresses them) and load a stored program.
#include "host/frame_manager.h"
#include "host/log.h"
#include "host/module.h"

namespace qor {

// Slot order is fixed: the frame manager addresses this table by slot.
const FMSLOT kFrameManagerCallbackTable[kFrameManagerCallbacks] = {
    {67, 9},   {67, 3},   {67, 4},   {67, 5},   {67, 6},                      // 0-4 fmxl*
    {66, 3},   {66, 4},   {63, 36},  {61, 90},                                // 5-8
    {0, 0},                                                                   // 9
    {63, 31},  {86, 48},  {86, 47},  {86, 45},  {86, 44},  {86, 42},  {86, 41},
    {86, 39},  {86, 38},  {86, 36},  {86, 35},                                // 10-20
    {124, 5},  {124, 6},  {124, 7},  {124, 8},  {124, 4},  {63, 44},  {124, 3},
    {63, 43},  {124, 13}, {124, 12}, {124, 14}, {124, 18},                    // 21-32
    {0, 0},                                                                   // 33
    {103, 38}, {101, 6},  {101, 5},  {127, 3},  {107, 32}, {107, 33}, {107, 30},
    {107, 31}, {107, 34},                                                     // 34-42
    {0, 0},                                                                   // 43
    {103, 34}, {107, 27}, {107, 28},                                          // 44-46
    {0, 0},                                                                   // 47 afsfree
    {231, 9},                                                                 // 48
    {0, 0},    {0, 0},                                                        // 49, 50
    {77, 7},   {77, 8},   {77, 9},   {77, 10},  {71, 3},                      // 51-55
    {0, 0},                                                                   // 56
    {107, 7},  {107, 25}, {107, 26}, {86, 24},  {86, 26},  {86, 25},  {86, 51},
    {86, 50},  {86, 55},  {86, 54},  {86, 66},                                // 57-67
    {0, 0},                                                                   // 68
};

// Resolves the slot table into com->callbacks in one call. A failure is logged and returned, and
// slot 47 is then not set here.
std::uint32_t fmgfun() {
  FMCOM* com = fmcomgt();
  // The anchor can still be null, for instance before module_connect has run; hipidb then supplies
  // the block whose session task is passed on.
  QORPIDB* pidb = v_global_pidb_anchor ? v_global_pidb_anchor : hipidb();
  std::uint32_t rc = virv2g(kFrameManagerCallbackTable, com->callbacks, kFrameManagerCallbacks,
                            pidb->session_task, pidb);
  if (rc != 0) {
    xprrlog(static_cast<int>(rc));
    return rc;
  }
  // Slot 47 is {0, 0} in the table and is resolved by itself, after the bulk call so that the call
  // cannot overwrite it.
  com->callbacks[47] = vir2g(FMSLOT{63, 60});
  return 0;
}

// Runs the init routine and the callback registration only when the install gives 0. A failing
// init returns at once, but a failed install or registration does not stop the load.
std::uint32_t fminit(const char* a1, const char* a2, long a3, long a4, long a5, long a6, long a7,
                     const void* a8, long a9, long a10) {
  (void)a4;
  (void)a5;
  std::uint32_t rc = wiinstl(kFrameManagerKey, "QORFM   ", 1);
  if (rc == 0) {
    auto** vector = static_cast<void**>(hivector(63));
    using Init = std::uint32_t (*)(const char*, long, const void*, const char*, long, long, long);
    // The arguments are reordered for this entry (index 19): a3 follows a1, a8 comes third and a
    // constant 1 sits before a10. The cast hides any mismatch from the compiler, so the order must
    // be kept by hand.
    std::uint32_t init = reinterpret_cast<Init>(vector[3 + 16])(a1, a3, a8, a2, a9, 1, a10);
    if (init != 0) return init;
    rc = fmgfun();
  }
  // Fetched again because the earlier pointer lives only in the branch that a failed install
  // skips.
  auto** vector = static_cast<void**>(hivector(63));
  if (!vector) return rc;  // no frame manager to load with: the install result stands
  using Load = std::uint32_t (*)(long, long, std::uint32_t);
  // The install or registration code travels as the third argument, and the load routine's own
  // result is what the caller gets. Here a7 goes before a6.
  return reinterpret_cast<Load>(vector[3 + 110])(a7, a6, rc);
}

}  // namespace qor
