// Column access of the engine's definition data sets over the host's data set routines:
// members open for input or output, columns bound by name with their type checked, output
// columns labelled with texts of message set 598, rows moved one at a time.
#include "engine/dataset_columns.h"

#include <cstring>
#include <vector>

#include "engine/environment_routines.h"
#include "engine/higher_routines.h"
#include "engine/rskcon.h"
#include "host/library.h"
#include "host/log.h"
#include "host/text.h"

namespace qor {
namespace {

// Moves rows between host data sets and caller buffers, and holds the environment's catalog open
// for readers that define objects. A reader calls open_input, then read_row until it returns
// something other than 0; a writer calls open_output, write_row for each row, then close_output.
// Buffers are bound once at opening, so they must stay in place while rows move. A failed opening
// closes what it opened and leaves the handle null.
bool status_is(int status, int code) {
  return (static_cast<unsigned>(status) & kXoStatusMask) ==
         (static_cast<unsigned>(code) & kXoStatusMask);
}

// Finds a column and checks its type; its number, or 0 after the messages it calls for.
int find_column(XODS* handle, const InputColumn& c) {
  int number = 0;
  // A column that does not exist is an ordinary outcome, so that status is not logged; other host
  // failures are. Message 1002 follows only for a required column.
  int rc = xvfind(handle, c.name, static_cast<int>(std::strlen(c.name)), &number, 0);
  if (rc != 0 || number < 1) {
    if (rc != 0 && !status_is(rc, kXoNoSuchVariable)) xprrlog(rc);
    if (c.required) xpmlog(598, 1002, c.name);
    return 0;
  }
  XVDESC d;
  if (int status = xvname(handle, number, &d); status != 0) {
    xprrlog(status);
    return 0;
  }
  // A wrong type is reported even for an optional column, but the 0 returned stops the opening
  // only when the column is required.
  if (d.type != c.type) {
    xpmlog(598, c.type == kXoNumeric ? 1003 : 1004, c.name);
    return 0;
  }
  return number;
}

}  // namespace

DatasetName dataset_name(const char* libref, const NameHead* member) {
  // The result points into the caller's texts, so it is valid only as long as they are. A null or
  // blank libref leaves WORK; "MYLIB   " gives length 5.
  DatasetName n{4, "WORK", 0, ""};
  if (int lib = libref ? trimmed_length(libref, 8) : 0; lib > 0) {
    n.libref_length = lib;
    n.libref = libref;
  }
  if (member && member->text) {
    n.member_length = trimmed_length(member->text, member->length);
    n.member = member->text;
  }
  return n;
}

namespace {

// Opens libref.member for input or output; 0, or 1 after message 598/1001.
int open_member(const char* libref, const NameHead* member, bool output, XODS** handle) {
  *handle = nullptr;
  DatasetName n = dataset_name(libref, member);
  // An empty or overlong member never reaches the host and ends in message 1001 below. The upper
  // bound also protects the copy into request.member.
  if (n.member_length > 0 && n.member_length <= kXoNameMax) {
    XOOPENREQ request;
    std::memset(&request, 0, sizeof request);
    put_text(request.libref, sizeof request.libref, n.libref, n.libref_length);
    std::memcpy(request.member, n.member, n.member_length);
    request.member_length = n.member_length;
    std::memcpy(request.memtype, "DATA    ", 8);
    request.mode = output ? kXoModeOutput : kXoModeInput;
    request.reserved = -1;
    request.flag = 1;
    // The host may hand back a handle along with a failure. It is closed and cleared, because the
    // test below judges success by the handle alone.
    if (xoopen(handle, &request) != 0 && *handle) {
      (void)xoclose(*handle, 1);  // dropped: nothing to keep
      *handle = nullptr;
    }
  }
  if (*handle) return 0;
  xpmlog(598, 1001, n.libref_length, n.libref, n.member_length, n.member);
  return 1;
}

// Binds every column that exists with the expected type; 0, or 1 when a required column is
// missing or of the other type (nothing is bound then).
int bind_input_columns(XODS* handle, InputColumn* columns, int count, XVSEL** selection) {
  *selection = nullptr;
  // All columns are looked up before anything is bound, so one run reports every faulty column and
  // the number to bind is known. Numbers 2, 0, 5 give found = 2, and the second column is skipped
  // when binding.
  std::vector<int> numbers(static_cast<std::size_t>(count));
  int found = 0;
  bool failed = false;
  for (int i = 0; i < count; ++i) {
    numbers[i] = find_column(handle, columns[i]);
    if (numbers[i])
      ++found;
    else if (columns[i].required)
      failed = true;
  }
  if (failed) return 1;
  XVSEL* s = nullptr;
  int rc = xvsele(handle);
  if (rc == 0) rc = xvgeti(handle, found, &s);
  for (int i = 0; rc == 0 && i < count; ++i) {
    if (!numbers[i]) continue;
    const InputColumn& c = columns[i];
    // Numeric columns are bound with 8 bytes whatever length the caller gave; only character
    // columns use c.length.
    rc = xvgetd(s, numbers[i], 0, c.buffer, c.type == kXoNumeric ? 8 : c.length);
  }
  if (rc == 0) rc = xvgete(s);
  if (rc != 0) {
    xprrlog(rc);
    // The selection is released here only if xvgeti got far enough to create it.
    if (s) xvgett(s);
    return 1;
  }
  *selection = s;
  return 0;
}

// Defines the columns in their order; 0, or 1 after the host status was logged.
int define_output_columns(XODS* handle, const OutputColumn* columns, int count, XVPUT** list) {
  *list = nullptr;
  XVPUT* l = nullptr;
  int rc = xvputi(handle, count, &l);
  for (int i = 0; rc == 0 && i < count; ++i) {
    const OutputColumn& c = columns[i];
    XVDESC d;
    int length = static_cast<int>(std::strlen(c.name));
    // Sets up the descriptor, with the name cut to kXoNameMax; the label is filled in afterwards,
    // before xvputd takes the descriptor.
    rc = xvnamei(&d, c.name, length > kXoNameMax ? kXoNameMax : length, c.type, c.length);
    if (rc != 0) break;
    char label[kXoLabelMax + 2];
    // A label text that cannot be read becomes an empty label rather than an error, and a long one
    // is cut to kXoLabelMax.
    int n = wkread(598, c.label, label, sizeof label);
    if (n < 0) n = 0;
    if (n > kXoLabelMax) n = kXoLabelMax;
    std::memcpy(d.label, label, n);
    d.label[n] = 0;
    d.label_length = n;
    rc = xvputd(l, &d, c.buffer);
  }
  if (rc == 0) rc = xvpute(l);
  if (rc != 0) {
    xprrlog(rc);
    if (l) xvputt(l);
    return 1;
  }
  *list = l;
  return 0;
}

}  // namespace

int open_input(const char* libref, const NameHead* member, InputColumn* columns, int count,
               XODS** handle, XVSEL** selection) {
  *selection = nullptr;
  if (open_member(libref, member, false, handle) != 0) return 1;
  // On success the caller owns both the handle and the selection.
  if (bind_input_columns(*handle, columns, count, selection) == 0) return 0;
  (void)xoclose(*handle, 0);  // only read: nothing to keep
  *handle = nullptr;
  return 1;
}

int open_output(const char* libref, const NameHead* member, const OutputColumn* columns, int count,
                XODS** handle, XVPUT** list) {
  *list = nullptr;
  if (open_member(libref, member, true, handle) != 0) return 1;
  if (define_output_columns(*handle, columns, count, list) == 0) return 0;
  (void)xoclose(*handle, 1);  // dropped: nothing to keep
  *handle = nullptr;
  return 1;
}

int read_row(XODS* handle, XVSEL* selection) {
  int rc = xoget(handle);
  // The end of the data is returned without a message, so a caller must tell it apart from a real
  // failure.
  if (rc == kXoEndOfData) return rc;
  if (rc != 0) {
    xofprc(handle, rc, kXoOpRead);
    return rc;
  }
  return xyvget(selection, 0);
}

int write_row(XODS* handle, XVPUT* list) {
  // The row is first built from the bound buffers and then added; if building fails, xoput is not
  // called.
  int rc = xyvput(list, 0);
  if (rc == 0) rc = xoput(handle);
  if (rc == 0) return 0;
  xofprc(handle, rc, kXoOpWrite);
  return 1;
}

int close_output(XODS* handle, XVPUT* list, bool complete, bool note) {
  // The list is released on both paths; it may be null.
  if (list) xvputt(list);
  if (!complete) {
    (void)xoclose(handle, 1);  // dropped: nothing to keep
    return 1;
  }
  // The note needs the handle, so it comes before the close. A failing close still gives 1, even
  // though every row was written.
  if (note) xomsg(handle);
  if (int rc = xoclose(handle, 0); rc != 0) {
    xprrlog(rc);
    return 1;
  }
  return 0;
}

void put_text(char* field, int room, const char* text, int length) {
  // Blanks go in first, so a short text is padded and a null or empty one leaves a blank field:
  // "AB" in a room of 4 becomes "AB  ". No terminator is added.
  std::memset(field, ' ', room);
  if (text && length > 0) std::memcpy(field, text, character_cut(text, length, room));
}

int trimmed_length(const char* field, int room) {
  while (room > 0 && (field[room - 1] == ' ' || field[room - 1] == 0)) --room;
  // Trailing zero bytes are dropped like blanks, while blanks inside the text stay. A field of
  // nothing but blanks gives 0.
  return room;
}

NameHead field_text(const char* field, int room, int limit) {
  // Trimming comes first, so trailing blanks do not count towards limit. The result refers to the
  // field itself and does not copy it.
  int n = character_cut(field, trimmed_length(field, room), limit);
  return NameHead{0, static_cast<std::uint16_t>(n), const_cast<char*>(field)};
}

int open_environment_catalog(RSKCON* con) {
  // Without a current environment, higher.rssenvt is called to set one; the pointer is tested
  // again because a 0 result alone does not prove there is one.
  if (!con->environment && higher.rssenvt(con) != 0) return 1;
  if (!con->environment) return 1;
  RSKENV* env = con->environment;
  XLHANDLE* library = nullptr;
  int rc = xlopen(env->libref, env->catalog, env->catalog_length, kXlUpdate, &library);
  if (rc != 0 || !library) {
    if (library) xlclose(library);
    // Clearing the handle lets close_environment_catalog be called after a failed opening, where
    // it then does nothing.
    env->library = nullptr;
    return 1;
  }
  env->library = library;
  return 0;
}

void close_environment_catalog(RSKCON* con) {
  RSKENV* env = con->environment;
  if (!env || !env->library) return;
  xlclose(env->library);
  // With the handle cleared, a second call returns early instead of closing the library twice.
  env->library = nullptr;
}

}  // namespace qor
