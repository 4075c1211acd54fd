// partition_network: links between two kinds of nodes grouped into partitions, every node
// written in the order it was first seen with its partition number (the most recently made
// partition numbered 1); failures logged with no output; the function installed in a compile
// session and called from a program.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "compiler/partition_network.h"
#include "host/compiler.h"
#include "host/dataset.h"
#include "platform/kernel/log_sink.h"
#include "tests/unit/data/data_test_util.h"

namespace qor::testing {
namespace {

using Links = std::vector<std::pair<std::string, std::string>>;

// An output row: the node and its partition number.
using Node = std::pair<std::string, double>;

// What a test reads back from an output member. `exists` stays false when the member can't be
// opened, which keeps "no output" apart from an output with columns and no rows.
struct Output {
  bool exists = false;
  std::vector<XVDESC> columns;
  std::vector<Node> rows;
};

// Writes link members into a temporary library, runs `bucket` over them and reads the result back.
// GoogleTest builds a new fixture for each test, so `lib` is made anew, while the message events
// are cleared because they outlast a test.
class PartitionNetwork : public ::testing::Test {
 protected:
  void SetUp() override { platform::clear_message_events(); }

  // An ASSERT that fails here leaves only this helper; the calling test carries on.
  void write_links(const Links& links, int first_length = 4, int second_length = 4,
                   const std::string& member = "links") {
    std::vector<TestRow> rows;
    // The first list of a `TestRow` holds its numeric values, empty here because both link columns
    // are character.
    for (const auto& [a, b] : links) rows.push_back(TestRow{{}, {a, b}});
    ASSERT_EQ(
        write_test_dataset(lib.libref(), member,
                           {TestColumn("a", first_length), TestColumn("b", second_length)}, rows),
        0);
  }

  int run(const std::string& input, const std::string& first, const std::string& second,
          const std::string& output, const std::string& column = "node") {
    // Every name goes in as a length followed by its characters, in the order input, first column,
    // second column, output, output column.
    return bucket(static_cast<int>(input.size()), input.data(), static_cast<int>(first.size()),
                  first.data(), static_cast<int>(second.size()), second.data(),
                  static_cast<int>(output.size()), output.data(), static_cast<int>(column.size()),
                  column.data());
  }
  int run_default() { return run(lib.libref() + ".links", "a", "b", lib.libref() + ".out"); }

  // Returns a value, so it can use only EXPECT checks. The member is read once from the start and
  // closed before returning.
  Output read_output(const std::string& member = "out") {
    Output out;
    XODS* h = open_member(lib.libref(), member, kXoModeInput);
    if (!h) return out;
    out.exists = true;
    int count = 0;
    EXPECT_EQ(xvallvr(h, &count), 0);
    // Columns are numbered from 1, so column i lands in `out.columns[i - 1]`.
    for (int i = 1; i <= count; ++i) {
      XVDESC d;
      EXPECT_EQ(xvname(h, i, &d), 0);
      out.columns.push_back(d);
    }
    // Rows are read only when there are exactly two columns; with another count `rows` stays empty
    // and the column checks have to report it.
    while (count == 2 && xoget(h) == 0) {
      std::string id(static_cast<std::size_t>(out.columns[0].length), ' ');
      EXPECT_EQ(xvget1c(h, 1, id.data(), out.columns[0].length), 0);
      // Strips the blank padding. For an all-blank value the search gives npos, and npos + 1 wraps
      // to 0, so the whole string is erased.
      id.erase(id.find_last_not_of(' ') + 1);
      double number = 0;
      EXPECT_EQ(xvget1f(h, 2, &number), 0);
      out.rows.emplace_back(id, number);
    }
    (void)xoclose(h, 0);
    return out;
  }

  static int count(int number) {
    int n = 0;
    // Adds 1 for each event that matches both the message set and the number.
    for (const auto& e : platform::message_events()) n += e.set == 672 && e.number == number;
    return n;
  }

  TempLibrary lib{"PN"};
};

TEST_F(PartitionNetwork, NodesInCreationOrderWithTheirPartitionNumbers) {
  struct Case {
    const char* what;
    Links links;
    std::vector<Node> expected;
  };
  // The last case shows which bucket survives a merge. Link c-x joins the bucket of c, made third,
  // with that of x, made first. The bucket of c stays, so it is the most recent and gets 1,
  // leaving 2 for b and y. Had x's bucket stayed, b and y would be 1.
  const Case cases[] = {
      {"a chain of links makes one partition",
       {{"a", "x"}, {"b", "y"}, {"a", "y"}},
       {{"a", 1}, {"x", 1}, {"b", 1}, {"y", 1}}},
      {"unlinked pairs: the bucket made last is number 1",
       {{"a", "x"}, {"b", "y"}},
       {{"a", 2}, {"x", 2}, {"b", 1}, {"y", 1}}},
      {"a value in both columns is two nodes",
       {{"a", "x"}, {"x", "b"}},
       {{"a", 2}, {"x", 2}, {"x", 1}, {"b", 1}}},
      {"a link repeated adds no node",
       {{"a", "x"}, {"a", "x"}, {"c", "x"}},
       {{"a", 1}, {"x", 1}, {"c", 1}}},
      {"a merge keeps the first node's bucket and its place in the list",
       {{"a", "x"}, {"b", "y"}, {"c", "z"}, {"c", "x"}},
       {{"a", 1}, {"x", 1}, {"b", 2}, {"y", 2}, {"c", 1}, {"z", 1}}},
  };
  // Every case rewrites the same "links" and "out" members, so each run must replace the output of
  // the one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_links(c.links);
    EXPECT_EQ(run_default(), 0);
    Output out = read_output();
    ASSERT_TRUE(out.exists);
    ASSERT_EQ(out.columns.size(), 2u);
    EXPECT_STREQ(out.columns[0].name, "node");
    EXPECT_EQ(out.columns[0].type, kXoCharacter);
    EXPECT_STREQ(out.columns[1].name, "_partition_");
    EXPECT_EQ(out.columns[1].type, kXoNumeric);
    EXPECT_EQ(out.rows, c.expected);
  }
}

TEST_F(PartitionNetwork, OutputColumnIsAsLongAsTheLongerInputColumn) {
  // The second value has 19 characters and would not fit a column sized from the first input
  // column, which is 3 long.
  write_links({{"a", "a-long-second-value"}}, 3, 20);
  ASSERT_EQ(run_default(), 0);
  Output out = read_output();
  ASSERT_EQ(out.columns.size(), 2u);
  EXPECT_EQ(out.columns[0].length, 20);
  EXPECT_EQ(out.rows, (std::vector<Node>{{"a", 1}, {"a-long-second-value", 1}}));
}

TEST_F(PartitionNetwork, EmptyInputWritesTheColumnsAndNoRows) {
  write_links({});
  ASSERT_EQ(run_default(), 0);
  Output out = read_output();
  ASSERT_TRUE(out.exists);
  EXPECT_EQ(out.columns.size(), 2u);
  // With two columns present the read loop did run, so empty `rows` means the member holds none.
  EXPECT_TRUE(out.rows.empty());
}

TEST_F(PartitionNetwork, OneLevelNamesAreWorkMembers) {
  char libref[9] = {}, member[kXoNameMax + 1] = {};
  struct Case {
    std::string name;
    bool ok;
    std::string libref, member;
  };
  // The buffers are shared by all cases. "a.b.c" comes right after "pn.out", so its expected WORK
  // and empty member also show that a failed parse overwrites earlier results.
  const Case cases[] = {
      {"links", true, "WORK    ", "links"},    {"pn.out", true, "PN      ", "out"},
      {"a.b.c", false, "WORK    ", ""},        {".x", false, "WORK    ", ""},
      {"toolonglib.x", false, "WORK    ", ""}, {"", false, "WORK    ", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_dataset_name(c.name.data(), static_cast<int>(c.name.size()), libref, member),
              c.ok);
    // The libref is compared as 8 blank-padded characters, the member as a terminated string.
    EXPECT_EQ(std::string(libref, 8), c.libref);
    EXPECT_EQ(std::string(member), c.member);
  }
}

TEST_F(PartitionNetwork, FailuresAreLoggedAndWriteNoOutput) {
  write_links({{"a", "x"}});
  // Column "a" is character and "b" numeric, so only the second link column has the wrong type.
  ASSERT_EQ(write_test_dataset(lib.libref(), "numbers", {TestColumn("a", 4), TestColumn("b")},
                               {TestRow{{1}, {"a"}}}),
            0);
  struct Case {
    const char* what;
    std::string input, first, second, output;
    int message;
  };
  const std::string L = lib.libref() + ".";
  const Case cases[] = {
      {"no such input", L + "nothere", "a", "b", L + "out", 4102},
      {"no such first column", L + "links", "q", "b", L + "out", 4103},
      {"no such second column", L + "links", "a", "q", L + "out", 4103},
      {"a numeric column", L + "numbers", "a", "b", L + "out", 4104},
      {"an output name of three levels", L + "links", "a", "b", "pn.out.x", 4106},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two cases expect 4103; without clearing, the second would count 2.
    platform::clear_message_events();
    EXPECT_EQ(run(c.input, c.first, c.second, c.output), 1);
    EXPECT_EQ(count(c.message), 1);
    // No case here may create "out", so a leftover from any earlier case would fail this check
    // too.
    EXPECT_FALSE(read_output().exists);
  }
}

TEST_F(PartitionNetwork, OutputThatCannotBeWrittenKeepsTheOldData) {
  write_links({{"a", "x"}});
  ASSERT_EQ(run_default(), 0);
  // New links make a replaced output visible: it would hold b and y instead of a and x.
  write_links({{"b", "y"}});
  // A bad output column name fails the definition of the columns: nothing replaces "out".
  EXPECT_EQ(run(lib.libref() + ".links", "a", "b", lib.libref() + ".out", "bad name!"), 1);
  EXPECT_EQ(read_output().rows, (std::vector<Node>{{"a", 1}, {"x", 1}}));
}

// Runs the statement as a program in a compile session with the function installed; the run's
// result.
int run_program(const std::string& statement) {
  CMPSESS s{};
  EXPECT_EQ(cmpints(&s), 0);
  // Goes into the session's program, so it follows `cmpints`, and comes before the statement that
  // calls the function is parsed.
  EXPECT_EQ(install_bucket_function(s.program), 0);
  char msg_buf[2048] = {}, err_buf[1024] = {};
  CMPTEXT msg{sizeof msg_buf, 0, msg_buf}, err{sizeof err_buf, 0, err_buf};
  EXPECT_EQ(cmpprss(&s, statement.c_str(), 0, &msg, &err), 0) << msg_buf;
  // The end marker closes the source text; success here is `kCmpEnded`, not 0.
  EXPECT_EQ(cmpprss(&s, kCmpEndMarker, 0, &msg, &err), kCmpEnded);
  char work[64] = {};
  EXPECT_EQ(cmppdv(0, work, 0, s.program), 0);
  EXPECT_EQ(cmpgen(s.program), 0);
  EXPECT_EQ(cmpexi(1, 0, 0, s.program), 0);
  EXPECT_EQ(cmpruni(0, s.program), 0);
  // Only the run's own result is returned. A failure in an earlier step is reported by its EXPECT,
  // so a nonzero value means the run failed. It is saved before `cmpends` ends the session.
  int rc = cmpfrun(s.program);
  cmpends(&s);
  return rc;
}

// The function installed in a compile session and called from a program statement.
TEST_F(PartitionNetwork, ProgramCallsTheInstalledFunction) {
  write_links({{"a", "x"}, {"b", "y"}});
  // The literal 'pn.links' relies on the fixture's library being PN. The blanks after 'b' must not
  // stop the column from being found.
  EXPECT_EQ(run_program("call partition_network('pn.links', 'a', 'b  ', '" + lib.libref() +
                        ".out', 'node');"),
            0);
  EXPECT_EQ(read_output().rows, (std::vector<Node>{{"a", 2}, {"x", 2}, {"b", 1}, {"y", 1}}));
}

// A call whose partition cannot be made fails the program's run, as a run-time error does.
TEST_F(PartitionNetwork, ProgramFailsWhenTheCallFails) {
  write_links({{"a", "x"}});
  platform::clear_message_events();
  EXPECT_NE(run_program("call partition_network('pn.nothere', 'a', 'b', '" + lib.libref() +
                        ".out', 'node');"),
            0);
  // The same message as for a direct call with a missing input, logged once.
  EXPECT_EQ(count(4102), 1);
  EXPECT_FALSE(read_output().exists);
}

}  // namespace
}  // namespace qor::testing
