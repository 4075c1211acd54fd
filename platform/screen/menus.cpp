// The windows' menus (F10 on the terminal): the tables of the editors' menus, each item the
// command code it gives, and the menu driven by keys.
#include <algorithm>

#include "platform/screen/form.h"

namespace qor::platform::screen {
namespace {

// The code is both what Menu returns for a chosen item and the key by which menu_items looks up
// the item's state.
struct ItemRow {
  int code;
  int label;  // message number of set 231
};

// Items used by more than one menu, or named for readability, so that a code and its label stay
// paired in one place.
constexpr ItemRow kSave{3008, 162}, kSaveAs{9901, 201}, kOpen{9902, 202}, kCheck{6020, 203},
    kInclude{4005, 204}, kCopy{3007, 205}, kPrint{3045, 206}, kPrintOpts{6109, 207},
    kHelp{9920, 208}, kClose{3029, 164}, kCancel{3030, 161}, kEnd{3001, 211}, kVariables{9903, 212};

struct MenuTable {
  const char* name;  // CATALOG.ENTRY in library QORHELP
  std::vector<ItemRow> items;
};

// Built on the first call and shared afterwards. The order of the rows is the order in which the
// menu shows them.
const std::vector<MenuTable>& menus() {
  static const std::vector<MenuTable> kMenus = {
      // the compiled-subroutine editor
      {"RSKACT.BLDCMP",
       {kSave, kSaveAs, kOpen, kCheck, kInclude, kCopy, kPrint, kPrintOpts, kHelp, kClose, kCancel,
        kEnd}},
      // the action editor
      {"RSKACT.BLDACT",
       {kSave, kSaveAs, kOpen, kVariables, kCheck, kInclude, kPrint, kPrintOpts, kHelp, kClose,
        kCancel, kEnd}},
      // the model editor
      {"MODEL.BLDMOD",
       {kSave,       kSaveAs,     kOpen,       kVariables,  {9904, 213}, {9905, 214}, {9906, 215},
        {9907, 216}, {9908, 217}, {9909, 218}, {9910, 219}, {9911, 220}, {9912, 221}, {9913, 222},
        {9914, 223}, {9915, 224}, {9916, 225}, {9917, 226}, {9918, 227}, {9919, 228}, kCheck,
        kInclude,    kPrint,      kPrintOpts,  kHelp,       kClose,      kCancel,     kEnd}},
  };
  return kMenus;
}

}  // namespace

// Fills out with the menu's items. An item is unavailable only if states holds a nonzero value for
// its code; a missing code counts as available. An unknown menu returns false and leaves out
// untouched.
bool menu_items(const std::string& menu, const std::map<int, int>& states,
                std::vector<MenuItem>* out) {
  std::string name = upper(menu);
  // "qorhelp.model.bldmod" is first raised to upper case, then loses the 8 characters of the
  // library prefix and matches MODEL.BLDMOD.
  if (name.rfind("QORHELP.", 0) == 0) name = name.substr(8);
  for (const MenuTable& t : menus()) {
    if (name != t.name) continue;
    out->clear();
    for (const ItemRow& r : t.items) {
      auto st = states.find(r.code);
      out->push_back({r.code, screen_text(r.label), st == states.end() || st->second == 0});
    }
    return true;
  }
  return false;
}

// Scanning from -1 upwards selects the first available item, skipping unavailable ones at the top.
Menu::Menu(std::vector<MenuItem> items) : items_(std::move(items)) { move(-1, 1); }

// Moves the selection from `from` by `step` to the next available item (stays when none).
void Menu::move(int from, int step) {
  // Only the first jump has the full step; after it the scan goes on one by one. With 12 items and
  // item 10 selected, PageDown starts at 18, finds nothing and falls back to the last available
  // item.
  int n = static_cast<int>(items_.size());
  for (int i = from + step; i >= 0 && i<n; i += step> 0 ? 1 : -1) {
    if (items_[i].available) {
      selected_ = i;
      return;
    }
  }
  // The fallback passes a step of 1 or -1, so it cannot recurse a second time.
  if (step > 1 || step < -1) move(step > 0 ? n : -1, step > 0 ? -1 : 1);  // the last / first
}

bool Menu::key(const KeyEvent& k) {
  if (done_) return true;
  switch (k.key) {
    case Key::Up:
      move(selected_, -1);
      break;
    case Key::Down:
      move(selected_, 1);
      break;
    case Key::PageUp:
      move(selected_, -8);
      break;
    case Key::PageDown:
      move(selected_, 8);
      break;
    case Key::Home:
      move(-1, 1);
      break;
    case Key::End:
      move(static_cast<int>(items_.size()), -1);
      break;
    case Key::Escape:
      // Escape closes the menu without setting code_.
      done_ = true;
      break;
    case Key::Enter:
      // With nothing selected Enter is ignored and the menu stays open.
      if (selected_ >= 0) {
        code_ = items_[selected_].code;
        done_ = true;
      }
      break;
    default:
      break;
  }
  return done_;
}

FormView Menu::render(int max_rows) const {
  // The heading needs 6 columns around its text: "+- " before it, a blank, at least one dash and
  // the closing "+". Items need 4, for "| " and " |".
  int width = static_cast<int>(to_wide(screen_text(188)).size()) + 6;
  for (const MenuItem& i : items_)
    width = std::max(width, static_cast<int>(to_wide(i.label).size()) + 4);
  int n = static_cast<int>(items_.size());
  // Two of max_rows go to the borders, and at least one item row is kept.
  int rows = std::max(1, std::min(n, max_rows - 2));
  // Scrolls just far enough to show the selection: with 5 rows, top_ at 0 and item 7 selected,
  // top_ becomes 3.
  if (selected_ >= 0 && selected_ < top_) top_ = selected_;
  if (selected_ >= top_ + rows) top_ = selected_ - rows + 1;
  FormView v;
  std::wstring top = L"+- " + to_wide(screen_text(188)) + L" ";
  top.resize(width - 1, L'-');
  v.lines.push_back(top + L"+");
  for (int r = 0; r < rows && top_ + r < n; ++r) {
    const MenuItem& i = items_[top_ + r];
    std::wstring label = to_wide(i.label);
    label.resize(width - 4, L' ');
    v.lines.push_back(L"| " + label + L" |");
    int y = static_cast<int>(v.lines.size()) - 1;
    if (!i.available) v.dim.push_back({y, 2, width - 4});
    if (top_ + r == selected_) {
      // The highlight covers everything between the borders, while the dimming above leaves out
      // the blanks beside the label.
      v.highlight.push_back({y, 1, width - 2});
      v.cursor_row = y, v.cursor_column = 2;
    }
  }
  v.lines.push_back(L"+" + std::wstring(width - 2, L'-') + L"+");
  return v;
}

}  // namespace qor::platform::screen
