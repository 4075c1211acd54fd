// Lookups in the code tables in both directions, and the storage types of the data types
// with their sizes and alignments. Lookups never fail hard: a keyword or label that no
// accepted entry has gives the table's not-found value, a code gives "*unknown*".
#include <cstring>
#include <initializer_list>

#include "engine/code_tables.h"
#include "engine/rskcon.h"
#include "support/runtime.h"

namespace qor {
namespace {

constexpr char kUnknown[] = "*unknown*";

// Equal lengths and equal texts ignoring case (the host's upper-case table).
bool same_text(const char* field, int field_length, const char* text, int length) {
  // Comparing the lengths first keeps a mere prefix from matching.
  return field_length == length && wzbcup(field, text, length) == 0;
}

// A null text counts as empty whatever length is passed; a negative length means a terminated
// string to be measured.
int text_length(const char* text, int length) {
  if (!text) return 0;
  return length < 0 ? static_cast<int>(std::strlen(text)) : length;
}

// Searches the accepted entries by keyword (by_label false) or label; true with *code set.
template <class E>
bool find_text(const CodeTable<E>& t, bool by_label, const char* text, int length, int* code) {
  length = text_length(text, length);
  // The first matching entry wins, so the order of entries decides when two share a text.
  for (int i = 0; i < t.accepted; ++i) {
    const E& e = t.entries[i];
    bool hit = by_label ? same_text(e.label, e.label_length, text, length)
                        : same_text(e.keyword, e.keyword_length, text, length);
    if (hit) {
      *code = e.code;
      return true;
    }
  }
  return false;
}

template <class E>
int lookup(const CodeTable<E>& t, bool by_label, const char* text, int length, int not_found) {
  int code;
  // code is set only on a hit and is read only then.
  return find_text(t, by_label, text, length, &code) ? code : not_found;
}

int unknown_text(const char** text) {
  *text = kUnknown;
  // The terminator is not counted: the array has 10 bytes and the result is 9.
  return sizeof kUnknown - 1;
}

// The label (or keyword) of the first of the first count entries with the code.
template <class E>
bool find_code(const CodeTable<E>& t, int count, int code, bool keyword, const char** text,
               int* length) {
  // The caller passes the count because some searches stop at the listed count and others at the
  // accepted one.
  for (int i = 0; i < count; ++i) {
    const E& e = t.entries[i];
    // Codes may repeat within a table; the earliest entry supplies the text.
    if (e.code != code) continue;
    *text = keyword ? e.keyword : e.label;
    *length = keyword ? e.keyword_length : e.label_length;
    return true;
  }
  return false;
}

template <class E>
int text_of(const CodeTable<E>& t, int code, bool keyword, const char** text) {
  int length;
  if (find_code(t, t.accepted, code, keyword, text, &length)) return length;
  return unknown_text(text);
}

// The data-type classes searched for a lookup over every class.
constexpr int kAllClasses = 1234;
// These are class numbers, not indexes. A text found in several classes gets the code of the class
// that comes first here, so 8 and 9 take precedence over 3 to 7.
constexpr int kAllClassOrder[] = {1, 2, 8, 9, 3, 4, 5, 6, 7};
// The kinds that have a role table to search; role_lookup answers 999 for others, such as 4, 5 or
// 10, without touching the array.
constexpr int kRoleKinds[] = {1, 2, 3, 6, 7, 8, 9, 11, 12};

// Classes count from 1 while the tables count from 0, so class 8 is read from data_types[7].
// kAllClasses tries the classes in turn and stops at the first hit.
int data_type_lookup(RSKCON* con, int cls, bool by_label, const char* text, int length) {
  if (cls == kAllClasses) {
    int code;
    for (int c : kAllClassOrder)
      if (find_text(con->codes.data_types[c - 1], by_label, text, length, &code)) return code;
    return 999;
  }
  // Keeps the index cls - 1 within 0 to 8. Class 0, which data_type_class gives for an unknown
  // kind, ends here as 999.
  if (cls < 1 || cls > 9) return 999;
  return lookup(con->codes.data_types[cls - 1], by_label, text, length, 999);
}

// Unlike the data types, role tables are indexed by the kind itself, with no shift by one.
int role_lookup(RSKCON* con, int kind, bool by_label, const char* text, int length) {
  for (int k : kRoleKinds)
    if (k == kind) return lookup(con->codes.roles[kind], by_label, text, length, 999);
  return 999;
}

// One step of a code search over several tables: which table to look in and how many of its
// entries count.
struct Search {
  int index;    // class (data types) or kind (roles)
  bool listed;  // up to the listed count, else the accepted count
};

// Goes through the tables in the given order, so a code present in more than one table takes its
// text from the earliest step. The text points into the table and is not copied.
template <class E, std::size_t N>
int search_text(const CodeTable<E>* tables, const Search (&order)[N], int code, bool keyword,
                const char** text) {
  int length;
  for (const Search& s : order) {
    const CodeTable<E>& t = tables[s.index];
    if (find_code(t, s.listed ? t.listed : t.accepted, code, keyword, text, &length)) return length;
  }
  return unknown_text(text);
}

// Data types live at [class - 1].
constexpr Search kLabelClasses[] = {{0, true},  {7, true},  {8, true},  {1, true},
                                    {5, false}, {6, false}, {2, false}, {3, false}};
// Indexes 0 to 3 are classes 1 to 4. A code that only a later class holds has no keyword here,
// though kLabelClasses may still find its label.
constexpr Search kKeywordClasses[] = {{0, false}, {1, false}, {2, false}, {3, false}};
// Role steps hold the kind directly, in contrast to the class steps above.
constexpr Search kLabelKinds[] = {{1, false}, {3, false}, {11, false}, {12, false},
                                  {2, false}, {6, false}, {8, false},  {9, false}};
// Kinds 8 and 9 are left out, so a code found only there gives its label through rskcsva but
// "*unknown*" through rskcnva.
constexpr Search kKeywordKinds[] = {{1, false},  {3, false}, {11, false},
                                    {12, false}, {2, false}, {6, false}};

}  // namespace

// Translates the nine kinds of kRoleKinds to class numbers. The order is not the same: kind 2 is
// class 3, kind 3 is class 2, and kind 11 is class 8. Other kinds give 0.
int data_type_class(int kind) {
  switch (kind) {
    case 1:
      return 1;
    case 3:
      return 2;
    case 2:
      return 3;
    case 6:
      return 4;
    case 7:
      return 5;
    case 8:
      return 6;
    case 9:
      return 7;
    case 11:
      return 8;
    case 12:
      return 9;
    default:
      return 0;
  }
}

int rskcdvk(RSKCON* con, const char* t, int n) {
  return lookup(con->codes.variable_kinds, false, t, n, 999);
}
int rskcddk(RSKCON* con, const char* t, int n) {
  return lookup(con->codes.variable_kinds, true, t, n, 999);
}
int rskcddt(RSKCON* con, int cls, const char* t, int n) {
  return data_type_lookup(con, cls, false, t, n);
}
int rskcddd(RSKCON* con, int cls, const char* t, int n) {
  return data_type_lookup(con, cls, true, t, n);
}
int rskcdva(RSKCON* con, int kind, const char* t, int n) {
  return role_lookup(con, kind, false, t, n);
}
int rskcdda(RSKCON* con, int kind, const char* t, int n) {
  return role_lookup(con, kind, true, t, n);
}
// From here on the not-found value differs by table: 0 for most, 1 for entry kinds, -1 for error
// models and 9 for options. Callers must test for the value of the table they ask.
int rskcdac(RSKCON* con, const char* t, int n) {
  return lookup(con->codes.actions, false, t, n, 0);
}
int rskcdad(RSKCON* con, const char* t, int n) { return lookup(con->codes.actions, true, t, n, 0); }
// A result of 1 also stands for a text that matched nothing, so it does not prove that the keyword
// exists.
int rskcdek(RSKCON* con, const char* t, int n) {
  return lookup(con->codes.entry_kinds, false, t, n, 1);
}
int rskcded(RSKCON* con, const char* t, int n) {
  return lookup(con->codes.entry_kinds, true, t, n, 1);
}
int rskcdts(RSKCON* con, const char* t, int n) {
  return lookup(con->codes.statistics, false, t, n, 0);
}
int rskcdds(RSKCON* con, const char* t, int n) {
  return lookup(con->codes.statistics, true, t, n, 0);
}
int rskcdsu(RSKCON* con, const char* t, int n) {
  return lookup(con->codes.report_types, true, t, n, 0);
}
int rskcdtu(RSKCON* con, const char* t, int n) {
  return lookup(con->codes.time_units, true, t, n, 0);
}
int rskcdpd(RSKCON* con, const char* t, int n) {
  return lookup(con->codes.dataset_formats, true, t, n, 0);
}
int rskcdmd(RSKCON* con, const char* t, int n) {
  return lookup(con->codes.market_data_types, true, t, n, 0);
}
int rskcdat(RSKCON* con, const char* t, int n) {
  return lookup(con->codes.analysis_types, true, t, n, 0);
}
int rskcdtp(RSKCON* con, const char* t, int n) {
  return lookup(con->codes.perturbation_types, true, t, n, 0);
}
int rskcdrg(RSKCON* con, const char* t, int n) {
  return lookup(con->codes.generators, true, t, n, 0);
}
int rskcdem(RSKCON* con, const char* t, int n) {
  return lookup(con->codes.error_models, true, t, n, -1);
}

// The three option tables act as one, searched by keyword in this order; a keyword in two of them
// gets the code of the earlier table.
int rskcdoc(RSKCON* con, const char* t, int n) {
  int code;
  for (const auto* table :
       {&con->codes.analysis_options, &con->codes.output_options, &con->codes.system_options})
    if (find_text(*table, false, t, n, &code)) return code;
  return 9;
}

int rskcsdt(RSKCON* con, int code, const char** t) {
  return search_text(con->codes.data_types, kLabelClasses, code, false, t);
}
int rskcndt(RSKCON* con, int code, const char** t) {
  return search_text(con->codes.data_types, kKeywordClasses, code, true, t);
}
int rskcsva(RSKCON* con, int code, const char** t) {
  return search_text(con->codes.roles, kLabelKinds, code, false, t);
}
int rskcnva(RSKCON* con, int code, const char** t) {
  return search_text(con->codes.roles, kKeywordKinds, code, true, t);
}

// Code and flags must both match exactly, so the pointer form of a type needs an entry of its own
// and does not fall back to the plain form.
int rskcsst(RSKCON* con, int code, int flags, const char** t) {
  const auto& table = con->codes.storage_types;
  for (int i = 0; i < table.accepted; ++i) {
    const StorageTypeEntry& e = table.entries[i];
    if (e.code == code && e.flags == flags) {
      *t = e.label;
      return e.label_length;
    }
  }
  return unknown_text(t);
}

int rskcsvk(RSKCON* con, int code, const char** t) {
  return text_of(con->codes.variable_kinds, code, false, t);
}
int rskcnvk(RSKCON* con, int code, const char** t) {
  return text_of(con->codes.variable_kinds, code, true, t);
}
int rskcsac(RSKCON* con, int code, const char** t) {
  return text_of(con->codes.actions, code, false, t);
}
int rskcnac(RSKCON* con, int code, const char** t) {
  return text_of(con->codes.actions, code, true, t);
}
int rskcsek(RSKCON* con, int code, const char** t) {
  return text_of(con->codes.entry_kinds, code, false, t);
}
int rskcssu(RSKCON* con, int code, const char** t) {
  return text_of(con->codes.report_types, code, false, t);
}
int rskcstu(RSKCON* con, int code, const char** t) {
  return text_of(con->codes.time_units, code, false, t);
}
int rskcspd(RSKCON* con, int code, const char** t) {
  return text_of(con->codes.dataset_formats, code, false, t);
}
int rskcsmd(RSKCON* con, int code, const char** t) {
  return text_of(con->codes.market_data_types, code, false, t);
}
int rskcsat(RSKCON* con, int code, const char** t) {
  return text_of(con->codes.analysis_types, code, false, t);
}
int rskcspt(RSKCON* con, int code, const char** t) {
  return text_of(con->codes.perturbation_types, code, false, t);
}
int rskcsts(RSKCON* con, int code, const char** t) {
  return text_of(con->codes.statistics, code, false, t);
}
int rskcnts(RSKCON* con, int code, const char** t) {
  return text_of(con->codes.statistics, code, true, t);
}
int rskcsrg(RSKCON* con, int code, const char** t) {
  return text_of(con->codes.generators, code, false, t);
}
int rskcsem(RSKCON* con, int code, const char** t) {
  return text_of(con->codes.error_models, code, false, t);
}

// Searches the same tables in the same order as rskcdoc but returns the label, whereas rskcdoc
// accepts keywords.
int rskcsoc(RSKCON* con, int code, const char** t) {
  int length;
  for (const auto* table :
       {&con->codes.analysis_options, &con->codes.output_options, &con->codes.system_options})
    if (find_code(*table, table->accepted, code, false, t, &length)) return length;
  return unknown_text(t);
}

// The kinds are tried in the order of kKeywordKinds, so the entry agrees with the keyword rskcnva
// returns. The index is the position within that one kind's table; it may be null and stays unset
// when no entry is found.
const RoleEntry* rskrole(RSKCON* con, int code, int* index) {
  for (int kind : {1, 3, 11, 12, 2, 6}) {
    const auto& t = con->codes.roles[kind];
    for (int i = 0; i < t.accepted; ++i)
      if (t.entries[i].code == code) {
        if (index) *index = i;
        return &t.entries[i];
      }
  }
  return nullptr;
}

// ---- Storage types --------------------------------------------------------------------

void rskcdst(int data_type, RSKSTYPE* out) {
  // Several data types share a storage code, so the data type cannot be recovered from the result.
  // For example, data type 2 gives code 3, which rsksize counts as 1 byte, and data type 221 gives
  // code 4, which is 2 bytes.
  int code = 0;
  switch (data_type) {
    case 1:
    case 3:
    case 4:
    case 5:
    case 6:
    case 8:
    case 60:
    case 70:
    case 222:
    case 223:
    case 231:
    case 232:
    case 233:
    case 241:
    case 242:
    case 243:
    case 244:
    case 245:
      code = 2;
      break;
    case 2:
    case 7:
    case 9:
      code = 3;
      break;
    case 10:
      code = 42;
      break;
    case 11:
      code = 7;
      break;
    case 61:
    case 63:
      // rsksize has no case for codes 51, 52 and 41 and returns 0 for them.
      code = 51;
      break;
    case 62:
      code = 52;
      break;
    case 102:
    case 104:
    case 105:
      code = 41;
      break;
    case 221:
    case 234:
      code = 4;
      break;
    default:
      code = 0;
  }
  out->code = code;
  // The result always describes a plain value; a caller that wants the pointer form sets
  // kPointerFlag afterwards.
  out->flags = 0;
}

// Sizes are those of the stored layouts (pointers count 4 bytes there).
int rsksize(const RSKSTYPE* type) {
  // The flag is tested first because it overrides the size of the value: code 2 takes 8 bytes, but
  // a pointer to it takes 4. Only codes 2, 4 and 6 have a pointer form; others give -1, which must
  // not be added to an offset.
  if (type->flags & kPointerFlag)
    return type->code == 2 || type->code == 4 || type->code == 6 ? 4 : -1;
  switch (type->code) {
    case 2:
    case 42:
      return 8;
    case 3:
      return 1;
    case 4:
      return 2;
    case 5:
    case 6:
    case 7:
      return 4;
    default:
      return 0;
  }
}

// Rounds a non-negative offset up to the next multiple of the unit: offset 5 becomes 6 for a plain
// code 4 and 8 for other types. Eight-byte values also align to 4, so offset 12 stays 12, and a
// one-byte code 3 at offset 9 moves to 12.
int rskalgn(int offset, const RSKSTYPE* type) {
  int unit = (!(type->flags & kPointerFlag) && type->code == 4) ? 2 : 4;
  return (offset + unit - 1) / unit * unit;
}

}  // namespace qor
