// XML text builders: each result is one pool string assembled from pieces, some of them
// escaped on the way in, so that no value can end an attribute, open markup or close a CDATA
// section early.
#include "support/xml_builders.h"

#include <cstring>
#include <initializer_list>

#include "support/runtime.h"

namespace qor {
namespace {

enum class Escape { kNone, kText, kAttribute, kCdata };

struct Piece {
  const char* text;  // null counts as empty
  Escape escape = Escape::kNone;
};

// What a byte becomes in the given kind of text; null when it is kept as it is.
const char* replacement(char c, Escape escape) {
  if (escape == Escape::kText || escape == Escape::kAttribute) {
    switch (c) {
      case '&': return "&amp;";
      case '<': return "&lt;";
      case '>': return "&gt;";
      default: break;
    }
  }
  if (escape == Escape::kAttribute) {
    switch (c) {
      case '"': return "&quot;";
      case '\t': return "&#9;";  // parsers turn raw tabs and line breaks into blanks
      case '\n': return "&#10;";
      case '\r': return "&#13;";
      default: break;
    }
  }
  return nullptr;
}

// Writes the piece at out (when out is not null); returns the number of bytes it takes.
std::size_t emit(char* out, const Piece& piece) {
  static constexpr char kCdataSplit[] = "]]]]><![CDATA[>";
  std::size_t n = 0;
  auto put = [&](const char* s, std::size_t len) {
    if (out) std::memcpy(out + n, s, len);
    n += len;
  };
  if (!piece.text) return 0;
  for (const char* s = piece.text; *s; ++s) {
    if (piece.escape == Escape::kCdata && std::strncmp(s, "]]>", 3) == 0) {
      put(kCdataSplit, sizeof kCdataSplit - 1);
      s += 2;
    } else if (const char* r = replacement(*s, piece.escape)) {
      put(r, std::strlen(r));
    } else {
      put(s, 1);
    }
  }
  return n;
}

// One cleared pool string holding the pieces in order; null when memory is short.
char* build(QORPOOL* pool, std::initializer_list<Piece> pieces) {
  if (!pool) return nullptr;
  std::size_t size = 1;
  for (const Piece& p : pieces) size += emit(nullptr, p);
  auto* out = static_cast<char*>(vmalcp_handler(pool, size, kPoolCleared));
  if (!out) return nullptr;
  std::size_t at = 0;
  for (const Piece& p : pieces) at += emit(out + at, p);
  out[at] = '\0';
  return out;
}

// Frees a pool string taken over from the caller and clears the caller's pointer.
void take_over(QORPOOL* pool, char** text) {
  if (!text || !*text) return;
  vmfree_handler(pool, *text, std::strlen(*text) + 1, 0);
  *text = nullptr;
}

const char* text_of(char** p) { return p ? *p : nullptr; }

}  // namespace

char* buildbegintag(QORPOOL* pool, const char* tag) { return build(pool, {{"<"}, {tag}, {">"}}); }

char* buildendtag(QORPOOL* pool, const char* tag) { return build(pool, {{"</"}, {tag}, {">"}}); }

char* stringmerge_nofree(QORPOOL* pool, const char* a, const char* b) {
  if (!a && !b) return nullptr;
  return build(pool, {{a}, {b}});
}

char* stringmerge(QORPOOL* pool, char** a, char** b) {
  char* merged = stringmerge_nofree(pool, text_of(a), text_of(b));
  if (merged) {
    take_over(pool, a);
    take_over(pool, b);
  }
  return merged;
}

char* buildelement_nofree(QORPOOL* pool, const char* tag, const char* content) {
  return build(pool, {{"<"}, {tag}, {">"}, {content}, {"</"}, {tag}, {">"}});
}

char* buildelement(QORPOOL* pool, const char* tag, char** content) {
  char* element = buildelement_nofree(pool, tag, text_of(content));
  if (element) take_over(pool, content);
  return element;
}

char* buildelement_with_attributes(QORPOOL* pool, const char* tag, char** content,
                                   char** attributes) {
  char* element = build(pool, {{"<"}, {tag}, {text_of(attributes)}, {">"}, {text_of(content)},
                               {"</"}, {tag}, {">"}});
  if (element) {
    take_over(pool, attributes);
    take_over(pool, content);
  }
  return element;
}

char* buildattribute_nofree(QORPOOL* pool, const char* name, const char* value) {
  return build(pool, {{name}, {"=\""}, {value, Escape::kAttribute}, {"\""}});
}

char* buildcdata(QORPOOL* pool, const char* text) {
  return build(pool, {{"<![CDATA["}, {text, Escape::kCdata}, {"]]>"}});
}

char* buildtext_nofree(QORPOOL* pool, const char* text) {
  return build(pool, {{text, Escape::kText}});
}

}  // namespace qor
