// Linking engine items to the symbols of every program copy: numbers, texts, vectors and
// matrices at fixed engine addresses, arrays of element variables, numbers reached through a
// pointer, reference structures laid over the engine record a reference points at, and the
// string descriptors of character variables.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "compiler/reference_layouts.h"
#include "records/execution_block.h"
#include "records/rskcmp.h"
#include "records/run_structures.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/compiler.h"
#include "host/log.h"

namespace qor {
namespace {

constexpr int kEngineSet = 598;
constexpr int kNameMax = 128;

// Marks a linked symbol: bound by address, with the link flags.
void bound(CMPSYM* s, int length) {
  s->length = length;
  s->binding = 'a';
  s->flags[0] |= 0x22;
}

CMPMAT* new_matrix(CMPPGM* program, int rows, int columns, void* data) {
  CMPMAT* m = cmpmtrx(program);
  if (!m) return nullptr;
  m->dims = columns > 0 ? 2 : 1;
  m->extent[0] = rows;
  m->extent[1] = columns > 0 ? columns : 0;
  m->count = rows * (columns > 0 ? columns : 1);
  m->data = static_cast<double*>(data);
  m->element_type = 'n';
  m->element = &cmpmatn;
  return m;
}

// Declares a request's symbol in one copy; null when the host refuses it.
CMPSYM* declare_in_copy(LinkRequest* r, int kind, int n, int m, void* address, RSKCMP* block,
                        CMPPGM* program) {
  CMPSYM* s = nullptr;
  switch (kind) {
    case kLinkNumeric:
    case kLinkCharacter:
      s = cmpsymd(r->name, r->name_length, 'v', kind == kLinkCharacter ? 'c' : 'n', program);
      if (s) s->data = address;
      break;
    case kLinkVector:
    case kLinkMatrix:
      s = cmpsymd(r->name, r->name_length, 'm', 'n', program);
      if (s && !(s->matrix = new_matrix(program, n, kind == kLinkMatrix ? m : 0, address)))
        s = nullptr;
      break;
    case kLinkElements:
      return link_qorarray(r, n, block, program);
    default:
      return nullptr;
  }
  if (s) bound(s, n);
  return s;
}

// The name of a reference without its suffix.
int base_length(const LinkRequest* r) {
  return r->suffix_length > 0 ? r->name_length - r->suffix_length - 1 : r->name_length;
}

// A member name: the reference's name without suffix, or that name, a dot and a suffix word;
// the request's own name for the member that stands for the full reference text.
int member_name(const LinkRequest* r, const char* suffix, char* out, int room) {
  if (!suffix) return std::snprintf(out, room, "%.*s", r->name_length, r->name);
  if (!*suffix) return std::snprintf(out, room, "%.*s", base_length(r), r->name);
  return std::snprintf(out, room, "%.*s.%s", base_length(r), r->name, suffix);
}

// The members of a reference structure that a copy holds: the instance and its by-reference
// member symbols, found by name.
void find_reference_members(LinkRequest* r, const ReferenceLayout& layout, int skip_base,
                            CMPPGM* program, CMPSYM** instance, CMPSYM** members,
                            const char* iname) {
  *instance = cmpsyms(iname, -1, program);
  for (int k = 0; k < layout.by_reference_count; ++k) {
    const ReferenceField& f = layout.by_reference[k];
    if (skip_base && f.is_base) continue;
    char name[kNameMax + 8];
    int n = member_name(r, f.suffix, name, sizeof name);
    members[k] = cmpsyms(name, n, program);
  }
}

// Installs the reference structure and its instance in one copy, and declares the copy's
// by-reference members; 0, or 1 after reporting.
int install_reference(LinkRequest* r, const ReferenceLayout& layout, int skip_base, CMPPGM* program,
                      const char* sname, const char* iname, CMPSYM** instance, CMPSYM** members) {
  CMPTEXT names[kReferencePlainMax];
  CMPTYPE types[kReferencePlainMax];
  int offsets[kReferencePlainMax];
  char texts[kReferencePlainMax][kNameMax + 8];
  int count = 0;
  for (int k = 0; k < layout.plain_count; ++k) {
    int n = member_name(r, layout.plain[k].suffix, texts[k], sizeof texts[k]);
    names[count] = CMPTEXT{static_cast<std::uint16_t>(n), static_cast<std::uint16_t>(n), texts[k]};
    types[count] = CMPTYPE{2, 0, 0, 0, 0};
    offsets[count++] = layout.plain[k].offset;
  }
  int slen = static_cast<int>(std::strlen(sname));
  if (cmpinss(sname, slen, count, types, names, offsets, layout.size, program, 0) != 0) {
    xpmlog(kEngineSet, 3435, slen, sname);
    return 1;
  }
  *instance = cmpstri(sname, slen, iname, static_cast<int>(std::strlen(iname)), 1, 1, program);
  if (!*instance) {
    xpmlog(kEngineSet, 3434, slen, sname);
    return 1;
  }
  for (int k = 0; k < layout.by_reference_count; ++k) {
    const ReferenceField& f = layout.by_reference[k];
    if (skip_base && f.is_base) continue;
    char name[kNameMax + 8];
    int n = member_name(r, f.suffix, name, sizeof name);
    CMPSYM* s = cmpsymd(name, n, f.matrix ? 'm' : 'v', 'n', program);
    if (s && f.matrix && !s->matrix &&
        !(s->matrix = new_matrix(program, kReferenceArrayExtent, 0, nullptr)))
      s = nullptr;
    if (!s) {
      xpmlog(kEngineSet, 3405, n, name);
      return 1;
    }
    bound(s, 8);
    members[k] = s;
  }
  return 0;
}

// Copy c's address of an engine item: an item that lies wholly in the run's instrument
// variables lies, for a copy from 1 on, at the same offset in the copy's own area.
void* copy_address(RSKCON* con, RSKCMP* block, void* address, int bytes, int copy, int copies) {
  RSKEXEC* x = con->exec;
  if (copy == 0 || !x || !x->instvar_current || x->instvar_size <= 0 || !address) return address;
  auto* at = static_cast<unsigned char*>(address);
  if (at < x->instvar_current || at + bytes > x->instvar_current + x->instvar_size)
    return address;
  if (block->instrument_base != x->instvar_current || block->instrument_copies != copies ||
      block->instrument_size != x->instvar_size) {
    auto** areas = static_cast<unsigned char**>(
        take_session_memory(block, sizeof(unsigned char*) * copies, "instrument areas"));
    if (!areas) return address;
    areas[0] = x->instvar_current;
    for (int c = 1; c < copies; ++c) {
      areas[c] = static_cast<unsigned char*>(
          take_session_memory(block, x->instvar_size, "instrument areas"));
      if (!areas[c]) return address;
      std::memcpy(areas[c], x->instvar_current, static_cast<std::size_t>(x->instvar_size));
    }
    block->instrument_areas = areas;
    block->instrument_copies = copies;
    block->instrument_size = x->instvar_size;
    block->instrument_base = x->instvar_current;
  }
  return block->instrument_areas[copy] + (at - x->instvar_current);
}

}  // namespace

CMPSYM* link_qorarray(LinkRequest* r, int n, RSKCMP* block, CMPPGM* program) {
  CMPSYM* s = cmpsymd(r->name, r->name_length, 'a', 'n', program);
  if (!s) return nullptr;
  if (s->array) return s;
  RSKVAR* var = r->variable;
  if (!var || !var->element_vector || n < 1) return nullptr;
  CMPARAY* a = cmparay(program);
  auto** elements =
      static_cast<void**>(take_session_memory(block, sizeof(void*) * n, "CMP symbol pointers"));
  if (!a || !elements) return nullptr;
  a->dims = 1;
  a->count = n;
  a->element_type = 'n';
  a->elements = elements;
  s->array = a;
  for (int i = 0; i < n; ++i) {
    VariableListNode* node = var->element_vector[i];
    RSKVAR* element = node ? node->var : nullptr;
    if (!element) return nullptr;
    CMPSYM* e = cmpsymd(element->name.text, element->name.length, 'v', 'n', program);
    if (!e) return nullptr;
    e->data = element->value;
    bound(e, element->value_length > 0 ? element->value_length : 8);
    elements[i] = element->value;
  }
  return s;
}

CMPSYM* rsklsym(LinkRequest* r, int kind, int n, int m, void* address, RSKCON* con, int storage) {
  RSKCMP* block = con ? con->compiler : nullptr;
  if (!block || !r) return nullptr;
  r->vector = -1;
  r->list_next = nullptr;
  r->kind = kind;
  r->length = n;
  r->columns = m;
  if (block->generation.layout) {
    int list = storage == kStorageMarket                                         ? kListMarket
               : storage == kStorageInstrument && block->generation.group == 'P' ? kListValue
                                                                                 : -1;
    if (list >= 0) return rskmcmp_addvar(con, r, list) < 0 ? nullptr : run_structure_entry();
  }
  if (kind == kLinkPointer) return rskpsym(con, r);
  CMPPGM* first = rskcmpg(con, 0);
  if (CMPSYM* existing = cmpsyms(r->name, r->name_length, first)) {
    r->symbol = existing;
    return existing;
  }
  int copies = program_copies(con);
  // The bytes the item covers: a number or a text, or the doubles of a vector or matrix.
  const int bytes = kind == kLinkCharacter                         ? std::max(n, 1)
                    : kind == kLinkVector || kind == kLinkMatrix   ? 8 * std::max(n, 1) *
                                                                       std::max(m, 1)
                    : kind == kLinkNumeric                         ? 8
                                                                   : -1;
  for (int c = copies - 1; c >= 0; --c) {
    void* at = bytes > 0 ? copy_address(con, block, address, bytes, c, copies) : address;
    CMPSYM* s = declare_in_copy(r, kind, n, m, at, block, rskcmpg(con, c));
    if (!s) {
      xpmlog(kEngineSet, 3405, static_cast<int>(r->name_length), r->name);
      return nullptr;
    }
    if (c == 0) r->symbol = s;
  }
  return r->symbol;
}

CMPSYM* rskpsym(RSKCON* con, LinkRequest* r) {
  RSKCMP* block = con ? con->compiler : nullptr;
  if (!block || !r || !r->variable) return nullptr;
  RunStructures& rs = block->structures;
  int copies = program_copies(con);
  CMPPGM* first = rskcmpg(con, 0);
  if (CMPSYM* existing = cmpsyms(r->name, r->name_length, first)) {
    r->symbol = existing;
    return existing;
  }
  // The number lies where the variable's value pointer points: each copy's symbol follows the
  // pointer before every run.
  auto* member = static_cast<IndirectMember*>(
      take_session_memory(block, sizeof(IndirectMember), "CMP symbol"));
  auto** symbols = static_cast<CMPSYM**>(
      take_session_memory(block, sizeof(CMPSYM*) * copies, "CMP symbol pointers"));
  if (!member || !symbols) return nullptr;
  member->list = -1;
  member->offset = -1;
  member->field = &r->variable->value;
  member->symbols = symbols;
  for (int c = 0; c < copies; ++c) {
    CMPSYM* s = cmpsymd(r->name, r->name_length, 'v', 'n', rskcmpg(con, c));
    if (!s) {
      xpmlog(kEngineSet, 3405, static_cast<int>(r->name_length), r->name);
      return nullptr;
    }
    s->data = r->variable->value;
    bound(s, 8);
    symbols[c] = s;
  }
  member->next = rs.indirect;
  rs.indirect = member;
  r->symbol = symbols[0];
  return symbols[0];
}

CMPSYM* rskrsym(RSKCON* con, LinkRequest* r) {
  RSKCMP* block = con ? con->compiler : nullptr;
  if (!block || !r) return nullptr;
  const ReferenceLayout* layout = reference_layout(r->letter);
  if (!layout) return nullptr;
  bool structured = block->generation.layout != 0;
  char sname[kNameMax + 8], iname[kNameMax + 8];
  int base = base_length(r) < kNameMax ? base_length(r) : kNameMax;
  std::snprintf(sname, sizeof sname, "%s%.*s", layout->structure_prefix, base, r->name);
  std::snprintf(iname, sizeof iname, "%s%.*s", layout->instance_prefix, base, r->name);
  int copies = program_copies(con);
  r->instances = static_cast<CMPSYM**>(
      take_session_memory(block, sizeof(CMPSYM*) * copies, "CMP symbol pointers"));
  r->members = static_cast<CMPSYM**>(take_session_memory(
      block, sizeof(CMPSYM*) * copies * kReferenceMembers, "CMP symbol pointers"));
  if (!r->instances || !r->members) return nullptr;
  int skip_base = structured && layout->base_in_run_structure;
  CMPSYM* existing = cmpsyms(iname, -1, rskcmpg(con, 0));
  if (existing && existing->cls == 's') {
    if (structured) {
      char member[kNameMax + 8];
      int n = run_member_name(r, kListReference, member, sizeof member);
      r->vector = rskmcmp_vecnum(con, member, n, kListReference);
    }
    for (int c = 0; c < copies; ++c)
      find_reference_members(r, *layout, skip_base, rskcmpg(con, c), &r->instances[c],
                             r->members + c * kReferenceMembers, iname);
    r->symbol = r->instances[0];
    return r->symbol;
  }
  if (structured) {
    if (rskmcmp_addvar(con, r, kListReference) < 0) return nullptr;
    if (!layout->own_structure_in_layout) return run_structure_entry();
  }
  for (int c = 0; c < copies; ++c)
    if (install_reference(r, *layout, skip_base, rskcmpg(con, c), sname, iname, &r->instances[c],
                          r->members + c * kReferenceMembers) != 0)
      return nullptr;
  r->symbol = r->instances[0];
  return r->symbol;
}

int rskcpdv(RSKVAR* var) {
  if (!var || !var->value) return 0;
  int declared = var->value_length;
  int type = var->data_type;
  if (type != kTypeChar && type != kTypeCurcode) return declared;
  auto* text = static_cast<char*>(var->value);
  int at = type == kTypeCurcode ? kCurcodeFieldLength : declared + 1;
  at = (at + 3) & ~3;
  // A currency code is read as a field of 8 characters: the code padded with blanks, so that
  // it compares equal to its code and its length is that of the code.
  if (type == kTypeCurcode && declared < kCurcodeFieldLength)
    std::memset(text + declared, ' ', static_cast<std::size_t>(kCurcodeFieldLength - declared));
  // The descriptor: capacity and length (16 bits each), then the distance back from the
  // descriptor to the text (32 bits), so that it fits the room the variable's storage keeps.
  std::uint16_t capacity = static_cast<std::uint16_t>(declared);
  std::int32_t back = -at;
  std::memcpy(text + at, &capacity, 2);
  std::memcpy(text + at + 2, &capacity, 2);
  std::memcpy(text + at + 4, &back, 4);
  if (type == kTypeChar) text[declared] = 0;
  return declared;
}

}  // namespace qor
