// The thread kernel over the persistent worker pool: threads run their start routine with
// their record and signal their event; a wait for all events returns once every thread ended,
// also when there are more threads than workers (the waiting task helps); named pools give
// cleared memory and release it whole.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "host/threads.h"
#include "platform/kernel/thread_pool.h"
#include "support/runtime.h"

namespace qor {
namespace {

// The counter behind runs is shared by all threads and must be atomic. The other fields belong to
// one thread, so the test reads them without a lock, but only after the wait has returned.
struct Record {
  std::atomic<int>* runs;
  int index;
  int seen;
  std::thread::id thread;
};

int count_run(void* record) {
  auto* r = static_cast<Record*>(record);
  r->seen = r->index * 3;
  r->thread = std::this_thread::get_id();
  r->runs->fetch_add(1);
  return 0;
}

// The kernel's routine table is untyped, so F must match the signature of the routine at s; the
// cast checks nothing, and a wrong type makes the call undefined.
template <class F>
F slot(int s) {
  return reinterpret_cast<F>(qxkernel()->routines[s]);
}

TEST(ThreadKernel, ThreadsRunTheirRecordsAndTheWaitReturnsWhenAllEnded) {
  QXKERNEL* kernel = qxkernel();
  auto event_create = slot<QxEventCreate>(qx_slot::event_create);
  auto event_destroy = slot<QxEventDestroy>(qx_slot::event_destroy);
  auto thread_create = slot<QxThreadCreate>(qx_slot::thread_create);
  auto current = slot<QxCurrentTask>(qx_slot::current_task);
  // Many more threads than the pool has workers, in several rounds.
  const int n = 4 * platform::threads::WorkerPool::process().threads() + 3;
  for (int round = 0; round < 5; ++round) {
    std::atomic<int> runs{0};
    // The vector gets its full size up front because the threads hold pointers to its elements;
    // growing it later would move them.
    std::vector<Record> records(static_cast<std::size_t>(n));
    std::vector<QXEVENT*> events(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      // Seen starts at -1 so that a thread that never ran differs from index 0, whose result is 0.
      records[static_cast<std::size_t>(i)] = {&runs, i, -1, {}};
      void* event_words[4] = {};
      events[static_cast<std::size_t>(i)] = event_create(kernel, event_words, 0, 0);
      // Both word arrays end with this pass of the loop, while the thread may still be waiting to
      // run, so the test relies on the create calls having taken what they need before they
      // return.
      void* words[kQxThreadWords] = {};
      words[kQxThreadStart] = reinterpret_cast<void*>(&count_run);
      words[kQxThreadRecord] = &records[static_cast<std::size_t>(i)];
      words[kQxThreadEvent] = events[static_cast<std::size_t>(i)];
      // The flags travel as an integer in a pointer-sized word. The test joins no thread and
      // learns of the end only through the events.
      words[kQxThreadFlags] = reinterpret_cast<void*>(kQxThreadDetached);
      ASSERT_NE(thread_create(kernel, words, 0, 0), nullptr);
    }
    int last = -1;
    // The count is passed as an integer in a pointer argument, not as an address. With all events
    // awaited, last receives the index of the final one, n - 1.
    EXPECT_EQ(current(kernel)->wait(current(kernel),
                                    reinterpret_cast<void*>(static_cast<std::intptr_t>(n)),
                                    events.data(), &last, kQxWaitAll, nullptr),
              0u);
    EXPECT_EQ(runs.load(), n);
    EXPECT_EQ(last, n - 1);
    for (int i = 0; i < n; ++i) EXPECT_EQ(records[static_cast<std::size_t>(i)].seen, 3 * i);
    // Events are destroyed only after the wait, since a running thread still has to signal its
    // own.
    for (QXEVENT* e : events) event_destroy(kernel, e);
  }
}

TEST(ThreadKernel, NamedPoolsGiveClearedMemory) {
  auto create = slot<QxPoolCreate>(qx_slot::pool_create);
  void* attributes[3] = {};
  QXPOOL* pool = create(qxkernel(), attributes, 0, "Market State pool");
  ASSERT_NE(pool, nullptr);
  for (std::size_t size : {1u, 24u, 4096u}) {
    auto* bytes = static_cast<unsigned char*>(pool->allocate(pool, size, 0));
    ASSERT_NE(bytes, nullptr);
    for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(bytes[i], 0) << size;
    // Dirtying the last byte means that a later block reusing this memory uncleared would fail the
    // zero check.
    bytes[size - 1] = 1;
  }
  // The blocks are not freed one by one; they go with the pool and must not be touched afterwards.
  pool->destroy(pool);
}

TEST(ThreadKernel, TheGlobalBlockHandsTheKernelToModules) {
  EXPECT_EQ(higlobal()->qx_handle, qxkernel());
  // The handle is shared by the whole process, so its former value is kept and put back at the
  // end.
  QXKERNEL* saved = Exported_QXHandle;
  Exported_QXHandle = qxkernel();
  // qxWait finds the current task through the handle.
  QXEVENT* one[1] = {};
  std::atomic<int> runs{0};
  Record record{&runs, 1, 0, {}};
  void* event_words[4] = {};
  one[0] = slot<QxEventCreate>(qx_slot::event_create)(qxkernel(), event_words, 0, 0);
  // The flags word stays null here, unlike in the test above, and the end is still seen through
  // the event.
  void* words[kQxThreadWords] = {};
  words[kQxThreadStart] = reinterpret_cast<void*>(&count_run);
  words[kQxThreadRecord] = &record;
  words[kQxThreadEvent] = one[0];
  ASSERT_NE(slot<QxThreadCreate>(qx_slot::thread_create)(qxkernel(), words, 0, 0), nullptr);
  int last = -1;
  EXPECT_EQ(qxWait(nullptr, reinterpret_cast<void*>(std::intptr_t{1}), one, &last, kQxWaitAll,
                   nullptr),
            0u);
  EXPECT_EQ(runs.load(), 1);
  slot<QxEventDestroy>(qx_slot::event_destroy)(qxkernel(), one[0]);
  Exported_QXHandle = saved;
}

}  // namespace
}  // namespace qor
