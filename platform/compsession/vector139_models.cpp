// Routine vector 139, model functions: stored programs loaded into a session and compiled on
// their own (cmpmodl), found by name (cmpfnc) and run per program copy with an argument block
// of slots that point at the caller's values (cmpfncn).
#include <algorithm>
#include <cstring>

#include "host/log.h"
#include "host/missing.h"
#include "platform/compsession/vector139_state.h"

namespace qor {

// Empty pieces are kept, so callers can tell a name's form by the count: "A..B" gives three pieces
// with the middle one empty, and an empty string gives one empty piece.
std::vector<std::string> split_dots(const std::string& s) {
  std::vector<std::string> out;
  std::size_t b = 0;
  for (;;) {
    std::size_t e = s.find('.', b);
    out.push_back(s.substr(b, e == std::string::npos ? std::string::npos : e - b));
    if (e == std::string::npos) return out;
    b = e + 1;
  }
}

namespace {

constexpr int kSet = platform::language::kCompilerMessageSet;

// The source of a model: a full name library.catalog.entry[.type], or an entry of type MODEL
// in the first of the session's libraries (library.catalog) that holds it.
bool model_source(const CMPSTATE& st, const std::string& name, std::vector<std::string>& lines) {
  auto parts = split_dots(name);
  if (parts.size() == 3 || parts.size() == 4)
    return cmp_stored_source(parts[0], parts[1], parts[2], parts.size() == 4 ? parts[3] : "MODEL",
                             lines);
  if (parts.size() != 1) return false;
  // The same list also serves function packages named with three parts, so entries that are not
  // exactly library.catalog are passed over.
  for (const auto& lib : st.libraries) {
    auto lc = split_dots(lib);
    if (lc.size() == 2 && cmp_stored_source(lc[0], lc[1], name, "MODEL", lines)) return true;
  }
  return false;
}

// Pushes the model's lines and the end marker into a fresh session; false on any error.
bool push_source(CMPSESS& s, const std::vector<std::string>& lines) {
  if (cmpints(&s) != 0) return false;
  for (const auto& l : lines)
    if (cmpprss(&s, l.c_str(), 0, nullptr, nullptr) > 0) return false;
  return cmpprss(&s, kCmpEndMarker, 0, nullptr, nullptr) == kCmpEnded;
}

// Compiles a model: a first compile learns the arguments' types and lengths, the second binds
// every argument outside the program for each copy.
bool compile_model(CMPFNSTATE& m, const std::vector<std::string>& lines, int copies) {
  // Which names are arguments is known only after a compile, so this throwaway session finds them
  // before the lasting one is built.
  CMPSESS probe{};
  bool probed = push_source(probe, lines);
  char work[64] = {};
  if (probed) probed = cmppdv(0, work, 0, probe.program) == 0;
  CMPSTATE* ps = probed ? probe.state : nullptr;
  std::string result;
  if (ps) {
    // An assigned variable with the model's own name is the result, otherwise the first one
    // assigned. Model RATE that assigns T and then RATE answers RATE; if it assigns only T and U,
    // it answers T. A character result rejects the model.
    for (const auto& n : ps->names_assigned)
      if (n == m.name) result = n;
    if (result.empty() && !ps->names_assigned.empty()) result = ps->names_assigned[0];
    int r = result.empty() ? -1 : ps->program->find_symbol(result);
    if (r < 0 || ps->program->symbols[r].is_char) ps = nullptr;
  }
  std::vector<char> types;
  std::vector<int> lengths;
  if (ps) {
    // Arguments are the names read but never assigned, arrays left out. With T = BASE * 2 and RATE
    // = T + X, they are BASE and X, in the order of names_read.
    for (const auto& n : ps->names_read) {
      if (std::find(ps->names_assigned.begin(), ps->names_assigned.end(), n) !=
              ps->names_assigned.end() ||
          std::find(ps->names_array.begin(), ps->names_array.end(), n) != ps->names_array.end())
        continue;
      int k = ps->program->find_symbol(n);
      if (k < 0) continue;
      m.arg_names.push_back(n);
      types.push_back(ps->program->symbols[k].is_char ? 'c' : 'n');
      lengths.push_back(ps->program->symbols[k].length);
    }
  }
  // Runs on failure too. Names, types and lengths were copied out above, and ps is only tested for
  // null from here on.
  cmpends(&probe);
  if (!ps) return false;

  int n = static_cast<int>(m.arg_names.size());
  m.missing = std::make_unique<double[]>(copies);
  m.slots.assign(copies, std::vector<void*>(n, nullptr));
  m.types.assign(copies, std::vector<unsigned char>(n, 0));
  m.arg_syms.assign(copies, std::vector<CMPSYM*>(n, nullptr));
  m.text.assign(copies, std::vector<std::string>(n));
  m.result_syms.assign(copies, nullptr);
  if (cmpints(&m.session) != 0) return false;
  for (int c = 0; c < copies; ++c) {
    CMPPGM* p = cmpcopy(m.session.program, c);
    m.missing[c] = missing_value();
    for (int i = 0; i < n; ++i) {
      // The arguments must exist in every copy before the source is pushed, so that the compile
      // finds them already bound.
      CMPSYM* y = cmpsymd(m.arg_names[i].data(), static_cast<int>(m.arg_names[i].size()), 'v',
                          types[i], p);
      if (!y) return false;
      y->binding = 'a';
      y->length = types[i] == 'c' ? lengths[i] : 8;
      // Type code 1 is numeric and 2 is character; cmpfncn picks its way of passing the value by
      // it.
      m.types[c][i] = types[i] == 'c' ? 2 : 1;
      m.text[c][i].assign(static_cast<std::size_t>(y->length), ' ');
      m.arg_syms[c][i] = y;
    }
  }
  // The session takes the lines again with the arguments bound.
  CMPSTATE& st = *m.session.state;
  for (const auto& l : lines)
    if (cmpprss(&m.session, l.c_str(), 0, nullptr, nullptr) > 0) return false;
  if (cmpprss(&m.session, kCmpEndMarker, 0, nullptr, nullptr) != kCmpEnded) return false;
  if (cmppdv(0, work, 0, m.session.program) != 0) return false;
  for (int c = 0; c < copies; ++c) {
    CMPPGM* p = cmpcopy(m.session.program, c);
    m.result_syms[c] = cmpsymd(result.data(), static_cast<int>(result.size()), 'v', 'n', p);
    // cmpruni builds the copy's frame now, so a copy that cannot be set up rejects the model at
    // load and not at its first call.
    if (!m.result_syms[c] || cmpruni(0, p) != 0) return false;
  }
  (void)st;
  // Each descriptor points into the strings of arg_names, which must not change or move
  // afterwards.
  for (int i = 0; i < n; ++i) {
    const std::string& an = m.arg_names[i];
    auto len = static_cast<std::uint16_t>(an.size());
    m.args.push_back(CMPFNARG{CMPTEXT{len, len, const_cast<char*>(an.c_str())}, types[i], 0});
  }
  // Blocks hold raw pointers into the slot and type tables and to m itself, so the tables must
  // keep their size and m its address.
  for (int c = 0; c < copies; ++c)
    m.blocks.push_back(CMPFNBLK{m.slots[c].data(), m.types[c].data(), &m});
  return true;
}

}  // namespace

// Answers 1 for success and 0 for failure, unlike cmpfncn. A failure stops at that model; those
// before it in the list stay loaded and linked.
int cmpmodl(CMPSESS* s, CMPMODEL* head) {
  if (!s || !s->state) return 0;
  CMPSTATE& st = *s->state;
  // The number of copies is fixed here for the model's life; cmpfncn refuses any copy number at or
  // above it.
  int copies = std::max<int>(1, static_cast<int>(st.copies.size()));
  for (CMPMODEL* r = head; r; r = r->next) {
    std::string name = cmp_upper(r->name.text, r->name.text ? r->name.length : 0);
    if (name.empty()) continue;
    // For a full name the third part is the entry: LIB.CAT.RATE.MODEL gives RATE, the name
    // compile_model looks for as the result.
    std::string entry = split_dots(name).size() >= 3 ? split_dots(name)[2] : name;
    // A model already loaded is shared, including one that occurs twice in this list, as each is
    // stored before the next is looked up.
    if (CMPFUNC* f = cmpfnc(s, name.data(), static_cast<int>(name.size()))) {
      r->function = f;
      continue;
    }
    std::vector<std::string> lines;
    if (!model_source(st, name, lines)) {
      xpmlog(kSet, 1155, name.c_str());
      return 0;
    }
    auto m = std::make_unique<CMPFNSTATE>();
    m->name = entry;
    if (entry.size() > 32 || !compile_model(*m, lines, copies)) {
      xpmlog(kSet, 1156, name.c_str());
      return 0;
    }
    CMPFUNC& f = m->fn;
    std::memcpy(f.name, name.data(), std::min<std::size_t>(name.size(), 32));
    f.name_len = static_cast<int>(std::min<std::size_t>(name.size(), 32));
    f.nargs = static_cast<int>(m->args.size());
    f.args = m->args.data();
    f.block_count = copies;
    f.blocks = m->blocks.data();
    r->function = &f;
    // Only the owning pointer moves, so r->function and the state pointers in the blocks stay
    // valid.
    st.functions.push_back(std::move(m));
  }
  return 1;
}

CMPFUNC* cmpfnc(CMPSESS* s, const char* name, int len) {
  if (!s || !s->state || !name) return nullptr;
  std::string u = cmp_upper(name, len);
  // The name compared is the one the model was loaded under, so a model loaded as LIB.CAT.RATE is
  // not found as RATE.
  for (auto& m : s->state->functions)
    if (std::string(m->fn.name, m->fn.name_len) == u) return &m->fn;
  return nullptr;
}

int cmpfncn(CMPFUNC* fn, int copy, double* result, double default_result) {
  if (!fn || !result) return 1;
  *result = default_result;
  if (copy < 0 || copy >= fn->block_count || !fn->blocks) return 1;
  auto& m = *static_cast<CMPFNSTATE*>(fn->blocks[copy].state);
  CMPPGM* p = cmpcopy(m.session.program, copy);
  if (!p) return 1;
  for (int i = 0; i < fn->nargs; ++i) {
    // The caller fills this table through the block's slot pointer before the call; a null entry
    // means no value was given.
    void* slot = m.slots[copy][i];
    CMPSYM* y = m.arg_syms[copy][i];
    if (m.types[copy][i] == 1) {
      // The symbol points straight at the caller's number, which must therefore live until the run
      // ends.
      y->data = slot ? slot : &m.missing[copy];
      continue;
    }
    // A character value is copied into the argument's own storage of its declared length.
    std::string& t = m.text[copy][i];
    // Blanks first, so nothing of the last call remains: with length 4, "AB" becomes "AB" and two
    // blanks, "ABCDE" is cut to "ABCD", and a null slot stays blank.
    std::fill(t.begin(), t.end(), ' ');
    if (auto* v = static_cast<const CMPTEXT*>(slot); v && v->text)
      std::memcpy(t.data(), v->text, std::min<std::size_t>(v->length, t.size()));
    y->data = t.data();
  }
  // cmpruni makes the model the thread's current program. The caller's is put back before the
  // failure test, so both outcomes restore it; otherwise the caller's cmpgetl would search the
  // model's labels.
  CMPPGM* caller = cmpcurp(nullptr);  // a model may run inside the caller's own run
  bool failed = cmpruni(0, p) != 0 || cmpfrun(p) != 0;
  cmpcurp(caller);
  if (failed) return 1;
  auto* value = static_cast<double*>(cmppdva(m.result_syms[copy], nullptr, nullptr));
  // A missing result leaves the default in place and still answers 0, so the return code alone
  // does not tell the two apart.
  if (value && !is_missing(*value)) *result = *value;
  return 0;
}

}  // namespace qor
