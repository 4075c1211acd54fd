// The dependency matrix of a run's transformation actions: bit (u, p) is set when action u
// depends on action p (p writes a variable u reads). Rows are ceil(n/8) bytes; within a row the
// bit of column p is kRskrsvBits[p % 8] in byte p / 8 (least significant bit first). The matrix
// is closed transitively, after which an action whose own bit is set depends on itself: a
// loop-back.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qor {

struct RSKACT;

extern const unsigned char kRskrsvBits[8];

struct DependencyMatrix {
  unsigned char* bits;   // n rows of `stride` bytes; null when there are no actions
  std::int32_t n;        // transformation actions (rows and columns)
  std::int32_t stride;   // bytes per row
  std::int32_t numbered; // actions that have a sequence number
  RSKACT** ordered;      // the numbered actions by sequence number minus 1
};

// Bytes of the matrix over n actions.
inline std::size_t dependency_matrix_bytes(std::int32_t n) {
  const std::size_t stride = (static_cast<std::size_t>(n) + 7) / 8;
  return stride * static_cast<std::size_t>(n);
}

// Points the record at `bits` (dependency_matrix_bytes(n) of them, cleared here) for n actions.
void dependency_matrix_init(DependencyMatrix* m, unsigned char* bits, std::int32_t n);

bool dependency_bit(const DependencyMatrix& m, std::uint32_t u, std::uint32_t p);

// Called when an action that a used action depends on must become used too.
using MarkActionUsed = void (*)(void* context, RSKACT* action);

// Records that action u depends on action p. When the bit is new: a used u makes an unused p
// used (through mark_used when given, else by setting its used byte), u is flagged as having
// producers and p as having dependents. Returns true when the bit was new.
bool rsksdep(DependencyMatrix* m, RSKACT* u, RSKACT* p, MarkActionUsed mark_used = nullptr,
             void* context = nullptr);

// Closes the matrix transitively (Warshall, the intermediate action outermost and taken in
// sequence order; only actions that others depend on are intermediates). `by_index` holds the
// n actions by matrix index.
void dependency_closure(DependencyMatrix* m, RSKACT* const* by_index,
                        MarkActionUsed mark_used = nullptr, void* context = nullptr);

// The first numbered action, in sequence order, that depends on itself; null when none does.
RSKACT* first_loopback(const DependencyMatrix& m);

// Reports a loop-back (598/2228 naming the action) and returns 1; 0 when there is none.
[[nodiscard]] int check_loopbacks(const DependencyMatrix& m);

}  // namespace qor
