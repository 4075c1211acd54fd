// The method document: written from the Methods state, and read back into it with the
// platform's XML parser. Attribute values are escaped and "]]>" inside a CDATA section is split
// over two sections, so that whatever a method holds reads back as it was written.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "components/methods_component.h"
#include "components/risk_component.h"
#include "engine/methods.h"
#include "host/log.h"
#include "host/xml.h"

namespace qor {

// Turns the Methods state into an XML document and fills the state from one. Writing appends to
// the state's document in a fixed order: attributes, source, parse result, then the Risk
// instance's messages. Reading is driven by the parser, which calls cbElemStart, cbCharData and
// cbElemEnd with this reader as user data; they store the attributes and the source straight into
// the bound state. trndox_XMLparse resets the reader's per-document fields first, so one reader
// serves many documents, and its error text stays until the next parse.
struct TrnXmlReader {
  trndox_state* state = nullptr;
  QXXMLPARSER* parser = nullptr;
  int trace = 0;
  int depth = 0;
  bool in_source = false;
  bool memory_error = false;
  std::string error;  // at most 256 characters
};

namespace {

constexpr std::size_t kErrorRoom = 256;
constexpr int kTraceIndentMax = 30;
constexpr std::size_t kTraceLineRoom = 256;

// Works on one input character at a time, so the "&" that an escape brings in is not escaped
// again.
std::string attribute_value(const std::string& v) {
  std::string out;
  for (char c : v) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// A CDATA section of text; a "]]>" inside it ends one section and begins the next.
void cdata(std::string& out, const char* text, std::size_t length) {
  out += "<![CDATA[";
  std::string_view v(text, length);
  std::size_t from = 0;
  // The cut falls between "]]" and ">", so neither section contains the full end mark. For "a]]>b"
  // the first section holds "a]]", from moves to the ">", and the second holds ">b".
  for (std::size_t at; (at = v.find("]]>", from)) != std::string_view::npos; from = at + 2) {
    out.append(v.substr(from, at + 2 - from));
    out += "]]><![CDATA[";
  }
  out.append(v.substr(from));
  out += "]]>";
}

// Must come right after the opening of the method element, because its last piece also closes that
// start tag. A kind of 0 is written as an empty value.
int generateStartAttrs(trndox_state* s) {
  std::string& d = s->document;
  d += "name=\"" + attribute_value(s->name) + "\" ";
  d += "kind=\"" + attribute_value(s->kind ? std::string(1, s->kind) : "") + "\" ";
  d += "description=\"" + attribute_value(s->description) + "\" ";
  d += std::string("isEditable=\"") + (s->editable ? "true" : "false") + "\">";
  return 0;
}

int generateSourceCode(trndox_state* s) {
  std::string& d = s->document;
  d += "<qorcode>";
  if (s->method && s->method->line_count > 0) {
    std::string text;
    for (int i = 0; i < s->method->line_count; ++i) {
      const MethodLine& line = s->method->lines[i];
      if (line.length > 0 && line.text) text.append(line.text, static_cast<std::size_t>(line.length));
      // Each line gets its newline back, the last one included, so a source "a\nb" is answered as
      // "a\nb\n"; reading that again still gives two lines.
      text += '\n';
    }
    cdata(d, text.data(), text.size());
  }
  d += "</qorcode>";
  return 0;
}

int generateParseMsg(trndox_state* s) {
  std::string& d = s->document;
  d += s->parseresult == 0 ? "<syntax valid=\"true\"/>" : "<syntax valid=\"false\"/>";
  d += "<parsemsg>";
  if (!s->parsemsg.empty()) cdata(d, s->parsemsg.data(), s->parsemsg.size());
  d += "</parsemsg>";
  return 0;
}

int generateVariables() { return 0; }

int generateErrorMsg(trndox_state* s) {
  std::string& d = s->document;
  d += "<errormsg>";
  if (s->risk->message_length > 0)
    cdata(d, s->risk->message_area, static_cast<std::size_t>(s->risk->message_length));
  d += "</errormsg>";
  return 0;
}

void trace_line(const TrnXmlReader* r, const std::string& text) {
  if (!r->trace) return;
  // The indent is held between 0 and 30 blanks, so neither a negative depth nor deep nesting can
  // ask for an unreasonable length.
  std::string line(static_cast<std::size_t>(std::min(std::max(r->depth, 0), kTraceIndentMax)), ' ');
  line += text;
  if (line.size() > kTraceLineRoom) line.resize(kTraceLineRoom);
  xpslog("%s", line.c_str());
}

std::string cut(const char* text, int length, int room) {
  return std::string(text, static_cast<std::size_t>(std::min(std::max(length, 0), room)));
}

void cbElemStart(void* user, const char* name, int length, int count, const QXXMLATTR* attrs) {
  auto* r = static_cast<TrnXmlReader*>(user);
  std::string element(name, static_cast<std::size_t>(length));
  if (r->trace) {
    std::string text = "<" + element;
    for (int i = 0; i < count; ++i)
      text += " " + std::string(attrs[i].name, attrs[i].name_length) + "='" +
              cut(attrs[i].value, attrs[i].value_length, 32) + "'";
    trace_line(r, text + ">");
  }
  // Raised after the start tag is traced and lowered before the end tag is, so both appear at the
  // same indent.
  ++r->depth;
  trndox_state* s = r->state;
  if (element == "method") {
    for (int i = 0; i < count; ++i) {
      std::string a(attrs[i].name, static_cast<std::size_t>(attrs[i].name_length));
      // An empty attribute is passed over, so the state keeps the value it had. This also
      // guarantees that value[0] exists for the kind.
      if (attrs[i].value_length <= 0) continue;
      if (a == "name")
        s->name = cut(attrs[i].value, attrs[i].value_length, kTrnDocNameRoom);
      else if (a == "kind")
        s->kind = attrs[i].value[0];
      else if (a == "description")
        s->description = cut(attrs[i].value, attrs[i].value_length, kTrnDocDescriptionRoom);
    }
  } else if (element == "qorcode") {
    r->in_source = true;
  }
}

void cbElemEnd(void* user, const char* name, int length) {
  auto* r = static_cast<TrnXmlReader*>(user);
  --r->depth;
  std::string element(name, static_cast<std::size_t>(length));
  if (element == "qorcode") r->in_source = false;
  trace_line(r, "</" + element + ">");
}

void cbCharData(void* user, const char* text, int length) {
  auto* r = static_cast<TrnXmlReader*>(user);
  if (r->in_source) {
    try {
      // Replaces the source instead of adding to it, which is right only because kQxWholeText
      // delivers an element's text in one call; in pieces, just the last would remain.
      r->state->source.assign(text, static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
      // The failure is kept as a flag, so no exception passes through the parser that made this
      // call; trndox_XMLparse reports it afterwards.
      r->memory_error = true;
      return;
    }
  }
  trace_line(r, std::string(text, static_cast<std::size_t>(length)));
}

}  // namespace

int generateXML(trndox_state* s) {
  s->document.clear();
  s->document += "<method ";
  int rc = generateStartAttrs(s);
  rc += generateSourceCode(s);
  rc += generateParseMsg(s);
  rc += generateVariables();
  rc += generateErrorMsg(s);
  s->document += "</method>";
  return rc;
}

TrnXmlReader* trndox_XMLinit(trndox_state* s, int trace) {
  auto* r = new (std::nothrow) TrnXmlReader;
  if (!r) {
    xpmlog(167, 6015);
    return nullptr;
  }
  r->state = s;
  r->trace = trace;
  static const QXXMLHANDLERS handlers = {&cbElemStart, &cbElemEnd, &cbCharData};
  r->parser = qxxmlnew(&handlers, r);
  if (!r->parser) {
    xpmlog(167, 6017);
    // The parser is still null here, which trndox_XMLfree allows for.
    trndox_XMLfree(r);
    return nullptr;
  }
  // The character data of one element reaches the reader whole.
  qxxmlmode(r->parser, kQxWholeText | kQxNoDoctype);
  return r;
}

void trndox_XMLfree(TrnXmlReader* r) {
  if (!r) return;
  if (r->parser) qxxmlfree(r->parser);
  delete r;
}

// Attributes stored before an error stay in the state, so a result of 1 does not mean that the
// state is unchanged.
int trndox_XMLparse(TrnXmlReader* r, int trace, const char* text, int length) {
  r->trace = trace;
  r->in_source = false;
  r->memory_error = false;
  r->depth = 0;
  r->error.clear();
  int rc = qxxmlparse(r->parser, text, length);
  if (rc != 0) {
    char buf[kErrorRoom + 1];
    int n = qxxmlstat(r->parser, buf, sizeof buf);
    // The reported length is held to 0 to 256 before it is used, so the copy stays inside buf.
    r->error.assign(buf, static_cast<std::size_t>(std::clamp<int>(n, 0, kErrorRoom)));
    return 1;
  }
  if (r->memory_error) {
    r->error = "Out of memory";
    return 1;
  }
  return 0;
}

// Leaves one byte for the terminator: a capacity of 10 takes at most 9 characters. When it returns
// 0, destination is not written, so the caller must go by the length.
int trndox_XMLerror(TrnXmlReader* r, char* destination, int capacity) {
  if (!r || r->error.empty() || capacity <= 0) return 0;
  int n = std::min<int>(static_cast<int>(r->error.size()), capacity - 1);
  std::memcpy(destination, r->error.data(), static_cast<std::size_t>(n));
  destination[n] = 0;
  return n;
}

}  // namespace qor
