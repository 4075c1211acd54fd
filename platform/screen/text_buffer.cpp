// Text-editor buffers: a vector of lines with a line capacity, a modified flag, a read cursor
// and a browse flag, and the editor's own command set (xnepcmd), which is the same whichever
// backend shows the buffer. Nothing is ever cut: a line longer than the capacity is refused.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/log.h"
#include "host/screen.h"
#include "platform/screen/screen.h"

namespace qor {

// Keeps each text buffer as a list of lines in a registry that owns it; the raw pointer from
// xneinit is the handle for the other calls until xnequit. Reads, writes and file or catalog input
// work at one shared cursor, an index that may equal the line count, meaning the end. Additions go
// through insert_lines or a length check of their own, so a refused line leaves the buffer as it
// was. xnepcmd parses a typed command, applies it and answers with a message. The screen gets the
// addresses of the lines, the modified flag and the view, so those must stay valid while it shows
// the buffer.
struct XNEBUF {
  long options = 0;
  int capacity = 0;
  short record_setting = 0;
  std::vector<std::string> lines;
  std::size_t cursor = 0;  // the next read returns lines[cursor]; a write inserts there
  bool modified = false;
  bool browse = false;
  XUWINDOW* window = nullptr;
  bool shown = false;  // xnedspl showed it in its window
  long view = -1;      // the line (from 0) a command asked the window to show; -1 none
};

namespace {

using platform::screen::format_message;
using platform::screen::kScreenMessageSet;

// The map owns the buffers and is keyed by their own addresses, so a handle stays valid until
// xnequit erases its entry.
std::map<XNEBUF*, std::unique_ptr<XNEBUF>>& buffers() {
  static std::map<XNEBUF*, std::unique_ptr<XNEBUF>> b;
  return b;
}

// Hands the text to the screen, which shows it in its window (and, when interactive, edits it).
void show_on_screen(XNEBUF* buf) {
  if (platform::screen::Screen* s = platform::screen::current())
    s->show_text({platform::screen::window_title(buf->window), &buf->lines, buf->capacity,
                  buf->browse, &buf->modified, buf->window, &buf->view,
                  platform::screen::window_rows(buf->window)});
}

// Puts message (231, number) into the message line of fm (when given); returns rc.
template <typename... A>
int say(FMCOM* fm, int rc, int number, A... args) {
  if (fm) format_message(fm->message, kFmMessageLength + 1, kScreenMessageSet, number, args...);
  return rc;
}

// Only blanks are removed, not tabs. For "  abc " the first other character is at 2 and the last
// at 4, so the length is 4 - 2 + 1 = 3. Text of blanks alone gives an empty string.
std::string trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Reads a line number (1-based) at s[*i]; false when there is none.
bool read_number(const std::string& s, std::size_t* i, long* out) {
  while (*i < s.size() && s[*i] == ' ') ++*i;
  std::size_t start = *i;
  while (*i < s.size() && std::isdigit(static_cast<unsigned char>(s[*i]))) ++*i;
  // Nine digits at most (999999999) keep the value within an int, so the callers can cast it for
  // their messages. *i has already moved past the blanks and digits here, even on failure.
  if (*i == start || *i - start > 9) return false;
  *out = std::strtol(s.substr(start, *i - start).c_str(), nullptr, 10);
  return true;
}

// The text after one separating blank (the rest of the line, kept as given).
std::string rest_text(const std::string& s, std::size_t i) {
  // Only one blank goes, so indentation survives: after the number in "I 3   x" three blanks
  // follow, and the text is "  x".
  if (i < s.size() && s[i] == ' ') ++i;
  return i < s.size() ? s.substr(i) : std::string();
}

// The lines of a file (a carriage return before a line end dropped); false when it cannot be
// read.
bool read_file(const std::string& path, std::vector<std::string>* lines) {
  // Binary mode leaves line ends as they are in the file, so the carriage return is dropped by the
  // loop below. Lines are appended to the caller's vector, which is not cleared first.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines->push_back(line);
  }
  // Reaching the end of the file also stops getline, so only a real read error (bad) counts as
  // failure.
  return !in.bad();
}

// Inserts lines at position `at` when each fits the capacity; else refuses them all.
bool insert_lines(XNEBUF* buf, std::size_t at, const std::vector<std::string>& lines,
                  int* longest) {
  // All lines are checked before the first is inserted, which makes the insert all or nothing. On
  // refusal *longest holds the length of the first line that does not fit. The caller must pass at
  // <= the line count, and a vector other than buf->lines.
  for (const std::string& l : lines)
    if (static_cast<int>(l.size()) > buf->capacity) {
      *longest = static_cast<int>(l.size());
      return false;
    }
  buf->lines.insert(buf->lines.begin() + static_cast<long>(at), lines.begin(), lines.end());
  // The cursor ends up after the new lines, so successive writes keep their order. An empty list
  // still moves the cursor to at but does not mark the buffer modified.
  buf->cursor = at + lines.size();
  if (!lines.empty()) buf->modified = true;
  return true;
}

// Takes /old/new/ with an optional ALL, where the first character is the separator. For "/ab/xyz/
// all", mid is 3 and end is 7, so from is "ab", to is "xyz" and the tail becomes "ALL". Without
// ALL only the first match in the whole buffer changes, counted from the top and not from the
// cursor.
int change_command(XNEBUF* buf, FMCOM* fm, const std::string& args) {
  std::string a = trim(args);
  if (a.size() < 3) return say(fm, 1, 136);
  char sep = a[0];
  std::size_t mid = a.find(sep, 1);
  std::size_t end = mid == std::string::npos ? mid : a.find(sep, mid + 1);
  // The third separator is required. mid == 1 means an empty search text, which would match at
  // every position and keep the ALL loop below from ending.
  if (end == std::string::npos || mid == 1) return say(fm, 1, 136);
  std::string from = a.substr(1, mid - 1), to = a.substr(mid + 1, end - mid - 1);
  std::string tail = trim(a.substr(end + 1));
  tail = platform::screen::upper(tail);
  if (!tail.empty() && tail != "ALL") return say(fm, 1, 136);
  bool all = tail == "ALL";
  // Work on copies first: a change that would make a line too long changes nothing.
  std::vector<std::string> out = buf->lines;
  long count = 0;
  for (std::string& line : out) {
    std::size_t at = 0;
    while ((at = line.find(from, at)) != std::string::npos) {
      line.replace(at, from.size(), to);
      // The search goes on after the replacement, so changing "a" to "aa" does not match its own
      // output again. An empty replacement works too, because the text has become shorter.
      at += to.size();
      ++count;
      if (!all) break;
    }
    // The inner break leaves only the current line; this one keeps the later lines from being
    // changed as well.
    if (count && !all) break;
  }
  if (count == 0) return say(fm, 1, 137, from.c_str());
  for (const std::string& l : out)
    if (static_cast<int>(l.size()) > buf->capacity)
      return say(fm, 1, 134, static_cast<int>(l.size()), buf->capacity);
  buf->lines = std::move(out);
  buf->modified = true;
  return say(fm, 0, 138, static_cast<int>(count));
}

}  // namespace

// Returns null for a capacity of zero or less. The pointer is taken before the move, because b is
// empty afterwards.
XNEBUF* xneinit(long options, int line_capacity, short record_setting) {
  if (line_capacity <= 0) return nullptr;
  auto b = std::make_unique<XNEBUF>();
  b->options = options;
  b->capacity = line_capacity;
  b->record_setting = record_setting;
  XNEBUF* p = b.get();
  buffers()[p] = std::move(b);
  return p;
}

// The screen was given addresses inside the buffer, so it must forget them before the erase frees
// the memory. A null handle gives -1.
int xnequit(XNEBUF* buf) {
  if (buf)
    if (platform::screen::Screen* s = platform::screen::current()) s->forget_text(&buf->lines);
  return buffers().erase(buf) ? 0 : -1;
}

int xnewini(XNEBUF* buf, XUWINDOW* window) {
  if (!buf) return -1;
  buf->window = window;
  return 0;
}

int xnedspl(XNEBUF* buf) {
  if (!buf) return -1;
  buf->shown = true;
  show_on_screen(buf);
  return 0;
}
// A null handle gives 0, the same answer as an empty buffer.
long xnelnbk(const XNEBUF* buf) { return buf ? static_cast<long>(buf->lines.size()) : 0; }

// An operation other than set or reset only asks; the answer is the flag after the operation.
int xnemodf(XNEBUF* buf, int operation) {
  if (!buf) return -1;
  if (operation == kXneSet) buf->modified = true;
  if (operation == kXneReset) buf->modified = false;
  return buf->modified ? 1 : 0;
}

int xnebrws(XNEBUF* buf, int browse) {
  if (!buf) return -1;
  buf->browse = browse != 0;
  // The browse flag is passed to the screen itself, not by address like the modified flag, so a
  // buffer already shown is shown again to hand over the new value.
  if (buf->shown) show_on_screen(buf);
  return 0;
}

// Empties the buffer but keeps its capacity, window and browse flag. It counts as a change only if
// there were lines, and the cursor returns to 0 because no other index is valid.
int xnerini(XNEBUF* buf) {
  if (!buf) return -1;
  if (!buf->lines.empty()) buf->modified = true;
  buf->lines.clear();
  buf->cursor = 0;
  return 0;
}

// Positions count from 1. With 3 lines, position 5 gives min(4, 3) = 3, the end, so the next read
// returns kHostEnd. The named top and end values are tested before plain numbers; another value
// below 1 returns -1 and leaves the cursor alone.
int xneseek(XNEBUF* buf, long position) {
  if (!buf) return -1;
  if (position == kXneTop)
    buf->cursor = 0;
  else if (position == kXneEnd)
    buf->cursor = buf->lines.size();
  else if (position >= 1)
    buf->cursor = std::min(static_cast<std::size_t>(position - 1), buf->lines.size());
  else
    return -1;
  return 0;
}

// Copies at most room - 1 bytes and ends them with a null, while *len gets the full length. A
// 10-byte line read with room 5 gives 4 bytes and *len = 10, which tells the caller the copy is
// short. The cursor advances in that case too.
int xneread(XNEBUF* buf, char* out, int room, int* len) {
  if (!buf) return -1;
  if (buf->cursor >= buf->lines.size()) return kHostEnd;
  const std::string& l = buf->lines[buf->cursor++];
  if (len) *len = static_cast<int>(l.size());
  if (out && room > 0) {
    std::size_t n = std::min(l.size(), static_cast<std::size_t>(room - 1));
    std::memcpy(out, l.data(), n);
    out[n] = 0;
  }
  return 0;
}

// Inserts before the line at the cursor and overwrites nothing. A null line is accepted with
// length 0 and adds an empty line.
int xnewrit(XNEBUF* buf, const char* line, int len) {
  if (!buf || len < 0 || (len > 0 && !line)) return -1;
  int longest = 0;
  if (!insert_lines(buf, buf->cursor,
                    {std::string(line ? line : "", static_cast<std::size_t>(len))}, &longest))
    return -1;
  return 0;
}

int xnedelr(XNEBUF* buf, long from, long to) {
  if (!buf || from < 1 || to < from || to > static_cast<long>(buf->lines.size())) return -1;
  // Both ends are included and count from 1: from 2 to 4 erases indexes 1, 2 and 3. The cursor is
  // then held within the shorter list, as later inserts rely on.
  buf->lines.erase(buf->lines.begin() + (from - 1), buf->lines.begin() + to);
  buf->cursor = std::min(buf->cursor, buf->lines.size());
  buf->modified = true;
  return 0;
}

int xneuncp(XNEBUF* buf, long, long) { return buf ? 0 : -1; }

// Returns -1 without a buffer or command, 1 when the command is refused and 0 when it is done; the
// last two also fill the message line of fm when given. Only the command word is put in upper
// case, so texts and paths keep theirs.
int xnepcmd(XNEBUF* buf, FMCOM* fm, const char* command) {
  if (!buf || !command) return -1;
  std::string c = command;
  std::size_t i = 0;
  while (i < c.size() && c[i] == ' ') ++i;
  std::size_t w = i;
  while (i < c.size() && c[i] != ' ') ++i;
  std::string word = c.substr(w, i - w);
  word = platform::screen::upper(word);
  bool changes = word == "I" || word == "R" || word == "D" || word == "C";
  if (changes && buf->browse) return say(fm, 1, 130);
  long n = 0, m = 0, count = static_cast<long>(buf->lines.size());
  if (word == "I" || word == "R") {
    if (!read_number(c, &i, &n) || n < (word == "I" ? 0 : 1) || n > count)
      return say(fm, 1, 131, static_cast<int>(n), static_cast<int>(count));
    std::string text = rest_text(c, i);
    if (static_cast<int>(text.size()) > buf->capacity)
      return say(fm, 1, 134, static_cast<int>(text.size()), buf->capacity);
    if (word == "I") {
      buf->lines.insert(buf->lines.begin() + n, text);
      // n + 1 is the index just after the inserted line: "I 2 x" puts x at index 2 and the cursor
      // at 3.
      buf->cursor = static_cast<std::size_t>(n + 1);
    } else {
      buf->lines[n - 1] = text;
    }
    buf->modified = true;
    return say(fm, 0, 0);
  }
  if (word == "D") {
    if (!read_number(c, &i, &n)) return say(fm, 1, 131, 0, static_cast<int>(count));
    std::size_t j = i;
    if (!read_number(c, &j, &m)) m = n;
    if (n < 1 || m < n || m > count)
      return say(fm, 1, 131, static_cast<int>(m > n ? m : n), static_cast<int>(count));
    (void)xnedelr(buf, n, m);  // the range was checked above
    return m == n ? say(fm, 0, 142) : say(fm, 0, 132, static_cast<int>(m - n + 1));
  }
  if (word == "C") return change_command(buf, fm, c.substr(i));
  if (word == "F") {
    std::string text = rest_text(c, i);
    if (text.empty()) return say(fm, 1, 136);
    for (std::size_t k = 0; k < buf->lines.size(); ++k) {
      // The search starts at the cursor and wraps round: with 5 lines and cursor 3 it visits 3, 4,
      // 0, 1, 2. A cursor at the end wraps to 0. On an empty buffer the loop does not run, so
      // there is no division by zero.
      std::size_t at = (buf->cursor + k) % buf->lines.size();
      if (buf->lines[at].find(text) != std::string::npos) {
        // Moving past the match lets a repeated F find the next one. The view counts lines from 0,
        // the message from 1.
        buf->cursor = at + 1;
        buf->view = static_cast<long>(at);
        return say(fm, 0, 133, text.c_str(), static_cast<int>(at + 1));
      }
    }
    return say(fm, 1, 137, text.c_str());
  }
  if (word == "TOP") {
    xneseek(buf, kXneTop);
    buf->view = 0;
    return say(fm, 0, 0);
  }
  if (word == "BOT") {
    xneseek(buf, kXneEnd);
    buf->view = count;
    return say(fm, 0, 0);
  }
  if (word == "INCLUDE") {
    // INCLUDE FILE: the file's lines after the last line, shown in the window.
    if (buf->browse) return say(fm, 1, 130);
    std::string path = trim(rest_text(c, i));
    if (path.empty()) return say(fm, 1, 136);
    std::vector<std::string> lines;
    if (!read_file(path, &lines)) return say(fm, 1, 100, path.c_str());
    int longest = 0;
    if (!insert_lines(buf, buf->lines.size(), lines, &longest))
      return say(fm, 1, 139, path.c_str(), longest, buf->capacity);
    // count was taken before the insert, so it is the index of the first included line: with 10
    // lines before, the view becomes 10.
    buf->view = count;
    return say(fm, 0, 158, static_cast<int>(lines.size()), path.c_str());
  }
  return say(fm, 1, 135, word.c_str());
}

// Inserts a file at the cursor, where INCLUDE appends after the last line. There is no message
// line here, so failures go to the log.
int xnerwio(XNEBUF* buf, const char* path) {
  if (!buf || !path) return -1;
  std::vector<std::string> lines;
  if (!read_file(path, &lines)) {
    xpmlog(kScreenMessageSet, 100, path);
    return -1;
  }
  int longest = 0;
  if (!insert_lines(buf, buf->cursor, lines, &longest)) {
    xpmlog(kScreenMessageSet, 139, path, longest, buf->capacity);
    return -1;
  }
  return 0;
}

int xnecopy(XNEBUF* buf, const char* library, const char* catalog, const char* entry,
            const char* type, char* description) {
  if (!buf) return -1;
  XLHANDLE* h = nullptr;
  int rc = xlopen(library, catalog, -1, kXlInput, &h);
  if (rc != 0) return rc;
  XLMEMBER* m = nullptr;
  rc = xlmopen(h, entry, -1, type, kXlInput, nullptr, &m);
  if (rc != 0) {
    xlclose(h);
    return rc;
  }
  std::vector<std::string> lines;
  std::vector<char> line(static_cast<std::size_t>(buf->capacity) + 2);
  int len = 0, longest = 0;
  // Reading goes on after a line that is too long, so that the log message can give the greatest
  // length. The lines collect in a local vector, and the buffer stays unchanged if the read fails.
  while ((rc = xlmgetl(m, line.data(), static_cast<int>(line.size()), &len)) == 0) {
    if (len > buf->capacity)
      longest = std::max(longest, len);
    else
      lines.emplace_back(line.data(), static_cast<std::size_t>(len));
  }
  // An open entry always has a description.
  if (description) (void)xlminfo(m, kXlmDescription, nullptr, description, 257);
  (void)xlmclos(m, 0);  // only read: nothing to keep
  xlclose(h);
  // kHostEnd is the normal end of the loop; another code is a read error. Both handles are closed
  // before this test, so every return below leaves nothing open.
  if (rc != kHostEnd) return rc;
  if (longest > 0) {
    xpmlog(kScreenMessageSet, 140, entry, longest, buf->capacity);
    return -1;
  }
  // Cannot be refused, since lines over the capacity were kept out above.
  insert_lines(buf, buf->cursor, lines, &longest);
  return 0;
}

// Writes the lines to an entry of a catalog that the caller opened and must close. The modified
// flag stays as it is; xnemodf can reset it after a save.
int xnesavh(XNEBUF* buf, XLHANDLE* catalog, const char* entry, int entry_len, const char* type,
            const char* description) {
  if (!buf || !catalog) return -1;
  XLMEMBER* m = nullptr;
  int rc = xlmopen(catalog, entry, entry_len, type, kXlOutput, description, &m);
  if (rc != 0) return rc;
  for (const std::string& l : buf->lines)
    if ((rc = xlmputl(m, l.data(), static_cast<int>(l.size()), 0)) != 0) break;
  // After a failed write the entry is closed with kXlmDiscard and the write error is returned.
  // Otherwise the result of the close counts, so a failure there reaches the caller.
  int closed = xlmclos(m, rc == 0 ? 0 : kXlmDiscard);
  return rc == 0 ? closed : rc;
}

int xnesave(XNEBUF* buf, const char* library, const char* catalog, const char* entry,
            const char* type, const char* description) {
  if (!buf) return -1;
  XLHANDLE* h = nullptr;
  int rc = xlopen(library, catalog, -1, kXlUpdate, &h);
  if (rc != 0) return rc;
  rc = xnesavh(buf, h, entry, -1, type, description);
  xlclose(h);
  return rc;
}

}  // namespace qor
