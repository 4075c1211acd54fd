// The Methods component's operations on the methods of the bound Risk instance's environment:
// show, create, delete, and take a client's document whose source is parsed line by line into
// the method record.
#include <algorithm>
#include <cstring>
#include <string>

#include "components/methods_component.h"
#include "components/risk_bodies.h"
#include "components/risk_component.h"
#include "engine/methods.h"
#include "engine/rskcon.h"
#include "envstore/environment.h"
#include "records/object_record.h"
#include "records/rskcmp.h"
#include "host/log.h"
#include "host/pool.h"

namespace qor {

namespace {

// Looks up, creates, frees and reparses methods for a client, and answers with a document built
// from what the operation leaves in the trndox_state. The state is cleared first, then getMethod
// attaches the record of the state's name and parseMethod runs its lines through the engine's
// parser. For a client's document the XML reader must run before getMethod, since it supplies that
// name. Failed look-ups and creations are noted in the bound Risk state's message buffer, from
// which the document takes them.
constexpr int kReadAccess = 4;

std::string first(const std::string& text, int room) {
  return text.substr(0, std::min<std::size_t>(text.size(), static_cast<std::size_t>(room)));
}

void resetMethodData(trndox_state* s) {
  s->name.clear();
  s->kind = 'N';
  s->description.clear();
  s->risk->message_length = 0;
  s->parsemsg.clear();
  s->method = nullptr;
  s->document.clear();
  s->editable = true;
}

// The method of the state's name, loaded and readable; 0, or 1 with the message set.
int getMethod(trndox_state* s) {
  Counted name(s->name);
  RSKOBJF* object = rsktrn(s->risk->con, &name);
  s->method = object ? static_cast<RSKTRN*>(rssofiq(s->risk->con, object, kReadAccess)) : nullptr;
  if (s->method) return 0;
  rsk_note(s->risk, "%1zUnable to find method %*s.", static_cast<int>(s->name.size()),
           s->name.data());
  return 1;
}

// Replaces the method's source by the state's: the text and line table it had are given back
// to the environment's pool first.
void replace_source(trndox_state* s, RSKTRN* m) {
  RSKCON* con = s->risk->con;
  rsktrnc(con, m);
  QORPOOL* pool = con->env_pool;
  if (!pool) return;
  int length = static_cast<int>(s->source.size()) + 1;
  auto* text = static_cast<char*>(pool->allocate(pool, static_cast<std::size_t>(length), kPoolPlain));
  if (!text) return;
  std::memcpy(text, s->source.data(), s->source.size());
  text[length - 1] = 0;
  int count = 0;
  for (int i = 0; i < length - 1; ++i)
    if (text[i] == '\n') ++count;
  // A last line without a newline still counts: "a\nb" has one newline and "a\nb\n" has two, yet
  // both give two lines. An empty source gives none.
  if (!s->source.empty() && s->source.back() != '\n') ++count;
  auto* lines = static_cast<MethodLine*>(
      pool->allocate(pool, sizeof(MethodLine) * static_cast<std::size_t>(std::max(count, 1)), kPoolPlain));
  if (!lines) {
    // Nothing points at the text yet, so it goes back to the pool here, with the size it was taken
    // with.
    pool->free(pool, text, static_cast<std::size_t>(length), 0);
    return;
  }
  // Cuts the copy up in place: newlines become terminators and the entries point into the one
  // block, so the text must live as long as the line table. For "ab\nc" the entries are "ab" with
  // n 2 and "c" with n 1; their first field, n + 1, counts the terminator.
  char* at = text;
  for (int i = 0; i < count; ++i) {
    char* end = std::strchr(at, '\n');
    if (end) *end = 0;
    int n = static_cast<int>(std::strlen(at));
    lines[i] = {static_cast<std::uint16_t>(n + 1), static_cast<std::int16_t>(n), at};
    at += n + 1;
  }
  // Stored only after both allocations succeeded, so the new text is not set without its line
  // table.
  m->source = text;
  m->source_length = length;
  m->source_kept = 0;
  m->lines = lines;
  m->line_count = count;
}

// Parses the method's lines (with update: after taking the state's description, kind and
// source into it); 0 when the parse reached the end of the method.
int parseMethod(trndox_state* s, bool update) {
  RSKTRN* m = s->method;
  // With an empty source the record keeps its own description, kind and lines, and is just parsed
  // again.
  if (update && !s->source.empty()) {
    m->description.length = static_cast<std::uint16_t>(
        std::min<std::size_t>(s->description.size(), kMethodDescriptionMax));
    std::memcpy(m->description_text, s->description.data(), m->description.length);
    m->description.text = m->description_text;
    m->kind = s->kind;
    replace_source(s, m);
  }
  m->parse.con = s->risk->con;
  if (rskitrn(&m->parse) != 0) {
    rsk_note(s->risk, "%1zUnable to initialize method parser.");
    return 1;
  }
  s->kind = m->kind;
  RSKCMP* block = m->parse.compiler;
  s->parsemsg.clear();
  // Appends what the compiler block holds after a call to parsemsg, up to 1024 characters in
  // total: with 1000 kept, a message of 50 adds its first 24.
  auto take_messages = [&] {
    for (const CMPTEXT* t : {&block->messages})
      if (t->length > 0 && t->text && s->parsemsg.size() < kTrnParseMessageRoom)
        s->parsemsg.append(t->text, std::min<std::size_t>(t->length, kTrnParseMessageRoom - s->parsemsg.size()));
  };
  int r = 0;
  bool refused = false;
  // Parsing goes on after a bad line, so one answer carries the messages of the whole method. r
  // keeps the last nonzero code, while refused remembers a positive one that a later code would
  // overwrite.
  for (int i = 0; i < m->line_count; ++i) {
    int rc = rskptrn(&m->parse, m->lines[i].text ? m->lines[i].text : "", m->kind, kCaptureMessages);
    take_messages();
    if (rc != 0) r = rc;
    refused = refused || rc > 0;
  }
  int end = rskptrn(&m->parse, kMethodEndMarker, m->kind, kCaptureMessages);
  take_messages();
  if (end != 0) r = end;
  // A refused line fails the parse even though the end marker closes the method.
  if (r == kParseEnded && !refused) {
    s->parseresult = 0;
    s->description.assign(m->description.text ? m->description.text : "",
                          std::min<int>(m->description.length, kTrnDescriptionRoom));
    return 0;
  }
  // With a refused line r can still be kParseEnded, so 1 is stored instead to mark the failure.
  s->parseresult = r == kParseEnded ? 1 : r;
  m->parsed = 0;
  m->translation = 0;
  return 1;
}

// Returns 1 only when the XML cannot be read; a missing method or a failed parse returns 0 and
// shows in the document. Empty xml leaves the state untouched. The method pointer is cleared
// before reading, so after a reader error the document carries no code.
int updateFromXML(trndox_state* s, const std::string& xml) {
  if (xml.empty()) return 0;
  s->source.clear();
  s->risk->message_length = 0;
  s->parsemsg.clear();
  s->method = nullptr;
  if (trndox_XMLparse(s->reader, 1, xml.data(), static_cast<int>(xml.size())) != 0) {
    char error[kTrnParseMessageRoom];
    int n = trndox_XMLerror(s->reader, error, sizeof error);
    rsk_note(s->risk, "Improper XML code: %.*s", n, error);
    return 1;
  }
  if (getMethod(s) == 0) parseMethod(s, true);
  return 0;
}

// The text returned lives in the state and is rebuilt by the next operation on it, so a caller
// must copy it before then.
const std::string* answer(trndox_state* s) {
  if (generateXML(s) != 0) {
    xpslog("ERROR: Memory error.");
    return nullptr;
  }
  return &s->document;
}

// The host's format components move to the calling task for the operation.
struct FormatSwitch {
  rskdox_state* risk;
  explicit FormatSwitch(rskdox_state* r) : risk(r) { setfmcomp(risk); }
  ~FormatSwitch() { unsetfmcomp(risk); }
};

}  // namespace

trndox_state* trndox_init(rskdox_state* risk) {
  if (!risk) return nullptr;
  auto* s = new (std::nothrow) trndox_state;
  if (!s) {
    xpslog("ERROR: Unable to create memory pool for DOX.");
    return nullptr;
  }
  s->risk = risk;
  // The reader keeps this pointer and writes through it, so the state must outlive the reader, as
  // trndox_term's order ensures.
  s->reader = trndox_XMLinit(s, 1);
  if (!s->reader) {
    xpmlog(167, 6003);
    trndox_term(s);
    return nullptr;
  }
  return s;
}

void trndox_term(trndox_state* s) {
  if (!s) return;
  trndox_XMLfree(s->reader);
  delete s;
}

const std::string* trndox_getMethod(trndox_state* s, const std::string& name) {
  FormatSwitch f(s->risk);
  resetMethodData(s);
  s->name = first(name, kTrnNameRoom);
  if (getMethod(s) == 0) parseMethod(s, false);
  return answer(s);
}

const std::string* trndox_newMethod(trndox_state* s, const std::string& name,
                                    const std::string& kind, const std::string& description) {
  FormatSwitch f(s->risk);
  resetMethodData(s);
  s->name = first(name, kTrnNameRoom);
  s->kind = kind.empty() ? 0 : kind[0];
  s->description = first(description, kTrnDescriptionRoom);
  Counted n(s->name), d(s->description);
  RSKOBJF* object = nullptr;
  if (rsktrnd(s->risk->con, &object, &n, &d, s->kind, nullptr) != 0 || !object)
    rsk_note(s->risk, "%1zUnable to create new method %*s.", static_cast<int>(s->name.size()),
             s->name.data());
  else
    s->method = static_cast<RSKTRN*>(object->record);
  return answer(s);
}

// The method is freed in memory; the catalog keeps its entry, which a later look-up loads
// again.
const std::string* trndox_deleteMethod(trndox_state* s, const std::string& name) {
  FormatSwitch f(s->risk);
  resetMethodData(s);
  s->name = first(name, kTrnNameRoom);
  Counted n(s->name);
  RSKOBJF* object = rsktrn(s->risk->con, &n);
  if (object && getMethod(s) == 0) {
    rsktrnf(s->risk->con, s->method);
    // The object would otherwise keep pointing at the freed record.
    object->record = nullptr;
  }
  // The state's method points at the freed record too, and generateXML would read its lines.
  resetMethodData(s);
  return answer(s);
}

const std::string* trndox_checkMethod(trndox_state* s, const std::string& xml) {
  FormatSwitch f(s->risk);
  updateFromXML(s, xml);
  return answer(s);
}

const std::string* trndox_saveMethod(trndox_state* s, const std::string& xml) {
  return trndox_checkMethod(s, xml);
}

const std::string* trndox_checkMethodQAX(trndox_state* s, const std::string& environment,
                                         const std::string& xml) {
  Counted name(environment);
  // Comes first because updateFromXML looks the method up through the same run context; if it
  // fails, the XML is not read.
  if (rssenvl(s->risk->con, &name, nullptr, nullptr, 0, nullptr, 0, 0, 0, nullptr) != 0)
    rsk_note(s->risk, "%1zFailed to open the environment %*s.", static_cast<int>(name.length),
             name.text);
  else
    updateFromXML(s, xml);
  return answer(s);
}

}  // namespace qor
