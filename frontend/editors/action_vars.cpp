// The action editor and the environment: an action read from and written to the environment's
// methods (actein, acteout), the names of its methods (actelst) and the variables a method of
// each kind may use (acteldv).
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/symbol_table.h"
#include "envstore/method_lists.h"
#include "envstore/object_catalog.h"
#include "frontend/editors/action_edit.h"
#include "host/lists.h"
#include "records/object_record.h"
#include "records/rskcmp.h"

namespace qor {
namespace {

// The sublists of the variable lists: the method kind letter and whether a variable of that
// kind and those usage flags is listed under it.
struct KindList {
  const char* name;
  bool (*lists)(int kind, unsigned char usage);
};
constexpr unsigned char kUsageInstrumentTable = 0x08;
const KindList kKindLists[] = {
    {"P", [](int, unsigned char) { return true; }},
    {"I", [](int kind, unsigned char usage) {
       return kind == kKindInstrument || (usage & kUsageInstrumentTable) != 0;
     }},
    {"T", [](int kind, unsigned char) {
       return kind == kKindFactor || kind == kKindLagValue || kind == kKindParameterMatrix ||
              kind == kKindReference || kind == kKindProject || kind == kKindState;
     }},
    {"J", [](int kind, unsigned char) {
       return kind == kKindParameterMatrix || kind == kKindProject;
     }},
};
constexpr int kUnknownKind = 999;

bool put(SLIST* list, const char* name, const char* text, int length) {
  if (!text || length <= 0) return slinsc(list, " ", 1, name, -1, kSlAppend) == 0;
  return slinsc(list, text, length, name, -1, kSlAppend) == 0;
}

// One variable as a sublist of NAME, LABEL and TYPE named by its number within the kind.
bool add_variable(SLPOOL* pool, SLIST* kind_list, int number, const RSKVAR* v) {
  SLIST* item = nullptr;
  int id = slnewl(pool, kActeListAttr, &item);
  if (!id || !item) return false;
  std::string position = std::to_string(number);
  if (slinsl(kind_list, id, position.c_str(), -1, kSlAppend) != 0) {
    sldel(item, kSlWithSublists);
    return false;
  }
  char type[kActeKindMax + 1];
  int tn = rsstrnt(v->data_type, type, sizeof type);
  const NameHead& label = v->properties.description;
  return put(item, "NAME", v->name.text, v->name.length) &&
         put(item, "LABEL", label.text, label.length) && put(item, "TYPE", type, tn);
}

// Whether the line's first word (blanks before it skipped) is word, in any case.
bool starts_word(const std::string& line, const char* word) {
  std::size_t b = line.find_first_not_of(' ');
  std::size_t n = std::strlen(word);
  if (b == std::string::npos || line.size() - b < n || strncasecmp(line.c_str() + b, word, n) != 0)
    return false;
  return line.size() == b + n || !std::isalnum(static_cast<unsigned char>(line[b + n]));
}

// A method list of the older form (its lines as SOURCE items) in the editor's form: STMTTEXT
// of CODESEGMENT with the header, the lines and the trailer.
void with_code_segment(SLPOOL* pool, SLIST* list) {
  int id = 0;
  if (slgnl(list, "CODESEGMENT", -1, &id) == 0 || slsrchn(list, "SOURCE", -1) == 0) return;
  SLIST* segment = nullptr;
  SLIST* text = nullptr;
  int sid = slnewl(pool, kActeListAttr, &segment);
  int tid = slnewl(pool, kActeListAttr, &text);
  if (!sid || !tid || slinsl(segment, tid, "STMTTEXT", -1, kSlAppend) != 0) return;
  ACTESTATE names{};
  char buf[kActeHeaderMax + 1];
  int n = 0;
  slgnc(list, "NAME", -1, buf, sizeof buf, &n);
  std::string name = acte::trimmed(buf, std::min<int>(n, kActeNameMax));
  names.actname.length = static_cast<std::int16_t>(name.size());
  std::memcpy(names.actname.text, name.data(), name.size());
  n = 0;
  slgnc(list, "DESC", -1, buf, sizeof buf, &n);
  std::string desc = acte::trimmed(buf, std::min<int>(n, kActeDescMax));
  names.actdesc.length = static_cast<std::int16_t>(desc.size());
  std::memcpy(names.actdesc.text, desc.data(), desc.size());
  n = 0;
  slgnc(list, "KIND", -1, buf, sizeof buf, &n);
  names.kind = CMPTEXT{kActeKindMax, static_cast<std::uint16_t>(std::clamp(n, 0, kActeKindMax)),
                       buf};
  std::vector<std::string> lines;
  for (int i = 1, count = slnitm(list); i <= count; ++i) {
    SLITEM it{};
    if (slitem(list, i, &it) == 0 && it.type == kSlChar && it.name_len == 6 &&
        strncasecmp(it.name, "SOURCE", 6) == 0)
      lines.emplace_back(it.text, static_cast<std::size_t>(it.text_len));
  }
  // A method stored by PROC COMPILE holds its METHOD and ENDMETHOD statements: they are the
  // header and the trailer; other sources get the editor's.
  std::string header = acte::header_line(&names), trailer = acte::trailer_line();
  if (lines.size() >= 2 && starts_word(lines.front(), "METHOD") &&
      starts_word(lines.back(), "ENDMETHOD")) {
    header = lines.front();
    trailer = lines.back();
    lines.erase(lines.begin());
    lines.pop_back();
  }
  slinsc(text, header.data(), static_cast<int>(header.size()), "", 0, kSlAppend);
  int width = static_cast<int>(std::to_string(lines.size()).size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string number = std::to_string(i + 1);
    number.insert(0, static_cast<std::size_t>(width) - number.size(), ' ');
    slinsc(text, lines[i].data(), static_cast<int>(lines[i].size()), number.c_str(), -1,
           kSlAppend);
  }
  slinsc(text, trailer.data(), static_cast<int>(trailer.size()), "", 0, kSlAppend);
  for (int at; (at = slsrchn(list, "SOURCE", -1)) > 0;) slditm(list, at);
  slinsl(list, sid, "CODESEGMENT", -1, kSlAppend);
}

}  // namespace

int actein(FMCOM*, ACTEPARSE* parse, char mode, const EditName* name, SLIST* list) {
  RSKCON* con = parse->parse.con;
  NameHead n{kActeNameMax, static_cast<std::uint16_t>(std::clamp<int>(name->length, 0, 32)),
             const_cast<char*>(name->text)};
  RSKOBJF* object = con && n.length > 0 ? rsktrn(con, &n) : nullptr;
  if (!object) return mode == kActeNew ? 0 : -1;
  auto* method = static_cast<RSKTRN*>(object->record);
  if (method && method->line_count > 0) {
    rsstrng(con, method, list, parse->pool);
  } else {
    rssofil(con, object, list);
  }
  with_code_segment(parse->pool, list);
  return 0;
}

int acteout(FMCOM*, ACTEPARSE* parse, SLIST* list) {
  RSKCON* con = parse->parse.con;
  void* record = nullptr;
  if (!con || rsstrns(con, list, parse->pool, "acteout", &record, nullptr) != 0 || !record)
    return -1;
  auto* method = static_cast<RSKTRN*>(record);
  // The method is compiled again from its new source before it is stored.
  if (rsktrns(con, method, kCaptureReport) != 0) return -1;
  RSKOBJF* object = rsktrn(con, &method->name);
  if (!object || rssofis(con, object, list) != 0) return -1;
  return 0;
}

int actelst(FMCOM*, ACTEPARSE* parse, SLIST* list) {
  slclear(list, kSlWithSublists);
  RSKCON* con = parse->parse.con;
  if (!con || !con->catalogue) return 0;
  for (RSKSYM* s = catalogue_table(con, kCatMethods)->head; s; s = s->list) {
    const auto* entry = static_cast<const RSKOBJF*>(s->value);
    const char* text = entry ? entry->name.text : s->name;
    int length = entry ? entry->name.length : s->length;
    if (slinsc(list, text, length, "", 0, kSlAppend) != 0) return kActeNoMemory;
  }
  return 0;
}

int acteldv(FMCOM*, ACTEPARSE* parse, SLIST* list) {
  slclear(list, kSlWithSublists);
  RSKCON* con = parse->parse.con;
  for (const KindList& k : kKindLists) {
    SLIST* sub = nullptr;
    int id = slnewl(parse->pool, kActeListAttr, &sub);
    if (!id || !sub || slinsl(list, id, k.name, -1, kSlAppend) != 0) return kActeNoMemory;
    int number = 0;
    for (const RSKVAR* v = con ? con->variables_head : nullptr; v; v = v->next) {
      if (v->kind == kUnknownKind || !k.lists(v->kind, v->attributes[0])) continue;
      if (!add_variable(parse->pool, sub, ++number, v)) return kActeNoMemory;
    }
  }
  return 0;
}

}  // namespace qor
