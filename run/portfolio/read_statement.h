// The READ statement: the positions of a portfolio source, read data source by data source
// into a new portfolio file. Holds the driver, the opening of an instrument data source, the
// binding of its columns to variables, the Simple layout and the per-instrument writer that
// the other layouts (run/read_layouts.h) share, and the flat reading of simple positions that
// a portfolio file kept without them reads back through.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/names.h"
#include "engine/file_naming.h"

namespace qor {

struct RSKCON;
struct RSKCLS;
struct RSKDAT;
struct RSKPOS;
struct RSKTRA;
struct RSKVAR;
struct VariableListNode;
struct NameListNode;
struct XODS;
struct XVSEL;

// Counted messages of a data source are issued while its counter is below this.
constexpr int kReadMessageLimit = 40;
// A read notes its progress (598/1813) each time this many more instruments are written.
constexpr std::int64_t kReadNoteStep = 10000;

// An instrument identifier or type text read from a row: up to 256 characters and the length
// without trailing blanks.
struct ReadText {
  char text[256];
  std::int32_t length;
};

// One instrument data source open for reading.
struct ReadSource {
  RSKDAT* source;
  NameHead portfolio;  // the portfolio source's name
  XODS* dataset;
  XVSEL* selection;
  std::int32_t messages;       // counted messages, issued or not
  std::int32_t limit_reached;  // 598/1805 was written
  char libref[8];
  MEMBERNAME member;
  char full_name[48];  // LIBREF.MEMBER
  std::int32_t full_length;
  // The character columns read as text (identifier, type) with the bytes read of each: the
  // column's length, at most that of a ReadText.
  struct TextColumn {
    std::int32_t column, width;
  } text_columns[4];
  // The instrument types found by the texts of the rows, so that a text met again is not
  // looked up in the environment.
  struct TypeSeen {
    char text[32];
    std::int32_t length;
    RSKCLS* type;
  } types_seen[16];
  std::int32_t types_count;
};

// One READ: the portfolio file written (null while simple positions are read back), its name,
// the refused-instrument counter and the types whose wrong-layout message was issued.
struct ReadRun {
  RSKCON* con;
  RSKTRA* handle;
  NameHead file;
  std::int32_t refused;
  std::vector<RSKCLS*> layout_reported;
  std::int64_t written = 0;  // instruments written to the file, for the progress notes
};

// rskread1: reads the portfolio source into the portfolio file named (its path may change to a
// library's); full 1 keeps every position, 0 leaves the simple positions out. 0, -1 when no
// instrument was written, else positive (an error while the sources are read fails it whole).
[[nodiscard]] int rskread1(RSKCON* con, RSKPOS* source, const NameHead* file, NameHead* path,
             NameListNode* filters, const char* libref, int full);
[[nodiscard]] int rskread(RSKCON* con, RSKPOS* source, const NameHead* file, NameHead* path,
            NameListNode* filters, const char* libref);

// Resolves the input actions of every instrument type (and prepares the priced ones whose
// method exists); the largest code.
[[nodiscard]] int get_input_actions(RSKCON* con);
// Reads every data source of the source; *count gets the sources attempted; the largest code,
// or kSourceUnread when a source could not be found or opened (the others are still read, so
// that every such source is reported).
constexpr int kSourceUnread = 2;
[[nodiscard]] int read_pos(ReadRun* run, RSKPOS* source, int* count);

// Finds, locates and opens one instrument data source; 0 or 1.
[[nodiscard]] int rskread_open_dataset(RSKCON* con, const NameHead* portfolio, const NameHead* name,
                         ReadSource* out);
// Frees the variable-access handle and closes the data set.
void rskread_close_dataset(ReadSource* source);

// ---- Column binding ----
[[nodiscard]] int map_variable_names(RSKCON* con, ReadSource* source, RSKCLS* type);
// Binds the data set's columns to the variables (a column that names none is skipped); always 0.
int lookup_variables(RSKCON* con, ReadSource* source, VariableListNode* list);
// Binds one variable to its column (column, when given and there, else the variable's name);
// 0, or 1 when it stays unbound.
[[nodiscard]] int get_var(ReadSource* source, RSKVAR* var, const char* column, int length);
[[nodiscard]] int check_var(ReadSource* source, RSKVAR* var);
// Clears the bound flag and column of every variable.
void clear_bindings(RSKCON* con);
// Makes the variable-access handle for count columns; 0, or 1 after 598/1811.
[[nodiscard]] int start_binding(ReadSource* source, int count);
// Ends the binding once every column is bound; 0 or 1.
[[nodiscard]] int finish_binding(ReadSource* source);
// The number of variables of a list.
int list_count(const VariableListNode* list);

// A counted message may be issued: the counter grows either way.
bool counted_message(ReadSource* source);
// Before a row: 598/1805 once when the counter has passed the limit.
void check_message_limit(ReadSource* source);
// Reads the next row; 0, or -1 at the end (a read failure is reported and ends too).
[[nodiscard]] int next_row(ReadSource* source);
// Moves the bound columns of the current row into their variables.
void fetch_row(ReadSource* source);
// A wrong layout for a type: 598/1824 (once per type and READ). kind 1 cash flows, 2 quadratic.
void report_layout(ReadRun* run, RSKCLS* type, int kind);

// Reads the identifier and the type of the current row; 0 or 1.
[[nodiscard]] int read_id_value(RSKCON* con, ReadSource* source, ReadText* id);
[[nodiscard]] int read_insttype_value(RSKCON* con, ReadSource* source, ReadText* type_text, const ReadText* id,
                        RSKCLS** type);
// Runs the input methods and writes one instrument; 0.
int write_transaction(ReadRun* run, ReadSource* source, RSKCLS* type, const ReadText* id);

// ---- Values of the current instrument ----
// A numeric variable's value (missing without storage) and its setting.
double var_number(const RSKVAR* v);
void set_var_number(RSKVAR* v, double value);
// A character variable takes text, cut to its length and blank padded.
void set_var_text(RSKVAR* v, const char* text, int length);
// The length of text without trailing blanks (or NULs).
int text_length(const char* text, int length);
// Two identifiers are the same when equal without trailing blanks.
bool same_id(const ReadText& a, const ReadText& b);

// ---- The Simple layout ----
[[nodiscard]] int read_flat_dataset(ReadRun* run, ReadSource* source);
[[nodiscard]] int rskread_open_flat_one_type(ReadRun* run, ReadSource* source, RSKCLS** type);
[[nodiscard]] int rskread_read_flat_one_type(RSKCON* con, ReadSource* source, ReadText* id);
[[nodiscard]] int rskread_open_flat_many_types(ReadRun* run, ReadSource* source);
[[nodiscard]] int rskread_read_flat_many_types(ReadRun* run, ReadSource* source, RSKCLS** type, ReadText* id);

// ---- Simple positions read back (the flat mode of a portfolio file open for input) ----
// The next simple position of the file's portfolio source into the current instrument: 0 with
// *type set, -1 after the last, 1 on failure.
[[nodiscard]] int rskread_flat_position(RSKCON* con, RSKTRA* handle, RSKCLS** type);
// Ends the flat reading of a handle (closing or rewinding it).
void rskread_flat_end(RSKTRA* handle);

}  // namespace qor
