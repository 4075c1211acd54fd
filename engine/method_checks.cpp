// The end-of-method analysis: every name the compiled method reads or assigns is split into
// its variable, cast suffix and instrument reference, resolved against the environment and
// checked for what the method's kind may read and assign; counterparty references are noted
// in the counterparty configuration.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <unordered_set>

#include "records/rskcmp.h"
#include "engine/environment_routines.h"
#include "records/credit_config.h"
#include "engine/higher_routines.h"
#include "engine/linked_list.h"
#include "engine/methods.h"
#include "engine/rskcon.h"
#include "engine/variables.h"
#include "host/compiler.h"
#include "host/exit.h"
#include "host/log.h"
#include "support/hash_table.h"
#include "support/runtime.h"

namespace qor {

// Checks the names a compiled method uses against the environment. analyse_method_symbols walks
// the compile session's symbols, makes a reference node for each one read or written, has
// split_name cut the name into parts and passes the node to resolve_arg. That runs check_varname
// to bind the variable and then check_varaccess to apply the rules of the method's kind. Messages
// travel through check_message and emit, to the log or into the compile block as mode says. A name
// that fails does not stop the walk, and its node still joins the parse's list, which rskctrn
// later releases.
const char CASTS[kCastCount][8] = {"MAT",     "DIM",     "LGRID",   "NLAG",   "LAGS",  "NROWS",
                                   "NCOLS",   "DER",     "DER2",    "VOL",    "SVOL",  "MAXDIM",
                                   "MATDATE", "MATAMT",  "REPDATE", "REPAMT", "CFINT", "CFNOTE",
                                   "NUM",     "OVERLAP", "MTM",     "MEAN",   "MAX",   "MIN",
                                   "VAR",     "VALUE",   "VAR_L",   "VAR_U",  "STD",   "MEDIAN"};
// Lengths of the CASTS entries, in the same order. castsuffix's index is also the row in
// kCastAccess, so the three tables must be reordered or extended together. A seven-letter suffix
// such as MATDATE fills its eight bytes with the closing NUL.
const int CASTS_L[kCastCount] = {3, 3, 5, 4, 4, 5, 5, 3, 4, 3, 4, 6, 7, 6, 7,
                                 6, 5, 6, 3, 7, 3, 4, 3, 3, 3, 5, 5, 5, 3, 6};

namespace {

constexpr int kRefRefill = 20;
constexpr int kCptyNameMax = 32;
constexpr int kOutOfMemoryExit = 1016;
constexpr int kRoleRfArray = 702, kRoleParameter = 770;

// Access code and class of each cast suffix, in CASTS order (class 999: the variable's kind).
struct CastAccess {
  // resolve_arg copies code into the node's access_code and cls into its access_class.
  int code, cls;
};
// For example, the suffix NROWS is index 5 and gives kAccessNrows with kClassMatrix, and that
// class later makes check_varaccess refuse an assignment. The suffixes from MTM to MEDIAN carry
// the statistic class, for which check_varaccess returns before any access rule.
constexpr CastAccess kCastAccess[kCastCount] = {{kAccessMat, 999},
                                                {kAccessDim, 999},
                                                {kAccessLgrid, kClassLag},
                                                {kAccessNlag, kClassLag},
                                                {kAccessLags, kClassLag},
                                                {kAccessNrows, kClassMatrix},
                                                {kAccessNcols, kClassMatrix},
                                                {kAccessDer, 999},
                                                {kAccessDer2, 999},
                                                {kAccessVol, 999},
                                                {kAccessSvol, 999},
                                                {kAccessMaxDim, 999},
                                                {250, 999},
                                                {251, 999},
                                                {252, 999},
                                                {253, 999},
                                                {254, 999},
                                                {255, 999},
                                                {256, 999},
                                                {257, 999},
                                                {999, kClassStatistic},
                                                {999, kClassStatistic},
                                                {999, kClassStatistic},
                                                {999, kClassStatistic},
                                                {999, kClassStatistic},
                                                {999, kClassStatistic},
                                                {999, kClassStatistic},
                                                {999, kClassStatistic},
                                                {999, kClassStatistic},
                                                {999, kClassStatistic}};

bool same_ci(const char* a, int a_length, const char* b, int b_length) {
  // The lengths are compared first, so wzbcup runs over a_length characters that both texts have.
  return a_length == b_length && wzbcup(a, b, a_length) == 0;
}

bool starts_ci(const char* text, int length, const char* prefix, int prefix_length) {
  return length >= prefix_length && same_ci(text, prefix_length, prefix, prefix_length);
}

// The name of a system variable of the run context, or its standard spelling.
NameHead system_name(RSKCON* con, SystemVariable slot, const char* spelling) {
  // Reading the name from the variable lets the checks follow the run's own spelling; the literal
  // serves when the slot is empty.
  if (RSKVAR* v = con->system_vars[slot]) return v->name;
  return NameHead{0, static_cast<std::uint16_t>(std::strlen(spelling)),
                  const_cast<char*>(spelling)};
}

RSKTRN* current_method(RSKPARSE* p) {
  return p->compiler ? static_cast<RSKTRN*>(p->compiler->parse.method) : nullptr;
}

// Writes one message of set 598: to the log (mode 2 and above) or into the compile block's
// message text (mode 1, the editors' window); mode 0 writes nothing.
// A method is checked when it is stored, again when a READ prepares it and again at each run:
// a warning already given for the same method text (its layout aside) is not given again. The
// record is kept per loaded module, so a procedure that checks the method gives it once.
template <class... A>
bool warned_before(RSKPARSE* p, int number, A... args) {
  // The key needs the method's source, so without a method or source the message counts as new.
  // The same goes for a message whose format does not begin with "%2z": it is logged each time.
  RSKTRN* m = current_method(p);
  char format[512];
  if (!m || !m->source || m->source_length <= 0 || wkread(598, number, format, sizeof format) < 0 ||
      std::strncmp(format, "%2z", 3) != 0)
    return false;
  char text[1024];
  int n = xpsstr(text, sizeof text, format, args...);
  // The text without its layout: the stored source holds one statement a line.
  std::string key;
  for (int i = 0; i < m->source_length; ++i)
    if (!std::isspace(static_cast<unsigned char>(m->source[i])) && m->source[i] != '\0')
      key.push_back(m->source[i]);
  // The NUL separates source from message. NUL bytes were dropped from the source above, so the
  // first one in the key marks where the message starts.
  key.append(1, '\0').append(text, static_cast<std::size_t>(std::clamp(n, 0, 1023)));
  // These statics belong to a template, so there is one lock and one set for each combination of
  // argument types. The set holds hashes of the keys, not the texts themselves.
  static std::mutex guard;
  static std::unordered_set<std::size_t> given;
  std::lock_guard<std::mutex> hold(guard);
  return !given.insert(std::hash<std::string>{}(key)).second;
}

template <class... A>
void emit(RSKPARSE* p, int mode, int number, A... args) {
  // The log branch filters repeats through warned_before; the capture branch below does not, since
  // its text is collected afresh by each analysis.
  if (mode >= 2) {
    if (!warned_before(p, number, args...)) xpmlog(598, number, args...);
    return;
  }
  RSKCMP* block = p->compiler;
  if (mode != 1 || !block) return;
  char format[512];
  if (wkread(598, number, format, sizeof format) < 0) return;
  CMPTEXT& t = block->messages;
  int room = static_cast<int>(sizeof block->message_text) - t.length;
  // Two bytes are kept for the newline and the closing NUL. With 10 bytes left, n is at most 8,
  // the newline takes the ninth and the NUL the tenth. When no more than two are left the message
  // is dropped, and the text already captured stays whole.
  if (room <= 2) return;
  int n = xpsstr(block->message_text + t.length, room - 1, format, args...);
  n = std::clamp(n, 0, room - 2);
  t.length = static_cast<std::uint16_t>(t.length + n);
  block->message_text[t.length++] = '\n';
  block->message_text[t.length] = 0;
}

// A message of a pair: the second, with the method's name added last, when the compile block
// has a current method.
template <class... A>
void check_message(RSKPARSE* p, int mode, int without, int with, A... args) {
  // The name's length and text follow the caller's arguments, so the format numbered with must
  // take the same arguments as without plus that pair at its end.
  if (RSKTRN* m = current_method(p))
    emit(p, mode, with, args..., static_cast<int>(m->name.length), m->name.text);
  else
    emit(p, mode, without, args...);
}

// The access-code messages: the full name, the code's text, the base name, (the method's
// name,) the code's text again.
void access_text_message(RSKPARSE* p, RSKREF* r, int mode, int without, int with) {
  char text[64];
  // n is passed twice in each call because the code's text appears twice; with a method, the
  // method's name stands between the base name and the second appearance.
  int n = higher.rsstrnt(r->access_code, text, sizeof text);
  int full = r->full.length, base = r->base.length;
  if (RSKTRN* m = current_method(p))
    emit(p, mode, with, full, r->full.text, n, text, base, r->base.text,
         static_cast<int>(m->name.length), m->name.text, n, text);
  else
    emit(p, mode, without, full, r->full.text, n, text, base, r->base.text, n, text);
}

// A variable of the environment with attribute instrument-table (0.3) or counterparty (3.5).
bool instrument_or_counterparty(RSKCON* con, const char* text, int length) {
  // The head borrows the caller's text for the lookup, so text needs no closing NUL. An empty part
  // is answered without a lookup.
  NameHead name{0, static_cast<std::uint16_t>(length), const_cast<char*>(text)};
  RSKVAR* v = length > 0 ? rskvar(con, &name) : nullptr;
  return v && (has_attr(v, kAttrInstrumentTable) || has_attr(v, kAttrCounterparty));
}

cptycon* counterparty_config(RSKCON* con) {
  // The configuration is used when its marker matches and it has a variable table; otherwise the
  // callers treat the run as having no counterparties.
  return con->counterparty && con->counterparty_marker == kCounterpartyMarker &&
                 con->counterparty->variables
             ? con->counterparty
             : nullptr;
}

// The counterparty variable that part 1 (between the first and the second ".") or part 2
// (after the second ".") of a dotted name names, or null.
cptyvar* get_cpty_var_ref(RSKCON* con, const NameHead* full, int part) {
  cptycon* config = counterparty_config(con);
  if (!config || full->length < 2) return nullptr;
  const char* text = full->text;
  int n = full->length;
  // The search starts at the second character, so a leading dot does not count as a separator.
  // "A.B.C" gives "B" for part 1 and "C" for part 2; "A.B" gives "B" for part 1 and null for part
  // 2.
  const char* first = static_cast<const char*>(std::memchr(text + 1, '.', n - 1));
  if (!first) return nullptr;
  const char* from = first + 1;
  const char* end = text + n;
  const char* second = static_cast<const char*>(std::memchr(from, '.', end - from));
  if (part == 2) {
    if (!second) return nullptr;
    from = second + 1;
  } else if (second) {
    end = second;
  }
  char key[kCptyNameMax + 1];
  int length = static_cast<int>(end - from);
  // The key buffer holds kCptyNameMax characters and a NUL. An empty or longer part yields null,
  // not a shortened key that could match another variable.
  if (length <= 0 || length > kCptyNameMax) return nullptr;
  for (int i = 0; i < length; ++i)
    key[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(from[i])));
  key[length] = 0;
  hash_item* item = hash_query(config->variables, key);
  auto* v = item ? static_cast<cptyvar*>(item->value) : nullptr;
  // A scored variable is a computed one and cannot select a counterparty, so it is reported and
  // treated as not found.
  if (v && v->role == kCptyRoleScored) {
    xpslog("ERROR: Variable %s is used as a reference variable, but is a computed type", key);
    return nullptr;
  }
  return v;
}

char* upper_copy(QORPOOL* pool, const char* text, int length) {
  // The copy takes length + 1 bytes of the pool, and whoever frees it must give back the same
  // size.
  auto* key = static_cast<char*>(pool->allocate(pool, length + 1u, kPoolPlain));
  if (!key) return nullptr;
  for (int i = 0; i < length; ++i)
    key[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
  key[length] = 0;
  return key;
}

// Links value under an upper-cased copy of text unless the table has the key; 0, or 1 when
// memory runs out.
int insert_once(QORPOOL* pool, hash_table* table, const char* text, int length, void* value) {
  char* key = upper_copy(pool, text, length);
  if (!key) return 1;
  // On a duplicate the value already in the table stays, the fresh key goes back to the pool and
  // the call counts as a success.
  if (hash_query(table, key)) {
    pool->free(pool, key, length + 1u, 0);
    return 0;
  }
  hash_item* item = create_hash_item(pool, key, value);
  if (!item) return 1;
  return hash_insert(table, item) == kHashInserted ? 0 : 1;
}

bool has_dimensions(const CMPSYM* s) {
  return s->cls == 'a' || s->cls == 'm' || (s->flags[kSymExemptByte] & kSymDimensions);
}

bool in_roles(int role, std::initializer_list<std::pair<int, int>> ranges) {
  for (auto [lo, hi] : ranges)
    if (role >= lo && role <= hi) return true;
  return false;
}

// The method kinds' rights: the attribute that lets a method assign a variable, what lets it
// read one, and the pair of messages for a wrong assignment.
struct KindRule {
  // The lookup in check_varaccess goes by kind; a kind with no row here fails there without a
  // message.
  char kind;
  VarBit assign;
  VarBit read_blocked;
  int message_without, message_with;
};
// Price, project, postvar and postprice methods share the same two attribute bits and differ only
// in their messages. Input, trans, score and mitigation methods have bits of their own.
constexpr KindRule kKindRules[] = {
    {kMethodTrans, {1, 5}, {2, 3}, 3118, 3115},   {kMethodInput, {1, 6}, {2, 4}, 3156, 3157},
    {kMethodPrice, {1, 4}, {2, 2}, 3158, 3159},   {kMethodProject, {1, 4}, {2, 2}, 3446, 3447},
    {kMethodPostVar, {1, 4}, {2, 2}, 3448, 3449}, {kMethodPostPrice, {1, 4}, {2, 2}, 3450, 3451},
    {kMethodScore, {3, 7}, {3, 6}, 3452, 3453},   {kMethodMitigation, {3, 4}, {3, 3}, 3454, 3455},
};

bool kind_may_read(char kind, const RSKVAR* v, const KindRule& rule) {
  // The blocking attribute is tested first and wins for each kind of method. Trans and input
  // methods must also pass a list of variable kinds: a variable of kind 3 can be read by an input
  // method but not by a trans method, and kind 2 the other way round.
  if (has_attr(v, rule.read_blocked)) return false;
  int k = v->kind;
  if (kind == kMethodTrans) return k == 1 || k == 2 || k == 5 || k == 8 || k == 9;
  if (kind == kMethodInput) return k == 1 || k == 3 || k == 5 || k == 8;
  return true;
}

}  // namespace

int add_cpty_ref(RSKCON* con, RSKREF* r, RSKVAR* var, RSKVAR* source1, RSKVAR* source2) {
  cptycon* config = counterparty_config(con);
  QORPOOL* pool = con->env_pool;
  if (!config || !pool) return 1;
  // Both tables are made on first use, so a configuration without counterparty references carries
  // none.
  if (!config->method_references)
    config->method_references = new_hash_table(pool, config->reference_buckets);
  if (!config->referenced_variables)
    config->referenced_variables = new_hash_table(pool, config->reference_buckets);
  auto* record =
      static_cast<CptyReference*>(pool->allocate(pool, sizeof(CptyReference), kPoolCleared));
  if (!config->method_references || !config->referenced_variables || !record) {
    report_alloc_failure(con, sizeof(CptyReference), "counterparty references");
    return 1;
  }
  *record = {var, source1, source2, r, {0, 0, 0}};
  // A variable reached through a counterparty is marked as used and as part of the states here,
  // before the two insertions, so the marks stand even if one of them fails.
  var->used = 1;
  var->in_states = 1;
  int failed = insert_once(pool, config->method_references, r->full.text, r->full.length, record);
  // The result is joined with |=, so the second insertion is tried even after the first failed.
  // The first table is keyed by the full dotted name, the second by the variable's own name, which
  // leaves one entry for a variable named through several references.
  failed |= insert_once(pool, config->referenced_variables, var->name.text, var->name.length, var);
  if (failed) report_alloc_failure(con, r->full.length + 1u, "counterparty references");
  return failed;
}

RSKVAR* cpty_selector_var(RSKCON* con, const char* text, int length) {
  cptycon* config = counterparty_config(con);
  if (!config || length <= 0 || length > kCptyNameMax) return nullptr;
  char key[kCptyNameMax + 1];
  for (int i = 0; i < length; ++i)
    key[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
  key[length] = 0;
  hash_item* item = hash_query(config->variables, key);
  auto* v = item ? static_cast<cptyvar*>(item->value) : nullptr;
  // The same lookup as in get_cpty_var_ref, but a scored variable gives null without a message.
  return v && v->role != kCptyRoleScored ? v->var : nullptr;
}

int lastpos(const char* text, int length, char c) {
  if (!text) return -1;
  // A length of -1 asks for the text's own length, which then needs a closing NUL. The result is
  // -1 when the character does not occur, so 0 means a match on the first character.
  if (length == -1) length = static_cast<int>(std::strlen(text));
  for (int i = length - 1; i >= 0; --i)
    if (text[i] == c) return i;
  return -1;
}

int castsuffix(const char* text, int length) {
  // The whole text must equal a suffix, whatever its case: "var_l" gives 26, while "VAR" gives 24
  // and does not match the longer entry.
  for (int i = 0; i < kCastCount; ++i)
    if (same_ci(text, length, CASTS[i], CASTS_L[i])) return i;
  return -1;
}

bool verify_castsuffix(const char* text, int length) { return castsuffix(text, length) >= 0; }

bool verify_instrref(RSKCON* con, const char* part, int part_length, const char* base,
                     int base_length) {
  bool part_valid = instrument_or_counterparty(con, part, part_length);
  if (!part_valid) {
    // The whole part is tried first as one variable. If that fails it is split at its first dot
    // and both halves must qualify, so for "A.B" both A and B need the instrument-table or
    // counterparty attribute.
    const char* dot = static_cast<const char*>(std::memchr(part, '.', part_length));
    if (dot) {
      int left = static_cast<int>(dot - part);
      part_valid = instrument_or_counterparty(con, part, left) &&
                   instrument_or_counterparty(con, dot + 1, part_length - left - 1);
    }
  }
  NameHead base_name{0, static_cast<std::uint16_t>(base_length), const_cast<char*>(base)};
  RSKVAR* b = base_length > 0 ? rskvar(con, &base_name) : nullptr;
  bool base_reference = b && b->kind == kKindReference;
  if (base_reference && part_valid) return true;
  // A message is given when exactly one side fits, since the dot then looks like a reference gone
  // wrong. When neither side fits the result is a silent false, and split_name keeps the dot as
  // part of the name.
  if (base_reference) {
    xpslog("%2zInvalid '.' notation if variable %*s.%*s.", base_length, base, part_length, part);
    xpslog("    %*s is a reference var but %*s is not an instrument var.", base_length, base,
           part_length, part);
  } else if (part_valid) {
    xpslog("%2zInvalid '.' notation if variable %*s.%*s.", base_length, base, part_length, part);
    xpslog("    %*s is a instrument var but %*s is not an reference var.", part_length, part,
           base_length, base);
  }
  return false;
}

int check_varname(RSKPARSE* p, RSKREF* r, int mode) {
  RSKCON* con = p->con;
  bool statistic = false;
  RSKVAR* var = nullptr;
  // A statistic suffix needs a base that starts with "_RETURN_" or names an environment variable.
  // In that case var stays null on purpose, and the flag keeps the name out of the messages for
  // unknown variables below.
  if (r->access_class == kClassStatistic &&
      (starts_ci(r->base.text, r->base.length, "_RETURN_", 8) || rskvar(con, &r->base)))
    statistic = true;
  else
    var = rskvar(con, &r->base);
  // For a variable that is not itself a reference, VOL is taken from its first reference variable.
  // An array leaves var null, which check_varaccess then refuses with 3150 or 3151.
  if (var && r->access_code == kAccessVol && var->kind != kKindReference)
    var = var->data_type == kTypeArray ? nullptr : var->ref_var1;
  int result = 0;
  if (var) {
    // Part 1 decides whether this is a counterparty reference; part 2 is optional and gives a null
    // second source when it names none.
    if (cptyvar* part1 = get_cpty_var_ref(con, &r->full, 1)) {
      cptyvar* part2 = get_cpty_var_ref(con, &r->full, 2);
      // A reference that cannot be kept (reported) would leave the counterparty value unbound
      // in the run: the method fails its check instead.
      if (add_cpty_ref(con, r, var, part1->var, part2 ? part2->var : nullptr) != 0) result = 1;
    }
  }
  CMPSYM* sym = r->symbol;
  int sym_length = static_cast<int>(sym->name_len);
  if (var) {
    r->local = 0;
    r->var = var;
    if (r->access_code == kAccessNone) r->access_code = var->data_type;
    if (r->access_class == kAccessNone) r->access_class = var->kind;
    // The symbol takes the environment's type ('n' for type class 1, 'c' for 2) although the check
    // fails, so the mismatch no longer shows in the symbol afterwards. Other type classes are not
    // compared.
    if (var->type_class == 1 && sym->type != 'n') {
      sym->type = 'n';
      check_message(p, mode, 3106, 3160, sym_length, sym->name, sym_length, sym->name);
      result = 1;
    } else if (var->type_class == 2 && sym->type != 'c') {
      sym->type = 'c';
      check_message(p, mode, 3105, 3161, sym_length, sym->name, sym_length, sym->name);
      result = 1;
    }
  } else if (!statistic) {
    // A name unknown to the environment is a local of the method if it was marked local or exempt,
    // or if it is read and also assigned or initialised. Otherwise it draws a message, for being
    // assigned but not read or read but not assigned. Neither changes result, so such a name does
    // not fail the method here.
    if (r->local || r->exempt || (r->referenced && (r->assigned || r->initialised))) {
      r->local = 1;
    } else if (!r->referenced) {
      // A post-variable or post-price method sets its outputs for the run to read: assigning
      // one that the method does not read is what it is for.
      const char kind = p->compiler ? p->compiler->parse.kind : 0;
      if (kind != kMethodPostVar && kind != kMethodPostPrice)
        check_message(p, mode, 3125, 3162, static_cast<int>(r->full.length), r->full.text);
    } else {
      check_message(p, mode, 3139, 3163, static_cast<int>(r->full.length), r->full.text);
    }
  }
  // Reached without a code when there is neither a suffix nor a variable that supplied one: the
  // code then follows the symbol's own type and, for numbers, whether it has dimensions.
  if (r->access_code == kAccessNone) {
    if (sym->type == 'n')
      r->access_code = has_dimensions(sym) ? kAccessArray : kAccessNumeric;
    else
      r->access_code = kAccessCharacter;
  }
  return result;
}

int check_varaccess(RSKPARSE* p, RSKREF* r, char kind, int mode) {
  RSKCON* con = p->con;
  RSKVAR* v = r->var;
  int full = r->full.length;
  const char* name = r->full.text;
  auto fail = [&](int without, int with) {
    check_message(p, mode, without, with, full, name);
    return 1;
  };
  // The order of the tests below matters: each early return settles the case, and the assign and
  // read rights at the end apply to environment variables that passed all the others.
  if (r->access_class == kClassStatistic) return 0;
  if (!v) {
    if (r->access_code == kAccessVol) return fail(3150, 3151);
    // A name that is not a local and not a variable must not be a reserved one. A local may share
    // such a name.
    if (!r->local && rsksym(con, &con->reserved_names, &r->base)) return fail(3119, 3110);
    // A cast on a name without a variable draws a message but does not fail the method; when the
    // name is both assigned and read, the message about assignment is the one given.
    if (r->cast.length) {
      if (r->assigned)
        check_message(p, mode, 3147, 3146, full, name);
      else if (r->referenced)
        check_message(p, mode, 3149, 3148, full, name);
    }
    return 0;
  }
  // Derivative suffixes belong to price methods. There they pass at once, without the rights of
  // kKindRules being consulted.
  if (r->access_code == kAccessDer || r->access_code == kAccessDer2)
    return kind == kMethodPrice ? 0 : fail(3116, 3114);
  // With a suffix, an instrument variable must be an array, and then only its dimension, maximum
  // dimension or elements can be asked for.
  if (r->cast.length && v->kind == kKindInstrument) {
    if (v->data_type != kTypeArray) {
      access_text_message(p, r, mode, 3167, 3166);
      return 1;
    }
    int c = r->access_code;
    if (c == kAccessDim || c == kAccessElements || c == kAccessMaxDim) return 0;
    access_text_message(p, r, mode, 3165, 3164);
    return 1;
  }
  if (v->data_type == kTypeQuadratic || v->data_type == kTypeCashFlows) return fail(3117, 3113);
  int c = r->access_code;
  // Lag and matrix information, the MAT, DIM and SVOL values and read-only variables can be read
  // but not assigned, whatever the method's kind.
  if (r->assigned && (r->access_class == kClassLag || r->access_class == kClassMatrix ||
                      c == kAccessMat || c == kAccessDim || c == kAccessSvol || v->read_only))
    return fail(3112, 3111);
  const KindRule* rule = nullptr;
  for (const KindRule& k : kKindRules)
    if (k.kind == kind) rule = &k;
  if (!rule) return 1;
  int result = 0;
  // Assignment and reading are tested separately, so a name that breaks both rules gets both
  // messages in one pass.
  if (r->assigned && !has_attr(v, rule->assign)) {
    check_message(p, mode, rule->message_without, rule->message_with, full, name);
    result = 1;
  }
  if (r->referenced && !kind_may_read(kind, v, *rule)) {
    check_message(p, mode, 3108, 3107, full, name);
    result = 1;
  }
  return result;
}

int resolve_arg(RSKPARSE* p, RSKREF* r, char kind, int mode) {
  // The codes are cleared first because check_varname fills in only what is still kAccessNone;
  // values left from an earlier resolution would stand.
  r->access_code = kAccessNone;
  r->access_class = kAccessNone;
  r->resolved = 0;
  if (r->cast.length) {
    int i = castsuffix(r->cast.text, r->cast.length);
    if (i < 0) {
      xpmlog(670, 3530, static_cast<int>(r->full.length), r->full.text);
      return 1;
    }
    r->access_code = kCastAccess[i].code;
    r->access_class = kCastAccess[i].cls;
  }
  // A name that failed its binding gets no access check, so the messages about access concern
  // names whose type and references were accepted.
  if (int rc = check_varname(p, r, mode)) return rc;
  RSKVAR* v = r->var;
  // Without a suffix, an array, or a variable whose role lies in one of these ranges, is accessed
  // by its elements, replacing the code check_varname took from the data type. Role 723 qualifies,
  // 725 does not. A parameter gets the matrix class, which makes check_varaccess refuse an
  // assignment to it.
  if (!r->cast.length && v) {
    int role = v->role;
    if (v->data_type == kTypeArray || role == kRoleRfArray ||
        in_roles(role, {{721, 724}, {731, 734}, {751, 751}, {821, 824}, {831, 834}, {851, 851}})) {
      r->access_code = kAccessElements;
    } else if (v->data_type == kTypeParameter || role == kRoleParameter) {
      r->access_code = kAccessParameter;
      r->access_class = kClassMatrix;
    }
  }
  return check_varaccess(p, r, kind, mode);
}

namespace {

// Splits a node's name into base name, cast suffix and instrument part.
void split_name(RSKCON* con, RSKREF* r) {
  int n = r->full.length;
  char* text = r->full.text;
  // The suffix is cut off before the instrument part is sought, so that it is not taken for one.
  // In "RATE.DEAL.DER" DER becomes the cast and "RATE.DEAL" the base; if RATE is a reference
  // variable and DEAL an instrument one, DEAL becomes the instrument and RATE the base. The base
  // starts where the full name does, so shortening it only changes its length.
  int last = lastpos(text, n, '.');
  if (last > 0 && verify_castsuffix(text + last + 1, n - last - 1)) {
    r->cast = NameHead{0, static_cast<std::uint16_t>(n - last - 1), text + last + 1};
    r->base.length = static_cast<std::uint16_t>(last);
  }
  int rest = r->base.length;
  NameHead cashflow = system_name(con, kSysCashflow, "_Cashflow_");
  // A name that begins with the cash flow variable's name is cut back to that name, and what
  // follows it is not looked up as an instrument. A cast found above is kept.
  if (starts_ci(text, rest, cashflow.text, cashflow.length)) {
    r->base.length = cashflow.length;
    return;
  }
  const char* dot = static_cast<const char*>(std::memchr(text, '.', rest));
  if (!dot) return;
  int at = static_cast<int>(dot - text);
  if (verify_instrref(con, dot + 1, rest - at - 1, text, at)) {
    r->instrument =
        NameHead{0, static_cast<std::uint16_t>(rest - at - 1), const_cast<char*>(dot + 1)};
    r->base.length = static_cast<std::uint16_t>(at);
  }
}

// A filled reference node for a symbol; null when memory runs out (reported).
RSKREF* new_reference(RSKPARSE* p, CMPSYM* s) {
  RSKCON* con = p->con;
  auto* r = take_context_record<RSKREF>(con, &con->free->method_list_nodes, con->env_pool,
                                        kRefRefill, "add elements to a list");
  if (!r) return nullptr;
  r->filled = -1;
  r->referenced = (s->flags[kSymMarkByte] & kSymRead) != 0;
  r->assigned = (s->flags[kSymMarkByte] & kSymWritten) != 0;
  r->initialised = (s->flags[kSymMarkByte] & kSymInitialised) != 0;
  r->local = (s->flags[kSymOwnerByte] & kSymLocal) != 0;
  r->exempt = (s->flags[kSymExemptByte] & kSymExempt) != 0;
  r->symbol = s;
  if (s->flags[kSymOwnerByte] & kSymBuiltinArg) p->builtin_argument = 1;
  // A dimensioned symbol that is read counts as local, which spares it the message for a name read
  // but not assigned. check_varname clears the mark again if the environment has a variable of
  // that name.
  if (has_dimensions(s) && r->referenced) r->local = 1;
  int n = s->name_len;
  QORPOOL* pool = con->env_pool;
  auto* copy = pool ? static_cast<char*>(pool->allocate(pool, n + 1u, kPoolPlain)) : nullptr;
  if (!copy) {
    xpmlog(598, 500);
    xexit(kOutOfMemoryExit);
  }
  std::memcpy(copy, s->name, n);
  copy[n] = 0;
  // The node owns this one copy; base, cast and instrument point into it. rskctrn frees it through
  // full with full.length + 1 bytes, so full must keep its text and length.
  r->full = NameHead{static_cast<std::uint16_t>(n + 1), static_cast<std::uint16_t>(n), copy};
  r->base = NameHead{0, static_cast<std::uint16_t>(n), copy};
  return r;
}

// The usage flags of the built-ins that belong to price methods, in the order they are checked.
struct PriceBuiltin {
  int flag;
  const char* name;
};
// The order decides which built-in is named when a method uses several, because the check stops at
// the first one found.
constexpr PriceBuiltin kPriceBuiltins[] = {{kUsesCashflow, "CASHFLOW"},
                                           {kUsesSetDer, "SET_DER"},
                                           {kUsesNCashFlows, "N_CASH_FLOWS"},
                                           {kUsesCfVertices, "CF_VERTICES"}};

}  // namespace

int analyse_method_symbols(RSKPARSE* p, char kind, int mode) {
  RSKCON* con = p->con;
  RSKCMP* block = p->compiler;
  // Both texts restart empty, so what emit captures in mode 1 belongs to this analysis alone.
  block->messages.length = 0;
  block->errors.length = 0;
  NameHead value = system_name(con, kSysValue, "_Value_");
  NameHead cashflow = system_name(con, kSysCashflow, "_Cashflow_");
  int failed = 0;
  for (CMPSYM* s = cmplstv(block->session.program); s; s = s->next) {
    bool read = s->flags[kSymMarkByte] & kSymRead;
    bool written = s->flags[kSymMarkByte] & kSymWritten;
    if (!read && !written) continue;
    int n = s->name_len;
    if (written && same_ci(s->name, n, value.text, value.length)) p->value_assigned = 1;
    // The name must be longer than the cash flow variable's own: an assignment to the bare name
    // does not set the flag.
    if (written && n > cashflow.length && starts_ci(s->name, n, cashflow.text, cashflow.length))
      p->cashflow_assigned = 1;
    RSKREF* r = new_reference(p, s);
    if (!r) return 1;
    // An exempt symbol keeps its full name as base, without cast or instrument, so its dots have
    // no meaning here.
    if (!r->exempt) split_name(con, r);
    failed = std::max(failed, resolve_arg(p, r, kind, mode));
    // check_varname has cleared local for a name bound to a variable, so this counts assignments
    // that reach the environment and not those to the method's own names.
    if (r->assigned && r->var && !r->local) ++p->assigned_count;
    if (r->var && (s->flags[kSymOwnerByte] & kSymLag)) set_attr(r->var, kAttrUsed);
    append_node(p->head, p->tail, r);
    ++p->count;
  }
  // A price method exists to set the value variable, so one that does not assign it fails even
  // when each of its names passed.
  if (kind == kMethodPrice && !p->value_assigned) {
    check_message(p, mode, 1217, 1209);
    failed = 1;
  }
  if (kind != kMethodPrice) {
    for (const PriceBuiltin& b : kPriceBuiltins) {
      if (!(block->generation.builtin_flags & b.flag)) continue;
      check_message(p, mode, 1215, 1208, b.name);
      failed = 1;
      break;
    }
  }
  return failed;
}

}  // namespace qor
