// The LIBNAME and FILENAME global statements:
//   LIBNAME ref [engine] 'directory';   LIBNAME ref CLEAR;   LIBNAME ref (ref2 ref3 ...);
//   LIBNAME ref META LIBRARY="name" [METAOUT=META];
//   FILENAME ref 'path';                FILENAME ref CLEAR;     FILENAME ref TEMP;
#include <cctype>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/library.h"
#include "host/log.h"
#include "host/options.h"
#include "platform/cube/metadata.h"
#include "platform/library/librefs.h"
#include "platform/library/padded_names.h"
#include "platform/program/driver.h"
#include "platform/program/proc_data_input.h"

namespace qor::platform {
namespace {

struct Token {
  std::string text;
  bool quoted = false;
};

// Words and quoted strings ('...' or "...", a doubled quote stands for itself).
std::vector<Token> tokens(const std::string& s) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (std::isspace(c)) {
      ++i;
    } else if (c == '\'' || c == '"') {
      Token t{"", true};
      ++i;
      while (i < s.size()) {
        if (s[i] == static_cast<char>(c)) {
          if (i + 1 < s.size() && s[i + 1] == static_cast<char>(c)) {
            t.text.push_back(s[i]);
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        t.text.push_back(s[i++]);
      }
      out.push_back(t);
    } else {
      Token t;
      while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])) && s[i] != '\'' &&
             s[i] != '"')
        t.text.push_back(s[i++]);
      out.push_back(t);
    }
  }
  return out;
}


// The path as the log shows it: hidden when option GENERIC is on.
std::string shown_path(const std::string& path) {
  int generic = 0;
  (void)xoptbgt("GENERIC", &generic);  // built in: always known
  return generic ? "<System-specific pathname>" : path;
}

// LIBNAME ref (ref2 ref3 ...): members are found in the first library of the list that has
// them; new members go to the first.
int run_concatenation(const Statement& st, const std::string& ref) {
  std::size_t open = st.text.find('(');
  std::size_t close = st.text.find(')', open);
  bool bad = close == std::string::npos ||
             st.text.find_first_not_of(" \t\r\n", close + 1) != std::string::npos;
  std::string inside = bad ? "" : st.text.substr(open + 1, close - open - 1);
  std::vector<std::string> refs;
  for (const Token& t : tokens(inside)) {
    if (t.quoted) {  // a list of librefs, not of paths
      bad = true;
      continue;
    }
    std::string word = library::upper_text(t.text);
    if (!word.empty() && word.back() == ',') word.pop_back();
    if (word.empty()) continue;
    if (!is_valid_name(word, 8)) {
      xpmlog(39, 2, t.text.c_str());
      return 1;
    }
    refs.push_back(word);
  }
  if (bad || refs.empty()) {
    xpmlog(39, 6, "LIBNAME", st.line);
    return 1;
  }
  std::string list;
  for (const std::string& r : refs) list += (list.empty() ? "" : " ") + r;
  if (assign_libref_concatenation(ref, refs) != 0) {
    xpmlog(39, 14, ref.c_str(), list.c_str());
    return 1;
  }
  xpmlog(39, 13, ref.c_str(), list.c_str());
  return 0;
}

// LIBNAME ref META LIBRARY="name" [METAOUT=...]: the metadata library is a directory under the
// metadata root, made on first use (there is no metadata server to ask).
int run_meta(const Statement& st, const std::string& ref) {
  std::string library;
  bool have_library = false;
  for (const StatementWord& w : statement_words(st.text, 3)) {
    std::string value = w.value;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    if (w.name == "LIBRARY" && w.has_value) {
      library = value;
      have_library = true;
    } else if (w.name == "METAOUT" && w.has_value) {
    } else {
      xpmlog(416, 3, w.name.c_str());
      return 1;
    }
  }
  if (!have_library || !cube::is_metadata_library_name(library)) {
    xpmlog(416, 1, ref.c_str());
    return 1;
  }
  std::string directory;
  if (!cube::metadata_library_directory(library, &directory)) {
    xpmlog(416, 2, ref.c_str(), library.c_str(), shown_path(cube::metadata_root()).c_str());
    return 1;
  }
  if (xhlasn2(ref.c_str(), directory.c_str(), -1, "META") != 0) {
    xpmlog(39, 3, ref.c_str(), shown_path(directory).c_str());
    return 1;
  }
  xpmlog(39, 1, ref.c_str(), "META", shown_path(directory).c_str());
  return 0;
}

int run_libname(const Statement& st) {
  auto t = tokens(st.text);
  if (t.size() < 3) {
    xpmlog(39, 6, "LIBNAME", st.line);
    return 1;
  }
  std::string ref = library::upper_text(t[1].text);
  if (!is_valid_name(ref, 8)) {
    xpmlog(39, 2, t[1].text.c_str());
    return 1;
  }
  if (ref == "WORK") {
    xpmlog(39, 11);
    return 1;
  }
  if (t.size() == 3 && !t[2].quoted && library::upper_text(t[2].text) == "CLEAR") {
    if (xhldas2(ref.c_str()) != 0) {
      xpmlog(39, 5, ref.c_str());
      return 1;
    }
    xpmlog(39, 4, ref.c_str());
    return 0;
  }
  if (!t[2].quoted && t[2].text[0] == '(') return run_concatenation(st, ref);
  if (!t[2].quoted && library::upper_text(t[2].text) == "META") return run_meta(st, ref);
  // ref 'path' or ref engine 'path'
  std::string engine;
  std::size_t at = 2;
  if (!t[2].quoted) {
    engine = library::upper_text(t[2].text);
    at = 3;
  }
  if (at != t.size() - 1 || !t[at].quoted || (!engine.empty() && !is_valid_name(engine, 8))) {
    xpmlog(39, 6, "LIBNAME", st.line);
    return 1;
  }
  const std::string& path = t[at].text;
  if (xhlasn2(ref.c_str(), path.c_str(), -1, engine.c_str()) != 0) {
    xpmlog(39, 3, ref.c_str(), shown_path(path).c_str());
    return 1;
  }
  std::string eng;
  (void)libref_engine(ref, &eng);  // the libref was assigned just above
  xpmlog(39, 1, ref.c_str(), eng.c_str(), shown_path(path).c_str());
  return 0;
}

int run_filename(const Statement& st) {
  auto t = tokens(st.text);
  if (t.size() != 3) {
    xpmlog(39, 6, "FILENAME", st.line);
    return 1;
  }
  std::string ref = library::upper_text(t[1].text);
  if (!is_valid_name(ref, 8)) {
    xpmlog(39, 8, t[1].text.c_str());
    return 1;
  }
  char ref8[9];
  library::pad_into(ref8, ref);
  ref8[8] = 0;
  if (!t[2].quoted && library::upper_text(t[2].text) == "CLEAR") {
    if (xxrdasg(ref8) != 0) {
      xpmlog(39, 10, ref.c_str());
      return 1;
    }
    xpmlog(39, 9, ref.c_str());
    return 0;
  }
  if (!t[2].quoted && library::upper_text(t[2].text) == "TEMP") {
    // A file of its own in the WORK directory, removed with it at the end of the run.
    std::string path = work_directory() + "/#" + library::upper_text(ref) + ".tmp";
    if (work_directory().empty() || xxrasgn(ref8, path.c_str(), -1) != 0) {
      xpmlog(39, 6, "FILENAME", st.line);
      return 1;
    }
    xpmlog(39, 7, ref.c_str(), shown_path(path).c_str());
    return 0;
  }
  if (!t[2].quoted || t[2].text.empty() || xxrasgn(ref8, t[2].text.c_str(), -1) != 0) {
    xpmlog(39, 6, "FILENAME", st.line);
    return 1;
  }
  xpmlog(39, 7, ref.c_str(), shown_path(t[2].text).c_str());
  return 0;
}

struct Registration {
  Registration() {
    register_global_statement("LIBNAME", run_libname);
    register_global_statement("FILENAME", run_filename);
  }
} registration;

}  // namespace
}  // namespace qor::platform
