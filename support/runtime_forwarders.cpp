// The module anchors and connect hook, and the forwarders into the thread kernel, toolkit
// objects and host objects.
#include "support/runtime.h"

namespace qor {

// Keeps the global block, the process block and the kernel handle in three globals that
// module_connect fills, and passes calls on through function pointers. qxWait reads the kernel
// handle, so without an explicit task it can find one only after module_connect has run. The
// message and status forwarders work from the object passed in, and wobmth walks a class chain.
QORGCB* v_global_gcb_anchor = nullptr;
QORPIDB* v_global_pidb_anchor = nullptr;
QXKERNEL* Exported_QXHandle = nullptr;

void module_connect(QORGCB* gcb, QORPIDB* pidb) {
  v_global_gcb_anchor = gcb;
  v_global_pidb_anchor = pidb;
  himodcn();
  Exported_QXHandle = gcb ? gcb->qx_handle : nullptr;
}

void himodcn() {}

int bogus() { return 1; }

std::uint32_t qxWait(QXTASK* task, void* w1, void* w2, void* w3, unsigned char flag, void* w4) {
  auto* kernel = Exported_QXHandle;
  // The kernel handle itself may stand in for a task; like null, it means the current task, else
  // the kernel's default one.
  if (!task || reinterpret_cast<void*>(task) == reinterpret_cast<void*>(kernel)) {
    task = nullptr;
    if (kernel) {
      if (kernel->current_task) task = kernel->current_task(kernel);
      if (!task) task = kernel->default_task;
    }
  }
  if (!task || !task->wait) return kStatusNoTask;
  return task->wait(task, w1, w2, w3, flag, w4);
}

int qxlMessageToBuf(QXTOOLKIT* obj, void* a1, void* a2, void* a3, void* a4, void* a5, ...) {
  std::va_list ap;
  va_start(ap, a5);
  // The routine gets a pointer to the va_list, so va_end must wait until it has returned.
  int rc = obj->message_to_buf(obj, a1, a2, a3, a4, a5, &ap);
  va_end(ap);
  return rc;
}

int qxlMessageToJnl(QXTOOLKIT* obj, void* a1, void* a2, void* a3, ...) {
  std::va_list ap;
  va_start(ap, a3);
  int rc = obj->message_to_jnl(obj, a1, a2, a3, &ap);
  va_end(ap);
  return rc;
}

int qxlStatusToBuf(QXTOOLKIT* obj, void* a1, void* a2, void* a3, void* a4, ...) {
  std::va_list ap;
  va_start(ap, a4);
  int rc = obj->status_to_buf(obj, a1, a2, a3, a4, &ap);
  va_end(ap);
  return rc;
}

int qxlStatusToJnl(QXTOOLKIT* obj, void* a1, void* a2, ...) {
  std::va_list ap;
  va_start(ap, a2);
  int rc = obj->status_to_jnl(obj, a1, a2, &ap);
  va_end(ap);
  return rc;
}

std::uint32_t wobmth(WOBOBJECT* object, WOBCLASS* cls, int method, int argc, void** argv) {
  if (!cls && object) cls = object->cls;
  for (; cls; cls = cls->parent) {
    if (!cls->table) continue;
    // The mask picks the chain: with mask 7, methods 10 and 18 share bucket 2 and the number tells
    // them apart.
    for (WOBENTRY* e = cls->table[static_cast<unsigned>(method) & cls->mask]; e; e = e->next)
      if (e->number == method)
        return e->desc->routine(object, e->data, e->desc->word, argc, argv);
  }
  return kStatusNoMethod;
}

}  // namespace qor
