// The weight of the pages of result graphs: a project run of P/L surfaces of 60 by 40 points
// and P/L curves over twelve cells, with its HTML page open (the run's page, every group of
// every result graph inline), and the index page qor graph draws for the surfaces. Reported
// per page: its bytes, its SVGs and the largest SVG file (counters), and as the benchmark's time
// the seconds headless Chromium takes from the request to the first frame drawn after the
// page has loaded (bench/page_open.py; a page that does not load counts -1). Without Chromium
// only the sizes are reported.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Four desks and three regions: with their totals, 20 groups of each kind.
constexpr char kProgram[] = R"(libname envlib '.';
data work.bonds;
  length instid $8 desk $4 region $4;
  do d = 1 to 4;
    do r = 1 to 3;
      instid = 'B' || put(10 * d + r, 2.);
      desk = 'D' || put(d, 1.);
      region = 'R' || put(r, 1.);
      holding = d + r;
      facevalue = 100 * d;
      maturity = r + 1;
      output;
    end;
  end;
  drop d r;
run;
data envlib.market;
  rate = 0.03; spread = 0.001;
run;
proc rada;
  environment new=envlib.pageenv;
  environment save;
run;
proc compile outlib=envlib.pageenv;
  method zcb kind=price;
    beginblock main;
      _value_ = facevalue * exp(-(rate + spread) * maturity);
    endblock;
  endmethod;
run;
kpw html file='page.html';
proc rada;
  environment open=envlib.pageenv;
  declare rfvars=(rate num var label='Zero rate', spread num var label='Credit spread')
          instvars=(desk char 4 var, region char 4 var, facevalue num var, maturity num var);
  instrument bond variables=(holding desk region facevalue maturity) methods=(price zcb);
  instdata bonds file=work.bonds format=simple type=bond;
  sources bondsrc bonds;
  read sources=bondsrc out=bondbook;
  marketdata today file=envlib.market type=current;
  plcurve pc curves=(rate min=-0.01 max=0.01 n=200 abs, spread min=0 max=0.01 n=50 abs);
  plsurface ps rate (min=-0.01 max=0.01 n=60 abs) * (spread (min=0 max=0.01 n=40 abs));
  crossclass bydr (desk region);
  project p portfolio=bondbook analysis=(pc ps) crossclass=bydr data=(today)
          rundate='15MAR2024'd;
  runproject p out=res;
  environment save;
run;
kpw html close;
)";

// Runs a command in directory with its output sent to out (or discarded); its exit status.
int run(const std::string& directory, const std::vector<std::string>& args,
        const std::string& out = "/dev/null") {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen("/dev/null", "w", stderr))
      ::_exit(126);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

// The run's folder with its two pages, made once; empty when the run or qor graph failed.
struct Pages {
  fs::path dir, run_page, surface_page;
  std::uintmax_t largest_svg = 0;
};
const Pages& pages() {
  static const Pages made = [] {
    Pages p;
    std::string base = (fs::temp_directory_path() / "qorpages-XXXXXX").string();
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back(0);
    if (!::mkdtemp(buf.data())) return p;
    p.dir = buf.data();
    std::ofstream(p.dir / "pages.qor") << kProgram;
    if (run(p.dir, {QOR_BENCH_QOR, "pages.qor"}) != 0 ||
        run(p.dir, {QOR_BENCH_QOR, "graph", "OUT.PLSURF", "--lib", "OUT=pageenv/res", "--out",
                    "graphs"}) != 0)
      return p;
    p.run_page = p.dir / "page.html";
    p.surface_page = p.dir / "graphs" / "OUT_PLSURF" / "index.html";
    for (const auto& e : fs::recursive_directory_iterator(p.dir))
      if (e.path().extension() == ".svg") p.largest_svg = std::max(p.largest_svg, e.file_size());
    return p;
  }();
  return made;
}

// The seconds Chromium takes to open page and draw its first frame; -1 when it cannot.
double open_seconds(const fs::path& page) {
  if (!fs::exists("/usr/bin/chromedriver")) return -1;
  fs::path out = pages().dir / "open.txt";
  if (run(pages().dir, {"/usr/bin/python3", QOR_BENCH_SOURCE_DIR "/page_open.py", page.string()},
          out.string()) != 0)
    return -1;
  double seconds = -1;
  std::sscanf(read_file(out).c_str(), "%lf", &seconds);
  return seconds;
}

void open_page(benchmark::State& state, bool run_page) {
  const Pages& p = pages();
  const fs::path page = run_page ? p.run_page : p.surface_page;
  if (page.empty() || !fs::exists(page)) {
    state.SkipWithError("the run or qor graph failed");
    return;
  }
  const std::string text = read_file(page);
  for (auto _ : state) {
    double seconds = open_seconds(page);
    if (seconds < 0) {
      state.SkipWithError("Chromium cannot open the page");
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
  state.counters["svgs"] = static_cast<double>(count_of(text, "<svg "));
  state.counters["largest_svg_bytes"] = static_cast<double>(p.largest_svg);
}

void BM_RunPageOpen(benchmark::State& state) { open_page(state, true); }
void BM_SurfaceIndexOpen(benchmark::State& state) { open_page(state, false); }
BENCHMARK(BM_RunPageOpen)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SurfaceIndexOpen)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QOR_MODULE_PATH", QOR_BENCH_MODULE_PATH, 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  if (!pages().dir.empty()) fs::remove_all(pages().dir, ec);
  return 0;
}
