// Parameter matrices and transformation sets as object lists (PARAMETER, PRATESET): what a
// project applies to market states. A matrix travels with its market data source, its
// transform flag and the row and column names its definition gives; a set with its elements
// named by their type.
#include <cassert>
#include <cstring>

#include "engine/parameter_matrices.h"
#include "engine/rskcon.h"
#include "engine/transformation_sets.h"
#include "envstore/kind_lists.h"
#include "envstore/object_lists.h"
#include "records/object_record.h"

namespace qor {
namespace {

// The names of an index in position order, when its definition gave them.
void put_index(SLIST* names, const RSKPID& index, const char* c) {
  if (!index.given || !index.entries) return;
  for (int i = 0; i < index.count; ++i)
    // An insertion into a list it holds cannot fail.
    (void)rsoinsc(names, index.entries[i].name, index.entries[i].length, nullptr, -1, c);
}

// Reads a required name list into an index: empty marks the names as not given. 0 or 1.
int read_index(RSKCON* con, SLIST* list, SLPOOL* pool, const char* item, RSKPID* index,
               const char* c) {
  SLIST* names = nullptr;
  if (rsogetl(list, item, -1, &names, c) != 0) return 1;
  int count = slnitm(names);
  if (count == 0) {
    index->given = 0;
    return 0;
  }
  index->given = 1;
  if (rskpidm(con, index, count, 0) != 0) return 1;
  for (int i = 1; i <= count; ++i) {
    ListText name{};
    if (rsoitmc(names, i, pool, &name, c) != 0) continue;
    // The index was made for count names: every position is stored.
    [[maybe_unused]] int stored = rskpida(con, index, name.text, name.length, i - 1);
    assert(stored == 0);
  }
  return 0;
}

struct ElementType {
  int kind;
  const char* name;
};
constexpr ElementType kElementTypes[] = {
    {kElementSet, "PRS"}, {kElementMethod, "GTRANSF"}, {kElementMatrix, "LINEARTRANS"}};
constexpr char kUnknownType[] = "*unknown type*";

// A text compared as if the shorter were padded with blanks.
bool padded_equal(const char* text, int length, const char* word) {
  int n = static_cast<int>(std::strlen(word));
  int common = length < n ? length : n;
  if (std::memcmp(text, word, common) != 0) return false;
  for (int i = common; i < length; ++i)
    if (text[i] != ' ') return false;
  for (int i = common; i < n; ++i)
    if (word[i] != ' ') return false;
  return true;
}

// The element kind of an item name; kElementAny after an internal error for any other name,
// so that the element takes whatever exists by its name.
int element_kind(const char* name, int length) {
  for (const ElementType& t : kElementTypes)
    if (padded_equal(name, length, t.name)) return t.kind;
  xebug("Unknown pricing rate element type %*s.", length, name);
  return kElementAny;
}

}  // namespace

int rsspmxg(RSKCON*, RSKPMX* matrix, SLIST* list, SLPOOL* pool, const char* caller) {
  const char* c = caller_of(caller);
  if (begin_object_list(list, "PARAMETER", matrix->name, c) ||
      put_name(list, matrix->inputds, "INPUTDS", c) ||
      rsoinsd(list, matrix->transform, "TRANSFORM", -1, c))
    return 1;
  SLIST *columns = nullptr, *rows = nullptr;
  if (!slnewl(pool, 0, &columns) || !slnewl(pool, 0, &rows)) {
    xpmlog(598, 113, static_cast<int>(std::strlen(c)), c);
    if (columns) sldel(columns, 0);
    return 1;
  }
  if (rsoinsl(list, slid(columns), "COLUMNS", -1, c) != 0) {
    sldel(columns, 0);
    sldel(rows, 0);
    return 1;
  }
  if (rsoinsl(list, slid(rows), "ROWS", -1, c) != 0) {
    sldel(rows, 0);
    return 1;
  }
  put_index(columns, matrix->cols, c);
  put_index(rows, matrix->rows, c);
  return 0;
}

int rsspmxs(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller, RSKOBJF** result,
            RSKOBJF* owner) {
  const char* c = caller_of(caller);
  ListText name{};
  double transform = 0;
  if (rsogetc(list, "NAME", -1, &name, c) != 0) return 1;
  ListText source = optional_text(list, "INPUTDS", c);
  if (rsogetd(list, "TRANSFORM", -1, &transform, c) != 0 || !(transform == transform)) return 1;
  NameHead n = head_of(name), s = head_of(source);
  RSKOBJF* object = nullptr;
  if (rskpmxd(con, &object, &n, nullptr, &s, static_cast<int>(transform), owner) != 0 || !object)
    return 1;
  if (result) *result = object;
  auto* matrix = static_cast<RSKPMX*>(object->record);
  if (read_index(con, list, pool, "COLUMNS", &matrix->cols, c) != 0 ||
      read_index(con, list, pool, "ROWS", &matrix->rows, c) != 0)
    return 1;
  return 0;
}

int rssprsg(RSKCON*, RSKPRS* set, SLIST* list, SLPOOL* pool, const char* caller) {
  const char* c = caller_of(caller);
  SLIST* elements = begin_with_items(list, pool, "PRATESET", set->name, "PRS", c);
  if (!elements) return 1;
  for (TransformationElement* e = set->head; e; e = e->next) {
    const char* type = kUnknownType;
    for (const ElementType& t : kElementTypes)
      if (t.kind == e->kind) type = t.name;
    int length = e->name.length;
    while (length > 0 && e->name.text[length - 1] == ' ') --length;
    // An insertion into a list it holds cannot fail.
    (void)rsoinsc(elements, e->name.text, length, type, -1, c);
  }
  return 0;
}

int rssprss(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller, RSKOBJF** result,
            RSKOBJF* owner) {
  const char* c = caller_of(caller);
  NameHead name{};
  SLIST* elements = nullptr;
  auto* set = define_with_items<RSKPRS>(con, list, c, &rskprsd, result, owner, 3130, &name, "PRS",
                                        &elements);
  if (!set) return 1;
  for (int i = 1; i <= slnitm(elements); ++i) {
    ListText text{};
    SLITEM item{};
    if (rsoitmc(elements, i, pool, &text, c) != 0 || slitem(elements, i, &item) != 0) continue;
    // The element's name ends at the first "=", trailing blanks dropped.
    int length = text.length;
    if (const void* equals = std::memchr(text.text, '=', static_cast<std::size_t>(length)))
      length = static_cast<int>(static_cast<const char*>(equals) - text.text);
    while (length > 0 && text.text[length - 1] == ' ') --length;
    NameHead element = head_of(text.text, length);
    int kind = element_kind(item.name ? item.name : "", item.name ? item.name_len : 0);
    if (rskprsa(con, set, kind, &element) != 0)
      xpmlog(598, 3131, element.length, element.text, name.length, name.text);
  }
  return 0;
}

}  // namespace qor
