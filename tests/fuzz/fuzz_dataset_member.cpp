// Fuzz driver for the data set member reader: for a bounded time, writes mutated member files
// (built from valid members of several layouts and the program tests' members) into a
// library and reads them every way a procedure does: descriptors, every row, random access,
// and now and then through PROC SQL's table. Usage: fuzz_dataset_member [seconds] [seed]
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/dataset.h"
#include "platform/data/dataset_file.h"
#include "platform/library/librefs.h"
#include "platform/sql/sql_engine.h"
#include "tests/fuzz/fuzz_util.h"

using namespace qor;
using platform::data::Column;
using platform::data::Header;

namespace {

std::string valid_member(int numbers, int texts, int rows, std::mt19937& rng) {
  Header h;
  for (int i = 0; i < numbers + texts; ++i) {
    Column c;
    c.name = (i < numbers ? "n" : "c") + std::to_string(i);
    c.type = i < numbers ? kXoNumeric : kXoCharacter;
    c.length = i < numbers ? 8 : 1 + static_cast<int>(rng() % 20);
    c.label = i % 2 ? "a label" : "";
    c.format = i % 3 == 0 ? "BEST" : "";
    c.format_width = 12;
    h.columns.push_back(c);
  }
  h.row_length = platform::data::layout_columns(&h.columns);
  h.observations = rows;
  std::vector<unsigned char> b = platform::data::encode_header(h);
  std::string s(b.begin(), b.end());
  for (int i = 0; i < rows * h.row_length; ++i) s.push_back(static_cast<char>(rng()));
  return s;
}

std::vector<std::string> corpus(std::mt19937& rng) {
  std::vector<std::string> c = {valid_member(0, 0, 3, rng), valid_member(1, 0, 1, rng),
                                valid_member(2, 2, 5, rng), valid_member(0, 3, 2, rng),
                                valid_member(5, 1, 0, rng)};
  std::error_code ec;
  for (const char* folder : {"tests/programs/data", "tests/fixtures/members"}) {
    std::filesystem::path dir = std::filesystem::path(QOR_SOURCE_DIR) / folder;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
      if (e.path().extension() != ".qor7bdat" || e.file_size(ec) > (1 << 16)) continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      c.push_back(ss.str());
    }
  }
  return c;
}

XOOPENREQ request(const char* member) {
  XOOPENREQ r;
  std::memset(&r, 0, sizeof r);
  std::memset(r.libref, ' ', sizeof r.libref);
  std::memcpy(r.libref, "FZ", 2);
  std::memcpy(r.member, member, std::strlen(member));
  r.member_length = static_cast<int>(std::strlen(member));
  std::memset(r.memtype, ' ', sizeof r.memtype);
  r.mode = kXoModeInput;
  return r;
}

// Reads the member every way; returns whether it opened.
bool read_member(std::mt19937& rng) {
  XOOPENREQ r = request("m");
  XODS* h = nullptr;
  if (xoopen(&h, &r) != 0) return false;
  int n = 0;
  // A damaged member may refuse any read: the fuzzer looks only for crashes and leaks.
  (void)xvallvr(h, &n);
  std::vector<XVDESC> d(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) (void)xvname(h, i + 1, &d[static_cast<std::size_t>(i)]);
  char text[40000];
  double x;
  for (int row = 0; row < 2000 && xoget(h) == 0; ++row)
    for (int i = 0; i < n; ++i) {
      if (d[static_cast<std::size_t>(i)].type == kXoNumeric) (void)xvget1f(h, i + 1, &x);
      else (void)xvget1c(h, i + 1, text, sizeof text);
    }
  for (int k = 0; k < 5; ++k) {
    std::int64_t obs = static_cast<std::int64_t>(rng() % 100) - 5;
    if (xopnt(h, kXoPointObs, &obs) == 0) (void)xoget(h);
  }
  (void)xopnt(h, kXoPointRewind, nullptr);  // a failed rewind shows in the read after it
  (void)xoget(h);
  (void)xoclose(h, 0);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  fuzz::Budget budget = fuzz::start("fuzz_dataset_member", argc, argv);
  fuzz::TempLibrary lib("FZ");
  if (!lib.ok()) return 2;
  std::string path = lib.dir() + "/m.qor7bdat";
  std::mt19937 rng(budget.seed);
  std::vector<std::string> c = corpus(rng);
  long runs = 0, opened = 0;
  while (budget.left()) {
    std::string bytes = c[rng() % c.size()];
    if (rng() % 8) bytes = fuzz::mutate(bytes, rng, c);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    ++runs;
    if (read_member(rng)) {
      ++opened;
      if (rng() % 16 == 0) {
        platform::sql::Result res;
        // A damaged member may well fail the query: the fuzz checks that nothing crashes.
        (void)platform::sql::run_query("select * from fz.m", "WORK", &res);
      }
    }
    platform::clear_message_events();
  }
  std::printf("fuzz_dataset_member: %ld files, %ld opened\n", runs, opened);
  return 0;
}
