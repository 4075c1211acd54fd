// Test hooks of the library and file services: make the next open, write, delete, rename,
// fileref assignment or positioning (of a utility member or a data set) fail, or pause a catalog
// write inside its transaction, so that recovery paths can be tested.
#pragma once
#include <functional>

namespace qor::platform::library {

enum class Fault { Open, Write, Delete, Rename, Assign, Position, kCount };

// The next count operations of that kind fail with a host I/O status.
void fail_next(Fault fault, int count = 1);
// The next `after` operations of that kind pass, then count of them fail (a failure in the
// middle of a transaction of several writes).
void fail_after(Fault fault, int after, int count = 1);
void clear_faults();
// Consumes one pending failure of that kind; true when the operation must fail.
bool take_fault(Fault fault);

// While on, a catalog entry write stops (sleeps) after its row is written and before the
// transaction commits, so a test can kill the process at that point.
// on_pause, when given, runs once when a write reaches the pause.
void set_write_pause(bool on, std::function<void()> on_pause = {});
// Called by a catalog write at its pause point: stops there while the pause is on.
void pause_point();

}  // namespace qor::platform::library
