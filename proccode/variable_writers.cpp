// The variable, array and time-grid writers of JWCODE: DECLARE statements grouped by variable
// kind (a statement holds at most 21, then 20 declarations of a variable list), ARRAY
// statements for risk-factor arrays, and TIMEGRID statements, read from the RISK13 and RISK19
// entries of the environment catalog.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <vector>

#include "engine/code_tables.h"
#include "engine/rskcon.h"
#include "host/library.h"
#include "host/log.h"
#include "host/missing.h"
#include "proccode/writer.h"

namespace qor {
namespace {

// Turns stored variable and time-grid lists into program text, one catalog entry at a time.
// variableStmt hands each variable to dump_var_opts, which resolves its codes through look_up and
// writes either a member of a grouped DECLARE or a self-contained ARRAY statement. One Grouping is
// carried through those calls, so a statement opened for one variable may be continued or closed
// by a later one. The JwDataSets lengths decide what is left out because a data set supplies it;
// write_program runs read_lines first, which sets unusable lengths to 0. Write results are merged
// by maximum, so a failed line does not stop the output after it.
constexpr int kNone = 999;
constexpr int kKindFactor = 2, kKindInstrument = 3, kKindReference = 6, kTypeChar = 2, kTypeArray = 60;
// Equals 2 to the power -53; attributes treats a maturity strictly between minus and plus this
// value as zero.
constexpr double kZeroMaturity = 1.110223024625157e-16;

// The DECLARE group of a variable kind; null for a kind that has none.
const char* declare_group(int kind) {
  switch (kind) {
    case 3: return "INSTVARS";
    case 2: return "RISKFACTORS";
    case 6: return "REFERENCES";
    case 7: return "OUTVARS";
    case 8: return "PROJVARS";
    case 9: return "STATEVARS";
    case 11: return "CPTYVARS";
    case 12: return "MITVARS";
    default: return nullptr;
  }
}

// The grouping state of one call of variableStmt.
struct Grouping {
  // Changes together with remembered: whenever no statement is open, remembered is kNone, so the
  // next variable cannot be taken for a continuation.
  bool open = false;
  int remembered = kNone;  // the kind of the open DECLARE statement
  // Runs with the list position, counting members that are passed over too. It is reset only at
  // the start of a _VARLIST, so a single-variable entry sees the value the last list left.
  int index = 0;           // element index within the current variable list
};

double number_item(const SLIST* list, const char* name) {
  double v = missing_value();
  (void)slgnd(list, name, -1, &v, missing_value());  // absent, the default stands
  return v;
}

// Cuts the fraction off toward zero. An absent item gives 0, so callers cannot tell it from a
// stored 0.
long whole_item(const SLIST* list, const char* name) {
  double v = number_item(list, name);
  return is_missing(v) ? 0 : static_cast<long>(v);
}

bool set_flag(const SLIST* list, const char* name) {
  double v = number_item(list, name);
  return !is_missing(v) && v != 0;
}

// The engine's keywords come as pointer and length, so the length bounds the copy; a null pointer
// or a length of 0 or less gives an empty text.
std::string keyword_of(int length, const char* text) {
  return text && length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

// One line when present: ROLLUP and COMPTYPE by their codes.
const char* rollup_text(long v) {
  // 0 is also what whole_item gives for an absent item, so no line is written then; a nonzero code
  // other than 1 and 2 becomes REGULAR.
  if (v == 0) return nullptr;
  return v == 1 ? "VALWGT" : v == 2 ? "EXPWGT" : "REGULAR";
}
// Null for 0, stored or absent, which suppresses the COMPTYPE line; codes outside 0 to 6 fall to
// PL(UNBOUNDED).
const char* comptype_text(long v) {
  switch (v) {
    case 0: return nullptr;
    case 1: return "PL(BOUNDEDBELOW)";
    case 2: return "PL(BOUNDEDABOVE)";
    case 3: return "EXPOSURE";
    case 4: return "VALUE(UNBOUNDED)";
    case 5: return "VALUE(BOUNDEDBELOW)";
    case 6: return "VALUE(BOUNDEDABOVE)";
    default: return "PL(UNBOUNDED)";
  }
}

// The keyword of a role within its kind's role table, else as the engine searches roles.
std::string role_keyword(RSKCON* con, int kind, int role) {
  // The range check guards the index into the role tables. Within a table the first entry with the
  // code wins; a kind out of range, a null table or an unlisted code falls through to the engine's
  // search.
  if (kind >= 0 && kind < 13) {
    const CodeTable<RoleEntry>& t = con->codes.roles[kind];
    for (int i = 0; t.entries && i < t.accepted; ++i)
      if (t.entries[i].code == role)
        return std::string(trimmed(std::string_view(t.entries[i].keyword,
                                                    t.entries[i].keyword_length)));
  }
  const char* text = nullptr;
  int length = rskcnva(con, role, &text);
  return keyword_of(length, text);
}

// The attributes that procedure RADA's DECLARE takes for a kind: GROUP, FORMAT and the
// currencies are written only where the kind's declaration has them.
bool takes_group(int kind) { return kind != 11 && kind != 12; }
bool takes_format(int kind) { return kind == 2 || kind == 3 || kind == 7 || kind == 8 || kind == 9; }
// Only risk factors have currencies here. The ARRAY form writes them without asking, since it is
// reached for risk factors alone.
bool takes_currency(int kind) { return kind == 2; }

// The variables that the counterparty and mitigation configurations define themselves as
// soon as a variable of their kind is declared: the written program declares them not.
bool configuration_variable(int kind, std::string_view name) {
  static const char* const kCounterparty[] = {"_LGD_", "_PD_", "CPTYTYPE", "CPTYID",
                                              "COUNTERPARTYTYPE", "COUNTERPARTYID"};
  static const char* const kMitigation[] = {"_EXPOSURE_", "_ADJEXPOSURE_", "_MITIGANT_VAL_",
                                            "_MITIGANT_ADJVAL_", "EXPOSUREID", "MITIGANTID",
                                            "MITIGATIONTYPE"};
  // Generic because the two name tables differ in length. The lengths are compared first, so only
  // whole names match and the comparison stays inside the view. Case is ignored: "cptyid" of kind
  // 11 matches, while the same name of kind 3 is declared as usual.
  auto in = [&](const auto& names) {
    for (const char* n : names)
      if (name.size() == std::strlen(n) && strncasecmp(name.data(), n, name.size()) == 0)
        return true;
    return false;
  };
  return (kind == 11 && in(kCounterparty)) || (kind == 12 && in(kMitigation));
}

// The codes steer which form and attributes are written; the words are the table keywords that go
// into the program in place of the stored texts.
struct Codes {
  std::string name;
  int kind = kNone, type = kNone, role = kNone;
  std::string type_word, role_word;
};

// NAME, KIND, TYPE and ROLE looked up in the code tables; false after the message.
bool look_up(RSKCON* con, const SLIST* var, Codes* c) {
  if (!char_item(var, "NAME", &c->name)) return false;
  std::string kind, type, role;
  char_item(var, "KIND", &kind);
  char_item(var, "TYPE", &type);
  char_item(var, "ROLE", &role);
  const int n = static_cast<int>(c->name.size());
  // The kind must be resolved before the role, because the role lookup takes the kind's code as an
  // argument.
  c->kind = rskcddk(con, kind.c_str(), static_cast<int>(kind.size()));
  if (c->kind == kNone) {
    // Each text is passed as its length followed by its pointer: first the value that was not
    // found, then the variable's name.
    xpmlog(598, 3140, static_cast<int>(kind.size()), kind.c_str(), n, c->name.c_str());
    return false;
  }
  c->type = rskcddd(con, 1234, type.c_str(), static_cast<int>(type.size()));
  if (c->type == kNone) {
    xpmlog(598, 3141, static_cast<int>(type.size()), type.c_str(), n, c->name.c_str());
    return false;
  }
  c->role = rskcdda(con, c->kind, role.c_str(), static_cast<int>(role.size()));
  if (c->role == kNone) {
    xpmlog(598, 3142, static_cast<int>(role.size()), role.c_str(), n, c->name.c_str());
    return false;
  }
  const char* t = nullptr;
  int tl = rskcndt(con, c->type, &t);
  c->type_word = keyword_of(tl, t);
  c->role_word = role_keyword(con, c->kind, c->role);
  return true;
}

// The attribute lines of a declaration; the largest write result.
int attributes(RSKCON* con, SRCCTX* ctx, const SLIST* var, const Codes& c,
               const JwDataSets& sets) {
  int rc = 0;
  auto put = [&](std::string_view text) { rc = std::max(rc, put_line(ctx, text)); };
  rc = std::max(rc, writeOneCharOption(ctx, var, "LABEL", true));
  if (takes_group(c.kind)) rc = std::max(rc, writeOneCharOption(ctx, var, "GROUP", true));
  if (takes_format(c.kind)) rc = std::max(rc, writeOneCharOption(ctx, var, "FORMAT", false));
  if (takes_currency(c.kind)) {
    rc = std::max(rc, writeOneCharOption(ctx, var, "CURRENCY", false));
    rc = std::max(rc, writeOneCharOption(ctx, var, "FROMCUR", false));
  }
  // Each flag is a line of its own, written only when the item is present and not 0.
  for (const char* flag : {"DROP", "NOFX", "NOHOLDING", "NOSHORTPOS"})
    if (set_flag(var, flag)) put(std::string(12, ' ') + flag);
  long post = whole_item(var, "VARPOST");
  if (post == 1) put("            POSTVAR");
  if (post == 2) put("            POSTPRICE");
  if (const char* r = rollup_text(whole_item(var, "ROLLUP")))
    put(std::string("            ROLLUP = ") + r);
  if (const char* t = comptype_text(whole_item(var, "COMPTYPE")))
    put(std::string("            COMPTYPE = ") + t);
  std::string text;
  // A reference names its risk factor and source currency in the items of the base names.
  if (c.kind == kKindReference) {
    if (char_item(var, "REFNAME1", &text) && !text.empty()) put("            RFNAME = " + text);
    if (char_item(var, "REFNAME2", &text) && !text.empty()) put("            FROMCUR = " + text);
  }
  // Everything below belongs to risk factors; the other kinds are finished here.
  if (c.kind != kKindFactor) return rc;
  if (char_item(var, "REFNAME1", &text) && !text.empty()) put("            BASEVAR = " + text);
  double maturity = number_item(var, "MATURITY");
  if (!is_missing(maturity)) {
    std::string unit;
    char_item(var, "MUNIT", &unit);
    std::string out = "            MATURITY = " + number_text(maturity);
    // A zero maturity is written without its unit, as is one whose unit is empty or "*unknown*".
    // With MUNIT "Month", 3 gives "MATURITY = 3 Month" and 0 gives "MATURITY = 0".
    bool zero = maturity > -kZeroMaturity && maturity < kZeroMaturity;
    if (!zero && !unit.empty() && unit != "*unknown*") out += " " + unit;
    put(out);
  }
  rc = std::max(rc, writeOneCharOption(ctx, var, "LAGGRID", false));
  // A level that procedure RADA has no word for is the default: nothing is written.
  if (char_item(var, "MLEVEL", &text) && (text == "Ratio" || text == "Interval"))
    put("            MLEVEL = " + text);
  // Reference maps and categories are written per variable only when no data set was named for
  // them; otherwise the program's READREFS or READCATEGORIES statement brings them.
  if (sets.refs.length == 0) rc = std::max(rc, writeRefMap(con, ctx, var));
  if (sets.categories.length == 0) rc = std::max(rc, writeCategory(con, ctx, var));
  return rc;
}

// One variable; 0 or 1.
int dump_var_opts(RSKCON* con, SLIST* var, SRCCTX* ctx, Grouping* g, int count,
                  const JwDataSets& sets) {
  Codes c;
  // A variable whose codes cannot be resolved counts as a failure but writes nothing, and leaves
  // an open statement open for the next variable.
  if (!look_up(con, var, &c)) return 1;
  // Must follow look_up, which supplies the kind. Leaving such a variable out is a success, not a
  // failure.
  if (configuration_variable(c.kind, c.name)) return 0;
  int rc = 0;
  auto put = [&](std::string_view text) { rc = std::max(rc, put_line(ctx, text)); };
  // A risk-factor array gets its own ARRAY statement only when no arrays data set was given.
  const bool array_form =
      c.kind == kKindFactor && c.type == kTypeArray && sets.arrays.length == 0;
  std::string header;
  // The variable continues the open statement only if its kind is the same. An array never does,
  // since ARRAY cannot stand inside a DECLARE's parentheses.
  if (c.kind == g->remembered && g->index != 0 && !array_form) {
    header = "           ,";
  } else {
    // A change of kind or an array ends the statement still open before anything else is written.
    if (g->open) {
      put("               );");
      g->open = false;
      g->remembered = kNone;
    }
    if (!array_form) {
      // READVARS brings the variables in this case, so no DECLARE is opened; arrays do not come
      // this way and are still written.
      if (sets.variables.length > 0) return 0;
      if (const char* group = declare_group(c.kind)) {
        header = std::string("   DECLARE ") + group + " = (";
        g->open = true;
        g->remembered = c.kind;
      }
    }
  }
  if (!array_form) {
    put(header);
    std::string decl = "        " + c.name + " " + c.type_word;
    // The number between type and role is the length of a character variable, or the dimension of
    // an array that is not a risk factor; other types have none.
    if (c.type == kTypeChar)
      decl += " " + std::to_string(whole_item(var, "LENGTH"));
    else if (c.type == kTypeArray && c.kind != kKindFactor)
      decl += " " + std::to_string(whole_item(var, "DIMENSION"));
    decl += " " + c.role_word;
    put(decl);
    rc = std::max(rc, attributes(con, ctx, var, c, sets));
    // Index starts at 0, so the first statement of a long list of one kind closes after index 20,
    // its 21st member, and the next runs from 21 to 40. In a list, index stays below count, so the
    // second test serves single-variable entries: after a list of 5, index is still 5, which is at
    // least 1, and the statement closes at once.
    if (g->open && ((g->index > 0 && g->index % 20 == 0) || g->index >= count)) {
      put("           );");
      g->remembered = kNone;
      g->open = false;
    }
  } else {
    put("   ARRAY " + c.name + " " + c.role_word);
    rc = std::max(rc, writeOneCharOption(ctx, var, "LABEL", true));
    rc = std::max(rc, writeOneCharOption(ctx, var, "GROUP", true));
    rc = std::max(rc, writeOneCharOption(ctx, var, "CURRENCY", false));
    rc = std::max(rc, writeOneCharOption(ctx, var, "FROMCUR", false));
    rc = std::max(rc, writeOneCharOption(ctx, var, "TIMEGRID", false));
    rc = std::max(rc, writeElement(con, ctx, var));
    rc = std::max(rc, writeRefMap(con, ctx, var));
    // Only a positive result counts as a failure, and it is reduced to 1; other results of the
    // option writer are ignored.
    int cat = writeOneOption(con, ctx, var, "CATEGORIES", "CATEGORY", kOptEquals, kKindTexts);
    if (cat > 0) rc = std::max(rc, 1);
    put("            ;\n");
    // The next risk factor must open a new DECLARE, even if one of the same kind came before the
    // array.
    g->remembered = kNone;
  }
  return rc != 0 ? 1 : 0;
}

void dump_list(SLIST* list, const char* what) {
  xpslog("\n/* slist for %s */ ", what);
  slput(list, what, static_cast<int>(std::strlen(what)));
}

}  // namespace

int writeRefMap(RSKCON*, SRCCTX* ctx, const SLIST* var) {
  SLIST* maps = sublist(var, "REFMAPS");
  if (!maps || slnitm(maps) == 0) return 0;
  int rc = put_line(ctx, "            REFMAP = (");
  // List positions start at 1. An item that is not a resolvable list or has no MAP is passed over;
  // a missing KEY is written as an empty quoted text.
  for (int i = 1; i <= slnitm(maps); ++i) {
    int id = 0;
    SLIST* pair = slitml(maps, i, &id) == 0 ? slistp(nullptr, id) : nullptr;
    std::string map, key;
    if (!pair || !char_item(pair, "MAP", &map)) continue;
    char_item(pair, "KEY", &key);
    rc = std::max(rc, put_line(ctx, "                " + map + " = " + quoted(key)));
  }
  rc = std::max(rc, put_line(ctx, "                )"));
  return rc != 0 ? 1 : 0;
}

int writeCategory(RSKCON*, SRCCTX* ctx, const SLIST* var) {
  std::string single;
  // The single CATEGORY comes first, followed by the character items of CATEGORIES. One name in
  // total gives the plain form, two or more the parenthesized one.
  char_item(var, "CATEGORY", &single);
  std::vector<std::string> names;
  if (!single.empty()) names.push_back(single);
  if (SLIST* list = sublist(var, "CATEGORIES"))
    for (int i = 1; i <= slnitm(list); ++i) {
      SLITEM item{};
      if (slitem(list, i, &item) == 0 && item.type == kSlChar)
        names.emplace_back(trimmed(std::string_view(item.text, item.text_len)));
    }
  if (names.empty()) return 0;
  // The parentheses are written whenever more than one name is, so they always balance.
  const bool list = names.size() > 1;
  int rc = put_line(ctx, list ? "            CATEGORY = (" : "            CATEGORY = ");
  for (const std::string& n : names) rc = std::max(rc, put_line(ctx, "                " + quoted(n)));
  if (list) rc = std::max(rc, put_line(ctx, "                )"));
  return rc != 0 ? 1 : 0;
}

// Works like writeRefMap on a flat list: items that are not character are skipped, and element
// names are written without quotes, unlike categories.
int writeElement(RSKCON*, SRCCTX* ctx, const SLIST* var) {
  SLIST* elements = sublist(var, "ELEMENTS");
  if (!elements || slnitm(elements) == 0) return 0;
  int rc = put_line(ctx, "            ELEMENTS = (");
  for (int i = 1; i <= slnitm(elements); ++i) {
    SLITEM item{};
    if (slitem(elements, i, &item) != 0 || item.type != kSlChar) continue;
    rc = std::max(rc, put_line(ctx, "                " +
                                        std::string(trimmed(std::string_view(
                                            item.text, item.text_len)))));
  }
  rc = std::max(rc, put_line(ctx, "                )"));
  return rc != 0 ? 1 : 0;
}

int variableStmt(RSKCON* con, SRCCTX* ctx, bool dump, const JwDataSets& sets) {
  std::vector<std::string> entries = entries_of(ctx, "RISK13  ");
  if (entries.empty()) return 0;
  SLIST* list = nullptr;
  // One list serves every entry and is deleted with its sublists after the loop; the variables
  // handed on are sublists of it and must not be kept beyond their entry.
  if (!slnewl(ctx->pool, 84, &list)) {
    xpmlog(670, 2004);
    return 1;
  }
  Grouping g;
  int result = 0;
  for (const std::string& entry : entries) {
    // An entry that cannot be read is passed over without changing the result, whereas
    // timegridStmt stops with 1.
    if (read_entry(ctx, list, entry.c_str(), "RISK13  ") != 0) continue;
    if (dump) dump_list(list, "VARIABLE");
    // An entry holds either a list of variables or, without _VARLIST, is itself one variable.
    if (SLIST* members = sublist(list, "_VARLIST")) {
      g.index = 0;
      const int count = slnitm(members);
      for (int i = 1; i <= count; ++i, ++g.index) {
        int id = 0;
        SLIST* var = slitml(members, i, &id) == 0 ? slistp(nullptr, id) : nullptr;
        if (!var) continue;
        if (dump_var_opts(con, var, ctx, &g, count, sets) != 0) result = 1;
      }
    } else if (dump_var_opts(con, list, ctx, &g, 1, sets) != 0) {
      result = 1;
    }
    // No statement runs across entries. This closes what dump_var_opts left open: a list of 5 of
    // one kind ends at index 4 and closes here, while a list of 21 has already closed at index 20.
    if (g.open) {
      if (put_line(ctx, "   ) ;") != 0) result = 1;
      g.open = false;
      g.remembered = kNone;
    }
  }
  sldel(list, kSlWithSublists);
  return result;
}

int timegridStmt(RSKCON* con, SRCCTX* ctx, bool dump) {
  std::vector<std::string> entries = entries_of(ctx, "RISK19  ");
  if (entries.empty()) return 0;
  SLIST* list = nullptr;
  if (!slnewl(ctx->pool, 84, &list)) {
    xpmlog(670, 2004);
    return 1;
  }
  int result = 0;
  for (const std::string& entry : entries) {
    if (read_entry(ctx, list, entry.c_str(), "RISK19  ") != 0) {
      result = 1;
      break;
    }
    std::string name, desc;
    SLIST* grid = nullptr;
    // NAME and GRID are both required and are checked before any text of this grid is written;
    // DESC is optional and is written as an empty quoted text when absent.
    if (!char_item(list, "NAME", &name) || !(grid = sublist(list, "GRID"))) {
      result = 1;
      break;
    }
    if (dump) dump_list(list, "TIMEGRID");
    if (SLIST* properties = sublist(list, "PROPERTIES")) char_item(properties, "DESC", &desc);
    int rc = put_line(ctx, "    TIMEGRID " + name + "  DESC=" + quoted(desc) + " \n        (");
    const int points = slnitm(grid);
    for (int i = 1; i <= points; ++i) {
      int id = 0;
      SLIST* point = slitml(grid, i, &id) == 0 ? slistp(nullptr, id) : nullptr;
      std::string unit;
      double number = 0;
      // A point needs both NUMBER and UNIT. This return bypasses the cleanup after the loop, so
      // the list is deleted here first.
      if (!point || slgnd(point, "NUMBER", -1, &number, 0) != 0 ||
          !char_item(point, "UNIT", &unit)) {
        sldel(list, kSlWithSublists);
        return 1;
      }
      // Every point but the last is followed by a comma, so points 1, 3 and 6 of unit Month become
      // "1 Month , ", "3 Month , " and "6 Month  ".
      rc = std::max(rc, put_line(ctx, "        " + number_text(number) + " " + unit +
                                          (i < points ? " , " : "  ")));
    }
    rc = std::max(rc, put_line(ctx, "        )\n            ; "));
    // A failed write is remembered, but the remaining grids are still written.
    if (rc != 0) result = 1;
  }
  sldel(list, kSlWithSublists);
  return result;
}

}  // namespace qor
