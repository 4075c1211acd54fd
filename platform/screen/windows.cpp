// Windows as the screen services keep them (title, flags, panes, menu item states, key
// definitions, size), and the catalog-entry commands of the frame manager (fmabedt): 6014
// shows a SOURCE entry read-only, 6037 lists a catalog's entries; the backend shows them.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/log.h"
#include "host/screen.h"
#include "platform/screen/form.h"
#include "platform/screen/screen.h"

namespace qor {

// Holds the state of each window in a registry that owns it, created by yurgwnd and freed by
// xufrwnd. The setters check the handle against that registry before they store anything, and the
// functions in platform::screen read the state back. fmabedt stands apart: it opens a catalog,
// collects either its directory or the lines of one entry, and passes them to the current screen.
struct XUWINDOW {
  std::string title;
  std::string parent;
  unsigned flags = 0;
  int panes = 0;
  int row = 0, column = 0, rows = 0, columns = 0;
  std::string keys;
  std::string menu;  // LIB.CAT.ENTRY of its menu table
  // Item number to state, handed to menu_items each time the menu is read, so a new state counts
  // from the next reading.
  std::map<int, int> items;
  std::string help;  // LIB.CAT.ENTRY.TYPE of its help entry, then its qualifier in [ ]
};

namespace {

using platform::screen::format_message;
using platform::screen::kScreenMessageSet;

std::map<XUWINDOW*, std::unique_ptr<XUWINDOW>>& windows() {
  static std::map<XUWINDOW*, std::unique_ptr<XUWINDOW>> w;
  return w;
}

// Looks the address up without following it, so a handle that has been freed can be refused. The
// title, size and help readers below test only for null and need a valid window.
bool live(XUWINDOW* w) { return w && windows().count(w) > 0; }

}  // namespace

namespace platform::screen {
std::string window_title(const XUWINDOW* window) { return window ? window->title : std::string(); }
int window_rows(const XUWINDOW* window) { return window ? window->rows : 0; }
std::string window_help(const XUWINDOW* window) { return window ? window->help : std::string(); }
bool window_menu(const XUWINDOW* window, std::vector<MenuItem>* out) {
  // The cast only serves the lookup, whose key type is not const; the window is not changed.
  return window && live(const_cast<XUWINDOW*>(window)) && !window->menu.empty() &&
         menu_items(window->menu, window->items, out);
}
}  // namespace platform::screen

XUWINDOW* yurgwnd(FMCOM*, const char* title, unsigned flags, const char* parent) {
  auto w = std::make_unique<XUWINDOW>();
  w->title = title ? title : "";
  w->flags = flags;
  w->parent = parent ? parent : "";
  if (platform::screen::Screen* s = platform::screen::current()) {
    // A new window starts with the size of the whole screen, or 0 by 0 when there is no screen,
    // until xuszwnd sets another.
    w->rows = s->rows();
    w->columns = s->columns();
  }
  XUWINDOW* p = w.get();
  windows()[p] = std::move(w);
  return p;
}

// Returns the new pane's number, counting from 1 in each window. The corners are checked but not
// kept; equal edges are allowed and make a pane one row or column wide.
int xugtpan(XUWINDOW* window, int top, int left, int bottom, int right) {
  if (!live(window) || top < 1 || left < 1 || bottom < top || right < left) return -1;
  return ++window->panes;
}

int xuszwnd(XUWINDOW* window, int row, int column, int rows, int columns) {
  if (!live(window) || rows < 0 || columns < 0) return -1;
  window->row = row, window->column = column, window->rows = rows, window->columns = columns;
  return 0;
}

// Both pointers must be valid; without a screen the size is 0 by 0.
void xuscrsz(int* rows, int* columns) {
  platform::screen::Screen* screen = platform::screen::current();
  *rows = screen ? screen->rows() : 0;
  *columns = screen ? screen->columns() : 0;
}

int xufrwnd(XUWINDOW* window) { return windows().erase(window) ? 0 : -1; }

int xuupwnd(XUWINDOW* window, unsigned set_flags, const char* title) {
  if (!live(window)) return -1;
  // Flags are only added here, never cleared. A null title keeps the old one, whereas a null name
  // in yurldky empties the keys.
  window->flags |= set_flags;
  if (title) window->title = title;
  return 0;
}

int yurldky(XUWINDOW* window, const char* keys_name, XLHANDLE*) {
  if (!live(window)) return -1;
  window->keys = keys_name ? keys_name : "";
  return 0;
}

int yugritm(XUWINDOW* window, int item, int state) {
  if (!live(window)) return -1;
  window->items[item] = state;
  return 0;
}

int xusmenu(XUWINDOW* window, const char* library, const char* catalog, const char* entry) {
  if (!live(window)) return -1;
  std::string name = platform::screen::name_of(library, 8) + "." +
                     platform::screen::name_of(catalog, 32) + "." +
                     platform::screen::name_of(entry, 32);
  std::vector<platform::screen::MenuItem> items;
  // The menu is read once just to see that it can be; the items are dropped. The name is stored
  // only after that, so a failed call leaves the earlier menu in place.
  if (!platform::screen::menu_items(name, {}, &items)) return -1;
  window->menu = name;
  return 0;
}

int xushelp(XUWINDOW* window, const char* library, const char* catalog, int catalog_len,
            const char* entry, int entry_len, const char* qualifier, const char* type) {
  if (!live(window)) return -1;
  // Takes at most n bytes, held between 0 and 32, stops at a null and drops trailing blanks:
  // "MENUS   " with length 8 gives "MENUS". A negative length counts as 0 and gives an empty name.
  auto counted = [](const char* t, int n) {
    std::string s(t ? t : "", t ? strnlen(t, static_cast<std::size_t>(std::clamp(n, 0, 32))) : 0);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  std::string qual(qualifier ? qualifier : "", qualifier ? strnlen(qualifier, 8) : 0);
  // The qualifier always fills eight places: "ab" is stored with six blanks after it, and a null
  // one as eight blanks.
  qual.resize(8, ' ');
  window->help = platform::screen::name_of(library, 8) + "." + counted(catalog, catalog_len) +
                 "." + counted(entry, entry_len) + "." + platform::screen::name_of(type, 8) +
                 " [" + qual + "]";
  return 0;
}

// Returns 0 for a type in the table and 1 for another.
int xletinf(const char* entry_type) {
  static const char* const kKnown[] = {"SOURCE", "FRAME", "CBT",  "HLP",     "HELP", "QAX",
                                       "KEYS",   "SLIST", "LIST", "PROGRAM", "LOG",  "OUTPUT"};
  std::string t = platform::screen::name_of(entry_type, 8);
  for (const char* k : kKnown)
    if (t == k) return 0;
  return 1;
}

// Returns 0 when something was shown, 1 when the request could not be met and -1 without a screen.
// message may be null, else it needs kFmMessageLength + 1 bytes; it is emptied first, so no old
// text remains.
int fmabedt(const char* library, const char* catalog, int code, XUWINDOW*, FMCOM* fm,
            char* message) {
  platform::screen::Screen* screen = platform::screen::current();
  if (message) message[0] = 0;
  if (!screen) return -1;
  std::string lib = platform::screen::name_of(library, 8),
              cat = platform::screen::name_of(catalog, 32);
  XLHANDLE* h = nullptr;
  if (xlopen(library, catalog, -1, kXlInput, &h) != 0) {
    if (message)
      format_message(message, kFmMessageLength + 1, kScreenMessageSet, 141, lib.c_str(),
                     cat.c_str());
    return 1;
  }
  std::vector<std::string> lines;
  std::string shown = lib + "." + cat;
  int rc = 0;
  if (code == kCmdDir) {
    XLDIR* dir = nullptr;
    XLENTRY e;
    if (xldopen(h, nullptr, &dir) == 0) {
      while (xldread(dir, &e) == 0) {
        char line[400];
        // The padding sets up columns: the description starts after 32 + 1 + 8 + 1 = 42
        // characters. With an empty description the line ends in blanks, which are trimmed below.
        std::snprintf(line, sizeof line, "%-32s %-8s %s", e.name, e.type, e.description);
        std::string l = line;
        while (!l.empty() && l.back() == ' ') l.pop_back();
        lines.push_back(l);
      }
      xldclos(dir);
    }
  } else if (code == kCmdBrowse) {
    char l[9], c[33], entry[33], type[9];
    int levels = fm ? fmcmprs(fm->command.operands, -1, l, c, entry, type) : 0;
    // Without fm the arrays are not filled, so levels is tested first and entry is then not read.
    if (levels < 1 || !entry[0]) {
      if (message) format_message(message, kFmMessageLength + 1, 150, 88);
      rc = 1;
    } else {
      if (!type[0]) std::strcpy(type, "SOURCE");
      XLMEMBER* m = nullptr;
      // The type is tested before the open, so an entry of another type is not opened and there is
      // nothing to close on this path.
      if (platform::screen::upper(type) != "SOURCE" ||
          xlmopen(h, entry, -1, type, kXlInput, nullptr, &m) != 0) {
        if (message) format_message(message, kFmMessageLength + 1, 146, 324, entry, type);
        rc = 1;
      } else {
        std::vector<char> buf(65536);
        int len = 0;
        while (xlmgetl(m, buf.data(), static_cast<int>(buf.size()), &len) == 0)
          lines.emplace_back(buf.data());
        (void)xlmclos(m, 0);  // only read: nothing to keep
        shown += std::string(".") + entry + "." + type;
      }
    }
  } else {
    // Another code returns 1 with the message left empty.
    rc = 1;
  }
  xlclose(h);
  // The screen is called only after the catalog is closed, and not at all on failure, so what was
  // shown before stays.
  if (rc == 0) screen->show(shown, lines);
  return rc;
}

}  // namespace qor
