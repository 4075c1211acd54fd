// Code tables of the run context: numbered codes with a keyword (statements, catalog
// entries) and a label (listings, front ends; texts of message set 598). Built once at
// start-up; looked up in both directions; lookups never fail hard.
#pragma once
#include <cstdint>

namespace qor {

struct RSKCON;

// Entry formats. Keywords and labels are blank-padded fields with their lengths.
struct CodeEntry {
  int code;
  char keyword[12];
  std::uint16_t keyword_length;
  char label[40];
  std::uint16_t label_length;
};

constexpr int kPointerFlag = 0x20;  // storage type: pointer to the type
struct StorageTypeEntry {
  int code;
  int flags;
  char keyword[12];
  std::uint16_t keyword_length;
  char label[40];
  std::uint16_t label_length;
};

struct DataTypeEntry {
  int code;
  char keyword[12];
  std::uint16_t keyword_length;
  char label[40];
  std::uint16_t label_length;
  std::uint16_t min_length, max_length, default_length;
  char format[18];     // blank when none
  char value_kind[8];  // "NUMERIC", "CHAR", "DATE" or blank
  char storage;        // 'N', 'C' or blank
};

// Role flags, in order.
enum RoleFlag {
  kRoleFlag1,
  kRoleFlag2,
  kRoleInterest,
  kRoleExchange,
  kRoleMaturity,
  kRoleVolatility
};
struct RoleEntry {
  int code;
  unsigned char flags[6];
  char keyword[16];
  std::uint16_t keyword_length;
  char label[40];
  std::uint16_t label_length;
};

// Option types.
constexpr int kOptUnknown = 1, kOptReal = 2, kOptInteger = 3, kOptFlag = 4, kOptText = 5;
struct OptionEntry {
  int code;
  int type;
  char keyword[12];
  std::uint16_t keyword_length;
  char label[60];
  std::uint16_t label_length;
  double lower, upper;
};

struct GeneratorEntry {
  int code;
  char keyword[18];
  std::uint16_t keyword_length;
  char label[40];
  std::uint16_t label_length;
};

// A table descriptor: entries (taken from the permanent pool with the table's capacity),
// listed count (offered to users) and accepted count (found on lookup).
template <class E>
struct CodeTable {
  E* entries;
  std::uint16_t listed;
  std::uint16_t accepted;
  std::uint16_t capacity;
};

// Every code table of a context. Data types by class 1..9 at [class - 1]; role tables by
// variable kind at [kind] (kinds 1, 2, 3, 6, 7, 8, 9, 11, 12).
struct CodeTables {
  CodeTable<StorageTypeEntry> storage_types;
  CodeTable<CodeEntry> variable_kinds;
  CodeTable<DataTypeEntry> data_types[9];
  CodeTable<RoleEntry> roles[13];
  CodeTable<CodeEntry> bases, time_units, actions, entry_kinds, analysis_types, perturbation_types,
      statistics, report_types, dataset_formats, market_data_types, error_models;
  CodeTable<OptionEntry> analysis_options, output_options, system_options;
  CodeTable<GeneratorEntry> generators;
};

// Validity rules: rows of (role, number of types, types) per kind, ended by a row of no
// types, and three hash tables of nodes built from them and from the tables above.
constexpr int kValidityBuckets = 261;
struct ValidityRow {
  int role;
  int count;
  int types[10];
};
struct TripleNode {
  TripleNode* next;
  int kind, data_type, role;
};
struct CodeNode {
  CodeNode* next;
  int kind, code;
  const void* entry;
};
struct RSKROLES {
  ValidityRow rows[13][33];  // by kind
  int modulus;               // 261
  TripleNode* triples[kValidityBuckets];
  CodeNode* types[kValidityBuckets];
  CodeNode* roles[kValidityBuckets];
};

// Building (start-up).
[[nodiscard]] int get_codes(RSKCON* con);
[[nodiscard]] int get_roles(RSKCON* con);

// Keyword and label lookups: the code of the first accepted entry whose text matches
// (case-insensitive, length-exact; length < 0 for a terminated text), else the table's
// not-found value.
int rskcdvk(RSKCON* con, const char* text, int length);
int rskcddk(RSKCON* con, const char* text, int length);
int rskcddt(RSKCON* con, int cls, const char* text, int length);  // cls 1..9 or 1234
int rskcddd(RSKCON* con, int cls, const char* text, int length);
int rskcdva(RSKCON* con, int kind, const char* text, int length);
int rskcdda(RSKCON* con, int kind, const char* text, int length);
int rskcdac(RSKCON* con, const char* text, int length);
int rskcdad(RSKCON* con, const char* text, int length);
int rskcdek(RSKCON* con, const char* text, int length);
int rskcded(RSKCON* con, const char* text, int length);
int rskcdoc(RSKCON* con, const char* text, int length);
int rskcdts(RSKCON* con, const char* text, int length);
int rskcdds(RSKCON* con, const char* text, int length);
int rskcdsu(RSKCON* con, const char* text, int length);
int rskcdtu(RSKCON* con, const char* text, int length);
int rskcdpd(RSKCON* con, const char* text, int length);
int rskcdmd(RSKCON* con, const char* text, int length);
int rskcdat(RSKCON* con, const char* text, int length);
int rskcdtp(RSKCON* con, const char* text, int length);
int rskcdrg(RSKCON* con, const char* text, int length);
int rskcdem(RSKCON* con, const char* text, int length);

// Text of a code: the text's length, the text through *text; "*unknown*" when not found.
int rskcsdt(RSKCON* con, int code, const char** text);
int rskcndt(RSKCON* con, int code, const char** text);
int rskcsst(RSKCON* con, int code, int flags, const char** text);
int rskcsvk(RSKCON* con, int code, const char** text);
int rskcnvk(RSKCON* con, int code, const char** text);
int rskcsva(RSKCON* con, int code, const char** text);
int rskcnva(RSKCON* con, int code, const char** text);
int rskcsac(RSKCON* con, int code, const char** text);
int rskcnac(RSKCON* con, int code, const char** text);
int rskcsek(RSKCON* con, int code, const char** text);
int rskcssu(RSKCON* con, int code, const char** text);
int rskcstu(RSKCON* con, int code, const char** text);
int rskcspd(RSKCON* con, int code, const char** text);
int rskcsmd(RSKCON* con, int code, const char** text);
int rskcsat(RSKCON* con, int code, const char** text);
int rskcspt(RSKCON* con, int code, const char** text);
int rskcsts(RSKCON* con, int code, const char** text);
int rskcnts(RSKCON* con, int code, const char** text);
int rskcsrg(RSKCON* con, int code, const char** text);
int rskcsem(RSKCON* con, int code, const char** text);
int rskcsoc(RSKCON* con, int code, const char** text);

// Storage types: a storage type is {code, flags}.
struct RSKSTYPE {
  int code;
  int flags;
};
void rskcdst(int data_type, RSKSTYPE* out);
// The size in bytes of a storage type (-1 for none), and an offset rounded up to its
// alignment: values, so they are not nodiscard.
int rsksize(const RSKSTYPE* type);
int rskalgn(int offset, const RSKSTYPE* type);

// The first role entry with the code in kinds 1, 3, 11, 12, 2, 6, and its index; null.
const RoleEntry* rskrole(RSKCON* con, int code, int* index);

// Validity: 0 valid, 1 not.
[[nodiscard]] int rskckrt(RSKCON* con, int kind, int role, int data_type);
[[nodiscard]] int rskckt(RSKCON* con, int kind, int data_type);
[[nodiscard]] int rskckr(RSKCON* con, int kind, int role);

// Printing of the data-type and role tables to the listing; 0, so they are not nodiscard.
int rskcdpt(RSKCON* con);
int rskcdpr(RSKCON* con);

// The data-type class of a variable kind (0 for kinds without one).
int data_type_class(int kind);

}  // namespace qor
