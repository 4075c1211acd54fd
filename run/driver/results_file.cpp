// Writing, reading and merging the results utility file, and the checksum of the analyses'
// definitions that ties the files of a split run to the analyses that wrote them.
#include "run/driver/results_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "analysis/analysis_factors.h"
#include "records/analysis_record.h"
#include "engine/analysis_kinds.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/dates.h"
#include "host/generic.h"
#include "host/log.h"
#include "results/output_objects.h"
#include "run/driver/output_phase.h"
#include "working/processing_structure.h"
#include "records/run_options.h"
#include "working/working_memory.h"
#include "engine/file_naming.h"

namespace qor {
namespace {

// The title and version go into the header as exactly 24 and 8 bytes, blanks included and no
// terminating null. encode_header copies those lengths and decode_results_header compares them, so
// a changed text must keep its length. A changed version also makes every member written before it
// unreadable, with code 1335.
constexpr char kTitle[] = "Results utility file    ";
constexpr char kVersion[] = "JW 4.1  ";
// One checksum step computes h * 1289 + v modulo 1664407. The largest remainder, 1664406, times
// 1289 is 2145419334, which still fits in 32 bits.
constexpr std::uint32_t kModulus = 1664407;
constexpr std::uint32_t kFactor = 1289;
constexpr char kUtility[] = "market state utility";

// The low byte goes first, whatever the machine's own order: 258 (0x0102) is stored as 2, 1, 0, 0.
// Cursor::u32 puts the bytes together the same way.
void put32(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void put64(std::vector<unsigned char>& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void put_double(std::vector<unsigned char>& out, double d) {
  std::uint64_t v;
  std::memcpy(&v, &d, 8);
  put64(out, v);
}
void put_tag(std::vector<unsigned char>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(tag[i]));
}

// A reading position over the bytes of a member; every read fails once the bytes run out.
struct Cursor {
  // The cursor only refers to the bytes, so the vector must outlive it and must not be resized
  // while it is read.
  const std::vector<unsigned char>& bytes;
  std::size_t at = 0;
  // Once false it stays false, and every later number reads as 0. A caller can therefore read a
  // whole run of fields and test ok once at the end.
  bool ok = true;
  bool take(std::size_t n) {
    // at never passes the size, so the subtraction cannot wrap; testing at + n against the size
    // could overflow for a huge n. A failed take leaves the position where it was.
    if (!ok || bytes.size() - at < n) return ok = false;
    at += n;
    return true;
  }
  std::uint32_t u32() {
    if (!take(4)) return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(bytes[at - 4 + i]) << (8 * i);
    return v;
  }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  // The low word is read in a statement of its own before the high one, because the order of two
  // reads inside one expression would not be fixed.
  std::uint64_t u64() {
    std::uint64_t lo = u32();
    std::uint64_t hi = u32();
    return lo | (hi << 32);
  }
  std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
  double dbl() {
    std::uint64_t v = u64();
    double d;
    std::memcpy(&d, &v, 8);
    return d;
  }
  // A tag that differs still moves the position on by 4 bytes and leaves ok alone, so the result
  // of this call must be tested itself.
  bool tag(const char* t) { return take(4) && std::memcmp(&bytes[at - 4], t, 4) == 0; }
  // The pointer goes straight into the member's bytes and is valid only as long as they are; null
  // when fewer than n bytes are left.
  const unsigned char* raw(std::size_t n) { return take(n) ? &bytes[at - n] : nullptr; }
};

// The fields come to 24 + 8 + 16 + 32 + 32 + 16 = 128 bytes. read_results_parts jumps over the
// header by kResultsHeaderSize, so a field added here must change that constant and
// decode_results_header too.
void encode_header(const ResultsHeader& h, std::vector<unsigned char>& out) {
  out.insert(out.end(), kTitle, kTitle + 24);
  out.insert(out.end(), kVersion, kVersion + 8);
  put_double(out, h.written);
  put_double(out, h.checksum);
  for (std::int32_t v : {h.pdv_size, h.xpdv_size, h.state_counter, h.state_count, h.analysis_part,
                         h.analysis_parts, h.portfolio_part, h.portfolio_parts})
    put32(out, static_cast<std::uint32_t>(v));
  out.insert(out.end(), h.first_entry, h.first_entry + 32);
  put32(out, 0);
  put32(out, static_cast<std::uint32_t>(h.analysis_count));
  put32(out, static_cast<std::uint32_t>(h.record_length));
  put32(out, 0);
}

// The fixed part of an analysis after its tag: 4 + 32 + 14 * 4 + 4 * 8 + 4 = 128 bytes.
// read_analysis reads the same fields in the same order, without names or tags between them, so
// the two must change together.
void encode_record(const ResultsAnalysis& a, std::vector<unsigned char>& out) {
  put32(out, static_cast<std::uint32_t>(a.number));
  // Names are cut at 32 bytes and padded with zeros. The length stored next is the cut one, and
  // read_analysis cuts this run's name the same way before comparing.
  char name[32] = {};
  std::memcpy(name, a.name.data(), std::min<std::size_t>(a.name.size(), 32));
  out.insert(out.end(), name, name + 32);
  for (std::int32_t v :
       {static_cast<std::int32_t>(std::min<std::size_t>(a.name.size(), 32)), a.kind, a.failed,
        a.area_offset, a.area_size, a.work_length, a.first_conditional, a.horizons,
        a.replications, a.cases, static_cast<std::int32_t>(a.factors.size()), a.outvar_count,
        a.first_state, a.state_count})
    put32(out, static_cast<std::uint32_t>(v));
  for (std::int64_t v : {a.first_replication, a.end_replication, a.stored_first, a.stored_end})
    put64(out, static_cast<std::uint64_t>(v));
  put32(out, static_cast<std::uint32_t>(a.states_read & 0xff));
}

// The sections that vary in length, in the fixed order WORK, NADJ, RFS, OUTV. The first two are
// written only for some analyses, and the reader decides by the same tests on its own analysis
// whether to expect them.
void encode_sections(const ResultsAnalysis& a, std::vector<unsigned char>& out) {
  if (results_has_work(a)) {
    put_tag(out, "WORK");
    std::vector<unsigned char> work = a.work;
    // The section must be as long as the record's work_length says, since the reader takes that
    // many bytes: a shorter vector is filled up with zeros and a longer one is cut.
    work.resize(static_cast<std::size_t>(std::max(a.work_length, 0)), 0);
    out.insert(out.end(), work.begin(), work.end());
  }
  if (a.simulation) {
    put_tag(out, "NADJ");
    // One number per case and horizon, all horizons of a case together. Pairs the analysis holds
    // no number for are written as 0, so the section is always cases * horizons * 4 bytes long.
    for (int c = 0; c < a.cases; ++c)
      for (int k = 0; k < a.horizons; ++k) {
        std::int32_t v = 0;
        if (c < static_cast<int>(a.adjustments.size()) &&
            k < static_cast<int>(a.adjustments[c].size()))
          v = a.adjustments[c][k];
        put32(out, static_cast<std::uint32_t>(v));
      }
  }
  put_tag(out, "RFS ");
  for (const std::string& f : a.factors) {
    // The factor's length goes before its text in two bytes, low byte first: a name of 300 bytes
    // starts with 44, 1, as 1 * 256 + 44 = 300.
    auto n = static_cast<std::uint16_t>(f.size());
    out.push_back(static_cast<unsigned char>(n));
    out.push_back(static_cast<unsigned char>(n >> 8));
    out.insert(out.end(), f.begin(), f.end());
  }
  put_tag(out, "OUTV");
  put32(out, static_cast<std::uint32_t>(a.outvars.size()));
  for (const auto& e : a.outvars) out.insert(out.end(), e.begin(), e.end());
}

std::uint32_t checksum_text(std::uint32_t h, const std::string& text) {
  // The bytes are taken as unsigned, so a character above 127 adds the same value whether or not
  // plain char is signed on the platform.
  for (unsigned char c : text) h = results_checksum_step(h, c);
  return h;
}

// Reads one analysis' record and sections into the run's structure (see read_results_parts).
int read_analysis(Cursor& in, ResultsAnalysis& a, int sizing, bool first_part, bool merging,
                  std::vector<ResultsAnalysis>& all, std::size_t index) {
  // The record is read whole into locals first. Nothing in the run's analysis changes until the
  // bounds and the identity below have been checked, though a later mismatch can leave it partly
  // updated; the callers then give up the whole read.
  if (!in.tag("RES ")) return 1;
  std::int32_t number = in.i32();
  const unsigned char* name = in.raw(32);
  std::int32_t name_length = in.i32();
  std::int32_t kind = in.i32();
  in.i32();  // failed flag: not used
  std::int32_t area_offset = in.i32(), area_size = in.i32(), work_length = in.i32();
  std::int32_t first_conditional = in.i32(), horizons = in.i32(), replications = in.i32();
  std::int32_t cases = in.i32(), factor_count = in.i32(), outvar_count = in.i32();
  std::int32_t first_state = in.i32(), state_count = in.i32();
  std::int64_t first_rep = in.i64(), end_rep = in.i64();
  std::int64_t stored_first = in.i64(), stored_end = in.i64();
  std::int32_t states_read = in.i32();
  if (!in.ok) return 1;
  // Every count and length is checked against what is left of the member before anything is
  // sized by it, and the replication and state ranges stay far from overflowing when parts
  // are added up: a damaged member is refused, never allocated from.
  std::uint64_t left = in.bytes.size() - in.at;
  // The limit of 2^48 leaves room to add up tens of thousands of parts before a 64-bit sum could
  // overflow.
  auto range = [](std::int64_t v) { return v >= 0 && v <= (std::int64_t{1} << 48); };
  if (area_offset < 0 || area_size < 0 || work_length < 0 || horizons < 0 || cases < 0 ||
      factor_count < 0 || outvar_count < 0 || first_state < 0 || state_count < 0 ||
      static_cast<std::uint64_t>(work_length) > left ||
      static_cast<std::uint64_t>(cases) * static_cast<std::uint64_t>(horizons) * 4 > left ||
      // Without horizons the product says nothing, yet every case is a vector of its own.
      static_cast<std::uint64_t>(cases) > left ||
      static_cast<std::uint64_t>(factor_count) * 2 > left ||
      static_cast<std::uint64_t>(outvar_count) * kResultsOutvarEntry > left ||
      !range(first_rep) || !range(end_rep) || !range(stored_first) || !range(stored_end))
    return 1;
  // The file has to describe the same analysis at the same place in the list: number, kind and
  // name must all agree with the run's own before any figure is taken over.
  char own[32] = {};
  std::memcpy(own, a.name.data(), std::min<std::size_t>(a.name.size(), 32));
  if (number != a.number || kind != a.kind ||
      name_length != static_cast<std::int32_t>(std::min<std::size_t>(a.name.size(), 32)) ||
      std::memcmp(name, own, 32) != 0)
    return 1;

  // The fields the layout decided: checked when loading, adopted when sizing.
  bool montecarlo = a.simulation == 1;
  struct Checked {
    std::int32_t* field;
    std::int32_t value;
    bool applies;
  } checked[] = {{&a.area_offset, area_offset, true},
                 {&a.area_size, area_size, true},
                 {&a.work_length, work_length, true},
                 {&a.horizons, horizons, a.simulation != 0},
                 {&a.replications, replications, montecarlo && !merging},
                 {&a.cases, cases, a.simulation != 0}};
  for (const Checked& c : checked) {
    if (!c.applies) continue;
    if (sizing)
      *c.field = c.value;
    else if (*c.field != c.value)
      return 1;
  }
  // For this flag, the replications and the first state the part read last decides, while the two
  // maxima below keep the largest value met in any part.
  a.states_read = states_read & 0xff;
  a.replications = replications;
  a.outvar_count = outvar_count;
  a.first_state = first_state;
  a.first_conditional = std::max(a.first_conditional, first_conditional);
  a.state_count = std::max(a.state_count, state_count);

  if (first_part) {
    a.first_replication = first_rep;
    a.end_replication = end_rep;
    a.stored_first = stored_first;
    a.stored_end = stored_end;
  } else if (!merging) {
    if (a.first_replication != first_rep || a.end_replication != end_rep ||
        a.stored_first != stored_first || a.stored_end != stored_end)
      return 1;
  } else if (a.simulation == 2 || a.end_replication == first_rep) {
    // Adding both ends closes the analyses up behind each other. With A at 0 to 100 and B at 100
    // to 150 in one part, and A at 0 to 60 and B at 60 to 90 in the next, A becomes 0 to 160 and B
    // 160 to 240.
    a.stored_first += stored_first;
    a.stored_end += stored_end;
    if (a.kind == 2) {
      // Each part repeats the base state of a delta-gamma analysis.
      a.stored_end -= 1;
      // Dropping the repeated state moves everything stored behind it one place down. In the
      // example above, A would end at 159 and B would lie at 159 to 239.
      for (std::size_t j = index + 1; j < all.size(); ++j) {
        all[j].stored_first -= 1;
        all[j].stored_end -= 1;
      }
    }
  } else {
    return 1;
  }
  // The end is kept for the next part, whose first replication is compared with it.
  a.end_replication = end_rep;

  if (results_has_work(a)) {
    if (!in.tag("WORK")) return 1;
    const unsigned char* w = in.raw(static_cast<std::size_t>(std::max(work_length, 0)));
    if (!w) return 1;
    // The vector is replaced, not added to, so after several parts the one read last remains.
    a.work.assign(w, w + std::max(work_length, 0));
  }
  if (a.simulation) {
    if (!in.tag("NADJ")) return 1;
    // The counts of merged parts are summed: 3 in one part and 2 in the next give 5. For kind 8
    // the later part's counts take the place of the earlier ones.
    bool add = !a.adjustments.empty() && merging && a.kind != 8;
    if (a.adjustments.size() != static_cast<std::size_t>(std::max(cases, 0)))
      a.adjustments.assign(
          static_cast<std::size_t>(std::max(cases, 0)),
          std::vector<std::int32_t>(static_cast<std::size_t>(std::max(horizons, 0))));
    for (auto& vec : a.adjustments) {
      vec.resize(static_cast<std::size_t>(std::max(horizons, 0)));
      for (auto& v : vec) {
        // The number is read even when sizing, which does not store it, because the position has
        // to reach the next tag.
        std::int32_t got = in.i32();
        if (!sizing) v = add ? v + got : got;
      }
    }
    if (!in.ok) return 1;
  }
  if (!in.tag("RFS ")) return 1;
  std::vector<std::string> factors;
  for (int i = 0; i < factor_count; ++i) {
    const unsigned char* len = in.raw(2);
    if (!len) return 1;
    // The low byte comes first, as encode_sections wrote it. The length comes from the file, and
    // raw refuses it when it runs past the end.
    std::size_t n = static_cast<std::size_t>(len[0] | (len[1] << 8));
    const unsigned char* text = in.raw(n);
    if (!text) return 1;
    factors.emplace_back(reinterpret_cast<const char*>(text), n);
  }
  a.factors = std::move(factors);
  if (!in.tag("OUTV")) return 1;
  std::int32_t count = in.i32();
  if (!in.ok || count < 0 ||
      static_cast<std::uint64_t>(count) * kResultsOutvarEntry > in.bytes.size() - in.at)
    return 1;
  // This count, checked against the bytes that are left, takes the place of the one from the
  // record.
  a.outvar_count = count;
  std::vector<std::array<unsigned char, kResultsOutvarEntry>> entries;
  for (int i = 0; i < count; ++i) {
    const unsigned char* e = in.raw(kResultsOutvarEntry);
    if (!e) return 1;
    std::array<unsigned char, kResultsOutvarEntry> entry{};
    std::memcpy(entry.data(), e, kResultsOutvarEntry);
    // The link and the address word are this run's own.
    std::memset(entry.data(), 0, 4);
    std::memset(entry.data() + 8, 0, 4);
    entries.push_back(entry);
  }
  // Only sizing keeps the entries, for hand_on to give to the structure. A part without entries
  // leaves those of an earlier part in place.
  if (sizing && count > 0) a.outvars = std::move(entries);
  return 0;
}

}  // namespace

// The writer and the reader both ask this whether a WORK section is present, so they must get the
// same answer for the same analysis. The file does not hold cf_mode: for kind 13 the reading run's
// own setting decides, and a different one makes the next tag fail to match.
bool results_has_work(const ResultsAnalysis& a) {
  return a.kind == 2 || a.kind == 3 || a.kind == 4 || a.kind == 10 || a.kind == 12 ||
         (a.kind == 13 && a.cf_mode == 3);
}

// The order of the values counts: from h = 1, the values 5 and then 6 give 1294 and then 1294 *
// 1289 + 6 = 1667972, which leaves 3565. A negative number arrives here as a large unsigned one;
// the sum then wraps in a defined way, equally in the run that writes and the run that checks.
std::uint32_t results_checksum_step(std::uint32_t h, std::uint32_t v) {
  return (h * kFactor + v) % kModulus;
}

// Covers the counter, the number of analyses and, for each, its name, sizes, factors, output
// variables and state range. Replication ranges, stored ranges and work vectors stay out. Any
// change to the values or their order makes members saved earlier fail check_results_checksum.
double compute_res_checksum(std::int32_t counter, const std::vector<ResultsAnalysis>& analyses) {
  std::uint32_t h = results_checksum_step(static_cast<std::uint32_t>(counter),
                                          static_cast<std::uint32_t>(analyses.size()));
  h = results_checksum_step(h, 128);
  for (const ResultsAnalysis& a : analyses) {
    h = checksum_text(h, a.name);
    h = results_checksum_step(h, static_cast<std::uint32_t>(a.name.size()));
    for (std::int32_t v : {a.failed, a.area_offset, a.area_size, a.replications, a.cases,
                           a.horizons, static_cast<std::int32_t>(a.factors.size())})
      h = results_checksum_step(h, static_cast<std::uint32_t>(v));
    for (const std::string& f : a.definition_factors) h = checksum_text(h, f);
    h = results_checksum_step(h, static_cast<std::uint32_t>(a.outvar_names.size()));
    for (const std::string& o : a.outvar_names) h = checksum_text(h, o);
    h = results_checksum_step(h, static_cast<std::uint32_t>(a.first_state));
    h = results_checksum_step(h, static_cast<std::uint32_t>(a.state_count));
  }
  // The value is below 1664407, so a double holds it exactly and can be compared with == after a
  // trip through the file.
  return static_cast<double>(h);
}

// Part 2 of 3 analysis parts is SUTIL_2_3_1_1, part 2 of 4 portfolio parts is SUTIL_1_1_2_4, and a
// run that is not split is SUTIL. When both counts are 2 or more, the analysis parts decide the
// name.
std::string results_member_name(int analysis_part, int analysis_parts, int portfolio_part,
                                int portfolio_parts) {
  char name[64];
  if (analysis_parts >= 2)
    std::snprintf(name, sizeof name, "SUTIL_%i_%i_1_1", analysis_part, analysis_parts);
  else if (portfolio_parts >= 2)
    std::snprintf(name, sizeof name, "SUTIL_1_1_%i_%i", portfolio_part, portfolio_parts);
  else
    return "SUTIL";
  return name;
}

// Writes the opening tag, the header, BASE, then for each analysis RES with its record and
// sections, and the closing tag. The number of analyses and the record length are set here,
// whatever the caller's header holds.
std::vector<unsigned char> encode_results_file(const ResultsHeader& header,
                                               const std::vector<ResultsAnalysis>& analyses) {
  std::vector<unsigned char> out;
  put_tag(out, "RADA");
  ResultsHeader h = header;
  h.analysis_count = static_cast<std::int32_t>(analyses.size());
  h.record_length = kResultsRecordSize;
  encode_header(h, out);
  put_tag(out, "BASE");
  for (const ResultsAnalysis& a : analyses) {
    put_tag(out, "RES ");
    encode_record(a, out);
    encode_sections(a, out);
  }
  put_tag(out, "RADA");
  return out;
}

// Gives 0, or the reason for refusal: -1 without the opening tag, 1334 for another title, 1335 for
// another version, 1324 for a damaged or cut member. read_results_parts picks its messages by
// these codes. *h is untouched when the tag, title or version fails, but may be partly filled
// after 1324.
int decode_results_header(const std::vector<unsigned char>& bytes, ResultsHeader* h) {
  Cursor in{bytes};
  if (!in.tag("RADA")) return -1;
  const unsigned char* title = in.raw(24);
  const unsigned char* version = in.raw(8);
  if (!title || std::memcmp(title, kTitle, 24) != 0) return 1334;
  if (!version || std::memcmp(version, kVersion, 8) != 0) return 1335;
  *h = ResultsHeader{};
  h->written = in.dbl();
  h->checksum = in.dbl();
  for (std::int32_t* f : {&h->pdv_size, &h->xpdv_size, &h->state_counter, &h->state_count,
                          &h->analysis_part, &h->analysis_parts, &h->portfolio_part,
                          &h->portfolio_parts})
    *f = in.i32();
  const unsigned char* entry = in.raw(32);
  if (entry) std::memcpy(h->first_entry, entry, 32);
  // Skips a word that encode_header writes as 0; reading it keeps the fields that follow in step.
  in.i32();
  h->analysis_count = in.i32();
  h->record_length = in.i32();
  in.i32();
  if (!in.ok || h->record_length != kResultsRecordSize) return 1324;
  // A member written whole ends with the closing tag.
  if (bytes.size() < 4 + kResultsHeaderSize + 8 ||
      std::memcmp(&bytes[bytes.size() - 4], "RADA", 4) != 0)
    return 1324;
  return 0;
}

namespace {

// A results member ends with a mark and the 64-bit FNV-1a checksum of the bytes before them:
// a member whose bytes changed on disk (a price of a saved part, say) is refused. Members
// written before have none and are read as they are.
constexpr char kSumMark[8] = {'Q', 'O', 'R', 'R', 'S', 'U', 'M', '1'};
// 8 bytes of mark and 8 of checksum.
constexpr std::size_t kSumLength = 16;

std::uint64_t bytes_sum(const unsigned char* bytes, std::size_t n) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * 0x100000001b3ull;
  return h;
}

}  // namespace

// Writes beside the target under the name with .new added and renames only once everything is
// written, so a failure leaves an earlier member as it was. Every failure gives 3, and the pending
// file is removed when writing or renaming fails.
int write_results_bytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::string pending = path + ".new";
  {
    std::ofstream out(pending, std::ios::binary | std::ios::trunc);
    if (!out) return 3;
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    std::uint64_t sum = bytes_sum(bytes.data(), bytes.size());
    out.write(kSumMark, sizeof kSumMark);
    // The sum goes out as it lies in memory, and read_results_bytes copies it back the same way;
    // the two must change together.
    out.write(reinterpret_cast<const char*>(&sum), sizeof sum);
    // Flushing brings out an error that buffering would hide, such as a full disk, before the
    // rename could put a cut file in place.
    out.flush();
    if (!out) {
      // Closed before it is removed, since some platforms do not delete a file that is still open.
      out.close();
      std::remove(pending.c_str());
      return 3;
    }
  }
  // The block above has ended by now, so the stream is closed and all its bytes handed over before
  // the file gets its final name.
  std::error_code ec;
  std::filesystem::rename(pending, path, ec);
  if (ec) {
    std::remove(pending.c_str());
    return 3;
  }
  return 0;
}

// Gives 0 with the member's bytes, or 1 when the file cannot be read or its checksum differs; only
// the latter is logged here.
int read_results_bytes(const std::string& path, std::vector<unsigned char>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 1;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return 1;
  std::size_t n = bytes->size();
  // Of a file of 1000 bytes the mark is looked for at 984 and the sum at 992. Without the mark,
  // the bytes go back whole.
  if (n < kSumLength || std::memcmp(bytes->data() + n - kSumLength, kSumMark, 8) != 0) return 0;
  std::uint64_t stored = 0;
  std::memcpy(&stored, bytes->data() + n - 8, 8);
  // The ending is cut off before the sum is taken, as it was computed without it.
  // decode_results_header also needs the closing tag to be the last four bytes.
  bytes->resize(n - kSumLength);
  if (bytes_sum(bytes->data(), bytes->size()) == stored) return 0;
  xpmlog(598, 1348, path_text(path).c_str());
  return 1;
}

// Reads the checksum and the part numbers without a run or its analyses. The caller's values are
// written only on success.
int results_run_identity(const char* path, double* checksum, int parts[4]) {
  std::vector<unsigned char> bytes;
  ResultsHeader h;
  if (!path || read_results_bytes(path, &bytes) != 0 || decode_results_header(bytes, &h) != 0)
    return 1;
  *checksum = h.checksum;
  parts[0] = h.analysis_part;
  parts[1] = h.analysis_parts;
  parts[2] = h.portfolio_part;
  parts[3] = h.portfolio_parts;
  return 0;
}

// Reads the members one after another into the same run, which must already hold this run's
// analyses: read_analysis compares with them and adds to them. paths and names run in parallel,
// the names serving the messages. On failure the run may hold the figures of the parts already
// read.
int read_results_parts(const std::vector<std::string>& paths,
                       const std::vector<std::string>& names, ResultsRun* run, int sizing,
                       bool merging) {
  // Every missing part is named before the merge is refused, not only the first.
  bool missing = false;
  for (std::size_t p = 0; p < paths.size(); ++p) {
    if (std::filesystem::exists(paths[p])) continue;
    xpmlog(598, 1333, static_cast<int>(names[p].size()), names[p].c_str());
    missing = true;
  }
  if (missing) {
    xpmlog(598, 1323, kUtility);
    return 1;
  }
  for (std::size_t p = 0; p < paths.size(); ++p) {
    const std::string& name = names[p];
    auto n = static_cast<int>(name.size());
    std::vector<unsigned char> bytes;
    ResultsHeader h;
    // A member that cannot be read counts as -1, which gives only the general message 598/1323. A
    // wrong title or version is named first and then gets the general message as well.
    int rc = read_results_bytes(paths[p], &bytes) != 0 ? -1 : decode_results_header(bytes, &h);
    if (rc == 1334 || rc == 1335) {
      if (rc == 1334)
        xpmlog(598, 1334, n, name.c_str());
      else
        xpmlog(598, 1335, n, name.c_str(), kVersion);
    }
    if (rc == 1324) {
      xpmlog(598, 1324, kUtility, 0);
      return 1;
    }
    if (rc != 0) {
      xpmlog(598, 1323, kUtility);
      return 1;
    }
    // Added in 64 bits, so that two large counts cannot overflow before they are compared with the
    // 32-bit limit.
    std::int64_t states = std::int64_t{run->state_count} + h.state_count;
    if (h.state_count < 0 || h.state_counter < 0 || h.analysis_count < 0 ||
        (sizing && !run->compute && states > std::numeric_limits<std::int32_t>::max())) {
      xpmlog(598, 1328, kUtility, n, name.c_str());
      return 1;
    }
    if (sizing && !run->compute) {
      run->state_counter = std::max(run->state_counter, h.state_counter);
      run->state_count = static_cast<std::int32_t>(states);
      // Every part after the first repeats one base state for each analysis of kind 2. Parts of
      // 100 and 60 states with one such analysis add 159 states, not 160.
      if (p > 0)
        for (const ResultsAnalysis& a : run->analyses)
          if (a.kind == 2) run->state_count -= 1;
    }
    if (h.analysis_count != static_cast<std::int32_t>(run->analyses.size())) {
      xpmlog(598, 1325, n, name.c_str(), h.analysis_count,
             static_cast<int>(run->analyses.size()));
      return 1;
    }
    Cursor in{bytes};
    // The opening tag and the header were decoded above; the cursor starts again at the beginning
    // and jumps over them.
    in.take(4 + kResultsHeaderSize);
    if (!in.tag("BASE")) {
      xpmlog(598, 1324, kUtility, 0);
      return 1;
    }
    // Analyses are matched by their place in the list, so the file must hold them in the run's
    // order. read_analysis gets the whole list because a kind 2 analysis also moves the ones
    // behind it.
    for (std::size_t i = 0; i < run->analyses.size(); ++i) {
      ResultsAnalysis& a = run->analyses[i];
      if (read_analysis(in, a, sizing, p == 0, merging, run->analyses, i) != 0) {
        xpmlog(598, 1326, static_cast<int>(a.name.size()), a.name.c_str(), n, name.c_str());
        return 1;
      }
    }
    // The closing tag has to follow the last analysis directly and end the member, so any bytes
    // left over are refused.
    if (!in.tag("RADA") || in.at != bytes.size()) {
      xpmlog(598, 1324, kUtility, 0);
      return 1;
    }
  }
  return 0;
}

// Compares the checksum in the member's header with the one computed from this run's analyses. A
// member that cannot be read or decoded counts as a failure, with 598/1338 to name it; a
// difference is logged with both values.
int check_results_checksum(const std::string& path, const std::string& name, double checksum) {
  auto n = static_cast<int>(name.size());
  std::vector<unsigned char> bytes;
  ResultsHeader h;
  if (read_results_bytes(path, &bytes) != 0 || decode_results_header(bytes, &h) != 0) {
    xpmlog(598, 1323, kUtility);
    xpmlog(598, 1338, n, name.c_str());
    return 1;
  }
  if (h.checksum != checksum) {
    xpmlog(598, 1339, n, name.c_str(), h.checksum, checksum);
    return 1;
  }
  return 0;
}

namespace {

std::string name_text(const RSKNAME& n) {
  // The text is taken by its length and needs no terminating null; a name without text becomes an
  // empty string.
  return n.text ? std::string(n.text, n.length) : std::string();
}

// The physical file of a PUTILITY member of a library; empty when the library is not assigned.
std::string utility_path(const std::string& libref, const std::string& member) {
  char ref[8];
  // The library reference is a field of 8 characters: a shorter one is padded with blanks and a
  // longer one is cut.
  std::memset(ref, ' ', 8);
  std::memcpy(ref, libref.data(), std::min<std::size_t>(libref.size(), 8));
  return library_member_path(ref, member, "PUTILITY");
}

// The members of parts first to last of a run split into parts analysis parts (by_analysis)
// or portfolio parts.
std::vector<std::string> part_names(int first, int last, int parts, bool by_analysis) {
  std::vector<std::string> names;
  // An empty range gives no names. With parts below 2, each name comes out as plain SUTIL.
  for (int p = first; p <= last; ++p)
    names.push_back(by_analysis ? results_member_name(p, parts, 1, 1)
                                : results_member_name(1, 1, p, parts));
  return names;
}

// The members a run reads its results from (the library, the names in part order) and whether
// they are merged; 0, or 1 after 598/1330 when the run has no portfolio entry to name them.
int choose_results_files(const RunOptionsRecord& r, std::string* libref,
                         std::vector<std::string>* names, bool* merging) {
  // These defaults stand for a single unsplit member; each branch below changes only what differs
  // from that.
  int first = 1, last = 1, analysis_parts = 1, portfolio_parts = 1;
  auto analysis_range = [&](int from, int to, int parts) {
    first = from;
    last = to;
    analysis_parts = parts;
  };
  if (r.read_states) {
    *libref = std::string(r.state_library, 8);
    if (r.state_pieces >= 2)
      analysis_range(1, r.state_pieces, r.state_pieces);
    else if (r.analysis_parts >= 2)
      analysis_range(r.analysis_part, r.analysis_part, r.analysis_parts);
    // A part reads the states that the same part of a run split the same way stored; a
    // library of a run done whole has none of them.
    const std::string own = results_member_name(r.analysis_part, r.analysis_parts, 1, 1);
    if (r.state_pieces < 2 && r.analysis_parts >= 2 &&
        !std::filesystem::exists(utility_path(*libref, own)) &&
        std::filesystem::exists(utility_path(*libref, results_member_name(1, 1, 1, 1)))) {
      // Trailing blanks are left out of the message. For an all-blank reference the search gives
      // npos, and adding 1 turns that into length 0.
      const std::size_t n = libref->find_last_not_of(' ') + 1;
      xpmlog(598, 1347, static_cast<int>(n), libref->c_str(), r.analysis_part, r.analysis_parts);
      return 1;
    }
  } else {
    if (!r.entries || r.entry_count <= 0) {
      xpmlog(598, 1330);
      return 1;
    }
    const PortfolioEntry& e = r.entries[0];
    *libref = std::string(e.library, 8);
    if (r.portfolio_parts >= 2) {
      // A portfolio part of this run reads only the member with its own number, while an entry
      // saved in analysis parts has all of them read and merged.
      first = last = r.portfolio_part;
      portfolio_parts = r.portfolio_parts;
    } else if (e.analysis_parts >= 2) {
      analysis_range(1, e.analysis_parts, e.analysis_parts);
    } else if (e.portfolio_parts >= 2) {
      // first and last stay 1, so only the first of the portfolio parts is read.
      portfolio_parts = e.portfolio_parts;
    }
  }
  if (portfolio_parts > 1 && !std::filesystem::exists(utility_path(
                                 *libref, results_member_name(1, 1, 1, portfolio_parts)))) {
    // Without a member for part 1 of the split, the names fall back to the unsplit one: an entry
    // with 4 portfolio parts and no SUTIL_1_1_1_4 is read from SUTIL.
    first = last = 1;
    portfolio_parts = 1;
  }
  *names = analysis_parts >= 2 ? part_names(first, last, analysis_parts, true)
                               : part_names(first, last, portfolio_parts, false);
  *merging = last > first && analysis_parts != 1;
  return 0;
}

// What the run's processing structures hold, as the file's analyses.
ResultsRun run_analyses(RSKCON* con, AnalysisRunLayout* layout, const RunOptionsRecord* r) {
  ResultsRun run;
  run.state_counter = layout->run_states;
  run.state_count = con->exec ? static_cast<std::int32_t>(con->exec->state_count) : 0;
  run.compute = r && r->compute;
  // The list order becomes the order of the analyses. rskresr walks the same list again to hand
  // the figures back by position, so nothing may be added or moved in between.
  for (AnalysisProcessing* aps = layout->head; aps; aps = aps->next) {
    ResultsAnalysis a;
    const RSKANL* d = aps->analysis;
    a.number = aps->number;
    a.failed = aps->failed;
    a.area_offset = aps->area_offset;
    a.area_size = aps->area_size;
    a.outvar_count = aps->outvar_count;
    a.first_state = aps->first_state;
    a.state_count = aps->state_count;
    a.stored_first = aps->stored_first;
    a.stored_end = aps->stored_end;
    a.horizons = aps->horizons;
    // These are the factors the run works with, which go into the RFS section; the names from the
    // definition are gathered further down and serve the checksum.
    for (const VariableListNode* n = aps->run_factors.head; n; n = n->next)
      if (n->var) a.factors.push_back(name_text(n->var->name));
    a.work_length = aps->work_length;
    if (aps->work && aps->work_length > 0) a.work.assign(aps->work, aps->work + aps->work_length);
    // The first replication of a marginal case met among states read back; -1 none.
    a.first_conditional = aps->simulation ? aps->first_kind2_replication : -1;
    a.replications = aps->replications;
    a.cases = aps->cases;
    a.first_replication = aps->first_replication;
    a.end_replication = aps->end_replication;
    a.states_read = aps->states_read;
    // The structure holds the counts in one flat block, horizons side by side within a case: with
    // 3 horizons, the case at index 2 takes the numbers 6 to 8.
    if (aps->adjustments)
      for (int c = 0; c < aps->cases; ++c)
        a.adjustments.emplace_back(
            aps->adjustments + static_cast<std::ptrdiff_t>(c) * aps->horizons,
            aps->adjustments + static_cast<std::ptrdiff_t>(c + 1) * aps->horizons);
    for (int i = 0; i < aps->carried_count && aps->carried; ++i) {
      std::array<unsigned char, kResultsOutvarEntry> entry{};
      std::memcpy(entry.data(), aps->carried + static_cast<std::ptrdiff_t>(i) * kResultsOutvarEntry,
                  kResultsOutvarEntry);
      a.outvars.push_back(entry);
    }
    if (d) {
      a.name = name_text(d->name);
      a.kind = d->kind;
      a.cf_mode = d->cf_mode;
      // 1 for a Monte Carlo based analysis, 2 for a scenario based one, 0 for neither. The value
      // decides whether the NADJ section exists and which fields read_analysis compares.
      a.simulation = is_montecarlo_based_simulation(d) ? 1
                     : is_scenario_based_simulation(d) ? 2
                                                       : 0;
      for (const AnalysisFactor* f = d->factors_head; f; f = f->link)
        a.definition_factors.push_back(name_text(f->name));
      for (const NameListNode* o = d->outvars_head; o; o = o->next)
        a.outvar_names.push_back(name_text(o->name));
    }
    run.analyses.push_back(std::move(a));
  }
  return run;
}

// The header of this run's own file.
ResultsHeader own_header(RSKCON* con, const ResultsRun& run, const RunOptionsRecord* r) {
  // The execution block must exist; rskresw has made sure of it before it calls this.
  RSKEXEC* x = con->exec;
  ResultsHeader h;
  h.written = wzdttme();
  h.checksum = compute_res_checksum(run.state_counter, run.analyses);
  h.pdv_size = x->pdvsize;
  h.xpdv_size = x->xpdvsize;
  h.state_counter = run.state_counter;
  h.state_count = run.state_count;
  if (r) {
    h.analysis_part = r->analysis_part;
    h.analysis_parts = r->analysis_parts;
    h.portfolio_part = r->portfolio_part;
    h.portfolio_parts = r->portfolio_parts;
    // The name is copied by its length, held to 0 to 32 so that it cannot run past the field.
    if (r->entries && r->entry_count > 0 && r->entries[0].name)
      std::memcpy(h.first_entry, r->entries[0].name,
                  static_cast<std::size_t>(std::clamp<int>(r->entries[0].name_length, 0, 32)));
  }
  return h;
}

// Hands what a file held of an analysis beyond its figures to its structure: the replication
// range and counts, the states-read flag, the work vector (into the structure's vector when it
// has one), the adjustment counts (allocated on first use) and, when sizing, the carried
// output variables. 0, or 1 when a vector cannot be allocated.
int hand_on(RSKCON* con, AnalysisProcessing* aps, const ResultsAnalysis& a, int sizing) {
  if (aps->simulation) aps->first_kind2_replication = a.first_conditional;
  aps->replications = a.replications;
  aps->first_replication = a.first_replication;
  aps->end_replication = a.end_replication;
  aps->states_read = static_cast<unsigned char>(a.states_read);
  aps->work_length = a.work_length;
  if (a.simulation) aps->cases = a.cases;
  if (aps->work && !a.work.empty()) std::memcpy(aps->work, a.work.data(), a.work.size());
  // Sizing skips the counts, as read_analysis only reads past them then. When loading, the cases
  // and horizons have been found equal to the layout's.
  if (!sizing && !a.adjustments.empty() && a.horizons > 0) {
    std::size_t count = a.adjustments.size() * static_cast<std::size_t>(a.horizons);
    if (!aps->adjustments)
      aps->adjustments = static_cast<std::int32_t*>(run_allocate(
          con, count * sizeof(std::int32_t), kMemAnalysisResults, "number missed work vector"));
    if (!aps->adjustments) return 1;
    for (std::size_t c = 0; c < a.adjustments.size(); ++c)
      std::copy(a.adjustments[c].begin(), a.adjustments[c].end(),
                aps->adjustments + c * static_cast<std::size_t>(a.horizons));
  }
  // Each factor is looked up again by its name and given its position in the list; one that fails
  // ends the read. The name head points into the local copy, which lives only for one turn of the
  // loop.
  for (std::size_t i = 0; i < a.factors.size(); ++i) {
    std::string name = a.factors[i];
    NameHead n{0, static_cast<std::uint16_t>(name.size()), name.data()};
    if (rsaface(con, aps, &n, static_cast<std::int64_t>(i)) == kFactorFailed) return 1;
  }
  if (sizing && !a.outvars.empty()) {
    aps->carried = static_cast<unsigned char*>(run_allocate(
        con, a.outvars.size() * kResultsOutvarEntry, kMemAnalysisResults, "outvars of results"));
    if (!aps->carried) return 1;
    for (std::size_t i = 0; i < a.outvars.size(); ++i)
      std::memcpy(aps->carried + i * kResultsOutvarEntry, a.outvars[i].data(), kResultsOutvarEntry);
    aps->carried_count = static_cast<std::int32_t>(a.outvars.size());
  }
  return 0;
}

}  // namespace

// Sizing takes over the sizes and ranges that the files hold, while loading checks them against
// the layout and brings in the adjustment counts. The run's structures are first described as
// analyses, the files are read into that description, and only when every part has been accepted
// do the figures go back. A refused file therefore leaves the structures untouched; a failure in
// hand_on can come after some have been filled.
int rskresr(RSKCON* con, int sizing) {
  AnalysisRunLayout* layout = analysis_layout(con);
  RunOptionsRecord* r = run_options_record(con);
  if (!layout || !r) return 1;
  std::string libref;
  std::vector<std::string> names;
  bool merging = false;
  if (choose_results_files(*r, &libref, &names, &merging) != 0) return 1;
  std::vector<std::string> paths;
  for (const std::string& n : names) paths.push_back(utility_path(libref, n));
  ResultsRun run = run_analyses(con, layout, r);
  if (read_results_parts(paths, names, &run, sizing, merging) != 0) return 1;
  layout->run_states = run.state_counter;
  if (con->exec) con->exec->state_count = run.state_count;
  std::size_t i = 0;
  for (AnalysisProcessing* aps = layout->head; aps; aps = aps->next, ++i) {
    const ResultsAnalysis& a = run.analyses[i];
    aps->area_offset = a.area_offset;
    aps->area_size = a.area_size;
    aps->outvar_count = a.outvar_count;
    aps->first_state = a.first_state;
    aps->state_count = a.state_count;
    aps->stored_first = a.stored_first;
    aps->stored_end = a.stored_end;
    // Only simulations take their horizons from the file; other analyses keep their own.
    if (a.simulation) aps->horizons = a.horizons;
    if (hand_on(con, aps, a, sizing) != 0) return 1;
  }
  return 0;
}

// Gives 0, 1 when there is no layout, output or assigned library, and 3 when the member cannot be
// written. Only the last is logged here.
int rskresw(RSKCON* con) {
  AnalysisRunLayout* layout = analysis_layout(con);
  RSKOUT* output = con->exec ? run_result_output(con->exec) : nullptr;
  if (!layout || !output) return 1;
  RunOptionsRecord* r = run_options_record(con);
  // The member is named after this run's own part, so parts writing to one library do not replace
  // each other. Without run options it is the unsplit SUTIL.
  std::string member = r ? results_member_name(r->analysis_part, r->analysis_parts,
                                               r->portfolio_part, r->portfolio_parts)
                         : results_member_name(1, 1, 1, 1);
  std::string path = utility_path(std::string(output->libref, 8), member);
  if (path.empty()) return 1;  // the output's library is not assigned
  ResultsRun run = run_analyses(con, layout, r);
  std::vector<unsigned char> bytes = encode_results_file(own_header(con, run, r), run.analyses);
  if (write_results_bytes(path, bytes) != 0) {
    xpmlog(598, 1748, kUtility, static_cast<int>(member.size()), member.c_str());
    return 3;
  }
  return 0;
}

// Compares the checksum of this run's analyses with the members the run is to read, both the
// stored states and the entries with earlier values, and refuses the run with 1 at a mismatch. It
// reads no analysis figures; that is rskresr's work.
int rskress(RSKCON* con) {
  AnalysisRunLayout* layout = analysis_layout(con);
  RunOptionsRecord* r = run_options_record(con);
  if (!layout || !r) return 1;
  ResultsRun run = run_analyses(con, layout, r);
  double checksum = compute_res_checksum(run.state_counter, run.analyses);
  auto check = [&](const char* libref, const std::vector<std::string>& names) {
    int failed = 0;
    // The loop goes on after a failure, so every member that does not match gets its own message.
    for (const std::string& name : names)
      if (check_results_checksum(utility_path(std::string(libref, 8), name), name, checksum) != 0)
        failed = 1;
    return failed;
  };
  if (r->read_states) {
    std::vector<std::string> names;
    if (r->state_pieces >= 2)
      names = part_names(1, r->state_pieces - 1, r->state_pieces, true);
    else if (r->analysis_parts >= 2)
      names = part_names(r->analysis_part, r->analysis_part, r->analysis_parts, true);
    else
      names = {"SUTIL"};
    if (check(r->state_library_copy, names) != 0) {
      xpmlog(598, 1336);
      return 1;
    }
  }
  if (!r->entries || r->entry_count <= 0) {
    xpmlog(598, 1330);
    return 1;
  }
  // A merge of parts finds every part first: each one missing is named (598/1333), and the run
  // is refused before it prices anything.
  bool missing = false;
  for (int i = 0; i < r->entry_count; ++i) {
    const PortfolioEntry& e = r->entries[i];
    if (e.kind != kEntryEarlierValues && e.kind != kEntryEarlierAggregations) continue;
    // An entry saved without parts gives no names here; if its single member is missing, the
    // checksum pass below reports it.
    std::vector<std::string> names;
    if (e.analysis_parts >= 2)
      names = part_names(1, e.analysis_parts, e.analysis_parts, true);
    else if (e.portfolio_parts >= 2)
      names = part_names(1, e.portfolio_parts, e.portfolio_parts, false);
    for (const std::string& name : names) {
      if (std::filesystem::exists(utility_path(std::string(e.library, 8), name))) continue;
      xpmlog(598, 1333, static_cast<int>(name.size()), name.c_str());
      missing = true;
    }
  }
  if (missing) {
    xpmlog(598, 1323, kUtility);
    return 1;
  }
  // Runs only when every part has been found. It stops at the first entry that fails, after all
  // the members checked for that entry have been reported.
  for (int i = 0; i < r->entry_count; ++i) {
    const PortfolioEntry& e = r->entries[i];
    if (e.kind != kEntryEarlierValues && e.kind != kEntryEarlierAggregations) continue;
    std::vector<std::string> names;
    if (r->portfolio_parts >= 2)
      names = part_names(r->portfolio_part, r->portfolio_part, r->portfolio_parts, false);
    else if (e.analysis_parts >= 2)
      names = part_names(1, e.analysis_parts - 1, e.analysis_parts, true);
    else if (e.portfolio_parts >= 2)
      names = part_names(1, e.portfolio_parts - 1, e.portfolio_parts, false);
    else
      names = {"SUTIL"};
    if (check(e.library, names) != 0) {
      xpmlog(598, 1337);
      return 1;
    }
  }
  return 0;
}

}  // namespace qor
