// A graph over many BY groups, moved through every group as `qor graph` does (BYGROUP 1 ... n,
// each extracting the group's curve), against one sequential read of the same data set. The
// curve has 40,000 groups (200 desks times 200 regions) of 5 observations each.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "bench/bench_util.h"
#include "graphs/graph_actions.h"
#include "graphs/graph_extract.h"
#include "graphs/graph_instance.h"
#include "graphs/graph_lists.h"
#include "host/lists.h"
#include "platform/kernel/log_sink.h"
#include "platform/program/driver.h"

namespace qor {
namespace {

constexpr int kDesks = 200, kRegions = 200, kPoints = 5;

bool make_data() {
  static const bool made = bench::run_program_quietly(
      "data manygrp; length desk $ 8; do d = 1 to 200; desk = 'D' || put(d, z3.);"
      " do region = 1 to 200; do factor1 = 1 to 5;"
      " pl = d * factor1 + region; output; end; end; end; drop d; run;");
  return made;
}

SLIST* descriptions(SLPOOL* pool, std::initializer_list<const char*> names) {
  SLIST* list = nullptr;
  slnewl(pool, kGraphListAttributes, &list);
  for (const char* name : names) {
    bool character = name[0] == '$';
    const char* n = character ? name + 1 : name;
    SLIST* d = rskg_new_sublist(pool, list, n);
    bench::set_up(slinsc(d, n, static_cast<int>(std::strlen(n)), "NAME", -1, kSlAppend),
                  "a description's NAME");
    bench::set_up(slinsc(d, character ? "C" : "N", 1, "TYPE", -1, kSlAppend),
                  "a description's TYPE");
  }
  return list;
}

// Opens the curve and moves to every group; the sum of the amounts of all groups (-1 when the
// graph cannot be opened or a group cannot be reached). The seconds the moves took (after the
// open) are added to *moving.
double graph_sum(SLPOOL* pool, double* moving) {
  RSKGRAF* g = nullptr;
  if (rskgint(pool, &g) != 0) return -1;
  RSKGNAME member{};
  std::memset(member.name, ' ', sizeof member.name);
  std::memcpy(member.name, "MANYGRP", 7);
  member.length = 7;
  RSKGLABEL label{};
  std::memset(label.text, ' ', sizeof label.text);
  double sum = -1;
  if (rskgopn(pool, 1, g, "WORK    ", &member, &label, descriptions(pool, {"FACTOR1", "PL"}),
              descriptions(pool, {}), descriptions(pool, {"$DESK", "REGION"}), 1,
              "EUR     ") == 0) {
    sum = 0;
    auto started = std::chrono::steady_clock::now();
    char text[200];
    RSKGMSG rec{static_cast<short>(sizeof text), 0, text};
    bool complete = true;
    for (int k = 1; complete && k <= g->keys->ngroups; ++k) {
      complete = rskgupd(pool, 0, g, "BYGROUP", 7, k, 0, &rec) == 0;
      // Every coordinate of a group holds its amount: one without is a wrong answer.
      for (int r = 1, n = slnitm(g->coords); complete && r <= n; ++r) {
        double pl = 0;
        complete = slgnd(rskg_sublist_at(g->coords, r), "PL", -1, &pl, 0) == 0;
        sum += pl;
      }
    }
    if (!complete) sum = -1;
    *moving += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  }
  rskgtrm(pool, g);
  return sum;
}

void BM_GraphThroughEveryGroup(benchmark::State& state) {
  if (!make_data()) {
    state.SkipWithError("the data set was not written");
    return;
  }
  SLPOOL* pool = slpool_new(16);
  double graph_seconds = 0, plain_seconds = 0, moving = 0;
  bench::time_against_plain_read(
      state, [&] { return graph_sum(pool, &moving); }, "WORK", "manygrp", "pl", &graph_seconds,
      &plain_seconds);
  slpool_free(pool);
  state.counters["groups"] = kDesks * kRegions;
  // The moves alone, per 1000 groups: the open reads the data once and is counted apart.
  double runs = state.iterations() ? static_cast<double>(state.iterations()) : 1;
  state.counters["open_ms"] = (graph_seconds - moving) * 1000 / runs;
  state.counters["moves_ms_per_1000_groups"] = moving * 1000 / runs / (kDesks * kRegions / 1000.0);
  state.counters["over_plain_read"] = plain_seconds > 0 ? graph_seconds / plain_seconds : 0;
}
BENCHMARK(BM_GraphThroughEveryGroup)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace qor
BENCHMARK_MAIN();
