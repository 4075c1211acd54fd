// Routine vector 139, stored programs: a program's source kept with its named list in a catalog
// entry (cmposl, cmpisl, cmpsavs, cmpinct), the source lines of a labelled range (cmplsrc,
// cmpgsrc) and the variables of a program (cmpvars).
#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>

#include "host/library.h"
#include "host/lists.h"
#include "host/log.h"
#include "platform/compsession/vector139_state.h"

namespace qor {
namespace {

constexpr int kSet = platform::language::kCompilerMessageSet;

std::string trimmed(const char* text, std::size_t n) {
  std::string s(text, strnlen(text, n));
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string text_of(const CMPTEXT* t) {
  return t && t->text ? std::string(t->text, t->length) : std::string();
}

std::vector<std::string> split(const std::string& s, char at) {
  std::vector<std::string> out;
  std::size_t b = 0;
  for (;;) {
    std::size_t e = s.find(at, b);
    out.push_back(s.substr(b, e == std::string::npos ? std::string::npos : e - b));
    if (e == std::string::npos) return out;
    b = e + 1;
  }
}

// Where a stored program lives: catalog library.catalog, entry name and type, list label.
struct Place {
  std::string library, catalog, entry, type, label;
  std::string full() const { return library + "." + catalog + "." + entry + "." + type; }
};

bool place_of(const CMPSLNAME* n, Place& p) {
  if (!n) return false;
  p.library = trimmed(n->libref, 8);
  if (p.library.empty()) p.library = "WORK";
  p.entry = trimmed(n->member, std::clamp(n->member_len, 0, 32));
  p.type = trimmed(n->type, 8);
  p.catalog = p.type;
  p.label = trimmed(n->label, 8);
  return !p.entry.empty() && !p.type.empty() && p.library.size() <= 8;
}

bool place_of(const char* full, int len, Place& p) {
  if (!full) return false;
  std::string f = len < 0 ? std::string(full) : std::string(full, len);
  auto parts = split(trimmed(f.data(), f.size()), '.');
  if (parts.size() != 4) return false;
  for (const auto& x : parts)
    if (x.empty()) return false;
  p.library = parts[0];
  p.catalog = parts[1];
  p.entry = parts[2];
  p.type = parts[3];
  p.label = p.type;
  return p.library.size() <= 8 && p.type.size() <= 8;
}

// place_of for a full name, reporting a name that is not valid.
bool full_place(const char* full, int len, Place& p) {
  if (place_of(full, len, p)) return true;
  std::string shown = full ? std::string(full, len < 0 ? std::strlen(full) : len) : "";
  xpmlog(kSet, 1152, shown.c_str());
  return false;
}

std::string padded8(const std::string& s) {
  std::string t = s;
  t.resize(8, ' ');
  return t;
}

// Writes the list as the entry through an open update handle: replaced when the entry is
// closed, inside the handle's transaction when one is open (xlbatch).
bool write_entry_to(XLHANDLE* cat, const Place& p, const SLIST* list,
                    const std::string& description, bool replace) {
  std::string type = padded8(p.type);
  if (!replace && xlmfind(cat, p.entry.c_str(), -1, type.c_str()) == 0) return false;
  XLMEMBER* m = nullptr;
  if (xlmopen(cat, p.entry.c_str(), -1, type.c_str(), kXlOutput, description.c_str(), &m) != 0)
    return false;
  int rc = afwrlst(m, list, p.label.c_str());
  return xlmclos(m, rc == 0 ? 0 : kXlmDiscard) == 0 && rc == 0;
}

// Writes the list as the entry; replaced in one transaction when the entry is closed.
bool write_entry(const Place& p, const SLIST* list, const std::string& description,
                 bool replace) {
  XLHANDLE* cat = nullptr;
  if (xlopen(padded8(p.library).c_str(), p.catalog.c_str(), -1, kXlUpdate, &cat) != 0)
    return false;
  bool ok = write_entry_to(cat, p, list, description, replace);
  xlclose(cat);
  return ok;
}

bool read_entry(const Place& p, SLIST* list) {
  XLHANDLE* cat = nullptr;
  if (xlopen(padded8(p.library).c_str(), p.catalog.c_str(), -1, kXlInput, &cat) != 0)
    return false;
  XLMEMBER* m = nullptr;
  bool ok = false;
  if (xlmopen(cat, p.entry.c_str(), -1, padded8(p.type).c_str(), kXlInput, nullptr, &m) == 0) {
    slclear(list, 0);
    ok = afrdlst(m, list, nullptr, 0) == 0;
    (void)xlmclos(m, 0);  // only read: nothing to keep
  }
  xlclose(cat);
  return ok;
}

void drop_items(SLIST* list, const char* name) {
  for (int at; (at = slsrchn(list, name, -1)) > 0;) slditm(list, at);
}

// Whether the line's first word, after a statement label ("name:"), is one of the words.
bool opens_with(const std::string& line, std::initializer_list<const char*> words) {
  std::size_t b = line.find_first_not_of(' ');
  if (b == std::string::npos) return false;
  std::size_t colon = line.find(':', b);
  if (colon != std::string::npos &&
      line.find_first_of(" ;=(", b) > colon)  // a label before the statement
    b = line.find_first_not_of(' ', colon + 1);
  if (b == std::string::npos) return false;
  std::size_t e = b;
  while (e < line.size() && (std::isalnum(static_cast<unsigned char>(line[e])) || line[e] == '_'))
    ++e;
  std::string word = cmp_upper(line.data() + b, static_cast<int>(e - b));
  for (const char* w : words)
    if (word == w) return true;
  return false;
}

bool ends_statement(const std::string& line) {
  std::size_t e = line.find_last_not_of(' ');
  return e != std::string::npos && line[e] == ';';
}

CMPTEXT counted(std::string& s) {
  auto n = static_cast<std::uint16_t>(std::min<std::size_t>(s.size(), 65535));
  return CMPTEXT{n, n, s.data()};
}

// Where a line given to the session starts in the caller's program (line, column); a line that
// continues a statement keeps its own columns, so its column is 1.
using LinePlace = std::pair<int, int>;

// The places of the lines written as STMTTEXT (header, body, trailer): each line's place and
// length, written when every line has one.
bool put_places(SLIST* list, const std::vector<LinePlace>& places, const CMPTEXT& header,
                const std::vector<CMPTEXT>& body, const CMPTEXT& trailer) {
  std::vector<int> out;
  auto add = [&](const LinePlace& p, const CMPTEXT& line) {
    int length = line.length;
    while (length > 0 && line.text[length - 1] == ' ') --length;
    out.insert(out.end(), {p.first, p.second, length});
  };
  add(places.front(), header);
  for (std::size_t i = 0; i < body.size(); ++i) add(places[i + 1], body[i]);
  add(places.back(), trailer);
  return cmpcspw(list, out.data(), static_cast<int>(body.size()) + 2) == 0;
}

// A method's lines in the layout of a method list: a METHOD statement that opens the lines (a
// range PROC COMPILE stores holds it) and an ENDMETHOD statement that closes them are the
// header and the trailer; without them the header is made from the name, the description and
// the KIND item the caller put in the list. With the lines' places in the program (one a line)
// and both header and trailer among the lines, the places are kept beside them.
bool put_code_segment(SLIST* list, const std::string& name, const std::string& description,
                      std::vector<std::string> lines, std::vector<LinePlace> places = {}) {
  std::string header, trailer;
  if (places.size() != lines.size()) places.clear();
  bool own_header = false, own_trailer = false;
  if (!lines.empty() && opens_with(lines.front(), {"METHOD", "STARTMETHOD"})) {
    std::size_t end = 0;
    while (end + 1 < lines.size() && !ends_statement(lines[end])) ++end;
    for (std::size_t i = 0; i <= end; ++i) header += (i ? " " : "") + lines[i];
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(end + 1));
    if (!places.empty())
      places.erase(places.begin() + 1, places.begin() + static_cast<std::ptrdiff_t>(end + 1));
    own_header = true;
    if (!lines.empty() && opens_with(lines.back(), {"ENDMETHOD"})) {
      trailer = lines.back();
      lines.pop_back();
      own_trailer = true;
    }
  }
  char buf[1024];
  if (header.empty()) {
    char kind[8] = {};
    int kn = 0;
    (void)slgnc(list, "KIND", -1, kind, sizeof kind, &kn);  // absent, the default stands
    std::string n = name, d = description;
    CMPTEXT nt = counted(n), dt = counted(d);
    header.assign(buf, static_cast<std::size_t>(
                           cmpmhdr(&nt, &dt, cmpmkwd(kn > 0 ? kind[0] : ' '), buf, sizeof buf)));
  }
  if (trailer.empty()) trailer.assign(buf, static_cast<std::size_t>(cmpmtrl(buf, sizeof buf)));
  std::vector<CMPTEXT> body;
  for (auto& l : lines) body.push_back(counted(l));
  CMPTEXT h = counted(header), t = counted(trailer);
  if (cmpcsgw(list, &h, body.data(), static_cast<int>(body.size()), &t, nullptr) != 0)
    return false;
  if (places.empty() || !own_header || !own_trailer) return true;
  return put_places(list, places, h, body, t);
}

// The items of the stored-program service, appended after the caller's own (KIND first). A
// method's list (label GENTRANS) keeps its source as its CODESEGMENT, any other as SOURCE
// items.
bool put_program(SLIST* list, const std::string& name, const std::string& description,
                 const std::vector<std::string>& lines, int flag, const std::string& label,
                 const std::vector<LinePlace>& places = {}) {
  for (const char* n : {"NAME", "DESC", "PGMFLAG", "SOURCE"}) drop_items(list, n);
  if (slinsc(list, name.data(), static_cast<int>(name.size()), "NAME", -1, kSlAppend) ||
      slinsc(list, description.data(), static_cast<int>(description.size()), "DESC", -1,
             kSlAppend) ||
      slinsi(list, flag, "PGMFLAG", -1, kSlAppend))
    return false;
  if (cmp_upper(label.data(), static_cast<int>(label.size())) == "GENTRANS")
    return put_code_segment(list, name, description, lines, places);
  for (const auto& l : lines)
    if (slinsc(list, l.data(), static_cast<int>(l.size()), "SOURCE", -1, kSlAppend)) return false;
  return true;
}

// The source of a method list in the editors' layout: the character items of STMTTEXT in
// CODESEGMENT, the METHOD line first and the ENDMETHOD line last, as a method stored by
// PROC COMPILE keeps them (its blocks need the METHOD statement). False when the list has no
// CODESEGMENT.
bool code_segment_lines(const SLIST* list, std::vector<std::string>& out) {
  SLIST* lines = nullptr;
  int n = 0;
  if (cmpcsgr(list, &lines, &n) != 0) return false;
  for (int i = 1; i <= n; ++i) {
    SLITEM it{};
    if (slitem(lines, i, &it) != 0 || it.type != kSlChar) continue;
    std::string line(it.text, it.text_len);
    line.erase(line.find_last_not_of(' ') + 1);
    out.push_back(std::move(line));
  }
  return true;
}

std::vector<std::string> source_lines(const SLIST* list) {
  std::vector<std::string> out;
  if (code_segment_lines(list, out)) return out;
  int n = slnitm(list);
  for (int i = 1; i <= n; ++i) {
    SLITEM it{};
    if (slitem(list, i, &it) == 0 && it.type == kSlChar && it.name_len == 6 &&
        cmp_upper(it.name, 6) == "SOURCE")
      out.emplace_back(it.text, it.text_len);
  }
  return out;
}

// Whether one of a statement's host statements defines the label.
bool defines(const std::vector<std::string>& parts, const std::string& label) {
  for (const auto& p : parts) {
    std::size_t colon = p.find(':');
    if (colon == std::string::npos) continue;
    std::string head = p.substr(0, colon);
    if (cmp_upper(head.data(), static_cast<int>(head.size())) == label) return true;
  }
  return false;
}

// The session's source lines from the statement defining start through the one defining end;
// with places, where each line starts in the texts given.
bool range_lines(const CMPSTATE& st, const CMPTEXT* start, const CMPTEXT* end,
                 std::vector<std::string>& out, std::vector<LinePlace>* places = nullptr) {
  std::size_t from = 0, to = st.source.size();
  if (start) {
    std::string s = cmp_upper(start->text, start->length);
    from = st.source.size();
    for (std::size_t i = 0; i < st.parts.size(); ++i)
      if (defines(st.parts[i], s)) {
        from = i;
        break;
      }
    if (from == st.source.size()) return false;
  }
  if (end) {
    std::string e = cmp_upper(end->text, end->length);
    bool found = false;
    for (std::size_t i = from; i < st.parts.size() && !found; ++i)
      if (defines(st.parts[i], e)) {
        to = i + 1;
        found = true;
      }
    if (!found) return false;
  }
  for (std::size_t i = from; i < to; ++i) {
    std::vector<std::string> parts = split(st.source[i] + ";", '\n');
    for (std::size_t k = 0; k < parts.size(); ++k) {
      out.push_back(std::move(parts[k]));
      if (!places) continue;
      if (i >= st.places.size() || st.places[i].first < 1) {
        places = nullptr;  // a statement without its place: none are kept
        continue;
      }
      places->emplace_back(st.places[i].first + static_cast<int>(k), k ? 1 : st.places[i].second);
    }
  }
  return true;
}

using ScratchList = CMPSCRATCH;

// A compiled subroutine keeps the signature of its one unit, as PROC COMPILE's packages store
// it: UNIT, RESULT and ARGS go before the SOURCE lines (a text without exactly one unit has
// none).
bool with_signature(const CMPSTATE& st, ScratchList& scratch) {
  int first = 0, count = 0;
  char kind = 0;
  if (!cmp_only_unit(st, &first, &count, &kind)) return true;
  ScratchList head;
  if (!head.list) return false;
  int n = slnitm(scratch.list), source = n + 1;
  for (int i = 1; i <= n; ++i) {
    SLITEM it{};
    if (slitem(scratch.list, i, &it) == 0 && it.name_len == 6 &&
        cmp_upper(it.name, 6) == "SOURCE") {
      source = i;
      break;
    }
  }
  if (!cmp_unit_signature(st, head.list, scratch, first, count, kind)) return false;
  // The signature items move in before the first SOURCE line, in their order.
  for (int i = slnitm(head.list); i >= 1; --i) {
    SLITEM it{};
    if (slitem(head.list, i, &it) != 0) return false;
    int at = source;
    int rc = it.type == kSlList ? slinsl(scratch.list, it.sublist, it.name, it.name_len, at)
                                : slinsc(scratch.list, it.text, it.text_len, it.name, it.name_len,
                                         at);
    if (rc != 0) return false;
  }
  return true;
}

}  // namespace

bool cmp_stored_source(const std::string& library, const std::string& catalog,
                       const std::string& entry, const std::string& type,
                       std::vector<std::string>& lines) {
  Place p{library, catalog, entry, type, type};
  ScratchList scratch;
  if (!scratch.list || !read_entry(p, scratch.list)) return false;
  lines = source_lines(scratch.list);
  return true;
}

int cmpcsgs(SLIST* list) {
  if (!list) return 1;
  SLIST* text = nullptr;
  if (cmpcsgr(list, &text, nullptr) == 0 || slsrchn(list, "SOURCE", -1) <= 0) return 0;
  char buf[1024];
  int n = 0;
  std::string name, description;
  if (slgnc(list, "NAME", -1, buf, sizeof buf, &n) == 0) name = trimmed(buf, std::clamp(n, 0, 1023));
  n = 0;
  if (slgnc(list, "DESC", -1, buf, sizeof buf, &n) == 0)
    description = trimmed(buf, std::clamp(n, 0, 1023));
  return put_code_segment(list, name, description, source_lines(list)) ? 0 : 1;
}

int cmposl(CMPPGM* program, const CMPSLNAME* name, const CMPTEXT* description,
           const CMPTEXT* range_start, const CMPTEXT* range_end, const char* source,
           int source_len, SLIST* list, int mode) {
  CMPSTATE* st = cmp_state(program);
  Place p;
  if (!st || !list || !place_of(name, p) || mode < kCmpOslList || mode > kCmpOslReplace) {
    xpmlog(kSet, 1152, name ? trimmed(name->member, 32).c_str() : "");
    return 1;
  }
  std::vector<std::string> lines;
  std::vector<LinePlace> places;
  if (source) {
    lines = split(std::string(source, source_len < 0 ? std::strlen(source) : source_len), '\n');
  } else if (!range_lines(*st, range_start, range_end, lines, &places)) {
    xpmlog(kSet, 1153, text_of(range_start).c_str(), text_of(range_end).c_str());
    return 1;
  }
  std::string desc = text_of(description);
  if (!put_program(list, p.entry, desc, lines, program->program_flag, p.label, places)) {
    xpmlog(kSet, 1150, p.full().c_str());
    return 1;
  }
  if (mode == kCmpOslList) return 0;
  if (!write_entry(p, list, desc, mode == kCmpOslReplace)) {
    xpmlog(kSet, 1150, p.full().c_str());
    return 1;
  }
  return 0;
}

int cmpisl(CMPPGM* program, const CMPSLNAME* name, SLIST* list, CMPSRC* source) {
  CMPSTATE* st = cmp_state(program);
  if (!st || !list) return 1;
  if (name) {
    Place p;
    if (!place_of(name, p)) {
      xpmlog(kSet, 1152, trimmed(name->member, 32).c_str());
      return 1;
    }
    if (!read_entry(p, list)) {
      xpmlog(kSet, 1151, p.full().c_str());
      return 1;
    }
  }
  std::vector<std::string> lines = source_lines(list);
  std::string& text = st->texts.emplace_back();
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  if (source) {
    source->text = text.data();
    source->length = static_cast<int>(text.size());
    source->lines = static_cast<int>(lines.size());
  }
  long flag = 0;
  (void)slgni(list, "PGMFLAG", -1, &flag, 0);  // absent, the default stands
  if (flag) program->program_flag = 1;
  return 0;
}

int cmplsrc(CMPPGM* program, const CMPTEXT* start, const CMPTEXT* end, CMPTEXT** lines,
            int* count) {
  CMPSTATE* st = cmp_state(program);
  std::vector<std::string> out;
  if (!st || !lines || !count || !range_lines(*st, start, end, out)) {
    if (st) xpmlog(kSet, 1153, text_of(start).c_str(), text_of(end).c_str());
    return 1;
  }
  std::vector<CMPTEXT>& table = st->line_tables.emplace_back();
  for (auto& l : out) {
    std::string& kept = st->texts.emplace_back(std::move(l));
    auto n = static_cast<std::uint16_t>(std::min<std::size_t>(kept.size(), 65535));
    table.push_back(CMPTEXT{n, n, kept.data()});
  }
  *lines = table.data();
  *count = static_cast<int>(table.size());
  return 0;
}

int cmpsavm(CMPSESS* s, const char* full_name, int name_len, const CMPTEXT* kind,
            const CMPTEXT* description, const CMPTEXT* current, XLHANDLE* catalog) {
  Place p;
  if (!s || !s->state || !full_place(full_name, name_len, p)) return 1;
  CMPSTATE& st = *s->state;
  if (st.failed) {
    xpmlog(kSet, 1154, p.full().c_str());
    return 1;
  }
  std::vector<std::string> lines;
  for (const auto& t : st.lines)
    for (auto& l : split(t, '\n')) lines.push_back(std::move(l));
  ScratchList scratch;
  std::string k = text_of(kind), c = text_of(current), desc = text_of(description);
  bool ok = scratch.list &&
            slinsc(scratch.list, k.data(), static_cast<int>(k.size()), "KIND", -1, kSlAppend) == 0 &&
            slinsc(scratch.list, c.data(), static_cast<int>(c.size()), "CURRENT", -1,
                   kSlAppend) == 0 &&
            put_program(scratch.list, p.entry, desc, lines,
                        s->program ? s->program->program_flag : 0, p.label) &&
            (p.type != "CMPSUB" || with_signature(st, scratch)) &&
            (catalog ? write_entry_to(catalog, p, scratch.list, desc, true)
                     : write_entry(p, scratch.list, desc, true));
  if (!ok) xpmlog(kSet, 1150, p.full().c_str());
  return ok ? 0 : 1;
}

int cmpsavs(CMPSESS* s, const char* full_name, int name_len, const CMPTEXT* kind,
            const CMPTEXT* description, const CMPTEXT* current) {
  return cmpsavm(s, full_name, name_len, kind, description, current, nullptr);
}

int cmpinct(CMPSESS* s, const char* full_name, int name_len) {
  Place p;
  if (!s || !s->state || !full_place(full_name, name_len, p)) return 1;
  ScratchList scratch;
  if (!scratch.list || !read_entry(p, scratch.list)) {
    xpmlog(kSet, 1151, p.full().c_str());
    return 1;
  }
  s->state->loaded = source_lines(scratch.list);
  s->state->loaded_next = 0;
  return 0;
}

const char* cmpgsrc(CMPSESS* s, int* length) {
  if (!s || !s->state || s->state->loaded_next >= s->state->loaded.size()) {
    if (length) *length = 0;
    return nullptr;
  }
  const std::string& l = s->state->loaded[s->state->loaded_next++];
  if (length) *length = static_cast<int>(l.size());
  return l.c_str();
}

int cmpvars(CMPPGM* program, CMPSYM** read_only, CMPSYM** assigned, CMPSYM** arrays) {
  CMPSTATE* st = cmp_state(program);
  CMPCOPYSTATE* cp = cmp_copy_state(program);
  if (!st || !cp || !read_only || !assigned || !arrays) return 1;
  auto chain = [&](const std::vector<std::string>& names, char cls, auto keep) {
    CMPSYM* head = nullptr;
    CMPSYM* tail = nullptr;
    for (const auto& n : names) {
      if (!keep(n)) continue;
      // Records of their own, so the copy's symbol list is left as it is.
      CMPSYM* s = cmp_new_symbol(*st, *cp, std::string(), 't', 'n');
      int len = std::min<int>(static_cast<int>(n.size()), sizeof s->name - 1);
      std::memcpy(s->name, n.data(), len);
      s->name[len] = 0;
      s->name_len = len;
      s->cls = cls;
      (tail ? tail->next : head) = s;
      tail = s;
    }
    return head;
  };
  auto is_assigned = [&](const std::string& n) {
    return std::find(st->names_assigned.begin(), st->names_assigned.end(), n) !=
           st->names_assigned.end();
  };
  auto is_array = [&](const std::string& n) {
    return std::find(st->names_array.begin(), st->names_array.end(), n) != st->names_array.end();
  };
  *read_only = chain(st->names_read, 'v',
                     [&](const std::string& n) { return !is_assigned(n) && !is_array(n); });
  *assigned = chain(st->names_assigned, 'v', [](const std::string&) { return true; });
  *arrays = chain(st->names_array, 'a', [](const std::string&) { return true; });
  return 0;
}

}  // namespace qor
