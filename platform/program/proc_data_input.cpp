// Statement words and input data sets of the data set procedures (PRINT, CONTENTS).
#include "platform/program/proc_data_input.h"

#include <cctype>
#include <cstring>

#include "host/log.h"
#include "platform/data/dataset_handle.h"
#include "platform/library/librefs.h"

namespace qor::platform {
namespace {

// Splits statement text into upper-cased words with their raw values, opens an input data set from
// a one- or two-part name, and renders a format as text. The functions share no state and can be
// called in any order. An open goes from splitting and upper-casing the name, through the name
// check, to the request block. The caller's libref and member strings are set only after the open
// has succeeded.
std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::vector<StatementWord> statement_words(const std::string& text, int skip) {
  std::vector<std::string> raw;
  std::size_t i = 0;
  while (i < text.size()) {
    if (is_blank(text[i])) {
      ++i;
      continue;
    }
    if (text[i] == '=') {
      raw.push_back("=");
      ++i;
      continue;
    }
    std::size_t j = i;
    char quote = 0;
    // Inside quotes, blanks and = do not end a word, so LABEL='a = b' gives three raw words, the
    // last with its quotes kept.
    while (j < text.size() && (quote || (!is_blank(text[j]) && text[j] != '='))) {
      if (quote && text[j] == quote) quote = 0;
      else if (!quote && (text[j] == '\'' || text[j] == '"')) quote = text[j];
      ++j;
    }
    raw.push_back(text.substr(i, j - i));
    i = j;
  }
  std::vector<StatementWord> words;
  for (std::size_t k = static_cast<std::size_t>(skip); k < raw.size(); ++k) {
    StatementWord w;
    w.name = upper(raw[k]);
    // This branch needs a word after the =. A trailing "A =" falls to the next one, which sets
    // has_value but leaves the value empty.
    if (k + 2 < raw.size() && raw[k + 1] == "=") {
      w.value = raw[k + 2];
      w.has_value = true;
      k += 2;
    } else if (k + 1 < raw.size() && raw[k + 1] == "=") {
      w.has_value = true;
      k += 1;
    }
    words.push_back(std::move(w));
  }
  return words;
}

int open_procedure_input(const std::string& proc, const std::string& name, XODS** handle,
                         std::string* libref, std::string* member) {
  std::string lib = "WORK", mem = name;
  std::size_t dot = name.find('.');
  if (dot != std::string::npos) {
    lib = name.substr(0, dot);
    mem = name.substr(dot + 1);
  }
  lib = upper(lib);
  mem = upper(mem);
  if (!is_valid_name(lib, 8) || !is_valid_name(mem, kXoNameMax)) {
    xpmlog(203, 55, name.c_str());
    return 1;
  }
  XOOPENREQ req;
  std::memset(&req, 0, sizeof req);
  std::memset(req.libref, ' ', sizeof req.libref);
  std::memcpy(req.libref, lib.data(), lib.size());
  std::memcpy(req.member, mem.data(), mem.size());
  req.member_length = static_cast<int>(mem.size());
  req.mode = kXoModeInput;
  int rc = xoopen(handle, &req);
  if (rc != 0) {
    data::report_status(rc);
    xpmlog(203, 50, proc.c_str(), lib.c_str(), mem.c_str());
    return 1;
  }
  *libref = lib;
  *member = mem;
  return 0;
}

std::string format_attribute_text(const std::string& name, int width, int decimals) {
  // Either part is enough: an empty name with width 8 and 2 decimals gives 8.2, and DATE with
  // width 0 gives DATE.
  if (name.empty() && width <= 0) return "";
  std::string s = name;
  if (width > 0) s += std::to_string(width);
  s += ".";
  if (decimals > 0) s += std::to_string(decimals);
  return s;
}

}  // namespace qor::platform
