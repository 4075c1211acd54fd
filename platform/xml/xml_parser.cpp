// The XML parser service over expat: the document's events go to the caller's handlers, each
// element's attributes gathered into one array, and a failure is kept as a status with its
// position so that the caller can report it.
#include <expat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "host/xml.h"

namespace qor {

// Owns the expat parser and everything the callbacks share. expat hands back only a user pointer,
// so the parser's own address is that pointer, and the caller's pointer is kept in user to pass on
// to the handlers.
struct QXXMLPARSER {
  XML_Parser expat = nullptr;
  QXXMLHANDLERS handlers{};
  void* user = nullptr;
  // Refilled for each start tag. The entries point into expat's own strings, so a handler must
  // copy what it wants to keep after it returns.
  std::vector<QXXMLATTR> attributes;
  std::string status;
  bool out_of_memory = false;
  bool used = false;  // a parsed document: reset before the next one
  int modes = 0;
  std::string pending;      // kQxWholeText: the character data gathered since the last tag
  std::string stop_reason;  // set by qxxmlstop or a refused declaration
  bool doctype_refused = false;
  ~QXXMLPARSER() {
    if (expat) XML_ParserFree(expat);
  }
};

namespace {

// Hands the gathered character data to the text handler (whole-text mode).
void flush_text(QXXMLPARSER* p) {
  // No text call is made for an empty run. Without kQxWholeText nothing is gathered, so the calls
  // from the tag callbacks do nothing.
  if (p->pending.empty()) return;
  if (p->handlers.text)
    p->handlers.text(p->user, p->pending.data(), static_cast<int>(p->pending.size()));
  // Cleared even when there is no text handler; otherwise this run would be joined to the next
  // one.
  p->pending.clear();
}

void on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto* p = static_cast<QXXMLPARSER*>(data);
  // Text gathered before this tag goes out first, so that the handlers see events in document
  // order.
  flush_text(p);
  if (!p->handlers.start) return;
  p->attributes.clear();
  try {
    // expat passes names and values alternately, ended by a null pointer, so i moves by two.
    for (int i = 0; attributes[i] && attributes[i + 1]; i += 2)
      p->attributes.push_back(QXXMLATTR{attributes[i], static_cast<int>(std::strlen(attributes[i])),
                                        attributes[i + 1],
                                        static_cast<int>(std::strlen(attributes[i + 1]))});
  } catch (const std::bad_alloc&) {
    // No exception may cross the parser: it stops with "out of memory".
    p->out_of_memory = true;
    // XML_FALSE makes the stop final rather than resumable, and XML_Parse then returns an error to
    // qxxmlparse.
    XML_StopParser(p->expat, XML_FALSE);
    return;
  }
  p->handlers.start(p->user, name, static_cast<int>(std::strlen(name)),
                    static_cast<int>(p->attributes.size()), p->attributes.data());
}

void on_end(void* data, const XML_Char* name) {
  auto* p = static_cast<QXXMLPARSER*>(data);
  flush_text(p);
  if (p->handlers.end) p->handlers.end(p->user, name, static_cast<int>(std::strlen(name)));
}

void on_text(void* data, const XML_Char* text, int length) {
  auto* p = static_cast<QXXMLPARSER*>(data);
  // expat may deliver one run of characters in several calls. Without whole-text mode the pieces
  // are passed on as they come; with it they are joined in pending until the next tag.
  if (!(p->modes & kQxWholeText)) {
    if (p->handlers.text) p->handlers.text(p->user, text, length);
    return;
  }
  try {
    p->pending.append(text, static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    p->out_of_memory = true;
    XML_StopParser(p->expat, XML_FALSE);
  }
}

void on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  auto* p = static_cast<QXXMLPARSER*>(data);
  // Makes qxxmlparse return kQxDoctypeRefused instead of expat's code for a stopped parse.
  p->doctype_refused = true;
  qxxmlstop(p, "a document type declaration is not accepted");
}

// Called at creation, after a change of modes and after each reset, because XML_ParserReset drops
// the handlers and the user pointer.
void install(QXXMLPARSER* p) {
  XML_SetUserData(p->expat, p);
  XML_SetElementHandler(p->expat, &on_start, &on_end);
  XML_SetCharacterDataHandler(p->expat, &on_text);
  if (p->modes & kQxNoDoctype) XML_SetStartDoctypeDeclHandler(p->expat, &on_doctype);
}

}  // namespace

QXXMLPARSER* qxxmlnew(const QXXMLHANDLERS* handlers, void* user) {
  std::unique_ptr<QXXMLPARSER> p;
  try {
    p = std::make_unique<QXXMLPARSER>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  p->expat = XML_ParserCreate("UTF-8");
  if (!p->expat) return nullptr;
  if (handlers) p->handlers = *handlers;
  p->user = user;
  install(p.get());
  return p.release();
}

// Takes the whole document in one call and returns 0 on success. On a failed parse the result is
// nonzero and the text for qxxmlstat is kept in status.
int qxxmlparse(QXXMLPARSER* p, const char* text, int length) {
  if (!p || (!text && length > 0) || length < 0) return static_cast<int>(XML_ERROR_NO_MEMORY);
  p->status.clear();
  p->stop_reason.clear();
  p->doctype_refused = false;
  p->pending.clear();
  p->out_of_memory = false;
  if (p->used) {
    XML_ParserReset(p->expat, "UTF-8");
    install(p);
  }
  p->used = true;
  if (XML_Parse(p->expat, text ? text : "", length, 1) == XML_STATUS_OK) {
    flush_text(p);  // character data after the root element's end
    return 0;
  }
  // After XML_StopParser expat reports only that parsing was aborted, so the out_of_memory flag
  // decides the code first.
  XML_Error code = p->out_of_memory ? XML_ERROR_NO_MEMORY : XML_GetErrorCode(p->expat);
  char where[64];
  std::snprintf(where, sizeof where, "line %lu, column %lu: ",
                static_cast<unsigned long>(XML_GetCurrentLineNumber(p->expat)),
                static_cast<unsigned long>(XML_GetCurrentColumnNumber(p->expat)) + 1);
  const XML_LChar* what = XML_ErrorString(code);
  if (!p->stop_reason.empty() && !p->out_of_memory) what = p->stop_reason.c_str();
  try {
    p->status = std::string(where) + (what ? what : "error");
  } catch (const std::bad_alloc&) {
    p->status.clear();
  }
  if (p->doctype_refused) return kQxDoctypeRefused;
  return code != XML_ERROR_NONE ? static_cast<int>(code) : 1;
}

// Copies at most room - 1 bytes and ends them with a null. A status of 100 bytes with room 64
// gives 63 bytes and returns 63.
int qxxmlstat(const QXXMLPARSER* p, char* buf, int room) {
  if (!p || !buf || room <= 0) return 0;
  int n = static_cast<int>(p->status.size());
  if (n > room - 1) n = room - 1;
  std::memcpy(buf, p->status.data(), n);
  buf[n] = '\0';
  return n;
}

void qxxmlmode(QXXMLPARSER* p, int modes) {
  if (!p) return;
  p->modes = modes;
  install(p);
}

// Meant to be called from a handler during a parse. The first reason is kept and later calls do
// nothing; a null or empty reason becomes "stopped".
void qxxmlstop(QXXMLPARSER* p, const char* reason) {
  if (!p || !p->stop_reason.empty()) return;
  try {
    p->stop_reason = reason && *reason ? reason : "stopped";
  } catch (const std::bad_alloc&) {
    p->out_of_memory = true;
  }
  XML_StopParser(p->expat, XML_FALSE);
}

void qxxmlfree(QXXMLPARSER* p) { std::unique_ptr<QXXMLPARSER> owned(p); }

}  // namespace qor
