// The search path: its start-up order from WORK to the samples, SEARCH_PATH tokens with
// quotes and option-variable references, adding and removing directories, the list of
// assigned library references, the lookups of files and members, and the private library.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/search_path.h"
#include "host/files.h"
#include "host/library.h"
#include "host/options.h"
#include "platform/kernel/options_store.h"
#include "platform/library/librefs.h"
#include "tests/unit/engine/engine_files.h"

namespace qor {
namespace {

using testing::count_message;
using testing::EngineFilesTest;
using testing::work_path;

// A copy of one search path entry in plain strings, so that a test can keep and compare entries
// after the engine has changed or freed its own list.
struct Entry {
  std::string libref;
  std::string directory;
};

std::vector<Entry> entries(RSKCON* con) {
  std::vector<Entry> out;
  for (RSKPTH* e = search_path_head(con); e; e = e->next) {
    std::string ref(e->libref, 8);
    // A libref is 8 bytes, padded with blanks and without a terminator, hence the explicit length
    // above. For an all-blank libref the search gives npos, and npos + 1 wraps to 0, so the whole
    // string is erased and the result is empty.
    ref.erase(ref.find_last_not_of(' ') + 1);
    out.push_back({ref, std::string(e->directory.text, e->directory.length)});
  }
  return out;
}

std::vector<std::string> directories(RSKCON* con) {
  std::vector<std::string> out;
  for (const Entry& e : entries(con)) out.push_back(e.directory);
  return out;
}

// A path name record holds a pointer to its own buffer: a copy must be set again, never
// assigned from another record.
void set_pname(RSKCON* con, RSKPNAME* n, const std::string& text) {
  rskpnam(con, n, text.c_str(), static_cast<int>(text.size()));
}

RSKPNAME pname(RSKCON* con, const std::string& text) {
  RSKPNAME n{};
  set_pname(con, &n, text);
  return n;
}

std::string text_of(const RSKPNAME& n) { return std::string(n.text, n.length); }

// The info record is filled but not used: the return code alone tells whether the platform knows
// the libref.
bool assigned(const char* libref) {
  XHLINFO info;
  return xhlinf2(libref, &info) == 0;
}

struct SearchPathTest : EngineFilesTest {
  void TearDown() override {
    // Librefs belong to the platform and would outlive this context into the next test. The engine
    // removes those on its own list first, while con still exists; the fixed names are then tried
    // one by one, and a failure is ignored because most tests never assign them.
    deassign_engine_libraries(con);
    for (const char* ref : {"RISKSAMP", "RISKBOOK", "_JW_"}) (void)xhldas2(ref);  // cleanup
    EngineFilesTest::TearDown();
  }
};

// The profile's paths stand between SEARCH_PATH and the samples.
std::string profile_dir;
// The loader is a plain function pointer that receives only the context, so the directory has to
// reach it through the global above. Length -1 means the text is measured up to its terminator, 1
// adds at the end of the path, and the null libref lets the engine make one.
int load_profile(RSKCON* con) { return rskpthd(con, profile_dir.c_str(), -1, 1, nullptr); }

TEST_F(SearchPathTest, StartUpListsWorkHereTheSearchPathTheProfileAndTheSamplesInOrder) {
  std::string a = make_dir("a"), bc = make_dir("b c"), samples = make_dir("root/samples/risk");
  profile_dir = make_dir("profile");
  // The second directory has a blank in its name and needs the quotes to stay one token. QORROOT
  // names only the root; start-up itself appends samples/risk to it.
  platform::set_option_variable("SEARCH_PATH", "(" + a + " '" + bc + "')");
  platform::set_option_variable("QORROOT", "'" + path("root") + "'");
  struct Case {
    ProfilePathLoader loader;
    std::vector<std::string> middle;
  };
  const Case cases[] = {{nullptr, {}}, {&load_profile, {profile_dir}}};
  for (const Case& c : cases) {
    // The path is emptied between the cases, otherwise the second start-up would add to the
    // entries of the first.
    rskpthf(con);
    ASSERT_EQ(open_files(con, c.loader), 0);
    std::vector<std::string> want = {work_path(), "./", a, bc};
    want.insert(want.end(), c.middle.begin(), c.middle.end());
    want.push_back(samples);
    EXPECT_EQ(directories(con), want);
    // Position 0 is WORK, 1 is the current directory and 2 is the first SEARCH_PATH directory,
    // which came without a libref.
    auto got = entries(con);
    EXPECT_EQ(got.front().libref, "WORK");
    EXPECT_EQ(got.back().libref, "RISKSAMP");
    EXPECT_EQ(got[2].libref.substr(0, 1), "X");  // a reference made for the directory
    EXPECT_EQ(text_of(con->work_library_path), work_path());
  }
  // Each directory the variable named is logged as resolved.
  EXPECT_EQ(count_message(598, 1296), 4);
}

TEST_F(SearchPathTest, SearchPathTokensKeepQuotedBlanksAndExpandOptionVariables) {
  std::string plain = make_dir("plain"), quoted = make_dir("with blank"), dq = make_dir("dq");
  std::string sub = make_dir("root/sub");
  // The variable is set in upper case and referenced as !qort_root below, so names of option
  // variables match in either case.
  platform::set_option_variable("QORT_ROOT", path("root"));
  struct Case {
    std::string value;
    std::vector<std::string> added;  // after WORK and "./"
    int skipped;                     // tokens that could not be expanded (598/1298)
  };
  // The parentheses are optional, and blanks, tabs and line ends all separate tokens. A token that
  // cannot be expanded is skipped without failing start-up, so the directory after it is still
  // added. In the last row 1400 blanks push the second directory beyond the first 1024 bytes of
  // the value.
  const Case cases[] = {
      {"(" + plain + " '" + quoted + "' \"" + dq + "\")", {plain, quoted, dq}, 0},
      {plain + "\t" + dq + "\n", {plain, dq}, 0},
      {"(!qort_root/sub)", {sub}, 0},
      {"(!QORT_UNSET/sub " + plain + ")", {plain}, 1},
      {"('" + plain + "' " + plain + ")", {plain}, 0},                    // the same directory once
      {"(" + plain + std::string(1400, ' ') + dq + ")", {plain, dq}, 0},  // past 1024 bytes
  };
  for (const Case& c : cases) {
    rskpthf(con);
    platform::clear_message_events();
    platform::set_option_variable("SEARCH_PATH", c.value);
    ASSERT_EQ(open_files(con, nullptr), 0) << c.value;
    auto got = directories(con);
    // The next check starts at the third element, so a shorter list must end the test here before
    // the iterator runs past the end.
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(got.begin() + 2, got.end()), c.added) << c.value;
    EXPECT_EQ(count_message(598, 1298), c.skipped) << c.value;
  }
}

TEST_F(SearchPathTest, AddingRemovingAndEmptying) {
  std::string a = make_dir("a"), b = make_dir("b");
  ASSERT_EQ(rskpthd(con, a.c_str(), -1, 1, nullptr), 0);
  // The trailing slash does not make it another directory: the call succeeds and the list stays as
  // it was.
  ASSERT_EQ(rskpthd(con, (a + "/").c_str(), -1, 1, nullptr), 0);  // already there
  EXPECT_EQ(directories(con), (std::vector<std::string>{a}));
  ASSERT_EQ(rskpthd(con, b.c_str(), -1, 1, "MYLIB"), 0);
  // Adding at the front gives b, a, b. The entry that was added with MYLIB is now the last one, at
  // index 2.
  ASSERT_EQ(rskpthd(con, b.c_str(), -1, 0, nullptr), 0);  // front, no duplicate test
  EXPECT_EQ(directories(con), (std::vector<std::string>{b, a, b}));
  EXPECT_EQ(entries(con)[2].libref, "MYLIB");

  // A directory that does not exist is refused.
  EXPECT_EQ(rskpthd(con, path("missing").c_str(), -1, 1, nullptr), 1);
  EXPECT_EQ(count_message(598, 1458), 1);

  // Removing a directory that is not on the path returns 1 and leaves the three entries alone.
  EXPECT_EQ(rskpthr(con, path("missing").c_str(), -1), 1);
  EXPECT_EQ(directories(con).size(), 3u);
  // Paths are compared in their full form, so the extra "./" still matches a.
  EXPECT_EQ(rskpthr(con, (dir.string() + "/./a").c_str(), -1), 0);  // same full path
  EXPECT_EQ(directories(con), (std::vector<std::string>{b, b}));
  // Each call removes one entry, so the directory that stands twice needs two calls.
  EXPECT_EQ(rskpthr(con, b.c_str(), -1), 0);
  EXPECT_EQ(rskpthr(con, b.c_str(), -1), 0);
  EXPECT_TRUE(directories(con).empty());
  // Freed entries are reused and the tail is kept right.
  ASSERT_EQ(rskpthd(con, a.c_str(), -1, 1, nullptr), 0);
  ASSERT_EQ(rskpthd(con, b.c_str(), -1, 1, nullptr), 0);
  EXPECT_EQ(directories(con), (std::vector<std::string>{a, b}));
  rskpthf(con);
  EXPECT_EQ(search_path_head(con), nullptr);
  ASSERT_EQ(rskpthd(con, b.c_str(), -1, 1, nullptr), 0);
  EXPECT_EQ(directories(con), (std::vector<std::string>{b}));
}

TEST_F(SearchPathTest, AssignedLibraryListGrowsReusesBlankSlotsAndDeassigns) {
  std::string d = make_dir("lib");
  std::vector<std::string> refs;
  // Going past 20 references forces the list to grow twice from its first 10 places. The format
  // pads the number to six characters, so "TL3" becomes a full 8-byte libref and the ninth byte
  // holds the terminator.
  for (int i = 0; i < 25; ++i) {
    char ref[9];
    std::snprintf(ref, sizeof ref, "TL%-6d", i);
    ASSERT_EQ(xhlasn2(ref, d.c_str(), -1, nullptr), 0);
    ASSERT_EQ(rskpths(con, ref), 0);
    refs.push_back(ref);
  }
  EXPECT_EQ(con->library_count, 25);
  EXPECT_EQ(con->library_capacity, 40);  // 10, 20, 40
  // Releasing a reference blanks its slot and leaves the others where they are, so indexes into
  // the list stay valid.
  EXPECT_EQ(rskptlr(con, refs[3].c_str()), 0);
  EXPECT_FALSE(assigned(refs[3].c_str()));
  EXPECT_EQ(con->library_blanks, 1);
  // A libref that is not on the list is no error.
  EXPECT_EQ(rskptlr(con, "NOTINLST"), 0);
  ASSERT_EQ(xhlasn2("TLNEW   ", d.c_str(), -1, nullptr), 0);
  ASSERT_EQ(rskpths(con, "TLNEW   "), 0);
  // The new reference takes the blank slot 3, so the count remains 25 rather than rising to 26.
  EXPECT_EQ(std::string(con->libraries[3], 8), "TLNEW   ");
  EXPECT_EQ(con->library_count, 25);
  deassign_engine_libraries(con);
  for (const auto& r : refs) EXPECT_FALSE(assigned(r.c_str())) << r;
  EXPECT_FALSE(assigned("TLNEW"));
}

TEST_F(SearchPathTest, FilesAndMembersAreFoundAlongThePath) {
  std::string a = make_dir("a"), b = make_dir("b");
  touch("b/notes.txt");
  touch("b/prices.qor7bvew");
  touch("a/rates.qor7bdat");
  EXPECT_EQ(rskpthd(con, a.c_str(), -1, 1, nullptr), 0);
  EXPECT_EQ(rskpthd(con, b.c_str(), -1, 1, nullptr), 0);

  RSKPNAME out{};
  RSKPNAME file = pname(con, "notes.txt");
  // The returned entry tells where the file was found, and the full name goes to the output
  // record. When nothing is found the entry is null and the output length is set to 0, even though
  // the record still held the earlier name.
  RSKPTH* e = rskpthz(con, &file, &out);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::string(e->directory.text, e->directory.length), b);
  EXPECT_EQ(text_of(out), b + "/notes.txt");
  set_pname(con, &file, "absent.txt");
  EXPECT_EQ(rskpthz(con, &file, &out), nullptr);
  EXPECT_EQ(out.length, 0);

  struct Case {
    const char* member;
    const char* type;
    const char* type_after;
    std::string path;  // "" when not found
  };
  // The member type works in both directions. PRICES is asked for as DATASET and found as a view,
  // so the type comes back as DATAVIEW; file names are in lower case whatever the case of the
  // member. When nothing is found the type is unchanged.
  const Case cases[] = {
      {"rates", "DATA    ", "DATA    ", a + "/rates.qor7bdat"},
      {"PRICES", "DATASET ", "DATAVIEW", b + "/prices.qor7bvew"},
      {"prices", "CATALOG ", "CATALOG ", ""},
  };
  for (const Case& c : cases) {
    // The call may overwrite the type, so each case gets a fresh copy. It is 8 bytes without a
    // terminator.
    char type[8];
    std::memcpy(type, c.type, 8);
    RSKPTH* found = rskpth(con, c.member, -1, type, &out);
    EXPECT_EQ(found != nullptr, !c.path.empty()) << c.member;
    EXPECT_EQ(std::string(type, 8), c.type_after) << c.member;
    if (found)
      EXPECT_EQ(text_of(out), c.path);
    else
      EXPECT_EQ(text_of(out), "prices.qor7bcat");  // the bare file name
  }

  // rskpthy: a name with a directory is taken as it is; a bare name is searched.
  struct YCase {
    std::string name;
    int search;
    int result;
    std::string path;
    int message;
  };
  // A bare name is searched even when the search option is off. The third and fourth rows differ
  // only in that option: notes.txt is not in a, which is an error when it is off, while with it on
  // the directory is dropped and the file is found in b.
  const YCase ycases[] = {
      {b + "/notes.txt", 0, 0, b + "/notes.txt", 0},
      {"notes.txt", 0, 0, b + "/notes.txt", 0},
      {a + "/notes.txt", 0, 1, "", 1452},
      {a + "/notes.txt", 1, 0, b + "/notes.txt", 0},
      {"nothing.txt", 1, 1, "", 1451},
  };
  for (const YCase& c : ycases) {
    con->options->records[1].search = static_cast<unsigned char>(c.search);
    platform::clear_message_events();
    set_pname(con, &file, c.name);
    EXPECT_EQ(rskpthy(con, &file, &out, 1), c.result) << c.name;
    if (c.result == 0) {
      EXPECT_EQ(text_of(out), c.path) << c.name;
    }
    if (c.message) {
      EXPECT_EQ(count_message(598, c.message), 1) << c.name;
    }
  }
}

TEST_F(SearchPathTest, MembersToReadResolveByLibraryDirectoryOrSearch) {
  std::string lib = make_dir("lib"), a = make_dir("a"), other = make_dir("other");
  touch("lib/positions.qor7bdat");
  touch("a/curves.qor7bdat");
  touch("other/deals.qor7bdat");
  // This libref is assigned directly and not recorded with the engine, so the fixture's teardown
  // would not release it; the test does so itself at the end.
  ASSERT_EQ(xhlasn2("MYLIB   ", lib.c_str(), -1, nullptr), 0);
  EXPECT_EQ(rskpthd(con, a.c_str(), -1, 1, "AREF    "), 0);
  // The result is 0 when the member is found, 2 when the name is usable but no such member exists,
  // and 1 when the name or the request is refused. The expected path depends on the form: a member
  // reached by its libref gives the two-level name, one found through a directory gives the file
  // name.
  struct Case {
    std::string name;
    int search;
    int read;
    int result;
    std::string libref;  // "" for blank, "X" for a generated one
    std::string path;
    int message;
  };
  // With search on, mylib.curves is not in MYLIB and is found along the path under AREF. A
  // directory that is not on the path gets a generated libref when the member exists, but none
  // when it does not. A member name of 33 characters is refused like one with a hyphen. The last
  // row asks for no read access and is refused.
  const Case cases[] = {
      {"mylib.positions", 0, 1, 0, "MYLIB", "MYLIB.positions", 0},
      {"mylib.absent", 0, 1, 2, "MYLIB", "MYLIB.absent", 1459},
      {"mylib.curves", 1, 1, 0, "AREF", a + "/curves.qor7bdat", 0},
      {"nolib.positions", 0, 1, 1, "", "nolib.positions", 1455},
      {"curves", 0, 1, 0, "AREF", a + "/curves.qor7bdat", 0},
      {"absent", 0, 1, 2, "", "absent.qor7bdat", 1451},
      {other + "/deals", 0, 1, 0, "X", other + "/deals.qor7bdat", 0},
      {other + "/absent", 0, 1, 2, "", other + "/absent.qor7bdat", 1452},
      {"bad-name", 0, 1, 1, "", "bad-name", 1456},
      {std::string(33, 'm'), 0, 1, 1, "", std::string(33, 'm'), 1456},
      {"curves", 0, 0, 1, "", "", 0},
  };
  for (const Case& c : cases) {
    con->options->records[1].search = static_cast<unsigned char>(c.search);
    platform::clear_message_events();
    RSKPNAME file = pname(con, c.name);
    char ref[8];
    // The filler makes it visible if the call leaves the libref unset, since question marks would
    // not match the expected name.
    std::memset(ref, '?', 8);
    MEMBERNAME member{};
    char out[kPathRoom] = "";
    int rc = rskpthg(con, &file, "DATA    ", c.read, ref, &member, out, 1);
    EXPECT_EQ(rc, c.result) << c.name;
    if (!c.read) continue;
    std::string got_ref(ref, 8);
    got_ref.erase(got_ref.find_last_not_of(' ') + 1);
    if (c.libref == "X") {
      EXPECT_EQ(got_ref.substr(0, 1), "X") << c.name;
    } else if (c.result != 1) {
      EXPECT_EQ(got_ref, c.libref) << c.name;
    }
    EXPECT_EQ(std::string(out), c.path) << c.name;
    if (c.message) {
      EXPECT_EQ(count_message(598, c.message), 1) << c.name;
    }
  }
  (void)xhldas2("MYLIB");  // cleanup
}

TEST_F(SearchPathTest, AnEntryWithoutLibrefGetsOneWhenAMemberIsFoundThere) {
  std::string a = make_dir("a");
  touch("a/curves.qor7bdat");
  EXPECT_EQ(rskpthd(con, a.c_str(), -1, 1, "        "), 0);
  RSKPTH* entry = search_path_head(con);
  ASSERT_NE(entry, nullptr);
  // Adding the directory with a blank libref still gave the entry a generated one. It is released
  // and blanked by hand to reach the state in which the lookup has to make a libref itself. The
  // direct release does not touch the engine's list, so the count taken below still includes the
  // old name.
  ASSERT_EQ(xhldas2(entry->libref), 0);
  std::memset(entry->libref, ' ', 8);  // as left by a failed assignment
  int listed = con->library_count;
  RSKPNAME file = pname(con, "curves");
  char ref[8];
  char out[kPathRoom];
  // The member output may be null when the caller does not need the name.
  ASSERT_EQ(rskpthg(con, &file, "DATA    ", 1, ref, nullptr, out, 1), 0);
  EXPECT_NE(ref[0], ' ');
  EXPECT_EQ(std::memcmp(ref, entry->libref, 8), 0);
  // The 8 bytes have no terminator, so they pass through a string before they serve as a C string.
  EXPECT_TRUE(assigned(std::string(ref, 8).c_str()));
  EXPECT_EQ(con->library_count, listed + 1);  // recorded for termination
}

// A plain name goes to the existing WORK library and needs no new reference. A name with a
// directory gets a generated libref, which is also put on the engine's list so that it is released
// at termination.
TEST_F(SearchPathTest, MembersToWriteGoToWorkOrTheirDirectory) {
  std::string out_dir = make_dir("out");
  struct Case {
    std::string name;
    int result;
    bool generated;
  };
  const Case cases[] = {{"results", 0, false}, {out_dir + "/results", 0, true}};
  for (const Case& c : cases) {
    RSKPNAME name = pname(con, c.name);
    char ref[8];
    MEMBERNAME member{};
    char out[kPathRoom];
    int listed = con->library_count;
    EXPECT_EQ(rskpthw(con, &name, "DATA    ", ref, &member, out, 1), c.result);
    EXPECT_EQ(std::string(member.text, member.len), "results");
    if (c.generated) {
      EXPECT_EQ(ref[0], 'X');
      EXPECT_EQ(con->library_count, listed + 1);
      EXPECT_EQ(std::string(out), out_dir + "/results.qor7bdat");
    } else {
      EXPECT_EQ(std::string(ref, 8), "WORK    ");
    }
  }
}

TEST_F(SearchPathTest, ListingShowsNoRealDirectoryUnderGeneric) {
  std::string a = make_dir("a");
  EXPECT_EQ(rskpthd(con, a.c_str(), -1, 1, nullptr), 0);
  // Adding at the front skips the duplicate test, so the same directory is listed twice, once with
  // a generated libref and once as MYREF.
  EXPECT_EQ(rskpthd(con, a.c_str(), -1, 0, "MYREF   "), 0);
  for (int generic : {0, 1}) {
    EXPECT_EQ(xoptbst("GENERIC", generic), 0);
    std::string listing = testing::capture_listing([&] { rskpthp(con); });
    EXPECT_NE(listing.find("Search path:"), std::string::npos);
    EXPECT_NE(listing.find("MYREF"), std::string::npos);
    // With GENERIC on the real path must not appear anywhere and the placeholders stand in its
    // place, while the libref chosen by the user is shown either way.
    EXPECT_EQ(listing.find(a) != std::string::npos, generic == 0) << listing;
    EXPECT_EQ(listing.find("<TEMPLIB>") != std::string::npos, generic == 1) << listing;
    EXPECT_EQ(listing.find("<System-specific pathname>") != std::string::npos, generic == 1);
  }
  // The option is held by the platform and not by con, so it would otherwise carry over into later
  // tests.
  EXPECT_EQ(xoptbst("GENERIC", 0), 0);
}

TEST_F(SearchPathTest, StartUpLibrariesFromRiskbookRisksampAndQorroot) {
  std::string book = make_dir("book"), s1 = make_dir("s1"), s2 = make_dir("s2");
  std::string rooted = make_dir("root/samples/risk");
  struct Case {
    std::string riskbook, risksamp, qorroot;
    std::string risksamp_path;  // "" when not assigned
    int message;
  };
  // RISKSAMP wins when it is set; without it the samples directory below QORROOT is used. From a
  // list, the first directory gets the libref and the rest join the search path. A RISKBOOK
  // directory that does not exist is logged, yet start-up still returns 0.
  const Case cases[] = {
      {"'" + book + "'", "\"" + s1 + "\"", "", s1, 0},
      {"", "", "'" + path("root") + "'", rooted, 0},
      {"", "", "", "", 0},  // neither set: unassigned, and quietly
      {"", "('" + s1 + "' '" + s2 + "')", "", s1, 0},
      {path("nobook"), "", "", "", 1293},
  };
  // Emptying the search path does not release these two librefs, so each case releases them first.
  // Otherwise a case that expects RISKSAMP unassigned would still see the one before it.
  for (const Case& c : cases) {
    (void)xhldas2("RISKSAMP");  // cleanup
    (void)xhldas2("RISKBOOK");  // cleanup
    rskpthf(con);
    platform::clear_message_events();
    platform::set_option_variable("RISKBOOK", c.riskbook);
    platform::set_option_variable("RISKSAMP", c.risksamp);
    platform::set_option_variable("QORROOT", c.qorroot);
    EXPECT_EQ(open_files(con, nullptr), 0);
    const char* p = nullptr;
    int n = 0;
    // The lookup returns 0 for an assigned libref and hands back a pointer and a length, so the
    // string is built from both.
    bool has = zlib2ph("RISKSAMP", &p, &n) == 0;
    EXPECT_EQ(has, !c.risksamp_path.empty()) << c.risksamp;
    if (has) {
      EXPECT_EQ(std::string(p, n), c.risksamp_path);
    }
    if (c.message) {
      EXPECT_EQ(count_message(598, c.message), 1) << c.riskbook;
    }
    EXPECT_EQ(count_message(598, 1295), 0) << c.qorroot;
    if (!c.riskbook.empty() && !c.message) {
      EXPECT_TRUE(assigned("RISKBOOK"));
    }
    auto dirs = directories(con);
    if (c.risksamp.find('(') != std::string::npos) {
      // The other directories of a RISKSAMP list follow it on the search path.
      ASSERT_GE(dirs.size(), 2u);
      EXPECT_EQ(dirs[dirs.size() - 2], s1);
      EXPECT_EQ(dirs.back(), s2);
    }
  }
}

TEST_F(SearchPathTest, PrivateLibraryFromPwpath) {
  std::string priv = make_dir("home/priv");
  platform::set_option_variable("QORT_HOME", path("home"));
  struct Case {
    std::string pwpath;
    int result;
    int flag;
    int message;
  };
  // An empty PWPATH is no error and leaves the library unassigned without a message. A reference
  // to an unset variable and a directory that does not exist both fail with the same message.
  const Case cases[] = {
      {"", 0, 0, 0},
      {"!qort_home/priv", 0, 1, 1296},
      {"!QORT_NOT_SET/priv", 1, 0, 1292},
      {path("home/absent"), 1, 0, 1292},
  };
  for (const Case& c : cases) {
    (void)xhldas2("_JW_");  // cleanup
    platform::clear_message_events();
    platform::set_option_variable("PWPATH", c.pwpath);
    // A value that is neither 0 nor 1 shows that the call sets the flag in every case, including
    // the failures.
    con->private_library = 9;
    EXPECT_EQ(get_pw_lib(con), c.result) << c.pwpath;
    EXPECT_EQ(con->private_library, c.flag) << c.pwpath;
    if (c.message) {
      EXPECT_EQ(count_message(598, c.message), 1) << c.pwpath;
    }
    EXPECT_EQ(assigned("_JW_"), c.flag == 1);
  }
}

// Expansion needs no engine context, so this is a plain test without the fixture.
TEST(ExpandPath, OptionVariableReferencesAndLimits) {
  platform::set_option_variable("QORT_X", "/data");
  platform::set_option_variable("QORT_LONG", std::string(1000, 'l'));
  struct Case {
    std::string text;
    int room;
    int result;
    std::string out;
  };
  // The value replaces the reference as it is, without merging slashes: "/a/!QORT_X/b" becomes
  // "/a//data/b". A lone "!" has no name and fails like an unknown variable. Two long values need
  // 1000 + 1 + 1000 = 2001 bytes and do not fit in 1024; "/data/sub" has 9 and does not fit in 6.
  const Case cases[] = {
      {"/plain/dir", 1024, 0, "/plain/dir"},  {"!qort_x/sub", 1024, 0, "/data/sub"},
      {"!QORT_X", 1024, 0, "/data"},          {"/a/!QORT_X/b", 1024, 0, "/a//data/b"},
      {"!QORT_MISSING/sub", 1024, 1, ""},     {"!/sub", 1024, 1, ""},
      {"!QORT_LONG/!QORT_LONG", 1024, 1, ""}, {"!QORT_X/sub", 6, 1, ""},
  };
  for (const Case& c : cases) {
    // The buffer has exactly the room that is passed in, so memory checkers can catch a write
    // beyond it. The result is read by its returned length, and only after success.
    std::vector<char> out(static_cast<std::size_t>(c.room));
    int n = -1;
    EXPECT_EQ(expand_path(c.text.c_str(), -1, out.data(), c.room, &n), c.result) << c.text;
    if (c.result == 0) {
      EXPECT_EQ(std::string(out.data(), n), c.out) << c.text;
    }
  }
}

}  // namespace
}  // namespace qor
