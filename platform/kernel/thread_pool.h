// The process's one persistent worker pool and the thread kernel built over it: named pools,
// events, threads (tasks queued on the pool) and the wait of a task for a set of events. The
// kernel's routine table is the handle of the global control block (host/threads.h).
#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace qor::platform::threads {

using Task = void (*)(void* argument);

// Worker threads started once (when the first task is queued) that serve every later task.
// A worker that runs out of work spins for a short while before it sleeps, so that the next
// pricing pass finds it awake.
class WorkerPool {
 public:
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The process's pool, sized by option PAPC (at least 1) when first used.
  static WorkerPool& process();

  void submit(Task task, void* argument);
  // Runs one queued task on the calling thread; false when the queue is empty.
  bool run_one();
  int threads() const { return size_; }

 private:
  struct Job {
    Task task;
    void* argument;
  };
  bool pop(Job* job);
  void serve();
  void start_threads();

  const int size_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  std::atomic<int> queued_{0};
  int sleeping_ = 0;
  bool stop_ = false;
  std::once_flag started_;
  std::vector<std::thread> threads_;
};

}  // namespace qor::platform::threads
