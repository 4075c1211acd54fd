// Routine vector 139, compiled subroutines: the FUNCTIONs and SUBROUTINEs a session defines
// (cmpsubl), their store as CMPSUB entries listed by a function package (rsxlib, rsxfca), and
// the load of those a program calls from the session's libraries while it is compiled.
// docs/compiled-subroutines.md describes the two entry types.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "host/library.h"
#include "host/lists.h"
#include "host/log.h"
#include "platform/compsession/vector139_state.h"
#include "platform/language/functions.h"
#include "platform/language/parser.h"

namespace qor {
namespace {

using platform::language::Stmt;
using platform::language::StmtKind;

constexpr int kSet = platform::language::kCompilerMessageSet;
constexpr const char* kSubType = "CMPSUB  ";
constexpr const char* kPackageType = "FUNDCL  ";
constexpr int kNameMax = 32;

std::string first_word(const std::string& text) {
  std::size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  std::size_t e = b;
  while (e < text.size() && (std::isalnum(static_cast<unsigned char>(text[e])) || text[e] == '_'))
    ++e;
  return cmp_upper(text.data() + b, static_cast<int>(e - b));
}

// The name a FUNCTION or SUBROUTINE statement defines ("" for any other statement).
std::string defined_name(const std::string& text, char* kind) {
  std::string w = first_word(text);
  if (w != "FUNCTION" && w != "FUNC" && w != "SUBROUTINE" && w != "SUB") return {};
  *kind = w[0] == 'F' ? 'F' : 'S';
  std::size_t at = text.find_first_not_of(" \t\r\n");
  at = text.find_first_of(" \t\r\n(", at);
  return at == std::string::npos ? std::string() : first_word(text.substr(at));
}

using Scratch = CMPSCRATCH;

std::string padded8(const std::string& s) {
  std::string t = s;
  t.resize(8, ' ');
  return t;
}

// Reads an entry's list; false when the entry is not there or cannot be read.
bool read_list(XLHANDLE* cat, const std::string& entry, const char* type, SLIST* list) {
  XLMEMBER* m = nullptr;
  if (xlmopen(cat, entry.c_str(), -1, type, kXlInput, nullptr, &m) != 0) return false;
  bool ok = afrdlst(m, list, nullptr, 0) == 0;
  (void)xlmclos(m, 0);  // only read: nothing to keep
  return ok;
}

bool write_list(XLHANDLE* cat, const std::string& entry, const char* type, const SLIST* list,
                const char* label) {
  XLMEMBER* m = nullptr;
  if (xlmopen(cat, entry.c_str(), -1, type, kXlOutput, "", &m) != 0) return false;
  int rc = afwrlst(m, list, label);
  return xlmclos(m, rc == 0 ? 0 : kXlmDiscard) == 0 && rc == 0;
}

// The text item of a list ("" when absent).
std::string text_item(const SLIST* list, const char* name) {
  char buf[256];
  int n = 0;
  if (slgnc(list, name, -1, buf, sizeof buf, &n) != 0) return {};
  return std::string(buf, std::clamp(n, 0, static_cast<int>(sizeof buf)));
}

// The source lines of a function's CMPSUB entry in an open catalog; false when absent.
bool entry_source(XLHANDLE* cat, const std::string& entry, std::vector<std::string>& lines) {
  Scratch s;
  if (!s.list || !read_list(cat, entry, kSubType, s.list)) return false;
  lines.clear();
  for (int i = 1; i <= slnitm(s.list); ++i) {
    SLITEM it{};
    if (slitem(s.list, i, &it) == 0 && it.type == kSlChar && it.name_len == 6 &&
        cmp_upper(it.name, 6) == "SOURCE")
      lines.emplace_back(it.text, it.text_len);
  }
  return !lines.empty();
}

// The CMPSUB entry a package lists for a function ("" when the package does not list it).
std::string listed_entry(XLHANDLE* cat, const std::string& package, const std::string& function) {
  Scratch s;
  int funcs = 0;
  if (!s.list || !read_list(cat, package, kPackageType, s.list) ||
      slgnl(s.list, "funcs", -1, &funcs) != 0)
    return {};
  SLIST* f = slistp(nullptr, funcs);
  int at = f ? slsrchn(f, function.c_str(), -1) : 0;
  int id = 0;
  if (at <= 0 || slitml(f, at, &id) != 0) return {};
  return cmp_upper(text_item(slistp(nullptr, id), "EntryNme").c_str(), -1);
}

// The source of a function in one library: a package LIB.CAT.PACKAGE, or the packages of a
// catalog LIB.CAT (CAT alone: WORK.CAT) in name order. False when the library lacks it.
bool library_source(const std::string& library, const std::string& function,
                    std::vector<std::string>& lines) {
  auto parts = split_dots(library);
  if (parts.size() == 1) parts.insert(parts.begin(), "WORK");
  if (parts.size() < 2 || parts.size() > 3 || parts[0].empty() || parts[0].size() > 8 ||
      parts[1].empty())
    return false;
  XLHANDLE* cat = nullptr;
  if (xlopen(padded8(parts[0]).c_str(), parts[1].c_str(), -1, kXlInput, &cat) != 0) return false;
  std::vector<std::string> packages;
  if (parts.size() == 3) {
    packages.push_back(parts[2]);
  } else if (XLDIR* dir = nullptr; xldopen(cat, kPackageType, &dir) == 0) {
    XLENTRY e{};
    while (xldread(dir, &e) == 0) packages.emplace_back(e.name);
    xldclos(dir);
  }
  bool found = false;
  for (const auto& p : packages) {
    std::string entry = listed_entry(cat, p, function);
    if (!entry.empty() && entry_source(cat, entry, lines)) {
      found = true;
      break;
    }
  }
  xlclose(cat);
  return found;
}

// Pushes a library's subroutine into the session, statement by statement.
void push_library_source(CMPSTATE& st, const std::vector<std::string>& lines) {
  std::string pending;
  for (const auto& l : lines) {
    pending += l;
    pending += '\n';
    for (std::size_t end; (end = cmp_statement_end(pending)) != std::string::npos;) {
      std::string one = pending.substr(0, end);
      pending.erase(0, end + 1);
      // A statement that does not parse is kept in the session's diagnostics, which its
      // compile reads: the count push answers is not needed here.
      if (one.find_first_not_of(" \t\r\n") != std::string::npos) (void)st.cs->push(one, 0, 1);
    }
  }
}

// The definition of a unit in the session's statements: first index and count, or false.
bool unit_statements(const CMPSTATE& st, const std::string& name, int* first, int* count,
                     char* kind) {
  for (std::size_t i = 0; i < st.source.size(); ++i) {
    char k = 0;
    if (defined_name(st.source[i], &k) != name) continue;
    std::size_t j = i;
    while (j < st.source.size() && first_word(st.source[j]) != "ENDSUB") ++j;
    if (j == st.source.size()) return false;
    *first = static_cast<int>(i);
    *count = static_cast<int>(j - i + 1);
    *kind = k;
    return true;
  }
  return false;
}

}  // namespace

bool cmp_unit_signature(const CMPSTATE& st, SLIST* list, CMPSCRATCH& pool, int first, int count,
                        char kind) {
  std::string unit = kind == 'F' ? "FUNCTION" : "SUBROUTINE";
  bool ok = slinsc(list, unit.data(), static_cast<int>(unit.size()), "UNIT", -1, kSlAppend) == 0;
  // The signature: the parameters as the FUNCTION statement declares them, OUTARGS marked.
  platform::language::ParsedStatement head;
  platform::language::Diagnostics quiet;
  SLIST* args = pool.sublist();
  ok = ok && args;
  if (ok && platform::language::parse_statement(st.source[first], 0, 1, quiet, head) && head.stmt) {
    std::vector<std::string> outs;
    for (int i = first + 1; i < first + count; ++i)
      if (first_word(st.source[i]) == "OUTARGS") {
        std::string rest = st.source[i].substr(st.source[i].find_first_not_of(" \t\r\n") + 7);
        for (std::size_t b = 0; (b = rest.find_first_not_of(" ,\t\r\n", b)) != std::string::npos;) {
          std::size_t e = rest.find_first_of(" ,\t\r\n", b);
          outs.push_back(cmp_upper(rest.substr(b, e - b).c_str(), -1));
          b = e;
        }
      }
    for (const auto& p : head.stmt->params) {
      bool out = std::find(outs.begin(), outs.end(), p.name) != outs.end();
      std::string v = std::string(p.is_char ? "$" : "N") + (out ? " OUT" : "");
      ok = ok && slinsc(args, v.data(), static_cast<int>(v.size()), p.name.c_str(), -1,
                        kSlAppend) == 0;
    }
    if (kind == 'F') {
      std::string r = head.stmt->returns_char ? "$ " + std::to_string(head.stmt->length) : "N";
      ok = ok && slinsc(list, r.data(), static_cast<int>(r.size()), "RESULT", -1, kSlAppend) == 0;
    }
  }
  return ok && slinsl(list, slid(args), "ARGS", -1, kSlAppend) == 0;
}

bool cmp_only_unit(const CMPSTATE& st, int* first, int* count, char* kind) {
  std::string found;
  for (std::size_t i = 0; i < st.source.size(); ++i) {
    char k = 0;
    std::string name = defined_name(st.source[i], &k);
    if (name.empty()) continue;
    if (!found.empty()) return false;
    found = name;
  }
  return !found.empty() && unit_statements(st, found, first, count, kind);
}

namespace {

// The CMPSUB list of a unit: its signature from the parsed definition and its source lines.
bool subroutine_list(const CMPSTATE& st, SLIST* list, Scratch& pool, const std::string& name,
                     const std::string& package, int first, int count, char kind) {
  bool ok = slinsc(list, "", 0, "KIND", -1, kSlAppend) == 0 &&
            slinsc(list, package.data(), static_cast<int>(package.size()), "CURRENT", -1,
                   kSlAppend) == 0 &&
            slinsc(list, name.data(), static_cast<int>(name.size()), "NAME", -1, kSlAppend) == 0 &&
            slinsc(list, "", 0, "DESC", -1, kSlAppend) == 0 &&
            slinsi(list, 0, "PGMFLAG", -1, kSlAppend) == 0 &&
            cmp_unit_signature(st, list, pool, first, count, kind);
  for (int i = first; ok && i < first + count; ++i) {
    std::string line = st.source[i] + ";";
    std::size_t b = 0;
    for (;;) {
      std::size_t e = line.find('\n', b);
      std::string piece = line.substr(b, e == std::string::npos ? std::string::npos : e - b);
      ok = ok && slinsc(list, piece.data(), static_cast<int>(piece.size()), "SOURCE", -1,
                        kSlAppend) == 0;
      if (e == std::string::npos) break;
      b = e + 1;
    }
  }
  return ok;
}

// The package list with the function listed (added, or its entry name replaced).
bool list_in_package(SLIST* package, Scratch& pool, const std::string& name) {
  int funcs = 0;
  SLIST* f = nullptr;
  if (slgnl(package, "funcs", -1, &funcs) == 0) f = slistp(nullptr, funcs);
  if (!f) {
    f = pool.sublist();
    if (!f || slinsl(package, slid(f), "funcs", -1, kSlAppend) != 0) return false;
  }
  SLIST* item = pool.sublist();
  if (!item || slinsc(item, name.data(), static_cast<int>(name.size()), "EntryNme", -1,
                      kSlAppend) != 0)
    return false;
  if (int at = slsrchn(f, name.c_str(), -1); at > 0) slditm(f, at);
  return slinsl(f, slid(item), name.c_str(), -1, kSlAppend) == 0;
}

}  // namespace

bool cmp_known_function(const CMPSTATE& st, const std::string& upper) {
  static const char* const kCompilerForms[] = {"DIM", "HBOUND", "LBOUND", "INPUT", "PUT"};
  for (const char* f : kCompilerForms)
    if (upper == f) return true;
  return st.cs->has_installed(upper) || platform::language::find_function(upper) ||
         platform::language::find_call_routine(upper) >= 0;
}

void cmp_resolve_library_calls(CMPSTATE& st) {
  if (st.libraries.empty()) return;
  std::vector<std::string> tried;
  for (bool progress = true; progress;) {
    progress = false;
    std::vector<std::string> wanted;
    for (const auto& n : st.called)
      if (std::find(st.defined.begin(), st.defined.end(), n) == st.defined.end() &&
          std::find(tried.begin(), tried.end(), n) == tried.end() && !cmp_known_function(st, n))
        wanted.push_back(n);
    for (const auto& n : wanted) {
      tried.push_back(n);
      std::vector<std::string> lines;
      for (const auto& lib : st.libraries)
        if (library_source(lib, n, lines)) break;
      if (lines.empty()) continue;
      st.loading = true;
      push_library_source(st, lines);
      st.loading = false;
      progress = true;
    }
  }
}

CMPSUBDEF* cmpsubl(CMPPGM* program) {
  CMPSTATE* st = cmp_state(program);
  if (!st) return nullptr;
  CMPSUBDEF* head = nullptr;
  CMPSUBDEF* tail = nullptr;
  for (std::size_t i = 0; i < st->source.size(); ++i) {
    char kind = 0;
    std::string name = defined_name(st->source[i], &kind);
    int first = 0, count = 0;
    if (name.empty() || !unit_statements(*st, name, &first, &count, &kind) ||
        first != static_cast<int>(i))
      continue;
    CMPSUBDEF& d = st->unit_records.emplace_back();
    std::memset(&d, 0, sizeof d);
    d.name_len = static_cast<int>(std::min<std::size_t>(name.size(), 32));
    std::memcpy(d.name, name.data(), d.name_len);
    d.kind = kind;
    d.first = first;
    d.count = count;
    (tail ? tail->next : head) = &d;
    tail = &d;
  }
  return head;
}

int rsxfca(void* package, const char* name, int name_len, CMPPGM* program) {
  CMPSTATE* st = cmp_state(program);
  auto* set = static_cast<CMPLIBSET*>(package);
  std::string sub = name ? cmp_upper(name, name_len) : std::string();
  std::string where = set && !set->names.empty() ? set->names.front() : std::string();
  auto parts = split_dots(where);
  if (!st || parts.size() != 3 || parts[0].empty() || parts[0].size() > 8 || parts[1].empty() ||
      parts[2].empty() || parts[2].size() > kNameMax) {
    xpmlog(kSet, 1180, where.c_str(), sub.c_str());
    return 1;
  }
  int first = 0, count = 0;
  char kind = 0;
  if (sub.empty() || sub.size() > kNameMax || !unit_statements(*st, sub, &first, &count, &kind)) {
    xpmlog(kSet, 1181, sub.c_str());
    return 1;
  }
  Scratch entry, pkg;
  XLHANDLE* cat = nullptr;
  bool ok = entry.list && pkg.list &&
            xlopen(padded8(parts[0]).c_str(), parts[1].c_str(), -1, kXlUpdate, &cat) == 0;
  ok = ok && subroutine_list(*st, entry.list, entry, sub, parts[2], first, count, kind);
  if (ok && xlmfind(cat, parts[2].c_str(), -1, kPackageType) == 0)
    ok = read_list(cat, parts[2], kPackageType, pkg.list);
  ok = ok && list_in_package(pkg.list, pkg, sub);
  // The subroutine and the package that lists it change together or not at all.
  bool batch = ok && xlbatch(cat, kXlBatchBegin) == 0;
  ok = batch && write_list(cat, sub, kSubType, entry.list, "CMPSUB") &&
       write_list(cat, parts[2], kPackageType, pkg.list, "FUNDCL");
  if (batch) ok = xlbatch(cat, ok ? kXlBatchCommit : kXlBatchRollback) == 0 && ok;
  if (cat) xlclose(cat);
  if (!ok) xpmlog(kSet, 1182, sub.c_str(), where.c_str());
  return ok ? 0 : 1;
}

}  // namespace qor
