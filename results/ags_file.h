// The aggregation utility file: a PUTILITY member ("AGS" or "AGS_a_na_p_np") holding the cells
// of one run's first crossing, a 204-byte header then one group per cell ("WEIC" key, "DONE"
// values). Written field by field, little-endian, beside the old member and renamed when done.
#pragma once
#include <cstdint>

namespace qor {

struct RSKCON;
struct RSKGRP;
struct XCFILE;

constexpr int kAgsHeaderSize = 204;
constexpr int kAgsInput = 73;   // 'I'
constexpr int kAgsOutput = 79;  // 'O'

// The header record as the file holds it, field by field.
struct AgsHeader {
  char title[24];    // "Aggregation utility file"
  char version[8];   // "JW 4.1  "
  double created;
  double created_again;
  char states[8];  // "STATES  "
  std::int32_t analysis_part, analysis_parts;
  char values[8];  // "VALUES  "
  std::int32_t portfolio_part, portfolio_parts;
  char set[8];  // "AGS     "
  std::uint32_t key_length;
  std::uint32_t value_length;
  std::uint32_t cell_count;
};

// The aggregation file descriptor of a run.
struct RSKAGF {
  char libref[8];  // blanks while closed
  std::int16_t member_length;
  char member[32];
  AgsHeader header;
  unsigned char open;
  unsigned char output;  // opened for output
  unsigned char error;  // a read failed or the file ended: reads return at once; on output, a
                        // write failed: the close drops the member (and sets it when it fails)
  XCFILE* file;
  std::int32_t records;
  unsigned char* key_source;    // where the next cell's key comes from (output) or goes (input)
  unsigned char* value_source;  // the same for its values
  unsigned char* merge_target;
  std::uint32_t key_length, value_length, cell_count;
  std::int32_t complaints;  // internal errors written so far (ten at most)
  RSKGRP* control;          // the aggregation whose class variables a read puts back
  // The parts of the writing run that the header names.
  std::int32_t analysis_part, analysis_parts, portfolio_part, portfolio_parts;
  double file_size;  // bytes of the member opened for input
};

// Opens the member for input (73) or output (79); 0, 1 open failure (598/1748), 99 bad flag.
[[nodiscard]] int rskago(RSKCON* con, RSKAGF* descriptor, int flag);
// Writes one cell from the key and value sources; 0 or 3.
[[nodiscard]] int rskagw(RSKCON* con, RSKAGF* descriptor);
// Positions at the first cell again; 0, 1 (no file or error flag), 2 (header unreadable).
[[nodiscard]] int rskag0(RSKCON* con, RSKAGF* descriptor);
// Reads one cell; 0, -1 end of file or error flag, 1 bad descriptor or marker, 2 read failure.
[[nodiscard]] int rskag1(RSKCON* con, RSKAGF* descriptor);
// Closes the member; an output member replaces the stored one only when it was written whole.
void rskagc(RSKCON* con, RSKAGF* descriptor);
// Closes an output member without replacing the stored one.
void rskagc_discard(RSKCON* con, RSKAGF* descriptor);

// The header as bytes, and back; decoding checks the texts, the version, the lengths and the
// cell count against the size of the file: 0 sound, 1 damaged.
void ags_encode_header(const AgsHeader& header, unsigned char* out);
[[nodiscard]] int ags_decode_header(const unsigned char* in, double file_size, AgsHeader* header);
// Checks the header of an open input member against the file and the caller's lengths: 0
// sound, 1 damaged.
[[nodiscard]] int ags_check(const RSKAGF* descriptor);

}  // namespace qor
