// The model source scanner: copies source lines with whole names replaced by new ones and
// comments left untouched (mdlebst, one line; mdlebsl and mdlebse, a SOURCE member), and the
// data set resolver of the work area (mdledat): as named, through a directory, or through the
// engine's search path.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/file_naming.h"
#include "engine/search_path.h"
#include "frontend/editors/cmpedit_util.h"
#include "frontend/editors/model_edit.h"
#include "host/library.h"
#include "host/log.h"
#include "host/screen.h"
#include "records/names.h"

namespace qor {
namespace {

constexpr int kSourceRecordCode = 146;

// The output of one scanned line: characters written, cut at the room.
struct Out {
  char* buf;
  int room;
  int count = 0;
  void put(const char* s, int n) {
    int k = std::min(n, room - count);
    if (k > 0) std::memcpy(buf + count, s, static_cast<std::size_t>(k));
    count += std::max(k, 0);
  }
};

bool comment_start(const char* line, int at, int length) {
  return at + 1 < length && line[at] == '/' && line[at + 1] == '*';
}

// A separator at line[at]: "/" is one unless "*" follows it within the line.
bool separator(const char* line, int at, int length) {
  if (line[at] == '/') return !comment_start(line, at, length);
  return canignore(line + at) != 0;
}

// The next token of the line from *at: copies comments and separators to the output on the
// way. The token's length (above 0, the token starts at *at), -1 after copying a comment
// start, 0 at the end of the line.
int getnexttok(const char* line, int* at, int length, Out* out, int* comment) {
  int i = *at;
  while (i < length) {
    if (*comment) {
      int e = i;
      while (e + 1 < length && !(line[e] == '*' && line[e + 1] == '/')) ++e;
      if (e + 1 < length) {
        out->put(line + i, e + 2 - i);
        i = e + 2;
        *comment = 0;
        continue;
      }
      out->put(line + i, length - i);
      *at = length;
      return 0;
    }
    if (comment_start(line, i, length)) {
      out->put(line + i, 2);
      *comment = 1;
      *at = i + 2;
      return -1;
    }
    if (separator(line, i, length)) {
      out->put(line + i, 1);
      ++i;
      continue;
    }
    int e = i;
    while (e < length && !comment_start(line, e, length) && !separator(line, e, length)) ++e;
    *at = i;
    return e - i;
  }
  *at = length;
  return 0;
}

// Writes the token at `token` (length n) to the output, or the new name of the first old name
// equal to it upper-cased.
int replace(const char* token, int n, Out* out, const MdleName* old_names,
            const MdleName* new_names, int pairs) {
  std::string up(token, static_cast<std::size_t>(n));
  for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (int p = 0; p < pairs; ++p) {
    if (old_names[p].length == n && std::memcmp(old_names[p].text, up.data(), up.size()) == 0) {
      out->put(new_names[p].text, new_names[p].length);
      return 0;
    }
  }
  out->put(token, n);
  return 0;
}

int rtrim_length(const char* s, int n) {
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == 0)) --n;
  return n;
}

}  // namespace

int canignore(const char* position) {
  static const char kSeparators[] = " !#$%&()*+,-.;<=>?@[]^{}";
  char c = *position;
  if (c == '/') return position[1] != '*' ? 1 : 0;
  return c != 0 && std::strchr(kSeparators, c) ? 1 : 0;
}

int mdlebst(int* comment, const char* line, int length, char* out, int room,
            const MdleName* old_names, const MdleName* new_names, int pairs) {
  Out o{out, room};
  int at = 0;
  int state = comment ? *comment : 0;
  for (;;) {
    int n = getnexttok(line, &at, length, &o, &state);
    if (n == 0) break;
    if (n < 0) continue;
    replace(line + at, n, &o, old_names, new_names, pairs);
    at += n;
  }
  if (comment) *comment = state;
  return o.count;
}

int mdlebse(XLMEMBER* source, char* line, int line_size, XLMEMBER* target, char* out,
            int out_size, const MdleName* old_names, const MdleName* new_names, int pairs) {
  int comment = 0;
  int len = 0;
  while (xlmgetl(source, line, line_size, &len) == 0) {
    std::memset(out, ' ', static_cast<std::size_t>(out_size));
    int n = rtrim_length(line, static_cast<int>(strnlen(line, static_cast<std::size_t>(line_size))));
    int written = n > 0 ? mdlebst(&comment, line, n, out, out_size, old_names, new_names, pairs) : 0;
    written = rtrim_length(out, written);
    if (written == 0) {
      out[0] = ' ';
      written = 1;
    }
    if (int rc = xlmputl(target, out, written, kSourceRecordCode); rc != 0) {
      xprrlog(rc);
      return -1;
    }
  }
  return 0;
}

int mdlebsl(XLHANDLE* source, const EditName* source_entry, XLHANDLE* target,
            const EditName* target_entry, char* description, const MdleName* old_names,
            const MdleName* new_names, int pairs) {
  XLMEMBER* from = nullptr;
  if (int rc = xlmopen(source, source_entry->text, source_entry->length, kModSourceType,
                       kXlInput, nullptr, &from);
      rc != 0) {
    xprrlog(rc);
    return -2;
  }
  char desc[kMdleDescription + 1] = {};
  // An open entry always has a description and a record length.
  (void)xlminfo(from, kXlmDescription, nullptr, desc, sizeof desc);
  if (description) std::memcpy(description, desc, sizeof desc);
  long record = 0;
  (void)xlminfo(from, kXlmRecordLength, &record, nullptr, 0);
  std::size_t n = static_cast<std::size_t>(std::max<long>(record, 1));
  std::vector<char> line, out;
  try {
    line.resize(n + 1);
    out.resize(8 * (n + 1));
  } catch (...) {
    (void)xlmclos(from, 0);  // only read: nothing to keep
    return -4;
  }
  XLMEMBER* to = nullptr;
  if (int rc = xlmopen(target, target_entry->text, target_entry->length, kModSourceType,
                       kXlOutput, desc, &to);
      rc != 0) {
    xprrlog(rc);
    (void)xlmclos(from, 0);  // only read: nothing to keep
    return -3;
  }
  int result = mdlebse(from, line.data(), static_cast<int>(line.size()), to, out.data(),
                       static_cast<int>(out.size()), old_names, new_names, pairs);
  (void)xlmclos(from, 0);  // only read: nothing to keep
  if (xlmclos(to, result != 0 ? kXlmDiscard : 0) != 0 && result == 0) result = -1;
  return result;
}

int mdledat(RSKCON* con, int input, CMPTEXT* name, const CMPTEXT* path, MdleDataRec* record) {
  if (!name || !record) return -1;
  int len = rtrim_length(name->text, name->length);
  if (len <= 0) return -1;
  std::memset(record, 0, sizeof *record);
  char parts[3][33] = {};
  int count = 0;
  std::string lib = "WORK", member, type = "DATA";
  bool split = znamdiv(name->text, len, 3, parts, &count) == 0 && count >= 1;
  if (split) {
    if (count == 1) member = parts[0];
    if (count >= 2) {
      lib = parts[0];
      member = parts[1];
    }
    if (count == 3) type = parts[2];
    char type8[9];
    std::snprintf(type8, sizeof type8, "%-8s", type.c_str());
    if (xdfxst2(lib.c_str(), member.c_str(), static_cast<int>(member.size()), type8) == 0) {
      cmpe::set_library(record->library, lib);
      cmpe::set_name(&record->member, member);
      std::memcpy(record->type, type8, 8);
      return 0;
    }
  }
  if (!con) return -1;
  if (input && member.empty()) return -1;
  char type8[9];
  std::snprintf(type8, sizeof type8, "%-8s", count == 3 ? type.c_str() : "DATA");
  char libref[8];
  MEMBERNAME resolved{};
  char found_path[kPathRoom] = {};
  auto ask = [&](const std::string& file) {
    std::string text = file;
    NameHead head{static_cast<std::uint16_t>(text.size()), static_cast<std::uint16_t>(text.size()),
                  text.data()};
    std::memset(libref, ' ', sizeof libref);
    return input ? rskpthg(con, &head, type8, 1, libref, &resolved, found_path, 0)
                 : rskpthw(con, &head, type8, libref, &resolved, found_path, 0);
  };
  int result = -1;
  int plen = path ? rtrim_length(path->text, path->length) : 0;
  if (plen > 0) {
    char joined[kPathRoom];
    if (zlnknam(joined, sizeof joined, path->text, plen, member.c_str(),
                static_cast<int>(member.size())) > 0 &&
        ask(joined) == 0)
      result = 1;
  }
  if (result < 0 && ask(member) == 0) result = 2;
  if (result < 0) return -1;
  std::memcpy(record->library, libref, 8);
  cmpe::set_name(&record->member, member);
  std::memcpy(record->type, type8, 8);
  std::string got = cmpe::trimmed(libref, 8);
  std::string text = got.empty() ? member : got + "." + member;
  int n = std::min<int>(static_cast<int>(text.size()), name->capacity);
  std::memcpy(name->text, text.data(), static_cast<std::size_t>(n));
  name->length = static_cast<std::uint16_t>(n);
  return result;
}

}  // namespace qor
