// The thread kernel's routine table (QXKERNEL, host/module.h) by slot: named pools, events,
// threads that signal an event when they end, and the current task whose wait returns when
// every event of a set is signalled. Threads are tasks on the process's one persistent worker
// pool: creating one starts no operating-system thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/module.h"

namespace qor {

// Slots of the kernel's routine table.
namespace qx_slot {
constexpr int event_create = 2, event_destroy = 3, pool_create = 6, thread_create = 10,
              current_task = 11, slot_count = 12;
}

// A named pool: word 2 destroys it with everything allocated from it, word 3 allocates
// cleared bytes (null when there is no room).
struct QXPOOL {
  void* reserved[2];
  void (*destroy)(QXPOOL* pool);
  void* (*allocate)(QXPOOL* pool, std::size_t size, int flags);
};
struct QXEVENT;
struct QXTHREAD;

using QxPoolCreate = QXPOOL* (*)(QXKERNEL* kernel, void* attributes, int flags, const char* name);
using QxEventCreate = QXEVENT* (*)(QXKERNEL* kernel, void* attributes, int flags, int reserved);
using QxEventDestroy = void (*)(QXKERNEL* kernel, QXEVENT* event);
using QxThreadCreate = QXTHREAD* (*)(QXKERNEL* kernel, void* attributes, int flags, int reserved);
using QxCurrentTask = QXTASK* (*)(QXKERNEL* kernel);
using QxStartRoutine = int (*)(void* record);

// Words of a thread's attribute block: the start routine, the record it receives, the event
// signalled when it ends and the flag word (kQxThreadDetached: the kernel releases the thread
// when it ends; its handle is then valid until the event is signalled).
constexpr int kQxThreadStart = 0, kQxThreadRecord = 3, kQxThreadEvent = 5, kQxThreadFlags = 7,
              kQxThreadWords = 10;
constexpr std::uintptr_t kQxThreadDetached = 0x80000000u;

// The task's wait (QXTASK::wait, called through qxWait) with flag kQxWaitAll: w1 the event
// count, w2 the event table, w3 an int that receives the index of the last event signalled.
// It returns 0 once every event is signalled; the waiting task runs queued work meanwhile.
constexpr unsigned char kQxWaitAll = 1;

// The platform's thread kernel (the handle in the global control block).
QXKERNEL* qxkernel();

}  // namespace qor
