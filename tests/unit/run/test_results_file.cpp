// The results utility file: the checksum of the analyses' definitions (unsigned, no overflow),
// a member written and read back, damaged members refused with their message, the merging of
// the part files of a split run, and the check that the parts were written for the same
// analyses.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/kernel/log_sink.h"
#include "working/processing_structure.h"
#include "run/driver/results_file.h"
#include "records/run_options.h"
#include "engine/file_naming.h"
#include "tests/unit/run/analysis_run_context.h"
#include "tests/unit/run/results_definitions.h"

namespace qor {
namespace {

int count_message(int number) {
  int n = 0;
  for (const auto& e : platform::message_events()) n += e.set == 598 && e.number == number;
  return n;
}

class ResultsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::clear_message_events();
    dir_ = std::filesystem::temp_directory_path() /
           ("qor_results_file_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const std::string& member) const { return (dir_ / (member + ".put")).string(); }

  std::filesystem::path dir_;
};

// A delta-gamma analysis (work vector), a Monte Carlo simulation (adjustment counts) and a
// scenario simulation, as the state phase of one part leaves them.
std::vector<ResultsAnalysis> synthetic_analyses() {
  ResultsAnalysis dg;
  dg.number = 1;
  dg.name = "DELTAG";
  dg.kind = 2;
  dg.area_offset = 88;
  dg.area_size = 40;
  dg.work_length = 16;
  dg.work = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  dg.first_state = 1;
  dg.state_count = 5;
  dg.stored_first = 0;
  dg.stored_end = 5;
  dg.factors = dg.definition_factors = {"IR_USD_1Y", "FX_EUR"};
  dg.outvar_names = {"VALUE"};

  ResultsAnalysis mc;
  mc.number = 2;
  mc.name = "MONTECARLO";
  mc.kind = 7;
  mc.simulation = 1;
  mc.area_offset = 128;
  mc.area_size = 64;
  mc.horizons = 3;
  mc.replications = 100;
  mc.cases = 2;
  mc.first_state = 6;
  mc.state_count = 300;
  mc.first_replication = 0;
  mc.end_replication = 100;
  mc.stored_first = 5;
  mc.stored_end = 305;
  mc.adjustments = {{1, 0, 2}, {0, 3, 0}};
  mc.factors = mc.definition_factors = {"IR_USD_1Y"};
  mc.outvar_count = 1;
  std::array<unsigned char, kResultsOutvarEntry> entry{};
  std::memset(entry.data(), 0x7f, 12);
  std::memcpy(entry.data() + 12, "EXPOSURE", 8);
  mc.outvars = {entry};

  ResultsAnalysis sc;
  sc.number = 3;
  sc.name = "HISTORY";
  sc.kind = 8;
  sc.simulation = 2;
  sc.area_offset = 192;
  sc.area_size = 24;
  sc.horizons = 1;
  sc.replications = 10;
  sc.cases = 1;
  sc.first_state = 306;
  sc.state_count = 10;
  sc.stored_first = 305;
  sc.stored_end = 315;
  sc.adjustments = {{4}};
  sc.states_read = 1;
  return {dg, mc, sc};
}

ResultsHeader header_for(const std::vector<ResultsAnalysis>& analyses, int part, int parts) {
  ResultsHeader h;
  h.state_counter = 315;
  h.state_count = 315;
  h.analysis_part = part;
  h.analysis_parts = parts;
  h.checksum = compute_res_checksum(h.state_counter, analyses);
  std::memcpy(h.first_entry, "BOOK", 4);
  return h;
}

TEST(ResultsChecksum, StepsInUnsignedArithmeticWithoutOverflow) {
  struct Case {
    std::uint32_t h, v;
  } cases[] = {
      {0, 0},
      {1664406, 255},         // the largest h: h * 1289 still fits the signed form
      {12345, 77},
      {1664406, 2100000},     // h * 1289 + v passes 2^31: the signed form overflowed
      {1664406, 0xFFFFFFFFu}, // a -1 field widened
      {1000000, 900000000},
  };
  for (const Case& c : cases) {
    std::uint64_t exact = std::uint64_t{c.h} * 1289 + c.v;
    std::uint32_t wrapped = static_cast<std::uint32_t>(exact);
    EXPECT_EQ(results_checksum_step(c.h, c.v), wrapped % 1664407u) << c.h << " " << c.v;
    if (exact <= 0x7FFFFFFF) {  // where the signed form was sound, the same value
      EXPECT_EQ(results_checksum_step(c.h, c.v), exact % 1664407u) << c.h << " " << c.v;
    }
  }
}

TEST(ResultsChecksum, OrderAndFactorNamesChangeIt) {
  std::vector<ResultsAnalysis> a = synthetic_analyses();
  double base = compute_res_checksum(315, a);
  EXPECT_EQ(compute_res_checksum(315, a), base);
  EXPECT_GE(base, 0.0);
  EXPECT_LT(base, 1664407.0);

  std::vector<ResultsAnalysis> reordered = a;
  std::swap(reordered[0], reordered[1]);
  EXPECT_NE(compute_res_checksum(315, reordered), base);

  std::vector<ResultsAnalysis> renamed = a;
  renamed[1].definition_factors[0] = "IR_USD_2Y";
  EXPECT_NE(compute_res_checksum(315, renamed), base);

  // A state number far past 2^31 / 1289 feeds the overflowing step and still gives a value.
  std::vector<ResultsAnalysis> large = a;
  large[2].first_state = 2000000000;
  double v = compute_res_checksum(315, large);
  EXPECT_GE(v, 0.0);
  EXPECT_LT(v, 1664407.0);
}

TEST(ResultsMemberName, FollowsTheRunPart) {
  EXPECT_EQ(results_member_name(1, 1, 1, 1), "SUTIL");
  EXPECT_EQ(results_member_name(2, 3, 1, 1), "SUTIL_2_3_1_1");
  EXPECT_EQ(results_member_name(1, 1, 2, 4), "SUTIL_1_1_2_4");
}

TEST_F(ResultsFile, RoundTripSizesThenLoads) {
  std::vector<ResultsAnalysis> written = synthetic_analyses();
  ASSERT_EQ(write_results_bytes(path("SUTIL"), encode_results_file(header_for(written, 1, 1), written)),
            0);
  EXPECT_FALSE(std::filesystem::exists(path("SUTIL") + ".new"));

  ResultsRun run;
  run.analyses = definitions_of(written);
  ASSERT_EQ(read_results_parts({path("SUTIL")}, {"SUTIL"}, &run, 1, false), 0);
  EXPECT_EQ(run.state_counter, 315);
  EXPECT_EQ(run.state_count, 315);
  ASSERT_EQ(read_results_parts({path("SUTIL")}, {"SUTIL"}, &run, 0, false), 0);
  EXPECT_TRUE(platform::message_events().empty());

  for (std::size_t i = 0; i < written.size(); ++i) {
    const ResultsAnalysis& w = written[i];
    const ResultsAnalysis& r = run.analyses[i];
    SCOPED_TRACE(w.name);
    EXPECT_EQ(r.area_offset, w.area_offset);
    EXPECT_EQ(r.area_size, w.area_size);
    EXPECT_EQ(r.work_length, w.work_length);
    EXPECT_EQ(r.work, w.work);
    EXPECT_EQ(r.horizons, w.horizons);
    EXPECT_EQ(r.replications, w.replications);
    EXPECT_EQ(r.cases, w.cases);
    EXPECT_EQ(r.first_state, w.first_state);
    EXPECT_EQ(r.state_count, w.state_count);
    EXPECT_EQ(r.stored_first, w.stored_first);
    EXPECT_EQ(r.stored_end, w.stored_end);
    EXPECT_EQ(r.end_replication, w.end_replication);
    EXPECT_EQ(r.states_read, w.states_read);
    EXPECT_EQ(r.factors, w.factors);
    EXPECT_EQ(r.adjustments, w.adjustments);
    EXPECT_EQ(r.outvar_count, w.outvar_count);
    ASSERT_EQ(r.outvars.size(), w.outvars.size());
    for (std::size_t k = 0; k < r.outvars.size(); ++k) {
      // The link and the address word are this run's own; the name record is kept.
      EXPECT_EQ(r.outvars[k][0], 0);
      EXPECT_EQ(r.outvars[k][8], 0);
      EXPECT_EQ(r.outvars[k][4], w.outvars[k][4]);
      EXPECT_EQ(std::memcmp(r.outvars[k].data() + 12, w.outvars[k].data() + 12, 32), 0);
    }
  }

  // Loading checks what the layout decided: a run laid out differently refuses the file.
  run.analyses[1].area_size = 72;
  EXPECT_EQ(read_results_parts({path("SUTIL")}, {"SUTIL"}, &run, 0, false), 1);
  EXPECT_EQ(count_message(1326), 1);
}

TEST_F(ResultsFile, RewriteReplacesTheStoredMemberWhole) {
  std::vector<ResultsAnalysis> a = synthetic_analyses();
  auto first = encode_results_file(header_for(a, 1, 1), a);
  ASSERT_EQ(write_results_bytes(path("SUTIL"), first), 0);
  a[0].state_count = 6;
  auto second = encode_results_file(header_for(a, 1, 1), a);
  ASSERT_EQ(write_results_bytes(path("SUTIL"), second), 0);
  std::vector<unsigned char> back;
  ASSERT_EQ(read_results_bytes(path("SUTIL"), &back), 0);
  EXPECT_EQ(back, second);
  // A write that cannot complete leaves nothing behind and reports 3.
  EXPECT_EQ(write_results_bytes((dir_ / "missing" / "SUTIL.put").string(), first), 3);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

TEST_F(ResultsFile, DamagedMembersAreRefusedWithTheirMessage) {
  std::vector<ResultsAnalysis> a = synthetic_analyses();
  const std::vector<unsigned char> sound = encode_results_file(header_for(a, 1, 1), a);
  auto patched = [&](std::size_t at, const char* text) {
    std::vector<unsigned char> b = sound;
    std::memcpy(&b[at], text, std::strlen(text));
    return b;
  };
  auto record_length = [&](std::uint32_t v) {
    std::vector<unsigned char> b = sound;
    for (int i = 0; i < 4; ++i) b[4 + 120 + i] = static_cast<unsigned char>(v >> (8 * i));
    return b;
  };
  auto cut = [&](std::size_t drop) {
    return std::vector<unsigned char>(sound.begin(), sound.end() - static_cast<long>(drop));
  };
  std::size_t rfs = 0;
  for (std::size_t i = 0; i + 4 <= sound.size(); ++i)
    if (std::memcmp(&sound[i], "RFS ", 4) == 0) {
      rfs = i;
      break;
    }
  ASSERT_GT(rfs, 0u);
  // A 32-bit (or 64-bit) field of the n-th analysis record: k counts the words after the name.
  auto record_field_of = [&](std::vector<unsigned char> b, int analysis, int k, std::uint64_t v,
                             int width = 4) {
    std::size_t at = 0;
    for (int seen = -1; seen < analysis; ++at)
      if (std::memcmp(&b[at], "RES ", 4) == 0 && ++seen == analysis) break;
    at += 4 + 4 + 32 + 4 * static_cast<std::size_t>(k);
    for (int i = 0; i < width; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    return b;
  };
  auto record_field = [&](int analysis, int k, std::uint64_t v, int width = 4) {
    return record_field_of(sound, analysis, k, v, width);
  };
  auto header_word = [&](std::size_t at, std::uint32_t v) {
    std::vector<unsigned char> b = sound;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    return b;
  };
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    int message;
  } cases[] = {
      {"no leading marker", patched(0, "ADAR"), 1323},
      {"not a results utility file", patched(4, "Aggregation utility file"), 1334},
      {"other version", patched(28, "JW 3.0  "), 1335},
      {"record length 127", record_length(127), 1324},
      {"cut inside the header", cut(sound.size() - 60), 1324},
      {"no closing marker", cut(4), 1324},
      {"cut inside an analysis", cut(40), 1324},
      {"bad section marker", patched(rfs, "RFX "), 1326},
      // Counts and lengths that the member's size cannot hold are refused before anything
      // is sized by them.
      {"cases times horizons past the member", record_field(1, 9, 0x40000000u), 1326},
      {"horizons past the member", record_field(1, 7, 0x7fffffffu), 1326},
      // No horizons: the product is 0, but every case is still a vector to allocate.
      {"cases past the member without horizons",
       record_field_of(record_field(1, 7, 0), 1, 9, 0x40000001u), 1326},
      {"negative work length", record_field(0, 5, 0xfffffff0u), 1326},
      {"factor count past the member", record_field(0, 10, 0x7fffffffu), 1326},
      {"outvar count past the member", record_field(1, 11, 0x7fffffffu), 1326},
      {"stored end near overflow", record_field(1, 20, 0x7fffffffffffffffull, 8), 1326},
      {"negative state count", header_word(64, 0xffffffffu), 1328},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::clear_message_events();
    ASSERT_EQ(write_results_bytes(path("SUTIL"), c.bytes), 0);
    ResultsRun run;
    run.analyses = definitions_of(a);
    EXPECT_EQ(read_results_parts({path("SUTIL")}, {"SUTIL"}, &run, 1, false), 1);
    EXPECT_EQ(count_message(c.message), 1);
  }
  platform::clear_message_events();
  ResultsRun run;
  run.analyses = definitions_of(a);
  EXPECT_EQ(read_results_parts({path("NONE")}, {"SUTIL_NONE"}, &run, 1, false), 1);
  EXPECT_EQ(count_message(1333), 1);

  // A file of another number of analyses.
  platform::clear_message_events();
  std::vector<ResultsAnalysis> two(a.begin(), a.begin() + 2);
  ASSERT_EQ(write_results_bytes(path("SUTIL"), encode_results_file(header_for(two, 1, 1), two)), 0);
  EXPECT_EQ(read_results_parts({path("SUTIL")}, {"SUTIL"}, &run, 1, false), 1);
  EXPECT_EQ(count_message(1325), 1);
}

// Three analysis parts of one run: each part computed its share of the replications and
// stored its states from 0; the delta-gamma analysis repeats its base state in every part.
TEST_F(ResultsFile, MergesThePartFilesOfASplitRun) {
  std::vector<std::string> paths, names;
  std::vector<ResultsAnalysis> defs;
  for (int part = 1; part <= 3; ++part) {
    std::vector<ResultsAnalysis> a = synthetic_analyses();
    a[1].first_replication = 100 * (part - 1);
    a[1].end_replication = 100 * part;
    a[1].adjustments = {{part, 0, 1}, {0, part, 0}};
    a[2].adjustments = {{part}};
    names.push_back(results_member_name(part, 3, 1, 1));
    paths.push_back(path(names.back()));
    ASSERT_EQ(write_results_bytes(paths.back(), encode_results_file(header_for(a, part, 3), a)), 0);
    defs = definitions_of(a);
  }
  EXPECT_EQ(names[1], "SUTIL_2_3_1_1");

  ResultsRun run;
  run.analyses = defs;
  ASSERT_EQ(read_results_parts(paths, names, &run, 1, true), 0);
  // 3 x 315 states, less the repeated delta-gamma base state of parts 2 and 3.
  EXPECT_EQ(run.state_count, 3 * 315 - 2);
  EXPECT_EQ(run.state_counter, 315);
  ASSERT_EQ(read_results_parts(paths, names, &run, 0, true), 0);

  const ResultsAnalysis& dg = run.analyses[0];
  const ResultsAnalysis& mc = run.analyses[1];
  const ResultsAnalysis& sc = run.analyses[2];
  // Loading after sizing merges again from the first part's ranges.
  EXPECT_EQ(dg.stored_first, 0);
  EXPECT_EQ(dg.stored_end, 15 - 2);
  EXPECT_EQ(mc.stored_first, 15 - 2);
  EXPECT_EQ(mc.stored_end, 915 - 2);
  EXPECT_EQ(sc.stored_first, 915 - 2);
  EXPECT_EQ(sc.stored_end, 945 - 2);
  EXPECT_EQ(mc.end_replication, 300);
  // Monte Carlo counts add up over the parts; the scenario simulation keeps the last part's.
  EXPECT_EQ(mc.adjustments, (std::vector<std::vector<std::int32_t>>{{6, 0, 3}, {0, 6, 0}}));
  EXPECT_EQ(sc.adjustments, (std::vector<std::vector<std::int32_t>>{{3}}));

  // A later part whose replications do not follow on is refused.
  platform::clear_message_events();
  ResultsRun gap;
  gap.analyses = defs;
  EXPECT_EQ(read_results_parts({paths[0], paths[2]}, {names[0], names[2]}, &gap, 1, true), 1);
  EXPECT_EQ(count_message(1326), 1);

  // Without merging, a later part must hold the same ranges as the first.
  platform::clear_message_events();
  ResultsRun same;
  same.analyses = defs;
  EXPECT_EQ(read_results_parts({paths[0], paths[0]}, {names[0], names[0]}, &same, 1, false), 0);
  EXPECT_EQ(read_results_parts({paths[0], paths[1]}, {names[0], names[1]}, &same, 1, false), 1);

  // The run's checksum matches the parts; reordering its analyses makes every part fail.
  platform::clear_message_events();
  std::vector<ResultsAnalysis> written = synthetic_analyses();
  double own = compute_res_checksum(315, written);
  for (std::size_t p = 0; p < paths.size(); ++p)
    EXPECT_EQ(check_results_checksum(paths[p], names[p], own), 0);
  std::vector<ResultsAnalysis> reordered = written;
  std::swap(reordered[1], reordered[2]);
  double other = compute_res_checksum(315, reordered);
  for (std::size_t p = 0; p < paths.size(); ++p)
    EXPECT_EQ(check_results_checksum(paths[p], names[p], other), 1);
  EXPECT_EQ(count_message(1339), 3);
  EXPECT_EQ(check_results_checksum(path("NONE"), "SUTIL_9_9_1_1", own), 1);
  EXPECT_EQ(count_message(1338), 1);
}

// A run that reads its market states from a state data set takes the sizes of its analyses
// from the results utility file of that library.
class ResultsReading : public testing::AnalysisRun {};

TEST_F(ResultsReading, TheRunTakesItsAnalysesFiguresFromTheStateLibrary) {
  auto dir = std::filesystem::temp_directory_path() /
             ("qor_results_reading_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  char ref[9] = {};
  int newly = 0;
  ASSERT_EQ(zlibnam(dir.c_str(), -1, ref, nullptr, nullptr, &newly, nullptr), 0);

  define("FIRST", 1);
  define("SECOND", 1);
  ASSERT_EQ(rskruna(con, &project), 0);
  RunOptionsRecord r{};
  r.read_states = 1;
  std::memset(r.state_library, ' ', 8);
  std::memcpy(r.state_library, ref, std::strlen(ref));
  exec.run_options = &r;

  std::vector<ResultsAnalysis> written(2);
  const char* names[] = {"FIRST", "SECOND"};
  for (int i = 0; i < 2; ++i) {
    written[i].number = i + 1;
    written[i].name = names[i];
    written[i].kind = 1;
    written[i].area_offset = 88 + 16 * i;
    written[i].area_size = 16;
    written[i].first_state = 1 + 4 * i;
    written[i].state_count = 4;
    written[i].stored_first = 4 * i;
    written[i].stored_end = 4 * i + 4;
  }
  ResultsHeader h;
  h.state_counter = 8;
  h.state_count = 8;
  std::string file = library_member_path(r.state_library, "SUTIL", "PUTILITY");
  ASSERT_FALSE(file.empty());

  platform::clear_message_events();
  EXPECT_EQ(rskresr(con, 1), 1);  // nothing written yet
  EXPECT_EQ(count_message(1333), 1);

  ASSERT_EQ(write_results_bytes(file, encode_results_file(h, written)), 0);
  ASSERT_EQ(rskresr(con, 1), 0);
  int i = 0;
  for (AnalysisProcessing* aps = layout()->head; aps; aps = aps->next, ++i) {
    EXPECT_EQ(aps->area_offset, written[i].area_offset);
    EXPECT_EQ(aps->state_count, 4);
    EXPECT_EQ(aps->stored_end, written[i].stored_end);
  }
  EXPECT_EQ(i, 2);
  EXPECT_EQ(layout()->run_states, 8);
  EXPECT_EQ(exec.state_count, 8);
  exec.run_options = nullptr;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qor
