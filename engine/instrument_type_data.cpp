// Instrument-type data sets: one row per item of a type (label, base, value record, declared
// variables, defaults, actions), the rows of one type consecutive. The reader defines the
// types it finds and saves the current environment's types into its catalog; the writer
// writes every type of the open environments.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "engine/code_tables.h"
#include "engine/context_blocks.h"
#include "engine/environment_routines.h"
#include "engine/higher_routines.h"
#include "engine/instrument_types.h"
#include "engine/rskcon.h"
#include "engine/value_nodes.h"
#include "host/dataset.h"
#include "host/library.h"
#include "host/log.h"
#include "host/missing.h"
#include "engine/run_timers.h"

namespace qor {
namespace {

// These widths size the row buffers and are also the lengths the columns are bound with, so the
// reader and the writer must share them. Longer text is cut by put_field.
constexpr int kTypeLength = 32, kItemLength = 10, kContentLength = 256;
// The count is tested before each type, so once 20 types have failed the next one is not tried and
// reading of types stops.
constexpr int kFailedTypesLimit = 20;

// One row of the data set, as the columns are bound.
struct TypeRow {
  // The character fields are padded with blanks and carry no terminating zero, so their text has
  // to be measured with trimmed before it is used or printed.
  char insttype[kTypeLength];
  char type[kItemLength];
  char content[kContentLength];
  char cvalue[kContentLength];
  double nvalue;
};

// An optional column that is not bound keeps what is set here, so a data set without CVALUE or
// NVALUE yields blanks and a missing value.
void blank_row(TypeRow* row) {
  std::memset(row->insttype, ' ', sizeof row->insttype);
  std::memset(row->type, ' ', sizeof row->type);
  std::memset(row->content, ' ', sizeof row->content);
  std::memset(row->cvalue, ' ', sizeof row->cvalue);
  row->nvalue = missing_value();
}

// An all-blank field gives 0, which later code takes as no text. Blanks inside the text are kept.
int trimmed(const char* field, int length) {
  while (length > 0 && field[length - 1] == ' ') --length;
  return length;
}

// The result points into the field itself and copies nothing, so the row must outlive it. The
// limit cuts the length only, as when a 256-character CONTENT is used as a name of at most 32.
NameHead text_of(const char* field, int length, int limit) {
  return NameHead{0, static_cast<std::uint16_t>(std::min(trimmed(field, length), limit)),
                  const_cast<char*>(field)};
}

// TYPE (or CONTENT) begins with the keyword, compared without regard to case.
bool is_item(const char* field, int length, const char* keyword) {
  // Only the field is folded to upper case, so the keyword must be given in upper case. As a
  // prefix test it accepts longer words: DESCRIPTIO, the 10 characters that fit of a longer word,
  // matches DESC.
  int n = static_cast<int>(std::strlen(keyword));
  if (n > length) return false;
  for (int i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(field[i])) != keyword[i]) return false;
  return true;
}

// Filling the whole field with blanks first removes what the previous row left there. A null text
// or a length of 0 leaves it blank.
void put_field(char* field, int room, const char* text, int length) {
  std::memset(field, ' ', room);
  if (text && length > 0) std::memcpy(field, text, std::min(length, room));
}

// Opens the data set for reading or writing; 1 after 598/1001 when it cannot be opened.
int open(const NameHead* libref, const NameHead* member, bool output, XODS** handle) {
  // A name too long for the request, or an empty member, skips the open altogether. The handle
  // then stays null and the common message at the end reports it, as it does for a failed open.
  XOOPENREQ request;
  std::memset(&request, 0, sizeof request);
  std::memset(request.libref, ' ', sizeof request.libref);
  std::memset(request.memtype, ' ', sizeof request.memtype);
  int lib = libref && libref->text ? trimmed(libref->text, libref->length) : 0;
  int mem = member && member->text ? trimmed(member->text, member->length) : 0;
  *handle = nullptr;
  if (lib <= static_cast<int>(sizeof request.libref) &&
      mem <= static_cast<int>(sizeof request.member) && mem > 0) {
    // A missing or blank libref stands for WORK, whose 4 characters are copied in that case. The
    // rest of the field is already blank.
    std::memcpy(request.libref, lib ? libref->text : "WORK", lib ? lib : 4);
    std::memcpy(request.member, member->text, mem);
    request.member_length = mem;
    std::memcpy(request.memtype, "DATA    ", 8);
    request.mode = output ? kXoModeOutput : kXoModeInput;
    // A failed open can still hand back a handle. It must be closed here, because the test below
    // takes a handle that is not null as success.
    if (xoopen(handle, &request) != 0 && *handle) {
      (void)xoclose(*handle, 1);  // dropped: nothing to keep
      *handle = nullptr;
    }
  }
  if (*handle) return 0;
  xpmlog(598, 1001, lib, lib ? libref->text : "WORK", mem, member ? member->text : "");
  return 1;
}

// A column to bind: its number (0 when missing), its expected type and buffer.
struct Binding {
  // The number stays 0 until get_var has found the column with the right type, and rskclsr binds
  // only columns whose number is not 0.
  const char* name;
  bool required;
  int type;
  void* buffer;
  int length;
  int number;
};

// Finds a column and checks its type; 0, or 1 (after a message unless it is optional and
// missing).
int get_var(XODS* handle, Binding* b) {
  int number = 0;
  int rc = xvfind(handle, b->name, static_cast<int>(std::strlen(b->name)), &number, 0);
  // A column that does not exist is an ordinary outcome and is not logged as a host error. Message
  // 1002 follows only when the column is required.
  if (rc != 0 || number <= 0) {
    if (rc != 0 && rc != kXoNoSuchVariable) xprrlog(rc);
    if (b->required) xpmlog(598, 1002, b->name);
    return 1;
  }
  XVDESC d;
  if (xvname(handle, number, &d) != 0) return 1;
  // A wrong type is reported for optional columns too. The caller then goes on without that
  // column, so a character NVALUE gives message 1003 and is left unbound.
  if (d.type != b->type) {
    xpmlog(598, b->type == kXoNumeric ? 1003 : 1004, b->name);
    return 1;
  }
  b->number = number;
  return 0;
}

// Reads every row, grouped by consecutive INSTTYPE values. The grouping follows the rows as
// they stand, so types need not be sorted by name.
int read_groups(XODS* handle, TypeRow* row, XVSEL* selection,
                std::vector<std::vector<TypeRow>>* groups) {
  // The row is blanked before every read, and each finished row is copied into its group because
  // the one bound buffer is used again.
  for (;;) {
    blank_row(row);
    int rc = xoget(handle);
    if (rc == kXoEndOfData) return 0;
    if (rc != 0) {
      xprrlog(rc);
      return 1;
    }
    (void)xyvget(selection, 0);  // a made selection cannot fail
    // Only the last group is compared. Rows for A, A, B, A therefore make three groups, and the
    // last one defines A anew, replacing what the first A group declared.
    if (groups->empty() ||
        std::memcmp(groups->back().front().insttype, row->insttype, kTypeLength) != 0)
      groups->emplace_back();
    groups->back().push_back(*row);
  }
}

// Defines one type from its rows; true when every row was taken.
bool define_group(RSKCON* con, const std::vector<TypeRow>& rows) {
  // The rows are passed over twice: rskclsd needs label, base and flags at once, and the other
  // rows need the type it returns. Label and base may thus stand anywhere in the group, and a
  // repeated one replaces the earlier.
  const TypeRow& first = rows.front();
  NameHead name = text_of(first.insttype, kTypeLength, kTypeLength);
  NameHead description{}, base{};
  int cash_flows = 0, quadratic = 0;
  for (const TypeRow& r : rows) {
    if (is_item(r.type, kItemLength, "LABEL") || is_item(r.type, kItemLength, "DESC")) {
      description = text_of(r.content, kContentLength, kDescriptionMax);
    } else if (is_item(r.type, kItemLength, "BASE")) {
      base = text_of(r.content, kContentLength, kTypeLength);
    } else if (is_item(r.type, kItemLength, "VALRECORD")) {
      if (is_item(r.content, kContentLength, "CASHFLOWS")) cash_flows = 1;
      if (is_item(r.content, kContentLength, "QUADRATIC")) quadratic = 1;
    }
  }
  RSKCLS* type = nullptr;
  if (rskclsd(con, &type, &name, &base, &description, cash_flows, quadratic, con->environment) !=
      0) {
    xpmlog(598, 1076, static_cast<int>(name.length), name.text);
    return false;
  }
  bool clean = true;
  // A row that fails is reported and the rest are still tried, so the type stays defined with what
  // was accepted although the caller counts it as failed.
  for (const TypeRow& r : rows) {
    NameHead content = text_of(r.content, kContentLength, kContentLength);
    if (is_item(r.type, kItemLength, "VAR")) {
      if (rskclsv(con, type, &content) != 0) {
        xpmlog(598, 1077, static_cast<int>(content.length), content.text, name.length, name.text);
        clean = false;
      }
    } else if (is_item(r.type, kItemLength, "DEFAULTC") ||
               is_item(r.type, kItemLength, "DEFAULTN")) {
      NameHead var = text_of(r.content, kContentLength, kTypeLength);
      bool numeric = is_item(r.type, kItemLength, "DEFAULTN");
      // The last argument tells rskdflt which value to take: 1 for the number, 2 for the text. The
      // name comes from CONTENT in both cases.
      int rc = numeric
                   ? rskdflt(con, type, &var, r.nvalue, nullptr, 0, 1)
                   : rskdflt(con, type, &var, 0, r.cvalue, trimmed(r.cvalue, kContentLength), 2);
      if (rc != 0) {
        xpmlog(598, 1078, static_cast<int>(var.length), var.text, name.length, name.text);
        clean = false;
      }
    } else {
      // Rows the first pass handled arrive here as well. Only a code of 2 or more is treated as an
      // action, so a row with a lower code passes without a message.
      int code = rskcdac(con, r.type, trimmed(r.type, kItemLength));
      if (code >= 2 && rskactd(con, type, code, &content) != 0) {
        xpmlog(598, 1079, static_cast<int>(content.length), content.text, name.length, name.text);
        clean = false;
      }
    }
  }
  return clean;
}

// Saves every type of the current environment into its catalog; 0, or 1.
int save_types(RSKCON* con) {
  // The catalog is opened once for update and stays open in env->library while the types are
  // saved, then is closed and the pointer cleared, also when a type could not be saved.
  if (!con->environment && higher.rssenvt(con) != 0) return 1;
  RSKENV* env = con->environment;
  if (xlopen(env->libref, env->catalog, env->catalog_length, kXlUpdate, &env->library) != 0) {
    env->library = nullptr;
    return 1;
  }
  int result = 0;
  for (auto* t = static_cast<RSKCLS*>(con->instrument_block->types_head); t; t = t->next) {
    // Types that belong to another environment are listed here too, but are not written into this
    // catalog.
    if (t->env != env) continue;
    if (higher.rssclsa(con, t, 0) != 0) {
      xpmlog(598, 1081, t->name.length, t->name.text);
      result = 1;
    }
  }
  xlclose(env->library);
  env->library = nullptr;
  con->env_changed = 1;
  return result;
}

}  // namespace

// All rows are read and the data set is closed before the first type is defined, so a read error
// leaves the existing types untouched.
int rskclsr(RSKCON* con, const NameHead* libref, const NameHead* member) {
  XODS* handle = nullptr;
  // A null or blank member is refused by open, which is why the messages below can use member
  // without testing it.
  if (open(libref, member, false, &handle) != 0) return 1;
  TypeRow row;
  blank_row(&row);
  Binding bindings[] = {
      {"INSTTYPE", true, kXoCharacter, row.insttype, kTypeLength, 0},
      {"TYPE", true, kXoCharacter, row.type, kItemLength, 0},
      {"CONTENT", true, kXoCharacter, row.content, kContentLength, 0},
      {"CVALUE", false, kXoCharacter, row.cvalue, kContentLength, 0},
      {"NVALUE", false, kXoNumeric, &row.nvalue, 8, 0},
  };
  // The selection is made for exactly the columns found, 3 to 5 of them, so this count must agree
  // with the bindings whose number is set.
  int bound = 0;
  for (Binding& b : bindings) {
    if (get_var(handle, &b) == 0)
      ++bound;
    else if (b.required) {
      (void)xoclose(handle, 0);  // only read: nothing to keep
      return 1;
    }
  }
  XVSEL* selection = nullptr;
  std::vector<std::vector<TypeRow>> groups;
  // Each step runs only while the result is still 0. The first failure skips the rest and leads to
  // the return after the close.
  int result = xvgeti(handle, bound, &selection) != 0;
  for (const Binding& b : bindings)
    if (!result && b.number) result = xvgetd(selection, b.number, 0, b.buffer, b.length) != 0;
  if (!result) result = xvgete(selection) != 0 || read_groups(handle, &row, selection, &groups);
  (void)xoclose(handle, 0);  // only read: nothing to keep
  if (result) return 1;
  int failed = 0, read = 0;
  for (const auto& rows : groups) {
    // Running out of memory ends the loop, but the types defined so far still go through
    // save_types below.
    if (con->out_of_memory) {
      xpmlog(598, 500);
      result = 1;
      break;
    }
    if (failed >= kFailedTypesLimit) {
      xpmlog(598, 1098, kFailedTypesLimit, static_cast<int>(member->length), member->text);
      result = 1;
      break;
    }
    if (define_group(con, rows))
      ++read;
    else
      ++failed;
  }
  if (failed) result = 1;
  // Saving also takes place after failed types. The closing message counts only the types whose
  // rows were all accepted.
  result = std::max(result, save_types(con));
  xpmlog(598, 1083, read, static_cast<int>(member->length), member->text);
  return result;
}

int rskclsw(RSKCON* con, const NameHead* libref, const NameHead* member, const NameHead*) {
  XODS* handle = nullptr;
  if (open(libref, member, true, &handle) != 0) return 1;
  TypeRow row;
  blank_row(&row);
  XVPUT* list = nullptr;
  // The 5 given here is the number of columns in the table below. A new column needs both changed.
  bool failed = xvputi(handle, 5, &list) != 0;
  struct Column {
    const char* name;
    int type, label;
    void* buffer;
    int length;
  };
  const Column columns[] = {{"INSTTYPE", kXoCharacter, 5030, row.insttype, kTypeLength},
                            {"TYPE", kXoCharacter, 5031, row.type, kItemLength},
                            {"CONTENT", kXoCharacter, 5032, row.content, kContentLength},
                            {"CVALUE", kXoCharacter, 5033, row.cvalue, kContentLength},
                            {"NVALUE", kXoNumeric, 5034, &row.nvalue, 8}};
  for (const Column& c : columns)
    failed = failed || putd(list, c.name, static_cast<int>(std::strlen(c.name)), c.type, c.label,
                            c.buffer, c.length, nullptr, 0, 0, 0) != 0;
  failed = failed || xvpute(list) != 0;
  // The lambda fills the common fields of the bound row and leaves CVALUE blank and NVALUE
  // missing. A default's value must therefore be set between emit and write.
  auto emit = [&](const RSKCLS* t, const char* item, const char* text, int length) {
    if (failed) return;
    blank_row(&row);
    put_field(row.insttype, kTypeLength, t->name.text, t->name.length);
    put_field(row.type, kItemLength, item, static_cast<int>(std::strlen(item)));
    put_field(row.content, kContentLength, text, length);
  };
  // After the first failed write both lambdas do nothing, so the loops below need no test of their
  // own and the outer loop ends at its next turn.
  auto write = [&] {
    if (failed) return;
    if (int rc = xyvput(list, kXyvputAdd)) {
      xprrlog(rc);
      failed = true;
    }
  };
  for (RSKSYM* s = catalogue_table(con, kCatInstrumentTypes)->head; s && !failed; s = s->list) {
    auto* t = static_cast<const RSKCLS*>(s->value);
    if (!t) continue;
    const NameHead& d = t->properties.description;
    // Label, base and value record are written for every type, blank when it has none, so each
    // type has at least three rows.
    emit(t, "LABEL", d.text, d.length);
    write();
    emit(t, "BASE", t->base_name.text, t->base_name.length);
    write();
    // With both flags set only CASHFLOWS is written, since a type gets a single VALRECORD row.
    const char* value_record = t->cash_flows ? "CASHFLOWS" : t->quadratic ? "QUADRATIC" : "";
    emit(t, "VALRECORD", value_record, static_cast<int>(std::strlen(value_record)));
    write();
    for (NameListNode* v = t->declared_head; v; v = v->next) {
      emit(t, "VAR", v->name.text, v->name.length);
      write();
    }
    // The variable's name goes to CONTENT, and its value to NVALUE or CVALUE, the same layout
    // define_group reads back.
    for (const RSKVAL* v = t->defaults_head; v; v = v->link) {
      bool numeric = v->value_type == kValueNumeric;
      emit(t, numeric ? "DEFAULTN" : "DEFAULTC", v->name.text, v->name.length);
      if (numeric)
        row.nvalue = v->number;
      else
        put_field(row.cvalue, kContentLength, v->text.text, v->text.length);
      write();
    }
    for (int i = 0; i < t->input_count; ++i) {
      emit(t, "INPUT", t->inputs[i].method.text, t->inputs[i].method.length);
      write();
    }
    if (t->price.set) {
      emit(t, "PRICE", t->price.method.text, t->price.method.length);
      write();
    }
  }
  if (failed) {
    (void)xoclose(handle, 1);  // dropped: nothing to keep
    return 1;
  }
  xomsg(handle);
  return xoclose(handle, 0) != 0;
}

}  // namespace qor
