// A run timer record (the timers themselves are the engine's run timers).
#pragma once
#include <cstdint>

namespace qor {

// States of a timer record.
constexpr std::int16_t kTimerOff = 0;
constexpr std::int16_t kTimerOpen = 2;      // nested, on the stack
constexpr std::int16_t kTimerStopped = 10;  // caller-owned, not running
constexpr std::int16_t kTimerRunning = 20;  // caller-owned, started
// The identifier of a self-time record (also its label's message number).
constexpr int kTimerSelfId = 7599;

// One timer. Times are seconds; while a timer runs its CPU and elapsed fields (nested) or its
// children fields (caller-owned) hold the start readings in milliseconds.
struct RSKTIMER {
  RSKTIMER* next;
  std::int16_t id;    // also the number of the message of set 598 that forms its label
  std::int16_t nest;  // depth at which it was opened
  double cpu;
  double wall;
  double child_cpu;  // CPU of the timers closed inside it; caller-owned: start reading
  double child_wall;
  std::int32_t calls;
  char name[8];
  char label[32];
  std::int16_t label_length;
  std::int16_t state;
  char project[32];
  std::int16_t project_length;
  char run[32];
  std::int16_t run_length;
};

}  // namespace qor
