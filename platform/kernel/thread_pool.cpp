// The persistent worker pool and the thread kernel's routines over it. A kernel thread is a
// task on the pool: its start routine runs on a worker (or on a task that waits and helps),
// then its event is signalled. Waits for all of a set of events run queued tasks while they
// wait, so a pass never deadlocks on a pool smaller than its thread count.
#include "platform/kernel/thread_pool.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "host/options.h"
#include "host/threads.h"

namespace qor::platform::threads {
namespace {

// How long an idle worker (or a waiting task) spins before it sleeps.
constexpr auto kSpin = std::chrono::microseconds(200);

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

int process_size() {
  long papc = 0;
  if (xoptigt("PAPC", &papc) != 0 || papc < 1)
    papc = static_cast<long>(std::max(1u, std::thread::hardware_concurrency()));
  return static_cast<int>(std::min<long>(papc, 1024));
}

}  // namespace

WorkerPool::WorkerPool(int threads) : size_(std::max(threads, 1)) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

WorkerPool& WorkerPool::process() {
  static WorkerPool pool(process_size());
  return pool;
}

void WorkerPool::start_threads() {
  std::lock_guard<std::mutex> lock(mutex_);
  threads_.reserve(static_cast<std::size_t>(size_));
  for (int i = 0; i < size_; ++i) threads_.emplace_back([this] { serve(); });
}

void WorkerPool::submit(Task task, void* argument) {
  std::call_once(started_, [this] { start_threads(); });
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back({task, argument});
    queued_.fetch_add(1, std::memory_order_release);
    wake = sleeping_ > 0;
  }
  if (wake) wake_.notify_one();
}

bool WorkerPool::pop(Job* job) {
  if (queued_.load(std::memory_order_acquire) == 0) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (queue_.empty()) return false;
  *job = queue_.front();
  queue_.pop_front();
  queued_.fetch_sub(1, std::memory_order_relaxed);
  return true;
}

bool WorkerPool::run_one() {
  Job job{};
  if (!pop(&job)) return false;
  job.task(job.argument);
  return true;
}

void WorkerPool::serve() {
  for (;;) {
    Job job{};
    if (pop(&job)) {
      job.task(job.argument);
      continue;
    }
    const auto until = std::chrono::steady_clock::now() + kSpin;
    while (queued_.load(std::memory_order_acquire) == 0 &&
           std::chrono::steady_clock::now() < until)
      for (int i = 0; i < 64; ++i) relax();
    if (queued_.load(std::memory_order_acquire) != 0) continue;
    std::unique_lock<std::mutex> lock(mutex_);
    ++sleeping_;
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    --sleeping_;
    if (stop_ && queue_.empty()) return;
  }
}

}  // namespace qor::platform::threads

namespace qor {

// An event: signalled once; a waiter sleeps on the kernel's condition when it has nothing to
// run.
struct QXEVENT {
  std::atomic<int> signalled{0};
};

namespace {

using platform::threads::WorkerPool;

std::mutex g_signal_mutex;
std::condition_variable g_signalled;

void signal(QXEVENT* event) {
  if (!event) return;
  event->signalled.store(1, std::memory_order_release);
  std::lock_guard<std::mutex> lock(g_signal_mutex);
  g_signalled.notify_all();
}

// A named pool: its blocks are released together when it is destroyed. The header is what
// callers hold; reserved[0] leads back to the pool.
struct NamedPool {
  QXPOOL header{};
  std::string name;
  std::mutex mutex;
  std::vector<std::unique_ptr<unsigned char[]>> blocks;
};

void pool_destroy(QXPOOL* pool) {
  if (pool) std::unique_ptr<NamedPool> owned(static_cast<NamedPool*>(pool->reserved[0]));
}

void* pool_allocate(QXPOOL* pool, std::size_t size, int) {
  auto* p = pool ? static_cast<NamedPool*>(pool->reserved[0]) : nullptr;
  if (!p) return nullptr;
  std::unique_ptr<unsigned char[]> block;
  try {
    block = std::make_unique<unsigned char[]>(size ? size : 1);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(p->mutex);
  p->blocks.push_back(std::move(block));
  return p->blocks.back().get();
}

QXPOOL* pool_create(QXKERNEL*, void*, int, const char* name) {
  auto p = std::make_unique<NamedPool>();
  p->name = name ? name : "";
  p->header.reserved[0] = p.get();
  p->header.destroy = &pool_destroy;
  p->header.allocate = &pool_allocate;
  return &p.release()->header;
}

QXEVENT* event_create(QXKERNEL*, void*, int, int) {
  return std::make_unique<QXEVENT>().release();
}

void event_destroy(QXKERNEL*, QXEVENT* event) { std::unique_ptr<QXEVENT> owned(event); }

// A kernel thread as a task of the pool.
struct ThreadJob {
  QxStartRoutine start;
  void* record;
  QXEVENT* event;
};

void run_thread(void* argument) {
  std::unique_ptr<ThreadJob> job(static_cast<ThreadJob*>(argument));
  if (job->start) job->start(job->record);
  signal(job->event);
}

QXTHREAD* thread_create(QXKERNEL*, void* attributes, int, int) {
  auto* words = static_cast<void**>(attributes);
  if (!words || !words[kQxThreadStart]) return nullptr;
  auto job = std::make_unique<ThreadJob>();
  job->start = reinterpret_cast<QxStartRoutine>(words[kQxThreadStart]);
  job->record = words[kQxThreadRecord];
  job->event = static_cast<QXEVENT*>(words[kQxThreadEvent]);
  auto* handle = reinterpret_cast<QXTHREAD*>(job.get());
  WorkerPool::process().submit(&run_thread, job.release());
  return handle;
}

bool all_signalled(QXEVENT* const* events, long n, int* last) {
  for (long i = 0; i < n; ++i) {
    if (!events[i] || !events[i]->signalled.load(std::memory_order_acquire)) return false;
    if (last) *last = static_cast<int>(i);
  }
  return true;
}

// Waits until every event of the table is signalled, running queued tasks meanwhile.
std::uint32_t task_wait(QXTASK*, void* count, void* table, void* last, unsigned char flag,
                        void*) {
  if (flag != kQxWaitAll || !table) return 1;
  const long n = static_cast<long>(reinterpret_cast<std::intptr_t>(count));
  auto* const* events = static_cast<QXEVENT* const*>(table);
  int* index = static_cast<int*>(last);
  WorkerPool& pool = WorkerPool::process();
  for (;;) {
    if (all_signalled(events, n, index)) return 0;
    if (pool.run_one()) continue;
    const auto until = std::chrono::steady_clock::now() + platform::threads::kSpin;
    bool done = false;
    while (!(done = all_signalled(events, n, index)) && std::chrono::steady_clock::now() < until)
      for (int i = 0; i < 64; ++i) platform::threads::relax();
    if (done) return 0;
    std::unique_lock<std::mutex> lock(g_signal_mutex);
    g_signalled.wait_for(lock, std::chrono::milliseconds(1),
                         [&] { return all_signalled(events, n, index); });
  }
}

QXTASK g_task{&task_wait};

QXTASK* current_task(QXKERNEL*) { return &g_task; }

void* const* routine_table() {
  static void* table[qx_slot::slot_count] = {};
  table[qx_slot::event_create] = reinterpret_cast<void*>(&event_create);
  table[qx_slot::event_destroy] = reinterpret_cast<void*>(&event_destroy);
  table[qx_slot::pool_create] = reinterpret_cast<void*>(&pool_create);
  table[qx_slot::thread_create] = reinterpret_cast<void*>(&thread_create);
  table[qx_slot::current_task] = reinterpret_cast<void*>(&current_task);
  return table;
}

}  // namespace

QXKERNEL* qxkernel() {
  static QXKERNEL kernel{routine_table(), &current_task, &g_task};
  return &kernel;
}

}  // namespace qor
