// The dependency matrix of transformation actions: setting dependencies (flags and used
// marking), the transitive closure in sequence order, and the loop-back found after it.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "records/actions.h"
#include "compiler/dependency_matrix.h"

namespace qor {
namespace {

// n actions, numbered in the order `sequence` gives (matrix indices), with the dependencies
// `edges` (u depends on p) set and the matrix closed.
struct Graph {
  std::vector<RSKACT> acts;
  std::vector<RSKACT*> by_index, ordered;
  std::vector<unsigned char> bits;
  DependencyMatrix m{};

  Graph(int n, const std::vector<int>& sequence, const std::vector<std::pair<int, int>>& edges)
      : acts(n), by_index(n) {
    for (int i = 0; i < n; ++i) {
      std::memset(&acts[i], 0, sizeof(RSKACT));
      acts[i].matrix_index = static_cast<std::uint32_t>(i);
      by_index[i] = &acts[i];
    }
    bits.assign(dependency_matrix_bytes(n) + 1, 0xFF);
    dependency_matrix_init(&m, n ? bits.data() : nullptr, n);
    for (auto [u, p] : edges) rsksdep(&m, &acts[u], &acts[p]);
    for (int i : sequence) {
      ordered.push_back(&acts[i]);
      acts[i].sequence = static_cast<std::int16_t>(ordered.size());
    }
    m.ordered = ordered.data();
    m.numbered = static_cast<std::int32_t>(ordered.size());
    dependency_closure(&m, by_index.data());
  }
  bool bit(int u, int p) const { return dependency_bit(m, u, p); }
};

TEST(DependencyMatrix, ClosureAndLoopbacks) {
  struct Case {
    const char* what;
    int n;
    std::vector<int> sequence;
    std::vector<std::pair<int, int>> edges;
    std::vector<std::pair<int, int>> closed;  // bits the closure must add
    int loopback;                              // matrix index, -1: none
  };
  const Case cases[] = {
      {"chain T1 <- T2 <- T3", 3, {0, 1, 2}, {{1, 0}, {2, 1}}, {{2, 0}}, -1},
      {"chain across row bytes", 10, {9, 8, 0, 1, 2, 3, 4, 5, 6, 7}, {{8, 9}, {0, 8}},
       {{0, 9}}, -1},
      {"T1 and T2 read each other's results; T2 numbered first", 2, {1, 0}, {{0, 1}, {1, 0}},
       {{0, 0}, {1, 1}}, 1},
      {"loop of three behind an independent action", 4, {3, 2, 1, 0},
       {{0, 2}, {1, 0}, {2, 1}}, {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {1, 2}, {2, 0}}, 2},
      {"no actions", 0, {}, {}, {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Graph g(c.n, c.sequence, c.edges);
    for (auto [u, p] : c.edges) EXPECT_TRUE(g.bit(u, p));
    for (auto [u, p] : c.closed) EXPECT_TRUE(g.bit(u, p)) << u << "," << p;
    int set = 0;
    for (int u = 0; u < c.n; ++u)
      for (int p = 0; p < c.n; ++p) set += g.bit(u, p);
    std::vector<std::pair<int, int>> all = c.edges;
    all.insert(all.end(), c.closed.begin(), c.closed.end());
    EXPECT_EQ(set, static_cast<int>(all.size()));
    RSKACT* loop = first_loopback(g.m);
    if (c.loopback < 0) {
      EXPECT_EQ(loop, nullptr);
    } else {
      EXPECT_EQ(loop, &g.acts[c.loopback]);
    }
    // The spare byte past the matrix is never touched.
    if (c.n) {
      EXPECT_EQ(g.bits.back(), 0xFF);
    }
  }
}

TEST(DependencyMatrix, DependencyFlagsAndUsedMarking) {
  Graph g(3, {0, 1, 2}, {});
  g.acts[2].used = 1;
  EXPECT_TRUE(rsksdep(&g.m, &g.acts[2], &g.acts[1]));
  EXPECT_FALSE(rsksdep(&g.m, &g.acts[2], &g.acts[1]));  // already set
  EXPECT_EQ(g.acts[1].used, 1);  // a used consumer makes its producer used
  EXPECT_EQ(g.acts[2].dependency_flags, kHasProducers);
  EXPECT_EQ(g.acts[1].dependency_flags, kHasDependents);

  // An unused consumer leaves its producer alone; a hook takes over the marking.
  struct Hook {
    static void mark(void* context, RSKACT* a) {
      a->used = 1;
      ++*static_cast<int*>(context);
    }
  };
  int calls = 0;
  g.acts[1].used = 0;
  g.acts[0].used = 0;
  rsksdep(&g.m, &g.acts[1], &g.acts[0], Hook::mark, &calls);
  EXPECT_EQ(g.acts[0].used, 0);
  g.acts[1].used = 1;
  std::memset(g.m.bits, 0, dependency_matrix_bytes(3));
  rsksdep(&g.m, &g.acts[1], &g.acts[0], Hook::mark, &calls);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(g.acts[0].used, 1);
}

}  // namespace
}  // namespace qor
