// How a compiled program reaches the engine's storage: link requests (one per engine item a
// generated method names), symbols linked to fixed engine addresses, reference structures laid
// over engine records, and the three run structures (market, reference and value) whose
// per-copy instances are re-pointed at a worker's buffers before every run.
#pragma once
#include <cstdint>

namespace qor {

struct RSKCON;
struct RSKCMP;
struct RSKVAR;
struct RSKFX;
struct CMPSYM;
struct CMPPGM;

// Link kinds.
constexpr int kLinkNumeric = 1, kLinkCharacter = 2, kLinkPointer = 3, kLinkVector = 4,
              kLinkMatrix = 5, kLinkElements = 6;

// Storage classes of rsklsym: market storage, instrument storage in pricing methods.
constexpr int kStorageMarket = 1, kStorageInstrument = 2;
// The characters a currency-code variable is linked into methods with.
constexpr int kCurcodeFieldLength = 8;

// The run structures' lists.
constexpr int kListMarket = 0, kListReference = 1, kListValue = 2;
constexpr int kRunLists = 3;
constexpr int kRunHashBuckets = 1009;

// Reference codes that binding looks at (the cast suffixes' access codes).
constexpr int kRefDim = 221, kRefElements = 222, kRefMat = 223, kRefDer = 225, kRefDer2 = 226,
              kRefVol = 227, kRefSvol = 228, kRefLags = 232, kRefLgrid = 233, kRefNlag = 234,
              kRefParameter = 241, kRefNrows = 244, kRefNcols = 245;

// A link request: one engine item that generated method text names, and what it was linked
// to. References (kind 6 variables) carry their link letter: 'a' array, 'f' FX spot, 'l' lag
// reference, 'm' parameter matrix, 'n' numeric, 'v' volatility.
struct LinkRequest {
  std::uint16_t name_length;
  char* name;
  std::uint16_t suffix_length;  // characters after the last dot, 0 when none
  std::int32_t kind;            // link kind
  std::int32_t length;          // bytes of a character item, elements of a vector or rows
  std::int32_t columns;         // columns of a matrix
  char letter;
  std::int32_t code;  // reference code
  RSKVAR* variable;
  RSKFX* fx;
  CMPSYM* symbol;       // copy 0's linked symbol
  CMPSYM** instances;   // references: the instance (or member) symbol of every copy
  std::int32_t vector;  // position in its run structure; -1 when none
  LinkRequest* list_next;
  LinkRequest* hash_next;
  RSKVAR* target;    // references: the variable bound for the current instrument
  CMPSYM** members;  // references: per copy, kReferenceMembers by-reference members
};

// By-reference members a reference structure can have (values, DER, DER2, MAT).
constexpr int kReferenceMembers = 4;
// The compiled extent of a reference's array: its elements are known only when the reference
// is bound; indexing beyond what is bound fails at run time.
constexpr int kReferenceArrayExtent = 1 << 20;

// What the instrument reader hands over for each reference of an instrument's type: the
// variable the reference points at for this instrument, the reference's link request and,
// for an FX reference, the rate entry.
struct ReferenceBinding {
  RSKVAR* target;
  LinkRequest* request;
  RSKFX* fx;
};

// One run structure's list: requests in vector-number order once finished, the per-copy
// instances, and the name hash.
struct RunStructureList {
  LinkRequest* head;
  std::int32_t count;
  CMPSYM** instances;  // per copy
  LinkRequest** hash;
  std::int32_t hash_size;
  LinkRequest** by_vector;  // the requests by vector number (rskmcmp_final)
};

// A member of a run structure that the engine's storage holds by reference (a pointer at the
// member's offset), or a reference of the reference structure (the member's storage lies at
// the instance base plus the reference's entry of the offset vector). Each copy has its own
// symbol, re-pointed before every run: a numeric variable, or a matrix of count elements.
struct IndirectMember {
  IndirectMember* next;
  std::int32_t list;     // the run structure whose instance base it follows; -1: field
  void** field;          // list -1: the pointer is read from this field (link kind 3)
  std::int32_t offset;   // pointer members: where the pointer lies; -1 for references
  std::int32_t vector;   // references: the reference's vector number
  std::int32_t count;    // elements of a matrix symbol (references: set when bound)
  unsigned char matrix;  // the symbols are matrices
  CMPSYM** symbols;      // per copy
};

// The run-structure bookkeeping of a compile session, forgotten at every open and end of the
// session (rskcmpf). All memory is the session pool's.
struct RunStructures {
  RunStructureList lists[kRunLists];
  std::int32_t pointer_count;  // market entries of link kind 3 or reference code 232
  std::int32_t copies;         // copies the structures were installed for
  std::int32_t* offsets;       // per copy: the reference structure's offset vector
  IndirectMember* indirect;
  IndirectMember** references;  // the reference structure's members by vector number
  unsigned char finished;       // rskmcmp_final succeeded
  // The value structure lies over a pricing record, laid out by the variables' result slots: a
  // run on the variables' own storage (the base case, the PRICE statement, the post methods)
  // lies over this record of the session's, filled from that storage before and written back
  // after (value_record_of_storage).
  unsigned char* own_record;
  std::int32_t own_size;
};

// Clears the run's compiled-structure bookkeeping; 0.
int rskcmpf(RSKCON* con);
// Starts structure-layout mode; 0 or 1.
[[nodiscard]] int rskmcmp_init(RSKCON* con);
// Installs the run structures in every copy; 0, or 1 after reporting.
[[nodiscard]] int rskmcmp_final(RSKCON* con);
// Enters a request into a list: the vector number when the name was listed already, else
// the hash bucket it was entered in; -1 when memory is short (reported).
[[nodiscard]] int rskmcmp_addvar(RSKCON* con, LinkRequest* request, int list);
// The vector number of a name in a list, or -1.
int rskmcmp_vecnum(RSKCON* con, const char* name, int length, int list);
// The name a request is listed under: in the reference list the member name ("NAME.LAGS"
// for a lag reference, "NAME.VOL" for a volatility reference, else the name without its
// suffix); elsewhere the request's own name. Writes at most room - 1 characters; the length.
int run_member_name(const LinkRequest* request, int list, char* out, int room);
// Where a value-structure member lies in a pricing record: its variable's result slot (the
// offset of _Value_ is 0); -1 when the run gives it none.
int value_member_offset(const LinkRequest* request);
// The record a run on the variables' own storage points the value structure at, filled from
// that storage (fill 1) or written back to it (fill 0) around the run: the given record (the
// base case's record 0, whose slots the base price then takes), else one of the session's.
// Null when the program has no value structure or memory is short.
unsigned char* value_record_of_storage(RSKCMP* block, unsigned char* record, int size, int fill);

// Links one engine item: copy 0's symbol, 1 when the request went to a run structure, or 0
// after reporting.
CMPSYM* rsklsym(LinkRequest* request, int kind, int n, int m, void* address, RSKCON* con,
                int storage);
CMPSYM* link_qorarray(LinkRequest* request, int n, RSKCMP* block, CMPPGM* program);
// Builds and installs the reference structure of a reference request (instance symbol of
// copy 0), 1 when the request went to a run structure, 0 after reporting.
CMPSYM* rskrsym(RSKCON* con, LinkRequest* request);
// Links a number reached through the variable's value pointer (link kind 3).
CMPSYM* rskpsym(RSKCON* con, LinkRequest* request);
// Lays out the string descriptor of a character or currency-code variable (a currency code
// padded with blanks to its field of kCurcodeFieldLength characters); its declared length.
int rskcpdv(RSKVAR* var);
// Binds a reference to its target in every copy.
void rskrpdv(RSKCON* con, ReferenceBinding* binding);

// The elements of a variable (its DIM), 0 when it has none.
int element_count(const RSKVAR* v);

// The result of rsklsym and rskrsym when the request went to a run structure.
inline CMPSYM* run_structure_entry() { return reinterpret_cast<CMPSYM*>(std::intptr_t{1}); }

// Points copy c's run-structure instances and its indirect members at a market-state buffer
// and an instrument value buffer.
void point_run_structures(RSKCMP* block, int copy, void* market, void* values);

}  // namespace qor
