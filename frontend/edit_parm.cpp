// The launcher fills of the editor parameter block (see edit_parm.h).
#include "frontend/edit_parm.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace qor {
namespace {

// Any negative length reads up to the terminating zero. Zero or more is taken as an exact count,
// so trailing blanks stay part of the text.
std::string text_of(const char* text, int length) {
  if (!text) return {};
  return length < 0 ? std::string(text) : std::string(text, length);
}

// A fixed field: the text cut to the field and blank padded, upper case when asked.
template <std::size_t N>
void put_field(char (&field)[N], const std::string& text, bool upper = false) {
  // The blanks go in first, so a short text needs no padding step of its own. A text that fills
  // the field leaves no terminating zero, so readers must go by the field's size.
  std::memset(field, ' ', N);
  std::size_t n = std::min(text.size(), N);
  for (std::size_t i = 0; i < n; ++i)
    field[i] =
        upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(text[i]))) : text[i];
}

// A counted name: the text cut to its room; the rest of the field stays as it is.
template <class Counted>
void put_counted(Counted* name, const std::string& text) {
  std::size_t n = std::min(text.size(), sizeof name->text);
  std::memcpy(name->text, text.data(), n);
  // The length is the count after the cut, so it never points past the characters stored.
  name->length = static_cast<std::int16_t>(n);
}

// Must run before any other fill: it wipes the whole block, which leaves the pointers null, the
// counted names empty and the window size zero.
void start(EDITPARM* parm, char mode) {
  std::memset(parm, 0, sizeof *parm);
  parm->marker = 'S';
  parm->mode = mode;
}

bool editor_mode(char mode) { return mode == 'B' || mode == 'N' || mode == 'E'; }

// Splits at every dot and keeps empty levels: "A..B" gives "A", "" and "B", and an empty name
// gives one empty level. The callers must therefore test the parts themselves.
std::vector<std::string> levels(const std::string& name) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    std::size_t dot = name.find('.', from);
    parts.push_back(name.substr(from, dot == std::string::npos ? dot : dot - from));
    if (dot == std::string::npos) return parts;
    from = dot + 1;
  }
}

}  // namespace

void fill_cmpedit_parm(EDITPARM* parm, char mode, const char* library, int library_len,
                       const char* catalog, int catalog_len, const char* entry, int entry_len,
                       const char* member_type, int member_type_len) {
  start(parm, mode);
  put_field(parm->libname, text_of(library, library_len), true);
  put_counted(&parm->catname, text_of(catalog, catalog_len));
  put_counted(&parm->entname, text_of(entry, entry_len));
  put_field(parm->memtype, text_of(member_type, member_type_len), true);
  // The title is exactly 21 characters and fills awstitle to its last place.
  put_field(parm->awstitle, "MDLEDIT: awsttl title");
  put_field(parm->helplib, "QORHELP ");
  put_counted(&parm->helpcat, "WNV     ");  // length 8, as this launcher has always given it
  put_counted(&parm->helpent, "TEXTEDIT");
  put_field(parm->helptype, "CBT     ");
}

int fill_rsotrne_parm(EDITPARM* parm, const char* action, int action_len, const char* env_library,
                      int env_library_len, const char* env_catalog, int env_catalog_len,
                      const std::function<bool(const char* name, int length)>& name_taken) {
  std::string name = text_of(action, action_len);
  start(parm, name.empty() ? 'N' : 'E');
  put_field(parm->libname, text_of(env_library, env_library_len));
  put_counted(&parm->catname, text_of(env_catalog, env_catalog_len));
  // A given action name skips the search. Otherwise the lowest free number wins: with Method1 and
  // Method2 taken, the third pass yields "Method3".
  for (int n = 1; name.empty() && n <= 999; ++n) {
    char candidate[16];
    int length = std::snprintf(candidate, sizeof candidate, "Method%i", n);
    if (!name_taken(candidate, length)) name.assign(candidate, length);
  }
  if (name.empty()) return 1;
  put_counted(&parm->objname, name);
  return 0;
}

int fill_actedit_parm(EDITPARM* parm, char mode, const char* name, int name_len) {
  start(parm, mode);
  // The block is already cleared here, so after a 1 it holds just the marker and the refused mode.
  if (!editor_mode(mode)) return 1;
  std::string text = text_of(name, name_len);
  // Writes the text directly because put_counted would leave zeros behind the name. "Calc" gets
  // 252 blanks after it, while the length stays 4.
  put_field(parm->objname.text, text);
  parm->objname.length = static_cast<std::int16_t>(std::min<std::size_t>(text.size(), 256));
  return 0;
}

int fill_actedvr_parm(EDITPARM* parm, char mode, const char* entry_name, int entry_name_len) {
  start(parm, mode);
  if (!editor_mode(mode)) return 1;
  std::vector<std::string> parts = levels(text_of(entry_name, entry_name_len));
  // The level count and the empty levels are tested before any name is stored, so a refused name
  // leaves no partly filled entry.
  if (parts.size() < 3 || parts.size() > 4) return 1;
  for (const std::string& part : parts)
    if (part.empty()) return 1;
  put_field(parm->libname, parts[0]);
  put_counted(&parm->catname, parts[1]);
  put_counted(&parm->entname, parts[2]);
  put_field(parm->memtype, parts.size() == 4 ? parts[3] : "RISK24");
  return 0;
}

}  // namespace qor
