// Helpers the compiled-subroutine editor's files share: numbered messages formatted into the
// message line or appended to a counted text, and the names the editor compares and copies.
#pragma once
#include <cstdarg>
#include <string>
#include <vector>

#include "frontend/editors/cmpedit.h"

namespace qor::cmpe {

// Formats message (set, number) without its level prefix into buf (room bytes, NUL-ended);
// its length (0 when the catalogue has no such message).
int format(char* buf, int room, int set, int number, ...);
// The same with the arguments as a va_list.
int vformat(char* buf, int room, int set, int number, std::va_list ap);
// Blanks the context's message line (200 characters).
void blank_line(FMCOM* fm);
// Appends a character item of that name; false when the list refuses it.
bool put_text(SLIST* list, const char* name, const std::string& value);
// Sets the character item of that name, appending it when the list has none.
void set_text(SLIST* list, const std::string& name, const std::string& value);
// The message line of the context: blanked, then message (set, number).
void to_line(FMCOM* fm, int set, int number, ...);
// Appends message 421/number to a counted text: a line break first unless it is empty,
// nothing when it is full.
void append(CMPTEXT* text, int number, ...);
// Appends free text to a counted text the same way.
void append_text(CMPTEXT* text, const std::string& line);
void clear(CMPTEXT* text);
// The labels of a button text: split at each comma, each trimmed of blanks, at most four.
std::vector<std::string> button_labels(const std::string& text);
std::string text_of(const CMPTEXT* text);

// Names: a fixed field trimmed; a counted name's text; equality as the editor compares
// libraries (8 characters, any case) and catalogs (any case, trailing blanks ignored).
std::string trimmed(const char* text, int length);
std::string name_text(const EditName* name);
void set_name(EditName* name, const std::string& text);
void set_library(char* library, const std::string& text);
bool same_library(const char* a, const char* b);
bool same_catalog(const EditName* a, const EditName* b);
// The names a save dialog gave back: a library of at most 8 characters and a catalog and an
// entry of at most 32, each of letters, digits and underscores. The first that is not a name is
// shown in the message line and logged (421/3016, control characters shown as ?): false.
bool names_valid(FMCOM* fm, const std::string& library, const std::string& catalog,
                 const std::string& entry);
// A name as a message shows it: control characters as ?, at most 64 characters.
std::string shown_name(const std::string& name);
// Follows the comments of a text line by line (a /* ... */ comment may run over several lines;
// a quoted text holds none), so that a check tells a comment never closed, which would take
// the rest of the text with it, from a text that ends early.
struct CommentScan {
  bool open = false;
  int line = 0, column = 0;  // where the comment still open began (from 1)
  // Scans the next line (its number); with blank, the comments' characters become blanks so
  // that the compiler reads the statements alone at their places.
  void scan(std::string& text, int line_number, bool blank);
  // When a comment is still open: 421/3146 (its place) appended to msgtext, *position set to
  // line x 256 + column - 1, true.
  bool report_open(CMPTEXT* msgtext, std::int32_t* position) const;
};

// The full name of a member of the state's entry (cmplib.cmpcat.cmpent.type).
void full_name(CMPESTATE* state, CmpeMember* member);

}  // namespace qor::cmpe
