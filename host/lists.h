// Named lists (routine vector 232): ordered items with optional names and typed values, made in
// list pools and named by integer ids. Lists are saved in catalog entries in a compact binary
// form that keeps order, names, types and the exact bits of numbers.
#pragma once
#include <cstdint>

namespace qor {

struct SLPOOL;    // a list pool: owns its lists, frees them all when destroyed
struct SLIST;     // a list handle (valid while the list exists)
struct XLMEMBER;  // an open catalog entry (host/library.h)

// Slot numbers of routine vector 232.
namespace slist_slot {
constexpr int afrdlst = 4, afwrlst = 5, slclear = 59, slcopy = 60, sldel = 61, slditm = 63,
              slfile = 65, slfree = 66, slgnc = 69, slgnd = 70, slgnl = 72, slgns = 74, slinsc = 76,
              slinsd = 77, slinsi = 78, slinsl = 79, slitem = 83, slitmc = 85, slitml = 88,
              slnewl = 94, slistp = 96, slput = 104, slsetd = 110, slsnc = 116, slsrchn = 128,
              afcachi = 140, slofile = 144, slstrng = 146, slgetnv = 149, slsitmc = 165;
}

// Item types.
constexpr char kSlChar = 'C';
constexpr char kSlNumber = 'N';
constexpr char kSlInteger = 'I';
constexpr char kSlShort = 'S';
constexpr char kSlList = 'L';

constexpr int kSlAppend = -1;       // position: insert after the last item
constexpr int kSlWithSublists = 1;  // slclear/sldel/slfree option: free sublists too
constexpr int kSlNotFound = 1;      // result: no item of that name or position
constexpr int kSlWrongType = 2;     // result: the item has another type
constexpr int kSlBadArgument = 99;  // result: null list, bad position or bad id

// One item as slitem reports it. Pointers stay valid until the item is changed or deleted.
struct SLITEM {
  char type;         // kSlChar ... kSlList
  const char* name;  // not NUL-terminated
  int name_len;
  const char* text;  // character items
  int text_len;
  double number;  // numeric items (exact bits)
  long integer;   // integer and short items
  int sublist;    // sublist items: the list id
};

// Names are (text, length) pairs; a negative length means a NUL-terminated text. Names may be
// empty, are not unique and are compared without regard to case.

// Pools. The size hint is the number of lists expected; it is not a limit.
SLPOOL* slpool_new(int size_hint);
void slpool_free(SLPOOL* pool);
int afcachi(SLPOOL* pool);  // turns on the pool's list cache (reuse of freed lists); 0

// A new empty list; its id (0 on failure). The handle goes to *handle when given.
int slnewl(SLPOOL* pool, int attributes, SLIST** handle = nullptr);
// The list of an id (in the pool, or in any pool when pool is null) and its item count.
SLIST* slistp(SLPOOL* pool, int id, int* count = nullptr);
int slid(const SLIST* list);                   // the id of a list
int slnitm(const SLIST* list);                 // its number of items (-1 for null)
char slityp(const SLIST* list, int position);  // type of the item at a position, 0 when none

// Insertion at a 1-based position (kSlAppend appends; position count+1 appends too).
[[nodiscard]] int slinsc(SLIST* list, const char* text, int text_len, const char* name,
                         int name_len, int position);
[[nodiscard]] int slinsd(SLIST* list, double value, const char* name, int name_len, int position);
[[nodiscard]] int slinsi(SLIST* list, long value, const char* name, int name_len, int position);
[[nodiscard]] int slinss(SLIST* list, short value, const char* name, int name_len, int position);
[[nodiscard]] int slinsl(SLIST* list, int sublist_id, const char* name, int name_len, int position);

// First item of a name. Absent: text empty (length 0) or the default, result kSlNotFound.
// slgnc copies at most room - 1 bytes and NUL-terminates; *text_len gets the full length.
[[nodiscard]] int slgnc(const SLIST* list, const char* name, int name_len, char* buf, int room,
                        int* text_len);
[[nodiscard]] int slgnd(const SLIST* list, const char* name, int name_len, double* value,
                        double dflt);
[[nodiscard]] int slgns(const SLIST* list, const char* name, int name_len, short* value,
                        short dflt);
[[nodiscard]] int slgni(const SLIST* list, const char* name, int name_len, long* value, long dflt);
[[nodiscard]] int slgnl(const SLIST* list, const char* name, int name_len, int* sublist_id);

// Items by position.
int slitem(const SLIST* list, int position, SLITEM* item);
// Character item: copies as slgnc; *text_len is -1 when the item is not character.
int slitmc(const SLIST* list, int position, char* buf, int room, int* text_len);
int slitmd(const SLIST* list, int position, double* value);
int slitmi(const SLIST* list, int position, long* value);
// Short item: an integer or short item as slitmi gives it, cut to 16 bits.
int slitms(const SLIST* list, int position, short* value);
int slitml(const SLIST* list, int position, int* sublist_id);
// The item's name (at most room - 1 bytes, NUL-terminated); its length, or -1 for no item.
int slitmn(const SLIST* list, int position, char* buf, int room);

// Setting by name (first item of the name; kSlNotFound when absent). The item takes the new
// value and type.
int slsnc(SLIST* list, const char* name, int name_len, const char* text, int text_len);
int slsnd(SLIST* list, const char* name, int name_len, double value);
int slsns(SLIST* list, const char* name, int name_len, short value);
int slsnl(SLIST* list, const char* name, int name_len, int sublist_id);
// Setting by position.
int slsitmc(SLIST* list, int position, const char* text, int text_len);
int slsetd(SLIST* list, int position, double value);
int slseti(SLIST* list, int position, long value);

// Searches: the position of the last item of a name (0 when none).
int slsrchn(const SLIST* list, const char* name, int name_len);
// The position of a character item whose value equals text (0 when none). from_end searches
// backwards; ignore_case compares without regard to case; trim ignores trailing blanks of
// both texts.
int slsrchc(const SLIST* list, const char* text, int text_len, int from_end, int ignore_case,
            int trim);

// Deletes the item at a position (a sublist item's list is not freed).
int slditm(SLIST* list, int position);
// The text of a character item, or a number formatted with %.17g; length, -1 when no item.
int slstrng(const SLIST* list, int position, char* buf, int room);
// The number of a numeric, integer or short item.
int slgetnv(const SLIST* list, int position, double* value);

// Deep copy of source into target (target id 0: a new list in the pool). The target's id,
// 0 on failure. Sublists are copied too.
int slcopy(SLPOOL* pool, const SLIST* source, int target_id);
// Removes every item (kSlWithSublists: frees the sublists, recursively).
int slclear(SLIST* list, int options);
// Frees the list of an id (kSlWithSublists: its sublists too, recursively).
int slfree(SLPOOL* pool, int id, int options);
// The same by handle.
int sldel(SLIST* list, int options);

// Writes the list to the log under a title. Its code (kSlBadArgument for a null list, which it
// logs as "(no list)") is a log line's, not a store's: callers need not read it.
int slput(const SLIST* list, const char* title, int title_len);

// Saved form. mode 'R' reads the entry into the list (emptied first), 'W' writes it. The name
// is library.catalog.entry[.type] (type SLIST when absent); description has room for 257 bytes
// when reading (the entry's description comes back) and is written when writing (may be null).
// 0 on success, negative on failure.
[[nodiscard]] int slfile(char mode, const char* name, int name_len, int list_id, char* description);
// The same with the catalog (library.catalog), the entry and its type given apart.
[[nodiscard]] int slofile(char mode, const char* catalog, const char* entry, const char* entry_type,
                          int list_id, char* description);
// Through an open catalog entry: read its saved list into a list (label out, at most room - 1
// bytes), or write one (label at most 256 bytes). 0 on success, nonzero on failure.
int afrdlst(XLMEMBER* member, SLIST* list, char* label, int label_room);
int afwrlst(XLMEMBER* member, const SLIST* list, const char* label);

}  // namespace qor
