// Options: defaults, the clamp rules and their messages, flags, texts, formats, reading and
// printing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/options.h"
#include "host/missing.h"
#include "tests/unit/engine/engine_context.h"

namespace qor {
namespace {

using testing::count_message;
using testing::EngineContext;

// Options are kept in records on the run context: record 0 holds the defaults, and record 1, which
// current returns, is the one the tests change. rskopts takes an option code with an integer, a
// real and a text, of which the code decides the one that counts; rskoptg reads back through one
// output for each of these types. Both return 0 on success and 1 on refusal. Settings last as long
// as their context, so the table tests build a new one for each case.
OptionRecord& current(EngineContext& ctx) { return ctx.con->options->records[1]; }

TEST(OptionClamps, IntegersAreClampedToTheirRange) {
  // Code 105 is kept between 8 and 1024 and lands on powers of two: 100 becomes 128 and 3 becomes
  // 8, each with message 1424. The other codes are clamped without that message, as 40000 is to
  // 35565 for code 110, and a code such as 326 keeps what it is given.
  struct Case {
    int code;
    long given;
    long stored;
    int ndensity_messages;
  } cases[] = {
      {105, 100, 128, 1},  {105, 64, 64, 0},     {105, 2000, 1024, 1}, {105, 3, 8, 1},
      {105, 8, 8, 0},      {105, 1024, 1024, 0}, {105, -4, 8, 1},      {350, -5, 0, 0},
      {350, 1000, 256, 0}, {350, 256, 256, 0},   {350, 17, 17, 0},     {110, 40000, 35565, 0},
      {110, -1, 0, 0},     {110, 1000, 1000, 0}, {111, -3, -3, 0},     {111, 51, 50, 0},
      {106, 0, 1, 0},      {106, 9, 3, 0},       {107, 3, 2, 0},       {108, 6, 5, 0},
      {116, 0, 1, 0},      {204, 7, 2, 0},       {205, -1, 0, 0},      {326, 123456, 123456, 0},
      {321, -7, -7, 0},    {333, 9, 9, 0},
  };
  for (const auto& c : cases) {
    EngineContext ctx;
    EXPECT_EQ(rskopts(ctx.con, c.code, &current(ctx), c.given, 0, nullptr, 0), 0);
    // No row expects -99, so a getter that left the output untouched would fail the check.
    long value = -99;
    double d;
    NameHead text{};
    ASSERT_EQ(rskoptg(ctx.con, c.code, &current(ctx), &value, &d, &text), 0) << c.code;
    EXPECT_EQ(value, c.stored) << c.code << " given " << c.given;
    EXPECT_EQ(count_message(598, 1424), c.ndensity_messages) << c.code << " given " << c.given;
  }
}

TEST(OptionClamps, NdensityMessageNamesRangeResultAndGivenValue) {
  EngineContext ctx;
  EXPECT_EQ(rskopts(ctx.con, 105, &current(ctx), 100, 0, nullptr, 0), 0);
  auto events = platform::message_events();
  ASSERT_EQ(events.size(), 1u);
  // The arguments are texts in a fixed order: lower bound, upper bound, stored value, given value.
  EXPECT_EQ(events[0].args, (std::vector<std::string>{"8", "1024", "128", "100"}));
}

TEST(OptionClamps, DoublesAreClampedAndMissingValuesIgnored) {
  // The bounds of 101 stay inside 0 and 1, so 0 is stored as 0.0001 and 1 as 0.9999. The two rows
  // with missing values expect the default to survive.
  struct Case {
    int code;
    double given, stored;
  } cases[] = {
      {101, 0, 0.0001},
      {101, 1, 0.9999},
      {101, 0.5, 0.5},
      {101, 0.9999, 0.9999},
      {102, 0, 1e-12},
      {102, 2, 1},
      {103, 1e-20, 1e-15},
      {104, 0.001, 0.01},
      {104, 11, 10},
      {114, -0.5, 0},
      {114, 0.25, 0.25},
      {101, missing_value(), 0.05},
      {114, missing_value('A'), 0.5},
  };
  for (const auto& c : cases) {
    EngineContext ctx;
    // A missing value is refused (1) and leaves the option as it was.
    EXPECT_EQ(rskopts(ctx.con, c.code, &current(ctx), 0, c.given, nullptr, 0),
              is_missing(c.given) ? 1 : 0);
    long i;
    double value = -1;
    NameHead text{};
    EXPECT_EQ(rskoptg(ctx.con, c.code, &current(ctx), &i, &value, &text), 0);
    EXPECT_EQ(value, c.stored) << c.code << " given " << c.given;
  }
}

TEST(OptionDefaults, RecordZeroHoldsTheDefaultsAndRecordOneACopy) {
  EngineContext ctx;
  const OptionRecord& r = ctx.con->options->records[0];
  EXPECT_EQ(r.alpha, 0.05);
  EXPECT_EQ(r.ndensity, 32);
  EXPECT_EQ(r.psdmethod, 3);
  EXPECT_EQ(r.vardef, 2);
  EXPECT_EQ(r.evtcutoff, 5);
  EXPECT_EQ(r.precise, 0);  // a flag like the others: off until set
  EXPECT_EQ(r.prgsnote, 250);
  EXPECT_EQ(r.maxthreads, 256);
  // These flags are 0 or 1, so a sum of 6 means that all six are on.
  EXPECT_EQ(r.out214 + r.out215 + r.out216 + r.out217 + r.out218 + r.out226, 6);
  // The format is kept as text and in parsed form: COMMA16.2 gives width 16 and 2 decimals.
  EXPECT_EQ(std::string(r.formats[0].text.text, r.formats[0].text.length), "COMMA16.2");
  EXPECT_EQ(r.formats[0].width, 16);
  EXPECT_EQ(r.formats[0].decimals, 2);
  EXPECT_EQ(std::string(r.formats[4].name, 8), "DATETIME");
  EXPECT_EQ(ctx.con->options->percentiles[20], 1.0);
  EXPECT_EQ(ctx.con->options->percentiles[1], 0.005);
  // Record 1's names point at its own buffers, not at record 0's.
  const OptionRecord& cur = ctx.con->options->records[1];
  // With shared buffers, a new text for the current record would overwrite the default as well.
  EXPECT_EQ(cur.formats[3].text.text, cur.formats[3].text.buffer);
  EXPECT_EQ(cur.archive.text, cur.archive.buffer);
}

TEST(OptionFlags, OutallTurnsTheOutputsOnAndOffButKeepsMitigationAndScores) {
  EngineContext ctx;
  OptionRecord& r = current(ctx);
  EXPECT_EQ(rskopts(ctx.con, 200, &r, 1, 0, nullptr, 0), 0);
  EXPECT_EQ(r.hcubs + r.simvalues + r.shocks + r.mitigation + r.allscore + r.out214, 6);
  EXPECT_EQ(rskopts(ctx.con, 200, &r, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(r.hcubs + r.simvalues + r.shocks + r.out214 + r.datasets, 0);
  // Switching off does not mirror switching on: code 200 with 0 clears the outputs summed above
  // and leaves these two on.
  EXPECT_EQ(r.mitigation, 1);
  EXPECT_EQ(r.allscore, 1);
  // The given 5 is stored as 1. The option also sets bit 8 of the context's trace_flags, and
  // setting it to 0 clears that bit again.
  EXPECT_EQ(rskopts(ctx.con, 250, &r, 5, 0, nullptr, 0), 0);
  EXPECT_EQ(r.detailed, 1);
  EXPECT_EQ(ctx.con->trace_flags & 8, 8);
  EXPECT_EQ(rskopts(ctx.con, 250, &r, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(ctx.con->trace_flags & 8, 0);
}

TEST(OptionTexts, NamesPathsFormatsAndArchive) {
  EngineContext ctx;
  OptionRecord& r = current(ctx);
  EXPECT_EQ(rskopts(ctx.con, 286, &r, 0, 0, "CUBELIBRARY", -1), kOptionSet);  // cut to 8
  EXPECT_EQ(std::string(r.cube_datalib.text, r.cube_datalib.length), "CUBELIBR");
  EXPECT_EQ(count_message(598, 97), 1);
  EXPECT_EQ(rskopts(ctx.con, 289, &r, 0, 0, "MyCube", -1), 0);
  long i;
  double d;
  NameHead text{};
  ASSERT_EQ(rskoptg(ctx.con, 289, &r, &i, &d, &text), 0);
  EXPECT_EQ(std::string(text.text, text.length), "MyCube");

  // The path is no directory, so the option is refused and the archive keeps its empty text.
  EXPECT_EQ(rskopts(ctx.con, 207, &r, 0, 0, "/no/such/directory/here", -1), 1);
  EXPECT_EQ(count_message(598, 1421), 1);
  EXPECT_EQ(r.archive.length, 0);
  // The build supplies QOR_SOURCE_DIR, which has to name an existing directory for this to
  // succeed.
  EXPECT_EQ(rskopts(ctx.con, 207, &r, 0, 0, QOR_SOURCE_DIR, -1), 0);
  EXPECT_EQ(std::string(r.archive.text, r.archive.length), QOR_SOURCE_DIR);

  EXPECT_EQ(rskopts(ctx.con, 244, &r, 0, 0, "NOSUCHFMT9.", -1), 1);
  EXPECT_EQ(count_message(598, 1444), 1);
  // The refused text leaves the default in place. Code 244 belongs to formats[3] and code 242
  // below to formats[1], so the index is the code minus 241.
  EXPECT_EQ(std::string(r.formats[3].text.text, r.formats[3].text.length), "DATE9.");
  // The format name is accepted in lower case.
  EXPECT_EQ(rskopts(ctx.con, 242, &r, 0, 0, "comma12.3", -1), 0);
  EXPECT_EQ(r.formats[1].width, 12);
  EXPECT_EQ(r.formats[1].decimals, 3);

  EXPECT_EQ(rskopts(ctx.con, 999, &r, 1, 0, nullptr, 0), 1);  // unknown code: nothing changes
  EXPECT_EQ(rskoptg(ctx.con, 218, &r, &i, &d, &text), 1);
}

// The setter's answer says only whether the option was set: a text that is cut or empty is
// set (a cut reported by the name setter), a value it refuses leaves the option as it was.
TEST(OptionAnswers, OnlyARefusalAnswersNonzero) {
  struct Case {
    const char* what;
    int code;
    double number;
    const char* text;
    int answer;
    bool changed;
  } cases[] = {
      {"a cut library name", 286, 0, "CUBELIBRARY", kOptionSet, true},
      {"an empty library name", 286, 0, "", kOptionSet, true},
      {"a cut cube name", 289, 0, "C23456789012345678901234567890123456789", kOptionSet, true},
      {"an empty path", 284, 0, "", kOptionSet, true},
      {"a format that does not parse", 244, 0, "NOSUCHFMT9.", kOptionRefused, false},
      {"an archive that is no directory", 207, 0, "/no/such/directory/here", kOptionRefused,
       false},
      {"a missing real", 101, missing_value(), nullptr, kOptionRefused, false},
      {"a code that names no option", 999, 0, nullptr, kOptionRefused, false},
  };
  for (const Case& c : cases) {
    EngineContext ctx;
    OptionRecord& r = current(ctx);
    // The texts are filled first because setting an empty path on an already empty one would
    // change nothing, and that row expects a change.
    for (int text_code : {284, 286, 289})
      EXPECT_EQ(rskopts(ctx.con, text_code, &r, 0, 0, "KEPT", -1), kOptionSet);
    OptionRecord before;
    // This copies the padding bytes too, which a struct assignment need not do; the memcmp below
    // compares the whole record.
    std::memcpy(static_cast<void*>(&before), &r, sizeof r);
    // A row without a text passes null with length 0; the others pass -1 for a text that ends at
    // its NUL.
    EXPECT_EQ(rskopts(ctx.con, c.code, &r, 0, c.number, c.text, c.text ? -1 : 0), c.answer)
        << c.what;
    EXPECT_EQ(std::memcmp(&before, &r, sizeof r) != 0, c.changed) << c.what;
  }
}

TEST(OptionTexts, AFormatOfFortyCharactersIsParsedFromItsFirst32) {
  EngineContext ctx;
  FormatRecord f{};
  std::string text = "COMMA12.2" + std::string(31, ' ');  // 40 characters
  EXPECT_EQ(rskfmt(ctx.con, &f, text.c_str(), static_cast<int>(text.size()), 1441), 0);
  // The cut removes only trailing blanks, so the format still parses.
  EXPECT_EQ(f.text.length, 32);
  EXPECT_EQ(f.width, 12);
  // Only "PER" of this format lies within the first 32 characters.
  std::string long_text = std::string(29, ' ') + "PERCENT8.2";
  EXPECT_EQ(rskfmt(ctx.con, &f, long_text.c_str(), -1, 1441), 1);
  // Skipping 7 blanks leaves 22 blanks and the 10 characters of PERCENT8.2, exactly 32, so nothing
  // is cut. Leading blanks do no harm.
  EXPECT_EQ(rskfmt(ctx.con, &f, long_text.c_str() + 7, -1, 1441), 0);  // ends at 32
  EXPECT_EQ(std::string(f.name, 7), "PERCENT");
}

// The listing is taken from record 1, so settings made through current show up in it.
std::string print_options(EngineContext& ctx, int group) {
  return testing::capture_listing([&] { rskoptp(ctx.con, &current(ctx), group); });
}

TEST(OptionPrinting, GroupsPrintTheirOptionsWithNamedValues) {
  EngineContext ctx;
  std::string sys = print_options(ctx, 0);
  EXPECT_NE(sys.find("Maximum number of threads:        256"), std::string::npos) << sys;
  EXPECT_NE(sys.find("Environment copy: YES"), std::string::npos) << sys;
  EXPECT_EQ(sys.find("Precise"), std::string::npos) << sys;
  // The kernel belongs to group 1, as the next listing shows, and must not appear here.
  EXPECT_EQ(sys.find("Kernel"), std::string::npos) << sys;
  std::string anal = print_options(ctx, 1);
  EXPECT_NE(anal.find("Kernel: NORMAL"), std::string::npos) << anal;
  EXPECT_NE(anal.find("Matrix repair method: SPECTRAL"), std::string::npos) << anal;
  EXPECT_NE(anal.find("Variance divisor: DF"), std::string::npos) << anal;
  std::string out = print_options(ctx, 2);
  EXPECT_NE(out.find("Format of dates: \"DATE9.\""), std::string::npos) << out;
  EXPECT_EQ(out.find("Cube style"), std::string::npos) << out;  // only with HCUBS on
  EXPECT_EQ(rskopts(ctx.con, 201, &current(ctx), 1, 0, nullptr, 0), 0);
  // Group 3 shows the cube style, now that code 201 is on, together with the alpha level.
  out = print_options(ctx, 3);
  EXPECT_NE(out.find("Cube style: NORMAL"), std::string::npos) << out;
  EXPECT_NE(out.find("Alpha level"), std::string::npos) << out;
}

}  // namespace
}  // namespace qor
