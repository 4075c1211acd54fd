// The pools of environment records and inherit nodes: free lists of the run context that are
// refilled ten at a time from the environment pool.
#include <cstring>

#include "engine/rskcon.h"
#include "records/env_record.h"

namespace qor {
namespace {

constexpr int kRefill = 10;

// The pointers of a record to its own buffers.
void bind_buffers(RSKENV* env) {
  env->file = env->file_buffer;
  env->file_capacity = sizeof env->file_buffer;
  env->key = env->key_buffer;
  env->output_path.text = env->output_path.buffer;
  env->output_path.capacity = sizeof env->output_path.buffer;
}

}  // namespace

RSKENV* take_env_record(RSKCON* con) {
  auto* env = take_context_record<RSKENV>(con, &con->free->environments, con->env_pool, kRefill,
                                          "add elements to a list");
  if (env) bind_buffers(env);
  return env;
}

void give_env_record(RSKCON* con, RSKENV* env) {
  std::memset(static_cast<void*>(env), 0, sizeof *env);
  give_free_record(&con->free->environments, env);
}

int append_inherit_node(RSKCON* con, InheritNode** first, InheritNode** last, RSKENV* env) {
  auto* node = take_context_record<InheritNode>(con, &con->free->inherit_nodes, con->env_pool,
                                                kRefill, "add elements to a list");
  if (!node) return 1;
  node->env = env;
  node->previous = *last;
  if (*last)
    (*last)->next = node;
  else
    *first = node;
  *last = node;
  return 0;
}

void free_inherit_nodes(RSKCON* con, InheritNode** first, InheritNode** last) {
  give_free_list(&con->free->inherit_nodes, *first, *last);
  *first = *last = nullptr;
}

}  // namespace qor
