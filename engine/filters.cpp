// Named filters: definition through the environment store, the text and its piece offsets,
// combining two filters' texts, validation with the host's WHERE services (parse, then bind
// every name to an input variable), freeing and printing.
#include "engine/filters.h"

#include <cstring>

#include "engine/object_define.h"
#include "engine/rskcon.h"
#include "host/dataset.h"
#include "host/log.h"
#include "host/where.h"
#include "support/runtime.h"

namespace qor {
namespace {

constexpr int kFilterRefill = 10;
constexpr int kNameMax = 32;

// Redefining a filter keeps its record as it is: the definer gives it a new text next.
void keep_filter(RSKCON*, RSKWHR*) {}

char* take_text_block(RSKCON* con, std::size_t size) {
  QORPOOL* pool = con->env_pool;
  return pool ? static_cast<char*>(pool->allocate(pool, size, kPoolPlain)) : nullptr;
}

void free_text_block(RSKCON* con, NameHead* text) {
  if (text->text && text->capacity >= 1)
    con->env_pool->free(con->env_pool, text->text, text->capacity, 0);
  *text = NameHead{};
}

void free_positions(RSKCON* con, RSKWHR* filter) {
  if (filter->positions && filter->position_count >= 1)
    con->env_pool->free(con->env_pool, filter->positions,
                        sizeof(std::int32_t) * static_cast<std::size_t>(filter->position_count), 0);
  filter->positions = nullptr;
  filter->position_count = 0;
}

// The texts that join two conditions in a mode: 9 bytes for AND, 1 for concatenation, 8
// for OR.
struct Joint {
  const char* open;
  const char* middle;
  const char* close;
};

Joint joint_of(int mode) {
  if (mode == kFilterAnd) return {"(", ") AND (", ")"};
  if (mode == kFilterConcatenate) return {"", " ", ""};
  return {"(", ") OR (", ")"};
}

long joint_length(const Joint& j) {
  return static_cast<long>(std::strlen(j.open) + std::strlen(j.middle) + std::strlen(j.close));
}

// Writes open, a, middle, b, close and a NUL into out.
void join_texts(char* out, const NameHead& a, const NameHead& b, const Joint& j) {
  auto put = [&out](const char* s, std::size_t n) {
    if (n) std::memcpy(out, s, n);
    out += n;
  };
  put(j.open, std::strlen(j.open));
  put(a.text, a.length);
  put(j.middle, std::strlen(j.middle));
  put(b.text, b.length);
  put(j.close, std::strlen(j.close));
  *out = '\0';
}

// The name resolver of validation: every name must be an input variable. The value's place
// is of no interest here, so every offset is 0.
int resolve(XOWNAME* name, void* context) {
  auto* con = static_cast<RSKCON*>(context);
  RSKVAR* var = find_input_variable(con, name->name, name->name_length);
  if (!var) return kXowUnknownName;
  describe_input(name, var, 0);
  return 0;
}

}  // namespace

void describe_input(XOWNAME* name, const RSKVAR* var, long offset) {
  if (var->storage_type.code == kStoreDouble) {
    name->type = kXoNumeric;
    name->length = -var->storage_size;
    name->size = var->storage_size;
  } else {
    name->type = kXoCharacter;
    name->length = var->value_length;
  }
  name->offset = offset;
}

RSKVAR* find_input_variable(RSKCON* con, const char* name, int length) {
  if (!name) return nullptr;
  if (length < 0) length = static_cast<int>(std::strlen(name));
  while (length > 0 && name[length - 1] == ' ') --length;
  if (length > kNameMax) length = kNameMax;
  for (RSKVAR* v = con->variables_head; v; v = v->next) {
    int n = v->name.length > kNameMax ? kNameMax : v->name.length;
    if (has_attr(v, kAttrInput) && n == length && wzstcmn(v->name.text, n, name, length) == 0)
      return v;
  }
  return nullptr;
}

void report_long_filter(long length) { xpmlog(598, 2185, length, kFilterTextMax); }

RSKOBJF* rskwhr(RSKCON* con, const NameHead* name) {
  return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, kCatFilters), name));
}

int rskwhrd(RSKCON* con, RSKOBJF** out, const NameHead* name, const NameHead* description,
            RSKOBJF* existing) {
  if (out) *out = nullptr;
  RSKOBJF* entry = nullptr;
  if (define_object<RSKWHR>(con, &entry, name, description, existing, kObjFilter,
                            &con->free->filters, kFilterRefill, &keep_filter) != 0)
    return 1;
  if (out) *out = entry;
  return 0;
}

int rskwhru(RSKCON* con, RSKWHR* filter, const NameHead* text, std::int32_t* positions, int count) {
  if (filter->text.text && filter->text.text != text->text) free_text_block(con, &filter->text);
  if (filter->positions && filter->positions != positions) free_positions(con, filter);
  filter->text = *text;
  filter->positions = positions;
  filter->position_count = count;
  return 0;
}

int rskwhra(RSKCON* con, RSKWHR* a, const RSKWHR* b, int mode) {
  const NameHead& ta = a->text;
  const NameHead& tb = b->text;
  // An empty text is no condition yet: joining it would leave "()" that does not parse.
  if (tb.length == 0) return 0;
  if (ta.length == 0) {
    long capacity = tb.capacity > tb.length ? tb.capacity : tb.length + 1L;
    if (capacity > kFilterTextMax + 1) {
      report_long_filter(tb.length);
      return 1;
    }
    char* block = take_text_block(con, static_cast<std::size_t>(capacity));
    if (!block) return 1;
    std::memset(block, 0, static_cast<std::size_t>(capacity));
    std::memcpy(block, tb.text, tb.length);
    free_text_block(con, &a->text);
    a->text = NameHead{static_cast<std::uint16_t>(capacity), tb.length, block};
    return 0;
  }
  Joint joint = joint_of(mode);
  long joined = static_cast<long>(ta.length) + tb.length + joint_length(joint);
  if (joined > kFilterTextMax) {
    report_long_filter(joined);
    return 1;
  }
  char* block = take_text_block(con, static_cast<std::size_t>(joined) + 1);
  if (!block) return 1;
  join_texts(block, ta, tb, joint);
  free_text_block(con, &a->text);
  a->text =
      NameHead{static_cast<std::uint16_t>(joined + 1), static_cast<std::uint16_t>(joined), block};
  return 0;
}

int rskwhrv(RSKCON* con, RSKWHR* filter) {
  const char* text = filter->text.text ? filter->text.text : "";
  XOWTREE* tree = nullptr;
  int status = xowpars(text, filter->text.length, &tree);
  if (status != 0 && status != kXowEmpty) {
    xowfret(tree);
    return kFilterSyntax;
  }
  status = xowcusr(tree, &resolve, con);
  xowfret(tree);
  return status != 0 ? kFilterUnknownName : 0;
}

int rskwhrc(RSKCON* con, RSKWHR* filter) {
  free_text_block(con, &filter->text);
  free_positions(con, filter);
  return 0;
}

int rskwhrf(RSKCON* con, RSKWHR* filter) {
  rskwhrc(con, filter);
  give_free_record(&con->free->filters, filter);
  return 0;
}

int rskwhrp(RSKCON*, RSKWHR* filter) {
  xpmout(598, 2181, filter->name.length, filter->name.text);
  xpmout(598, 2183, filter->text.length, filter->text.text ? filter->text.text : "");
  return 0;
}

}  // namespace qor
