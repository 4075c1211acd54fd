// The component server's own cost: a call that does next to nothing (Echo of the test class),
// made over `qor serve --socket` and made in process through the object layer. The socket
// benchmark reports the added time per call (added_us) beside its own time; both sides must
// give the same answer before anything is timed. Beside it: the same call made by the Python
// client (its median), a call whose argument is 10 MB (over a raw socket and through the
// Python client), and the longest wait of a client's small calls while another client's 26 MB
// request arrives; and the time a client waits for a new Risk instance (its worker process
// started and its run context made). Each figure has its target beside it (target_*).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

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

  std::vector<double> times;
  auto t1 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(s.echo());
    times.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t).count());
  }
  double socket_us =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t1).count() /
      static_cast<double>(state.iterations());
  state.counters["added_us"] = socket_us - local_us;
  std::sort(times.begin(), times.end());
  state.counters["median_us"] = times[times.size() / 2];
  state.counters["p99_us"] = times[times.size() * 99 / 100];
  state.counters["target_median_us"] = 150;
  state.counters["target_p99_us"] = 1000;
}

// New Risk over the socket, then Delete: the time until the client holds the instance.
void BM_NewRisk(benchmark::State& state) {
  OverSocket& s = over_socket();
  if (!s.why.empty()) return state.SkipWithError(s.why.c_str());
  std::vector<double> times;
  for (auto _ : state) {
    qor::CLSCALL made;
    made.cls = "Risk";
    made.method = "New";
    bool ok = false;
    auto t0 = std::chrono::steady_clock::now();
    qor::platform::AnswerView v = s.server.exchange(made, &ok);
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    std::string instance = v.instance.empty() ? v.result : v.instance;
    if (!ok || instance.empty()) return state.SkipWithError("New Risk failed");
    qor::CLSCALL gone;
    gone.instance = instance;
    gone.method = "Delete";
    s.server.exchange(gone);
  }
  std::sort(times.begin(), times.end());
  state.counters["median_ms"] = times[times.size() / 2];
  state.counters["target_ms"] = 50;
}

// A call whose one argument is a 10 MB text, answered with it (RESULT and ARGS): the request
// and the answer cross the server whole, and the worker reads and writes them.
void BM_TenMegabyteArgument(benchmark::State& state) {
  OverSocket& s = over_socket();
  if (!s.why.empty()) return state.SkipWithError(s.why.c_str());
  qor::CLSCALL call = echo_call(s.instance);
  call.args[0].text.assign(10u << 20, 'x');
  bool ok = false;
  if (s.server.exchange(call, &ok).result.size() != call.args[0].text.size() || !ok)
    return state.SkipWithError("the 10 MB argument did not come back whole");
  for (auto _ : state) {
    pf::AnswerView v = s.server.exchange(call, &ok);
    if (!ok || v.result.size() != call.args[0].text.size())
      return state.SkipWithError("a 10 MB call failed while timing");
  }
  state.counters["target_s"] = 0.3;
}

// One client sends a 26 MB request (Echo on its own instance) in pieces as fast as the server
// takes it; meanwhile another client calls Echo on another instance, one call after the other.
// Reported: the longest (max_wait_ms) and median wait of those small calls while the large
// request arrived and was answered.
void BM_WaitBesideLargeRequest(benchmark::State& state) {
  OverSocket& s = over_socket();
  if (!s.why.empty()) return state.SkipWithError(s.why.c_str());
  int other = pf::connect_socket(s.server.path());
  if (other < 0) return state.SkipWithError("no second connection");
  std::string big_frame;
  {
    qor::CLSCALL made = new_call();
    bool ok = false;
    pf::AnswerView v = s.server.exchange(made, &ok);
    std::string big_instance = v.instance.empty() ? v.result : v.instance;
    qor::CLSCALL big = echo_call(big_instance);
    big.args[0].text.assign(26u << 20, 'y');
    big_frame = pf::write_request(big, "", false, false);
  }
  std::string small_frame = pf::write_request(echo_call(s.instance), "", false, false);
  std::vector<double> waits;
  for (auto _ : state) {
    std::atomic<bool> done{false};
    std::thread large([&] {
      std::string frame;
      bool ok = s.server.send_frame(big_frame) && s.server.receive_frame(&frame);
      (void)ok;
      done = true;
    });
    std::string buffer, frame;
    while (!done) {
      auto t0 = std::chrono::steady_clock::now();
      if (!pf::write_frame(other, small_frame) || !pf::read_frame(other, &buffer, &frame)) break;
      waits.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
              .count());
    }
    large.join();
  }
  ::close(other);
  if (waits.empty()) return state.SkipWithError("no small call was made");
  std::sort(waits.begin(), waits.end());
  state.counters["max_wait_ms"] = waits.back();
  state.counters["median_wait_ms"] = waits[waits.size() / 2];
  state.counters["small_calls"] = static_cast<double>(waits.size());
  state.counters["target_max_wait_ms"] = 20;
}

// The Python client (clients/python) making Echo calls on a server of its own over a socket:
// the median time of one call, as the script measures it (python_client_calls.py).
void BM_PythonClientCall(benchmark::State& state) {
  OverSocket& s = over_socket();
  if (!s.why.empty()) return state.SkipWithError(s.why.c_str());
  std::string command = std::string("/usr/bin/python3 ") + QOR_BENCH_SOURCE_DIR +
                        "/python_client_calls.py " + QOR_BENCH_CLIENT_DIR + " " +
                        s.server.path() + " " + s.instance + " 20000";
  double median_us = 0;
  for (auto _ : state) {
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) return state.SkipWithError("python3 cannot be run");
    char answer[64] = {0}, line[128] = {0};
    int got = std::fscanf(p, "%63s %lf %127s", answer, &median_us, line);
    if (::pclose(p) != 0 || got != 3) return state.SkipWithError("the Python client failed");
    if (std::string(answer) != in_process().echo())
      return state.SkipWithError("the Python client's answer differs");
  }
  state.counters["median_us"] = median_us;
  state.counters["target_median_us"] = 150;
}

// The Python client's call whose argument is 10 MB (Echo: RESULT brings the text back, ARGS
// does not), end to end: the request made and sent, the answer received and read. Reported:
// the median and longest of 10 calls after one that warms the processes up.
void BM_PythonClientTenMegabytes(benchmark::State& state) {
  OverSocket& s = over_socket();
  if (!s.why.empty()) return state.SkipWithError(s.why.c_str());
  std::string command = std::string("/usr/bin/python3 ") + QOR_BENCH_SOURCE_DIR +
                        "/python_client_large.py " + QOR_BENCH_CLIENT_DIR + " " + s.server.path() +
                        " " + s.instance + " " + std::to_string(10u << 20);
  double median_s = 0, longest_s = 0;
  for (auto _ : state) {
    if (std::system((command + " 1 >/dev/null").c_str()) != 0)
      return state.SkipWithError("the Python client failed");
    std::FILE* p = ::popen((command + " 10").c_str(), "r");
    if (!p) return state.SkipWithError("python3 cannot be run");
    char same[16] = {0}, unit[8] = {0};
    int got = std::fscanf(p, "%15s %lf %lf %7s", same, &median_s, &longest_s, unit);
    if (::pclose(p) != 0 || got != 4) return state.SkipWithError("the Python client failed");
    if (std::string(same) != "same")
      return state.SkipWithError("the 10 MB text did not come back whole to the Python client");
  }
  state.counters["median_s"] = median_s;
  state.counters["max_s"] = longest_s;
  state.counters["target_s"] = 0.3;
}

}  // namespace

BENCHMARK(BM_PythonClientTenMegabytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_TenMegabyteArgument)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_WaitBesideLargeRequest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PythonClientCall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_NewRisk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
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
