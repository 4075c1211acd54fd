// The forms of the dialogs the editors share, as tables for the form engine: the message
// dialog (MSGDLG), the catalog save and open dialogs (MODSAVE, MODOPEN), the file dialog
// (FILE), the print options (PRINTOPTS), the help program (RISKHELP) and the action editor's
// save and open dialogs (ACTSAVE, ACTOPEN); and the registry
// through which later dialogs add their own tables.
#include <fnmatch.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "host/library.h"
#include "platform/screen/form.h"

#ifndef QOR_HELP_DIR
#define QOR_HELP_DIR "docs/help"
#endif

namespace qor::platform::screen {
namespace {

constexpr int kWrapColumns = 70;  // message lines longer than this are wrapped at blanks
constexpr int kHelpRows = 14;     // the help page's rows shown at once
constexpr int kListRows = 6;      // the rows of an entry or file list shown at once
constexpr int kMessageRows = 12;  // more message lines than this scroll in a list

// Button and label texts (message set 231).
enum Text {
  kOk = 160,
  kCancel = 161,
  kSave = 162,
  kOpen = 163,
  kClose = 164,
  kLibrary = 170,
  kCatalog = 171,
  kEntry = 172,
  kType = 173,
  kDescription = 174,
  kInterval = 175,
  kEntries = 176,
  kFile = 177,
  kFiles = 178,
  kObject = 179,
  kAppend = 180,
  kNo = 181,
  kYes = 182,
  kHelpTitle = 183,
  kSaveTitle = 184,
  kOpenTitle = 185,
  kFileTitle = 186,
  kPrintTitle = 187,
};

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  std::size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

std::string text_item(const SLIST* list, const char* name) {
  char buf[1024];
  buf[0] = 0;
  int at = slsrchn(list, name, -1);
  if (at <= 0) return {};
  slstrng(list, at, buf, sizeof buf);
  return buf;
}

bool has_item(const SLIST* list, const char* name) { return slsrchn(list, name, -1) > 0; }

// The texts of the items of a sublist item (in order).
std::vector<std::string> sublist_texts(const SLIST* list, const char* name) {
  std::vector<std::string> out;
  int id = 0;
  if (slgnl(list, name, -1, &id) != 0 || id == 0) return out;
  const SLIST* sub = slistp(nullptr, id);
  int n = slnitm(sub);
  for (int i = 1; i <= n; ++i) {
    char buf[1024];
    buf[0] = 0;
    slstrng(sub, i, buf, sizeof buf);
    out.emplace_back(buf);
  }
  return out;
}

// A line cut at blanks into lines of at most `columns` characters (a longer word is cut).
void wrap_into(const std::string& line, int columns, std::vector<std::string>* out) {
  std::wstring rest = to_wide(line);
  while (static_cast<int>(rest.size()) > columns) {
    std::size_t cut = rest.rfind(L' ', columns);
    if (cut == std::wstring::npos || cut == 0) cut = columns;
    out->push_back(to_utf8(rest.substr(0, cut)));
    rest = rest.substr(cut);
    if (!rest.empty() && rest[0] == L' ') rest.erase(0, 1);
  }
  out->push_back(to_utf8(rest));
}

Field text_field(const char* item, int label, int width, bool read_only = false) {
  Field f;
  f.item = item;
  f.label = screen_text(label);
  f.width = width;
  f.read_only = read_only;
  return f;
}

// A list of rows to pick from; the row picked fills the field of the same item.
Field pick_list(const char* item, int label, std::vector<TableRow> rows) {
  Field f;
  f.kind = FieldKind::Table;
  f.item = item;
  f.label = screen_text(label);
  f.height = kListRows;
  f.rows = std::move(rows);
  return f;
}

// MSGDLG: MSGLIST (the message lines), PBLIST (the button labels, at most four), WNAME (the
// title, one blank for none), WTYPE. Only RC is answered: the number of the button chosen.
bool message_form(const SLIST* args, FormLayout* out) {
  out->title = trimmed(text_item(args, "WNAME"));
  for (const std::string& m : sublist_texts(args, "MSGLIST"))
    for (const std::string& l : message_lines(m)) wrap_into(l, kWrapColumns, &out->lines);
  for (const std::string& b : sublist_texts(args, "PBLIST")) {
    if (out->buttons.size() == 4) break;
    out->buttons.push_back(trimmed(b));
  }
  if (out->lines.size() > kMessageRows) {  // a long list of messages scrolls (Tab, then Up/Down)
    Field rows;
    rows.kind = FieldKind::Table;
    rows.height = kMessageRows;
    for (std::string& l : out->lines) rows.rows.push_back({std::move(l), ""});
    out->lines.clear();
    out->fields.push_back(std::move(rows));
  }
  out->start_on_buttons = true;
  out->write_back = false;
  return true;
}

// ACTSAVE, ACTOPEN: the name of an action (ACTION), with the names of the catalog's actions
// (the sublist ACTNAMES) to pick from.
bool action_form(int title, int button, const SLIST* args, FormLayout* out) {
  out->title = screen_text(title);
  std::vector<TableRow> names;
  for (const std::string& n : sublist_texts(args, "ACTNAMES"))
    if (!trimmed(n).empty()) names.push_back({trimmed(n), trimmed(n)});
  out->fields = {text_field("ACTION", kEntry, 32), pick_list("ACTION", kEntries, names)};
  out->buttons = {screen_text(button), screen_text(kCancel)};
  out->button_rc = {1, -1};
  return true;
}

// MODSAVE: the library, catalog and entry to save under and the description (and the interval
// when the editor passes one); the member type is shown.
bool save_form(const SLIST* args, FormLayout* out) {
  out->title = screen_text(kSaveTitle);
  out->fields = {text_field("LIBN", kLibrary, 8), text_field("MEMN", kCatalog, 32),
                 text_field("OBJN", kEntry, 32), text_field("TYPN", kType, 8, true),
                 text_field("DESC", kDescription, 40)};
  if (has_item(args, "INTV")) out->fields.push_back(text_field("INTV", kInterval, 32));
  out->buttons = {screen_text(kSave), screen_text(kCancel)};
  out->button_rc = {1, -1};
  return true;
}

// The entries of one type in a catalog, each "NAME  description", picking the name.
std::vector<TableRow> catalog_entries(const std::string& lib, const std::string& cat,
                                      const std::string& type) {
  std::vector<TableRow> rows;
  XLHANDLE* h = nullptr;
  if (lib.empty() || cat.empty() || xlopen(lib.c_str(), cat.c_str(), -1, kXlInput, &h) != 0)
    return rows;
  XLDIR* dir = nullptr;
  if (xldopen(h, type.empty() ? nullptr : type.c_str(), &dir) == 0) {
    XLENTRY e;
    while (xldread(dir, &e) == 0) {
      std::string name = trimmed(e.name);
      std::string shown = name;
      shown.resize(std::max<std::size_t>(shown.size() + 1, 33), ' ');
      rows.push_back({trimmed(shown + trimmed(e.description)), name});
    }
    xldclos(dir);
  }
  xlclose(h);
  return rows;
}

// MODOPEN: the library, catalog and entry to open, with the entries of the member type in the
// catalog the fields name to pick from.
bool open_form(const SLIST* args, FormLayout* out) {
  out->title = screen_text(kOpenTitle);
  out->fields = {text_field("LIBN", kLibrary, 8), text_field("MEMN", kCatalog, 32),
                 text_field("OBJN", kEntry, 32), text_field("TYPN", kType, 8, true)};
  Field entries =
      pick_list("OBJN", kEntries,
                catalog_entries(trimmed(text_item(args, "LIBN")), trimmed(text_item(args, "MEMN")),
                                trimmed(text_item(args, "TYPN"))));
  entries.refresh = [](const Form& f) {  // another library or catalog typed: its entries
    return catalog_entries(trimmed(f.value("LIBN")), trimmed(f.value("MEMN")),
                           trimmed(f.value("TYPN")));
  };
  out->fields.push_back(std::move(entries));
  out->buttons = {screen_text(kOpen), screen_text(kCancel)};
  out->button_rc = {1, -1};
  return true;
}

// FILE: the path, with the files of the working directory that pass the filters (FILTER
// items such as "*.txt"; none: every file) to pick from.
bool file_form(const SLIST* args, FormLayout* out) {
  out->title = screen_text(kFileTitle);
  std::vector<std::string> filters;
  int n = slnitm(args);
  for (int i = 1; i <= n; ++i) {
    char name[64];
    name[0] = 0;
    slitmn(args, i, name, sizeof name);
    if (upper(name) != "FILTER") continue;
    char buf[256];
    slstrng(args, i, buf, sizeof buf);
    if (!trimmed(buf).empty()) filters.push_back(trimmed(buf));
  }
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(".", ec)) {
    if (!e.is_regular_file(ec)) continue;
    std::string name = e.path().filename().string();
    bool pass = filters.empty();
    for (const std::string& f : filters)
      if (fnmatch(f.c_str(), name.c_str(), 0) == 0) pass = true;
    if (pass) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  std::vector<TableRow> rows;
  for (const std::string& name : names) rows.push_back({name, name});
  out->fields = {text_field("PATH", kFile, 48), pick_list("PATH", kFiles, rows)};
  out->buttons = {screen_text(kOk), screen_text(kCancel)};
  out->button_rc = {1, -1};
  return true;
}

// PRINTOPTS: the printed object and type, the print file and whether a print is appended.
bool print_form(const SLIST*, FormLayout* out) {
  out->title = screen_text(kPrintTitle);
  Field append;
  append.item = "APPEND";
  append.label = screen_text(kAppend);
  append.kind = FieldKind::Choice;
  append.width = 8;
  append.choices = {{screen_text(kNo), "0"}, {screen_text(kYes), "1"}};
  out->fields = {text_field("OBJECT", kObject, 32), text_field("TYPE", kType, 8),
                 text_field("FILE", kFile, 48), append};
  out->buttons = {screen_text(kOk), screen_text(kCancel)};
  out->button_rc = {1, -1};
  return true;
}

std::string help_directory() {
  if (const char* env = std::getenv("QOR_HELP_PATH"); env && *env) return env;
  return QOR_HELP_DIR;
}

// RISKHELP: the help page of TOPIC (docs/help/TOPIC.txt). Close answers 0; a topic without a
// page shows 231/156 and answers 1.
bool help_form(const SLIST* args, FormLayout* out) {
  std::string topic = upper(trimmed(text_item(args, "TOPIC")));
  bool valid = !topic.empty() && topic.size() <= 32;
  for (char c : topic)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') valid = false;
  out->title = screen_text(kHelpTitle) + " " + topic;
  out->buttons = {screen_text(kClose)};
  out->write_back = false;
  std::ifstream in;
  if (valid) in.open(help_directory() + "/" + topic + ".txt");
  if (!in.is_open()) {
    char m[512];
    format_message(m, sizeof m, kScreenMessageSet, 156, topic.c_str());
    out->lines.push_back(m);
    out->button_rc = {1};
    return true;
  }
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  *out = page_form(out->title, lines, kHelpRows);
  return true;
}

}  // namespace

FormLayout page_form(const std::string& title, const std::vector<std::string>& lines, int rows) {
  FormLayout layout;
  layout.title = title;
  Field page;
  page.kind = FieldKind::Table;
  page.height = std::max(1, rows);
  for (const std::string& line : lines) {
    std::vector<std::string> wrapped;
    wrap_into(line, kWrapColumns, &wrapped);
    for (std::string& w : wrapped) page.rows.push_back({std::move(w), ""});
  }
  layout.fields.push_back(std::move(page));
  layout.buttons = {screen_text(kClose)};
  layout.button_rc = {0};
  layout.write_back = false;
  return layout;
}

namespace {

struct Forms {
  std::mutex mu;
  std::map<std::string, FormBuilder> by_entry;
  Forms() {
    by_entry["MSGDLG"] = message_form;
    by_entry["MODSAVE"] = save_form;
    by_entry["MODOPEN"] = open_form;
    by_entry["ACTSAVE"] = [](const SLIST* a, FormLayout* f) {
      return action_form(kSaveTitle, kSave, a, f);
    };
    by_entry["ACTOPEN"] = [](const SLIST* a, FormLayout* f) {
      return action_form(kOpenTitle, kOpen, a, f);
    };
    by_entry["FILE"] = file_form;
    by_entry["PRINTOPTS"] = print_form;
    by_entry["RISKHELP"] = help_form;
  }
};

Forms& forms() {
  static Forms f;
  return f;
}

}  // namespace

void register_form(const std::string& entry, FormBuilder builder) {
  Forms& f = forms();
  std::lock_guard lk(f.mu);
  f.by_entry[upper(entry)] = std::move(builder);
}

bool form_for(const std::string& name, const SLIST* args, FormLayout* out) {
  FormBuilder b;
  {
    Forms& f = forms();
    std::lock_guard lk(f.mu);
    auto it = f.by_entry.find(entry_part(upper(name)));
    if (it == f.by_entry.end()) return false;
    b = it->second;
  }
  *out = FormLayout{};
  return b(args, out);
}

}  // namespace qor::platform::screen
