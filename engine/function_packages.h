// External function packages: the package list of a run (the catalogs named by the run's
// package names, their RISK32 entries read once), the shared modules the packages name
// (loaded for the run, released at its end), the descriptions of functions, structs, enums,
// defines and missing values for outside callers, entry points, and C structure layouts
// computed by compiling generated C text with the system C compiler.
#pragma once
#include <cstdint>

namespace qor {

struct QORPOOL;
struct SLPOOL;
struct SLIST;
struct QXMODULE;
struct QXCGEN;

// Module base names are held in 32 bytes: at most 31 characters and the NUL.
constexpr int kEfnBaseNameRoom = 32;

// Type codes and modifier flags of package functions, arguments and members.
constexpr int kEfnVoid = 1, kEfnDouble = 2, kEfnChar = 3, kEfnShort = 4, kEfnInt = 5, kEfnLong = 6,
              kEfnCharPtr = 7, kEfnStruct = 8, kEfnFloat = 9;
constexpr int kEfnUnsigned = 64, kEfnPointer1 = 32, kEfnPointer2 = 16, kEfnByRef = 8;

// Set flags of a missing-value record.
constexpr std::uint16_t kEfnMissInt = 0x02, kEfnMissShort = 0x04, kEfnMissLong = 0x08,
                        kEfnMissDouble = 0x10, kEfnMissPtr = 0x20, kEfnMissUint = 0x40,
                        kEfnMissUshort = 0x80, kEfnMissUlong = 0x100;

// Argument record (also a struct or enum member).
struct EFNARG {
  EFNARG* next;
  char* name;
  char* label;
  std::int32_t type;
  unsigned char modifier, flag1, flag2, flag3;
  std::int32_t dim1, dim2;
  char* struct_name;
  std::int32_t enum_value;
};

struct EFNFUNC {
  EFNFUNC* next;
  char* name;
  std::int16_t arg_count;
  std::int16_t stdcall;
  std::int16_t version;
  std::int16_t threadsafe;
  std::int32_t return_type;
  unsigned char modifier, flag1, flag2, flag3;
  char* return_struct;
  char* label;
  char regname[8];
  char* package_label;
  EFNARG* args;
  QXMODULE** modules;
  std::int32_t module_count;
  char** proto;
  std::int32_t proto_count;
  char** csource;
  std::int32_t csource_count;
};

// A struct or an enum.
struct EFNINFO {
  EFNINFO* next;
  char* name;
  std::int16_t member_count;
  std::int16_t version;
  std::int32_t struct_number;
  char* label;
  char regname[8];
  EFNARG* members;
  char** lines;
  std::int32_t line_count;
};

struct EFNDEFINE {
  EFNDEFINE* next;
  char* name;
  std::int32_t type;  // 1 numeric
  double number;
  char* text;
};

struct EFNMISS {
  EFNMISS* next;
  char regname[8];
  std::uint16_t flags;
  std::int16_t short_missing;
  std::int32_t int_missing;
  std::int32_t long_missing;
  double double_missing;
  std::uint32_t uint_missing;
  std::uint32_t ulong_missing;
};

struct EFNFNAME {
  EFNFNAME* next;
  char* name;
  char regname[8];
};

struct EFNCATREAD {
  EFNCATREAD* next;
  char libref[8];
  char member[32];
};

// The C generator of a context: the generator and the module it compiled last.
struct EFNCGEN {
  QXCGEN* generator;
  QXMODULE* module;
};

struct EFNCTX {
  EFNFNAME* names_head;
  EFNFNAME* names_tail;
  SLPOOL* list_pool;
  QORPOOL* pool;
  unsigned char own_pool;  // the pool was made here and goes with the context
  EFNFUNC* funcs_head;
  EFNFUNC* funcs_tail;
  EFNINFO* structs;
  EFNINFO* enums;
  EFNMISS* missing_head;
  EFNMISS* missing_tail;
  std::int32_t module_count;
  QXMODULE** modules;
  EFNCGEN cgen;
  unsigned char loading_only;
  unsigned char has_csource;
  EFNDEFINE* defines_head;
  EFNDEFINE* defines_tail;
  EFNCATREAD* catalogs_head;
  EFNCATREAD* catalogs_tail;
};

// A package named for a run: libref, type, member and entry, blank padded.
struct EFNPKG {
  EFNPKG* next;
  char libref[8];
  char type[8];
  char member[32];
  char entry[32];
};

struct EFNLIST {
  EFNPKG* head;
  QORPOOL* pool;
  EFNCTX context;
};

// What an outside caller gives efnload.
struct EFNTYPE {
  std::int32_t type;
  std::int32_t modifier;
  std::int32_t dim1;
  std::int32_t dim2;
  std::int32_t struct_name_length;
  const char* struct_name;
};
struct EFNPKGREC {
  std::int32_t module_count;
  QXMODULE** modules;
  std::int32_t version;
  std::int32_t stdcall;
  char name[5];
};
struct EFNHFUNC {
  const char* name;
  EFNTYPE* args;
  std::int32_t arg_count;
  EFNPKGREC* package;
  void* entry;
};

// Loads the modules of the named packages into the run's list (made on first use from pool);
// 0, or 1 on failure.
[[nodiscard]] int efnclib(const char* const* names, int count, QORPOOL* pool, EFNLIST** slot);
// Releases the modules and everything of the list and clears the slot.
void efnclbf(EFNLIST** slot);
// Reads the packages of the names into the context; 0 or the failure code (1016, 1008).
[[nodiscard]] int efninit(EFNCTX* context, const char* const* names, int count);
// Releases what a context holds (modules, generator, records of its own pool).
void efnterm(EFNCTX* context);
// The base name of a module text into buffer (kEfnBaseNameRoom bytes: NUL-terminated, the
// rest blanks); 0, or 1 after a message when the base name is empty or longer than 31.
[[nodiscard]] int efnlbn(int length, const char* text, char* buffer);
// The decorated name of a function of a STDCALL package ("name@bytes") into buf; its length.
int efnstd(const EFNHFUNC* function, char* buf, int room);
// The entry address of a package function in its package's modules; 0, or 1.
[[nodiscard]] int efnload(EFNHFUNC* function);

// The compiled layout routine "efn_stroffset" of the leading structs of list that share its
// first struct's registration name; null when it cannot be made (reported).
using EfnLayout = void (*)(int num, long* size, long* offsets);
EfnLayout efnstrf(EFNCTX* context, EFNINFO* list);
// The layout routine of one generated struct of members elem1, elem2, ...; null on failure.
EfnLayout efn_extrcstrf(EFNCTX* context, const char* name, const EFNTYPE* members, int count);
// Enum and define declarations into a generator; 0, or 1 after a message when a name or value
// is not fit for C text (nothing of that record is written).
[[nodiscard]] int efn_enums(EFNINFO* list, QXCGEN* generator);
[[nodiscard]] int efn_defines(EFNDEFINE* list, QXCGEN* generator);
// A member line "type name[dims] " into buf and the member's size in bytes (*size); the
// line's length, or -1 when the member's names are not fit for C text.
[[nodiscard]] int efnctype(const EFNTYPE* member, const char* name, char* buf, int room,
                           long* size);

// True when text (length) is a C identifier: a letter or '_' then letters, digits, '_'.
bool efn_c_identifier(const char* text, int length);

}  // namespace qor
