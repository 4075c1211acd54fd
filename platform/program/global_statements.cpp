// Global statements the driver runs itself: OPTIONS, %LET, %PUT and %INCLUDE. OPTIONS sets
// each option it names and reads the value back into a note, so the log shows what is in
// force. Macro references in these statements were resolved when the driver read them.
#include <cctype>
#include <string>
#include <vector>

#include "host/log.h"
#include "host/options.h"
#include "platform/kernel/options_store.h"
#include "platform/program/driver.h"
#include "platform/program/macro_symbols.h"
#include "platform/output/output_manager.h"

namespace qor::platform {
namespace {

// Splits the option list into words, '=' signs and quoted texts (quotes removed, a doubled
// quote kept as one).
std::vector<std::string> option_tokens(const std::string& text) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '=') {
      tokens.emplace_back("=");
      ++i;
    } else if (c == '\'' || c == '"') {
      std::string t(1, c);  // a leading quote marks a quoted value
      for (++i; i < text.size(); ++i) {
        if (text[i] == c) {
          if (i + 1 < text.size() && text[i + 1] == c) {
            t.push_back(c);
            ++i;
            continue;
          }
          ++i;
          break;
        }
        t.push_back(text[i]);
      }
      tokens.push_back(t);
    } else {
      std::size_t j = i;
      while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j])) &&
             text[j] != '=')
        ++j;
      tokens.push_back(text.substr(i, j - i));
      i = j;
    }
  }
  return tokens;
}

std::string unquote(const std::string& t) {
  return !t.empty() && (t[0] == '\'' || t[0] == '"') ? t.substr(1) : t;
}

// Logs note 1/8 with the option's value as the option store now holds it.
void read_back(const std::string& name) {
  long length = xoptclen(name.c_str());
  std::string value(length > 0 ? length + 1 : 1, '\0');
  (void)xoptcgt(name.c_str(), value.data(), static_cast<int>(value.size()));  // length known
  value.resize(length > 0 ? length : 0);
  std::string upper_name = name;
  for (auto& ch : upper_name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  xpmlog(1, 8, upper_name.c_str(), value.c_str());
}

// OPTIONS name=value name noname ...;
int run_options(const Statement& st) {
  std::vector<std::string> tokens = option_tokens(st.text);
  int rc = 0;
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    std::string name = tokens[i], value;
    if (i + 1 < tokens.size() && tokens[i + 1] == "=") {
      if (i + 2 >= tokens.size()) {
        xpmlog(1, 7, name.c_str(), "");
        rc = 1;
        break;
      }
      value = unquote(tokens[i + 2]);
      i += 2;
    } else if (is_option(name)) {
      value = "1";
    } else if (name.size() > 2 && (name[0] == 'n' || name[0] == 'N') &&
               (name[1] == 'o' || name[1] == 'O') && is_option(name.substr(2))) {
      name = name.substr(2);
      value = "0";
    }
    int r = set_option_text(name, value);
    if (r == 1) {
      xpmlog(1, 6, name.c_str());
      rc = 1;
    } else if (r == 2) {
      xpmlog(1, 7, name.c_str(), value.c_str());
      rc = 1;
    } else {
      read_back(name);
    }
  }
  return rc;
}

std::string trimmed(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r\n\f");
  if (b == std::string::npos) return "";
  std::size_t e = s.find_last_not_of(" \t\r\n\f");
  return s.substr(b, e - b + 1);
}

// The statement's text after its keyword.
std::string operand_text(const std::string& text) {
  std::size_t i = text.find_first_not_of(" \t\r\n\f");
  if (i == std::string::npos) return "";
  i = text.find_first_of(" \t\r\n\f'\"=", i);
  return i == std::string::npos ? "" : text.substr(i);
}

// %PUT text;
int run_put(const Statement& st) {
  std::string text = st.text;
  std::size_t i = text.find_first_of(" \t\r\n");
  text = i == std::string::npos ? "" : text.substr(i + 1);
  xpslog("%s", text.c_str());
  return 0;
}

// %LET name = value;  the value without leading and trailing blanks.
int run_let(const Statement& st) {
  std::string rest = operand_text(st.text);
  std::size_t eq = rest.find('=');
  if (eq == std::string::npos) {
    xpmlog(1, 20, "%LET", st.line);
    return 1;
  }
  std::string name = trimmed(rest.substr(0, eq));
  int rc = set_macro_variable(name, trimmed(rest.substr(eq + 1)));
  if (rc == 99) xpmlog(1, 16, name.c_str(), st.line);
  else if (rc == 1) xpmlog(1, 17, name.c_str());
  return rc == 0 ? 0 : 1;
}

// %INCLUDE 'file';  or  %INC "file";
int run_include(const Statement& st) {
  std::vector<std::string> tokens = option_tokens(operand_text(st.text));
  if (tokens.size() != 1 || (tokens[0][0] != '\'' && tokens[0][0] != '"')) {
    xpmlog(1, 20, first_word(st.text).c_str(), st.line);
    return 1;
  }
  return include_program_file(unquote(tokens[0]), st.line);
}

// KPW HTML FILE='file' [GRAPHS='directory'];  or  KPW HTML CLOSE;
int run_kpw(const Statement& st) {
  std::vector<std::string> t = option_tokens(operand_text(st.text));
  auto upper_of = [](std::string w) {
    for (auto& ch : w) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return w;
  };
  if (t.size() == 2 && upper_of(t[0]) == "HTML" && upper_of(t[1]) == "CLOSE")
    return output::close_html();
  std::string file, graphs;
  bool ok = !t.empty() && upper_of(t[0]) == "HTML";
  for (std::size_t i = 1; ok && i < t.size(); i += 3) {
    std::string key = upper_of(t[i]);
    ok = i + 2 < t.size() && t[i + 1] == "=" && !t[i + 2].empty() &&
         (t[i + 2][0] == '\'' || t[i + 2][0] == '"') && (key == "FILE" || key == "GRAPHS");
    if (ok) (key == "FILE" ? file : graphs) = unquote(t[i + 2]);
  }
  if (!ok || file.empty()) {
    xpmlog(425, 8, st.line);
    return 1;
  }
  return output::open_html(file, graphs);
}

struct Registration {
  Registration() {
    register_global_statement("OPTIONS", run_options);
    register_global_statement("OPTION", run_options);
    register_global_statement("%PUT", run_put);
    register_global_statement("%LET", run_let);
    register_global_statement("%INCLUDE", run_include);
    register_global_statement("%INC", run_include);
    register_global_statement("KPW", run_kpw);
  }
} registration;

}  // namespace
}  // namespace qor::platform
