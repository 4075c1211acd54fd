// Access to portfolio files: opening for input or output, writing instruments and the
// information member (beside the old members, renamed into place at the close), reading the
// instruments of a run part back through the position filter, rewinding, reading the level
// arrays, printing and deleting.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "engine/names.h"
#include "run/pricing/instrument_dependencies.h"

namespace qor {

struct RSKCON;
struct RSKENV;
struct RSKCLS;
struct RSKOBJF;
struct RSKPSF;
struct RSKTDF;
struct RSKVAR;
struct XCFILE;
struct PortfolioWriter;
struct PortfolioLevels;
struct PortfolioReading;

// Results of the access routines.
constexpr int kPfEnd = -1;

// Duplicate identifiers are looked for among the first this many instruments written.
constexpr int kPfDuplicateCapacity = 50000;

// A portfolio file handle: one per open portfolio file.
struct RSKTRA {
  RSKTDF* file;
  std::int32_t open;
  std::int32_t end;   // set at end of file and after any read error
  std::int32_t flat;  // the stored instruments are exhausted; simple positions are read again
  unsigned char full;  // every instrument is stored (copied into the object's STORE_FLAT_RESULTS)
  XCFILE* data;
  XCFILE* info;
  char libref[8];  // the directory of the members, blank padded
  RSKPSF* filter;
  double instruments;  // written so far, or the header's count when open for input
  unsigned char run_part;
  std::int64_t first, last;  // instrument numbers of the run part
  std::int16_t types;
  std::int16_t levels;
  double presented;  // offered to the writer, or read: the current instrument number
  double kept;       // written, or read and kept by the run part and the filter
  std::uint32_t record_checksum;
  std::int32_t partition;  // -1 when the instrument has none
  std::int32_t part, parts;
  // Files written under the older environment version hold the older name-record form.
  unsigned char old_names;
  // Message counters of the instruments written (quadratic factors, currencies) and of the
  // position fields (598/1995).
  SetupCounters counters;
  std::int32_t position_reports;
  PortfolioWriter* writer;  // open for output: level sets, duplicate table, new member names
  PortfolioLevels* read_levels;  // the level arrays read by rsktrir
  PortfolioReading* reading;     // open for input: the types met and the buffers reused
  struct FlatReading* flat_reading;  // the simple positions read back in flat mode
};

// Opens the portfolio file named for input ('I') or output ('O'): 0, 1 (not found, not
// opened), 2 (a refused member) or 99 (a bad flag).
[[nodiscard]] int rsktrao(RSKCON* con, RSKTRA* handle, const NameHead* name, int flag);
// The directory the members of an open handle are in; empty when none is assigned.
std::string rsktra_directory(const RSKTRA* handle);
// Finds the object and prepares its directory only ('O' for writing); 0 or 1.
[[nodiscard]] int rsktras(RSKCON* con, RSKTRA* handle, const NameHead* name, int flag);
// Compiles the named filters (null or empty: nothing) into the handle's position filter:
// 0, 1 (a null or closed handle, an unknown filter) or 99.
[[nodiscard]] int rsktraf(RSKCON* con, RSKTRA* handle, const NameListNode* filters);
// Closes both members; a file written up to its information member replaces the old one.
void rsktrac(RSKCON* con, RSKTRA* handle);
// Closes both members as rsktrac does; a file written up to its information member replaces
// the old one only when keep is set, else its new members are removed. 0, or 1 after 598/1748
// when the new members could not be put in place.
[[nodiscard]] int close_portfolio_members(RSKCON* con, RSKTRA* handle, bool keep);
// The same, and the new members go in place together with env's catalog: catalog writes the
// object that names them into a record of env's staged catalog (0, else nothing is kept), and
// the staged catalog is put in place with them, last, under one recovery record.
[[nodiscard]] int close_portfolio_members(RSKCON* con, RSKTRA* handle, bool keep, RSKENV* env,
                            const std::function<int(RSKENV* staged)>& catalog);
// Prepares the instrument variables for a new instrument of the type; 0.
int rsktrai(RSKCON* con, RSKCLS* type);
// Writes the current instrument: 0, 1 (rejected by the filter), 2 (not resolved) or kRcWrite
// (a write failed: reported, and the new members are not kept at the close).
[[nodiscard]] int rsktraw(RSKCON* con, RSKTRA* handle, RSKCLS* type);
// Writes the information member: 0, kRcFailure (a closed handle, or out of memory) or kRcWrite
// (a write failed: reported, and the new members are not kept at the close).
[[nodiscard]] int rsktriw(RSKCON* con, RSKTRA* handle);
// Rewinds: mode bit 0 clear the data member, mode > 0 the information member. 0, 1 or 2.
[[nodiscard]] int rsktra0(RSKCON* con, RSKTRA* handle, int mode);
// Reads the next instrument of the run part: 0 with *type set, -1 at the end, 1 or 2.
[[nodiscard]] int rsktra1(RSKCON* con, RSKTRA* handle, RSKCLS** type);
// Reads the instruments of a handle open for input ahead of rsktra1, count at a time, on a
// helper thread: rsktra1 then takes each one's bytes from memory, with the results and messages
// it would give reading them itself, in the same order. Reading ahead stops after the first
// instrument it cannot take whole (the end of the stored instruments, a failed read, parts of
// more than a megabyte), from where rsktra1 reads the member itself, and at a rewind; a call
// starts it again. A batch holds at most 4,096 instruments; without the memory or a thread for
// it, rsktra1 reads the member itself. Where the run has instrument variables, the helper also
// decodes into them the instruments of the types rsktrir found named in the information member,
// from the first batch on; rsktra1 still checks the first record of each type itself. 0, or 1
// for a handle not open for input.
[[nodiscard]] int rsktra_ahead(RSKCON* con, RSKTRA* handle, int count);
// A stretch of the instrument variables: its offset and its bytes.
struct InstrumentSpan {
  std::int32_t at, size;
  bool operator==(const InstrumentSpan&) const = default;
};
// The stretches of the instrument variables that the last rsktra1 on a handle wrote, in order
// and apart (count of them in *count), when the instrument came decoded from the helper reading
// ahead: outside them every byte holds its initial value once rsktra1 returns (InstNumber and
// InstTotal, which rsktra1 keeps or counts, are among them). Null, with *count 0, when rsktra1
// read the instrument in any other way: the caller then compares the bytes itself. Valid until
// the next call on the handle.
const InstrumentSpan* rsktra_written(const RSKTRA* handle, int* count);
// Reads the information member (the level arrays when levels is nonzero): 0, 1 or 99.
[[nodiscard]] int rsktrir(RSKCON* con, RSKTRA* handle, int levels);
// Deletes the members of a portfolio file and withdraws the object; 0 or 1.
[[nodiscard]] int rsktrad(RSKCON* con, RSKOBJF* object);
// Prints the current instrument, or the information member, to the listing.
void rsktrap(RSKCON* con, RSKTRA* handle, RSKCLS* type);
void rsktrip(RSKCON* con, RSKTRA* handle);

// The level array rsktrir read for a variable: count levels of size bytes; null when none.
const char* rsktra_levels(const RSKTRA* handle, const RSKVAR* var, int* count, int* size);
// Duplicate identifiers found while writing.
int rsktra_duplicates(const RSKTRA* handle);

}  // namespace qor
