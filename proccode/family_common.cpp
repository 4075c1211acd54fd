// What the statement writers of the object families share: the loop over the catalog entries
// of one entry type, items of an object list by name, the closing line of a statement and a
// missing item that ends a statement early.
#include <algorithm>
#include <cstring>

#include "host/library.h"
#include "host/log.h"
#include "host/missing.h"
#include "proccode/writer.h"

namespace qor {

// Runs a writer callback over the catalog entries of one type, loading each into a single reused
// list, and returns the largest result. An entry that cannot be read is skipped without affecting
// the result, while one without a NAME item counts as 1 and the loop goes on. The helpers below
// serve such writers: lookups turn an absent item into a default, null or empty value, and the
// option helpers turn negative results into 0.
int each_entry(RSKCON* con, SRCCTX* ctx, bool dump, const char* type, const char* family,
               ObjectWriter write) {
  std::vector<std::string> names = entries_of(ctx, type);
  if (names.empty()) return 0;
  SLIST* list = nullptr;
  if (!slnewl(ctx->pool, 84, &list)) {
    xpmlog(670, 2004);
    return 1;
  }
  int largest = 0;
  for (const std::string& entry : names) {
    if (read_entry(ctx, list, entry.c_str(), type) != 0) continue;
    std::string name;
    if (!char_item(list, "NAME", &name)) {
      largest = std::max(largest, 1);
      continue;
    }
    if (dump) {
      xpslog("\n/* slist for %s */ ", family);
      slput(list, name.c_str(), static_cast<int>(name.size()));
    }
    int rc = write(con, ctx, list, name);
    // kEndFamily is a flag carried in the result, so it is masked out here: a writer returning
    // kEndFamily | 1 raises the result to at least 1 and then ends the loop.
    largest = std::max(largest, rc & ~kEndFamily);
    if (rc & kEndFamily) break;
  }
  sldel(list, kSlWithSublists);
  return largest;
}

double number_of(const SLIST* list, const char* name, double absent) {
  int at = slsrchn(list, name, -1);
  if (at == 0) return absent;
  double v = absent;
  SLITEM item{};
  if (slitem(list, at, &item) != 0) return absent;
  if (item.type == kSlChar) return absent;
  // A value that cannot be read as a double is tried as an integer before the default is used.
  if (slitmd(list, at, &v) != 0) {
    long i = 0;
    if (slitmi(list, at, &i) != 0) return absent;
    v = static_cast<double>(i);
  }
  return v;
}

bool has_item(const SLIST* list, const char* name) { return slsrchn(list, name, -1) > 0; }

std::string text_or_empty(const SLIST* list, const char* name) {
  std::string out;
  if (list) char_item(list, name, &out);
  return out;
}

std::vector<std::string> texts_of(const SLIST* list) {
  std::vector<std::string> out;
  if (!list) return out;
  // Positions start at 1. Items that are not text are dropped, so text, number, text gives two
  // strings, the second from position 3.
  for (int i = 1; i <= slnitm(list); ++i) {
    SLITEM item{};
    if (slitem(list, i, &item) == 0 && item.type == kSlChar)
      out.emplace_back(trimmed(std::string_view(item.text ? item.text : "",
                                                static_cast<std::size_t>(item.text_len))));
  }
  return out;
}

SLIST* sublist_at(const SLIST* list, int position) {
  int id = 0;
  // The type is checked before the id is fetched; callers must test for null.
  if (slityp(list, position) != kSlList || slitml(list, position, &id) != 0) return nullptr;
  return slistp(nullptr, id);
}

int end_statement(SRCCTX* ctx) { return put_line(ctx, "            ;\n"); }

int missing_part(SRCCTX* ctx, const char* item) {
  // The statement is still closed after the message, and the result is 1 even if that write
  // succeeds.
  xpmlog(670, 2010, static_cast<int>(std::strlen(item)), item);
  (void)end_statement(ctx);  // a failed write is kept in the writer (write_failed)
  return 1;
}

int label_option(RSKCON* con, SRCCTX* ctx, const SLIST* object) {
  return std::max(0, writeOneOption(con, ctx, object, "PROPERTIES", "LABEL",
                                    kOptEquals | kOptQuote, kKindDesc));
}

int text_option(RSKCON* con, SRCCTX* ctx, const SLIST* list, const char* item,
                const char* keyword, int flags) {
  return std::max(0, writeOneOption(con, ctx, list, item, keyword, flags, kKindText));
}

int option_of(RSKCON* con, SRCCTX* ctx, const SLIST* list, const char* item, const char* keyword,
              int flags, int kind) {
  int rc = writeOneOption(con, ctx, list, item, keyword, flags, kind);
  return rc < 0 ? 0 : rc == kMissingItem ? 1 : rc;
}

// Twelve blanks, so the text that follows starts in column 13.
std::string col13() { return std::string(12, ' '); }

}  // namespace qor
