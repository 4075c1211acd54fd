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

}  // namespace qor
