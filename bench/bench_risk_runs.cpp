// A project run made through the Risk component (RunProject over `qor serve --socket`) against
// the same run made by procedure RADA's RUNPROJECT in a fresh `qor` process. The environment
// holds a book of bonds (QOR_BENCH_INSTRUMENTS, default 1000) priced in the base case with a
// current-exposure analysis. Each side opens the environment and runs the project; the qor side
// also starts its process, the server is started once outside the timing. Both runs must
// write the same SUMMARY rows before anything is timed; the counter over_runproject is the
// component's time over the statement's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "host/classes.h"
#include "platform/server/requests.h"
#include "platform/server/server.h"
#include "server_process.h"

namespace {

namespace pf = qor::platform;
namespace fs = std::filesystem;

// An unset variable gives 1000, and text without a leading number gives 0 through atoi. The setup
// and the final counter each read it afresh.
int instrument_count() {
  const char* s = std::getenv("QOR_BENCH_INSTRUMENTS");
  return s ? std::atoi(s) : 1000;
}

// The steps depend on their order: the environment is saved before the method is compiled into it,
// and bondprc exists before the instrument type names it. Maturities cycle through 1 to 10, so the
// pricing loop has uneven lengths: bond 1 has face value 101 and maturity 2, hence pv = 101 *
// exp(-0.06) + 5.05 * (exp(-0.03) + exp(-0.06)), while bond 10 has maturity 1.
std::string setup_program(int instruments) {
  return "libname envlib '.';\n"
         "data envlib.bonds;\n"
         "  length instid $8;\n"
         "  do i = 1 to " +
         std::to_string(instruments) +
         ";\n"
         "    instid = 'B' || put(i, 7.);\n"
         "    holding = 1; facevalue = 100 + i; coupon = 0.05; maturity = 1 + mod(i, 10);\n"
         "    output;\n"
         "  end;\n"
         "  drop i;\n"
         "run;\n"
         "data envlib.market;\n"
         "  rate = 0.03;\n"
         "run;\n"
         "proc rada;\n"
         "  environment new=envlib.benchenv;\n"
         "  environment save;\n"
         "run;\n"
         "proc compile outlib=envlib.benchenv;\n"
         "  method bondprc kind=price;\n"
         "    beginblock main;\n"
         "      pv = facevalue * exp(-rate * maturity);\n"
         "      do t = 1 to maturity;\n"
         "        pv = pv + coupon * facevalue * exp(-rate * t);\n"
         "      end;\n"
         "      _value_ = pv;\n"
         "    endblock;\n"
         "  endmethod;\n"
         "run;\n"
         "proc rada;\n"
         "  environment open=envlib.benchenv;\n"
         "  declare rfvars=(rate num var) instvars=(facevalue num var, coupon num var,\n"
         "                                          maturity num var);\n"
         "  instrument bond variables=(holding facevalue coupon maturity) methods=(price "
         "bondprc);\n"
         "  instdata bonds file=envlib.bonds format=simple type=bond;\n"
         "  sources book bonds;\n"
         "  read sources=book out=book;\n"
         "  marketdata today file=market type=current;\n"
         "  curexposure exposure;\n"
         "  project p portfolio=book analysis=(exposure) data=(today) rundate='15MAR2024'd;\n"
         "  environment save;\n"
         "run;\n";
}

// Both paths are relative, so this must run with the setting's directory as the current one. It
// writes under out/batch, apart from the served run's out/served, so that the two results can be
// compared.
const char kRunProgram[] =
    "libname envlib '.';\n"
    "proc rada;\n"
    "  environment open=envlib.benchenv;\n"
    "  runproject p out=batch outpath='out';\n"
    "run;\n";

int run_qor(const std::string& directory, const char* a1, const char* a2) {
  return qor::bench::run_qor(QOR_BENCH_QOR, directory, a1, a2);
}

using qor::bench::dataset_rows;
using qor::bench::kDocumentStart;

// Arguments are positional and all go as text, in the order listed. The class is left unset
// because the instance selects the target; only the New call names a class.
qor::CLSCALL call_of(const std::string& instance, const char* method,
                     std::initializer_list<std::string> args) {
  qor::CLSCALL call;
  call.instance = instance;
  call.method = method;
  for (const std::string& text : args) {
    qor::CLSARG arg;
    arg.kind = qor::kClsText;
    arg.text = text;
    call.args.push_back(arg);
  }
  return call;
}

// The environment, the server (started in the environment's directory) and one Risk instance.
struct Setting {
  // An empty why means the setup succeeded. Check it before anything else, since after a failed
  // setup the server may be null and the instance empty.
  std::string directory, instance, why;
  std::unique_ptr<qor::bench::ServerProcess> server;

  Setting() {
    // The process id keeps benchmarks running at the same time out of each other's directories.
    directory =
        (fs::temp_directory_path() / ("qor-bench-runs-" + std::to_string(::getpid()))).string();
    fs::create_directories(fs::path(directory) / "out");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the qor process reads it.
    std::ofstream(fs::path(directory) / "setup.qor") << setup_program(instrument_count());
    std::ofstream(fs::path(directory) / "run.qor") << kRunProgram;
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
    // No instance exists yet, so this call is addressed by class name.
    qor::CLSCALL made;
    made.cls = "Risk";
    made.method = "New";
    pf::AnswerView view = server->exchange(made);
    // The new instance's identifier is taken from the instance field, or from the result text when
    // that field is empty.
    instance = view.instance.empty() ? view.result : view.instance;
    if (instance.empty()) why = "New of the Risk class failed (QOR_MODULE_PATH?)";
  }

  ~Setting() {
    // The server works in this directory and has its socket there, so it goes before the files do.
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    server.reset();
    std::error_code ignored;
    fs::remove_all(directory, ignored);
  }

  pf::AnswerView exchange(const qor::CLSCALL& call) { return server->exchange(call); }

  // Opens the environment and runs the project into out/served; true when both succeeded.
  bool served_run() {
    // Built once, on the first call, from that object's directory; this holds because setting()
    // makes the only Setting. The output path is absolute, unlike the batch program's.
    static const std::string run =
        std::string(kDocumentStart) +
        "  <S n=\"PROJECT\"><![CDATA[p]]></S>\n  <S n=\"OUT\"><![CDATA[served]]></S>\n"
        "  <S n=\"OUTPATH\"><![CDATA[" +
        directory + "/out]]></S>\n</L>\n";
    static const std::string none = std::string(kDocumentStart) + "</L>\n";
    const char kSucceeded[] = "<N n=\"status\">0</N>";
    // The environment is reopened on every run, as the batch program does, so that both timings
    // include the opening.
    pf::AnswerView opened = exchange(call_of(instance, "OpenEnvironment", {"BENCHENV"}));
    if (opened.result.find(kSucceeded) == std::string::npos) return false;
    pf::AnswerView ran = exchange(call_of(instance, "RunProject", {run, none}));
    return ran.result.find(kSucceeded) != std::string::npos;
  }

  bool batch_run() { return run_qor(directory, "--generic", "run.qor") == 0; }
};

// Constructed on first use, inside the benchmark, and so after main has set the module path that
// the child processes inherit. Its destructor runs at normal exit.
Setting& setting() {
  static Setting s;
  return s;
}

void BM_RunProjectServedOverRunproject(benchmark::State& state) {
  Setting& s = setting();
  if (!s.why.empty()) return state.SkipWithError(s.why.c_str());
  if (!s.served_run()) return state.SkipWithError("RunProject failed before timing");
  if (!s.batch_run()) return state.SkipWithError("RUNPROJECT failed before timing");
  fs::path out = fs::path(s.directory) / "out";
  std::string served = dataset_rows(out / "served" / "summary.qor7bdat");
  // An empty result is refused first, because two empty results would otherwise count as
  // agreement.
  if (served.empty() || served != dataset_rows(out / "batch" / "summary.qor7bdat"))
    return state.SkipWithError("the two runs wrote different SUMMARY rows");

  double served_seconds = 0, batch_seconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    bool ok = s.served_run();
    auto t1 = std::chrono::steady_clock::now();
    // batch_run stands on the left of && so that it runs even when the served run failed; ok keeps
    // either failure.
    ok = s.batch_run() && ok;
    auto t2 = std::chrono::steady_clock::now();
    if (!ok) return state.SkipWithError("a run failed while timing");
    double served_run = std::chrono::duration<double>(t1 - t0).count();
    served_seconds += served_run;
    batch_seconds += std::chrono::duration<double>(t2 - t1).count();
    // Only the served time becomes the benchmark's reported time. The batch time shows up solely
    // in the ratio: 0.2 s served against 0.8 s batch gives 0.25.
    state.SetIterationTime(served_run);
  }
  state.counters["over_runproject"] = batch_seconds > 0 ? served_seconds / batch_seconds : 0;
  state.counters["instruments"] = instrument_count();
}

}  // namespace

// Manual time makes the library use SetIterationTime's values, and the fixed count bounds the
// number of qor processes started.
BENCHMARK(BM_RunProjectServedOverRunproject)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// A module path already in the environment wins, as setenv is told not to overwrite. With SIGPIPE
// ignored, writing to a server that has gone away returns an error instead of ending the
// benchmark.
int main(int argc, char** argv) {
  ::setenv("QOR_MODULE_PATH", QOR_BENCH_MODULE_PATH, 0);
  ::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
