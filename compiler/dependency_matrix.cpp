// Dependency bits between transformation actions, their transitive closure and the loop-back
// check that follows it.
#include "compiler/dependency_matrix.h"

#include <cstring>

#include "records/actions.h"
#include "host/log.h"

namespace qor {

namespace {
// Sets dependency bits in storage supplied by the caller and derives the indirect ones. Direct and
// derived bits both go through rsksdep, so used marks and flags spread the same way in either
// case. The closure and the loop-back search walk m->ordered and do nothing until the caller has
// filled it.
constexpr int kEngineSet = 598;
}  // namespace

const unsigned char kRskrsvBits[8] = {1, 2, 4, 8, 16, 32, 64, 128};

void dependency_matrix_init(DependencyMatrix* m, unsigned char* bits, std::int32_t n) {
  m->n = n > 0 ? n : 0;
  m->stride = (m->n + 7) / 8;
  m->bits = m->n ? bits : nullptr;
  // Clears numbered and ordered as well, so a caller that has already numbered actions must put
  // its count back afterwards.
  m->numbered = 0;
  m->ordered = nullptr;
  if (m->bits) std::memset(m->bits, 0, dependency_matrix_bytes(m->n));
}

bool dependency_bit(const DependencyMatrix& m, std::uint32_t u, std::uint32_t p) {
  if (!m.bits || u >= static_cast<std::uint32_t>(m.n) || p >= static_cast<std::uint32_t>(m.n))
    return false;
  return (m.bits[static_cast<std::size_t>(u) * m.stride + p / 8] & kRskrsvBits[p % 8]) != 0;
}

bool rsksdep(DependencyMatrix* m, RSKACT* u, RSKACT* p, MarkActionUsed mark_used,
             void* context) {
  const std::uint32_t ui = u->matrix_index, pi = p->matrix_index;
  if (!m->bits || ui >= static_cast<std::uint32_t>(m->n) ||
      pi >= static_cast<std::uint32_t>(m->n) || dependency_bit(*m, ui, pi))
    return false;
  if (u->used && !p->used) {
    if (mark_used)
      mark_used(context, p);
    else
      p->used = 1;
  }
  // With stride 2, u = 2 and p = 10 change byte 2 * 2 + 1 = 5 by mask 4.
  m->bits[static_cast<std::size_t>(ui) * m->stride + pi / 8] |= kRskrsvBits[pi % 8];
  u->dependency_flags |= kHasProducers;
  p->dependency_flags |= kHasDependents;
  return true;
}

void dependency_closure(DependencyMatrix* m, RSKACT* const* by_index, MarkActionUsed mark_used,
                        void* context) {
  if (!m->bits || !m->ordered) return;
  for (int s = 0; s < m->numbered; ++s) {
    RSKACT* k = m->ordered[s];
    // Without this flag column ki is empty, so no row could gain anything from k.
    if (!k || !(k->dependency_flags & kHasDependents)) continue;
    const std::uint32_t ki = k->matrix_index;
    for (std::int32_t i = 0; i < m->n; ++i) {
      if (!dependency_bit(*m, i, ki)) continue;
      // Row i takes over row k. If used X needs U and U needs P, the new bit (X, P) marks P used,
      // even when (U, P) was set before U became used.
      for (std::int32_t j = 0; j < m->n; ++j)
        if (dependency_bit(*m, ki, j)) rsksdep(m, by_index[i], by_index[j], mark_used, context);
    }
  }
}

RSKACT* first_loopback(const DependencyMatrix& m) {
  if (!m.bits || !m.ordered) return nullptr;
  for (int s = 0; s < m.numbered; ++s) {
    RSKACT* a = m.ordered[s];
    if (a && dependency_bit(m, a->matrix_index, a->matrix_index)) return a;
  }
  return nullptr;
}

int check_loopbacks(const DependencyMatrix& m) {
  RSKACT* a = first_loopback(m);
  if (!a) return 0;
  const NameHead* name = action_method_name(a);
  xpmlog(kEngineSet, 2228, name ? static_cast<int>(name->length) : 0, name ? name->text : "");
  return 1;
}

}  // namespace qor
