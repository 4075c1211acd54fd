// slist documents: writing and reading a document of 10^5 items, beside the XML service
// parsing the same text with no handlers (the parser's own cost).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_util.h"
#include "host/lists.h"
#include "host/slist_documents.h"
#include "host/xml.h"

namespace {

constexpr int kItems = 100000;

// The members are initialised in order, so the pool exists before the constructor makes the list
// in it. The text is written from the finished list, so both reading benchmarks get what createXML
// produced.
struct Fixture {
  qor::SLPOOL* pool = qor::slpool_new(4);
  int id = 0;
  std::string text;
  Fixture() {
    qor::SLIST* list = nullptr;
    id = qor::slnewl(pool, 0, &list);
    // Items alternate in kind: even ones hold a string of 22 characters, odd ones a number, so
    // ITEM0 is text and ITEM3 is about 0.3.
    for (int i = 0; i < kItems; ++i) {
      std::string name = "ITEM" + std::to_string(i);
      int n = static_cast<int>(name.size());
      qor::bench::set_up(i % 2 ? qor::slinsd(list, i * 0.1, name.data(), n, qor::kSlAppend)
                               : qor::slinsc(list, "a value of some length", 22, name.data(), n,
                                             qor::kSlAppend),
                         "an item of the document's list");
    }
    qor::SLXMLDOC doc;
    qor::createXML(doc, 0, nullptr, 0, id);
    text = doc.text;
  }
  ~Fixture() { qor::slpool_free(pool); }
};

// Built on the first call and shared from then on. Each benchmark calls this before its timing
// loop, so the cost of filling the list is not measured.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_WriteDocument(benchmark::State& state) {
  Fixture& f = fixture();
  qor::SLXMLDOC doc;
  for (auto _ : state) {
    int rc = qor::createXML(doc, 0, nullptr, 0, f.id);
    benchmark::DoNotOptimize(rc);
  }
  state.SetBytesProcessed(static_cast<long>(state.iterations()) * static_cast<long>(doc.text.size()));
}

void BM_ReadDocument(benchmark::State& state) {
  Fixture& f = fixture();
  qor::SLIST* list = nullptr;
  // Made once before the loop, so every iteration reads the text into this same list.
  qor::slnewl(f.pool, 0, &list);
  for (auto _ : state) {
    int rc = qor::xml2sl(f.pool, list, f.text.data(), static_cast<int>(f.text.size()), nullptr);
    benchmark::DoNotOptimize(rc);
  }
  state.SetBytesProcessed(static_cast<long>(state.iterations()) * static_cast<long>(f.text.size()));
}

void BM_ParseOnly(benchmark::State& state) {
  Fixture& f = fixture();
  qor::QXXMLHANDLERS none{};
  // One parser serves all the iterations, which keeps making and freeing it outside the measured
  // time.
  qor::QXXMLPARSER* parser = qor::qxxmlnew(&none, nullptr);
  for (auto _ : state) {
    int rc = qor::qxxmlparse(parser, f.text.data(), static_cast<int>(f.text.size()));
    benchmark::DoNotOptimize(rc);
  }
  qor::qxxmlfree(parser);
  state.SetBytesProcessed(static_cast<long>(state.iterations()) * static_cast<long>(f.text.size()));
}

}  // namespace

BENCHMARK(BM_WriteDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
