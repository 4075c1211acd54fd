// The pricing workers: std::threads started on demand and kept for the life of the process.
// A pass is published by one word, its number above the count of helpers it asks for. A helper
// it asks for enters the pass through a second word (the pass number, a closed flag and the
// count of helpers in), takes tasks from the pass's atomic counter until none is left, then
// counts itself out; the others sit it out without reading it. Once every task is taken the
// calling task closes the pass and waits only for the helpers that entered it: a helper the
// system has not scheduled yet (the machine busy with other work) holds up no pass, and finds
// the pass closed, or a later pass in the word, when it runs. No helper still reads a pass when
// the next one is published. Idle threads spin only a few microseconds, then sleep on the word
// they wait for: on the futex itself, with no further spinning or yielding. Only the helpers a
// pass asks for are woken, as a tree over their ordinals: the calling task wakes helpers 1 and
// 2, and helper k, once in a generation that asks for it, wakes 2k + 1 and 2k + 2 when the pass
// asks for them, so that waking costs the calling task one call, whatever their number, and a
// pass of few helpers leaves the others asleep.
#include "run/pricing/pricing_workers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace qor {
namespace {

// How long an idle worker spins for the next pass before it sleeps, and the calling task for
// the helpers still in a pass before it sleeps: a few microseconds, so that a worker that has
// nothing to do costs no processor time while the calling task works between two passes.
constexpr auto kSpin = std::chrono::microseconds(4);

// Sleeping on a word and waking its sleepers: straight on the futex where there is one, so that
// a thread that has spun its few microseconds sleeps at once (the standard wait spins and
// yields the processor again first).
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

// Sleepers of a word are told apart by a bit each (a helper's ordinal, the ordinals from 31 on
// sharing bit 31); kEveryone is every sleeper.
constexpr std::uint32_t kEveryone = 0xffffffffu;
std::uint32_t bit_of(int ordinal) { return 1u << std::min(ordinal, 31); }

void sleep_while(std::atomic<std::uint32_t>& word, std::uint32_t value,
                 std::uint32_t bits = kEveryone) {
#if defined(__linux__)
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_BITSET_PRIVATE, value,
            nullptr, nullptr, bits);
#else
  (void)bits;
  word.wait(value, std::memory_order_acquire);
#endif
}

// Wakes up to n sleepers of the word whose bit is among bits.
void wake(std::atomic<std::uint32_t>& word, int n, std::uint32_t bits = kEveryone) {
#if defined(__linux__)
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_BITSET_PRIVATE, n,
            nullptr, nullptr, bits);
#else
  (void)n;
  (void)bits;
  word.notify_all();  // a sleeper not asked for goes back to sleep
#endif
}

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

class PricingWorkers {
 public:
  ~PricingWorkers() {
    {
      std::lock_guard<std::mutex> lock(grow_);
      stop_.store(true, std::memory_order_release);
    }
    generation_.fetch_add(kPass, std::memory_order_seq_cst);
    ring(0);
    // A process that ends from inside a pricing task ends on a worker, which cannot join itself.
    for (std::thread& t : threads_)
      if (t.get_id() == std::this_thread::get_id())
        t.detach();
      else
        t.join();
  }

  void run(int tasks, int threads, PricingTask task, void* argument) {
    if (!begin(tasks, threads, task, argument)) {
      for (int i = 0; i < tasks; ++i) task(argument, i, 0);
      return;
    }
    end();
  }

  // Publishes a pass to the helpers; false when it cannot (the caller runs the tasks itself).
  bool begin(int tasks, int threads, PricingTask task, void* argument) {
    const int helpers = threads - 1;
    // One pass at a time: a pass that finds the workers busy (another run of the process
    // prices at the same time) runs its tasks on its own calling task.
    if (helpers <= 0 || tasks <= 1 || helpers >= static_cast<int>(kPass) ||
        busy_.exchange(true, std::memory_order_acquire))
      return false;
    if (!grow(helpers)) {
      busy_.store(false, std::memory_order_release);
      return false;
    }
    task_ = task;
    argument_ = argument;
    tasks_ = tasks;
    next_.store(0, std::memory_order_relaxed);
    out_.store(0, std::memory_order_relaxed);
    const std::uint64_t number = generation_.load(std::memory_order_relaxed) / kPass + 1;
    entry_.store((number & kNumbers) << 32, std::memory_order_release);
    generation_.store(number * kPass + static_cast<std::uint64_t>(helpers),
                      std::memory_order_seq_cst);
    ring(helpers);
    return true;
  }

  // The calling task takes the tasks that are left, then waits for the helpers in the pass.
  void end() {
    work(0);
    // Every task is taken: no helper enters any more; wait until those in are out.
    const auto entered = static_cast<std::uint32_t>(
        entry_.fetch_or(kClosed, std::memory_order_acq_rel) & (kClosed - 1));
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (std::uint32_t out; (out = out_.load(std::memory_order_acquire)) != entered;) {
      if (std::chrono::steady_clock::now() < until) {
        for (int i = 0; i < 16; ++i) relax();
        continue;
      }
      // A helper that counts itself out after this store sees it and wakes the calling task;
      // one that did before it left out_ other than out.
      waiting_.store(true, std::memory_order_seq_cst);
      out = out_.load(std::memory_order_seq_cst);
      if (out != entered) sleep_while(out_, out);
    }
    waiting_.store(false, std::memory_order_relaxed);
    busy_.store(false, std::memory_order_release);
  }

 private:
  // At least n helper threads; false when they could not be started.
  bool grow(int n) {
    if (static_cast<int>(started_.load(std::memory_order_acquire)) >= n) return true;
    std::lock_guard<std::mutex> lock(grow_);
    try {
      while (static_cast<int>(threads_.size()) < n) {
        // The pass the thread has seen: the one before the pass about to be published, which
        // the thread may start only after.
        const int ordinal = static_cast<int>(threads_.size()) + 1;
        const std::uint64_t seen = generation_.load(std::memory_order_acquire);
        threads_.emplace_back([this, ordinal, seen] { serve(ordinal, seen); });
        started_.store(static_cast<int>(threads_.size()), std::memory_order_release);
      }
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  // Tells the helpers that the generation moved: helpers 1 and 2 wake when the pass asks for
  // them, and wake the others it asks for (pass_on); helpers 0 (the end of the workers): every
  // sleeper wakes.
  void ring(int helpers) {
    if (helpers > 0) return pass_on(0, helpers);
    bell_.fetch_add(1, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) > 0) wake(bell_, std::numeric_limits<int>::max());
  }

  // Helper `ordinal` (0: the calling task), in a generation that asks for `helpers`, wakes its
  // two children in the tree of ordinals when the pass asks for them; they do the same. Every
  // waker moves the bell before it wakes: a sleeper that read the generation before it moved
  // and is not yet asleep finds the bell moved and does not sleep, whichever helper wakes it
  // and however soon after the generation it sees. One asleep is still counted.
  void pass_on(int ordinal, int helpers) {
    const int first = 2 * ordinal + 1;
    if (first > helpers) return;
    bell_.fetch_add(1, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) <= 0) return;
    const std::uint32_t bits = bit_of(first) | (first + 1 <= helpers ? bit_of(first + 1) : 0u);
    // Helpers from 31 on share a bit: every sleeper on it wakes, those not asked sleep again.
    wake(bell_, first + 1 >= 31 ? std::numeric_limits<int>::max() : 2, bits);
  }

  void work(int thread) {
    for (int i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < tasks_;)
      task_(argument_, i, thread);
  }

  // Enters pass `number` unless it is closed or over; whether the helper is in.
  bool enter(std::uint64_t number) {
    std::uint64_t e = entry_.load(std::memory_order_acquire);
    while ((e >> 32) == (number & kNumbers) && !(e & kClosed))
      if (entry_.compare_exchange_weak(e, e + 1, std::memory_order_acq_rel,
                                       std::memory_order_acquire))
        return true;
    return false;
  }

  void serve(int ordinal, std::uint64_t seen) {
    for (;;) {
      std::uint64_t g = generation_.load(std::memory_order_acquire);
      const auto until = std::chrono::steady_clock::now() + kSpin;
      while (g == seen && std::chrono::steady_clock::now() < until) {
        for (int i = 0; i < 64; ++i) relax();
        g = generation_.load(std::memory_order_acquire);
      }
      for (bool slept = false; g == seen;) {
        // A pass published after the count goes up rings the bell for this sleeper (when it
        // asks for it); one published before it shows in the generation read here.
        sleepers_.fetch_add(1, std::memory_order_seq_cst);
        const std::uint32_t bell = bell_.load(std::memory_order_seq_cst);
        g = generation_.load(std::memory_order_seq_cst);
        if (g == seen) {
          sleep_while(bell_, bell, bit_of(ordinal));
          slept = true;
        }
        sleepers_.fetch_sub(1, std::memory_order_seq_cst);
        g = generation_.load(std::memory_order_acquire);
        if (slept && g != seen) wakes_.fetch_add(1, std::memory_order_relaxed);
      }
      seen = g;
      if (stop_.load(std::memory_order_acquire)) return;
      // A pass asks for fewer helpers than there are: the others sit it out. One that asks for
      // this helper has it wake its children in the tree, asleep or not (a helper that spun
      // into the pass was woken by no one, and its children may sleep).
      const int helpers = static_cast<int>(g % kPass);
      if (ordinal > helpers) continue;
      pass_on(ordinal, helpers);
      if (!enter(g / kPass)) continue;
      work(ordinal);
      out_.fetch_add(1, std::memory_order_seq_cst);
      if (waiting_.load(std::memory_order_seq_cst)) wake(out_, 1);
    }
  }

  std::mutex grow_;
  std::vector<std::thread> threads_;
  std::atomic<int> started_{0};
  std::atomic<bool> stop_{false};
  std::atomic<bool> busy_{false};
  // The pass, written by the calling task before it publishes the generation.
  PricingTask task_ = nullptr;
  void* argument_ = nullptr;
  int tasks_ = 0;
  // The pass number times kPass plus the helpers the pass asks for.
  static constexpr std::uint64_t kPass = 1u << 16;
  alignas(64) std::atomic<std::uint64_t> generation_{0};
  alignas(64) std::atomic<int> next_{0};
  alignas(64) std::atomic<std::uint32_t> out_{0};
  std::atomic<bool> waiting_{false};  // the calling task sleeps (or is about to) on out_
  // The word the idle helpers sleep on, moved at every generation, and their count.
  alignas(64) std::atomic<std::uint32_t> bell_{0};
  std::atomic<int> sleepers_{0};

 public:
  // Sleeping helpers woken for a new generation, since the process began.
  std::atomic<long> wakes_{0};

 private:
  // The pass number (high 32 bits), the closed flag and the count of helpers in.
  static constexpr std::uint64_t kClosed = 1u << 31, kNumbers = 0xffffffffu;
  alignas(64) std::atomic<std::uint64_t> entry_{0};
};

PricingWorkers& workers() {
  static PricingWorkers all;
  return all;
}

}  // namespace

void run_pricing_tasks(int tasks, int threads, PricingTask task, void* argument) {
  workers().run(tasks, threads, task, argument);
}

bool begin_pricing_tasks(int tasks, int threads, PricingTask task, void* argument) {
  return workers().begin(tasks, threads, task, argument);
}

void end_pricing_tasks() { workers().end(); }

long pricing_worker_wakes() { return workers().wakes_.load(std::memory_order_relaxed); }

}  // namespace qor
