// The host's XML parser service: a streaming parser that hands the caller's handlers each
// element start (name and attributes), run of character data and element end, in document
// order. Texts passed to the handlers are UTF-8, not terminated, valid during the call only.
#pragma once

namespace qor {

struct QXXMLPARSER;  // one parser: made, fed documents one at a time, freed

struct QXXMLATTR {
  const char* name;
  int name_length;
  const char* value;
  int value_length;
};

struct QXXMLHANDLERS {
  void (*start)(void* user, const char* name, int length, int count, const QXXMLATTR* attributes);
  void (*end)(void* user, const char* name, int length);
  void (*text)(void* user, const char* text, int length);  // null: character data is skipped
};

// A parser that calls handlers with user; null when memory is short.
QXXMLPARSER* qxxmlnew(const QXXMLHANDLERS* handlers, void* user);
// Parses a whole document of length bytes: 0, or the parser's nonzero status when the text is
// not well-formed XML (the handlers have seen the part before the error).
int qxxmlparse(QXXMLPARSER* parser, const char* text, int length);
// The text of the last status ("line L, column C: what") into buf (room bytes with the NUL);
// its length, 0 when the last parse succeeded.
int qxxmlstat(const QXXMLPARSER* parser, char* buf, int room);
void qxxmlfree(QXXMLPARSER* parser);

// Modes of a parser (qxxmlmode, before parsing; they stay for later documents).
// kQxWholeText: the character data between two tags (CDATA sections, references and line ends
// included) goes to the text handler as one piece, just before the next start or end.
// kQxNoDoctype: a document type declaration fails the document.
constexpr int kQxWholeText = 1;
constexpr int kQxNoDoctype = 2;
void qxxmlmode(QXXMLPARSER* parser, int modes);
constexpr int kQxDoctypeRefused = 1001;  // qxxmlparse's status for a refused declaration
// Called from a handler: the parse stops and qxxmlparse answers nonzero with reason as the
// status text.
void qxxmlstop(QXXMLPARSER* parser, const char* reason);

}  // namespace qor
