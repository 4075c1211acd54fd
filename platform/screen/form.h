// The form engine of the screen services: a dialog drawn from a table (title, text lines,
// fields bound to named items of the dialog's argument list, buttons), driven by keys and
// written back into the list. It knows no terminal: the terminal backend draws what render()
// gives and feeds it keys, and tests feed it keys directly. Every terminal dialog is a form.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/lists.h"
#include "platform/screen/screen.h"

namespace qor::platform::screen {

enum class FieldKind {
  Text,    // free text
  Number,  // a number: only the characters of a number are taken
  Choice,  // one value of a list (Left, Right and Space step through it)
  Table,   // read-only rows; Up and Down pick one, which sets the field's item (a table
           // without an item is a page: the keys scroll it)
};

struct TableRow {
  std::string shown;  // what the row shows
  std::string value;  // what picking it puts into the item (empty: the row cannot be picked)
};

class Form;

struct Field {
  std::string item;   // the list item the field edits (a table: the item a picked row sets)
  std::string label;  // shown before the value (a table: above the rows)
  int width = 20;     // columns of the value
  FieldKind kind = FieldKind::Text;
  std::vector<TableRow> choices;  // Choice: what each choice shows and the value it gives
  std::vector<TableRow> rows;     // Table
  int height = 8;                 // Table: the rows shown at once
  bool read_only = false;         // shown, never changed nor written back
  // Table: the rows anew from the form's values, each time the list gets the focus.
  std::function<std::vector<TableRow>(const Form&)> refresh;
};

struct FormLayout {
  std::string title;
  std::vector<std::string> lines;  // text above the fields
  std::vector<Field> fields;
  std::vector<std::string> buttons;  // at most four; button i (from 1) answers button_rc[i-1]
  std::vector<int> button_rc;        // empty: 1, 2, 3, 4
  int first_button = 0;              // the button Enter on a field chooses
  bool start_on_buttons = false;     // the focus starts on first_button (else on the first field)
  bool write_back = true;            // false: only RC is answered (a message or a help page)
};

enum class Key {
  Char,
  Enter,
  Escape,
  Tab,
  BackTab,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  Backspace,
  Delete,
  PageUp,
  PageDown
};
struct KeyEvent {
  Key key = Key::Char;
  wchar_t ch = 0;  // Char
};

// What a form shows: its lines (all of one width), the cells shown highlighted and the cursor.
struct FormView {
  std::vector<std::wstring> lines;
  struct Span {
    int row, column, length;
  };
  std::vector<Span> highlight;
  std::vector<Span> dim;  // shown dimmed (an unavailable menu item)
  int cursor_row = 0, cursor_column = 0;
};

class Form {
 public:
  // Takes the fields' first values from the items of args (when given).
  Form(FormLayout layout, const SLIST* args);
  // Handles one key; true once the form is finished (a button chosen or Esc).
  bool key(const KeyEvent& k);
  bool done() const { return done_; }
  // The answer: RC and, unless cancelled (-1) or a form without write-back, each field's item.
  Answer answer() const;
  // The form's box at most max_width columns wide (at least the title's and buttons' width).
  FormView render(int max_width) const;
  // The value a field holds now (UTF-8).
  std::string value(const std::string& item) const;
  // A problem found when a button was chosen (numbered message text; empty when none).
  const std::string& problem() const { return problem_; }

 private:
  struct State {
    std::wstring text;  // Text, Number, Choice
    int cursor = 0;     // Text, Number: the column; Table: the row picked; Choice: the choice
    int top = 0;        // Table: the first row shown; Text: the first column shown
  };
  int focusables() const;
  bool is_button(int focus) const { return focus >= static_cast<int>(order_.size()); }
  void finish(int button);
  void edit_key(const Field& f, State& s, const KeyEvent& k);
  void pick(const Field& f, State& s, int row);
  void focus_moved();
  bool handle(const KeyEvent& k);
  int field_of_item(const std::string& item) const;

  FormLayout layout_;
  std::vector<State> states_;
  std::vector<int> order_;  // the fields that take the focus, in order
  int focus_ = 0;           // into order_, then the buttons
  bool done_ = false;
  int rc_ = -1;
  std::string problem_;
};

// Runs a form on keys given in order until it is finished (keys left over are not used); the
// answer, RC -1 when the keys ran out first.
Answer run_form_keys(Form& form, const std::vector<KeyEvent>& keys);

// Keys from a text: each character types itself, except the escapes <enter>, <esc>, <tab>,
// <btab>, <up>, <down>, <left>, <right>, <home>, <end>, <bs>, <del>, <pgup>, <pgdn>.
std::vector<KeyEvent> keys_of(const std::string& text);

// ---- Window menus ----
struct MenuItem {
  int code = 0;  // the command code the item gives
  std::string label;
  bool available = true;  // an unavailable item is shown dimmed and cannot be chosen
};
// The items of a window menu named LIB.CAT.ENTRY (or CAT.ENTRY), each available unless its
// state (set by the editor, by item code) is not 0; false when there is no such menu.
[[nodiscard]] bool menu_items(const std::string& menu, const std::map<int, int>& states,
                              std::vector<MenuItem>* out);

// A menu driven by keys: Up and Down (Page Up, Page Down, Home, End) move over the available
// items, Enter chooses, Esc (or F10 again) closes it without a choice.
class Menu {
 public:
  explicit Menu(std::vector<MenuItem> items);
  bool key(const KeyEvent& k);  // true once chosen or closed
  bool done() const { return done_; }
  int code() const { return code_; }  // the chosen item's code; 0 when closed
  int selected() const { return selected_; }
  // The menu's box with at most max_rows rows of items; the selected item highlighted.
  FormView render(int max_rows) const;

 private:
  void move(int from, int step);
  std::vector<MenuItem> items_;
  int selected_ = -1;
  mutable int top_ = 0;
  bool done_ = false;
  int code_ = 0;
};

// The items of a window's menu with the states the editor set (false: the window has none).
[[nodiscard]] bool window_menu(const XUWINDOW* window, std::vector<MenuItem>* out);

// A page: the lines under a title in a list that scrolls, `rows` of them at once (wrapped at
// the dialogs' width), and the button Close (RC 0).
FormLayout page_form(const std::string& title, const std::vector<std::string>& lines, int rows);

// ---- The dialogs' form tables ----
// Builds the form of a dialog from its argument list; false when the dialog has no form.
using FormBuilder = std::function<bool(const SLIST* args, FormLayout* out)>;
// Registers (or replaces) the form of a dialog entry (the entry part of LIB.CAT.ENTRY.TYPE).
void register_form(const std::string& entry, FormBuilder builder);
// The form of the entry named (LIB.CAT.ENTRY.TYPE or ENTRY) for this list; false when none.
[[nodiscard]] bool form_for(const std::string& name, const SLIST* args, FormLayout* out);

// Text in both forms (UTF-8 and wide); bytes that are not UTF-8 are kept as they are.
std::wstring to_wide(const std::string& s);
std::string to_utf8(const std::wstring& w);

// The text of message (set 231, number) without arguments.
std::string screen_text(int number);
// The lines of a message text: split at line breaks and at the two characters "%n".
std::vector<std::string> message_lines(const std::string& text);
// The labels of a button text: split at commas, each trimmed, at most four.
std::vector<std::string> button_labels(const std::string& text);

}  // namespace qor::platform::screen
