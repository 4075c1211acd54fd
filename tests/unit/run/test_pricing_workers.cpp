// The pricing workers: every task of a pass runs once, on a thread the pass asked for, passes
// that ask for more or fewer workers follow one another, two passes at once both finish, and
// threads that went to sleep (helpers between passes, the calling task on a slow helper) wake.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "run/pricing/pricing_workers.h"

namespace qor {
namespace {

struct Pass {
  std::vector<std::atomic<int>> runs;
  std::atomic<int> wrong_thread{0};
  int threads;
  Pass(int tasks, int threads) : runs(static_cast<std::size_t>(tasks)), threads(threads) {}
};

void count_task(void* argument, int task, int thread) {
  auto* pass = static_cast<Pass*>(argument);
  pass->runs[static_cast<std::size_t>(task)].fetch_add(1);
  if (thread < 0 || thread >= pass->threads) pass->wrong_thread.fetch_add(1);
}

// The tasks that did not run exactly once, or -1 when a task ran on a thread not asked for.
int missed(Pass& pass) {
  if (pass.wrong_thread.load() != 0) return -1;
  int n = 0;
  for (auto& r : pass.runs) n += r.load() != 1;
  return n;
}

TEST(PricingWorkers, EveryTaskRunsOnceForAnyCountOfThreadsAndTasks) {
  struct Case {
    int tasks, threads;
  };
  // Growing, shrinking and repeated passes; fewer tasks than threads; one thread.
  const Case cases[] = {{1, 4}, {9, 8},  {32, 8}, {5, 2}, {100, 7},
                        {3, 3}, {64, 1}, {40, 8}, {0, 8}, {2, 5}};
  for (int round = 0; round < 200; ++round)
    for (const Case& c : cases) {
      Pass pass(c.tasks, c.threads);
      run_pricing_tasks(c.tasks, c.threads, &count_task, &pass);
      ASSERT_EQ(missed(pass), 0) << c.tasks << " tasks on " << c.threads << " threads";
    }
}

// A task that takes its pass's pause: long enough that the calling task, done with its own
// tasks, sleeps until the helper counts itself out.
struct SlowPass : Pass {
  std::chrono::microseconds pause;
  SlowPass(int tasks, int threads, std::chrono::microseconds pause)
      : Pass(tasks, threads), pause(pause) {}
};

void slow_task(void* argument, int task, int thread) {
  auto* pass = static_cast<SlowPass*>(argument);
  if (pass->pause.count() > 0) std::this_thread::sleep_for(pass->pause);
  count_task(argument, task, thread);
}

TEST(PricingWorkers, ThreadsAsleepWakeForTheNextPassAndTheLastHelper) {
  using std::chrono::microseconds;
  struct Case {
    const char* what;
    int tasks, threads;
    microseconds gap;   // between passes: the helpers have gone to sleep
    microseconds task;  // each task: the calling task sleeps on the helpers still in
    bool split;         // begun, then joined after the gap
  };
  const Case cases[] = {
      {"helpers asleep between passes", 8, 8, microseconds(300), microseconds(0), false},
      {"calling task asleep on slow helpers", 8, 8, microseconds(0), microseconds(400), false},
      {"few tasks, many threads, both asleep", 3, 8, microseconds(200), microseconds(200), false},
      {"a pass joined after the helpers ran it", 16, 4, microseconds(300), microseconds(0), true},
      {"a pass joined while the helpers run it", 16, 4, microseconds(0), microseconds(300), true},
  };
  for (const Case& c : cases)
    for (int round = 0; round < 40; ++round) {
      if (!c.split) std::this_thread::sleep_for(c.gap);
      SlowPass pass(c.tasks, c.threads, c.task);
      if (c.split && begin_pricing_tasks(c.tasks, c.threads, &slow_task, &pass)) {
        std::this_thread::sleep_for(c.gap);
        end_pricing_tasks();
      } else {
        run_pricing_tasks(c.tasks, c.threads, &slow_task, &pass);
      }
      ASSERT_EQ(missed(pass), 0) << c.what << ", round " << round;
    }
}

// A pass whose every task waits until each thread of the pass holds one of its tasks: it ends
// in time only when every helper it asked for woke and joined it.
struct MeetingPass : Pass {
  std::atomic<int> in{0};
  std::chrono::steady_clock::time_point deadline;
  std::atomic<int> late{0};  // tasks that gave up waiting for the others
  MeetingPass(int threads, std::chrono::seconds wait)
      : Pass(threads, threads), deadline(std::chrono::steady_clock::now() + wait) {}
};

void meeting_task(void* argument, int task, int thread) {
  auto* pass = static_cast<MeetingPass*>(argument);
  pass->in.fetch_add(1);
  while (pass->in.load() < pass->threads) {
    if (std::chrono::steady_clock::now() > pass->deadline) {
      pass->late.fetch_add(1);
      break;
    }
    std::this_thread::yield();
  }
  count_task(argument, task, thread);
}

TEST(PricingWorkers, EverySleepingHelperWakesForAPassThatAsksForIt) {
  struct Case {
    const char* what;
    int threads;
    std::chrono::milliseconds gap;  // before the pass: the helpers have gone to sleep
  };
  const Case cases[] = {
      {"all eight threads after a sleep", 8, std::chrono::milliseconds(20)},
      {"three threads after a sleep", 3, std::chrono::milliseconds(20)},
      {"all eight threads again at once", 8, std::chrono::milliseconds(0)},
      {"six threads after a sleep", 6, std::chrono::milliseconds(20)},
  };
  // The wait is a bound on a hang, not a measure of speed: a helper that never wakes leaves
  // the others waiting until it passes.
  for (const Case& c : cases)
    for (int round = 0; round < 20; ++round) {
      std::this_thread::sleep_for(c.gap);
      MeetingPass pass(c.threads, std::chrono::seconds(20));
      run_pricing_tasks(c.threads, c.threads, &meeting_task, &pass);
      ASSERT_EQ(missed(pass), 0) << c.what << ", round " << round;
      ASSERT_EQ(pass.late.load(), 0) << c.what << ", round " << round;
    }
}

TEST(PricingWorkers, APassWakesOnlyTheSleepingHelpersItAsksFor) {
#if !defined(__linux__)
  GTEST_SKIP() << "without a futex every sleeper wakes and looks";
#endif
  // Seven helpers asleep; a pass that asks for fewer wakes those it asks for (each joins it)
  // and leaves the others asleep, whether it asks for the first of the tree or most of it.
  // Helpers from 31 on share one wake bit: a pass that asks for some of them wakes them all,
  // and every helper it asks for still joins it.
  struct Case {
    int threads;  // the calling task and threads - 1 helpers
  } cases[] = {{2}, {3}, {4}, {6}, {8}, {36}};
  for (const Case& c : cases)
    for (int round = 0; round < 5; ++round) {
      const int pool = std::max(8, c.threads + 4);
      Pass all(pool, pool);
      run_pricing_tasks(pool, pool, &count_task, &all);
      ASSERT_EQ(missed(all), 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      const long before = pricing_worker_wakes();
      MeetingPass pass(c.threads, std::chrono::seconds(20));
      run_pricing_tasks(c.threads, c.threads, &meeting_task, &pass);
      ASSERT_EQ(missed(pass), 0) << c.threads;
      ASSERT_EQ(pass.late.load(), 0) << c.threads;
      // Wakes passed on down the tree have had time to reach every helper they would.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      if (c.threads <= 31) {
        EXPECT_EQ(pricing_worker_wakes() - before, c.threads - 1)
            << c.threads << " threads, round " << round;
      }
    }
}

TEST(PricingWorkers, TwoPassesAtOnceBothRunEveryTask) {
  std::vector<std::unique_ptr<Pass>> passes;
  for (int i = 0; i < 2 * 300; ++i) passes.push_back(std::make_unique<Pass>(24, 6));
  auto run = [&](int from) {
    for (int i = from; i < from + 300; ++i)
      run_pricing_tasks(24, 6, &count_task, passes[static_cast<std::size_t>(i)].get());
  };
  std::thread other(run, 300);
  run(0);
  other.join();
  for (auto& pass : passes) ASSERT_EQ(missed(*pass), 0);
}

}  // namespace
}  // namespace qor
