// Fuzz driver for the catalog and named-list readers: for a bounded time, mutates the saved
// form of named lists (nested lists, every item type) and decodes it, and mutates whole
// catalog files and reads them through the catalog routines (open, listing, entries, lists
// saved in entries). Usage: fuzz_catalog_lists [seconds] [seed]
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/library.h"
#include "host/lists.h"
#include "platform/library/librefs.h"
#include "platform/lists/list_codec.h"
#include "tests/fuzz/fuzz_util.h"

using namespace qor;

namespace {

// A list of every item type with a sublist two deep.
std::string encoded_list(SLPOOL* pool) {
  SLIST* top = nullptr;
  SLIST* sub = nullptr;
  SLIST* inner = nullptr;
  slnewl(pool, 84, &top);
  int sub_id = slnewl(pool, 84, &sub);
  int inner_id = slnewl(pool, 84, &inner);
  // An insertion into a list it holds cannot fail.
  (void)slinsc(top, "text value", -1, "NAME", -1, kSlAppend);
  (void)slinsd(top, 1.5, "X", -1, kSlAppend);
  (void)slinsi(top, 42, "I", -1, kSlAppend);
  (void)slinss(top, 7, "S", -1, kSlAppend);
  // An insertion into a list it holds cannot fail.
  (void)slinsc(inner, "", 0, "", 0, kSlAppend);
  (void)slinsd(inner, -0.0, "Z", -1, kSlAppend);
  (void)slinsl(sub, inner_id, "INNER", -1, kSlAppend);
  (void)slinsl(top, sub_id, "SUB", -1, kSlAppend);
  std::string bytes;
  platform::lists::encode_list(top, "a label", &bytes);
  return bytes;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A catalog with a few entries, one of them a saved list; its file's bytes.
std::string valid_catalog(const std::string& dir, const std::string& list_bytes) {
  XLHANDLE* h = nullptr;
  if (xlopen("FZ", "seed", -1, kXlUpdate, &h) != 0) return "";
  const char* names[] = {"A", "B", "LIST"};
  for (const char* n : names) {
    XLMEMBER* m = nullptr;
    if (xlmopen(h, n, -1, std::strcmp(n, "LIST") ? "SOURCE  " : "SLIST   ", kXlOutput, "d", &m))
      continue;
    std::string payload = std::strcmp(n, "LIST") ? std::string(3000, n[0]) : list_bytes;
    if (xlmwrite(m, payload.data(), static_cast<long>(payload.size())) != 0) {
      (void)xlmclos(m, 1);  // dropped: the entry is not written
      continue;
    }
    (void)xlmclos(m, 0);
  }
  xlclose(h);
  return read_file(dir + "/seed.qor7bcat");
}

void read_catalog(int mode) {
  XLHANDLE* h = nullptr;
  if (xlopen("FZ", "c", -1, mode, &h) != 0) return;
  XLDIR* d = nullptr;
  std::vector<XLENTRY> entries;
  if (xldopen(h, nullptr, &d) == 0) {
    XLENTRY e;
    while (entries.size() < 100 && xldread(d, &e) == 0) entries.push_back(e);
    xldclos(d);
  }
  SLPOOL* pool = slpool_new(4);
  for (const XLENTRY& e : entries) {
    XLMEMBER* m = nullptr;
    if (xlmopen(h, e.name, -1, e.type, kXlInput, nullptr, &m) != 0) continue;
    SLIST* list = nullptr;
    slnewl(pool, 84, &list);
    char label[257];
    afrdlst(m, list, label, sizeof label);
    sldel(list, kSlWithSublists);
    (void)xlmclos(m, 0);
  }
  slpool_free(pool);
  xlclose(h);
}

}  // namespace

int main(int argc, char** argv) {
  fuzz::Budget budget = fuzz::start("fuzz_catalog_lists", argc, argv);
  fuzz::TempLibrary lib("FZ");
  if (!lib.ok()) return 2;
  SLPOOL* pool = slpool_new(16);
  std::vector<std::string> lists = {encoded_list(pool), ""};
  std::vector<std::string> catalogs = {valid_catalog(lib.dir(), lists[0])};
  std::string path = lib.dir() + "/c.qor7bcat";
  std::mt19937 rng(budget.seed);
  long decoded = 0, catalogs_read = 0;
  while (budget.left()) {
    if (rng() % 4) {
      std::string bytes = fuzz::mutate(lists[rng() % lists.size()], rng, lists);
      SLIST* target = nullptr;
      int id = slnewl(pool, 84, &target);
      std::string label;
      platform::lists::decode_list(bytes, target, &label);
      slfree(pool, id, kSlWithSublists);
      ++decoded;
    } else {
      std::string bytes = fuzz::mutate(catalogs[0], rng, catalogs, 1 << 20);
      std::filesystem::remove(path + "-journal");
      std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
      read_catalog(rng() % 2 ? kXlInput : kXlUpdate);
      ++catalogs_read;
    }
  }
  slpool_free(pool);
  std::printf("fuzz_catalog_lists: %ld lists decoded, %ld catalogs read\n", decoded,
              catalogs_read);
  return 0;
}
