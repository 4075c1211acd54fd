// Filing variables into group and role sublists for the variable lists of the Risk component
// and the list-method front end.
#include "components/variable_lists.h"

#include <algorithm>

#include "engine/code_tables.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/symbol_table.h"
#include "envstore/list_access.h"
#include "host/lists.h"
#include "host/missing.h"
#include "support/runtime.h"

namespace qor {

namespace {

// Builds host lists from the environment's variable and role tables. The two builders that make
// sublists follow one pattern: create the sublist in the pool, insert its id in the parent under a
// name, and free it again if that insertion fails, so the pool keeps no sublist that its parent
// does not know. Items appended before a failure stay in the list. group_family only chooses a
// family, while findGroup files a variable in the family list its caller hands it. Role tables are
// searched and listed from entry 1, because entry 0 serves as the fallback.
constexpr int kLabelColumn = 20;  // the label starts after 20 columns of name
constexpr int kLongName = 18;     // names longer than this are followed by two blanks

// The text is taken by its count, so it need not be NUL-terminated; a null text or a zero length
// gives an empty string.
std::string counted_text(const NameHead& n) {
  if (!n.text || n.length == 0) return "";
  return std::string(n.text, n.length);
}

std::string group_of(const RSKVAR* v) {
  // A negative length counts as no group, and one beyond the field is cut to the field's size, so
  // the copy stays inside v->group. The trailing blanks go afterwards, so that a padded and an
  // unpadded spelling of a group share one sublist.
  int n = std::clamp<int>(v->group_length, 0, static_cast<int>(sizeof v->group));
  std::string g(v->group, static_cast<std::size_t>(n));
  while (!g.empty() && g.back() == ' ') g.pop_back();
  return g;
}

// Null means that the table has no entries at all; an unknown role in a filled table gives entry 0
// instead. With listed at 1 the loop does not run and entry 0 is the answer for any role.
const RoleEntry* role_entry(RSKCON* con, int kind, int role) {
  const CodeTable<RoleEntry>& table = con->codes.roles[kind];
  if (!table.entries || table.listed == 0) return nullptr;
  for (int i = 1; i < table.listed; ++i)
    if (table.entries[i].code == role) return &table.entries[i];
  return &table.entries[0];
}

}  // namespace

void for_each_variable(RSKCON* con, const std::function<void(RSKVAR*)>& f) {
  // The link to the next symbol is read after f returns, so f must not free the symbol being
  // visited.
  for (RSKSYM* sym = catalogue_table(con, kCatVariables)->head; sym; sym = sym->list) {
    auto* v = static_cast<RSKVAR*>(sym->value);
    if (!v || wzstcmn(sym->name, sym->length, v->name.text, v->name.length) != 0) continue;
    f(v);
  }
}

std::string label_column_text(const std::string& name, const std::string& label) {
  if (label.empty()) return name;
  std::string text = name;
  // At least two blanks part name and label: an 18-character name is padded to 20 and its label
  // starts at column 21, while a 19-character name gets two blanks and its label starts at column
  // 22.
  if (text.size() > kLongName)
    text += "  ";
  else
    text.resize(kLabelColumn, ' ');
  return text + label;
}

int item_named(const SLIST* list, const std::string& name) {
  int n = slnitm(list);
  char buf[80];
  // Positions count from 1, which leaves 0 free to mean no match. An item whose name cannot be
  // read (negative length) is passed over and the search goes on.
  for (int i = 1; i <= n; ++i) {
    int length = slitmn(list, i, buf, sizeof buf);
    if (length >= 0 && name == std::string(buf, static_cast<std::size_t>(length))) return i;
  }
  return 0;
}

int findGroup(SLPOOL* pool, SLIST* family, SLIST* groups, const RSKVAR* var) {
  std::string group = group_of(var);
  SLIST* sublist = nullptr;
  // A variable without a group looks up the empty name, so such variables gather in one unnamed
  // sublist.
  if (int at = item_named(family, group); at > 0) {
    int id = 0;
    if (slitml(family, at, &id) != 0 || !(sublist = slistp(pool, id))) return 1;
  } else {
    int id = slnewl(pool, 0, &sublist);
    if (id <= 0) return 1;
    // Until this insertion succeeds nothing but the local id refers to the new sublist, so the
    // failure path has to free it here. Afterwards it is reached through family.
    if (slinsl(family, id, group.data(), static_cast<int>(group.size()), kSlAppend) != 0) {
      slfree(pool, id, kSlWithSublists);
      return 1;
    }
  }
  std::string name = counted_text(var->name);
  std::string value = label_column_text(name, counted_text(var->properties.description));
  if (slinsc(sublist, value.data(), static_cast<int>(value.size()), name.data(),
             static_cast<int>(name.size()), kSlAppend) != 0)
    return 1;
  // The group's name is recorded last, once the variable is filed. If this step fails the variable
  // stays in its sublist, and the code of rsosric is passed on as it is.
  return rsosric(groups, group.data(), static_cast<int>(group.size()), nullptr, 0, "findGroup");
}

int create_list_by_roles(RSKCON* con, SLPOOL* pool, SLIST* list, int kind) {
  const CodeTable<RoleEntry>& table = con->codes.roles[kind];
  // listed includes the skipped entry 0, so a table with listed at 5 yields four sublists.
  for (int i = 1; i < table.listed; ++i) {
    const RoleEntry& e = table.entries[i];
    SLIST* sublist = nullptr;
    int id = slnewl(pool, 0, &sublist);
    if (id <= 0) return 1;
    // Keywords can be padded with blanks; trimming them gives names that an exact comparison such
    // as item_named's can match.
    int length = e.keyword_length;
    while (length > 0 && e.keyword[length - 1] == ' ') --length;
    if (slinsl(list, id, e.keyword, length, kSlAppend) != 0) {
      slfree(pool, id, kSlWithSublists);
      return 1;
    }
  }
  return 0;
}

const RoleEntry* get_reference_role(RSKCON* con, int role) {
  return role_entry(con, kKindReference, role);
}

const RoleEntry* get_system_role(RSKCON* con, int role) {
  return role_entry(con, kKindSystem, role);
}

int append_variable_template(SLIST* list) {
  struct Item {
    const char* name;
    char type;  // 'V' the object type, 'C' empty text, 'N' the number, 'M' the missing value
    double value;
  };
  // The row order is the item order in the list, so moving a row changes the template. The value
  // column is read for 'N' rows only.
  const Item items[] = {
      {"OBJTYPE", 'V', 0},   {"KIND", 'C', 0},     {"NAME", 'C', 0},     {"LABEL", 'C', 0},
      {"TYPE", 'C', 0},      {"ROLE", 'C', 0},     {"FORMAT", 'C', 0},   {"LENGTH", 'N', 1},
      {"DIMENSION", 'N', 0}, {"DROP", 'N', 0},     {"CURRENCY", 'C', 0}, {"FROMCUR", 'C', 0},
      {"MATURITY", 'M', 0},  {"MUNIT", 'C', 0},    {"MLEVEL", 'C', 0},   {"REFNAME1", 'C', 0},
      {"REFNAME2", 'C', 0},  {"CATEGORY", 'C', 0}, {"SCALE", 'N', 0},    {"QORNAME", 'C', 0}};
  int rc = 0;
  for (const Item& i : items) {
    switch (i.type) {
      case 'V':
        rc |= slinsc(list, "VARIABLE", 8, i.name, -1, kSlAppend);
        break;
      case 'C':
        rc |= slinsc(list, "", 0, i.name, -1, kSlAppend);
        break;
      case 'N':
        rc |= slinsd(list, i.value, i.name, -1, kSlAppend);
        break;
      default:
        rc |= slinsd(list, missing_value(), i.name, -1, kSlAppend);
        break;
    }
    // Stopping at the first failure keeps rc equal to that one call's code, although the calls
    // combine their codes with |=.
    if (rc != 0) break;
  }
  return rc;
}

int list_type_variables(RSKCON* con, SLIST* list) {
  int failed = 0;
  for_each_variable(con, [&](RSKVAR* v) {
    // The two system variables are recognised by pointer, so they are listed even without the
    // instrument-table mark. The return leaves only this call of the lambda, and the walk
    // continues.
    if (!has_attr(v, kAttrInstrumentTable) && v != con->system_vars[kSysInstType] &&
        v != con->system_vars[kSysInstID])
      return;
    std::string name(v->name.text, v->name.length);
    std::string value = name;
    // An 8-character name gives a 48-character text with the second copy at column 41. A
    // 45-character name is cut to 40 in the first part but follows whole, so the full name can
    // always be read from column 41.
    value.resize(40, ' ');
    value += name;
    const char* label = nullptr;
    int label_length = rskcsdt(con, v->data_type, &label);
    std::string item = label ? std::string(label, static_cast<std::size_t>(label_length)) : "";
    while (!item.empty() && item.back() == ' ') item.pop_back();
    // The callback cannot stop the walk, so a failure is only remembered and the remaining
    // variables are still tried.
    if (slinsc(list, value.data(), static_cast<int>(value.size()), item.data(),
               static_cast<int>(item.size()), kSlAppend) != 0)
      failed = 1;
  });
  return failed;
}

// Both special results are negative and must be tested before the result is used as a family
// position. kVfGroups is never returned, since no variable is filed there. The internal mark is
// looked at for reference variables only.
int group_family(const RSKVAR* v, bool counterparty) {
  switch (v->kind) {
    case kKindFactor:
      return v->data_type == kTypeArray ? kVfRfcurve : kVfRfvar;
    case kKindInstrument:
      return kVfTransfield;
    case kKindCounterparty:
      return counterparty ? kVfTransfield : kVfBadKind;
    case kKindOutput:
      return kVfOutput;
    case kKindReference:
      return has_attr(v, kAttrInternal) ? kVfNone : kVfReference;
    case kKindSystem:
      return kVfSystem;
    case kKindState:
      return kVfStvar;
    case kKindProject:
      return kVfProjvar;
    case kKindLagValue:
    case kKindParameterMatrix:
      return kVfNone;
    default:
      return kVfBadKind;
  }
}

}  // namespace qor
