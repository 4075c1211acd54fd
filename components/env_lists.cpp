// The inheritance tree and the name list of an environment, as the list methods answer them.
#include "components/env_lists.h"

#include <algorithm>

#include "records/env_record.h"
#include "host/lists.h"
#include "host/log.h"

namespace qor {

std::string env_name(const RSKENV* env) {
  int n = std::clamp<int>(env->catalog_length, 0, static_cast<int>(sizeof env->catalog));
  std::string name(env->catalog, static_cast<std::size_t>(n));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

std::string env_path(const RSKENV* env) {
  if (!env->file) return "";
  std::string path(env->file, static_cast<std::size_t>(env->directory_length));
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

int add_inherit_env(SLPOOL* pool, SLIST* parent, const RSKENV* env) {
  SLIST* node = nullptr;
  SLIST* children = nullptr;
  int node_id = slnewl(pool, 0, &node);
  int children_id = node_id > 0 ? slnewl(pool, 0, &children) : 0;
  if (node_id <= 0 || children_id <= 0) {
    if (node_id > 0) slfree(pool, node_id, kSlWithSublists);
    xpslog("ERROR in creating sublists.");
    return 1;
  }
  std::string text = env_name(env);
  if (text.size() < 8) text.resize(8, ' ');
  text += " in " + env_path(env);
  slinsc(node, text.data(), static_cast<int>(text.size()), "TEXT", 4, kSlAppend);
  slinsl(node, children_id, "CHILDREN", 8, kSlAppend);
  slinsl(parent, node_id, nullptr, 0, kSlAppend);
  for (const InheritNode* n = env->inherit_first; n; n = n->next)
    if (n->env) add_inherit_env(pool, children, n->env);
  return 0;
}

int add_envname(RSKCON* con, const RSKENV* env, SLIST* list, const RSKENV* named) {
  for (const InheritNode* n = env->inherit_first; n; n = n->next)
    if (n->env && add_envname(con, n->env, list) != 0) return 1;
  if (!named) named = env;
  std::string name = env_name(named);
  std::string path = env_path(named);
  return slinsc(list, path.data(), static_cast<int>(path.size()), name.data(),
                static_cast<int>(name.size()), kSlAppend) != 0
             ? 1
             : 0;
}

}  // namespace qor
