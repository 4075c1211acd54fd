// Pending failures per kind of operation, consumed one at a time by the services.
#include "platform/library/fault_hooks.h"

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

namespace qor::platform::library {
namespace {

// Each fault kind has two counters: operations still to pass, and failures due after them.
// Services ask take_fault just before the real operation and return an error status when it
// answers true. The write pause is separate, a flag that pause_point polls.
constexpr std::size_t kKinds = static_cast<std::size_t>(Fault::kCount);
std::array<std::atomic<int>, kKinds> pending{};
std::array<std::atomic<int>, kKinds> skipped{};  // operations that pass before the pending failures
std::atomic<bool> pause_writes{false};
std::function<void()> pause_hook;

}  // namespace

void fail_next(Fault fault, int count) {
  skipped[static_cast<int>(fault)] = 0;
  pending[static_cast<int>(fault)] = count;
}

void fail_after(Fault fault, int after, int count) {
  skipped[static_cast<int>(fault)] = after;
  pending[static_cast<int>(fault)] = count;
}

void clear_faults() {
  for (auto& p : pending) p = 0;
  for (auto& p : skipped) p = 0;
  pause_writes = false;
}

bool take_fault(Fault fault) {
  auto& p = pending[static_cast<int>(fault)];
  int n = p.load();
  if (n <= 0) return false;
  auto& skip = skipped[static_cast<int>(fault)];
  // After fail_after(Fault::Write, 2, 1) two calls pass, the third fails and later ones pass. A
  // lost exchange reloads k, so the loop retries with the current count.
  for (int k = skip.load(); k > 0;)
    if (skip.compare_exchange_weak(k, k - 1)) return false;
  while (n > 0)
    if (p.compare_exchange_weak(n, n - 1)) return true;
  return false;
}

void set_write_pause(bool on, std::function<void()> on_pause) {
  // Set before the flag, so a write that sees the pause newly on finds this hook.
  pause_hook = std::move(on_pause);
  pause_writes = on;
}

void pause_point() {
  if (!pause_writes) return;
  if (pause_hook) pause_hook();
  while (pause_writes) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace qor::platform::library
