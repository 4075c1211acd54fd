// The screen the services run over, the registry of dialog and task entries, and the small
// helpers the services share (answers into argument lists, messages into the message line).
#include "platform/screen/screen.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/log.h"

namespace qor::platform::screen {
namespace {

// One mutex guards all three members, and each function below holds it only for its own lookup,
// store or swap. No handler or screen method is run under it by these functions.
struct State {
  std::mutex mu;
  std::unique_ptr<Screen> screen;
  std::map<std::string, DialogEntry> dialogs;
  std::map<std::string, DialogHandler> task_changes;
};

// Built on first use, so a registration made from another file's static initializer finds it ready
// whatever the initialization order.
State& state() {
  static State s;
  return s;
}

// The whole text must convert: "12.5" passes, "12x" and "12 " do not. Rely on *out only when the
// result is true, as a failed conversion writes it too.
bool numeric_text(const std::string& v, double* out) {
  if (v.empty()) return false;
  char* end = nullptr;
  *out = std::strtod(v.c_str(), &end);
  return *end == 0;
}

}  // namespace

// The pointer is borrowed: it outlives the lock, but a later install destroys the screen and
// exchange passes its ownership to the caller.
Screen* current() {
  std::lock_guard lk(state().mu);
  return state().screen.get();
}

// The assignment destroys the previous screen while the mutex is held, so a Screen destructor must
// not call back into functions that lock it.
void install(std::unique_ptr<Screen> screen) {
  std::lock_guard lk(state().mu);
  state().screen = std::move(screen);
}

std::unique_ptr<Screen> exchange(std::unique_ptr<Screen> screen) {
  std::lock_guard lk(state().mu);
  std::swap(state().screen, screen);
  return screen;
}

namespace {
// Shows nothing and has no commands: the screen of a task entry that runs unattended.
class UnattendedScreen : public Screen {
 public:
  const char* kind() const override { return "none"; }
  int rows() const override { return 0; }
  int columns() const override { return 0; }
  bool next_command(Command*) override { return false; }
  int run_dialog(const std::string&, SLIST*) override { return -1; }
  void show(const std::string&, const std::vector<std::string>&) override {}
  void start_task(int, const std::string&, SLIST*) override {}
};
}  // namespace

Screen& unattended_screen() {
  static UnattendedScreen s;
  return s;
}

void register_dialog(DialogEntry entry) {
  std::lock_guard lk(state().mu);
  std::string name = entry.name;
  state().dialogs[name] = std::move(entry);
}

// The pointer stays usable after the lock is released because entries are never erased and map
// nodes do not move; registering the same name again overwrites the entry it points to.
const DialogEntry* find_dialog(const std::string& name) {
  std::lock_guard lk(state().mu);
  auto it = state().dialogs.find(name);
  return it == state().dialogs.end() ? nullptr : &it->second;
}

void register_task_change(const std::string& name, DialogHandler handler) {
  std::lock_guard lk(state().mu);
  state().task_changes[name] = std::move(handler);
}

// Returns a copy, so the caller runs the handler without holding the lock.
DialogHandler task_change_handler(const std::string& name) {
  std::lock_guard lk(state().mu);
  auto it = state().task_changes.find(name);
  return it == state().task_changes.end() ? DialogHandler() : it->second;
}

// "A.B.MENU.X", "B.MENU.X" and "MENU.X" all give "MENU". An empty name still yields one empty
// part, so parts[0] exists.
std::string entry_part(const std::string& full_name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = full_name.find('.', start);
    parts.push_back(full_name.substr(start, dot == std::string::npos ? dot : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // LIB.CAT.ENTRY.TYPE, CAT.ENTRY.TYPE, ENTRY.TYPE, ENTRY
  if (parts.size() >= 4) return parts[2];
  if (parts.size() == 3) return parts[1];
  return parts[0];
}

// The type already in the list decides how a value is stored: "3.7" for an integer item is cut to
// 3, and text that does not convert for a numeric item goes to slsnc.
void apply_items(SLIST* list, const Answer& answer) {
  if (!list) return;
  for (const auto& [name, value] : answer.items) {
    int n = static_cast<int>(name.size());
    int at = slsrchn(list, name.c_str(), n);
    double number = 0;
    char type = at > 0 ? slityp(list, at) : 0;
    int len = static_cast<int>(value.size());
    if (at <= 0)
      // An insertion into a list it holds cannot fail.
      (void)slinsc(list, value.c_str(), len, name.c_str(), n, kSlAppend);
    else if (type == kSlNumber && numeric_text(value, &number))
      slsnd(list, name.c_str(), n, number);
    else if (type == kSlInteger && numeric_text(value, &number))
      slseti(list, at, static_cast<long>(number));
    else
      slsnc(list, name.c_str(), n, value.c_str(), len);
  }
}

std::string upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string name_of(const char* s, std::size_t max) {
  // strnlen stops at max, so a blank-padded field without a terminator is not read past its end.
  std::string t = s ? upper(std::string(s, strnlen(s, max))) : std::string();
  std::size_t b = t.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return t.substr(b, t.find_last_not_of(' ') - b + 1);
}

void copy_out(char* out, std::size_t room, const std::string& s) {
  if (!out || room == 0) return;
  // One byte is kept for the terminator: with room 4, "HELLO" becomes "HEL".
  std::size_t n = std::min(room - 1, s.size());
  std::memcpy(out, s.data(), n);
  out[n] = 0;
}

int format_message(char* buf, int room, int set, int number, ...) {
  char fmt[1024];
  if (wkread(set, number, fmt, sizeof fmt) < 0) {
    if (buf && room > 0) buf[0] = 0;
    return -1;
  }
  const char* body = fmt;
  // Drops a three-character prefix such as "%1z"; the length test comes first so that short texts
  // are left whole.
  if (std::strlen(fmt) >= 3 && fmt[0] == '%' && fmt[2] == 'z') body = fmt + 3;
  std::va_list ap;
  va_start(ap, number);
  int n = xvpsstr(buf, room, body, ap);
  va_end(ap);
  return n;
}

}  // namespace qor::platform::screen
