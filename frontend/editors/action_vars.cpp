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
#include "engine/environment_routines.h"
#include "engine/rskvar.h"
#include "engine/symbol_table.h"
#include "envstore/method_lists.h"
#include "envstore/object_catalog.h"
#include "frontend/editors/action_edit.h"
#include "host/compiler.h"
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

}  // namespace

int actein(FMCOM*, ACTEPARSE* parse, char mode, const EditName* name, SLIST* list) {
  RSKCON* con = parse->parse.con;
  NameHead n{kActeNameMax, static_cast<std::uint16_t>(std::clamp<int>(name->length, 0, 32)),
             const_cast<char*>(name->text)};
  RSKOBJF* object = con && n.length > 0 ? rsktrn(con, &n) : nullptr;
  if (!object) return mode == kActeNew ? 0 : -1;
  auto* method = static_cast<RSKTRN*>(object->record);
  // A list that cannot be made is not shown as the action's: saved, it would replace it.
  int rc = method && method->line_count > 0 ? rsstrng(con, method, list, parse->pool)
                                            : rssofil(con, object, list);
  if (rc != 0) return kActeNotReadable;
  cmpcsgs(list);  // a list of the older layout in the editor's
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
  if (parse->store_environment && rssenva(con) != 0) return -1;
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
