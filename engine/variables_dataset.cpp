// The variables data set: rskvarw writes one observation per user variable of the variable
// table, rskvarr reads such a data set (or one a user made) and defines every variable in it
// in the current environment, with the defaults of the columns a data set leaves out.
#include <cstring>

#include "engine/dataset_columns.h"
#include "engine/definition_datasets.h"
#include "engine/rskcon.h"
#include "engine/time_grids.h"
#include "engine/variables.h"
#include "host/dates.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/text.h"
#include "support/runtime.h"

namespace qor {
namespace {

// The count is tested after a row is read and before it is defined. If the 20th failure is
// observation 50, reading observation 51 gives message 1096 and ends the loop; if the 20th failure
// is the last observation, the data simply ends and 1096 is not logged.
constexpr int kFailedObservationsLimit = 20;

// One observation, as the columns are bound for reading and writing.
struct VariableRow {
  // Character fields are blank padded and carry no terminating null, so they are used with a
  // length. Their array sizes serve as column lengths through QOR_TEXT, so resizing one changes
  // the data set column too.
  char name[32];
  char kind[18];
  char type[18];
  char role[18];
  char group[32];
  double length;
  // Bound with a length of 16 for writing and 18 for reading. The longest word written, INTERVAL,
  // has 8 characters, so the narrower column loses nothing.
  char mlevel[18];
  double drop;
  double selected;
  char format[18];
  double format_width;
  double format_decimals;
  char currency[3];
  char from_currency[3];
  double maturity;
  char maturity_unit[18];
  char ref_name1[32];
  char ref_name2[32];
  double scale;
  char label[256];
  char lag_grid[32];
  char category[32];
};

// Each macro expands to three initializers: column type, address and length. QOR_TEXT(name) gives
// kXoCharacter, row->name, 32. They need a pointer called row in scope, and QOR_NUMBER suits
// double fields only, as its length is fixed at 8.
#define QOR_TEXT(field) kXoCharacter, row->field, static_cast<int>(sizeof row->field)
#define QOR_NUMBER(field) kXoNumeric, &row->field, 8

// The written columns in their order, with the messages of their labels.
constexpr int kWrittenColumns = 19;
// The entries hold addresses inside *row, so that one row must outlive the open data set and be
// refilled in place for each observation. Taking the array by reference makes the compiler check
// its size.
void written_columns(VariableRow* row, OutputColumn (&c)[kWrittenColumns]) {
  OutputColumn columns[kWrittenColumns] = {
      {"NAME", QOR_TEXT(name), 5001},
      {"KIND", QOR_TEXT(kind), 5003},
      {"TYPE", QOR_TEXT(type), 5004},
      {"ROLE", QOR_TEXT(role), 5005},
      {"GROUP", QOR_TEXT(group), 5021},
      {"LENGTH", QOR_NUMBER(length), 5006},
      {"MLEVEL", kXoCharacter, row->mlevel, 16, 5019},
      {"DROP", QOR_NUMBER(drop), 5008},
      {"SELECTED", QOR_NUMBER(selected), 5018},
      {"FORMAT", QOR_TEXT(format), 5009},
      {"CURRENCY", QOR_TEXT(currency), 5011},
      {"FROMCUR", QOR_TEXT(from_currency), 5012},
      {"MATURITY", QOR_NUMBER(maturity), 5013},
      {"MUNIT", QOR_TEXT(maturity_unit), 5020},
      {"REFNAME1", QOR_TEXT(ref_name1), 5014},
      {"REFNAME2", QOR_TEXT(ref_name2), 5015},
      {"SCALE", QOR_NUMBER(scale), 5016},
      {"LABEL", QOR_TEXT(label), 5010},
      {"LAGGRID", QOR_TEXT(lag_grid), 5022},
  };
  for (int i = 0; i < kWrittenColumns; ++i) c[i] = columns[i];
}

// The columns read; NAME and TYPE are required.
constexpr int kReadColumns = 22;
// Binds three columns more than are written: FORMATL, FORMATD and CATEGORY. A written data set
// carries the format in FORMAT alone; the other two let a user give width and decimals apart.
void read_columns(VariableRow* row, InputColumn (&c)[kReadColumns]) {
  InputColumn columns[kReadColumns] = {
      {"NAME", QOR_TEXT(name), true},
      {"KIND", QOR_TEXT(kind), false},
      {"TYPE", QOR_TEXT(type), true},
      {"ROLE", QOR_TEXT(role), false},
      {"GROUP", QOR_TEXT(group), false},
      {"LENGTH", QOR_NUMBER(length), false},
      {"MLEVEL", QOR_TEXT(mlevel), false},
      {"DROP", QOR_NUMBER(drop), false},
      {"SELECTED", QOR_NUMBER(selected), false},
      {"FORMAT", QOR_TEXT(format), false},
      {"FORMATL", QOR_NUMBER(format_width), false},
      {"FORMATD", QOR_NUMBER(format_decimals), false},
      {"CURRENCY", QOR_TEXT(currency), false},
      {"FROMCUR", QOR_TEXT(from_currency), false},
      {"MATURITY", QOR_NUMBER(maturity), false},
      {"MUNIT", QOR_TEXT(maturity_unit), false},
      {"REFNAME1", QOR_TEXT(ref_name1), false},
      {"REFNAME2", QOR_TEXT(ref_name2), false},
      {"SCALE", QOR_NUMBER(scale), false},
      {"LABEL", QOR_TEXT(label), false},
      {"LAGGRID", QOR_TEXT(lag_grid), false},
      {"CATEGORY", QOR_TEXT(category), false},
  };
  for (int i = 0; i < kReadColumns; ++i) c[i] = columns[i];
}

#undef QOR_TEXT
#undef QOR_NUMBER

// Character columns blank, LENGTH and DROP 0, the other numbers missing.
void reset(VariableRow* row) {
  // The blanks also land in the double fields, where they would read as meaningless numbers, so
  // each double must be assigned below. A numeric field added to the row needs its own assignment
  // here.
  std::memset(row, ' ', sizeof *row);
  row->length = row->drop = 0;
  row->selected = row->format_width = row->format_decimals = row->maturity = row->scale =
      missing_value();
}

// N is deduced from the array, so the length passed on cannot disagree with the field.
template <int N>
void put(char (&field)[N], const NameHead& text) {
  put_text(field, N, text.text, text.length);
}

// The role keyword within the variable's kind, where the kinds without a table of their own
// in the keyword search (outputs, projects, states) find theirs too.
CodeText role_keyword(RSKCON* con, int kind, int role) {
  // The bounds keep the index within the role tables of kinds 1 to 12; any other kind goes
  // straight to the search by role alone.
  if (kind > 0 && kind < 13) {
    const CodeTable<RoleEntry>& t = con->codes.roles[kind];
    for (int i = 0; i < t.accepted; ++i)
      if (t.entries[i].code == role) return {t.entries[i].keyword_length, t.entries[i].keyword};
  }
  // Reached also when the kind's table has no entry for the role, so a role is looked up by its
  // code before the column is left without a keyword.
  CodeText text{};
  text.length = rskcnva(con, role, &text.text);
  return text;
}

// Tells whether a table entry becomes an observation. The entry's name must equal the variable's
// own name, so an entry that reaches a variable under another name adds no second observation.
// Reserved names are left out because reading refuses them with message 1610.
bool written(RSKCON* con, const RSKSYM* s, const RSKVAR* v) {
  if (!v || wzstcmn(s->name, s->length, v->name.text, v->name.length) != 0) return false;
  if (v->kind == kKindParameterMatrix || has_attr(v, kAttrInternal)) return false;
  if (v->kind == kKindFactor && v->data_type == kTypeArray) return false;
  NameHead name{0, v->name.length, const_cast<char*>(v->name.text)};
  return rsksym(con, &con->reserved_names, &name) == nullptr;
}

// Starts from a reset row because the same row serves every variable; otherwise a maturity unit or
// lag grid from the previous one would remain where this one sets none.
void fill_row(RSKCON* con, const RSKVAR* v, VariableRow* row) {
  reset(row);
  put(row->name, v->name);
  CodeText k{}, t{};
  k.length = rskcnvk(con, v->kind, &k.text);
  t.length = rskcndt(con, v->data_type, &t.text);
  CodeText r = role_keyword(con, v->kind, v->role);
  put_text(row->kind, sizeof row->kind, k.text, k.length);
  put_text(row->type, sizeof row->type, t.text, t.length);
  put_text(row->role, sizeof row->role, r.text, r.length);
  put_text(row->group, sizeof row->group, v->group, v->group_length);
  row->length = v->value_length;
  // These are the words measurement_level turns back into 1 and 2. Any other level is written
  // blank and reads back as 0.
  const char* level = v->measurement == 1 ? "RATIO" : v->measurement == 2 ? "INTERVAL" : "";
  put_text(row->mlevel, sizeof row->mlevel, level, static_cast<int>(std::strlen(level)));
  row->drop = v->drop;
  row->selected = v->selected;
  put(row->format, v->format);
  std::memcpy(row->currency, v->currency, 3);
  std::memcpy(row->from_currency, v->from_currency, 3);
  row->maturity = v->maturity;
  // The unit means nothing without a maturity, so its column then stays blank.
  if (!is_missing(v->maturity)) {
    const char* unit = nullptr;
    int n = rskcstu(con, v->maturity_unit, &unit);
    put_text(row->maturity_unit, sizeof row->maturity_unit, unit, n);
  }
  put(row->ref_name1, v->ref_name1);
  put(row->ref_name2, v->ref_name2);
  row->scale = v->scale;
  put(row->label, v->properties.description);
  if (v->kind == kKindFactor) put(row->lag_grid, v->lag_grid_name);
}

// ---- Reading ----

// The counted display name, for messages.
struct Display {
  int length;
  const char* text;
};

// An upper-cased copy of a field without trailing blanks.
struct UpperField {
  // Holds no terminating null; use it only together with length. Fields longer than 32 characters
  // are cut to fit.
  char text[32];
  int length;
  UpperField(const char* field, int room) {
    length = trimmed_length(field, room < 32 ? room : 32);
    std::memcpy(text, field, length);
    wzstrup(text, length);
  }
};

bool present(double value) { return !is_missing(value); }

// Appends a width or decimals of 1 to 32 in decimal digits.
void append_number(char* text, int* length, double value) {
  // The fraction is dropped, so 12.7 is appended as 12. Two digits are enough because callers
  // first check the value with in_format_range.
  int n = static_cast<int>(value);
  if (n >= 10) text[(*length)++] = static_cast<char>('0' + n / 10);
  text[(*length)++] = static_cast<char>('0' + n % 10);
}

// The upper bound is below 33, not at most 32, because the value is truncated afterwards: 32.5 is
// accepted and becomes 32.
bool in_format_range(double value) { return present(value) && value >= 1 && value < 33; }

// The format from FORMAT, FORMATL and FORMATD into text (room for 32); its length. Width
// and decimals complete a format name; without one they are ignored.
int build_format(const VariableRow& row, char* text) {
  // At most 18 characters come from the field, and two digits, a point and two more digits can
  // follow, which is 23 and fits the caller's 32.
  UpperField f(row.format, sizeof row.format);
  int n = f.length;
  std::memcpy(text, f.text, n);
  if (n == 0) return 0;
  // With FORMAT "dollar.", width 12 and decimals 2, the final point is removed, 12 is appended,
  // the point is put back and 2 follows: DOLLAR12.2. The point must come after the width and
  // before the decimals, hence the order of these steps.
  if (in_format_range(row.format_width)) {
    if (text[n - 1] == '.') --n;
    append_number(text, &n, row.format_width);
  }
  if (!std::memchr(text, '.', n)) text[n++] = '.';
  if (in_format_range(row.format_decimals)) append_number(text, &n, row.format_decimals);
  return n;
}

// Only the first letter counts, in either case, so "Month" and "m" agree. A blank or unrecognised
// unit means years.
int maturity_unit(const VariableRow& row) {
  switch (row.maturity_unit[0]) {
    case 'D':
    case 'd':
      return kUnitDay;
    case 'W':
    case 'w':
      return kUnitWeek;
    case 'M':
    case 'm':
      return kUnitMonth;
    case 'H':
    case 'h':
      return kUnitHour;
    default:
      return kUnitYear;
  }
}

// Lengths are compared as well as characters, so an abbreviation such as RAT does not match. An
// unknown word gives 0 without a message, unlike an unknown kind, type or role.
int measurement_level(const VariableRow& row) {
  UpperField m(row.mlevel, sizeof row.mlevel);
  auto is = [&](const char* word) {
    return m.length == static_cast<int>(std::strlen(word)) &&
           std::memcmp(m.text, word, m.length) == 0;
  };
  if (is("RATIO") || is("RATE")) return 1;
  if (is("INTERVAL") || is("LEVEL")) return 2;
  return 0;
}

// Used only when ROLE is blank; a role that is given but unknown fails the observation instead.
int default_role(int kind) {
  switch (kind) {
    case kKindInstrument:
      return 201;
    case kKindFactor:
      return kRoleVar;
    case kKindOutput:
      return kRoleComputed;
    default:
      return 0;
  }
}

// Kind, type and role of the observation; false after message 598/1092.
bool decode_codes(RSKCON* con, const VariableRow& row, const NameHead& name, Display ds,
                  RSKVARDEF* def) {
  auto unknown = [&](const UpperField& f) {
    xpmlog(598, 1092, f.length, f.text, static_cast<int>(name.length), name.text, ds.length,
           ds.text);
    return false;
  };
  UpperField kind(row.kind, sizeof row.kind), type(row.type, sizeof row.type),
      role(row.role, sizeof row.role);
  // The kind is settled first because both the type and the role are looked up within it. A blank
  // or one-character kind counts as an instrument variable.
  def->kind = kind.length < 2 ? kKindInstrument : rskcdvk(con, kind.text, kind.length);
  if (def->kind == 999) return unknown(kind);
  def->data_type = rskcddt(con, data_type_class(def->kind), type.text, type.length);
  if (def->data_type == 999) return unknown(type);
  def->role =
      role.length ? rskcdva(con, def->kind, role.text, role.length) : default_role(def->kind);
  if (def->role == 999) return unknown(role);
  // Done after the role lookup, so the keyword is still searched under the instrument kind. An
  // observation with a blank KIND and the computed role therefore becomes an output variable.
  if (def->role == kRoleComputed && def->kind == kKindInstrument) def->kind = kKindOutput;
  return true;
}

// A blank first character means no currency. Otherwise the result points at the three characters
// in the row itself, without a copy.
NameHead currency_text(const char* code) {
  return code[0] == ' ' ? NameHead{} : NameHead{0, 3, const_cast<char*>(code)};
}

// Defines the variable of one observation; true when it succeeded.
bool define_observation(RSKCON* con, VariableRow& row, int number, Display ds) {
  NameHead name = field_text(row.name, sizeof row.name);
  if (name.length == 0) {
    xpmlog(598, 1093, number, ds.length, ds.text);
    return false;
  }
  // Checked here because define_variable leaves out the reserved-name refusal.
  if (rsksym(con, &con->reserved_names, &name)) {
    xpmlog(598, 1610, static_cast<int>(name.length), name.text);
    return false;
  }
  RSKVARDEF def = empty_request();
  def.name = name;
  if (!decode_codes(con, row, name, ds, &def)) return false;
  // A missing length becomes 0, which asks for the type's default.
  def.length = present(row.length) ? static_cast<int>(row.length) : 0;
  def.drop = present(row.drop) && row.drop != 0;
  // The request points into this buffer and into the row, so both must stay unchanged until
  // define_variable returns.
  char format[32];
  def.format = NameHead{0, static_cast<std::uint16_t>(build_format(row, format)), format};
  def.maturity = row.maturity;
  def.maturity_unit = maturity_unit(row);
  def.measurement = measurement_level(row);
  def.label = field_text(row.label, sizeof row.label, kXoLabelMax);
  def.group = field_text(row.group, sizeof row.group);
  def.currency = currency_text(row.currency);
  def.from_currency = currency_text(row.from_currency);
  def.ref_name1 = field_text(row.ref_name1, sizeof row.ref_name1);
  def.ref_name2 = field_text(row.ref_name2, sizeof row.ref_name2);
  def.scale = row.scale;
  def.lag_grid = field_text(row.lag_grid, sizeof row.lag_grid);
  def.env = con->environment;
  RSKVAR* v = nullptr;
  if (define_variable(con, &v, &def) != 0 || !v) {
    xpmlog(598, 1093, number, ds.length, ds.text);
    return false;
  }
  // The request has no field for the selection, so it is set on the variable once that exists; a
  // missing value counts as not selected.
  v->selected = present(row.selected) && row.selected != 0 ? 1 : 0;
  NameHead category = field_text(row.category, sizeof row.category);
  // The category needs the finished variable and so comes last. If it is refused, the observation
  // counts as failed, though nothing here removes the variable again.
  return category.length == 0 || rskvarb(con, v, &category) == 0;
}

Display display_of(const NameHead* display) {
  if (!display || !display->text) return {0, ""};
  return {display->length, display->text};
}

}  // namespace

int rskvarw(RSKCON* con, const char* libref, const NameHead* member, const NameHead*) {
  VariableRow row;
  reset(&row);
  OutputColumn columns[kWrittenColumns];
  written_columns(&row, columns);
  XODS* handle = nullptr;
  XVPUT* list = nullptr;
  if (open_output(libref, member, columns, kWrittenColumns, &handle, &list) != 0) return 1;
  bool complete = true;
  RSKTBL* table = catalogue_table(con, kCatVariables);
  for (RSKSYM* s = table->head; s && complete; s = s->list) {
    auto* v = static_cast<RSKVAR*>(s->value);
    if (!written(con, s, v)) continue;
    fill_row(con, v, &row);
    // The first failed write ends the walk. The data set is still closed, and close_output is told
    // whether all rows were written.
    complete = write_row(handle, list) == 0;
  }
  return close_output(handle, list, complete);
}

// Returns 1 only when the data set or the environment catalog cannot be opened. Refused
// observations, the failure limit and lack of memory still end in 0; the counts in message 1091
// show the outcome.
int rskvarr(RSKCON* con, const char* libref, const NameHead* member, const NameHead* display) {
  Display ds = display_of(display);
  VariableRow row;
  reset(&row);
  InputColumn columns[kReadColumns];
  read_columns(&row, columns);
  XODS* handle = nullptr;
  XVSEL* selection = nullptr;
  if (open_input(libref, member, columns, kReadColumns, &handle, &selection) != 0) return 1;
  if (open_environment_catalog(con) != 0) {
    // The data set is already open at this point, so the selection and the handle must be released
    // before leaving.
    xvgett(selection);
    (void)xoclose(handle, 0);  // only read: nothing to keep
    DatasetName n = dataset_name(libref, member);
    xpmlog(598, 1094, n.libref_length, n.libref, n.member_length, n.member);
    return 1;
  }
  // Set once before the loop, so all observations of one run are defined under the same time.
  con->definition_time = wzdttme();
  int read = 0, defined = 0, failed = 0;
  for (;;) {
    // Needed before every read: a column the data set lacks is not filled by reading, so its field
    // must hold the default.
    reset(&row);
    if (read_row(handle, selection) != 0) break;
    if (con->out_of_memory) {
      xpmlog(598, 500);
      break;
    }
    if (failed >= kFailedObservationsLimit) {
      xpmlog(598, 1096, kFailedObservationsLimit, ds.length, ds.text);
      break;
    }
    // Counted only after both stop checks, so the row that triggers a stop is left out and read
    // equals defined plus failed. The count also serves as the observation number in messages,
    // starting at 1.
    ++read;
    if (define_observation(con, row, read, ds))
      ++defined;
    else
      ++failed;
  }
  xvgett(selection);
  (void)xoclose(handle, 0);  // only read: nothing to keep
  close_environment_catalog(con);
  con->env_changed = 1;
  xpmlog(598, 1091, read, defined, ds.length, ds.text);
  return 0;
}

}  // namespace qor
