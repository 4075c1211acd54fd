// The variable methods of the list-method class: the variables selected by a kind letter and a
// data letter (one routine, driven by the three-column letter table below), one variable's
// list, the new-variable template, defining and deleting variables, reserved names and the
// names of an input list that name variables.
#include <cctype>
#include <cstring>
#include <string>

#include "components/risk_bodies.h"
#include "components/variable_lists.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/run_lists.h"
#include "engine/symbol_table.h"
#include "engine/variables.h"
#include "envstore/list_access.h"
#include "envstore/variable_lists.h"
#include "frontend/listmethods/list_methods.h"
#include "host/dates.h"
#include "host/lists.h"
#include "host/log.h"

namespace qor {

namespace {

// What one cell of the letter table selects: the kinds it keeps (bit k for kind k; kAnyKind
// every kind) and a further rule.
enum LetterRule {
  kPlain,          // the kinds only
  kNotArray,       // risk factors that are not arrays
  kRefNoBuiltin,   // references the user declared; data letter A: ARRAY, F: NUM
  // cell_selects tests this rule before the kinds, so the kinds written beside it have no effect.
  kInstrumentUse,  // variables whose instrument-use flag is set, of any kind
};
// A variable normally passes when the bit of its kind is set and the rule agrees as well; a cell
// with no bits and the plain rule selects nothing.
struct LetterCell {
  unsigned kinds;
  LetterRule rule;
};
constexpr unsigned kAnyKind = ~0u;
// Kind 3 gives 8. The argument must be 0 or more and below the width of unsigned, because any
// other shift is undefined.
constexpr unsigned bit(int kind) { return 1u << kind; }
constexpr LetterCell kNone{0, kPlain}, kEvery{kAnyKind, kPlain};

// The columns: rsovarl (slot 122), rsovanl (slot 236), rsovabg and rsovndl (slots 118, 239).
enum LetterColumn { kColumnVarl, kColumnVanl, kColumnVabg };
// The cells are indexed by LetterColumn, so their order in a row must follow the order of its
// enumerators.
struct LetterRow {
  char letter;
  LetterCell cells[3];
};
// Letters are stored in upper case because letter_of raises the caller's letter before the search.
// As an example, W selects system and instrument variables for rsovarl, nothing for rsovanl, and
// every kind for rsovabg and rsovndl.
constexpr LetterRow kLetters[] = {
    {'A', {kEvery, kEvery, kEvery}},
    {'F',
     {{bit(kKindFactor), kNotArray},
      {bit(kKindFactor), kNotArray},
      {bit(kKindFactor), kNotArray}}},
    {'O', {{bit(kKindOutput), kPlain}, {bit(kKindOutput), kPlain}, kEvery}},
    {'P', {kNone, {bit(kKindProject), kPlain}, kEvery}},
    {'R', {{bit(kKindReference), kRefNoBuiltin}, {bit(kKindReference), kPlain}, kEvery}},
    {'S', {{bit(kKindSystem), kPlain}, {bit(kKindSystem), kPlain}, kEvery}},
    {'T', {kNone, {bit(kKindState), kPlain}, kEvery}},
    {'V', {{bit(kKindInstrument), kPlain}, {bit(kKindInstrument), kPlain}, {kAnyKind, kInstrumentUse}}},
    {'W', {{bit(kKindSystem) | bit(kKindInstrument), kPlain}, kNone, kEvery}},
};
// Any other letter.
constexpr LetterCell kOtherLetter[3] = {kNone, kNone, kEvery};

// A letter without a row still gets an answer: X selects nothing for rsovarl and rsovanl, but
// every kind for rsovabg and rsovndl. The reference points into constant tables and stays valid.
const LetterCell& letter_cell(char letter, LetterColumn column) {
  for (const LetterRow& r : kLetters)
    if (r.letter == letter) return r.cells[column];
  return kOtherLetter[column];
}

bool cell_selects(const LetterCell& cell, char data, const RSKVAR* v) {
  if (cell.rule == kInstrumentUse) return has_attr(v, kAttrInstrumentTable);
  // The range test comes first because the shift in bit needs it. It also means that a kind of -1
  // or 32 is refused even by a cell that keeps every kind.
  if (v->kind < 0 || v->kind >= 32 || !(cell.kinds & bit(v->kind))) return false;
  switch (cell.rule) {
    case kNotArray:
      return v->data_type != kTypeArray;
    case kRefNoBuiltin:
      // The references that the engine makes itself (its maps) are left out.
      if (has_attr(v, kAttrInternal)) return false;
      // Only A and F narrow the references; any other data letter, such as the blank that rsovarl
      // uses by default, keeps both arrays and numbers.
      if (data == 'A') return v->data_type == kTypeArray;
      if (data == 'F') return v->data_type == kTypeNum;
      return true;
    default:
      return true;
  }
}

// The cast matters because toupper is defined only for unsigned char values and EOF, and a plain
// char may be negative.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// The fallback is returned as it is, so callers must pass it in upper case or as a blank.
char letter_of(const RSOARG& a, char fallback) { return a.given ? upper(a.ch) : fallback; }

// Returns a trimmed copy and leaves the variable's own name alone; a name made only of blanks
// becomes an empty string.
std::string var_name(const RSKVAR* v) {
  std::string s(v->name.text, static_cast<std::size_t>(v->name.length));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The selection of the four listing methods. rsovabg files each variable's object list as an
// unnamed sublist; the others a text item named by the variable with its name.
int list_by_letters(RsoFrame& f, LetterColumn column, char default_data, bool drop_input_vars,
                    bool objects) {
  SLIST* list = f.arg(3).list;
  // Results are appended, so whatever the caller's list held must go first.
  slclear(list, kSlWithSublists);
  char kind = letter_of(f.arg(4), 'A');
  char data = letter_of(f.arg(5), default_data);
  bool computed_only = false;
  // Only rsovarl reads argument 6. The word must be exactly the eight letters of COMPUTED in any
  // case; another word, or the same one with a trailing blank, is ignored without a message.
  if (column == kColumnVarl && f.arg(6).given && f.arg(6).length == 8) {
    std::string word = rso_text(f.arg(6));
    for (char& c : word) c = upper(c);
    computed_only = word == "COMPUTED";
  }
  const LetterCell& cell = letter_cell(kind, column);
  std::string method = rso_name(f);
  bool failed = false, no_list = false;
  for_each_variable(f.con, [&](RSKVAR* v) {
    // The callback returns nothing and so cannot end the walk; once a sublist could not be made,
    // the remaining variables are passed over here.
    if (no_list || !cell_selects(cell, data, v)) return;
    // N and C test the storage type on top of the cell's choice, so K as kind letter with N still
    // gives nothing in rsovarl.
    if (data == 'N' && v->storage_type.code != kStoreDouble) return;
    if (data == 'C' && v->storage_type.code != kStoreChar) return;
    // Needs both letters, V and A. rsovarl has a blank as default data letter, so it drops input
    // variables only when the caller gives A; rsovndl has A by default and drops them whenever the
    // kind is V.
    if (drop_input_vars && kind == 'V' && data == 'A' && v->role == kRoleInputVar) return;
    if (computed_only && v->role != kRoleComputed) return;
    if (objects) {
      SLIST* sub = nullptr;
      int id = slnewl(f.pool, 0, &sub);
      if (id <= 0) {
        xpmlog(598, 113, 19, "_GET_ALL_VARIABLES_");
        no_list = true;
        return;
      }
      // The insert runs only if the sublist was filled. A failure is remembered and the walk goes
      // on, so a list answered with status 1 may still hold the other variables.
      if (rssvarg(f.con, v, sub, f.pool, method.c_str()) != 0 ||
          slinsl(list, id, nullptr, 0, kSlAppend) != 0)
        failed = true;
      return;
    }
    std::string name = var_name(v);
    // The value is the trimmed name, while the item is named with the variable's name as stored.
    if (slinsc(list, name.data(), static_cast<int>(name.size()), v->name.text, v->name.length,
               kSlAppend) != 0)
      failed = true;
  });
  if (no_list) return 0;
  if (failed) return rso_fail(f, 1, "Error: in creating list.");
  return rso_status(f, 0);
}

// Called as the last step of defining and of deleting a variable, so a request refused earlier
// leaves the flags alone. They are only set here, not cleared.
void raise_change_flags(RSKCON* con) {
  con->var_rebuild_pending = 1;
  con->method_rebuild_pending = 1;
  con->type_rebuild_pending = 1;
}

}  // namespace

int rsovabg(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return list_by_letters(f, kColumnVabg, 'A', false, true);
}

int rsovarl(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return list_by_letters(f, kColumnVarl, ' ', true, false);
}

int rsovanl(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return list_by_letters(f, kColumnVanl, 'A', false, false);
}

// Shares its letter column with rsovabg but files names instead of object lists. Without letters
// it lists every kind, as input variables are dropped only for kind V.
int rsovndl(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return list_by_letters(f, kColumnVabg, 'A', true, false);
}

int rsovarc(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  // Status 1 answers "reserved": it is no failure (an empty name stopped in rso_enter).
  if (f.call->call) f.call->call->status_answers = true;
  Counted name(rso_text(f.arg(3)));
  // Looks only in the reserved names, so an ordinary variable that already exists answers 0.
  return rso_status(f, rsksym(f.con, &f.con->reserved_names, &name) ? 1 : 0);
}

int rsovard(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  std::string caller = rso_name(f);
  if (rsoltyp(list, "VARIABLE", caller.c_str()) != 0) {
    rso_status(f, 1);
    return 1;
  }
  RSKCON* con = f.con;
  con->definition_time = wzdttme();
  RSKVAR* v = nullptr;
  // A null variable counts as a failure even when the result is 0, because the save step below is
  // handed v.
  if (rssvars(con, list, f.pool, caller.c_str(), &v, nullptr) != 0 || !v)
    return rso_fail(f, 1, "Error in setting variable.");
  if (rssvara(con, v, list) != 0) return rso_fail(f, 1, "ERROR: fail to save variable.");
  // Takes the whole run context rather than v, and runs after the save so that the new definition
  // is there when dependencies are resolved.
  if (rskvar0(con) != 0) return rso_fail(f, 1, "ERROR: Unable to resolve dependency.");
  raise_change_flags(con);
  return rso_status(f, 0);
}

int rsovarg(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(4).list;
  // Cleared before the lookup, so an unknown name leaves the caller with an empty list, not an old
  // one.
  slclear(list, kSlWithSublists);
  std::string given = rso_text(f.arg(3));
  Counted name(given);
  RSKVAR* v = rskvar(f.con, &name);
  // The length goes through a variable argument list, where %*s needs an int; passing size()
  // directly would have the wrong type.
  int n = static_cast<int>(given.size());
  if (!v) return rso_fail(f, 1, "ERROR: Variable %*s cannot be found.", n, given.data());
  if (rssvarg(f.con, v, list, f.pool, rso_name(f).c_str()) != 0)
    return rso_fail(f, 1, "Error: Cannot get varible list %*s.", n, given.data());
  return rso_status(f, 0);
}

// An absent or empty name answers status 0 after 598/115.
int rsovarf(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string given = rso_text(f.arg(3));
  std::string caller = rso_name(f);
  if (given.empty()) {
    xpmlog(598, 115, 13, "variable name", static_cast<int>(caller.size()), caller.data());
    rso_status(f, 0);
    return 1;
  }
  int n = static_cast<int>(given.size());
  Counted name(given);
  RSKVAR* v = rskvar(f.con, &name);
  if (!v)
    return rso_fail(f, 1, "Variable %*s cannot be found. Unsuccessful delete attempt.", n,
                    given.data());
  // Comes after the lookup, so a reserved name that has no variable is answered as not found, not
  // as special.
  if (rsksym(f.con, &f.con->reserved_names, &name))
    return rso_fail(f, 1, "Variable %*s is a special variable. It cannot be deleted.", n,
                    given.data());
  if (v->origin == kOriginInherited)
    return rso_fail(f, 1, "Variable %*s is inherited. Cannot delete it", n, given.data());
  // Reached only for a variable that exists, is not reserved and is not inherited. Nothing reads v
  // after this call.
  rskvarf(f.con, v);
  raise_change_flags(f.con);
  return rso_status(f, 0);
}

int rsovntd(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* input = f.arg(3).list;
  SLIST* out = f.arg(4).list;
  slclear(out, kSlWithSublists);
  std::string caller = rso_name(f);
  bool failed = false;
  // List items are numbered from 1. The output follows the input's order, and a name given twice
  // is listed twice.
  for (int i = 1, n = slnitm(input); i <= n; ++i) {
    ListText text{};
    // Items that cannot be read as text and names without a variable are skipped and do not affect
    // the status, so the output may be shorter than the input, or empty, with status 0.
    if (rsoitmc(input, i, f.pool, &text, caller.c_str()) != 0) continue;
    Counted name(std::string(text.text, static_cast<std::size_t>(text.length)));
    RSKVAR* v = rskvar(f.con, &name);
    if (!v) continue;
    // Files the name held by the variable, not the caller's spelling of it.
    std::string found = var_name(v);
    if (slinsc(out, found.data(), static_cast<int>(found.size()), nullptr, 0, kSlAppend) != 0)
      failed = true;
  }
  if (failed) return rso_fail(f, 1, "Error: in creating list.");
  return rso_status(f, 0);
}

int rsovarn(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  slclear(list, kSlWithSublists);
  // The list was emptied above, so it holds nothing but what the template adds.
  if (append_variable_template(list) != 0)
    return rso_fail(f, 1, "Error in creating an empty variable list.");
  return rso_status(f, 0);
}

}  // namespace qor
