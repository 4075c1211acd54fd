// What the built-ins' checks share: the engine variable an argument names, reference
// arguments, argument marks, curve and matrix results with a header per program copy, the
// per-copy work records of a call, and the reference-name list of the method being generated.
#include <cctype>
#include <cstring>

#include "compiler/builtins.h"
#include "records/rskcmp.h"
#include "records/run_structures.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/variables.h"
#include "host/log.h"

namespace qor {
namespace {

constexpr int kEngineSet = 598;

// Builds a matrix header out of the program's own allocation and returns null when cmpmtrx gives
// none. The data pointer stays null, so a caller gets a shape without storage. With dims 1 the
// extents are kReferenceArrayExtent and 0, with dims 2 they are kReferenceArrayExtent and 1; count
// is kReferenceArrayExtent in both cases.
CMPMAT* provisional_matrix(CMPPGM* program, int dims) {
  CMPMAT* m = cmpmtrx(program);
  if (!m) return nullptr;
  // The extent is the run-time routine's to set; the compiled code is given room.
  m->dims = dims;
  m->extent[0] = m->count = kReferenceArrayExtent;
  m->extent[1] = dims == 2 ? 1 : 0;
  m->data = nullptr;
  m->element_type = 'n';
  m->element = &cmpmatn;
  return m;
}

}  // namespace

// Copies the bytes instead of dereferencing a double pointer, so the address needs no particular
// alignment. An argument without an address reads as 0.
double number_argument(const CMPARG& arg) {
  double v = 0;
  if (arg.addr) std::memcpy(&v, arg.addr, sizeof v);
  return v;
}

// Bits are only ORed in, so marks from several calls on one symbol add up and none is cleared. The
// built-in bit in the owner byte goes to symbols of class v, a or m; a literal gets the other two
// bytes only.
void mark(CMPSYM* arg, ArgumentMark m) {
  if (!arg) return;
  arg->flags[0] |= m.first;
  arg->flags[3] |= m.fourth;
  if (arg->cls == 'v' || arg->cls == 'a' || arg->cls == 'm')
    arg->flags[kSymOwnerByte] |= kSymBuiltinArg;
}

// A null symbol and an empty character literal both count as left out, which lets a caller skip a
// middle argument and still give later ones.
bool omitted(const CMPSYM* arg) {
  return !arg || (arg->cls == 'l' && arg->type == 'c' && arg->name_len == 0);
}

// Valid only where the call's user field holds the session block, as in the compile-time checks;
// rskarru finds its slot table in the same field.
RSKCMP* call_block(const CMPCALL* call) { return static_cast<RSKCMP*>(call->user); }

RSKCON* call_context(const CMPCALL* call) {
  RSKCMP* block = call_block(call);
  return block ? block->owner : nullptr;
}

RSKVAR* named_variable(RSKCON* con, const CMPSYM* arg) {
  if (!con || !arg || arg->name_len <= 0) return nullptr;
  // Only the part before the first dot is looked up: "ABC.X" has length 5 and is searched as
  // "ABC", length 3. A name that begins with a dot is searched whole, since cutting it would leave
  // nothing.
  const char* dot = static_cast<const char*>(std::memchr(arg->name, '.', arg->name_len));
  int length = dot && dot != arg->name ? static_cast<int>(dot - arg->name) : arg->name_len;
  NameHead base{0, static_cast<std::uint16_t>(length), const_cast<char*>(arg->name)};
  return rskvar(con, &base);
}

// Returns 0 with the variable set, or 1 with it null. A direct match needs the wanted kind and a
// name without a dot suffix; its data type is not tested. A reference variable must have the
// wanted data type but may carry a suffix. A nonzero quiet suppresses only the message, not the
// failure.
int checkArg(RSKCON* con, const char* name, int length, int kind, int data_type, RSKVAR** var,
             int* is_reference, int quiet) {
  *var = nullptr;
  *is_reference = 0;
  const char* dot = static_cast<const char*>(std::memchr(name, '.', length));
  int base = dot && dot != name ? static_cast<int>(dot - name) : length;
  NameHead head{0, static_cast<std::uint16_t>(base), const_cast<char*>(name)};
  RSKVAR* v = con ? rskvar(con, &head) : nullptr;
  if (v && v->kind == kind && base == length) {
    *var = v;
    return 0;
  }
  if (v && v->kind == kKindReference && v->data_type == data_type) {
    *var = v;
    *is_reference = 1;
    return 0;
  }
  if (!quiet) xpmlog(kEngineSet, data_type == kTypeParameter ? 3324 : 3321, length, name);
  return 1;
}

// The argument must be a character literal whose text names an ARRAY reference variable, so the
// name is known while compiling. The text is looked up whole, without cutting at a dot. The
// position is the one-based number shown in the message.
int checkRefArg(RSKCON* con, const CMPSYM* arg, const CMPCALL* call, int position) {
  const char* word = nullptr;
  if (!arg || arg->cls != 'l' || arg->type != 'c') {
    word = "literal";
  } else {
    NameHead name{0, static_cast<std::uint16_t>(arg->name_len), const_cast<char*>(arg->name)};
    RSKVAR* v = con ? rskvar(con, &name) : nullptr;
    if (!v || v->kind != kKindReference || v->data_type != kTypeArray)
      word = "name of array reference variable";
  }
  if (!word) return 0;
  xpmlog(kEngineSet, 3432, call->name, position, word);
  return 1;
}

// Every program copy needs its own header, because the copies have separate symbols. Copy 0 uses
// the argument itself, and the others find theirs by name through cmpsymd. A header that already
// exists is kept. A failure at a later copy returns 1 and leaves the earlier ones set up.
int setup_curve(CMPPGM* program, CMPSYM* arg, RSKCON* con) {
  if (!arg || !con || !con->compiler) return 1;
  if (arg->cls != 'm' && cmpa2m(arg) != 0) return 1;
  for (int c = 0; c < program_copies(con); ++c) {
    CMPPGM* copy = c == 0 ? program : rskcmpg(con, c);
    CMPSYM* s = c == 0 ? arg : cmpsymd(arg->name, arg->name_len, 'm', 'n', copy);
    if (!s) return 1;
    if (!s->matrix && !(s->matrix = provisional_matrix(copy, 1))) return 1;
    s->binding = 'a';
    s->length = 0;
    mark(s, kMarkCurve);
  }
  return 0;
}

// Follows the same per-copy path as setup_curve, but the caller picks the number of dimensions, a
// missing symbol or header is reported under the label, and no marks are set. The result is copy
// 0's symbol, or null on failure.
CMPSYM* make_matrix_result(CMPCALL* call, CMPSYM* arg, int dims, const char* label) {
  RSKCON* con = call_context(call);
  if (!arg || !con) return nullptr;
  if (arg->cls != 'm' && cmpa2m(arg) != 0) return nullptr;
  for (int c = 0; c < program_copies(con); ++c) {
    CMPPGM* copy = c == 0 ? call->program : rskcmpg(con, c);
    CMPSYM* s = c == 0 ? arg : cmpsymd(arg->name, arg->name_len, 'm', 'n', copy);
    if (s && !s->matrix) s->matrix = provisional_matrix(copy, dims);
    if (!s || !s->matrix) {
      report_alloc_failure(con, sizeof(CMPMAT), label);
      return nullptr;
    }
    s->binding = 'a';
  }
  return arg;
}

// Accepts any leading part of a block kind name. When a short text fits several names, the lowest
// kind wins. Empty or unmatched text gives 5, one past the last valid kind, so callers must test
// for it before indexing.
int get_block(const char* name, int length) {
  for (int kind = 0; kind < 5; ++kind) {
    int n = static_cast<int>(std::strlen(kBlockKindNames[kind]));
    if (length > 0 && length <= n && same_name(name, length, kBlockKindNames[kind], length))
      return kind;
  }
  return 5;
}

RSKLPARGH* make_lpargh(CMPCALL* call) {
  RSKCMP* block = call_block(call);
  RSKCON* con = call_context(call);
  int copies = program_copies(con);
  auto* records = static_cast<RSKLPARGH*>(
      take_session_memory(block, sizeof(RSKLPARGH) * copies, "RSKLPARGH structure"));
  if (!records) return nullptr;
  for (int c = 0; c < copies; ++c) records[c].con = con;
  // Publishing the array through the call site hands the same records to the compiled call;
  // callers fill them in afterwards through the returned pointer.
  if (call->site) *call->site = records;
  return records;
}

int add_curve_name(RSKCMP* block, const char* name, int length, unsigned char flags) {
  MethodCurves* curves = method_curves(block, block->generation.method, 1);
  if (!curves) return 1;
  // A name already listed counts as success and keeps the flags of its first entry; the new flags
  // are not merged in.
  for (CurveName* n = curves->head; n; n = n->next)
    if (same_name(n->text, n->length, name, length)) return 0;
  auto* node = static_cast<CurveName*>(
      take_session_memory(block, sizeof(CurveName), "add elements to a list"));
  auto* text =
      static_cast<char*>(take_session_memory(block, length + 1u, "literal character variable"));
  if (!node || !text) return 1;
  std::memcpy(text, name, length);
  node->text = text;
  node->length = static_cast<std::uint16_t>(length);
  node->flags = flags;
  (curves->tail ? curves->tail->next : curves->head) = node;
  // The tail moves only after the node is linked, which keeps names in order of first use and
  // makes each append independent of list length.
  curves->tail = node;
  return 0;
}

// Records are matched by the method's address. With make 0 this is a pure lookup that may return
// null; otherwise a missing record is created at the front of the block's list. Its head and tail
// are not set here, and add_curve_name takes a null tail to mean an empty list.
MethodCurves* method_curves(RSKCMP* block, void* method, int make) {
  if (!block || !method) return nullptr;
  for (MethodCurves* m = block->curves; m; m = m->next)
    if (m->method == method) return m;
  if (!make) return nullptr;
  auto* m = static_cast<MethodCurves*>(
      take_session_memory(block, sizeof(MethodCurves), "add elements to a list"));
  if (!m) return nullptr;
  m->method = method;
  m->next = block->curves;
  block->curves = m;
  return m;
}

}  // namespace qor
