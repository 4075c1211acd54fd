// Compiled position filters: a copy of the text, its parse tree from the host's WHERE
// services with every name bound to an input variable's place in the run's instrument
// buffer, and that buffer captured from the execution block; evaluation, freeing, checking.
#include "engine/position_filters.h"

#include <cstring>

#include "engine/filters.h"
#include "engine/linked_list.h"
#include "engine/rskcon.h"
#include "host/pool.h"
#include "host/where.h"
#include "records/execution_block.h"

namespace qor {
namespace {

// Task memory, cleared; null when there is none.
template <class T>
T* take_task(std::size_t size) {
  return static_cast<T*>(xmtaska(size, kPoolCleared));
}

// A NUL-terminated copy of length bytes of text in task memory, or null.
char* copy_text(const char* text, int length) {
  char* copy = take_task<char>(static_cast<std::size_t>(length) + 1);
  if (copy && length) std::memcpy(copy, text, static_cast<std::size_t>(length));
  return copy;
}

// The name resolver of compiling: binds the name to the input variable's offset among the
// run's current instrument variables and records the variable among the filter's bound
// variables.
int resolve(XOWNAME* name, void* context) {
  auto* filter = static_cast<RSKPSF*>(context);
  RSKVAR* var = find_input_variable(filter->con, name->name, name->name_length);
  if (!var) return kXowUnknownName;
  auto* node = take_task<VariableListNode>(sizeof(VariableListNode));
  if (!node) return kXowOutOfMemory;
  node->var = var;
  append_node(filter->bound_head, filter->bound_tail, node);
  ++filter->bound_count;
  describe_input(name, var, var->instvar_offset);
  return 0;
}

// Frees a filter that did not compile, block included; the result given.
int discard(RSKPSF* filter, int result) {
  rskpsfc(filter);
  xmtaskf(filter, sizeof(RSKPSF));
  return result;
}

}  // namespace

int rskpsfo(RSKCON* con, const NameHead* text, RSKPSF** out) {
  *out = nullptr;
  if (!text) return kPositionFilterFailed;
  int length = text->length;
  if (length > kFilterTextMax) {
    report_long_filter(length);
    return kPositionFilterFailed;
  }
  if (length && !text->text) return kPositionFilterFailed;
  auto* filter = take_task<RSKPSF>(sizeof(RSKPSF));
  if (!filter) return kPositionFilterFailed;
  filter->con = con;
  filter->text.text = copy_text(length ? text->text : "", length);
  if (!filter->text.text) return discard(filter, kPositionFilterFailed);
  filter->text.capacity = static_cast<std::uint16_t>(length + 1);
  filter->text.length = static_cast<std::uint16_t>(length);
  int status = xowpars(filter->text.text, length, &filter->tree);
  if (status != 0 && status != kXowEmpty) return discard(filter, kPositionFilterFailed);
  status = xowcusr(filter->tree, &resolve, filter);
  if (status == kXowOutOfMemory) return discard(filter, kPositionFilterFailed);
  if (status != 0) return discard(filter, status);
  if (xowtran(filter->tree) != 0) return discard(filter, kPositionFilterFailed);
  filter->area = con->exec ? con->exec->filter_area : nullptr;
  *out = filter;
  return 0;
}

int rskpsfe(RSKPSF* filter) {
  XOWWORK work{};
  return xoweval(filter->tree, filter->area, &work);
}

void rskpsfc(RSKPSF* filter) {
  if (filter->text.text) xmtaskf(filter->text.text, filter->text.capacity);
  filter->text = NameHead{};
  xowfret(filter->tree);
  filter->tree = nullptr;
  for (VariableListNode* n = filter->bound_head; n;) {
    VariableListNode* next = n->next;
    xmtaskf(n, sizeof(VariableListNode));
    n = next;
  }
  filter->bound_head = filter->bound_tail = nullptr;
  filter->bound_count = 0;
}

int rskpsfv(RSKCON* con, const char* text) {
  if (!text) return kPositionFilterFailed;
  std::size_t length = std::strlen(text);
  if (length > static_cast<std::size_t>(kFilterTextMax)) {
    report_long_filter(static_cast<long>(length));
    return kPositionFilterFailed;
  }
  RSKWHR check{};
  check.text.length = static_cast<std::uint16_t>(length);
  check.text.capacity = static_cast<std::uint16_t>(length + 1);
  check.text.text = copy_text(text, static_cast<int>(length));
  if (!check.text.text) return kPositionFilterFailed;
  int status = rskwhrv(con, &check);
  xmtaskf(check.text.text, check.text.capacity);
  return status != 0 ? kPositionFilterFailed : 0;
}

}  // namespace qor
