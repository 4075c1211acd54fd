// The function libraries of a compile session: the catalogs of the environments in the run
// context's flattened inherit list, as descriptors {length, length, "LIBREF.CATALOG"} that the
// host compiler searches for compiled subroutines.
#include <cstring>

#include "records/rskcmp.h"
#include "engine/rskcon.h"
#include "records/env_record.h"

namespace qor {

int rskxcmp_liblist(RSKCON* con, QORPOOL* pool, std::int32_t* memory_count) {
  if (con->function_libraries.descriptors) return 0;
  int count = 0;
  for (auto* n = static_cast<InheritNode*>(con->inherit_head); n; n = n->next) ++count;
  if (count == 0) {
    con->function_libraries.count = 0;
    return 0;
  }
  std::size_t size = (sizeof(CMPTEXT*) + sizeof(CMPTEXT)) * count;
  auto* pointers = static_cast<CMPTEXT**>(pool->allocate(pool, size, kPoolCleared));
  if (!pointers) {
    report_alloc_failure(con, size, "loading libraries");
    return 1;
  }
  if (memory_count) *memory_count += static_cast<std::int32_t>(2 * sizeof(void*) * count);
  auto* texts = reinterpret_cast<CMPTEXT*>(pointers + count);
  int i = 0;
  for (auto* n = static_cast<InheritNode*>(con->inherit_head); n; n = n->next, ++i) {
    auto length = static_cast<std::uint16_t>(n->env ? n->env->key_length : 0);
    texts[i] = CMPTEXT{length, length, n->env ? n->env->key : nullptr};
    pointers[i] = &texts[i];
  }
  con->function_libraries.descriptors = reinterpret_cast<void**>(pointers);
  con->function_libraries.count = count;
  con->function_libraries.pool = pool;
  return 0;
}

}  // namespace qor
