// Opening, writing, reading, rewinding and closing the aggregation utility file. Output goes
// to a member beside the stored one that replaces it once closed whole; input checks the
// header's texts, version, lengths and cell count against the file before any cell is read.
#include "results/ags_file.h"

#include <cstring>
#include <string>

#include "host/dates.h"
#include "host/library.h"
#include "host/log.h"
#include "host/files.h"
#include "results/aggregation.h"
#include "engine/file_naming.h"

namespace qor {
namespace {

// Exactly 24 characters, the width of the title field, so the copies and compares of 24 bytes
// leave out the terminator. The version text fills its 8 bytes the same way, its trailing blanks
// included. A changed text must keep its length.
constexpr char kTitle[] = "Aggregation utility file";
constexpr char kVersion[] = "JW 4.1  ";
constexpr char kKeyMarker[] = "WEIC";
constexpr char kValueMarker[] = "DONE";
constexpr char kPendingSuffix[] = "_NEW";
constexpr long kCountChunk = 65536;

// Shifting the value fixes the lowest byte first whatever the byte order of the host: 204 gives CC
// 00 00 00.
void put32(unsigned char* out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint32_t get32(const unsigned char* in) {
  std::uint32_t v = 0;
  // Each byte is widened to unsigned before the shift; as a plain int, a high byte moved by 24
  // could run into the sign bit.
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(in[i]) << (8 * i);
  return v;
}
void put64(unsigned char* out, double d) {
  std::uint64_t v;
  // The bit pattern is copied, not the number converted, so get64 gives back exactly the same
  // double.
  std::memcpy(&v, &d, 8);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}
double get64(const unsigned char* in) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(in[i]) << (8 * i);
  double d;
  std::memcpy(&d, &v, 8);
  return d;
}

// Blank-fills a fixed field without a terminator. The text must not be longer than the width,
// which is not checked here.
void padded(char* out, int width, const char* text) {
  std::memset(out, ' ', static_cast<std::size_t>(width));
  std::memcpy(out, text, std::strlen(text));
}

// Bytes of one cell group for the lengths.
double group_size(std::uint32_t key_length, std::uint32_t value_length) {
  // A key length of 0 drops the key's marker as well as the key, just as rskagw writes it. Key 8
  // and value 16 give 4 + 8 + 4 + 16 = 32 bytes. The sum is made in double, so large lengths do
  // not wrap at 32 bits.
  return (key_length > 0 ? 4.0 + key_length : 0.0) + 4.0 + value_length;
}

// The member name is a counted field, so its length comes from member_length and not from a
// terminator.
std::string member_text(const RSKAGF* d) {
  return std::string(d->member, static_cast<std::size_t>(d->member_length));
}

// The physical file of a member of the descriptor's library; empty when it has none.
std::string member_file(const RSKAGF* d, const std::string& member) {
  return library_member_path(d->libref, member, "PUTILITY");
}

int open_member(RSKAGF* d, const std::string& member, int mode) {
  XCREQ request{};
  std::memcpy(request.libref, d->libref, 8);
  // The request only points into the caller's string, which therefore has to live until xcopen
  // returns.
  request.member = member.data();
  request.member_len = static_cast<int>(member.size());
  std::memcpy(request.member_type, "PUTILITY", 8);
  request.mode = mode | 0x2000000;
  return xcopen(&request, &d->file);
}

// Reads exactly n bytes: 0, -1 at the end of the file (nothing or part read), or the host code.
int read_exact(RSKAGF* d, void* buffer, long n) {
  long got = 0;
  int rc = xcread(d->file, buffer, n, &got);
  if (rc == kHostEnd) return -1;
  if (rc != 0) return rc;
  return got == n ? 0 : -1;
}

void set_headrec(RSKAGF* d) {
  AgsHeader& h = d->header;
  // Clearing the record first leaves no values from an earlier use of the descriptor.
  h = AgsHeader{};
  std::memcpy(h.title, kTitle, 24);
  std::memcpy(h.version, kVersion, 8);
  h.created = h.created_again = wzdttme();
  padded(h.states, 8, "STATES");
  padded(h.values, 8, "VALUES");
  padded(h.set, 8, "AGS");
  // A part or part count that was not set (0 or less) becomes 1, so an unsplit run is written as
  // part 1 of 1.
  h.analysis_part = d->analysis_part > 0 ? d->analysis_part : 1;
  h.analysis_parts = d->analysis_parts > 0 ? d->analysis_parts : 1;
  h.portfolio_part = d->portfolio_part > 0 ? d->portfolio_part : 1;
  h.portfolio_parts = d->portfolio_parts > 0 ? d->portfolio_parts : 1;
  h.key_length = d->key_length;
  h.value_length = d->value_length;
  // The count must be in the descriptor before the file is opened for output: the header goes out
  // ahead of the cells and is not rewritten at the close.
  h.cell_count = d->cell_count;
}

// Reads from the current position, so the file must stand at byte 0; afterwards it stands at byte
// 204, on the first cell.
int read_headrec(RSKAGF* d) {
  unsigned char bytes[kAgsHeaderSize];
  int rc = read_exact(d, bytes, kAgsHeaderSize);
  if (rc != 0) {
    // Only a positive value is a host code worth logging; -1 just means that the file is shorter
    // than a header.
    if (rc > 0) xprrlog(rc);
    d->error = 1;
    return 1;
  }
  // The header is taken as it stands; the merge checks it against the file (ags_check).
  AgsHeader& h = d->header;
  // These offsets must stay the same as in ags_encode_header and ags_decode_header. The bytes
  // between the fields, such as 48 to 79, are skipped.
  std::memcpy(h.title, bytes, 24);
  std::memcpy(h.version, bytes + 24, 8);
  h.created = get64(bytes + 32);
  h.created_again = get64(bytes + 40);
  std::memcpy(h.states, bytes + 80, 8);
  h.analysis_part = static_cast<std::int32_t>(get32(bytes + 88));
  h.analysis_parts = static_cast<std::int32_t>(get32(bytes + 92));
  std::memcpy(h.values, bytes + 96, 8);
  h.portfolio_part = static_cast<std::int32_t>(get32(bytes + 104));
  h.portfolio_parts = static_cast<std::int32_t>(get32(bytes + 108));
  std::memcpy(h.set, bytes + 148, 8);
  h.key_length = get32(bytes + 188);
  h.value_length = get32(bytes + 192);
  h.cell_count = get32(bytes + 196);
  return 0;
}

// The size of the open input member: counted by reading to the end, then back to the start.
int measure(RSKAGF* d) {
  // Static storage keeps 64 KB off the stack, and each thread counts with its own buffer.
  static thread_local unsigned char chunk[kCountChunk];
  double total = 0;
  if (xcpoint(d->file, 0) != 0) return 1;
  for (;;) {
    long got = 0;
    int rc = xcread(d->file, chunk, kCountChunk, &got);
    // Added before the code is looked at, so bytes delivered together with the end code still
    // count. A file of 65,600 bytes gives 65,536, then a short read of 64 that ends the loop.
    total += static_cast<double>(got);
    if (rc == kHostEnd || (rc == 0 && got < kCountChunk)) break;
    if (rc != 0) return 1;
  }
  d->file_size = total;
  // The header is read next from the current position, so the rewind is part of the result.
  return xcpoint(d->file, 0) != 0 ? 1 : 0;
}

}  // namespace

void ags_encode_header(const AgsHeader& h, unsigned char* out) {
  // The output must have room for 204 bytes. Zeroing them first gives the gaps between fields a
  // fixed content.
  std::memset(out, 0, kAgsHeaderSize);
  std::memcpy(out, h.title, 24);
  std::memcpy(out + 24, h.version, 8);
  put64(out + 32, h.created);
  put64(out + 40, h.created_again);
  std::memcpy(out + 80, h.states, 8);
  put32(out + 88, static_cast<std::uint32_t>(h.analysis_part));
  put32(out + 92, static_cast<std::uint32_t>(h.analysis_parts));
  std::memcpy(out + 96, h.values, 8);
  put32(out + 104, static_cast<std::uint32_t>(h.portfolio_part));
  put32(out + 108, static_cast<std::uint32_t>(h.portfolio_parts));
  std::memcpy(out + 148, h.set, 8);
  put32(out + 188, h.key_length);
  put32(out + 192, h.value_length);
  put32(out + 196, h.cell_count);
}

int ags_decode_header(const unsigned char* in, double file_size, AgsHeader* h) {
  *h = AgsHeader{};
  std::memcpy(h->title, in, 24);
  std::memcpy(h->version, in + 24, 8);
  std::memcpy(h->states, in + 80, 8);
  std::memcpy(h->values, in + 96, 8);
  std::memcpy(h->set, in + 148, 8);
  h->key_length = get32(in + 188);
  h->value_length = get32(in + 192);
  h->cell_count = get32(in + 196);
  h->analysis_part = static_cast<std::int32_t>(get32(in + 88));
  h->analysis_parts = static_cast<std::int32_t>(get32(in + 92));
  h->portfolio_part = static_cast<std::int32_t>(get32(in + 104));
  h->portfolio_parts = static_cast<std::int32_t>(get32(in + 108));
  h->created = get64(in + 32);
  h->created_again = get64(in + 40);
  char set[8];
  padded(set, 8, "AGS");
  if (std::memcmp(h->title, kTitle, 24) != 0 || std::memcmp(h->version, kVersion, 8) != 0 ||
      std::memcmp(h->set, set, 8) != 0)
    return 1;
  // Ten cells of 32 bytes need 204 + 320 = 524 bytes; one byte more or less is refused. Comparing
  // doubles for equality works because whole numbers up to 2^53 are exact.
  double expected = kAgsHeaderSize + h->cell_count * group_size(h->key_length, h->value_length);
  return expected == file_size ? 0 : 1;
}

// Encodes the header kept in the descriptor again so that the tests of ags_decode_header serve
// here too. It needs the header and file size that rskago set for input.
int ags_check(const RSKAGF* d) {
  unsigned char bytes[kAgsHeaderSize];
  ags_encode_header(d->header, bytes);
  AgsHeader decoded;
  if (ags_decode_header(bytes, d->file_size, &decoded) != 0) return 1;
  // rskag1 reads with the descriptor's lengths, not the header's, so a difference would put it out
  // of step with the markers.
  return decoded.key_length == d->key_length && decoded.value_length == d->value_length ? 0 : 1;
}

int rskago(RSKCON*, RSKAGF* d, int flag) {
  if (flag != kAgsInput && flag != kAgsOutput) {
    xebug("rskago: invalid flag %i.", flag);
    xpmlog(598, 1748, "aggregation", d->member_length, d->member);
    rskagc(nullptr, d);
    return 99;
  }
  // Both flags are set before anything can fail, because rskagc decides by them what becomes of
  // the pending member.
  d->error = 0;
  d->output = flag == kAgsOutput;
  int rc = 0;
  bool failed = false;
  if (flag == kAgsInput) {
    rc = open_member(d, member_text(d), kXcInput);
    if (rc != 0) {
      xprrlog(rc);
      failed = true;
    } else if (measure(d) != 0 || read_headrec(d) != 0) {
      d->error = 1;
      failed = true;
    }
  } else {
    set_headrec(d);
    // The stored member is not touched while writing; only rskagc puts the pending one in its
    // place.
    rc = open_member(d, member_text(d) + kPendingSuffix, kXcOutput);
    unsigned char bytes[kAgsHeaderSize];
    ags_encode_header(d->header, bytes);
    if (rc == 0) rc = xcwrite(d->file, bytes, kAgsHeaderSize);
    if (rc != 0) {
      xprrlog(rc);
      d->error = 1;
      failed = true;
    }
  }
  d->records = 0;
  if (failed) {
    xpmlog(598, 1748, "aggregation", d->member_length, d->member);
    // Closes whatever was opened and blanks the libref, which the caller must set again before
    // another try.
    rskagc(nullptr, d);
    return 1;
  }
  d->open = 1;
  return 0;
}

int rskagw(RSKCON*, RSKAGF* d) {
  if (!d || !d->open || !d->output || !d->file) return 3;
  int rc = 0;
  if (d->key_length > 0) {
    rc = xcwrite(d->file, kKeyMarker, 4);
    if (rc == 0) rc = xcwrite(d->file, d->key_source, d->key_length);
  }
  if (rc == 0) rc = xcwrite(d->file, kValueMarker, 4);
  if (rc == 0) rc = xcwrite(d->file, d->value_source, d->value_length);
  if (rc != 0) {
    xprrlog(rc);
    d->error = 1;  // the member being written is discarded when closed
    return 3;
  }
  // Counts whole groups only; a failure above returns before this.
  ++d->records;
  return 0;
}

// The ordinary end of the cells sets no error flag, so a file read to its end can be rewound,
// while one that failed cannot.
int rskag0(RSKCON*, RSKAGF* d) {
  if (!d || d->error || !d->open || !d->file) return 1;
  int rc = xcpoint(d->file, 0);
  if (rc != 0) {
    xprrlog(rc);
    d->error = 1;
    return 2;
  }
  // Reading the header again also moves the file past it to the first cell.
  if (read_headrec(d) != 0) return 2;
  d->records = 0;
  return 0;
}

int rskag1(RSKCON*, RSKAGF* d) {
  if (!d) {
    xebug("rskag1: null aggregation file");
    return 1;
  }
  if (!d->open) {
    xebug("rskag1: aggregation file not open");
    return 1;
  }
  if (d->error) return -1;
  // A failure of the host read sets the error flag; the end of the file does not.
  auto read = [d](void* buffer, long n) {
    int rc = read_exact(d, buffer, n);
    if (rc > 0) {
      xprrlog(rc);
      d->error = 1;
      return 2;
    }
    return rc;
  };
  char marker[4];
  int rc = 0;
  if (d->key_length > 0) {
    if ((rc = read(marker, 4)) != 0) return rc;
    if (std::memcmp(marker, kKeyMarker, 4) != 0) return 1;
    if ((rc = read(d->key_source, d->key_length)) != 0) return rc;
  }
  if ((rc = read(marker, 4)) != 0) return rc;
  if (std::memcmp(marker, kValueMarker, 4) != 0) return 1;
  // An end here cuts a cell in two, unlike an end at its first marker, so it is reported and
  // flagged as an error.
  rc = read(d->value_source, d->value_length);
  if (rc == -1) {
    xebug("rskag1: unexpected end of file.");
    d->error = 1;
    return -1;
  }
  if (rc != 0) return rc;
  ++d->records;
  // The cell's class values become the variables' current values.
  if (d->control && d->key_length > 0)
    for (AggregationClassNode* n = d->control->class_variables; n; n = n->next)
      if (n->value && static_cast<std::uint32_t>(n->key_position + n->width) <= d->key_length)
        std::memcpy(n->value, d->key_source + n->key_position, static_cast<std::size_t>(n->width));
  return 0;
}

void rskagc(RSKCON*, RSKAGF* d) {
  if (!d) {
    xebug("rskagc: null instruments file pointer");
    return;
  }
  if (d->file) {
    int rc = xcclose(d->file);
    // Clearing the handle lets a second close pass without touching the file.
    d->file = nullptr;
    if (d->output) {
      // The member written beside the stored one replaces it only when it is whole.
      std::string pending = member_file(d, member_text(d) + kPendingSuffix);
      std::string target = member_file(d, member_text(d));
      if (rc == 0 && !d->error && !pending.empty() && !target.empty())
        rc = xxrenam(pending.data(), static_cast<int>(pending.size()), target.data(),
                     static_cast<int>(target.size()));
      // Also reached when the rename failed, since rc then holds its code, so no pending member is
      // left behind.
      if ((rc != 0 || d->error) && !pending.empty()) wxremov(pending.c_str());
      if (rc != 0) xprrlog(rc);
      if (rc != 0) d->error = 1;  // not stored: the writer can tell
    }
  }
  // Must follow the path lookups above, which still need the libref.
  std::memset(d->libref, ' ', 8);
  d->open = 0;
  d->output = 0;
}

void rskagc_discard(RSKCON* con, RSKAGF* d) {
  // The flag makes rskagc remove the pending member instead of renaming it.
  if (d) d->error = 1;
  rskagc(con, d);
}

}  // namespace qor
