// slist documents: the XML form of a named list that components answer with and read their
// requests from. The writer builds an answer (declaration, root, status, message, an optional
// result list) in a growing buffer; the reader turns a document into the items of a list.
#pragma once
#include <string>

namespace qor {

struct SLIST;
struct SLPOOL;
struct SLITEM;

// Why a document could not be written or read: a message of set kSlxmlMessageSet and the
// text it names (a position, a name), empty when the message takes none.
struct SLXMLERROR {
  int number = 0;  // 0: no failure
  std::string detail;
};
constexpr int kSlxmlMessageSet = 690;

// One answer document being built: the buffer is kept from call to call; length is what the
// current answer uses.
struct SLXMLDOC {
  std::string text;
  SLXMLERROR error;
};

// The whole answer: header, the result list when given (0: none), footer. The buffer is
// emptied first. 0, or 1 with doc.error set when an item cannot be written; the buffer is then
// empty, so that no cut-off document (a CDATA section or list left open) reaches a reader.
int createXML(SLXMLDOC& doc, int status, const char* message, int message_len, int result_id);
// The declaration, the root start, the status line and the message line.
int createXMLheader(SLXMLDOC& doc, int status, const char* message, int message_len);
// The root's end tag (no line feed after it).
int createXMLfooter(SLXMLDOC& doc);
// The text of a numeric item's value, as the "%12.99f" print directive writes it: the fewest
// significant digits that read back as the value, right-aligned in 12 columns. out holds at
// least 64 bytes; the length is returned.
int slxml_number_text(double value, char* out);
// A list at a level: level 1 writes the result list's own element around its items.
int sl2xml(SLXMLDOC& doc, const SLIST* list, int level);
// One character item (its name, or none when name_len is 0) at a level.
int pushXMLString(SLXMLDOC& doc, const char* name, int name_len, const char* text, int text_len,
                  int level);
// One numeric item at a level; a missing value writes the empty form.
int pushXMLNumber(SLXMLDOC& doc, const char* name, int name_len, double value, int level);
// A request document: the declaration, a root whose children are the list's items, its end.
// On failure (1, doc.error set) the buffer is empty, as with createXML.
int createXMLrequest(SLXMLDOC& doc, int list_id);
// A document written item by item: createXMLrequestStart (the buffer emptied, the declaration
// and the root's start), the items at level 1 (a list's items one level deeper than its start
// and end), createXMLfooter. An empty list is written in the nil form and has no end.
int createXMLrequestStart(SLXMLDOC& doc);
int pushXMLListStart(SLXMLDOC& doc, const char* name, int name_len, bool empty, int level);
int pushXMLListEnd(SLXMLDOC& doc, int level);
// count times two blanks; 1 when count is negative.
int pushIndent(SLXMLDOC& doc, int count);

// Replaces the items of list with those of the document (text, length bytes). Sublists are
// made in pool. Elements nested more than kSlxmlMaxDepth deep, a document type declaration
// and text that is not well-formed fail with 1 and error set; the list then holds what was read
// before the failure.
constexpr int kSlxmlMaxDepth = 1000;
int xml2sl(SLPOOL* pool, SLIST* list, const char* text, int length, SLXMLERROR* error);
// As xml2sl, but the reading ends, as a success, at the first item named stop inside a sublist
// of list (an answer's result list): a reader that needs only the items in front of it does not
// read the rest of a large document.
int xml2sl_until(SLPOOL* pool, SLIST* list, const char* text, int length, const char* stop,
                 SLXMLERROR* error);

// A direct reading of a document in the form the writer makes (createXML, createXMLrequest):
// the root's items are handed on in document order, a sublist between list_start and list_end
// (its name is null when the element has none). A handler answers false to give up.
class SlxmlItems {
 public:
  virtual ~SlxmlItems() = default;
  virtual bool list_start(const char* name, int name_len) = 0;
  virtual bool list_end() = 0;
  virtual bool text(const char* name, int name_len, const char* text, int text_len) = 0;
  virtual bool number(const char* name, int name_len, double value) = 0;
};
// 1 when the document was read whole (or up to stop, as xml2sl_until stops); 0 when it has
// another form, a failure, or a handler gave up: the items handed on so far are then to be
// dropped and the document read with xml2sl, which reads every form and reports failures.
int slxml_read_items(const char* text, int length, const char* stop, SlxmlItems& items);

// The text of a failure as its numbered message reads.
std::string slxml_error_text(const SLXMLERROR& error);

// A double-array trie lookup: cells of (check, base, value); a negative base points into the
// tail area, whose text must match the rest of the key exactly. The value of key, or 0.
struct DATRIECELL {
  int check;
  int base;
  int value;
};
// The value stored for key in the trie, 0 when it holds none: a value, not a status.
int dalookup(const DATRIECELL* cells, int cell_count, const char* tail, const char* key,
             int key_len);

// Loading the host's own XML parser module: there is none (the XML service is built in), so
// this answers 1 and hands out nothing.
int pxmlload(void** module, void** entry);

}  // namespace qor
