// The component server's own cost: a call that does next to nothing (Echo of the test class),
// made over `qor serve --socket` and made in process through the object layer. The socket
// benchmark reports the added time per call (added_us) beside its own time; both sides must
// give the same answer before anything is timed.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/classes.h"
#include "platform/objects/object_monitor.h"
#include "platform/server/requests.h"
#include "platform/server/server.h"
#include "server_process.h"

namespace {

namespace pf = qor::platform;

qor::CLSCALL echo_call(const std::string& instance) {
  qor::CLSCALL call;
  call.instance = instance;
  call.method = "Echo";
  qor::CLSARG arg;
  arg.kind = qor::kClsText;
  arg.text = "x";
  call.args.push_back(arg);
  return call;
}

qor::CLSCALL new_call() {
  qor::CLSCALL call;
  call.cls = "Test";
  call.method = "New";
  return call;
}

// The in-process side: one instance of the test class; the result of one Echo.
struct InProcess {
  std::string instance;
  bool ready = false;
  InProcess() {
    qor::CLSCALL made = new_call();
    ready = pf::object_monitor().call(made) == pf::kCallAnswered && made.status == 0;
    instance = made.made;
  }
  std::string echo() {
    qor::CLSCALL call = echo_call(instance);
    pf::object_monitor().call(call);
    return call.result;
  }
};

// The server side: `qor serve --socket` started once for the run (and ended with it), a
// connection and an instance of the test class in its worker.
struct OverSocket {
  qor::bench::ServerProcess server{QOR_BENCH_QOR,
                                   "/tmp/qor-bench-" + std::to_string(::getpid()) + ".sock"};
  std::string instance, why;

  OverSocket() {
    if (!server.connected()) {
      why = "qor serve --socket did not start";
      return;
    }
    bool ok = false;
    qor::platform::AnswerView made = server.exchange(new_call(), &ok);
    instance = made.instance.empty() ? made.result : made.instance;
    if (!ok || instance.empty()) why = "New over the socket failed";
  }
  std::string echo() { return server.exchange(echo_call(instance)).result; }
};

InProcess& in_process() {
  static InProcess p;
  return p;
}

OverSocket& over_socket() {
  static OverSocket s;
  return s;
}

void BM_CallInProcess(benchmark::State& state) {
  InProcess& p = in_process();
  if (!p.ready) return state.SkipWithError("New of the test class failed (QOR_MODULE_PATH?)");
  for (auto _ : state) benchmark::DoNotOptimize(p.echo());
}

void BM_CallOverSocket(benchmark::State& state) {
  InProcess& p = in_process();
  OverSocket& s = over_socket();
  if (!p.ready) return state.SkipWithError("New of the test class failed (QOR_MODULE_PATH?)");
  if (!s.why.empty()) return state.SkipWithError(s.why.c_str());
  std::string local = p.echo(), remote = s.echo();
  if (local != remote || local.empty())
    return state.SkipWithError("the socket and in-process answers differ");

  // The in-process time per call, measured here so the added cost is in one report line.
  constexpr int kLocalCalls = 2000;
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kLocalCalls; ++i) benchmark::DoNotOptimize(p.echo());
  double local_us =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() /
      kLocalCalls;

  auto t1 = std::chrono::steady_clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(s.echo());
  double socket_us =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t1).count() /
      static_cast<double>(state.iterations());
  state.counters["added_us"] = socket_us - local_us;
}

}  // namespace

BENCHMARK(BM_CallInProcess)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CallOverSocket)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  ::setenv("QOR_MODULE_PATH", QOR_BENCH_MODULE_PATH, 0);
  ::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
