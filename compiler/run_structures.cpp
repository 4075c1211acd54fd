// The run structures of a pricing program: requests listed by name (market, reference and
// value lists, hashed without regard to case), the structures and their instances installed in
// every program copy, and the re-pointing of a copy's instances at a worker's buffers.
#include "records/run_structures.h"

#include <cctype>
#include <cstring>

#include "records/rskcmp.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/compiler.h"
#include "host/log.h"
#include "support/hash_table.h"

namespace qor {
namespace {

constexpr int kEngineSet = 598;
// Longest member name in characters; buffers that also hold the closing zero are one larger.
constexpr int kNameMax = 128;
// Both name tables are indexed by list number, so their order must match kListMarket,
// kListReference and kListValue, as must the base pointers in point_run_structures.
constexpr const char* kStructNames[kRunLists] = {"_RISK_MKT_STRUCT_", "_RISK_REF_STRUCT_",
                                                 "_RISK_VALUE_STRUCT_"};
constexpr const char* kInstanceNames[kRunLists] = {"_RISK_MKT_INST_", "_RISK_REF_INST_",
                                                   "_RISK_VALUE_INST_"};

// Writes no closing zero, so out needs just length characters. Text and out may be the same
// buffer; rskmcmp_addvar uses it that way.
int upper(const char* text, int length, char* out) {
  for (int i = 0; i < length; ++i)
    out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
  return length;
}

// Cuts the text to what fits and still closes it with a zero. With room 129 and 126 characters
// present, ".LAGS" adds only its first 2, and the new length 128 is returned.
int append(char* out, int at, int room, const char* text, int length) {
  int n = length < room - 1 - at ? length : room - 1 - at;
  if (n > 0) std::memcpy(out + at, text, n);
  at += n > 0 ? n : 0;
  out[at] = 0;
  return at;
}

RunStructures* structures_of(RSKCON* con) {
  return con && con->compiler ? &con->compiler->structures : nullptr;
}

// A request's type in its run structure: character for link kind 2, else numeric.
CMPTYPE member_type(const LinkRequest* r) {
  // For a character member the count carries its length in bytes; a number leaves it 0, its 8
  // bytes being implied.
  CMPTYPE t{};
  t.type = r->kind == kLinkCharacter ? 3 : 2;
  t.count = r->kind == kLinkCharacter ? r->length : 0;
  return t;
}

// Whether a request is reached through a pointer (or, for a reference, through the offset
// vector) rather than at a fixed offset from its instance.
bool is_indirect(const LinkRequest* r, int list) {
  return list == kListReference || (r->kind != kLinkNumeric && r->kind != kLinkCharacter);
}

// The symbol of one copy that an indirect member reaches: a number or a matrix.
CMPSYM* declare_indirect(CMPPGM* program, const char* name, int length, bool matrix, int count) {
  // Finds or makes the symbol without giving it storage; the address arrives later through
  // point_run_structures. A null answer means that the symbol or its matrix description could not
  // be made.
  CMPSYM* s = cmpsymd(name, length, matrix ? 'm' : 'v', 'n', program);
  if (!s) return nullptr;
  // The statements met the name before the run structures were laid out, as a plain number:
  // the member makes it the vector it is.
  if (matrix && s->cls == 'v' && !s->data && !s->matrix) s->cls = 'm';
  s->binding = 'a';
  s->flags[0] |= 0x22;
  // A symbol that already has a matrix description keeps it with its extents. A new one starts as
  // a vector of count elements.
  if (matrix && !s->matrix) {
    s->matrix = cmpmtrx(program);
    if (!s->matrix) return nullptr;
    s->matrix->dims = 1;
    s->matrix->extent[0] = s->matrix->count = count;
  }
  return s;
}

// For references this must agree with the matrix flag of the base member in the layout table: 'a',
// 'l' and 'm' are matrices, while 'f', 'n' and 'v' are single numbers.
bool member_is_matrix(const LinkRequest* r, int list) {
  if (list == kListReference) return r->letter == 'a' || r->letter == 'l' || r->letter == 'm';
  return r->kind == kLinkVector || r->kind == kLinkMatrix || r->kind == kLinkElements;
}

// The member descriptions of one list: names, types and offsets of the direct members, and the
// end of the last one (the structure's size).
struct Members {
  CMPTEXT* names;
  CMPTYPE* types;
  int* offsets;
  // Number of entries filled from the front of the three arrays. It can be smaller than the list's
  // count, because indirect members and those without a position are left out.
  int count;
  int size;
};

// The arrays are sized for the whole list, the most that can be needed. As every reference is
// indirect, the reference structure ends up with no members and size 0.
int describe_members(RSKCMP* block, RunStructureList& list, int which, Members& out) {
  int n = list.count;
  out = Members{};
  out.names = static_cast<CMPTEXT*>(
      take_session_memory(block, sizeof(CMPTEXT) * n, "run structure members"));
  out.types = static_cast<CMPTYPE*>(
      take_session_memory(block, sizeof(CMPTYPE) * n, "run structure members"));
  out.offsets =
      static_cast<int*>(take_session_memory(block, sizeof(int) * n, "run structure members"));
  if (!out.names || !out.types || !out.offsets) return 1;
  for (int v = 0; v < n; ++v) {
    LinkRequest* r = list.by_vector[v];
    if (!r || is_indirect(r, which)) continue;
    char name[kNameMax + 1];
    int length = run_member_name(r, which, name, sizeof name);
    // The name description keeps a pointer to its text, so the text needs session memory; the
    // local buffer is gone after this pass of the loop.
    auto* text = static_cast<char*>(take_session_memory(block, length + 1u, "CMP symbol"));
    if (!text) return 1;
    std::memcpy(text, name, length);
    int offset = which == kListValue ? value_member_offset(r)
                                     : (r->variable ? r->variable->buffer_offset : -1);
    // A member without a position is reported and dropped, and the remaining ones are still
    // described.
    if (offset < 0) {
      xebug("rskmcmp_final: %*s has no position in its buffer.", length, name);
      continue;
    }
    out.names[out.count] =
        CMPTEXT{static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(length), text};
    out.types[out.count] = member_type(r);
    out.offsets[out.count] = offset;
    // The size is the furthest end, not a sum, since offsets may leave gaps. A number at offset 16
    // ends at 24 and a 12-byte text at 40 ends at 52, so the size is 52.
    int end = offset + (r->kind == kLinkCharacter ? r->length : 8);
    if (end > out.size) out.size = end;
    ++out.count;
  }
  return 0;
}

// The indirect members of one list, with a symbol per copy.
int list_indirect_members(RSKCMP* block, RunStructureList& list, int which, int copies) {
  RunStructures& rs = block->structures;
  for (int v = 0; v < list.count; ++v) {
    LinkRequest* r = list.by_vector[v];
    if (!r || !is_indirect(r, which)) continue;
    auto* m = static_cast<IndirectMember*>(
        take_session_memory(block, sizeof(IndirectMember), "CMP symbol"));
    CMPSYM** symbols = static_cast<CMPSYM**>(
        take_session_memory(block, sizeof(CMPSYM*) * copies, "CMP symbol pointers"));
    if (!m || !symbols) return 1;
    m->list = which;
    m->vector = v;
    // A reference has no fixed offset, as its target changes with the instrument. The -1 sends
    // point_run_structures to the offset vector instead.
    m->offset = which == kListReference ? -1
                : which == kListValue       ? value_member_offset(r)
                                            : (r->variable ? r->variable->buffer_offset : -1);
    m->matrix = member_is_matrix(r, which);
    int elements = element_count(r->variable);
    // The count of a reference starts at 0 and is filled in by rskrpdv with each binding. Others
    // take the variable's element count, or the request's length when the variable is no array.
    m->count = which == kListReference ? 0 : (elements ? elements : r->length);
    m->symbols = symbols;
    char name[kNameMax + 1];
    int length = run_member_name(r, which, name, sizeof name);
    // The declared extent has to be at least 1 even where no elements are known yet. For
    // references it is a fixed extent, because the real size is known only once a target is bound.
    int extent = which == kListReference ? kReferenceArrayExtent : (m->count > 0 ? m->count : 1);
    for (int c = 0; c < copies; ++c) {
      symbols[c] = declare_indirect(rskcmpg(block->owner, c), name, length, m->matrix, extent);
      if (!symbols[c]) {
        xpmlog(kEngineSet, 3405, length, name);
        return 1;
      }
    }
    r->symbol = symbols[0];
    // This entry lets rskrpdv reach the member by vector number; the indirect chain below serves
    // point_run_structures.
    if (which == kListReference) rs.references[v] = m;
    m->next = rs.indirect;
    rs.indirect = m;
  }
  return 0;
}

// Installs one run structure and its instance in a copy; 0, or 1 after 598/3435 or 598/3434.
int install_list(RunStructureList& list, int which, const Members& members, CMPPGM* program,
                 int copy) {
  const char* sname = kStructNames[which];
  int slen = static_cast<int>(std::strlen(sname));
  int mode = which == kListReference ? 2 : 0;
  // The structure has to exist before cmpstri can make an instance of it by name.
  if (cmpinss(sname, slen, members.count, members.types, members.names, members.offsets,
              members.size, program, mode) != 0) {
    xpmlog(kEngineSet, 3435, slen, sname);
    return 1;
  }
  const char* iname = kInstanceNames[which];
  CMPSYM* instance = cmpstri(sname, slen, iname, static_cast<int>(std::strlen(iname)),
                             which != kListValue, 1, program);
  if (!instance) {
    xpmlog(kEngineSet, 3434, slen, sname);
    return 1;
  }
  // Kept per copy, because point_run_structures later sets the data address of just one copy's
  // instance.
  list.instances[copy] = instance;
  return 0;
}

// A pricing method that writes _Value_ writes it through the value structure: the symbol that
// binds _Value_ to the variable's own storage gives way, so that each copy writes its own row.
void release_value_symbol(RSKCON* con, const RunStructureList& values) {
  RSKVAR* value = con->system_vars[kSysValue];
  if (!value || !values.count) return;
  // At most one entry can match, since rskmcmp_addvar lists a name once. Without a match, the
  // binding made by rskmcmp_init stays in force.
  for (int v = 0; v < values.count; ++v) {
    const LinkRequest* r = values.by_vector[v];
    if (!r || !same_name(r->name, r->name_length, value->name.text, value->name.length)) continue;
    if (CMPSYM* s = cmpsyms(value->name.text, value->name.length, rskcmpg(con, 0))) {
      // Undoes the address and the binding that rskmcmp_init gave the symbol.
      s->data = nullptr;
      s->binding = 0;
    }
    return;
  }
}

}  // namespace

// Market and value members keep the request's name. A reference loses its suffix and the separator
// before it: PRICE.DER with suffix length 3 gives 9 - 4 = 5 characters, PRICE. Letter 'l' then
// yields PRICE.LAGS and 'v' PRICE.VOL, so that different uses of one reference share an entry.
int run_member_name(const LinkRequest* r, int list, char* out, int room) {
  out[0] = 0;
  if (list != kListReference) return append(out, 0, room, r->name, r->name_length);
  int base = r->name_length;
  if (r->suffix_length > 0) base -= r->suffix_length + 1;
  int at = append(out, 0, room, r->name, base);
  if (r->letter == 'l') return append(out, at, room, ".LAGS", 5);
  if (r->letter == 'v') return append(out, at, room, ".VOL", 4);
  return at;
}

// The result offset counts only in slot state 2; in any other state, and for a request without a
// variable, the answer is -1.
int value_member_offset(const LinkRequest* r) {
  const RSKVAR* v = r ? r->variable : nullptr;
  return v && v->slot_state == 2 ? v->result_offset : -1;
}

// Copies between the variables' own storage and a pricing record: a nonzero fill writes the record
// from the variables, zero writes the variables from the record. Null is returned before the
// structures are finished, without value members, for a size of 0 or less, or when memory runs
// out.
unsigned char* value_record_of_storage(RSKCMP* block, unsigned char* record, int size,
                                       int fill) {
  RunStructures& rs = block->structures;
  RunStructureList& list = rs.lists[kListValue];
  if (!rs.finished || !list.count || !list.by_vector || size <= 0) return nullptr;
  // With no record given, one kept on the block is used and replaced only when too small: after a
  // call with size 400, a call with 300 takes the same one.
  if (!record && (!rs.own_record || rs.own_size < size)) {
    rs.own_record =
        static_cast<unsigned char*>(take_session_memory(block, size, "run structure record"));
    rs.own_size = rs.own_record ? size : 0;
    if (!rs.own_record) return nullptr;
  }
  unsigned char* at = record ? record : rs.own_record;
  for (int i = 0; i < list.count; ++i) {
    const LinkRequest* r = list.by_vector[i];
    const int offset = value_member_offset(r);
    void* own = r && r->variable ? r->variable->value : nullptr;
    // A text takes its length and a plain number 8 bytes. A vector takes 8 per element, so 12
    // elements make 96, with the request's length standing in when the variable has no dimension.
    const int bytes = !r ? 0
                      : r->kind == kLinkCharacter ? r->length
                      : is_indirect(r, kListValue)
                          ? 8 * (element_count(r->variable) ? element_count(r->variable) : r->length)
                          : 8;
    // Members without storage or position are passed over, as are those that would reach beyond
    // the record. Bytes that belong to no copied member stay as they are.
    if (!own || offset < 0 || bytes <= 0 || offset + bytes > size) continue;
    if (fill)
      std::memcpy(at + offset, own, static_cast<std::size_t>(bytes));
    else
      std::memcpy(own, at + offset, static_cast<std::size_t>(bytes));
  }
  return at;
}

// Only the pointers and counts are forgotten; the tables they led to are session memory and are
// not given back here.
int rskcmpf(RSKCON* con) {
  if (RunStructures* rs = structures_of(con)) std::memset(rs, 0, sizeof *rs);
  return 0;
}

// Has to come before the first rskmcmp_addvar, because it wipes the lists. It needs an open
// session program and the _Value_ variable, and answers 1 without either.
int rskmcmp_init(RSKCON* con) {
  RSKCMP* block = con ? con->compiler : nullptr;
  if (!block || !block->session.program) return 1;
  // Switches on structure-layout mode, which rskrpdv tests before it records positions for
  // references.
  block->generation.layout = 1;
  std::memset(&block->structures, 0, sizeof block->structures);
  RSKVAR* value = con->system_vars[kSysValue];
  if (!value) return 1;
  CMPSYM* s = cmpsymd(value->name.text, value->name.length, 'v', 'n', block->session.program);
  if (!s) {
    xpmlog(kEngineSet, 3405, static_cast<int>(value->name.length), value->name.text);
    return 1;
  }
  // For now _Value_ works directly on the variable's storage. If the program turns out to list it
  // as a value member, release_value_symbol takes this binding away again.
  s->data = value->value;
  s->length = 8;
  s->binding = 'a';
  s->flags[0] |= 0x22;
  return 0;
}

// Answers the vector number of a listed name, or -1 for an unknown name, a bad list number, or a
// length outside 1 to 128. The name must be in member form, as run_member_name writes it.
int rskmcmp_vecnum(RSKCON* con, const char* name, int length, int which) {
  RunStructures* rs = structures_of(con);
  if (!rs || which < 0 || which >= kRunLists || length <= 0 || length > kNameMax) return -1;
  RunStructureList& list = rs->lists[which];
  if (!list.hash) return -1;
  char key[kNameMax];
  // The hash depends on the letters' case, so lookup and insertion both use upper case. The member
  // name below is not converted, which leaves it to same_name to disregard case.
  upper(name, length, key);
  for (LinkRequest* r = list.hash[zhash(key, list.hash_size, length)]; r; r = r->hash_next) {
    char member[kNameMax + 1];
    int n = run_member_name(r, which, member, sizeof member);
    if (same_name(member, n, key, length)) return r->vector;
  }
  return -1;
}

// Gives the request its place in a list, left in request->vector. The hash table is made with the
// first request, so a list that is never used costs no memory.
int rskmcmp_addvar(RSKCON* con, LinkRequest* request, int which) {
  RSKCMP* block = con ? con->compiler : nullptr;
  if (!block || !request || which < 0 || which >= kRunLists) return -1;
  RunStructureList& list = block->structures.lists[which];
  if (!list.hash) {
    list.hash = static_cast<LinkRequest**>(take_session_memory(
        block, sizeof(LinkRequest*) * kRunHashBuckets, "run structure hash table"));
    if (!list.hash) return -1;
    list.hash_size = kRunHashBuckets;
  }
  char name[kNameMax + 1];
  int length = run_member_name(request, which, name, sizeof name);
  int found = rskmcmp_vecnum(con, name, length, which);
  // A repeated name takes over the number of the first request and is not linked in. Only that
  // first request is later laid out and receives the symbol.
  if (found >= 0) {
    request->vector = found;
    return found;
  }
  upper(name, length, name);
  int bucket = static_cast<int>(zhash(name, list.hash_size, length));
  // Numbers run 0, 1, 2 in order of arrival, while the list is linked newest first; rskmcmp_final
  // restores the order through by_vector.
  request->vector = list.count++;
  request->list_next = list.head;
  list.head = request;
  request->hash_next = list.hash[bucket];
  list.hash[bucket] = request;
  if (which == kListMarket && (request->kind == kLinkPointer || request->code == kRefLags))
    ++block->structures.pointer_count;
  return bucket;
}

// Runs once the requests are in, because the tables are sized from the counts found here. It makes
// the tables, installs the structures in every copy, declares the indirect members, and marks the
// block finished only if all of this worked.
int rskmcmp_final(RSKCON* con) {
  RSKCMP* block = con ? con->compiler : nullptr;
  if (!block) return 1;
  RunStructures& rs = block->structures;
  int copies = program_copies(con);
  // Fixed here for the later bounds checks, as the per-copy tables hold exactly this many entries.
  rs.copies = copies;
  Members members[kRunLists] = {};
  for (int which = 0; which < kRunLists; ++which) {
    RunStructureList& list = rs.lists[which];
    if (!list.count) continue;
    list.by_vector = static_cast<LinkRequest**>(
        take_session_memory(block, sizeof(LinkRequest*) * list.count, "run structure tables"));
    list.instances = static_cast<CMPSYM**>(
        take_session_memory(block, sizeof(CMPSYM*) * copies, "run structure tables"));
    if (!list.by_vector || !list.instances) return 1;
    for (LinkRequest* r = list.head; r; r = r->list_next)
      if (r->vector >= 0 && r->vector < list.count) list.by_vector[r->vector] = r;
    if (describe_members(block, list, which, members[which]) != 0) return 1;
  }
  int references = rs.lists[kListReference].count;
  if (references) {
    // One row of references per copy: with 3 references, number 1 of copy 1 is at 1 * 3 + 1 = 4.
    // rskrpdv and point_run_structures use the same formula.
    std::size_t size = sizeof(std::int32_t) * references * copies;
    rs.offsets =
        static_cast<std::int32_t*>(take_session_memory(block, size, "run structure tables"));
    if (!rs.offsets) return 1;
    // Zero would be a valid position in the buffer, so -1 marks a reference that is not bound yet.
    for (int i = 0; i < references * copies; ++i) rs.offsets[i] = -1;
    // Must exist before list_indirect_members runs, which stores each reference's member in it.
    rs.references = static_cast<IndirectMember**>(
        take_session_memory(block, sizeof(IndirectMember*) * references, "run structure tables"));
    if (!rs.references) return 1;
  }
  // The value structure first, then the reference and market structures, in every copy.
  constexpr int kOrder[kRunLists] = {kListValue, kListReference, kListMarket};
  for (int c = 0; c < copies; ++c) {
    CMPPGM* program = rskcmpg(con, c);
    if (!program) return 1;
    for (int which : kOrder)
      if (rs.lists[which].count &&
          install_list(rs.lists[which], which, members[which], program, c) != 0)
        return 1;
  }
  for (int which : kOrder)
    if (list_indirect_members(block, rs.lists[which], which, copies) != 0) return 1;
  release_value_symbol(con, rs.lists[kListValue]);
  // Set last, since rskrpdv, value_record_of_storage and point_run_structures take this mark to
  // mean that the tables are complete.
  rs.finished = 1;
  return 0;
}

// Points one copy at a worker's buffers. rskrpdv only records a reference's position and count,
// and this call turns them into an address, so it has to follow a binding for that copy to reach
// the new target.
void point_run_structures(RSKCMP* block, int copy, void* market, void* values) {
  RunStructures& rs = block->structures;
  if (copy < 0 || (rs.finished && copy >= rs.copies)) return;
  // References share the market base, since their targets lie in the same buffer.
  void* bases[kRunLists] = {market, market, values};
  if (rs.finished)
    for (int which = 0; which < kRunLists; ++which)
      if (CMPSYM** instances = rs.lists[which].instances) instances[copy]->data = bases[which];
  int references = rs.lists[kListReference].count;
  for (IndirectMember* m = rs.indirect; m; m = m->next) {
    CMPSYM* s = m->symbols[copy];
    void* at = nullptr;
    // A negative list number marks a member outside the three run lists, whose address is read
    // through its own field pointer.
    if (m->list < 0) {
      at = m->field ? *m->field : nullptr;
    } else if (auto* base = static_cast<char*>(bases[m->list]); base && m->offset >= 0) {
      // A value member's vector lies in the pricing record itself; a market member's block
      // holds a pointer to it.
      if (m->list == kListValue)
        at = base + m->offset;
      else
        std::memcpy(&at, base + m->offset, sizeof at);
    } else if (base && m->list == kListReference) {
      // The position is a byte offset into the market buffer. An unbound reference has -1 here and
      // keeps the null address.
      std::int32_t offset = rs.offsets[copy * references + m->vector];
      if (offset >= 0) at = base + offset;
    }
    // A matrix without an address also gets count 0, so no element count is left over from an
    // earlier target. A single number needs only its address.
    if (m->matrix && s->matrix) {
      s->matrix->data = static_cast<double*>(at);
      s->matrix->count = at ? m->count : 0;
    } else {
      s->data = at;
    }
  }
}

}  // namespace qor
