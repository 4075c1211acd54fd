// PROC QMODEL OUTMODEL=lib.cat.entry DATA=lib.mem [OUT=lib.mem]: the batch front door of the
// model procedure. Its statements (ENDOGENOUS, EXOGENOUS, CONTROL, INSTRUMENTS, WEIGHT, PARMS,
// the equations, RESTRICT, TEST, ESTIMATE, BOUNDS, ID var / INTERVAL=, OUTVARS, FIT) make the
// members the model editor makes: MODEL (the equations compiled and stored), SOURCE and
// MODPARMS (the model list); FIT fits the model through modfsl and stores the fitted
// list; PRINT prints the stored model. PROC QMODEL INMODEL=lib.cat.entry; PRINT; prints a
// stored model.
#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "host/compiler.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/model_services.h"
#include "platform/lists/list_store.h"
#include "platform/models/model_entry.h"
#include "platform/models/model_language.h"
#include "platform/program/driver.h"
#include "platform/program/proc_options.h"

namespace qor::platform::models {
namespace {

// Collects what one step asks for: run_qmodel fills the names from the PROC statement,
// build_model_list adds the rest, and run_qmodel then reads the equations and both flags to decide
// what to store, fit and print.
struct Request {
  EntryName model;
  std::string data, out;
  std::vector<std::string> source;  // the equations, one line each
  // Holds the RESTRICT, TEST, ESTIMATE and BOUNDS texts until the whole step has been read,
  // because checking them needs the names from all PARMS statements.
  std::vector<std::pair<std::string, std::string>> statements;  // kind, text
  bool fit = false;
  bool print = false;
};

// Drops the first word and the blanks around it, so "TEST a = b" gives "a = b". A blank text or a
// single word gives an empty string.
std::string rest_of(const std::string& text) {
  std::size_t b = text.find_first_not_of(" \t\r\n");
  std::size_t e = text.find_first_of(" \t\r\n", b);
  if (e == std::string::npos) return {};
  std::string s = text.substr(e);
  std::size_t f = s.find_first_not_of(" \t\r\n");
  return f == std::string::npos ? std::string() : s.substr(f);
}

void add_names(SLIST* role, const std::vector<std::string>& names) {
  // An insertion into a list it holds cannot fail.
  for (const auto& n : names) (void)slinsc(role, "", 0, n.c_str(), -1, kSlAppend);
}

// Only the shape decides: a name, optional blanks, then "=". So "y = a + b*x" is an equation, but
// "ID date / INTERVAL=WEEK" is not, because the first name is followed by "d".
bool is_equation(const std::string& text) {
  std::size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos || !(std::isalpha(static_cast<unsigned char>(text[b])) || text[b] == '_'))
    return false;
  std::size_t e = b;
  while (e < text.size() && (std::isalnum(static_cast<unsigned char>(text[e])) || text[e] == '_')) ++e;
  std::size_t eq = text.find_first_not_of(" \t\r\n", e);
  return eq != std::string::npos && text[eq] == '=';
}

// Line breaks and tabs become blanks one for one, then both ends are trimmed; runs of blanks
// inside the text stay. A text of nothing but blanks gives an empty string.
std::string one_line(std::string s) {
  for (auto& c : s)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  std::size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Builds the model list of the request into list; 0 or 1 after a message.
int build_model_list(const Step& step, Request* r, SLIST* root) {
  SLIST* modspec = sublist(root, "MODSPEC", true);
  SLIST* estimates = sublist(modspec, "ESTIMATES", true);
  SLIST* options = sublist(estimates, "DATA_OPTIONS", true);
  SLIST* parm = sublist(estimates, "PARM", true);
  SLIST* interval = sublist(estimates, "INTERVAL", true);
  SLIST* outvars = sublist(modspec, "OUTVARS", true);
  if (!modspec || !estimates || !options || !parm || !interval || !outvars) return 1;
  for (const char* item : {"DATA=", "DATAPATH", "SDATA=", "SDATAPATH", "OUT=", "OUTPATH", "OUTS=",
                           "OUTSPATH", "RESID_DATA"}) {
    // Only DATA= and OUT= take a value from the PROC statement; the other items are entered with
    // an empty value, so the list has the same set of items for each model.
    std::string v = std::string(item) == "DATA=" ? r->data : std::string(item) == "OUT=" ? r->out : "";
    // An insertion into a list it holds cannot fail.
    (void)slinsc(options, v.data(), static_cast<int>(v.size()), item, -1, kSlAppend);
  }
  std::string modelfile = r->model.library + "." + r->model.catalog + "." + r->model.entry + ".MODEL";
  // An insertion into a list it holds cannot fail.
  (void)slinsc(modspec, modelfile.data(), static_cast<int>(modelfile.size()), "MODELFILE", -1,
               kSlAppend);
  (void)slinsc(modspec, "", 0, "MODELPATH", -1, kSlAppend);
  // The role lists are made before the statements are read, because role() below looks them up by
  // name and does not ask for a missing one to be made.
  std::vector<SLIST*> roles;
  for (const char* role : {"ENDO", "EXOG", "INSTR", "CONTROL", "WEIGHT", "IDVARS", "TEMP",
                           "RESTRICT", "TEST", "ESTIMATE", "BOUNDS", "FITEQS"})
    roles.push_back(sublist(modspec, role, true));
  auto role = [&](const char* name) { return sublist(modspec, name); };
  // This interval stands when no ID statement gives INTERVAL=; if several do, the last one read
  // wins.
  std::string interval_name = "WEEKDAY";
  std::vector<std::string> parms;
  // Statement 0 is the PROC statement itself, whose options run_qmodel has already taken, so
  // reading starts at 1.
  for (std::size_t i = 1; i < step.statements.size(); ++i) {
    const std::string& text = step.statements[i].text;
    std::string kw = first_word(text);
    std::vector<std::string> names = statement_names(text, 1);
    // The equation test comes before the keywords, so a model variable may share its name with a
    // statement: "control = a + b" is an equation, "CONTROL a b" is not.
    if (is_equation(text)) {
      r->source.push_back(one_line(text) + ";");
    } else if (kw == "ENDOGENOUS" || kw == "ENDO") {
      add_names(role("ENDO"), names);
    } else if (kw == "EXOGENOUS" || kw == "EXOG") {
      add_names(role("EXOG"), names);
    } else if (kw == "CONTROL") {
      add_names(role("CONTROL"), names);
    } else if (kw == "INSTRUMENTS") {
      add_names(role("INSTR"), names);
    } else if (kw == "WEIGHT") {
      add_names(role("WEIGHT"), names);
    } else if (kw == "OUTVARS") {
      add_names(outvars, names);
    } else if (kw == "PARMS" || kw == "PARAMETERS") {
      add_names(parm, names);
      // The names are kept a second time as plain strings because the parsers of the linear
      // statements and bounds take them in that form.
      parms.insert(parms.end(), names.begin(), names.end());
    } else if (kw == "ID") {
      std::string body = rest_of(text);
      // Without a slash find gives npos and substr takes the whole body. For "date /
      // INTERVAL=month" the variables are "date " and the interval becomes "MONTH".
      std::string vars = body.substr(0, body.find('/'));
      // The keyword is put back in front so that statement_names sees the same form as for the
      // other statements, with the names starting after the first word.
      add_names(role("IDVARS"), statement_names("ID " + vars, 1));
      auto slash = body.find('/');
      if (slash != std::string::npos) {
        for (const ProcOption& o : proc_options(body.substr(slash + 1), 0)) {
          if (o.name != "INTERVAL" || !o.has_value) {
            xpmlog(kMessageSet, 361, o.name.c_str());
            return 1;
          }
          interval_name = upper(o.value);
        }
      }
    } else if (kw == "PRINT") {
      r->print = true;
    } else if (kw == "FIT") {
      r->fit = true;
      add_names(role("FITEQS"), names);
    } else if (kw == "RESTRICT" || kw == "TEST" || kw == "ESTIMATE" || kw == "BOUNDS") {
      r->statements.emplace_back(kw, one_line(rest_of(text)));
    } else {
      // An unknown statement ends the step here, before store_program or write_members has run, so
      // no member is written for it.
      xpmlog(kMessageSet, 362, kw.c_str());
      return 1;
    }
  }
  // An insertion into a list it holds cannot fail.
  (void)slinsc(interval, interval_name.data(), static_cast<int>(interval_name.size()), "INTERVAL",
               -1, kSlAppend);
  // The model statements are checked where they are written.
  for (const auto& [kind, text] : r->statements) {
    // Only one of ls and bounds is filled, depending on the kind. A BOUNDS item is therefore
    // stored with an empty NAME, and its parameter names come from bounds alone.
    SyntaxError err;
    LinearStatement ls;
    std::vector<Bound> bounds;
    bool ok = kind == "BOUNDS"
                  ? parse_bounds(text, parms, &bounds, &err)
                  : parse_linear_statement(text,
                                           kind == "RESTRICT" ? StatementKind::Restrict
                                           : kind == "TEST"   ? StatementKind::Test
                                                              : StatementKind::Estimate,
                                           parms, &ls, &err);
    if (!ok) {
      xpmlog(kMessageSet, 318, kind.c_str(), text.c_str(), err.column, err.what.c_str());
      return 1;
    }
    // The item comes from the same pool as the root list, so it is released together with the
    // whole model list.
    SLIST* item = nullptr;
    int id = slnewl(root->pool, 0, &item);
    if (!id || slinsl(role(kind.c_str()), id, "", 0, kSlAppend) != 0) return 1;
    // An insertion into a list it holds cannot fail.
    (void)slinsc(item, ls.label.data(), static_cast<int>(ls.label.size()), "NAME", -1, kSlAppend);
    (void)slinsc(item, text.data(), static_cast<int>(text.size()), "TEXT", -1, kSlAppend);
    SLIST* used = sublist(item, "PARAMETERS", true);
    // The names go in as the parser reported them, without removing repeats: a parameter bounded
    // twice is listed twice.
    std::vector<std::string> names = ls.parameters;
    for (const auto& b : bounds) names.push_back(b.parameter);
    // An insertion into a list it holds cannot fail.
    for (const auto& n : names)
      (void)slinsc(used, n.data(), static_cast<int>(n.size()), "", 0, kSlAppend);
  }
  return 0;
}

// The result points into s and copies nothing, so s must outlive it and stay unchanged; a
// temporary string must not be passed. The length field has 16 bits, which limits the text to
// 65535 bytes.
CMPTEXT text_of(const std::string& s) {
  auto n = static_cast<std::uint16_t>(s.size());
  return CMPTEXT{n, n, const_cast<char*>(s.data())};
}

// Compiles the equations and stores them as the MODEL member; 0 or 1.
int store_program(const Request& r) {
  CMPSESS s{};
  if (cmpints(&s) != 0) return 1;
  bool ok = true;
  // After the first line that fails, ok stays false and the short circuit skips the remaining
  // lines, the end marker and the save.
  for (const auto& l : r.source) ok = ok && cmpprss(&s, l.c_str(), 0, nullptr, nullptr) == 0;
  // The end marker has its own success code: an ordinary line must return 0, but this call must
  // return kCmpEnded.
  ok = ok && cmpprss(&s, kCmpEndMarker, 0, nullptr, nullptr) == kCmpEnded;
  std::string full = r.model.library + "." + r.model.catalog + "." + r.model.entry + ".MODEL";
  std::string kind = "MODEL", empty;
  CMPTEXT k = text_of(kind), d = text_of(empty), c = text_of(empty);
  ok = ok && cmpsavs(&s, full.c_str(), -1, &k, &d, &c) == 0;
  // The session is closed whether or not the compile worked; only a failed cmpints leaves earlier,
  // with no session to close.
  cmpends(&s);
  return ok ? 0 : 1;
}

// PROC QMODEL INMODEL=lib.cat.entry; PRINT; prints a stored model.
int print_model(const std::string& entry) {
  // The member type is added here, so callers pass just the three-part name. It is folded to upper
  // case because INMODEL= arrives as the user typed it.
  std::string full = upper(entry) + ".MODPARMS";
  return moddprn(full.c_str(), static_cast<int>(full.size()), nullptr) ? 1 : 0;
}

int run_qmodel(const Step& step) {
  Request r;
  bool have_model = false;
  std::string inmodel;
  for (const ProcOption& o : proc_options(step.statements[0].text, 2)) {
    if (o.name == "INMODEL" && o.has_value) {
      inmodel = o.value;
    } else if (o.name == "OUTMODEL" && o.has_value) {
      // The name must have exactly two dots: "lib.cat.entry" passes, while "cat.entry" with one
      // dot and "lib.cat.entry.type" with three are turned down with message 331.
      if (!parse_entry_name(o.value, "MODPARMS", &r.model) || o.value.find('.') == std::string::npos ||
          std::count(o.value.begin(), o.value.end(), '.') != 2) {
        xpmlog(kMessageSet, 331, o.value.c_str());
        return 1;
      }
      have_model = true;
    } else if ((o.name == "DATA" || o.name == "OUT") && o.has_value) {
      (o.name == "DATA" ? r.data : r.out) = upper(o.value);
    } else {
      xpmlog(kMessageSet, 361, o.name.c_str());
      return 1;
    }
  }
  // This branch needs INMODEL without OUTMODEL. It accepts no statement other than PRINT, and it
  // prints the model even when no PRINT statement follows.
  if (!have_model && !inmodel.empty()) {
    for (std::size_t i = 1; i < step.statements.size(); ++i)
      if (first_word(step.statements[i].text) != "PRINT") {
        xpmlog(kMessageSet, 362, first_word(step.statements[i].text).c_str());
        return 1;
      }
    return print_model(inmodel);
  }
  if (!have_model) {
    xpmlog(kMessageSet, 360);
    return 1;
  }
  // The pool owns the root list and the lists made under it, and the deleter frees them on each
  // return path, so no list is freed on its own.
  std::unique_ptr<SLPOOL, void (*)(SLPOOL*)> pool(slpool_new(16), slpool_free);
  SLIST* root = nullptr;
  if (!pool || !slnewl(pool.get(), 0, &root)) return 1;
  if (build_model_list(step, &r, root)) return 1;
  std::string full = r.model.library + "." + r.model.catalog + "." + r.model.entry;
  // This check has to follow build_model_list, which gathers the equations; a step without one
  // stores nothing.
  if (r.source.empty()) {
    xpmlog(kMessageSet, 308, full.c_str());
    return 1;
  }
  // The MODEL member is stored before the fit because the list handed to modfsl names that member
  // under MODELFILE.
  if (store_program(r)) {
    xpmlog(kMessageSet, 363, full.c_str());
    return 1;
  }
  int rc = 0;
  // The fit works on root itself and comes before write_members, so that the list stored as
  // MODPARMS is the one modfsl has worked on.
  if (r.fit) {
    char line[kModelMessageLine];
    rc = modfsl(root, line, nullptr, 0, 192);
  }
  EntryName source = r.model, parms = r.model;
  source.type = "SOURCE";
  parms.type = "MODPARMS";
  // The members are written even when the fit has failed, so the equations and the model list are
  // kept; the failure is returned only afterwards.
  if (write_members(source, r.source, parms, root, "")) {
    xpmlog(kMessageSet, 364, full.c_str());
    return 1;
  }
  if (rc) return 1;
  FittedModel fit;
  // A fitted model is reported with its number of observations. Without FIT, or when the results
  // cannot be read from the list, the plain message 366 is given instead.
  if (r.fit && read_results(root, &fit) == 0)
    xpmlog(kMessageSet, 365, full.c_str(), static_cast<int>(fit.nobs));
  else
    xpmlog(kMessageSet, 366, full.c_str());
  return r.print ? print_model(full) : 0;
}

// The constructor runs during static initialisation, so the procedure is registered without an
// explicit call from elsewhere.
struct Registration {
  Registration() { register_procedure("QMODEL", run_qmodel); }
} registration;

}  // namespace
}  // namespace qor::platform::models
