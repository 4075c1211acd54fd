// Reading a counterparty configuration document of n variables (one type and one data source
// naming all of them), for n from 10^3 to 10^5: into a context without configuration, and into
// one whose configuration already holds a few variables in small tables (an environment that
// merges a saved document). The fitted complexity shows the time linear in n.
#include <benchmark/benchmark.h>

#include <string>

#include "credit/counterparty_config.h"
#include "credit/xml_documents.h"
#include "engine/rskcon.h"
#include "host/pool.h"
#include "support/hash_table.h"

namespace {

using namespace qor;

// Names as users number them: a prefix and a running number.
std::string document(int n) {
  std::string vars, names, mapped;
  for (int i = 1; i <= n; ++i) {
    std::string name = "V" + std::to_string(i);
    vars += "<variable><name>" + name +
            "</name><label><![CDATA[]]></label><type>5</type>"
            "<role>1</role><offset>-1</offset></variable>";
    names += "<name>" + name + "</name>";
    mapped += "<name alias=\"C" + std::to_string(i) + "\">" + name + "</name>";
  }
  std::string count = std::to_string(n);
  return "<cptycon><cptyvars><numcptyvars>" + count + "</numcptyvars>" + vars +
         "</cptyvars><cptytypes><cptytype name=\"T\" numcptyvars=\"" + count + "\"><variables>" +
         names +
         "</variables></cptytype></cptytypes><datasets><dataset name=\"D\" libname=\"work.d\" "
         "memname=\"\" numcptyvars=\"" +
         count + "\" mapping_used=\"1\"><variables>" + mapped +
         "</variables></dataset></datasets><statelength>0</statelength></cptycon>";
}

void read(benchmark::State& state, bool merge) {
  const int n = static_cast<int>(state.range(0));
  const std::string text = document(n);
  RSKCON con{};
  con.catalogue = static_cast<RSKCAT*>(xmtaska(sizeof(RSKCAT), kPoolCleared));
  con.current_catalogue = con.catalogue;
  for (auto _ : state) {
    state.PauseTiming();
    con.env_pool = xmpoolc(1 << 20, 1 << 20, 2);
    con.counterparty = nullptr;
    con.counterparty_marker = 0;
    if (merge) {
      con.counterparty = new_cpty_con(con.env_pool);
      con.counterparty_marker = kCounterpartyMarker;
      con.counterparty->variables = new_hash_table(con.env_pool, 4);
      con.counterparty->types = new_hash_table(con.env_pool, 4);
      con.counterparty->datasets = new_hash_table(con.env_pool, 4);
    }
    xmlconv* b = rskcptyxmlinit(&con);
    state.ResumeTiming();
    int rc = rskcptyxmlparse(b, text.data(), static_cast<int>(text.size()));
    state.PauseTiming();
    if (rc != 0) state.SkipWithError(xmlconv_status(b));
    rskcptyxmlfree(b);
    xmpoold(con.env_pool);
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
}

void BM_ReadConfiguration(benchmark::State& state) { read(state, false); }
void BM_MergeConfiguration(benchmark::State& state) { read(state, true); }

}  // namespace

BENCHMARK(BM_ReadConfiguration)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_MergeConfiguration)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK_MAIN();
