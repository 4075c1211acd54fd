// Helpers of the compiled-subroutine editor: numbered messages into the message line and into
// counted texts, and the comparisons and copies of library, catalog and entry names.
#include "frontend/editors/cmpedit_util.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstring>

#include "host/frame_manager.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/screen.h"

namespace qor::cmpe {

// Reads the numbered template and fills it in. The buffer is an empty string when the template
// cannot be read, and the result stays between 0 and room - 1.
int vformat(char* buf, int room, int set, int number, std::va_list ap) {
  if (!buf || room <= 0) return 0;
  buf[0] = 0;
  char tmpl[1024];
  if (wkread(set, number, tmpl, sizeof tmpl) < 0) return 0;
  const char* t = tmpl;
  // A template may begin with a mark such as "%2z"; these three characters are skipped and do not
  // reach the reader.
  if (t[0] == '%' && t[1] >= '1' && t[1] <= '3' && t[2] == 'z') t += 3;
  int n = xvpsstr(buf, room, t, ap);
  return std::clamp(n, 0, room - 1);
}

void blank_line(FMCOM* fm) {
  if (!fm) return;
  // The line is blank-filled to its full width and ended one position later, so the message buffer
  // needs kFmMessageLength + 1 bytes.
  std::memset(fm->message, ' ', kFmMessageLength);
  fm->message[kFmMessageLength] = 0;
}

bool put_text(SLIST* list, const char* name, const std::string& value) {
  return slinsc(list, value.data(), static_cast<int>(value.size()), name, -1, kSlAppend) == 0;
}

// Replaces the value of a named item, and appends a new item when the replacement fails.
void set_text(SLIST* list, const std::string& name, const std::string& value) {
  if (slsnc(list, name.c_str(), -1, value.data(), static_cast<int>(value.size())) != 0)
    put_text(list, name.c_str(), value);
}

int format(char* buf, int room, int set, int number, ...) {
  std::va_list ap;
  va_start(ap, number);
  int n = vformat(buf, room, set, number, ap);
  va_end(ap);
  return n;
}

void to_line(FMCOM* fm, int set, int number, ...) {
  if (!fm) return;
  blank_line(fm);
  std::va_list ap;
  va_start(ap, number);
  // The room counts the terminator, so a message can use the full kFmMessageLength characters.
  vformat(fm->message, kFmMessageLength + 1, set, number, ap);
  va_end(ap);
}

std::string shown_name(const std::string& name) {
  std::string shown;
  // Control characters become '?', so a tab in "A\tB" shows as "A?B". The loop uses unsigned char
  // because a signed byte from 0x80 up would be negative and fall under the 0x20 test.
  for (unsigned char c : name.substr(0, 64))
    shown += c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
  return shown;
}

bool names_valid(FMCOM* fm, const std::string& library, const std::string& catalog,
                 const std::string& entry) {
  // A library is checked on its first 8 characters (it is cut so); an empty name is the
  // dialog's own rule (it empties the field) and passes.
  const std::string lib = library.substr(0, 8);
  const std::pair<const std::string*, int> names[] = {{&lib, 8}, {&catalog, 32}, {&entry, 32}};
  for (const auto& [name, room] : names) {
    // The first name refused is reported and ends the check, so one message appears even when
    // several names are wrong.
    if (name->empty() || znamver(name->data(), static_cast<int>(name->size()), room) == 0)
      continue;
    std::string shown = shown_name(*name);
    to_line(fm, kCmpeSet, 3016, shown.c_str());
    xpmlog(kCmpeSet, 3016, shown.c_str());
    return false;
  }
  return true;
}

void append_text(CMPTEXT* text, const std::string& line) {
  if (!text || !text->text || text->length >= text->capacity) return;
  // Lines are parted by a newline, and what does not fit is cut. With capacity 10 and length 6,
  // adding "abcdef" copies the newline and "abc", and the length becomes 10. No terminator is
  // written.
  std::string add = text->length > 0 ? "\n" + line : line;
  int n = std::min<int>(static_cast<int>(add.size()), text->capacity - text->length);
  std::memcpy(text->text + text->length, add.data(), n);
  text->length = static_cast<std::uint16_t>(text->length + n);
}

void append(CMPTEXT* text, int number, ...) {
  if (!text || text->length >= text->capacity) return;
  char buf[kCmpeTextCapacity + 1];
  std::va_list ap;
  va_start(ap, number);
  int n = vformat(buf, sizeof buf, kCmpeSet, number, ap);
  va_end(ap);
  append_text(text, std::string(buf, n));
}

std::vector<std::string> button_labels(const std::string& text) {
  std::vector<std::string> labels;
  // At most four labels are taken, and an empty one keeps its place: "OK,,Cancel" gives "OK", ""
  // and "Cancel". An empty text gives one empty label.
  for (std::size_t b = 0; labels.size() < 4;) {
    std::size_t e = text.find(',', b);
    std::size_t end = e == std::string::npos ? text.size() : e;
    labels.push_back(trimmed(text.data() + b, static_cast<int>(end - b)));
    if (e == std::string::npos) break;
    b = e + 1;
  }
  return labels;
}

void clear(CMPTEXT* text) {
  if (text) text->length = 0;
}

std::string text_of(const CMPTEXT* text) {
  return text && text->text ? std::string(text->text, text->length) : std::string();
}

std::string trimmed(const char* text, int length) {
  if (!text || length <= 0) return {};
  // Stops at a zero byte or at the given length, whichever comes first, so fixed-width fields
  // without a terminator can be passed. Blanks are removed at both ends, tabs are not.
  std::string s(text, strnlen(text, static_cast<std::size_t>(length)));
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string name_text(const EditName* name) {
  if (!name) return {};
  return trimmed(name->text, std::clamp<int>(name->length, 0, 32));
}

void set_name(EditName* name, const std::string& text) {
  // The field is blank-padded and has no terminator; readers must go by the length, which is cut
  // to the field's size.
  std::memset(name->text, ' ', sizeof name->text);
  auto n = std::min<std::size_t>(text.size(), sizeof name->text);
  std::memcpy(name->text, text.data(), n);
  name->length = static_cast<std::int16_t>(n);
}

void set_library(char* library, const std::string& text) {
  std::memset(library, ' ', 8);
  std::memcpy(library, text.data(), std::min<std::size_t>(text.size(), 8));
}

bool same_library(const char* a, const char* b) {
  for (int i = 0; i < 8; ++i) {
    // A zero byte counts as a blank and case is ignored, so "ab" filled with zeros equals "AB"
    // filled with blanks.
    char x = a[i] ? a[i] : ' ', y = b[i] ? b[i] : ' ';
    if (std::toupper(static_cast<unsigned char>(x)) != std::toupper(static_cast<unsigned char>(y)))
      return false;
  }
  return true;
}

bool same_catalog(const EditName* a, const EditName* b) {
  auto upper = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  auto raw = [](const EditName* n) {
    return std::string(n->text, std::clamp<int>(n->length, 0, 32));
  };
  return upper(raw(a)) == upper(raw(b));
}

void CommentScan::scan(std::string& text, int line_number, bool blank) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (open) {
      if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/') {
        if (blank) text[i] = text[i + 1] = ' ';
        ++i;
        open = false;
      } else if (blank) {
        text[i] = ' ';
      }
    } else if (text[i] == '\'' || text[i] == '"') {
      // Comment marks inside a quoted string are skipped. A quote with no partner on this line
      // ends the scan of the line.
      std::size_t e = text.find(text[i], i + 1);
      if (e == std::string::npos) return;
      i = e;
    } else if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      if (blank) text[i] = text[i + 1] = ' ';
      open = true;
      line = line_number;
      column = static_cast<int>(i) + 1;
      ++i;
    }
  }
}

bool CommentScan::report_open(CMPTEXT* msgtext, std::int32_t* position) const {
  if (!open) return false;
  append(msgtext, 3146, line, column);
  if (position) *position = line * 256 + column - 1;
  return true;
}

// Must run again whenever the state's library, catalog or entry changes, since the member keeps a
// built copy of the name.
void full_name(CMPESTATE* state, CmpeMember* member) {
  znamcre(state->cmplib, state->cmpcat.text, state->cmpcat.length, state->cmpent.text,
          state->cmpent.length, member->type, kCmpeFullName, member->fullname);
  member->fullname[kCmpeFullName] = 0;
}

}  // namespace qor::cmpe
