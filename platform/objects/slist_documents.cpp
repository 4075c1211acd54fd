// The slist document service: the writer of answer documents and the reader of request
// documents. Every name and value is escaped on the way out, so no text can end an attribute or
// a CDATA section early; a byte that XML cannot carry fails the document instead of making it
// malformed.
#include "host/slist_documents.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "host/lists.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/xml.h"

namespace qor {
namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
constexpr char kRootStart[] =
    "<L xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xsi:noNamespaceSchemaLocation=\"slist.xsd\">\n";
constexpr char kNil[] = " xsi:nil=\"true\" />\n";

// Message numbers of set kSlxmlMessageSet.
constexpr int kMsgNotWellFormed = 1, kMsgTooDeep = 2, kMsgDoctype = 3, kMsgBadByte = 4,
              kMsgBadType = 5, kMsgBadNumber = 6, kMsgNoMemory = 7;

int fail(SLXMLDOC& doc, int number, std::string detail) {
  if (doc.error.number == 0) doc.error = SLXMLERROR{number, std::move(detail)};
  return 1;
}

// Length of the UTF-8 character at s (at most n bytes) that XML can carry, or 0 when the bytes
// are not one: malformed UTF-8, a control byte other than tab and line ends, a surrogate, or
// U+FFFE and U+FFFF.
int xml_char_length(const unsigned char* s, std::size_t n) {
  unsigned c = s[0];
  if (c < 0x80) return (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') ? 1 : 0;
  int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (len == 0 || c > 0xF4 || static_cast<std::size_t>(len) > n) return 0;
  std::uint32_t cp = c & (0xFF >> (len + 1));
  for (int i = 1; i < len; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE ||
      cp == 0xFFFF)
    return 0;
  return len;
}

// The number of bytes from i on that are printable ASCII other than the Special ones (and, with
// Lines, tabs and line feeds): they need neither checking nor escaping and are copied in one
// piece. Eight bytes are looked at together while none of them ends the run; the byte that
// does is found one at a time.
template <bool Lines, char... Special>
int plain_run(const unsigned char* s, int i, int length) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  auto has_zero_byte = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHigh) != 0; };
  auto printable = [](unsigned char c) {
    return c >= 0x20 && c < 0x7F && ((c != static_cast<unsigned char>(Special)) && ...);
  };
  int j = i;
  for (;;) {
    while (j + 8 <= length) {
      std::uint64_t x;
      std::memcpy(&x, s + j, 8);
      bool below = ((x - kOnes * 0x20) & ~x & kHigh) != 0;            // a byte under 0x20
      bool above = (((x + kOnes * (0x7F - 0x7E)) | x) & kHigh) != 0;  // a byte over 0x7E
      if (below || above ||
          (has_zero_byte(x ^ (kOnes * static_cast<unsigned char>(Special))) || ...))
        break;
      j += 8;
    }
    while (j < length && printable(s[j])) ++j;
    if (Lines && j < length && (s[j] == '\n' || s[j] == '\t')) {
      ++j;
      continue;
    }
    return j - i;
  }
}

// A short printable form of a text for a message: its first bytes.
std::string shown(const char* text, int length) {
  std::string s;
  for (int i = 0; i < length && s.size() < 40; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    s += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
  }
  return '"' + s + (length > 40 ? "...\"" : "\"");
}

// Appends text escaped for an attribute value (& < > " and tab and line ends as references).
int append_attribute(SLXMLDOC& doc, const char* text, int length) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  for (int i = 0; i < length;) {
    int run = plain_run<false, '&', '<', '>', '"'>(s, i, length);
    if (run > 0) {
      doc.text.append(text + i, static_cast<std::size_t>(run));
      i += run;
      continue;
    }
    int n = xml_char_length(s + i, static_cast<std::size_t>(length - i));
    if (n == 0) return fail(doc, kMsgBadByte, shown(text, length));
    switch (text[i]) {
      case '&':
        doc.text += "&amp;";
        break;
      case '<':
        doc.text += "&lt;";
        break;
      case '>':
        doc.text += "&gt;";
        break;
      case '"':
        doc.text += "&quot;";
        break;
      case '\t':
        doc.text += "&#9;";
        break;
      case '\n':
        doc.text += "&#10;";
        break;
      case '\r':
        doc.text += "&#13;";
        break;
      default:
        doc.text.append(text + i, static_cast<std::size_t>(n));
    }
    i += n;
  }
  return 0;
}

// Appends a value as CDATA. A "]]>" inside is split over two sections, and a carriage return
// goes between sections as a reference (parsers turn a raw one into a line feed).
int append_cdata(SLXMLDOC& doc, const char* text, int length) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  doc.text += "<![CDATA[";
  for (int i = 0; i < length;) {
    int run = plain_run<true, ']'>(s, i, length);
    if (run > 0) {
      doc.text.append(text + i, static_cast<std::size_t>(run));
      i += run;
      continue;
    }
    int n = xml_char_length(s + i, static_cast<std::size_t>(length - i));
    if (n == 0) return fail(doc, kMsgBadByte, shown(text, length));
    if (text[i] == '\r') {
      doc.text += "]]>&#13;<![CDATA[";
    } else if (text[i] == ']' && i + 2 < length && text[i + 1] == ']' && text[i + 2] == '>') {
      doc.text += "]]]]><![CDATA[>";
      n = 3;
    } else {
      doc.text.append(text + i, static_cast<std::size_t>(n));
    }
    i += n;
  }
  doc.text += "]]>";
  return 0;
}

// "<tag" and the name attribute when the item is named.
int open_element(SLXMLDOC& doc, char tag, const char* name, int name_len) {
  doc.text += '<';
  doc.text += tag;
  if (name && name_len > 0) {
    doc.text += " n=\"";
    if (append_attribute(doc, name, name_len) != 0) return 1;
    doc.text += '"';
  }
  return 0;
}

// Runs a writer step; no memory for the buffer fails the document.
template <class Step>
int guarded(SLXMLDOC& doc, Step step) {
  try {
    return step();
  } catch (const std::bad_alloc&) {
    doc.text.clear();
    doc.text.shrink_to_fit();
    return fail(doc, kMsgNoMemory, "");
  }
}

int write_item(SLXMLDOC& doc, const SLIST* list, int position, int level) {
  SLITEM item{};
  if (slitem(list, position, &item) != 0) return fail(doc, kMsgBadType, "?");
  switch (item.type) {
    case kSlChar:
      return pushXMLString(doc, item.name, item.name_len, item.text, item.text_len, level);
    case kSlNumber:
      return pushXMLNumber(doc, item.name, item.name_len, item.number, level);
    case kSlInteger:
    case kSlShort:
      return pushXMLNumber(doc, item.name, item.name_len, static_cast<double>(item.integer), level);
    case kSlList: {
      int count = 0;
      const SLIST* sub = item.sublist ? slistp(nullptr, item.sublist, &count) : nullptr;
      bool empty = !sub || count <= 0;
      if (pushXMLListStart(doc, item.name, item.name_len, empty, level) != 0) return 1;
      if (empty) return 0;
      for (int i = 1; i <= count; ++i)
        if (write_item(doc, sub, i, level + 1) != 0) return 1;
      return pushXMLListEnd(doc, level);
    }
    default:
      return fail(
          doc, kMsgBadType,
          std::string(item.name, static_cast<std::size_t>(item.name_len > 0 ? item.name_len : 0)));
  }
}

}  // namespace

int pushIndent(SLXMLDOC& doc, int count) {
  if (count < 0) return 1;
  return guarded(doc, [&] {
    doc.text.append(static_cast<std::size_t>(count) * 2, ' ');
    return 0;
  });
}

int pushXMLString(SLXMLDOC& doc, const char* name, int name_len, const char* text, int text_len,
                  int level) {
  return guarded(doc, [&] {
    if (pushIndent(doc, level) != 0 || open_element(doc, 'S', name, name_len) != 0) return 1;
    if (!text || text_len <= 0) {
      doc.text += kNil;
      return 0;
    }
    doc.text += '>';
    if (append_cdata(doc, text, text_len) != 0) return 1;
    doc.text += "</S>\n";
    return 0;
  });
}

int pushXMLListStart(SLXMLDOC& doc, const char* name, int name_len, bool empty, int level) {
  return guarded(doc, [&] {
    if (pushIndent(doc, level) != 0 || open_element(doc, 'L', name, name_len) != 0) return 1;
    doc.text += empty ? kNil : ">\n";
    return 0;
  });
}

int pushXMLListEnd(SLXMLDOC& doc, int level) {
  return guarded(doc, [&] {
    if (pushIndent(doc, level) != 0) return 1;
    doc.text += "</L>\n";
    return 0;
  });
}

int pushXMLNumber(SLXMLDOC& doc, const char* name, int name_len, double value, int level) {
  return guarded(doc, [&] {
    if (pushIndent(doc, level) != 0 || open_element(doc, 'N', name, name_len) != 0) return 1;
    if (is_missing(value)) {
      doc.text += kNil;
      return 0;
    }
    char number[64];
    int n = slxml_number_text(value, number);
    doc.text += '>';
    doc.text.append(number, static_cast<std::size_t>(n));
    doc.text += "</N>\n";
    return 0;
  });
}

namespace {

// The text of a whole number other than zero below 2^53 in magnitude, as the general form at
// its fewest significant digits writes it (its digits without the trailing zeros always read
// back): the digits themselves when none is a trailing zero, else the exponent form
// ("1.2e+03"). Its length.
int whole_number_text(double value, char* text) {
  char digits[24];
  auto magnitude = static_cast<std::uint64_t>(value < 0 ? -value : value);
  int count =
      static_cast<int>(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
  int significant = count;
  while (significant > 1 && digits[significant - 1] == '0') --significant;
  char* p = text;
  if (value < 0) *p++ = '-';
  if (significant == count) {
    std::memcpy(p, digits, static_cast<std::size_t>(count));
    return static_cast<int>(p + count - text);
  }
  *p++ = digits[0];
  if (significant > 1) {
    *p++ = '.';
    std::memcpy(p, digits + 1, static_cast<std::size_t>(significant - 1));
    p += significant - 1;
  }
  int exponent = count - 1;
  *p++ = 'e';
  *p++ = '+';
  if (exponent < 10) *p++ = '0';
  p = std::to_chars(p, p + 4, exponent).ptr;
  return static_cast<int>(p - text);
}

}  // namespace

int slxml_number_text(double value, char* out) {
  constexpr int kWidth = 12;
  if (is_missing(value) || !std::isfinite(value)) {
    int n = xpsstr(out, 64, "%12.99f", value);
    return n > 0 ? (n < 63 ? n : 63) : 0;
  }
  constexpr double kWholeLimit = 9007199254740992.0;  // 2^53: every whole number below is exact
  if (value != 0 && value > -kWholeLimit && value < kWholeLimit && value == std::trunc(value)) {
    char text[40];
    int n = whole_number_text(value, text);
    int blanks = n < kWidth ? kWidth - n : 0;
    std::memset(out, ' ', static_cast<std::size_t>(blanks));
    std::memcpy(out + blanks, text, static_cast<std::size_t>(n));
    out[blanks + n] = 0;
    return blanks + n;
  }
  // The fewest significant digits that read back as the value: the shortest form's digit
  // count is the least that can; the general form at that precision (rounded as printf
  // rounds) is tried first and, in the rare case it does not read back, one digit more.
  char text[40];
  char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
  int digits = 0;
  for (const char* p = text; p < end && *p != 'e'; ++p) digits += (*p >= '0' && *p <= '9');
  if (digits < 1) digits = 1;
  for (; digits <= 17; ++digits) {
    end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits).ptr;
    double back = 0;
    if (std::from_chars(text, end, back).ec != std::errc{}) {
      *end = 0;
      back = std::strtod(text, nullptr);
    }
    if (back == value) break;
  }
  int n = static_cast<int>(end - text);
  int blanks = n < kWidth ? kWidth - n : 0;
  std::memset(out, ' ', static_cast<std::size_t>(blanks));
  std::memcpy(out + blanks, text, static_cast<std::size_t>(n));
  out[blanks + n] = 0;
  return blanks + n;
}

int sl2xml(SLXMLDOC& doc, const SLIST* list, int level) {
  return guarded(doc, [&] {
    int count = slnitm(list);
    if (level != 1) {
      for (int i = 1; i <= count; ++i)
        if (write_item(doc, list, i, level) != 0) return 1;
      return 0;
    }
    doc.text += "  <L";
    if (count <= 0) {
      doc.text += kNil;
      return 0;
    }
    doc.text += ">\n";
    for (int i = 1; i <= count; ++i)
      if (write_item(doc, list, i, 2) != 0) return 1;
    doc.text += "  </L>\n";
    return 0;
  });
}

int createXMLheader(SLXMLDOC& doc, int status, const char* message, int message_len) {
  return guarded(doc, [&] {
    doc.text += kDeclaration;
    doc.text += kRootStart;
    doc.text += "  <N n=\"status\">" + std::to_string(status) + "</N>\n";
    if (!message || message_len <= 0) {
      doc.text += "  <S n=\"message\" xsi:nil=\"true\"/>\n";
      return 0;
    }
    doc.text += "  <S n=\"message\">";
    if (append_cdata(doc, message, message_len) != 0) return 1;
    doc.text += "</S>\n";
    return 0;
  });
}

int createXMLfooter(SLXMLDOC& doc) {
  return guarded(doc, [&] {
    doc.text += "</L>";
    return 0;
  });
}

int createXML(SLXMLDOC& doc, int status, const char* message, int message_len, int result_id) {
  doc.text.clear();
  doc.error = SLXMLERROR{};
  int rc = createXMLheader(doc, status, message, message_len);
  if (rc == 0 && result_id != 0) {
    const SLIST* result = slistp(nullptr, result_id);
    rc = result ? sl2xml(doc, result, 1) : guarded(doc, [&] {
      doc.text += std::string("  <L") + kNil;
      return 0;
    });
  }
  if (rc == 0) rc = createXMLfooter(doc);
  if (rc != 0) doc.text.clear();  // no part of a failed document is handed on
  return rc;
}

int createXMLrequestStart(SLXMLDOC& doc) {
  doc.text.clear();
  doc.error = SLXMLERROR{};
  return guarded(doc, [&] {
    doc.text += kDeclaration;
    doc.text += kRootStart;
    return 0;
  });
}

int createXMLrequest(SLXMLDOC& doc, int list_id) {
  if (createXMLrequestStart(doc) != 0) return 1;
  int rc = guarded(doc, [&] {
    const SLIST* list = slistp(nullptr, list_id);
    for (int i = 1; i <= slnitm(list); ++i)
      if (write_item(doc, list, i, 1) != 0) return 1;
    doc.text += "</L>";
    return 0;
  });
  if (rc != 0) doc.text.clear();
  return rc;
}

std::string slxml_error_text(const SLXMLERROR& error) {
  if (error.number == 0) return {};
  char format[512], text[1024];
  if (wkread(kSlxmlMessageSet, error.number, format, sizeof format) < 0) return error.detail;
  xpsstr(text, sizeof text, format, error.detail.c_str());
  return text;
}

namespace {

// The reader's state while one document is parsed.
struct Reader {
  SLPOOL* pool = nullptr;
  QXXMLPARSER* parser = nullptr;
  std::vector<SLIST*> lists;  // the list that each open L element fills; [0] the request list
  std::vector<char> kinds;    // per open element: 'L', 'N', 'S', 'R' (ignored root), 'X'
  char pending = 0;           // 'N' or 'S': the last item waits for its character data
  SLXMLERROR error;
  bool memory_failed = false;
  const char* stop_name = nullptr;  // xml2sl_until: the item the reading ends at
  bool stopped = false;

  void stop(int number, std::string detail) {
    if (error.number == 0) error = SLXMLERROR{number, std::move(detail)};
    qxxmlstop(parser, "stopped");
  }
};

// Reads a number as the host's BEST informat does: blanks around it, "." or nothing for the
// standard missing value, "._" and ".A" to ".Z" for the special ones.
bool read_number(const char* text, int length, double* value) {
  const char* a = text;
  const char* b = text + (length > 0 ? length : 0);
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (a < b && blank(*a)) ++a;
  while (b > a && blank(b[-1])) --b;
  std::size_t n = static_cast<std::size_t>(b - a);
  if (n == 0 || (n == 1 && *a == '.')) {
    *value = missing_value();
    return true;
  }
  if (n == 2 && a[0] == '.') {
    char c = a[1];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c == '_' || (c >= 'A' && c <= 'Z')) {
      *value = missing_value(c);
      return true;
    }
  }
  // A plain decimal number reads the same either way (both round correctly); anything else
  // (a sign of +, hexadecimal, out of range, not-a-number forms) goes through strtod.
  auto [end, ec] = std::from_chars(a, b, *value);
  if (ec == std::errc{} && end == b && std::isfinite(*value)) return true;
  std::string s(a, n);
  char* stop = nullptr;
  *value = std::strtod(s.c_str(), &stop);
  return stop && *stop == '\0' && stop != s.c_str();
}

void on_start(void* user, const char* name, int length, int count, const QXXMLATTR* attributes) {
  auto* r = static_cast<Reader*>(user);
  if (r->error.number != 0) return;
  try {
    if (static_cast<int>(r->kinds.size()) >= kSlxmlMaxDepth) {
      r->stop(kMsgTooDeep, std::to_string(kSlxmlMaxDepth));
      return;
    }
    r->pending = 0;
    const char* item_name = nullptr;
    int item_name_len = 0;
    for (int i = 0; i < count; ++i) {
      const QXXMLATTR& a = attributes[i];
      if (a.name_length == 9 && std::memcmp(a.name, "xmlns:xsi", 9) == 0) {
        r->kinds.push_back('R');
        return;
      }
      if (a.name_length > 0 && a.name[0] == 'n') {
        item_name = a.value;
        item_name_len = a.value_length;
      }
    }
    if (r->stop_name && r->lists.size() == 2 && item_name &&
        std::string_view(item_name, static_cast<std::size_t>(item_name_len)) == r->stop_name) {
      r->stopped = true;
      qxxmlstop(r->parser, "stopped");
      return;
    }
    SLIST* current = r->lists.back();
    char kind = length > 0 ? name[0] : 'X';
    int rc = 0;
    if (kind == 'L') {
      SLIST* sub = nullptr;
      int id = slnewl(r->pool, 0, &sub);
      rc = id == 0 ? 1 : slinsl(current, id, item_name, item_name_len, kSlAppend);
      if (rc == 0) r->lists.push_back(sub);
    } else if (kind == 'N') {
      rc = slinsd(current, missing_value(), item_name, item_name_len, kSlAppend);
      r->pending = 'N';
    } else if (kind == 'S') {
      rc = slinsc(current, "", 0, item_name, item_name_len, kSlAppend);
      r->pending = 'S';
    } else {
      kind = 'X';
    }
    r->kinds.push_back(kind);
    if (rc != 0) r->stop(kMsgNoMemory, "");
  } catch (const std::bad_alloc&) {
    r->stop(kMsgNoMemory, "");
  }
}

void on_end(void* user, const char*, int) {
  auto* r = static_cast<Reader*>(user);
  r->pending = 0;
  if (r->kinds.empty()) return;
  if (r->kinds.back() == 'L' && r->lists.size() > 1) r->lists.pop_back();
  r->kinds.pop_back();
}

// Only the first run of character data of an element is its value; in whole-text mode that
// run is all of the element's text.
void on_text(void* user, const char* text, int length) {
  auto* r = static_cast<Reader*>(user);
  if (r->error.number != 0 || r->pending == 0) return;
  SLIST* current = r->lists.back();
  int position = slnitm(current);
  if (r->pending == 'S') {
    if (slsitmc(current, position, text, length) != 0) r->stop(kMsgNoMemory, "");
  } else {
    double value = 0;
    if (!read_number(text, length, &value))
      r->stop(kMsgBadNumber, shown(text, length));
    else
      slsetd(current, position, value);
  }
  r->pending = 0;
}

// A reader of the documents in the form this service writes them (the declaration and root
// as written here, L, N and S elements with an n attribute and xsi:nil, CDATA sections, the
// references the writer uses), without the general parser: a request or answer is read in
// one pass over its bytes. Whatever it does not know (other markup, a byte to be checked by
// the rules of XML it does not apply, a line end the parser would change, an error) makes it
// give up, and the general parser reads the document from the start, so every document reads
// as that parser reads it.
class DirectReader {
 public:
  DirectReader(const char* text, int length, const char* stop, SlxmlItems& items)
      : s_(reinterpret_cast<const unsigned char*>(text)), n_(length), stop_(stop), items_(items) {}

  // True when the whole document (or the part in front of the stop item) was read.
  bool read() {
    if (!literal(kDeclaration) || !literal(kRootStart)) return false;
    for (;;) {
      blanks();
      if (i_ + 4 <= n_ && std::memcmp(s_ + i_, "</L>", 4) == 0) {
        i_ += 4;
        if (--depth_ == 0) {
          blanks();
          return i_ == n_;
        }
        if (!items_.list_end()) return false;
        continue;
      }
      if (i_ + 2 > n_ || s_[i_] != '<') return false;
      char kind = static_cast<char>(s_[i_ + 1]);
      if (kind != 'L' && kind != 'N' && kind != 'S') return false;
      i_ += 2;
      if (!element(kind)) return false;
      if (stopped_) return true;
    }
  }

 private:
  const unsigned char* s_;
  int n_, i_ = 0;
  const char* stop_;
  SlxmlItems& items_;
  int depth_ = 1;       // open L elements, the root included
  std::string joined_;  // a value made of more than one piece
  bool stopped_ = false;

  bool literal(const char* text) {
    int k = static_cast<int>(std::strlen(text));
    if (i_ + k > n_ || std::memcmp(s_ + i_, text, static_cast<std::size_t>(k)) != 0) return false;
    i_ += k;
    return true;
  }
  void blanks() {
    while (i_ < n_ && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\t')) ++i_;
  }

  // The attributes and the content of an element whose tag has been read; the item is handed on.
  bool element(char kind) {
    const char* name = nullptr;
    int name_len = 0;
    bool named = false, nil = false;
    for (;;) {
      int before = i_;
      while (i_ < n_ && s_[i_] == ' ') ++i_;
      if (i_ < n_ && s_[i_] == '>') break;
      if (i_ + 1 < n_ && s_[i_] == '/' && s_[i_ + 1] == '>') break;
      if (i_ == before) return false;  // attributes are set apart by blanks
      if (!named && literal("n=\"")) {
        name = reinterpret_cast<const char*>(s_ + i_);
        // A reference, a tab or line end (which the parser would change) is left to it.
        if (!characters<false, '&', '<', '"'>() || i_ >= n_ || s_[i_] != '"') return false;
        name_len = static_cast<int>(reinterpret_cast<const char*>(s_ + i_) - name);
        ++i_;
        named = true;
      } else if (!nil && literal("xsi:nil=\"true\"")) {
        nil = true;
      } else {
        return false;
      }
    }
    bool empty = s_[i_] == '/';
    i_ += empty ? 2 : 1;
    // The item's depth as the general reader counts it (the root is one): it refuses deep ones.
    if (depth_ >= kSlxmlMaxDepth - 1) return false;
    if (stop_ && depth_ == 2 && named &&
        std::string_view(name, static_cast<std::size_t>(name_len)) == stop_) {
      stopped_ = true;
      return true;
    }
    if (kind == 'L') {
      if (!items_.list_start(name, name_len)) return false;
      if (empty) return items_.list_end();
      ++depth_;
      return true;
    }
    Value value;
    if (!empty && !content(kind, value)) return false;
    if (kind == 'S')
      return items_.text(name, name_len, value.length > 0 ? value.text : "", value.length);
    double number = missing_value();
    if (value.length > 0 && !read_number(value.text, value.length, &number)) return false;
    return items_.number(name, name_len, number);
  }

  // A value made of pieces: one piece is used where it stands, more are joined.
  struct Value {
    const char* text = nullptr;
    int length = 0;
    bool joined = false;
  };
  void piece(Value& v, const unsigned char* text, int length) {
    if (length == 0) return;
    if (v.length == 0) {
      v.text = reinterpret_cast<const char*>(text);
      v.length = length;
      return;
    }
    if (!v.joined) joined_.assign(v.text, static_cast<std::size_t>(v.length));
    joined_.append(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
    v.joined = true;
    v.text = joined_.data();
    v.length = static_cast<int>(joined_.size());
  }

  // Moves over printable ASCII (Lines: tabs and line feeds too) other than the Special bytes
  // and over characters beyond ASCII that XML carries; false at a byte it cannot carry.
  template <bool Lines, char... Special>
  bool characters() {
    for (;;) {
      i_ += plain_run<Lines, Special...>(s_, i_, n_);
      if (i_ >= n_ || s_[i_] < 0x80) return true;
      int k = xml_char_length(s_ + i_, static_cast<std::size_t>(n_ - i_));
      if (k == 0) return false;
      i_ += k;
    }
  }

  // The character data of an N or S element up to its end tag: plain text, CDATA sections
  // (S only) and the references the writer makes.
  bool content(char kind, Value& v) {
    const char end_tag[] = {'<', '/', kind, '>', 0};
    for (;;) {
      int start = i_;
      if (!characters<true, '<', '&', ']'>()) return false;
      piece(v, s_ + start, i_ - start);
      if (i_ >= n_) return false;
      unsigned char c = s_[i_];
      if (c == ']') {  // "]]>" may not stand in character data
        if (i_ + 2 < n_ && s_[i_ + 1] == ']' && s_[i_ + 2] == '>') return false;
        piece(v, s_ + i_, 1);
        ++i_;
      } else if (c == '&') {
        static constexpr struct {
          const char* text;
          unsigned char value;
        } kReferences[] = {{"&#13;", '\r'}, {"&#10;", '\n'}, {"&#9;", '\t'},  {"&amp;", '&'},
                           {"&lt;", '<'},   {"&gt;", '>'},   {"&quot;", '"'}, {"&apos;", '\''}};
        bool known = false;
        for (const auto& r : kReferences)
          if (literal(r.text)) {
            piece(v, &r.value, 1);
            known = true;
            break;
          }
        if (!known) return false;
      } else if (c == '<') {
        if (literal(end_tag)) return true;
        if (kind != 'S' || !literal("<![CDATA[")) return false;
        // The section's text up to "]]>"; a carriage return would be changed by the parser.
        start = i_;
        for (;;) {
          if (!characters<true, ']'>() || i_ >= n_ || s_[i_] != ']') return false;
          if (i_ + 2 < n_ && s_[i_ + 1] == ']' && s_[i_ + 2] == '>') break;
          ++i_;
        }
        piece(v, s_ + start, i_ - start);
        i_ += 3;
      } else {
        return false;  // a control byte or a carriage return (which the parser would change)
      }
    }
  }
};

// The lists of a direct reading: each L item's sublist is made in the pool.
class ListBuilder : public SlxmlItems {
 public:
  ListBuilder(SLPOOL* pool, SLIST* list) : pool_(pool) { lists_.push_back(list); }
  bool list_start(const char* name, int name_len) override {
    SLIST* sub = nullptr;
    int id = slnewl(pool_, 0, &sub);
    if (id == 0 || slinsl(lists_.back(), id, name, name_len, kSlAppend) != 0) return false;
    lists_.push_back(sub);
    return true;
  }
  bool list_end() override {
    lists_.pop_back();
    return !lists_.empty();
  }
  bool text(const char* name, int name_len, const char* text, int text_len) override {
    return slinsc(lists_.back(), text, text_len, name, name_len, kSlAppend) == 0;
  }
  bool number(const char* name, int name_len, double value) override {
    return slinsd(lists_.back(), value, name, name_len, kSlAppend) == 0;
  }

 private:
  SLPOOL* pool_;
  std::vector<SLIST*> lists_;
};

}  // namespace

int slxml_read_items(const char* text, int length, const char* stop, SlxmlItems& items) {
  if (!text || length < 0) return 0;
  try {
    return DirectReader(text, length, stop, items).read() ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int xml2sl(SLPOOL* pool, SLIST* list, const char* text, int length, SLXMLERROR* error) {
  return xml2sl_until(pool, list, text, length, nullptr, error);
}

int xml2sl_until(SLPOOL* pool, SLIST* list, const char* text, int length, const char* stop,
                 SLXMLERROR* error) {
  SLXMLERROR ignored;
  SLXMLERROR& err = error ? *error : ignored;
  err = SLXMLERROR{};
  if (!list || (!text && length > 0) || length < 0) {
    err = SLXMLERROR{kMsgNotWellFormed, "no text"};
    return 1;
  }
  slclear(list, kSlWithSublists);
  try {
    ListBuilder builder(pool, list);
    if (DirectReader(text, length, stop, builder).read()) return 0;
  } catch (const std::bad_alloc&) {
  }
  slclear(list, kSlWithSublists);  // the general parser reads it from the start
  Reader reader;
  reader.pool = pool;
  reader.stop_name = stop;
  QXXMLHANDLERS handlers{&on_start, &on_end, &on_text};
  reader.parser = qxxmlnew(&handlers, &reader);
  if (!reader.parser) {
    err = SLXMLERROR{kMsgNoMemory, ""};
    return 1;
  }
  int rc = 1;
  try {
    reader.lists.push_back(list);
    qxxmlmode(reader.parser, kQxWholeText | kQxNoDoctype);
    int status = qxxmlparse(reader.parser, text, length);
    if (reader.stopped) {
      rc = 0;
    } else if (reader.error.number != 0) {
      err = reader.error;
    } else if (status == kQxDoctypeRefused) {
      err = SLXMLERROR{kMsgDoctype, ""};
    } else if (status != 0) {
      char why[256];
      qxxmlstat(reader.parser, why, sizeof why);
      err = SLXMLERROR{kMsgNotWellFormed, why};
    } else {
      rc = 0;
    }
  } catch (const std::bad_alloc&) {
    err = SLXMLERROR{kMsgNoMemory, ""};
  }
  qxxmlfree(reader.parser);
  return rc;
}

int dalookup(const DATRIECELL* cells, int cell_count, const char* tail, const char* key,
             int key_len) {
  if (!cells || cell_count <= 0 || !key) return 0;
  int state = 0;
  for (int i = 0;; ++i) {
    int base = cells[state].base;
    if (base < 0) {
      if (!tail) return 0;
      const char* rest = tail - base;
      int n = key_len - i;
      return static_cast<int>(std::strlen(rest)) == n && std::memcmp(rest, key + i, n) == 0
                 ? cells[state].value
                 : 0;
    }
    if (i == key_len) return cells[state].value;
    int next = base + static_cast<unsigned char>(key[i]) + 1;
    if (next <= 0 || next >= cell_count || cells[next].check != state) return 0;
    state = next;
  }
}

int pxmlload(void** module, void** entry) {
  if (module) *module = nullptr;
  if (entry) *entry = nullptr;
  return 1;
}

}  // namespace qor
