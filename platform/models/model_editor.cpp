// The model editor's compile run: modintl starts a compile session on the editor's model block,
// modresl starts it anew, modendl ends it. Each returns 0, or 1 with the message's text in the
// caller's message text (kModelMessageLine bytes, may be null) and the message in the log.
// The run takes the model statements PARMS, RESTRICT, TEST, ESTIMATE and BOUNDS besides the
// equations: each is checked as the fit reads it and kept in the session's source.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/compiler.h"
#include "host/log.h"
#include "host/model_services.h"
#include "platform/compsession/vector139_state.h"
#include "platform/models/model_entry.h"
#include "platform/models/model_language.h"

namespace qor {
namespace {

int refuse(char* message_text, int number) {
  xpmlog(platform::models::kMessageSet, number);
  if (message_text) {
    std::memset(message_text, ' ', kModelMessageLine);
    char fmt[512], text[kModelMessageLine + 1];
    if (wkread(platform::models::kMessageSet, number, fmt, sizeof fmt) > 0) {
      int n = xpsstr(text, sizeof text, fmt);
      std::memcpy(message_text, text, static_cast<std::size_t>(std::clamp(n, 0, kModelMessageLine)));
    }
  }
  return 1;
}

using platform::models::Bound;
using platform::models::LinearStatement;
using platform::models::StatementKind;
using platform::models::SyntaxError;

// The names a model statement may take as parameters: every name outside quoted texts that is
// not a function call and not a variable the run's equations assign (those stay unknown, so
// the check refuses them at their column).
std::vector<std::string> statement_parameters(const std::string& text,
                                              const std::vector<std::string>& assigned) {
  std::vector<std::string> out, variables;
  for (const auto& a : assigned) variables.push_back(platform::models::upper(a));
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\'' || c == '"') {
      std::size_t e = text.find(static_cast<char>(c), i + 1);
      i = e == std::string::npos ? text.size() : e + 1;
    } else if (std::isalpha(c) || c == '_') {
      std::size_t b = i;
      while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_'))
        ++i;
      std::size_t k = i;
      while (k < text.size() && std::isspace(static_cast<unsigned char>(text[k]))) ++k;
      std::string name = platform::models::upper(text.substr(b, i - b));
      bool call = k < text.size() && text[k] == '(';
      if (!call && std::find(variables.begin(), variables.end(), name) == variables.end() &&
          std::find(out.begin(), out.end(), name) == out.end())
        out.push_back(name);
    } else if (std::isdigit(c)) {
      while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '.'))
        ++i;
    } else {
      ++i;
    }
  }
  return out;
}

// The names of a PARMS statement's text, upper-cased; false when one is not a name.
bool parms_names(const std::string& text, std::vector<std::string>* out, int* column) {
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (std::isspace(c) || c == ',') {
      ++i;
    } else if (std::isalpha(c) || c == '_') {
      std::size_t b = i;
      while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_'))
        ++i;
      std::string name = platform::models::upper(text.substr(b, i - b));
      if (std::find(out->begin(), out->end(), name) == out->end()) out->push_back(name);
    } else {
      *column = static_cast<int>(i) + 1;
      return false;
    }
  }
  return true;
}

// Checks a model statement of the compile run: 0 when the text is not one (an assignment to a
// variable named like a keyword stays an assignment), 1 when it is sound, -column when not.
// PARMS names the model's parameters; once the run knows them, the other statements take
// only those as parameters (any other name is refused at its column), else every name that
// is not an assigned variable.
int model_statement(const CMPSTATE& st, std::vector<std::string>& known, const std::string& text,
                    std::string& message) {
  std::size_t b = 0;
  while (b < text.size() && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  std::size_t e = b;
  while (e < text.size() && std::isalpha(static_cast<unsigned char>(text[e]))) ++e;
  std::string kw = platform::models::upper(text.substr(b, e - b));
  if (kw != "RESTRICT" && kw != "TEST" && kw != "ESTIMATE" && kw != "BOUNDS" && kw != "PARMS")
    return 0;
  std::size_t r = e;
  while (r < text.size() && std::isspace(static_cast<unsigned char>(text[r]))) ++r;
  if (r == e || r >= text.size() || text[r] == '=') return 0;
  std::string rest = text.substr(r);
  SyntaxError err;
  if (kw == "PARMS") {
    std::vector<std::string> names = known;
    int at = 0;
    if (parms_names(rest, &names, &at)) {
      known = std::move(names);
      return 1;
    }
    err.column = at;
    err.what = "a parameter name is expected";
  }
  std::vector<std::string> parms =
      known.empty() ? statement_parameters(rest, st.names_assigned) : known;
  LinearStatement ls;
  std::vector<Bound> bounds;
  bool ok = kw == "PARMS"    ? false
            : kw == "BOUNDS" ? platform::models::parse_bounds(rest, parms, &bounds, &err)
                           : platform::models::parse_linear_statement(
                                 rest,
                                 kw == "RESTRICT" ? StatementKind::Restrict
                                 : kw == "TEST"   ? StatementKind::Test
                                                  : StatementKind::Estimate,
                                 parms, &ls, &err);
  if (ok) return 1;
  int column = static_cast<int>(r) + std::max(1, err.column);
  // A statement given over several lines (a label on a line of its own) is shown on one: each
  // run of blanks and line ends as one blank, the column counted in that text.
  std::string shown;
  int shown_column = 0;
  bool space = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (static_cast<int>(i) == column - 1) shown_column = static_cast<int>(shown.size()) + 1;
    if (std::isspace(static_cast<unsigned char>(text[i]))) {
      space = !shown.empty();
      continue;
    }
    if (space) shown += ' ';
    space = false;
    shown += text[i];
  }
  if (shown_column == 0) shown_column = static_cast<int>(shown.size()) + 1;
  std::string shown_rest = shown.size() > kw.size() ? shown.substr(kw.size() + 1) : std::string();
  char fmt[512], line[512];
  // The compiler puts its own level and place before the message: it goes without its level.
  if (wkread(platform::models::kMessageSet, 318, fmt, sizeof fmt) > 0) {
    const char* f = fmt;
    if (f[0] == '%' && f[1] >= '1' && f[1] <= '3' && f[2] == 'z') f += 3;
    if (xpsstr(line, sizeof line, f, kw.c_str(), shown_rest.c_str(), shown_column,
               err.what.c_str()) > 0)
      message = line;
  }
  if (message.empty()) message = kw + ": " + err.what;
  xpmlog(platform::models::kMessageSet, 318, kw.c_str(), shown_rest.c_str(), shown_column,
         err.what.c_str());
  return -column;
}

// Starts a compile session that takes the model statements.
bool start_run(CMPSESS* block) {
  if (cmpints(block) != 0 || !block->state) return false;
  CMPSTATE* st = block->state;
  auto known = std::make_shared<std::vector<std::string>>();
  st->owner_statement = [st, known](const std::string& text, std::string& message) {
    return model_statement(*st, *known, text, message);
  };
  return true;
}

}  // namespace

int modintl(CMPSESS* block, char* message_text) {
  if (!block || !start_run(block)) return refuse(message_text, 378);
  return 0;
}

int modresl(CMPSESS* block, char* message_text) {
  if (!block) return refuse(message_text, 378);
  if (block->program) cmpends(block);
  if (!start_run(block)) return refuse(message_text, 378);
  return 0;
}

int modendl(CMPSESS* block, char* message_text) {
  if (!block || !block->program || cmpends(block) != 0) return refuse(message_text, 379);
  return 0;
}

}  // namespace qor
