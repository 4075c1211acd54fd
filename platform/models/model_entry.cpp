// The model entry's members and the checked reader of fit results.
#include "platform/models/model_entry.h"

#include <cmath>
#include <cstring>

#include "host/library.h"
#include "platform/compsession/vector139_state.h"
#include "platform/lists/list_store.h"
#include "platform/models/model_language.h"

namespace qor::platform::models {
namespace {

// Strips blanks only, so tabs and line ends stay; a text of nothing but blanks comes back empty,
// for which the substr below would have no valid start.
std::string trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Takes 1 to max characters, the first a letter or underscore, so A1 passes and 1A does not. The
// casts to unsigned char are needed because isalpha and isalnum are undefined for negative char
// values.
bool valid_name(const std::string& s, std::size_t max) {
  if (s.empty() || s.size() > max) return false;
  if (!(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// An open catalog, closed on every path.
struct Catalog {
  XLHANDLE* h = nullptr;
  int rc = 0;
  // The constructor reports through rc, which the caller must test before it uses h.
  Catalog(const EntryName& n, int mode) {
    rc = xlopen(n.library.c_str(), n.catalog.c_str(), static_cast<int>(n.catalog.size()), mode, &h);
  }
  ~Catalog() {
    if (h) xlclose(h);
  }
};

// An open member of an open catalog. Declare it after its Catalog, so that it is destroyed, and
// thus closed, before the catalog handle is.
struct Member {
  XLMEMBER* m = nullptr;
  int rc = 0;
  Member(XLHANDLE* h, const EntryName& n, int mode, const char* description) {
    std::string type = padded_type(n.type);
    // A null catalog handle is turned into kHostNotOpen, so testing rc is enough for the caller.
    rc = h ? xlmopen(h, n.entry.c_str(), static_cast<int>(n.entry.size()), type.c_str(), mode,
                     description, &m)
           : kHostNotOpen;
  }
  // Forgets the handle even when the close fails, so the destructor does not close it a second
  // time; closing again returns 0.
  int close(int option) {
    int r = m ? xlmclos(m, option) : 0;
    m = nullptr;
    return r;
  }
  // A member still open here was left on an error path, or was only read, so it is discarded.
  // Written members must be kept by an explicit close(0).
  ~Member() { close(kXlmDiscard); }
};

bool number(const SLIST* l, const char* name, double* v) {
  return slgnd(l, name, -1, v, 0.0) == 0;
}

}  // namespace

std::string EntryName::full() const {
  return library + "." + catalog + "." + entry + "." + trim(type);
}

// The resize both pads and cuts to 8 characters: " model " becomes MODEL and three blanks.
std::string padded_type(const std::string& type) {
  std::string t = upper(trim(type));
  t.resize(8, ' ');
  return t;
}

bool is_model_member_type(const std::string& type) {
  std::string t = upper(trim(type));
  return t == "MODEL" || t == "SOURCE" || t == "MODSPEC" || t == "MODPARMS" || t == "MODOUT";
}

// Fills out on success only. The name lengths allowed are 8 for the library and 32 for catalog and
// entry.
bool parse_entry_name(const std::string& text, const std::string& default_type, EntryName* out) {
  auto parts = split_dots(upper(trim(text)));
  for (auto& p : parts) p = trim(p);
  // Three parts are ambiguous, and a model type in third place decides: CAT.ENT.MODEL becomes
  // WORK.CAT.ENT.MODEL, while LIB.CAT.ENT gets the default type. An entry that is itself named
  // like a type therefore needs all four parts.
  if (parts.size() == 3 && is_model_member_type(parts[2]))
    parts.insert(parts.begin(), "WORK");
  if (parts.size() == 3) parts.push_back(default_type);
  if (parts.size() != 4 || !is_model_member_type(parts[3])) return false;
  if (!valid_name(parts[0], 8) || !valid_name(parts[1], 32) || !valid_name(parts[2], 32))
    return false;
  *out = {parts[0], parts[1], parts[2], parts[3]};
  return true;
}

// Sets lib and mem even when it returns false. A.B.C splits into A and B.C, and the dot left in
// the member refuses it; the characters and lengths of the names are not checked here.
bool split_data_name(const std::string& text, std::string* lib, std::string* mem) {
  std::string s = upper(trim(text));
  auto dot = s.find('.');
  *lib = dot == std::string::npos ? "WORK" : s.substr(0, dot);
  *mem = dot == std::string::npos ? s : s.substr(dot + 1);
  return !lib->empty() && !mem->empty() && mem->find('.') == std::string::npos;
}

// Reads the whole member before splitting, since a line may straddle two buffers. The caller's
// lines are replaced only once the read has succeeded.
bool read_source(const EntryName& name, std::vector<std::string>* lines) {
  Catalog c(name, kXlInput);
  if (c.rc) return false;
  Member m(c.h, name, kXlInput, nullptr);
  if (m.rc) return false;
  std::string text;
  char buf[4096];
  long got = 0;
  int rc;
  while ((rc = xlmread(m.m, buf, sizeof buf, &got)) == 0 && got > 0) text.append(buf, got);
  if (rc != 0 && rc != kHostEnd) return false;
  lines->clear();
  std::size_t b = 0;
  while (b < text.size()) {
    std::size_t e = text.find('\n', b);
    // A last line without a line end is kept, and a final line end adds no empty line: "a\n\nb"
    // and "a\n\nb\n" both give a, an empty line and b.
    if (e == std::string::npos) e = text.size();
    lines->push_back(text.substr(b, e - b));
    b = e + 1;
  }
  return true;
}

bool read_model_equations(const EntryName& program, std::vector<Equation>* out, int* failed,
                          SyntaxError* err) {
  std::vector<std::string> lines;
  *failed = 0;
  // False with failed still 0 tells the caller that the member could not be read, as opposed to an
  // equation that does not parse.
  if (!cmp_stored_source(program.library, program.catalog, program.entry, upper(program.type),
                         lines))
    return false;
  return parse_model_equations(lines, out, failed, err);
}

// Appends to out without clearing it. As the failing equation's number is taken from out's size,
// the caller must pass an empty vector for that number to count from the first equation.
bool parse_model_equations(const std::vector<std::string>& lines, std::vector<Equation>* out,
                           int* failed, SyntaxError* err) {
  *failed = 0;
  std::string text;
  // The line end put back between lines lets a statement run over several lines without joining
  // the last word of one to the first of the next.
  for (const auto& l : lines) text += l + "\n";
  std::size_t b = 0;
  while (b < text.size()) {
    std::size_t e = text.find(';', b);
    std::string s = text.substr(b, e == std::string::npos ? std::string::npos : e - b);
    b = e == std::string::npos ? text.size() : e + 1;
    std::size_t first = s.find_first_not_of(" \t\r\n");
    // Blank statements, such as the text after the last semicolon, are skipped and do not count in
    // the equation number.
    if (first == std::string::npos) continue;
    Equation eq;
    if (!parse_equation(s.substr(first), &eq, err)) {
      *failed = static_cast<int>(out->size()) + 1;
      return false;
    }
    out->push_back(std::move(eq));
  }
  return true;
}

bool read_parms_member(const EntryName& name, SLIST* list) {
  Catalog c(name, kXlInput);
  if (c.rc) return false;
  Member m(c.h, name, kXlInput, nullptr);
  if (m.rc) return false;
  // Emptied only after the member has opened, so a missing member leaves the caller's list as it
  // was; a failed read after this point does not.
  slclear(list, kSlWithSublists);
  char label[257];
  return afrdlst(m.m, list, label, sizeof label) == 0;
}

// Both members are opened through the catalog that source names, so parms supplies just its entry
// and type. Once the batch has begun, a failure in either member falls through to the rollback.
int write_members(const EntryName& source, const std::vector<std::string>& lines,
                  const EntryName& parms, const SLIST* list, const std::string& description) {
  Catalog c(source, kXlUpdate);
  if (c.rc) return c.rc;
  int rc = xlbatch(c.h, kXlBatchBegin);
  if (rc) return rc;
  {
    // The inner block ends the member's life before the commit or rollback; after a failed write
    // its destructor discards it.
    Member m(c.h, source, kXlOutput, description.c_str());
    rc = m.rc;
    for (std::size_t i = 0; rc == 0 && i < lines.size(); ++i) {
      std::string l = lines[i] + "\n";
      rc = xlmwrite(m.m, l.data(), static_cast<long>(l.size()));
    }
    if (rc == 0) rc = m.close(0);
  }
  if (rc == 0) {
    Member m(c.h, parms, kXlOutput, description.c_str());
    rc = m.rc;
    if (rc == 0) rc = afwrlst(m.m, list, parms.entry.c_str());
    if (rc == 0) rc = m.close(0);
  }
  if (rc == 0) rc = xlbatch(c.h, kXlBatchCommit);
  if (rc) (void)xlbatch(c.h, kXlBatchRollback);  // rc already tells the failure
  return rc;
}

// A made sublist comes from the same pool as its parent. A null parent gives null even with make
// set, so lookups can be nested without a test at each level.
SLIST* sublist(SLIST* list, const char* name, bool make) {
  int id = 0;
  if (list && slgnl(list, name, -1, &id) == 0) return slistp(nullptr, id);
  if (!make || !list) return nullptr;
  SLIST* sub = nullptr;
  id = slnewl(list->pool, 0, &sub);
  if (!id || slinsl(list, id, name, -1, kSlAppend) != 0) return nullptr;
  return sub;
}

// Items are numbered from 1. Unnamed items are left out, so a position in the result need not be
// the item's position in the list.
std::vector<std::string> item_names(const SLIST* list) {
  std::vector<std::string> out;
  char buf[64];
  for (int i = 1; list && i <= slnitm(list); ++i)
    if (slitmn(list, i, buf, sizeof buf) >= 0 && buf[0]) out.push_back(upper(buf));
  return out;
}

std::string text_item(const SLIST* list, const char* name) {
  char buf[1024];
  int n = 0;
  if (!list || slgnc(list, name, -1, buf, sizeof buf, &n) != 0) return {};
  // The length is capped at the 1023 characters that the buffer holds besides its terminator. A
  // missing item and a blank one both give an empty text.
  return trim(std::string(buf, static_cast<std::size_t>(std::min<int>(n, sizeof buf - 1))));
}

// Resets out first and fills it as it goes, so after a nonzero return its contents are partial and
// must not be used.
int read_results(const SLIST* list, FittedModel* out) {
  *out = {};
  SLIST* modspec = nullptr;
  int id = 0;
  if (list && slityp(list, 1) == kSlList && slitml(list, 1, &id) == 0)
    modspec = slistp(nullptr, id);
  SLIST* results = sublist(modspec, "RESULTS");
  if (!results) return 300;
  double version = 0;
  if (!number(results, "VERSION", &version)) return 302;
  if (version != kResultsVersion) return 301;
  // Written as a negated comparison so that a NaN count is refused too.
  if (!number(results, "NOBS", &out->nobs) || !number(results, "FIRST", &out->first) ||
      !number(results, "LAST", &out->last) || !(out->nobs >= 1))
    return 302;
  SLIST* parmest = sublist(results, "PARMEST");
  SLIST* residerr = sublist(results, "RESIDERR");
  SLIST* parmcov = sublist(results, "PARMCOV");
  SLIST* tests = sublist(results, "TESTS");
  SLIST* estimates = sublist(results, "ESTIMATES");
  SLIST* sigma = sublist(results, "SIGMA");
  // Tables may be empty but must exist: a fit without TEST statements still has a TESTS list.
  if (!parmest || !residerr || !parmcov || !tests || !estimates || !sigma) return 302;
  auto row = [](SLIST* table, int i) -> SLIST* {
    int sub = 0;
    return slitml(table, i, &sub) == 0 ? slistp(nullptr, sub) : nullptr;
  };
  auto numbers = [](SLIST* l, std::vector<double>* v) {
    for (int i = 1; l && i <= slnitm(l); ++i) {
      double x;
      if (slitmd(l, i, &x) != 0) return false;
      v->push_back(x);
    }
    return l != nullptr;
  };
  auto texts = [](SLIST* l, std::vector<std::string>* v) {
    char buf[64];
    int n = 0;
    for (int i = 1; l && i <= slnitm(l); ++i) {
      if (slitmc(l, i, buf, sizeof buf, &n) != 0) return false;
      v->push_back(std::string(buf, static_cast<std::size_t>(std::min<int>(n, 63))));
    }
    return l != nullptr;
  };
  for (int i = 1; i <= slnitm(parmest); ++i) {
    SLIST* r = row(parmest, i);
    ParmEstimate p;
    if (!r || !number(r, "ESTIMATE", &p.estimate) || !number(r, "STDERR", &p.stderr_) ||
        !number(r, "T", &p.t) || !number(r, "PROBT", &p.probt))
      return 302;
    p.parameter = text_item(r, "PARAMETER");
    p.equation = text_item(r, "EQUATION");
    out->parms.push_back(p);
  }
  // The two tables are matched row by row, and the EQUATION texts are compared below to prove that
  // the rows belong together.
  if (slnitm(residerr) != slnitm(parmcov)) return 302;
  std::size_t total = 0;
  for (int i = 1; i <= slnitm(residerr); ++i) {
    SLIST* r = row(residerr, i);
    SLIST* c = row(parmcov, i);
    EquationFit e;
    if (!r || !c || !number(r, "DF", &e.df) || !number(r, "SSE", &e.sse) ||
        !number(r, "MSE", &e.mse) || !number(r, "RSQ", &e.rsq))
      return 302;
    e.equation = text_item(r, "EQUATION");
    if (text_item(c, "EQUATION") != e.equation || !texts(sublist(c, "NAMES"), &e.names) ||
        !numbers(sublist(c, "COV"), &e.cov))
      return 302;
    std::size_t k = e.names.size();
    // A packed lower triangle of k parameters has k(k+1)/2 numbers: 3 parameters need 6.
    if (e.cov.size() != k * (k + 1) / 2) return 302;
    total += k;
    out->equations.push_back(std::move(e));
  }
  // A parameter belongs to one equation, so the equations' name counts must add up to the rows of
  // PARMEST.
  if (total != out->parms.size()) return 302;
  for (int pass = 0; pass < 2; ++pass) {
    SLIST* table = pass ? estimates : tests;
    for (int i = 1; i <= slnitm(table); ++i) {
      SLIST* r = row(table, i);
      StatementResult s;
      bool ok = r != nullptr;
      if (ok && pass == 0)
        ok = number(r, "DF", &s.a) && number(r, "STATISTIC", &s.b) && number(r, "PROB", &s.c);
      if (ok && pass == 1)
        ok = number(r, "ESTIMATE", &s.a) && number(r, "STDERR", &s.b) && number(r, "T", &s.c) &&
             number(r, "PROBT", &s.d);
      if (!ok) return 302;
      s.name = text_item(r, "NAME");
      s.text = text_item(r, "TEXT");
      (pass ? out->estimates : out->tests).push_back(s);
    }
  }
  if (!texts(sublist(sigma, "NAMES"), &out->sigma_names) ||
      !numbers(sublist(sigma, "COV"), &out->sigma))
    return 302;
  std::size_t n = out->sigma_names.size();
  // SIGMA has one name for each fitted equation, so its size must agree with RESIDERR as well as
  // with its own triangle.
  if (out->sigma.size() != n * (n + 1) / 2 || n != out->equations.size()) return 302;
  return 0;
}

}  // namespace qor::platform::models
