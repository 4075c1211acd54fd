// The results utility file ("market state utility"): a PUTILITY member ("SUTIL", or
// "SUTIL_a_na_1_1" / "SUTIL_1_1_p_np" for a run part) through which the parts of a split run
// hand on what their state phase found per analysis: state ranges, counts, work vectors,
// missing-value adjustment counts, risk-factor names and the carried output variables.
// Little-endian field by field: "RADA", a 128-byte header, "BASE", one "RES " record of 128
// bytes with its sections per analysis, "RADA". Written beside the stored member and renamed
// into place when whole; a member with bad markers, a wrong version or cut short is refused.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qor {

struct RSKCON;

constexpr int kResultsHeaderSize = 128;
constexpr int kResultsRecordSize = 128;
constexpr int kResultsOutvarEntry = 44;

// The header as the file holds it.
struct ResultsHeader {
  double written = 0;   // date and time of writing
  double checksum = 0;  // of the analyses' definitions
  std::int32_t pdv_size = 0, xpdv_size = 0;
  std::int32_t state_counter = 0;  // the writing run's market-state number counter
  std::int32_t state_count = 0;    // its number of market states
  std::int32_t analysis_part = 1, analysis_parts = 1;
  std::int32_t portfolio_part = 1, portfolio_parts = 1;
  char first_entry[32] = {};  // name of the first portfolio entry, zero filled
  std::int32_t analysis_count = 0;
  std::int32_t record_length = kResultsRecordSize;
};

// What the file holds of one analysis: the record's fields, its sections, and what the run
// knows of the analysis to decide which sections there are and to compute the checksum.
struct ResultsAnalysis {
  std::int32_t number = 0;
  std::string name;  // at most 32 characters
  std::int32_t kind = 0;
  std::int32_t failed = 0;
  std::int32_t area_offset = 0, area_size = 0;
  std::int32_t work_length = 0;  // bytes of the work vector
  std::int32_t first_conditional = -1;
  std::int32_t horizons = 0, replications = 0, cases = 0;
  std::int32_t outvar_count = 0;
  std::int32_t first_state = 0, state_count = 0;
  std::int64_t first_replication = 0, end_replication = 0;
  std::int64_t stored_first = 0, stored_end = 0;
  std::int32_t states_read = 0;
  // Sections.
  std::vector<unsigned char> work;                   // "WORK"
  std::vector<std::vector<std::int32_t>> adjustments;  // "NADJ": one vector per case
  std::vector<std::string> factors;                  // "RFS ": the analysis' run factors
  std::vector<std::array<unsigned char, kResultsOutvarEntry>> outvars;  // "OUTV"
  // Of the definition: its risk-factor and output-variable names (checksum), its cash-flow
  // mode, and its simulation family (0 none, 1 Monte Carlo based, 2 scenario based).
  std::vector<std::string> definition_factors;
  std::vector<std::string> outvar_names;
  std::int32_t cf_mode = 0;
  std::int32_t simulation = 0;
};

// A "WORK" section follows the record of kinds 2, 3, 4, 10 and 12, and of kind 13 in cash-flow
// mode 3.
bool results_has_work(const ResultsAnalysis& a);

// One step of the checksum, h = (h * 1289 + v) mod 1664407, in unsigned 32-bit arithmetic
// (the same value as the signed form wherever that did not overflow).
std::uint32_t results_checksum_step(std::uint32_t h, std::uint32_t v);
// The checksum of the analyses' definitions for a run whose market-state counter is counter.
double compute_res_checksum(std::int32_t counter, const std::vector<ResultsAnalysis>& analyses);

// The member name of a run part: "SUTIL" (no parts), "SUTIL_a_na_1_1", "SUTIL_1_1_p_np".
std::string results_member_name(int analysis_part, int analysis_parts, int portfolio_part,
                                int portfolio_parts);

// The whole member as bytes, and the header's check: 0 sound; -1 no leading "RADA" (refused
// without a message); or the message number (1334 not a results utility file, 1335 version,
// 1324 short or record length not 128).
std::vector<unsigned char> encode_results_file(const ResultsHeader& header,
                                               const std::vector<ResultsAnalysis>& analyses);
[[nodiscard]] int decode_results_header(const std::vector<unsigned char>& bytes, ResultsHeader* header);

// Writes the bytes to path beside the stored file and renames them into place; 0, or 3 when
// the file cannot be written whole (the stored file is left as it was).
[[nodiscard]] int write_results_bytes(const std::string& path,
                                      const std::vector<unsigned char>& bytes);
// Reads a whole file; 0, or 1 when it does not exist or cannot be read.
[[nodiscard]] int read_results_bytes(const std::string& path, std::vector<unsigned char>* bytes);

// What a reading run keeps besides its analyses.
struct ResultsRun {
  std::int32_t state_counter = 0;
  std::int32_t state_count = 0;
  bool compute = false;  // the run computes its own states: the counters are left alone
  std::vector<ResultsAnalysis> analyses;
};

// Reads the part files (in order, named by names for the messages) into the run: sizing 1
// adopts the checked fields and the header counters, 0 checks them and loads the vectors;
// merging adds up the stored-state ranges and adjustment counts of the parts. 0, or 1 after
// its message (598/1333, 1323, 1324, 1325, 1326, 1334, 1335).
[[nodiscard]] int read_results_parts(const std::vector<std::string>& paths,
                       const std::vector<std::string>& names, ResultsRun* run, int sizing,
                       bool merging);

// What identifies the run that wrote a results utility file: the checksum of its analyses'
// definitions and its part numbers (analysis part, analysis parts, portfolio part, portfolio
// parts). 0, or 1 when the file cannot be read or is not a sound results utility file.
[[nodiscard]] int results_run_identity(const char* path, double* checksum, int parts[4]);

// Compares checksum with the header checksum of the file: 0; 1 after 598/1323 and 598/1338
// when it cannot be opened; 1 after 598/1339 when it was written for other analyses.
[[nodiscard]] int check_results_checksum(const std::string& path, const std::string& name, double checksum);

// Reads the results utility files of the parts a run takes its states from into its
// processing structures (sizing 1: the figures the layout needs and the carried output
// variables; 0: checked and loaded, with the work vectors and the adjustment counts); 0 or 1.
[[nodiscard]] int rskresr(RSKCON* con, int sizing);

// Writes this run part's results utility file into the library of the run's output object:
// 0; 1 without an output object or when its library is not assigned (nothing written); 3 after
// 598/1748 when the member cannot be written whole (the stored member is left as it was).
[[nodiscard]] int rskresw(RSKCON* con);

// Checks that the results utility files this run depends on (those of the state data set's
// library, then those of every portfolio entry naming an earlier run's values or aggregations)
// were written for the same analyses: 0; 1 after 598/1338 or 598/1339 per file and 598/1336
// (state data set) or 598/1337 (portfolio entry); 1 after 598/1330 when the run has no
// portfolio entry.
[[nodiscard]] int rskress(RSKCON* con);

}  // namespace qor
