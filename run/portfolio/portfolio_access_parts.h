// What the three portfolio access files share: the state a handle keeps while it writes (the
// level sets, the duplicate table, the new members' names) and while it reads (the level
// arrays), and the small routines over variables, directories and members that opening,
// writing and reading all use.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/instrument_types.h"
#include "engine/rskcon.h"
#include "engine/variables.h"
#include "records/execution_block.h"
#include "run/portfolio/portfolio_access.h"
#include "run/portfolio/portfolio_file.h"

namespace qor {

struct ZVALSET;
struct QORPOOL;

// One variable's level set while writing. The values it took last are kept beside it, one a
// slot chosen by their bytes: a value met again is known to be in the set without a look-up
// (most variables take few values over many instruments).
struct LevelSet {
  RSKVAR* var;
  ZVALSET* set;
  int width;                // bytes of one flattened level
  int key = 0;              // bytes of one value as the set takes it: 8 numeric, else width
  std::string recent;       // kRecentLevels values of key bytes, once the first is added
  std::vector<bool> taken;  // the slots of recent that hold a value
  std::string padded;       // a text value padded to width
  bool lost = false;        // a value the set could not take (memory short): the file fails
};
constexpr std::size_t kRecentLevels = 64;
// Values longer than this are always looked up in their set.
constexpr int kRecentLevelBytes = 64;

// What writing an instrument of one type needs, found when the type is first written: its
// layout and the level sets its values go into.
struct TypeWriting {
  TypeLayout layout{};
  enum class Level { kReference, kNumber, kText };
  struct Member {
    RSKVAR* var;
    LevelSet* set;
    Level kind;
  };
  std::vector<Member> members;  // the members with a level set, in member order
  LevelSet* quad = nullptr;     // the quadratic value's factor names, when the type has one
  LevelSet* cash = nullptr;     // the cash flows' currencies, when the type has them
  LevelSet* named[3] = {};      // InstID, InstType and InstSource
};

// One identifier of the duplicate table: its three hashes and where the identifier itself lies
// in the table's text (compared when the hashes agree).
struct DuplicateEntry {
  std::int32_t next;
  std::uint32_t hash[3];
  std::uint32_t at, length;
};

struct PortfolioWriter {
  QORPOOL* pool;  // the level sets' pool when the run has no working pool
  bool own_pool;
  std::vector<LevelSet> levels;
  std::unordered_map<const RSKVAR*, int> level_of;
  std::vector<std::int32_t> buckets;
  std::vector<DuplicateEntry> entries;
  std::string duplicate_ids;  // the identifiers of the entries, one after another
  std::int32_t duplicates = 0;
  std::unordered_map<const RSKCLS*, TypeWriting> types;  // the types written
  const RSKCLS* last_type = nullptr;                     // the type written last, and its entry
  TypeWriting* last = nullptr;
  std::string pending;  // data member bytes not yet handed to its stream, written in blocks
  PFHEADER header{};
  char data_member[32];  // the new members' names
  int data_length = 0;
  char info_member[32];
  int info_length = 0;
  bool info_written = false;
  // An instrument could not be written (reported where it failed): the new members are not
  // kept at the close, which reports the file as not written.
  bool write_failed = false;
};

struct ReadLevels {
  RSKVAR* var;
  std::int32_t count, size;
  std::string values;
};
struct PortfolioLevels {
  std::vector<ReadLevels> arrays;
};

// An instrument type met while reading a data member, as its records name it: what a record of
// it must carry to pass the checks (its size and layout checksum as the environment has them)
// and where each of its values lies in the record's data, so that later records of the type
// are checked and placed without looking the type up by name again.
struct ReadType {
  PfName name;
  RSKCLS* type;
  std::int32_t size;
  std::uint32_t checksum;
  struct Placed {
    RSKVAR* var;
    int at;
  };
  std::vector<Placed> placed;  // the variables with a place in the data, at their offsets
  // The helper's plan for the type that the calling task found to decode its records as it
  // would itself (0: none); an instrument decoded with another plan is decoded again.
  std::uint32_t plan_serial = 0;
};

// The parts of an instrument read ahead were left in the member.
constexpr int kAheadPartsLeft = -1;

// How the helper reading ahead decodes an instrument of a type into an image of the instrument
// variables, the bytes that
// rsktra1 leaves in them: the initial values, the values copied from the data part, the text
// of InstType, InstID and InstSource, and the character variables' descriptors, which rskcpdv
// writes through the helper's own variable (its value pointed into the image). Only
// the spans of the image that these may change are handed to the calling task, which puts them
// over its own copy of the initial values: a few cache lines an instrument come from the
// helper's core instead of the whole image.
// Plans are made when reading ahead starts, for the types the calling task has checked and
// for those the information member names; the calling task checks the first record of a type
// itself and takes its instruments as decoded only once it found the plan to be the one it
// would make then (ReadType::plan_serial).
struct DecodePlan {
  PfName name;
  const RSKCLS* type = nullptr;  // the type it decodes
  std::int32_t size = 0;
  std::uint32_t checksum = 0;
  std::uint32_t serial = 0;  // the plan's number within the reading, from 1
  bool usable = false;       // false: a variable lies outside the image, the calling task decodes
  struct Copy {
    int from, to, size;  // bytes of the data part copied into the image
    bool operator==(const Copy&) const = default;
  };
  std::vector<Copy> copies;
  // A character variable: where its value lies in the image, and what rskcpdv reads of it.
  struct Text {
    int at;
    std::int16_t value_length;
    std::int32_t data_type;
    bool operator==(const Text&) const = default;
  };
  std::vector<Text> texts;
  using Span = InstrumentSpan;
  std::vector<Span> spans;  // the bytes an instrument may change, in order and apart
  // spans with InstNumber and InstTotal: what rsktra1 leaves different from the initial values.
  std::vector<Span> written;
  // Whether the two decode an instrument into the same bytes.
  bool same_decoding(const DecodePlan& other) const;
};

// An instrument of the data member read ahead of the calling task: the bytes of its record and
// of its parts (data, quadratic value and cash flows, one after another) with the results of
// reading them, as read_bytes gives them but not yet explained; and, when its type was known
// to the helper, the spans of the image of the instrument variables decoded from them.
struct AheadInstrument {
  int rc = 0;  // reading the record
  PFRECORD record;
  int parts_rc = kAheadPartsLeft;  // reading the parts, or kAheadPartsLeft: left in the member
  std::string parts;
  int decoded = -1;              // the index of the plan it was decoded with, else -1
  std::uint32_t serial = 0;      // that plan's serial
  const RSKCLS* type = nullptr;  // the type it was decoded as
  std::string changes;  // the plan's spans of the image: offset and size (32 bits each), bytes
};

// Where the three identifying system variables lie in the image, and their widths.
struct DecodeNames {
  int offset[3] = {};
  int width[3] = {};
};

// Instruments read ahead by a helper thread in batches: the calling task takes them from the
// batch ready while the helper reads the next one. The helper alone reads the data member while
// it runs; the calling task waits for it before it takes the next batch, rewinds or closes.
struct ReadAhead {
  int count = 0;                        // instruments a batch reads
  // Each batch keeps count entries, so that their parts keep their room from batch to batch;
  // the first ready_size (filling_size) of them hold instruments.
  std::vector<AheadInstrument> ready;    // the batch the calling task takes from
  std::size_t ready_size = 0, next = 0;  // the next one it takes
  std::vector<AheadInstrument> filling;  // the batch the helper reads
  std::size_t filling_size = 0;
  // Decoding: the helper's plans (changed by the calling task only while no helper runs, from
  // pending), the initial values and the names' places; none with an empty initial.
  std::vector<DecodePlan> plans;
  // A plan the calling task made for a type it checked, taken up between batches: in place of
  // the plan of the same name (replaces), else added.
  struct PendingPlan {
    DecodePlan plan;
    int replaces;
    std::size_t type;  // the ReadType it serves
  };
  std::vector<PendingPlan> pending;
  // The calling task's: for each plan, the ReadType that accepted it, else -1.
  std::vector<std::ptrdiff_t> plan_type;
  std::string initial;
  std::string image;  // the helper's own, in which it decodes
  RSKVAR text{};      // the helper's own, through which it fixes a character variable
  DecodeNames names;
  const unsigned char* current = nullptr;  // the instrument variables the images are made for
  const unsigned char* initial_at = nullptr;
  std::thread helper;
  ~ReadAhead() {
    if (helper.joinable()) helper.join();
  }
};
// A batch stops after an instrument whose parts together pass this size: the calling task
// reads those in pieces as the member gives them.
constexpr std::size_t kAheadPartsLimit = 1 << 20;
// A batch holds at most this many instruments.
constexpr int kAheadMostInstruments = 4096;
// Instruments are decoded ahead only where the instrument variables take at most this many
// bytes.
constexpr int kAheadImageLimit = 8192;

// What a handle open for input keeps from one instrument to the next: the types met so far
// (forgotten when the handle rewinds), the buffers the parts of an instrument are read into and
// the instruments read ahead.
struct PortfolioReading {
  std::vector<ReadType> types;
  std::size_t last = 0;            // the type of the instrument read last
  std::vector<PfName> file_types;  // the types the information member names (rsktrir)
  std::uint32_t plan_serials = 0;  // the serial of the plan made last
  int written = -1;  // the plan whose written spans the instrument read last took, else -1
  std::string data, quad, cash;
  std::unique_ptr<ReadAhead> ahead;
  std::size_t taken_decoded = 0;  // instruments taken as the helper decoded them
};

// The routines below are the access files' own; nothing outside them calls them.
namespace pfio {

constexpr char kMemberType[] = "PUTILITY";

// ---- Variables and their values ----
bool has_room(const RSKVAR* v);
// The bytes of a character variable's value: its value length, else its storage size.
int text_width(const RSKVAR* v);
RSKVAR* sys(RSKCON* con, SystemVariable slot);
double number_of(const RSKVAR* v);
void set_number(RSKVAR* v, double d);
// The text of a character variable without trailing blanks.
std::string text_of(const RSKVAR* v);
// The declared-length text, blanks included, where the variable holds it.
std::string_view full_text_view(const RSKVAR* v);
// The declared-length text, blanks included.
std::string full_text_of(const RSKVAR* v);
// A text into width bytes, blank-padded (cut to the width).
void put_text(char* into, int width, const char* text, int length);
void set_text(RSKVAR* v, const char* text, int length);
bool packed_storage(const RSKVAR* v);
void internal_error(RSKCON* con);

// Calls f(variable, offset) for each variable of the type with a place in the instruments
// buffer, at the offsets the type's layout gives.
template <class F>
void for_each_placed(RSKCLS* type, F f) {
  int end = 0;
  for (VariableListNode* n = type->members_head; n; n = n->next) {
    RSKVAR* v = n->var;
    if (!v) continue;
    bool room = has_room(v);
    int at = rskalgn(end, &v->storage_type);
    end = at + (room ? v->storage_size : 0);
    if (room) f(v, at);
  }
}

// The factor count of the current quadratic value and the count of the current cash flows
// (0 without their buffers).
std::int32_t quad_count(const RSKEXEC* x);
std::int32_t cash_count(const RSKEXEC* x);
// Copies the initial values over the current ones, keeping InstNumber and InstTotal.
void reset_current(RSKCON* con);
// True, after an internal error, when the handle is null or not open.
bool null_or_closed(RSKCON* con, RSKTRA* h, const char* routine);

// ---- Directories and members ----
std::string libref_directory(const char* libref);
std::string member_file(const std::string& directory, const char* member, int length);
PfMemberContext member_context(const RSKTRA* h, bool data);
[[nodiscard]] int open_member(RSKTRA* h, const char* member, int length, int mode, XCFILE** out);
[[nodiscard]] int write_bytes(XCFILE* f, const void* bytes, std::size_t n);
// The text of a character variable without trailing blanks, where the variable holds it.
std::string_view text_view(const RSKVAR* v);
// Reads exactly n bytes: 0; kHostEnd when nothing was left; 1 for a short read; else the
// host's code (explained).
[[nodiscard]] int read_bytes(XCFILE* f, void* bytes, std::size_t n);
// The same without the explanation, which explain_read gives later (a helper thread's read,
// explained by the calling task in its turn).
[[nodiscard]] int read_quietly(XCFILE* f, void* bytes, std::size_t n);
void explain_read(int rc);
// Waits for the helper reading ahead and forgets what it read: only before the data member is
// put back at its start or closed.
void stop_reading_ahead(RSKTRA* h);
// Completes the pair of a writer that was killed after its intent record: 0, or nonzero when
// the record is damaged or cannot be carried out (598/3224 or 598/3225); the pair is then not
// read or written.
[[nodiscard]] int finish_members(RSKCON* con, RSKTRA* h);

// ---- The instrument types as the environment has them now ----
PfTypeLookup type_lookup(RSKCON* con);
RSKCLS* find_type(RSKCON* con, const PfName& name);

// ---- Writing (portfolio_writing.cpp) ----
// Starts the new members of a handle opened for output: 0, or 1 after the message.
[[nodiscard]] int open_output(RSKCON* con, RSKTRA* h);
void discard_new_members(RSKTRA* h);
// Puts the two new members in place together (with env's catalog when catalog is given):
// 0, or 1 after 598/1748.
[[nodiscard]] int commit_new_members(RSKCON* con, RSKTRA* h, RSKENV* env = nullptr,
                       const std::function<int(RSKENV* staged)>& catalog = {});
void free_writer(RSKTRA* h);

// ---- Reading (portfolio_reading.cpp) ----
// Opens both members of a handle for input and checks their headers: 0, 1 or 2.
[[nodiscard]] int open_input(RSKCON* con, RSKTRA* h);
[[nodiscard]] int read_header(RSKTRA* h, XCFILE* f, bool data, PFHEADER* header);
// Drops the level arrays a handle keeps.
void drop_levels(PortfolioLevels** read);
// Drops what a handle keeps for reading its instruments.
void drop_reading(PortfolioReading** reading);

}  // namespace pfio
}  // namespace qor
