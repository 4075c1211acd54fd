// Fuzz driver for the numbers of counterparty and mitigation configurations: for a bounded time,
// takes the seed documents of tests/fuzz/corpus/credit_config, sets their counts, lengths,
// offsets, type codes and roles to values at and beyond their limits (or mutates the bytes),
// and reads them into a context whose environment defines the variables they name. Every input
// must give 0, or 1 with a status text; a configuration read must hold only what a run can
// use: known codes, every computed variable inside the score record, no two of them sharing
// bytes, a record not much longer than its variables; and no document may make the process hold
// much more memory than its own size.
// Usage: fuzz_credit_config [seconds] [seed]
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "credit/xml_documents.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/symbol_table.h"
#include "host/pool.h"
#include "records/credit_config.h"
#include "support/hash_table.h"
#include "tests/fuzz/credit_documents.h"
#include "tests/fuzz/fuzz_util.h"
#include "tests/test_paths.h"

using namespace qor;

namespace {

// The environment's variables the seeds name, with their storage lengths.
const struct {
  const char* name;
  int size;
} kVariables[] = {{"_LGD_", 8},      {"_PD_", 8},        {"SCORE", 8},     {"CPTYID", 16},
                  {"RATING", 8},     {"GRADE", 32},      {"CPTYTYPE", 32}, {"HAIRCUT", 8},
                  {"_EXPOSURE_", 8}, {"EXPOSUREID", 256}};

// Numbers at and beyond the limits of counts, lengths, offsets and codes.
const char* const kNumbers[] = {
    "0",  "1",          "-1",         "-2",          "5",           "6", "7", "8",  "16",  "24",
    "31", "2147483647", "2147483648", "-2147483649", "99999999999", "",  "x", "8x", " 8 ", "1e9"};

std::vector<std::string> seeds() {
  std::vector<std::string> out;
  std::filesystem::path dir =
      std::filesystem::path(QOR_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / "credit_config";
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    std::ifstream in(e.path());
    std::stringstream ss;
    ss << in.rdbuf();
    out.push_back(ss.str());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The text with one number (element content or attribute value that holds digits) replaced.
std::string renumber(std::string text, std::mt19937& rng) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (std::size_t i = 0; i < text.size();) {
    if ((text[i] == '-' || std::isdigit(static_cast<unsigned char>(text[i]))) && i > 0 &&
        (text[i - 1] == '>' || text[i - 1] == '"')) {
      std::size_t end = i + 1;
      while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
      if (end < text.size() && (text[end] == '<' || text[end] == '"')) spans.push_back({i, end});
      i = end;
    } else {
      ++i;
    }
  }
  if (spans.empty()) return text;
  auto [from, to] = spans[rng() % spans.size()];
  return text.replace(from, to - from, kNumbers[rng() % (sizeof kNumbers / sizeof kNumbers[0])]);
}

std::size_t held_bytes() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

template <class Var>
bool codes_known(const hash_table* variables) {
  for (hash_item* it = enumerate_table(variables); it; it = it->next) {
    auto* v = static_cast<Var*>(it->value);
    if (v && (v->type_code < 0 || v->type_code > 5 || v->role < 0 || v->role > 2 || v->offset < -1))
      return false;
  }
  return true;
}

// The score record holds every computed variable whole, none overlapping, and is no longer
// than all the variables together (give or take the reader's 64 KB).
bool record_sound(const cptycon* c) {
  std::vector<std::pair<std::int64_t, std::int64_t>> placed;
  std::int64_t all = 0;
  for (hash_item* it = enumerate_table(c->variables); it; it = it->next) {
    auto* v = static_cast<cptyvar*>(it->value);
    if (!v || !v->var) continue;
    all += v->var->storage_size;
    if (v->role != kCptyRoleScored) continue;
    if (v->offset < 0 || v->offset + v->var->storage_size > c->state_length) return false;
    placed.push_back({v->offset, v->var->storage_size});
  }
  std::sort(placed.begin(), placed.end());
  for (std::size_t i = 1; i < placed.size(); ++i)
    if (placed[i].second > 0 && placed[i - 1].first + placed[i - 1].second > placed[i].first)
      return false;
  return c->state_length <= all + 64 * 1024;
}

}  // namespace

int main(int argc, char** argv) {
  fuzz::Budget budget = fuzz::start("fuzz_credit_config", argc, argv);
  std::mt19937 rng(budget.seed);
  const std::vector<std::string> corpus = seeds();
  if (corpus.size() < 3) return 4;  // the seeds are missing
  RSKCON con{};
  con.catalogue = static_cast<RSKCAT*>(xmtaska(sizeof(RSKCAT), kPoolCleared));
  con.current_catalogue = con.catalogue;
  con.permanent_pool = xmpoolc(16384, 16384, 2);
  void* free_symbols = nullptr;
  RSKTBL* names = catalogue_table(&con, kCatVariables);
  if (rsktbla(&con, names, 64, nullptr, con.permanent_pool, &free_symbols, 0) != 0) return 5;
  std::vector<RSKVAR> variables(sizeof kVariables / sizeof kVariables[0]);
  for (std::size_t i = 0; i < variables.size(); ++i) {
    variables[i].storage_size = kVariables[i].size;
    NameHead name{static_cast<std::uint16_t>(std::strlen(kVariables[i].name)),
                  static_cast<std::uint16_t>(std::strlen(kVariables[i].name)),
                  const_cast<char*>(kVariables[i].name)};
    if (rsksymd(&con, names, &name, &variables[i]) != 0) return 6;
  }
  long runs = 0, read = 0;
  while (budget.left()) {
    con.env_pool = xmpoolc(16384, 16384, 2);
    con.counterparty = nullptr;
    con.counterparty_marker = 0;
    con.mitigation = nullptr;
    std::string text = corpus[rng() % corpus.size()];
    for (int n = 1 + static_cast<int>(rng() % 3); n > 0; --n) text = renumber(text, rng);
    if (rng() % 4 == 0) text = fuzz::mutate(text, rng, corpus);
    bool mitigation = text.find("<mitcon") != std::string::npos && rng() % 8 != 0;
    std::size_t before = held_bytes();
    xmlconv* b = nullptr;
    int rc = 0;
    if (int fault = fuzz::read_credit_document(&con, mitigation, text, &b, &rc)) return fault;
    if (rc == 0) {
      ++read;
      if (mitigation && con.mitigation && !codes_known<mitvar>(con.mitigation->variables)) return 7;
      if (!mitigation && con.counterparty) {
        if (!codes_known<cptyvar>(con.counterparty->variables)) return 8;
        if (!record_sound(con.counterparty)) return 9;
      }
    }
    // A document of at most 64 KB may not make the process hold more than a few megabytes.
    std::size_t now = held_bytes();
    if (now > before && now - before > (std::size_t{16} << 20)) return 10;
    mitigation ? rskmitxmlfree(b) : rskcptyxmlfree(b);
    ++runs;
    xmpoold(con.env_pool);
  }
  std::printf("fuzz_credit_config: %ld documents, %ld read\n", runs, read);
  xmpoold(con.permanent_pool);
  xmtaskf(con.catalogue, sizeof(RSKCAT));
  return 0;
}
