// The Methods component: a client's editor of the environment's methods, bound to a Risk
// instance whose run context and message buffer it uses. Every operation answers with a method
// document; CheckEntry, SaveEntry and CheckMethodQAX take one from the client.
#pragma once
#include <string>

#include "host/classes.h"

namespace qor {

struct rskdox_state;
struct RSKCON;
struct RSKTRN;
struct TrnXmlReader;

constexpr int kTrnNameRoom = 32;         // names given as arguments
constexpr int kTrnDescriptionRoom = 40;  // descriptions given as arguments
constexpr int kTrnDocNameRoom = 31;      // a document's name attribute
constexpr int kTrnDocDescriptionRoom = 39;
constexpr int kTrnParseMessageRoom = 1024;

// The state of one Methods instance.
struct trndox_state {
  rskdox_state* risk = nullptr;  // the bound Risk state: run context and message buffer
  std::string name;
  std::string description;
  char kind = 'N';
  bool editable = true;
  RSKTRN* method = nullptr;
  int parseresult = 0;  // 0 when the last parse reached the end of the method
  std::string parsemsg;
  std::string source;  // the source of the last document read
  TrnXmlReader* reader = nullptr;
  std::string document;  // the answer being built
};

trndox_state* trndox_init(rskdox_state* risk);
void trndox_term(trndox_state* state);
// The operations; each answers the document, or null when it could not be built.
const std::string* trndox_getMethod(trndox_state* s, const std::string& name);
const std::string* trndox_newMethod(trndox_state* s, const std::string& name,
                                    const std::string& kind, const std::string& description);
const std::string* trndox_deleteMethod(trndox_state* s, const std::string& name);
const std::string* trndox_checkMethod(trndox_state* s, const std::string& xml);
const std::string* trndox_saveMethod(trndox_state* s, const std::string& xml);
const std::string* trndox_checkMethodQAX(trndox_state* s, const std::string& environment,
                                         const std::string& xml);

// The document of the state (methods_xml.cpp): 0 when it was built.
[[nodiscard]] int generateXML(trndox_state* s);
// The reader: made for a state (null when the parser cannot be made, after its message), fed a
// whole document (0, or 1 with the error text kept), freed.
TrnXmlReader* trndox_XMLinit(trndox_state* s, int trace);
void trndox_XMLfree(TrnXmlReader* reader);
[[nodiscard]] int trndox_XMLparse(TrnXmlReader* reader, int trace, const char* text, int length);
// The error text of the last parse into destination (capacity bytes); its length, 0 for none.
int trndox_XMLerror(TrnXmlReader* reader, char* destination, int capacity);

// The Methods class as module qormth registers it.
CLSCLASS methods_class();

}  // namespace qor
