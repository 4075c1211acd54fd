// The named-object table of the host's tasks: each task keeps chains of entries under a kind and
// a name (kind 2: named pointers). An entry records which task owns it now and which owned it
// before, so that services shared among tasks can be lent to a calling task and given back.
#pragma once

namespace qor {

constexpr int kNamedPointer = 2;  // kind of a named pointer
constexpr int kMainTask = 1;      // the number of the main task

struct QORNENT {
  QORNENT* next;      // the next entry of the chain
  int owner_task;     // the task that owns the entry now
  int previous_task;  // the task that owned it before
  void* object;       // what the entry stands for
};

// The calling task's number (kMainTask on the main task).
int xtaskno();
// The first entry of the chain kept under kind and name in the task's table; null when none.
QORNENT* xnamget(int task, int kind, const char* name, int length);
// Appends entry (kept by the caller, which must outlive its place in the table) to the chain under
// kind and name of the task's table, made on first use. 0, or 1 for an invalid argument.
[[nodiscard]] int xnamadd(int task, int kind, const char* name, int length, QORNENT* entry);
// Takes the chain under kind and name out of the task's table: 0 removed, 1 none was there.
[[nodiscard]] int xnamdel(int task, int kind, const char* name, int length);

}  // namespace qor
