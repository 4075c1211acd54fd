// The frames the model editor starts (catalog QORHELP.MODEL, and WNV.DSETSEL): each a table for
// the form engine of the terminal backend and one handler for both backends. A dialog's fields
// are plain texts (a role's variables separated by blanks, say); the handler puts the current
// values into a list of its own, lets the backend run it (the terminal draws the form, a script
// answers the items), and carries the answer into the frame's argument list as the editor reads
// it: roles into MODSPEC, the environment dialogs' names into their property list. The viewers
// (MODPEST, TBVIEWER, TSVIEWER) show text tables: a script writes them to the listing, the
// terminal shows them as pages; TSVIEWER also writes an SVG line graph beside the run's graphs.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "host/dataset.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/screen.h"
#include "platform/output/output_manager.h"
#include "platform/output/svg_writer.h"
#include "platform/program/member_rows.h"
#include "platform/screen/form.h"
#include "platform/screen/screen.h"

namespace qor::platform::screen {
namespace {

constexpr int kOwnSet = 598;
constexpr int kPageRows = 20;  // rows of a viewer's page on a terminal
// Each name serves three times: as the sublist of MODSPEC, as the item in the handler's own list
// and as the form field. A form field and its handler must use the same text, or the answer is not
// found.
constexpr const char* kRoles[] = {"ENDO", "EXOG", "INSTR", "CONTROL", "WEIGHT", "IDVARS", "TEMP"};

// Strips blanks only, at both ends; a string of nothing but blanks becomes empty.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  std::size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

// A null list or an absent item gives an empty text, which lets the handlers read optional items
// without a check of their own.
std::string text_item(const SLIST* list, const char* name) {
  int at = list ? slsrchn(list, name, -1) : 0;
  if (at <= 0) return {};
  char buf[1024];
  buf[0] = 0;
  slstrng(list, at, buf, sizeof buf);
  return trimmed(buf);
}

// Null for a null list, a missing item or an identifier of 0, so lookups can be nested:
// sublist(sublist(a, "X"), "Y") is null when X is missing.
SLIST* sublist(const SLIST* list, const char* name) {
  int id = 0;
  return list && slgnl(list, name, -1, &id) == 0 && id ? slistp(nullptr, id) : nullptr;
}

// A sublist of list, made and appended when missing (in the pool of list's lists).
SLIST* sublist_made(SLIST* list, const char* name) {
  if (SLIST* l = sublist(list, name)) return l;
  // This pool is kept for the life of the process, because the lists made here become part of the
  // caller's list and must outlive the handler. A Scratch list would be gone on return.
  static SLPOOL* pool = slpool_new(8);
  SLIST* made = nullptr;
  int id = slnewl(pool, 0, &made);
  // Null when the list cannot be made or inserted, so callers that go on to use the result must
  // check it.
  if (!id || slinsl(list, id, name, -1, kSlAppend) != 0) return nullptr;
  return made;
}

// The list named by an integer item (its identifier), or null.
SLIST* list_by_id(const SLIST* list, const char* name) {
  // Here the item holds a list's identifier as a plain number, unlike the true sublist items that
  // sublist reads. PROPERTY, and the MODSPEC given to MODPEST, are passed this way.
  long id = 0;
  if (!list || slgni(list, name, -1, &id, 0) != 0 || id <= 0) return nullptr;
  return slistp(nullptr, static_cast<int>(id));
}

// Replaces the value of an existing item and appends only when there is none, so repeated calls do
// not pile up items of the same name.
void set_text(SLIST* list, const char* name, const std::string& value) {
  if (!list) return;
  int n = static_cast<int>(value.size());
  // An insertion into a list it holds cannot fail.
  if (slsnc(list, name, -1, value.c_str(), n) != 0)
    (void)slinsc(list, value.c_str(), n, name, -1, kSlAppend);
}

// Splits at white space, drops commas and raises to upper case: "x1, x2 , y" gives X1, X2 and Y.
// The lone comma becomes empty and is skipped.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::string w;
  std::istringstream in(text);
  while (in >> w) {
    w.erase(std::remove(w.begin(), w.end(), ','), w.end());
    if (!w.empty()) out.push_back(upper(w));
  }
  return out;
}

// Items without a name are left out.
std::vector<std::string> item_names(const SLIST* list) {
  std::vector<std::string> out;
  for (int i = 1, n = slnitm(list); i <= n; ++i) {
    char buf[257];
    int len = slitmn(list, i, buf, sizeof buf);
    if (len > 0) out.emplace_back(buf, static_cast<std::size_t>(len));
  }
  return out;
}

// Builds the blank-separated text for a form field; words turns the answer back into names.
std::string joined(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : " ") + n;
  return s;
}

// A role list replaced by the names given (items named by the variables, empty texts).
void put_names(SLIST* role, const std::vector<std::string>& names) {
  if (!role) return;
  // The role is emptied first, so names removed in the dialog disappear and the new order is kept.
  slclear(role, kSlWithSublists);
  // An insertion into a list it holds cannot fail.
  for (const std::string& n : names) (void)slinsc(role, "", 0, n.c_str(), -1, kSlAppend);
}

// A list of the handler's own for the backend to run the dialog on.
struct Scratch {
  // The list belongs to this pool, so freeing the pool is enough to release it. Copying is
  // disabled because two holders would free the same pool. If the list cannot be made it stays
  // null, and the handlers return -999.
  SLPOOL* pool = slpool_new(2);
  SLIST* list = nullptr;
  Scratch() {
    if (pool) slnewl(pool, 0, &list);
  }
  ~Scratch() {
    if (pool) slpool_free(pool);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
};

Field text_field(const char* item, const std::string& label, int width) {
  Field f;
  f.item = item;
  f.label = label;
  f.width = width;
  return f;
}

// Labels and return codes pair up by position: the first button gives 1 and the second -1. The
// handlers rely on this when they test for rc == 1 or rc < 0.
void ok_cancel(FormLayout* out) {
  out->buttons = {screen_text(160), screen_text(161)};
  out->button_rc = {1, -1};
}

// ---- VARSEDIT: the program's variables against the roles ----

bool varsedit_form(const SLIST* args, FormLayout* out) {
  // args here is the list the handler passed to run_dialog, which is why CMPVARS_TEXT is available
  // as ready text.
  out->title = "VARSEDIT";
  out->lines.push_back("Variables: " + text_item(args, "CMPVARS_TEXT"));
  for (const char* role : kRoles) out->fields.push_back(text_field(role, role, 48));
  out->fields.push_back(text_field("PARM", "PARM", 48));
  ok_cancel(out);
  return true;
}

// Returns 1 when a role or the parameters changed, 0 when OK changed nothing, -999 without a
// working list, and otherwise the dialog's own RC.
int varsedit(Screen& screen, const std::string& entry, SLIST* args) {
  Scratch s;
  if (!s.list) return -999;
  SLIST* spec = sublist(args, "MODSPEC");
  SLIST* estimates = spec ? sublist_made(spec, "ESTIMATES") : nullptr;
  // The current names are written as text, one item per field, so the form and a script start from
  // what the model holds now.
  set_text(s.list, "CMPVARS_TEXT", joined(item_names(sublist(args, "CMPVARS"))));
  for (const char* role : kRoles) set_text(s.list, role, joined(item_names(sublist(spec, role))));
  set_text(s.list, "PARM", joined(item_names(sublist(estimates, "PARM"))));
  int rc = screen.run_dialog(entry, s.list);
  // Done before the RC is looked at, so the message reaches the caller after a cancel too. A
  // single blank stands for no message.
  set_text(args, "RC_MSG", text_item(s.list, "RC_MSG").empty() ? " " : text_item(s.list, "RC_MSG"));
  // In mode B the dialog is for display only: the answer is dropped and OK returns 0.
  if (rc != 1 || !spec || text_item(args, "MODE") == "B") return rc == 1 ? 0 : rc;
  bool changed = false;
  for (const char* role : kRoles) {
    std::vector<std::string> names = words(text_item(s.list, role));
    SLIST* l = sublist_made(spec, role);
    // The comparison is by position, so the same names in another order also count as a change. It
    // has to precede put_names, which overwrites the old names.
    if (item_names(l) != names) changed = true;
    put_names(l, names);
  }
  std::vector<std::string> parms = words(text_item(s.list, "PARM"));
  // PARM sits one level deeper than the roles, under MODSPEC's ESTIMATES.
  SLIST* p = estimates ? sublist_made(estimates, "PARM") : nullptr;
  if (item_names(p) != parms) changed = true;
  put_names(p, parms);
  return changed ? 1 : 0;
}

// ---- FITSPEC: equations to fit, output variables, interval and statements ----

constexpr const char* kStatements[] = {"RESTRICT", "TEST", "ESTIMATE", "BOUNDS"};

// Each kind of statement has one field; several statements of a kind share it, separated by "|".
bool fitspec_form(const SLIST*, FormLayout* out) {
  out->title = "FITSPEC";
  out->fields = {text_field("FITEQS", "FITEQS", 48), text_field("OUTVARS", "OUTVARS", 48),
                 text_field("INTERVAL", "INTERVAL", 20)};
  for (const char* k : kStatements) out->fields.push_back(text_field(k, k, 48));
  ok_cancel(out);
  return true;
}

// The texts of the statements of one kind, joined by "|".
std::string statements_text(const SLIST* list) {
  // Each statement is a sublist whose TEXT item holds its wording: the texts a=1 and b=2 give
  // "a=1|b=2". Items that hold no sublist are skipped.
  std::string s;
  for (int i = 1, n = slnitm(list); i <= n; ++i) {
    int id = 0;
    if (slitml(list, i, &id) != 0 || !id) continue;
    s += (s.empty() ? "" : "|") + text_item(slistp(nullptr, id), "TEXT");
  }
  return s;
}

int fitspec(Screen& screen, const std::string& entry, SLIST* args) {
  Scratch s;
  if (!s.list) return -999;
  SLIST* spec = sublist(args, "MODSPEC");
  SLIST* estimates = spec ? sublist_made(spec, "ESTIMATES") : nullptr;
  // The interval is two levels down: an INTERVAL item within the INTERVAL sublist of ESTIMATES.
  SLIST* interval = estimates ? sublist_made(estimates, "INTERVAL") : nullptr;
  set_text(s.list, "FITEQS", joined(item_names(sublist(spec, "FITEQS"))));
  set_text(s.list, "OUTVARS", joined(item_names(sublist(spec, "OUTVARS"))));
  set_text(s.list, "INTERVAL", text_item(interval, "INTERVAL"));
  for (const char* k : kStatements) set_text(s.list, k, statements_text(sublist(spec, k)));
  int rc = screen.run_dialog(entry, s.list);
  // From here on only an OK outside mode B changes the specification.
  if (rc != 1 || !spec || text_item(args, "MODE") == "B") return rc == 1 ? 0 : rc;
  put_names(sublist_made(spec, "FITEQS"), words(text_item(s.list, "FITEQS")));
  put_names(sublist_made(spec, "OUTVARS"), words(text_item(s.list, "OUTVARS")));
  // Stored in upper case and cut to 20 characters, the width of the form field.
  if (interval) set_text(interval, "INTERVAL", upper(text_item(s.list, "INTERVAL")).substr(0, 20));
  for (const char* k : kStatements) {
    SLIST* l = sublist_made(spec, k);
    std::string given = text_item(s.list, k);
    // An unchanged text leaves the existing statements alone, together with their names and
    // PARAMETERS sublists. Any difference rebuilds all statements of this kind, which discards
    // those sublists.
    if (!l || given == statements_text(l)) continue;
    slclear(l, kSlWithSublists);
    std::stringstream parts(given);
    int number = 0;
    for (std::string text; std::getline(parts, text, '|');) {
      text = trimmed(text);
      // Skipped before the number is raised, so empty pieces leave no gap: "a=1||b=2" under
      // RESTRICT gives RESTRICT1 and RESTRICT2.
      if (text.empty()) continue;
      SLIST* st = nullptr;
      // Statements stay in the specification after the handler returns, so they come from a
      // lasting pool rather than from Scratch.
      static SLPOOL* pool = slpool_new(8);
      int id = slnewl(pool, 0, &st);
      if (!id || slinsl(l, id, "", 0, kSlAppend) != 0) continue;
      set_text(st, "NAME", std::string(k) + std::to_string(++number));
      set_text(st, "TEXT", text);
      // A rebuilt statement starts with an empty PARAMETERS sublist.
      sublist_made(st, "PARAMETERS");
    }
  }
  // Any accepted answer reports a change here, even if the texts are the same as before; varsedit
  // is the one that compares.
  return 1;
}

// ---- EQUATION: new equation lines into EQNLIST ----

bool equation_form(const SLIST*, FormLayout* out) {
  out->title = "EQUATION";
  // The second text of each choice is the value stored in WHERE, and equation tests it against
  // "0".
  Field where;
  where.item = "WHERE";
  where.label = "Where";
  where.kind = FieldKind::Choice;
  where.width = 14;
  where.choices = {{"at the cursor", "0"}, {"at the end", "1"}};
  out->fields = {text_field("EQN", "Equation", 60), where};
  ok_cancel(out);
  return true;
}

// Adds the lines to EQNLIST and returns the place for them: 0 at the cursor, 1 at the end. A
// negative RC from the dialog is passed on and adds nothing.
int equation(Screen& screen, const std::string& entry, SLIST* args) {
  Scratch s;
  if (!s.list) return -999;
  set_text(s.list, "EQN", "");
  // The end is the default, which also stands if the answer leaves WHERE alone.
  set_text(s.list, "WHERE", "1");
  int rc = screen.run_dialog(entry, s.list);
  if (rc < 0) return rc;
  SLIST* eqns = sublist(args, "EQNLIST");
  // One field can carry several equations: "y=a|z=b" adds two items. Blank pieces are skipped.
  std::stringstream parts(text_item(s.list, "EQN"));
  for (std::string l; std::getline(parts, l, '|');)
    // An insertion into a list it holds cannot fail.
    if (eqns && !trimmed(l).empty())
      (void)slinsc(eqns, l.c_str(), static_cast<int>(l.size()), "", 0, kSlAppend);
  return text_item(s.list, "WHERE") == "0" ? 0 : 1;
}

// ---- VARMAP: data set variables against model variables (IVARMAP: model name -> data name) ----

bool varmap_form(const SLIST* args, FormLayout* out) {
  out->title = "VARMAP " + text_item(args, "IDSNAME");
  out->lines.push_back("MODEL=DATA pairs, separated by blanks");
  out->fields = {text_field("MAP", "Map", 60)};
  ok_cancel(out);
  return true;
}

// Shows the map as MODEL=DATA pairs and rebuilds it from the answer. A negative RC, a missing
// IVARMAP or mode B leaves the map as it was.
int varmap(Screen& screen, const std::string& entry, SLIST* args) {
  Scratch s;
  if (!s.list) return -999;
  SLIST* map = sublist(args, "IVARMAP");
  std::string current;
  for (const std::string& n : item_names(map)) current += (current.empty() ? "" : " ") + n + "=" + text_item(map, n.c_str());
  set_text(s.list, "MAP", current);
  // Copied for the form alone, which puts the data set's name into its title.
  set_text(s.list, "IDSNAME", text_item(args, "IDSNAME"));
  int rc = screen.run_dialog(entry, s.list);
  if (rc < 0 || !map || text_item(args, "MODE") == "B") return rc;
  // Clearing first makes the answer the complete map: a pair deleted from the text is gone from
  // the list.
  slclear(map, kSlWithSublists);
  std::istringstream in(text_item(s.list, "MAP"));
  for (std::string pair; in >> pair;) {
    std::size_t eq = pair.find('=');
    // A word without "=" or without a model name is dropped. "x=income" is stored as X with the
    // value INCOME, and "x=" keeps X with an empty value.
    if (eq == std::string::npos || eq == 0) continue;
    // When a model variable is given twice, the later pair replaces the earlier one.
    set_text(map, upper(pair.substr(0, eq)).c_str(), upper(pair.substr(eq + 1)));
  }
  return rc;
}

// ---- DATASEL, OUTSEL, DSETSEL: a data set by directory and name ----

bool data_form(const char* title, FormLayout* out) {
  out->title = title;
  out->fields = {text_field("PATH", "Directory", 48), text_field("DSN", "Data set", 41)};
  ok_cancel(out);
  return true;
}

bool dsetsel_form(const SLIST*, FormLayout* out) {
  out->title = "DSETSEL";
  out->fields = {text_field("DATASETNAME", "Data set", 41)};
  ok_cancel(out);
  return true;
}

// ---- RISKSAVE, RISKOPEN: the environment's models, answered into the property list ----

// The environment's models: the MODPARMS (or given type) entries of its catalog.
std::vector<TableRow> environment_models(const SLIST* prop, const std::string& type) {
  // Without a library or environment name, or when the catalog cannot be opened, the result is
  // empty and the form simply shows a table without rows.
  std::vector<TableRow> rows;
  std::string lib = text_item(prop, "ENVLIB"), cat = text_item(prop, "ENVNAME");
  XLHANDLE* h = nullptr;
  if (lib.empty() || cat.empty() || xlopen(lib.c_str(), cat.c_str(), -1, kXlInput, &h) != 0)
    return rows;
  XLDIR* dir = nullptr;
  std::string padded = upper(type);
  // The type is passed to the directory call as exactly 8 characters, padded with blanks or cut.
  padded.resize(8, ' ');
  if (xldopen(h, padded.c_str(), &dir) == 0) {
    XLENTRY e{};
    while (xldread(dir, &e) == 0) rows.push_back({trimmed(e.name), trimmed(e.name)});
    xldclos(dir);
  }
  // Reached whether or not the directory could be opened, so the catalog handle is closed on both
  // paths.
  xlclose(h);
  return rows;
}

bool risk_form(bool save, const SLIST* args, FormLayout* out) {
  out->title = save ? "RISKSAVE" : "RISKOPEN";
  out->fields = {text_field("ENVLIB", "Library", 8), text_field("ENVNAME", "Environment", 32),
                 text_field("NAME", "Model", 32)};
  if (save) {
    out->fields.push_back(text_field("DESC", "Description", 40));
    out->fields.push_back(text_field("INTERVAL", "Interval", 20));
  }
  // The table answers into the same NAME item as the text field above, so a model can be typed or
  // picked.
  Field pick;
  pick.kind = FieldKind::Table;
  pick.item = "NAME";
  pick.label = "Models";
  pick.height = 6;
  // args is the handler's own list; risk_dialog copies ENVLIB, ENVNAME and TYPN into it for this
  // lookup.
  pick.rows = environment_models(args, text_item(args, "TYPN"));
  out->fields.push_back(pick);
  ok_cancel(out);
  return true;
}

// Loads the properties into a list of its own, runs the dialog and writes the answer back. It
// returns -2 without a property list; an RC of 0 or less leaves the properties untouched.
int risk_dialog(Screen& screen, const std::string& entry, SLIST* args) {
  SLIST* prop = list_by_id(args, "PROPERTY");
  if (!prop) return -2;
  Scratch s;
  if (!s.list) return -999;
  for (const char* item : {"ENVLIB", "ENVNAME", "NAME", "DESC", "INTERVAL"})
    set_text(s.list, item, text_item(prop, item));
  // With no model name among the properties, the object name from the arguments is suggested.
  if (text_item(s.list, "NAME").empty()) set_text(s.list, "NAME", text_item(args, "OBJN"));
  set_text(s.list, "TYPN", text_item(args, "TYPN"));
  int rc = screen.run_dialog(entry, s.list);
  if (rc <= 0) return rc;
  for (const char* item : {"ENVLIB", "ENVNAME", "NAME", "DESC", "INTERVAL"}) {
    if (slsrchn(s.list, item, -1) <= 0) continue;
    // An item emptied in the answer is deleted from the properties rather than stored blank, so
    // clearing DESC removes it. Nonempty values replace or add the item.
    std::string v = text_item(s.list, item);
    // An item the answer leaves empty is not given.
    int at = slsrchn(prop, item, -1);
    if (v.empty() && at > 0)
      slditm(prop, at);
    else if (!v.empty())
      set_text(prop, item, v);
  }
  return rc;
}

// ---- Viewers ----

std::string num(double v) { return is_missing(v) ? "." : output::number_text(v); }

// A null list, or an item that cannot be read, gives a missing value, which num prints as a dot.
double number_item(const SLIST* list, const char* name) {
  double v = missing_value();
  if (list) (void)slgnd(list, name, -1, &v, missing_value());  // absent, the default stands
  return v;
}

// The rows of a results table: the sublists of RESULTS.<name>.
std::vector<SLIST*> rows_of(const SLIST* results, const char* name) {
  // Keeps only the items that hold a sublist, in list order.
  std::vector<SLIST*> out;
  SLIST* t = sublist(results, name);
  for (int i = 1, n = slnitm(t); i <= n; ++i) {
    int id = 0;
    if (slitml(t, i, &id) == 0 && id) out.push_back(slistp(nullptr, id));
  }
  return out;
}

// Cells are separated by two blanks. An empty cell becomes a dot so the columns still count up: A,
// empty and 3 give "A  .  3".
std::string row_text(const std::vector<std::string>& cells) {
  std::string s;
  for (const std::string& c : cells) {
    std::string cell = c.empty() ? "." : c;
    s += (s.empty() ? "" : "  ") + cell;
  }
  return s;
}

// MODPEST: the fit output list's table TABNO (1 parameter estimates ... 5 estimates).
std::vector<std::string> modpest_lines(const SLIST* args) {
  // MODSPEC arrives as a list identifier here, not as the sublist that varsedit and fitspec read.
  SLIST* spec = list_by_id(args, "MODSPEC");
  // Table 1 is both the preset and the default branch below, so an absent or unlisted TABNO shows
  // the parameter estimates.
  long table = 1;
  // Absent, the default stands.
  if (slsrchn(args, "TABNO", -1) > 0) (void)slgni(args, "TABNO", -1, &table, 1);
  SLIST* results = sublist(spec, "RESULTS");
  std::vector<std::string> lines;
  // A model without results yields a single line with message 8604 in place of a table.
  if (!results) {
    char m[256];
    format_message(m, sizeof m, kOwnSet, 8604);
    lines.push_back(m);
    return lines;
  }
  auto text = [](SLIST* r, const char* n) { return text_item(r, n); };
  auto number = [](SLIST* r, const char* n) { return num(number_item(r, n)); };
  switch (table) {
    case 2:
      lines.push_back("Residual errors");
      lines.push_back(row_text({"Equation", "DF", "SSE", "MSE", "RSquare"}));
      for (SLIST* r : rows_of(results, "RESIDERR"))
        lines.push_back(row_text({text(r, "EQUATION"), number(r, "DF"), number(r, "SSE"),
                                  number(r, "MSE"), number(r, "RSQ")}));
      break;
    case 3:
      lines.push_back("Parameter covariance");
      for (SLIST* r : rows_of(results, "PARMCOV")) {
        lines.push_back("Equation " + text(r, "EQUATION"));
        SLIST* names = sublist(r, "NAMES");
        SLIST* cov = sublist(r, "COV");
        // COV holds the lower triangle row by row, and at runs through it without being reset: for
        // three names the rows read items 1, then 2 and 3, then 4 to 6. Each printed row therefore
        // ends at its diagonal element.
        int k = slnitm(names), at = 1;
        for (int a = 1; a <= k; ++a) {
          char buf[64];
          buf[0] = 0;
          slstrng(names, a, buf, sizeof buf);
          std::vector<std::string> cells{trimmed(buf)};
          for (int b = 1; b <= a; ++b, ++at) {
            // Preset to missing, so an element that cannot be read prints as a dot.
            double v = missing_value();
            slgetnv(cov, at, &v);
            cells.push_back(num(v));
          }
          lines.push_back(row_text(cells));
        }
      }
      break;
    case 4:
      lines.push_back("Tests");
      lines.push_back(row_text({"Name", "DF", "Statistic", "Prob", "Text"}));
      for (SLIST* r : rows_of(results, "TESTS"))
        lines.push_back(row_text({text(r, "NAME"), number(r, "DF"), number(r, "STATISTIC"),
                                  number(r, "PROB"), text(r, "TEXT")}));
      break;
    case 5:
      lines.push_back("Estimates");
      lines.push_back(row_text({"Name", "Estimate", "StdErr", "t", "Prob>|t|", "Text"}));
      for (SLIST* r : rows_of(results, "ESTIMATES"))
        lines.push_back(row_text({text(r, "NAME"), number(r, "ESTIMATE"), number(r, "STDERR"),
                                  number(r, "T"), number(r, "PROBT"), text(r, "TEXT")}));
      break;
    default:
      lines.push_back("Parameter estimates");
      lines.push_back(row_text({"Parameter", "Equation", "Estimate", "StdErr", "t", "Prob>|t|"}));
      for (SLIST* r : rows_of(results, "PARMEST"))
        lines.push_back(row_text({text(r, "PARAMETER"), text(r, "EQUATION"),
                                  number(r, "ESTIMATE"), number(r, "STDERR"), number(r, "T"),
                                  number(r, "PROBT")}));
  }
  return lines;
}

// A data set read whole; false after message 598/8601.
bool read_data(const std::string& name, MemberRows* rows) {
  // A name without a dot is taken from WORK: "abc" means WORK.ABC. Only the first dot separates
  // the library from the member.
  std::string lib = "WORK", mem = upper(trimmed(name));
  std::size_t dot = mem.find('.');
  if (dot != std::string::npos) {
    lib = mem.substr(0, dot);
    mem = mem.substr(dot + 1);
  }
  XOOPENREQ req = open_request(lib, mem, "        ", kXoModeInput);
  XODS* h = nullptr;
  // An empty member name is refused before the open is tried, with the same message as a data set
  // that cannot be opened.
  if (mem.empty() || xoopen(&h, &req) != 0 || !h) {
    xpmlog(kOwnSet, 8601, name.c_str(), "it does not exist");
    return false;
  }
  int rc = read_member_rows(h, rows);
  (void)xoclose(h, 0);  // only read: nothing to keep
  // The handle is already closed here, so a failed read leaves nothing open. Callers ignore the
  // rows when the result is false.
  if (rc != 0) xpmlog(kOwnSet, 8601, name.c_str(), "it cannot be read");
  return rc == 0;
}

std::string cell(const MemberRows& d, std::int64_t row, std::size_t col) {
  const data::Column& c = d.columns[col];
  const unsigned char* p = d.row(row) + c.offset;
  // Type 2 is a character column: a fixed number of bytes without a terminator, so the length
  // comes from the column. Other columns are read as 8-byte doubles.
  if (c.type == 2) return trimmed(std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(c.length)));
  double v;
  // Copied rather than read through a cast pointer, since a column's offset need not be aligned
  // for a double.
  std::memcpy(&v, p, 8);
  return num(v);
}

double value(const MemberRows& d, std::int64_t row, int col) {
  // A column that was not found (a negative index) and a character column both count as missing,
  // so callers can plot without checking the type.
  if (col < 0 || d.columns[static_cast<std::size_t>(col)].type == 2) return missing_value();
  double v;
  std::memcpy(&v, d.row(row) + d.columns[static_cast<std::size_t>(col)].offset, 8);
  return v;
}

// TBVIEWER: the data set's observations.
std::vector<std::string> table_lines(const SLIST* args) {
  std::string name = text_item(args, "DSNAME");
  std::vector<std::string> lines{"Data set " + name};
  MemberRows d;
  // On failure the heading line alone is returned; the reason has gone to the log through
  // read_data.
  if (name.empty() || !read_data(name, &d)) return lines;
  std::vector<std::string> head{"Obs"};
  for (const auto& c : d.columns) head.push_back(c.name);
  lines.push_back(row_text(head));
  for (std::int64_t r = 0; r < d.count; ++r) {
    // Observations are counted from 1, the rows from 0.
    std::vector<std::string> cells{std::to_string(r + 1)};
    for (std::size_t c = 0; c < d.columns.size(); ++c) cells.push_back(cell(d, r, c));
    lines.push_back(row_text(cells));
  }
  return lines;
}

// TSVIEWER: the variable against the identification variable (or the observation number) as
// a table, and its line graph. The graph's path goes into the list as GRAPH.
std::vector<std::string> series_lines(SLIST* args) {
  std::string name = text_item(args, "DSNAME"), var = upper(text_item(args, "VARNAME")),
              id = upper(text_item(args, "IDNAME"));
  std::string x_name = id.empty() || id == "_OBS_" ? "_OBS_" : id;
  std::vector<std::string> lines{"Data set " + name + ": " + var + " by " + x_name};
  MemberRows d;
  if (name.empty() || var.empty() || !read_data(name, &d)) return lines;
  // A column really named _OBS_ is preferred if the data set has one. Without a usable column xc
  // is negative, and the loop below takes the row number, 1 for the first row, as x.
  int vc = column_index(d, var), xc = x_name == "_OBS_" ? column_index(d, "_OBS_") : column_index(d, id);
  if (vc < 0) {
    xpmlog(kOwnSet, 8601, name.c_str(), ("it has no variable " + var).c_str());
    return lines;
  }
  lines.push_back(row_text({x_name, var}));
  output::Chart chart;
  chart.title = var + " (" + name + ")";
  chart.x_label = x_name;
  chart.y_label = var;
  output::ChartSeries series;
  series.name = var;
  for (std::int64_t r = 0; r < d.count; ++r) {
    double x = xc >= 0 ? value(d, r, xc) : static_cast<double>(r + 1);
    double y = value(d, r, vc);
    lines.push_back(row_text({num(x), num(y)}));
    // Pairs with a missing value stay in the table as dots but are left out of the graph.
    if (!is_missing(x) && !is_missing(y)) series.points.push_back({x, y});
  }
  chart.series.push_back(std::move(series));
  std::string path = output::write_chart_file("tsviewer", chart);
  // An empty path means that no graph was written: GRAPH is then not set and the failure is
  // logged, but the table is still returned.
  if (!path.empty()) {
    set_text(args, "GRAPH", path);
    char m[1024];
    format_message(m, sizeof m, kOwnSet, 8602, var.c_str(), x_name.c_str(), path.c_str());
    lines.push_back(m);
  } else {
    xpmlog(kOwnSet, 8603, var.c_str(), "the graph directory");
  }
  return lines;
}

using Lines = std::vector<std::string> (*)(SLIST*);

// A viewer: a script writes its lines to the listing; a terminal opens them as a page.
DialogHandler viewer(Lines lines) {
  // The text is built first and then handed over in the way the backend needs. On a terminal the
  // lines travel inside args under the repeated name _LINE_, appended one by one because set_text
  // would keep only the last; viewer_page collects them again.
  return [lines](Screen& screen, const std::string& entry, SLIST* args) {
    std::vector<std::string> shown = lines(args);
    if (std::string(screen.kind()) == "terminal") {
      // An insertion into a list it holds cannot fail.
      for (const std::string& l : shown)
        (void)slinsc(args, l.c_str(), static_cast<int>(l.size()), "_LINE_", -1, kSlAppend);
      // fmctsk2 records a task before it calls the handler, so fmtskn gives the number of the task
      // now starting.
      screen.start_task(fmtskn(nullptr), entry, args);
    } else {
      screen.show(entry, shown);
    }
    return 0;
  };
}

// The page of a viewer on a terminal: the lines the handler put into its list.
bool viewer_page(const SLIST* args, FormLayout* out) {
  // Picks the _LINE_ items in their order and passes over the frame's ordinary arguments. The
  // first line also serves as the page title, which is empty when there are no lines.
  std::vector<std::string> lines;
  for (int i = 1, n = slnitm(args); i <= n; ++i) {
    char name[16];
    name[0] = 0;
    slitmn(args, i, name, sizeof name);
    if (std::string(name) != "_LINE_") continue;
    char buf[1024];
    buf[0] = 0;
    slstrng(args, i, buf, sizeof buf);
    lines.emplace_back(buf);
  }
  *out = page_form(lines.empty() ? std::string() : lines[0], lines, kPageRows);
  return true;
}

// Both backends get the same handler, so run_frame and fmctsk2 find one on a terminal and in a
// script. The difference between them is left to the Screen methods that the handler calls.
void add(const char* full, DialogHandler handler) {
  DialogEntry e;
  e.name = full;
  e.scripted = handler;
  e.terminal = handler;
  register_dialog(e);
}

// The initialiser runs for its effect: the handlers and forms are registered during static
// initialisation. Handlers go by the full four-level name, forms by the entry part alone.
const bool registered = [] {
  add("QORHELP.MODEL.VARSEDIT.FRAME", &varsedit);
  add("QORHELP.MODEL.FITSPEC.FRAME", &fitspec);
  add("QORHELP.MODEL.EQUATION.FRAME", &equation);
  add("QORHELP.MODEL.VARMAP.FRAME", &varmap);
  add("QORHELP.MODEL.RISKSAVE.FRAME", &risk_dialog);
  add("QORHELP.MODEL.RISKOPEN.FRAME", &risk_dialog);
  add("QORHELP.MODEL.MODPEST.FRAME",
      viewer([](SLIST* a) { return modpest_lines(a); }));
  // The lambda adapts table_lines, which takes a const list, to the Lines pointer type;
  // series_lines has the exact signature because it writes GRAPH into the list.
  add("QORHELP.MODEL.TBVIEWER.FRAME", viewer([](SLIST* a) { return table_lines(a); }));
  add("QORHELP.MODEL.TSVIEWER.FRAME", viewer(&series_lines));
  register_form("VARSEDIT", varsedit_form);
  register_form("FITSPEC", fitspec_form);
  register_form("EQUATION", equation_form);
  register_form("VARMAP", varmap_form);
  // DATASEL, OUTSEL and DSETSEL are registered here as forms only; no handler is added for them in
  // this block.
  register_form("DATASEL", [](const SLIST*, FormLayout* f) { return data_form("DATASEL", f); });
  register_form("OUTSEL", [](const SLIST*, FormLayout* f) { return data_form("OUTSEL", f); });
  register_form("DSETSEL", dsetsel_form);
  register_form("RISKSAVE", [](const SLIST* a, FormLayout* f) { return risk_form(true, a, f); });
  register_form("RISKOPEN", [](const SLIST* a, FormLayout* f) { return risk_form(false, a, f); });
  // All three viewers share one page builder, since their lines are already finished text by then.
  for (const char* v : {"MODPEST", "TBVIEWER", "TSVIEWER"}) register_form(v, viewer_page);
  return true;
}();

}  // namespace
}  // namespace qor::platform::screen
