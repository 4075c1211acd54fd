// Reading a transaction file back into lists (the list method rsotdft, one sublist per
// instrument) against creating it from its position source through the READ path (rsotdfc),
// both through `qor serve --socket` on one ListMethods instance. The book holds
// QOR_BENCH_INSTRUMENTS bonds (default 100000). Before anything is timed the read-back must
// hold exactly the instruments that the READ reported; the counter over_read is the time per
// instrument of the read-back over that of the READ (target: at most 1.5).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "host/classes.h"
#include "platform/server/requests.h"
#include "platform/server/server.h"
#include "server_process.h"

namespace {

namespace pf = qor::platform;
namespace fs = std::filesystem;

// Read afresh at each call, so the variable must keep its value from the setup to the last check.
int instrument_count() {
  const char* s = std::getenv("QOR_BENCH_INSTRUMENTS");
  return s ? std::atoi(s) : 100000;
}

// Observation i = 12 gets desk A, facevalue 112 and maturity 1 + 2 = 3. The letter B and a
// seven-character number fill the eight characters of instid, so identifiers stay distinct up to
// 9,999,999.
std::string setup_program(int instruments) {
  return "libname envlib '.';\n"
         "data envlib.bonds;\n"
         "  length instid $8 desk $1;\n"
         "  do i = 1 to " +
         std::to_string(instruments) +
         ";\n"
         "    instid = 'B' || put(i, 7.);\n"
         "    if mod(i, 2) = 0 then desk = 'A'; else desk = 'B';\n"
         "    holding = 1; facevalue = 100 + i; coupon = 0.05; maturity = 1 + mod(i, 10);\n"
         "    output;\n"
         "  end;\n"
         "  drop i;\n"
         "run;\n"
         "proc rada;\n"
         "  environment new=envlib.benchenv;\n"
         "  declare instvars=(facevalue num var, coupon num var, maturity num var,\n"
         "                    desk char 1 var);\n"
         "  instrument bond variables=(holding desk facevalue coupon maturity);\n"
         "  instdata bonds file=bonds format=simple type=bond;\n"
         "  sources book bonds;\n"
         "  environment save;\n"
         "run;\n";
}

int run_qor(const std::string& directory, const char* a1, const char* a2) {
  return qor::bench::run_qor(QOR_BENCH_QOR, directory, a1, a2);
}

using qor::bench::kDocumentStart;

qor::CLSARG text_arg(const std::string& text, char kind = qor::kClsText) {
  qor::CLSARG a;
  a.kind = kind;
  a.text = text;
  return a;
}

qor::CLSARG none_arg() { return qor::CLSARG{}; }

qor::CLSARG integer_arg(long value) {
  qor::CLSARG a;
  a.kind = qor::kClsInteger;
  a.integer = value;
  return a;
}

// The number of times needle occurs in text.
std::size_t occurrences(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  // The search resumes after the whole match, so overlapping matches count once. needle must not
  // be empty, or the position would never advance.
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + needle.size()))
    ++n;
  return n;
}

// The counter N of the RESULTS sublist in the list rsotdfc gives back (the instruments the READ
// put into the file); -1 when there is none.
long results_count(const pf::AnswerView& v) {
  // Only the first argument holding a RESULTS sublist is used. The search for N starts at that
  // sublist, so an N earlier in the text is not taken, and strtod stops at the closing tag.
  for (const qor::CLSARG& a : v.args) {
    std::size_t at = a.text.find("<L n=\"RESULTS\">");
    if (at == std::string::npos) continue;
    const std::string item = "<N n=\"N\">";
    at = a.text.find(item, at);
    return at == std::string::npos
               ? -1
               : static_cast<long>(std::strtod(a.text.c_str() + at + item.size(), nullptr));
  }
  return -1;
}

// The state that the check and the timed runs share: one directory, one server process and one
// ListMethods instance. why stays empty only when every step of the constructor succeeded, so it
// must be tested before any other member is used.
struct Setting {
  std::string directory, instance, why;
  std::unique_ptr<qor::bench::ServerProcess> server;
  int made = 0;

  Setting() {
    // The process id keeps the directories of simultaneous runs apart.
    directory =
        (fs::temp_directory_path() / ("qor-bench-tfiles-" + std::to_string(::getpid()))).string();
    fs::create_directories(directory);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before run_qor starts the program that reads it.
    std::ofstream(fs::path(directory) / "setup.qor") << setup_program(instrument_count());
    if (run_qor(directory, "--generic", "setup.qor") != 0) {
      why = "the setup program failed";
      return;
    }
    server = std::make_unique<qor::bench::ServerProcess>(QOR_BENCH_QOR, directory + "/serve.sock",
                                                         directory, true);
    if (!server->connected()) {
      why = "qor serve --socket did not start";
      return;
    }
    qor::CLSCALL call;
    call.cls = "ListMethods";
    call.method = "New";
    pf::AnswerView view = server->exchange(call);
    // The identifier is taken from the instance field, or from the result when that field is
    // empty; exchange sends it with every later call.
    instance = view.instance.empty() ? view.result : view.instance;
    if (instance.empty()) {
      why = "New of the ListMethods class failed (QOR_MODULE_PATH?)";
      return;
    }
    // Opens the environment that the setup program saved, so this has to follow both that run and
    // New.
    if (!succeeded(exchange("rsoenvo", {text_arg("BENCHENV"), none_arg()})))
      why = "the environment cannot be opened";
  }

  ~Setting() {
    // The server goes first, because its socket lies in the directory removed below; left to
    // member destruction, it would outlive the directory.
    server.reset();
    std::error_code ignored;
    fs::remove_all(directory, ignored);
  }

  pf::AnswerView exchange(const char* method, std::vector<qor::CLSARG> args) {
    qor::CLSCALL call;
    call.cls = "ListMethods";
    call.instance = instance;
    call.method = method;
    call.args = std::move(args);
    return server->exchange(call);
  }

  // Both levels must report success: the exchange itself and the status item in the returned list.
  // The item is matched as exact text.
  static bool succeeded(const pf::AnswerView& v) {
    return v.status == 0 && v.result.find("<N n=\"status\">0</N>") != std::string::npos;
  }

  // Creates a new transaction file from the source; its name, or empty when it failed. made_count
  // is the number of instruments the READ reports.
  long made_count = -1;
  // Names run tf1, tf2 and so on, and the number advances even after a failure, so no name is used
  // twice by this instance. made_count is replaced on every call, also when the result is empty.
  std::string create() {
    std::string name = "tf" + std::to_string(++made);
    std::string list = std::string(kDocumentStart) +
                       "  <S n=\"OBJTYPE\"><![CDATA[TFILE]]></S>\n"
                       "  <S n=\"NAME\"><![CDATA[" + name + "]]></S>\n"
                       "  <S n=\"PATH\"><![CDATA[]]></S>\n"
                       "  <S n=\"POSNAME\"><![CDATA[book]]></S>\n</L>\n";
    pf::AnswerView v =
        exchange("rsotdfc", {integer_arg(0), none_arg(), text_arg(list, qor::kClsList)});
    made_count = results_count(v);
    return succeeded(v) ? name : "";
  }

  // Reads a transaction file back; the number of instruments the answer holds (-1: failed).
  long read(const std::string& name) {
    std::string empty = std::string(kDocumentStart) + "</L>\n";
    pf::AnswerView v =
        exchange("rsotdft", {text_arg(name), none_arg(), text_arg(empty, qor::kClsList)});
    if (!succeeded(v)) return -1;
    std::size_t n = 0;
    // One InstID item stands for one instrument, summed over all returned arguments.
    for (const qor::CLSARG& a : v.args) n += occurrences(a.text, "n=\"InstID\"");
    return static_cast<long>(n);
  }

  void remove(const std::string& name) { exchange("rsotdff", {text_arg(name)}); }
};

// Built at the first call and kept until the process exits, when its destructor stops the server
// and deletes the directory.
Setting& setting() {
  static Setting s;
  return s;
}

void BM_TfileReadBackOverRead(benchmark::State& state) {
  Setting& s = setting();
  if (!s.why.empty()) return state.SkipWithError(s.why.c_str());
  std::string name = s.create();
  if (name.empty()) return state.SkipWithError("rsotdfc failed before timing");
  // The READ must first match the requested book size; only then is the file read back and
  // compared with it. Two equally short counts therefore cannot pass.
  if (s.made_count != instrument_count() || s.read(name) != s.made_count)
    return state.SkipWithError("the read-back does not hold the instruments the READ made");
  s.remove(name);

  double create_seconds = 0, read_seconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    std::string made = s.create();
    auto t1 = std::chrono::steady_clock::now();
    // A failed creation gives -1 without a read, which the comparison below turns into an error.
    long read = made.empty() ? -1 : s.read(made);
    auto t2 = std::chrono::steady_clock::now();
    if (read != instrument_count() || s.made_count != read)
      return state.SkipWithError("a call failed while timing");
    // Removal comes after t2, so it counts in neither time, and files do not pile up over the
    // iterations.
    s.remove(made);
    create_seconds += std::chrono::duration<double>(t1 - t0).count();
    read_seconds += std::chrono::duration<double>(t2 - t1).count();
    // Only the read-back is reported as the benchmark's time; creation enters through the printed
    // line and the ratio.
    state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
  }
  // Instruments handled over all iterations: 3 runs of 100000 give 300000, so 0.6 s in total would
  // print as 2 us each.
  double per = static_cast<double>(state.iterations()) * instrument_count();
  std::printf("rsotdfc (READ path): %.3f s, %.3f us per instrument\n", create_seconds,
              create_seconds / per * 1e6);
  std::printf("rsotdft (read back): %.3f s, %.3f us per instrument\n", read_seconds,
              read_seconds / per * 1e6);
  // Both totals cover the same instruments, so their number cancels out: 0.6 s over 0.5 s gives
  // 1.2.
  state.counters["over_read"] = create_seconds > 0 ? read_seconds / create_seconds : 0;
  state.counters["instruments"] = instrument_count();
}

}  // namespace

BENCHMARK(BM_TfileReadBackOverRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The module path is set only if the caller gave none. Ignoring SIGPIPE makes a write to a server
// that has gone return an error instead of ending the process. Both come before the benchmarks,
// whose first use of setting() starts the server.
int main(int argc, char** argv) {
  ::setenv("QOR_MODULE_PATH", QOR_BENCH_MODULE_PATH, 0);
  ::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
