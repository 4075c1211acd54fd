// The writer's line output and the text helpers every statement writer uses: records to the
// output file, quoting of stored texts so that the written program reads them back unchanged,
// numbers, columns and reading catalog entries into lists.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "host/files.h"
#include "host/library.h"
#include "host/log.h"
#include "proccode/writer.h"

namespace qor {

// A failed write is logged and leaves write_failed set in the context; nothing here resets it, so
// the failure stays known even where a caller drops the returned 1.
int put_line(SRCCTX* ctx, std::string_view text) {
  int rc = xxrwrite(ctx->file, text.data(), static_cast<int>(text.size()));
  if (rc == 0) return 0;
  xprrlog(rc);
  ctx->write_failed = true;
  return 1;
}

// The line is emptied even when the write failed, so the next text starts on an empty line.
int put_current(SRCCTX* ctx) {
  int rc = put_line(ctx, ctx->line);
  ctx->line.clear();
  return rc;
}

// Text holding & or % goes into single quotes, where macro references are not resolved; other text
// takes double quotes. The quote in use is doubled inside: a"b gives "a""b", and R&D's gives
// 'R&D''s'.
std::string quoted(std::string_view text) {
  bool single = text.find_first_of("&%") != std::string_view::npos;
  char q = single ? '\'' : '"';
  std::string out(1, q);
  for (char c : text) {
    if (c == q) out.push_back(q);
    out.push_back(c);
  }
  out.push_back(q);
  return out;
}

std::string number_text(double value) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%g", value);
  // The six digits of %g stay only if they read back as the same double: 0.5 does, but 1234567
  // would come back as 1234570 and is formatted again with 17 digits.
  if (std::strtod(buf, nullptr) != value) std::snprintf(buf, sizeof buf, "%.17g", value);
  return buf;
}

std::string to_column(std::size_t length, int column) {
  // Columns count from 1: with 4 characters written and column 10 wanted, 9 - 4 = 5 blanks are
  // returned; a line already at or past the column gets none.
  std::size_t want = column > 1 ? static_cast<std::size_t>(column - 1) : 0;
  return std::string(want > length ? want - length : 0, ' ');
}

std::string_view trimmed(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
  return text.substr(0, n);
}

int read_entry(SRCCTX* ctx, SLIST* list, const char* entry, const char* type,
               std::string* label) {
  if (!ctx->library || !list) return 1;
  // Emptied before the entry is opened, so a failed open leaves an empty list and not the items of
  // an earlier read.
  if (slnitm(list) > 0) slclear(list, kSlWithSublists);
  XLMEMBER* member = nullptr;
  if (xlmopen(ctx->library, entry, static_cast<int>(std::strlen(entry)), type, kXlInput, nullptr,
              &member) != 0)
    return 1;
  // Zeroed because the result of xlminfo is ignored: if it writes nothing, the label comes out
  // empty.
  char text[258] = {};
  int rc = afrdlst(member, list, nullptr, 0);
  if (rc == 0 && label) (void)xlminfo(member, kXlmDescription, nullptr, text, sizeof text);
  (void)xlmclos(member, 0);  // only read: nothing to keep
  if (rc != 0) {
    // A half-read list is emptied so that the later readers start from a clean list.
    slclear(list, kSlWithSublists);
    return 1;
  }
  if (label) *label = std::string(trimmed(text));
  return 0;
}

std::vector<std::string> entries_of(SRCCTX* ctx, const char* type) {
  std::vector<std::string> names;
  XLDIR* dir = nullptr;
  if (!ctx->library || xldopen(ctx->library, type, &dir) != 0 || !dir) return names;
  XLENTRY e;
  while (xldread(dir, &e) == 0) names.emplace_back(e.name);
  xldclos(dir);
  return names;
}

bool holds_entries(SRCCTX* ctx, const char* type) {
  XLDIR* dir = nullptr;
  if (!ctx->library || xldopen(ctx->library, type, &dir) != 0) return false;
  XLENTRY entry;
  bool any = xldread(dir, &entry) == 0;
  xldclos(dir);
  return any;
}

bool char_item(const SLIST* list, const char* name, std::string* out) {
  out->clear();
  int at = 0;
  for (int i = 1; i <= slnitm(list); ++i) {
    char item_name[64];
    int n = slitmn(list, i, item_name, sizeof item_name);
    // The length test keeps a name from matching a longer one that merely starts with it. The
    // first match ends the search, even if it then proves not to be a character item.
    if (n == static_cast<int>(std::strlen(name)) && strncasecmp(item_name, name, n) == 0) {
      at = i;
      break;
    }
  }
  if (at == 0) return false;
  SLITEM item{};
  if (slitem(list, at, &item) != 0 || item.type != kSlChar) return false;
  *out = std::string(trimmed(std::string_view(item.text ? item.text : "",
                                              static_cast<std::size_t>(item.text_len))));
  return true;
}

SLIST* sublist(const SLIST* list, const char* name) {
  int id = 0;
  if (slgnl(list, name, -1, &id) != 0) return nullptr;
  return slistp(nullptr, id);
}

}  // namespace qor
