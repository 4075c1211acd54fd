// Column access of the engine's definition data sets (variables, arrays, reference pairs,
// categories): opening a member through the host, binding the columns a reader asks for,
// defining labelled output columns, writing and reading rows, and holding the current
// environment's catalog open while a reader defines objects.
#pragma once

#include "engine/names.h"
#include "host/dataset.h"

namespace qor {

struct RSKCON;

// Library reference and member of a data set as the arguments of a message: "%*s.%*s".
struct DatasetName {
  int libref_length;
  const char* libref;
  int member_length;
  const char* member;
};
// The name of libref (8 characters, blank padded; blank for WORK) and member.
DatasetName dataset_name(const char* libref, const NameHead* member);

// A column that a reader binds: name, expected type (kXoNumeric or kXoCharacter), the
// buffer and its length. A required column that is missing is reported (598/1002); a column
// of the other type always is (598/1003, 598/1004). A column that is not bound keeps what
// the reader puts in its buffer.
struct InputColumn {
  const char* name;
  int type;
  void* buffer;
  int length;
  bool required;
};

// Opens libref.member for input and binds every column that exists with the expected type;
// 0, or 1 after the messages when the data set cannot be opened or a required column is
// missing or of the other type (the data set is closed again).
[[nodiscard]] int open_input(const char* libref, const NameHead* member, InputColumn* columns,
                             int count, XODS** handle, XVSEL** selection);

// The next observation into the bound buffers: 0, kXoEndOfData after the last, or the host
// status of a failed read after it was reported.
[[nodiscard]] int read_row(XODS* handle, XVSEL* selection);

// A column that a writer defines: name, type, the number of its label in message set 598,
// and the buffer the rows are taken from with its length.
struct OutputColumn {
  const char* name;
  int type;
  void* buffer;
  int length;
  int label;
};

// Opens libref.member for output and defines the columns in their order; 0, or 1 after the
// messages (nothing is stored then).
[[nodiscard]] int open_output(const char* libref, const NameHead* member,
                              const OutputColumn* columns, int count, XODS** handle, XVPUT** list);

// Adds one observation from the bound buffers; 0, or 1 after the failure was reported.
[[nodiscard]] int write_row(XODS* handle, XVPUT* list);

// Ends a writer: releases the list and, when every row was written, lets the host note the
// data set and keeps it; otherwise the data set is discarded and what was stored under its
// name stays. 0 when the data set was stored, else 1. A working data set the user never
// sees (note false) is kept without the note.
[[nodiscard]] int close_output(XODS* handle, XVPUT* list, bool complete, bool note = true);

// Blank padded copy of a counted text into a field.
void put_text(char* field, int room, const char* text, int length);
// The length of a field without its trailing blanks.
int trimmed_length(const char* field, int room);
// A field as a counted text without trailing blanks, at most limit characters.
NameHead field_text(const char* field, int room, int limit = 32);

// Opens the current environment's catalog for update into its library handle; 0, or 1 when
// there is no current environment or its catalog cannot be opened.
[[nodiscard]] int open_environment_catalog(RSKCON* con);
// Closes it again and clears the handle.
void close_environment_catalog(RSKCON* con);

}  // namespace qor
