// Library and file naming: generated librefs and their reuse, physical names with bounded
// buffers, path splitting, and directory clearing and removal kept inside owned directories.
#include <cstring>
#include <string>

#include "engine/file_names.h"
#include "host/options.h"
#include "library_fixture.h"
#include "platform/kernel/log_sink.h"
#include "engine/file_naming.h"

namespace qor {
namespace {

using Naming = LibraryFixture;

// Checks naming calls in two ways. Those that work on text, such as zchopst, zchfext and zxname,
// run over tables of inputs and expected results; those that assign librefs or change the disk,
// such as zlibnam, zoutfil and zclrdir, work in the fixture's directory. A length goes beside each
// path, with -1 for null-terminated text. Librefs and types fill eight bytes, blank-padded and
// without a terminator, which is why s8 takes a fixed count. Assignments outlast the call that
// made them, so tests drop the librefs they gain.
std::string s8(const char* p) { return std::string(p, 8); }

TEST_F(Naming, GeneratedNamesAreStable) {
  char a[8], b[8], c[8];
  znammgl(a, 8, 'X', "/data/env", -1, 0, 0);
  znammgl(b, 8, 'X', "/data/env", -1, 0, 0);
  // Only the last argument differs, and the name must change with it, while equal arguments must
  // repeat the same name.
  znammgl(c, 8, 'X', "/data/env", -1, 0, 1);
  EXPECT_EQ(s8(a), s8(b));
  EXPECT_NE(s8(a), s8(c));
  EXPECT_EQ(a[0], 'X');
  // The name fills its array without a terminator, so the seven characters after the prefix are
  // taken by count.
  for (char ch : std::string(a + 1, 7)) EXPECT_TRUE(std::isupper(ch) || std::isdigit(ch));
  char d[6];
  // With the sixth argument at 1, what follows the prefix must be digits: here 'N' and five of
  // them.
  znammgl(d, 6, 'N', "x", 1, 1, 0);
  for (char ch : std::string(d + 1, 5)) EXPECT_TRUE(std::isdigit(ch));
}

TEST_F(Naming, LibnamReusesAnExistingLibref) {
  char ref[8];
  int newly = -1;
  const char* p = nullptr;
  int plen = 0;
  ASSERT_EQ(zlibnam(dir.c_str(), -1, ref, &p, &plen, &newly, nullptr), 0);
  EXPECT_EQ(newly, 0) << "TLIB already names the directory with engine V9";
  EXPECT_EQ(s8(ref), "TLIB    ");
  EXPECT_EQ(std::string(p, plen), dir.string());
  // xhlnxt2 steps through the assigned librefs by means of the cursor, starting from 0; a
  // generated one is known by its X.
  int cursor = 0, xnames = 0;
  XHLINFO info;
  while (xhlnxt2(&cursor, &info) == 0) xnames += info.libref[0] == 'X';
  EXPECT_EQ(xnames, 0) << "the new assignment was withdrawn";

  std::filesystem::create_directories(dir / "fresh");
  std::string fresh = path("fresh");
  // No libref names this directory yet, so one is generated. Asking again must find that libref
  // and set newly to 0, so only the first call leaves an assignment to drop.
  ASSERT_EQ(zlibnam(fresh.c_str(), -1, ref, nullptr, nullptr, &newly, nullptr), 0);
  EXPECT_EQ(newly, 1);
  EXPECT_EQ(ref[0], 'X');
  char again[8];
  ASSERT_EQ(zlibnam(fresh.c_str(), -1, again, nullptr, nullptr, &newly, nullptr), 0);
  EXPECT_EQ(s8(again), s8(ref));
  EXPECT_EQ(newly, 0);
  (void)xhldas2(ref);  // cleanup

  // zlibnm2 takes the libref from the last part of the path: fresh gives FRESH. A second directory
  // of that name finds FRESH taken and gets FRESH0.
  ASSERT_EQ(zlibnm2(fresh.c_str(), -1, ref, nullptr, nullptr, &newly, nullptr), 0);
  EXPECT_EQ(s8(ref), "FRESH   ");
  EXPECT_EQ(newly, 1);
  std::filesystem::create_directories(dir / "other" / "fresh");
  std::string other = path("other/fresh");
  ASSERT_EQ(zlibnm2(other.c_str(), -1, again, nullptr, nullptr, &newly, nullptr), 0);
  EXPECT_EQ(s8(again), "FRESH0  ");
  // cleanup
  (void)xhldas2(ref);
  (void)xhldas2(again);
}

TEST_F(Naming, FailedAssignmentRestoresGeneric) {
  // Both settings are tried, because a call that left GENERIC at one fixed value after a failure
  // would still pass with the other.
  for (int generic : {0, 1}) {
    EXPECT_EQ(xoptbst("GENERIC", generic), 0);
    char ref[8];
    // Starts at 5, so the 0 expected after the failure must have been written by the call.
    int newly = 5;
    EXPECT_EQ(zlibnam("/no/such/dir", -1, ref, nullptr, nullptr, &newly, nullptr), 1);
    EXPECT_EQ(newly, 0);
    int now = -1;
    EXPECT_EQ(xoptbgt("GENERIC", &now), 0);
    EXPECT_EQ(now, generic);
  }
  // Leaves the option at 0 for tests that run later in this process.
  EXPECT_EQ(xoptbst("GENERIC", 0), 0);
}

TEST_F(Naming, EdgeCases) {
  struct Chop {
    const char* path;
    std::string dir, name, ext;
    bool has_ext;
  };
  // The name ends at the first dot, not the last, so b.c.d gives b and c.d. A slash at the end
  // does not make the name empty: /a/b/ is b in /a/. With .hidden the name is empty and the rest
  // is the extension.
  const Chop chops[] = {{"/a/b.c.d", "/a/", "b", "c.d", true},
                        {"/a/b/", "/a/", "b", "", false},
                        {"abc", "", "abc", "", false},
                        {"", "", "", "", false},
                        {"dir/.hidden", "dir/", "", "hidden", true}};
  for (const auto& c : chops) {
    const char *d = nullptr, *n = nullptr, *e = nullptr;
    int dl = -1, nl = -1, el = -1;
    ASSERT_EQ(zchopst(c.path, -1, &d, &dl, &n, &nl, &e, &el), 0);
    EXPECT_EQ(std::string(d, dl), c.dir) << c.path;
    EXPECT_EQ(std::string(n, nl), c.name) << c.path;
    if (c.has_ext) EXPECT_EQ(std::string(e, el), c.ext) << c.path;
    else EXPECT_TRUE(el <= 0) << c.path;
  }

  struct ChangeExt {
    const char* path;
    int room;
    const char* type;
    int rc;
    const char* after;
  };
  // room counts the terminator: out.qor7bdat has 12 characters, so 13 is enough, while 12 fails
  // and empties the buffer. Other refusals leave the path as it was. The old extension is cut at
  // the first dot of the last part, so the dot in /d.x/ stays.
  const ChangeExt changes[] = {
      {"out.txt", 64, "DATA    ", 0, "out.qor7bdat"},
      {"out", 64, "UTILITY ", 0, "out.qor7butl"},
      {"/d.x/out.a.b", 64, "CATALOG ", 0, "/d.x/out.qor7bcat"},
      {"dir/", 64, "DATA    ", 1, "dir/"},
      {"out", 64, "        ", kHostUnknownType, "out"},
      {"out", 64, "*       ", kHostUnknownType, "out"},
      {"out", 64, "NOSUCH  ", kHostUnknownType, "out"},
      {"out", 12, "DATA    ", kNameTooLong, ""},
      {"out", 13, "DATA    ", 0, "out.qor7bdat"},
  };
  for (const auto& c : changes) {
    char buf[64];
    std::strcpy(buf, c.path);
    int len = -1;
    EXPECT_EQ(zchfext(buf, c.room, &len, c.type), c.rc) << c.path << " " << c.type;
    EXPECT_STREQ(buf, c.after) << c.path;
  }

  struct Name {
    const char* dir;
    int dir_len;
    const char* member;
    const char* type;
    int room;
    int rc;
    const char* out;
  };
  // The same limit applies here: /tmp/abc.qor7bdat takes 17 characters plus the terminator, so 18
  // works and 17 does not. The member is put in lower case, blanks after the directory are
  // dropped, and a blank or * type adds no extension, although zchfext refuses both.
  const Name names[] = {
      {"/tmp", -1, "ABC", "DATA    ", 64, 0, "/tmp/abc.qor7bdat"},
      {"/tmp", -1, "ABC", "        ", 64, 0, "/tmp/abc"},
      {"/tmp/", -1, "Abc", "*       ", 64, 0, "/tmp/abc"},
      {"/tmp   ", -1, "ABC", "VIEW    ", 64, 0, "/tmp/abc.qor7bvew"},
      {"/tmp", -1, "", "DATA    ", 64, kHostBadName, ""},
      {"/tmp", -1, "ABC", "BOGUS   ", 64, kHostUnknownType, ""},
      {"/tmp", -1, "ABC", "DATA    ", 17, kNameTooLong, ""},
      {"/tmp", -1, "ABC", "DATA    ", 18, 0, "/tmp/abc.qor7bdat"},
  };
  for (const auto& c : names) {
    // Filled beforehand, so the empty text expected on failure must come from zxname itself.
    char buf[64] = "garbage";
    int len = -1;
    EXPECT_EQ(zxname(buf, c.room, &len, c.member, -1, c.type, c.dir, c.dir_len), c.rc)
        << c.dir << " " << c.member << " " << c.type << " room " << c.room;
    EXPECT_STREQ(buf, c.out);
  }

  char small[8];
  // Returns the length, 5 for /a/bc, or -1 with an emptied buffer when the text does not fit:
  // /a/bcdefgh has 10 characters for 8 bytes. A slash is added only where the directory lacks one.
  EXPECT_EQ(zlnknam(small, sizeof small, "/a", -1, "bc", -1), 5);
  EXPECT_STREQ(small, "/a/bc");
  EXPECT_EQ(zlnknam(small, sizeof small, "/a/", -1, "bcdefgh", -1), -1);
  EXPECT_STREQ(small, "");

  struct Compare {
    const char *a, *b;
    bool same;
  };
  // One slash at the end is ignored, two are not, and case counts.
  const Compare compares[] = {
      {"/a/b/", "/a/b", true}, {"/a/B", "/a/b", false}, {"/a/b//", "/a/b", false}};
  for (const auto& c : compares)
    EXPECT_EQ(zfphcom(c.a, -1, c.b, -1) == 0, c.same) << c.a << " " << c.b;
  EXPECT_EQ(zfphcom(nullptr, 0, "/a", -1), 1);

  // 0 means that the text has a directory part; a slash at the very end does not count as one, a
  // slash at the front does.
  EXPECT_EQ(zdhpth("name", -1), 1);
  EXPECT_EQ(zdhpth("name/", -1), 1);
  EXPECT_EQ(zdhpth("/name", -1), 0);
  EXPECT_EQ(zdhpth("a/b", -1), 0);
  // 0 means equal without regard to case; a length of 0 makes even x and y equal.
  EXPECT_EQ(zcomstr("abC", "ABc", 3), 0);
  EXPECT_EQ(zcomstr("abd", "ABc", 3), 1);
  EXPECT_EQ(zcomstr("x", "y", 0), 0);
}

TEST_F(Naming, ClearingAndRemovingDirectories) {
  std::string missing = path("missing");
  char buf[64];
  std::strcpy(buf, missing.c_str());
  // The codes differ between these calls: zclrdir returns 1 for success and 0 for a refusal,
  // zrmdir returns 0 for success, and zdelfil returns -1 for a missing path and 1 for a refused
  // one.
  EXPECT_EQ(zclrdir(buf, -1), 1) << "a directory that does not exist counts as cleared";
  EXPECT_EQ(zrmdir(missing.c_str(), -1), 0);
  EXPECT_EQ(zdelfil(missing.c_str(), -1, 1), -1);

  std::filesystem::create_directories(dir / "out" / "sub");
  touch("out/a.txt");
  touch("out/sub/b.txt");
  std::filesystem::create_directories(dir / "outside");
  touch("outside/keep.txt");
  std::filesystem::create_directory_symlink(dir / "outside", dir / "out" / "link");
  // The link points at a directory of the fixture, which the fixture owns: make the target
  // foreign the way a user's directory would be.
  std::filesystem::path foreign = std::filesystem::temp_directory_path() /
                                  ("qor_foreign_" + std::to_string(::getpid()));
  std::filesystem::create_directories(foreign);
  std::ofstream(foreign / "keep.txt") << "x";
  // This link leads out of the owned tree. Clearing must remove the link and leave the file behind
  // it alone.
  std::filesystem::create_directory_symlink(foreign, dir / "out" / "away");

  std::string out = path("out");
  char clear[256];
  // Blanks around the path must be ignored. Clearing empties the directory but keeps it; zrmdir
  // below removes it along with its contents.
  std::snprintf(clear, sizeof clear, "  %s  ", out.c_str());
  EXPECT_EQ(zclrdir(clear, -1), 1);
  EXPECT_TRUE(std::filesystem::exists(dir / "out"));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
  EXPECT_TRUE(std::filesystem::exists(foreign / "keep.txt")) << "links are not followed";
  touch("out/c.txt");
  EXPECT_EQ(zrmdir(out.c_str(), -1), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));

  struct Refused {
    std::string path;
  };
  // Blank text, the root, the working directory, a directory that was never registered, a climb
  // out of the owned one through .., and an overlong path: all three calls must refuse each of
  // them.
  const Refused refused[] = {{""}, {"   "}, {"/"}, {"."}, {foreign.string()},
                             {path("..")}, {std::string(1100, 'a')}};
  for (const auto& c : refused) {
    std::string text = c.path;
    // zclrdir is given a writable buffer, so each path is copied along with a terminator.
    std::vector<char> b(text.begin(), text.end());
    b.push_back(0);
    EXPECT_EQ(zclrdir(b.data(), static_cast<int>(text.size())), 0) << "'" << c.path << "'";
    EXPECT_NE(zrmdir(text.c_str(), static_cast<int>(text.size())), 0) << "'" << c.path << "'";
    EXPECT_EQ(zdelfil(text.c_str(), static_cast<int>(text.size()), 1), 1) << "'" << c.path << "'";
  }
  EXPECT_TRUE(std::filesystem::exists(foreign / "keep.txt"));
  std::filesystem::remove_all(foreign);
}

TEST_F(Naming, DeepPathsAreRefusedNotTruncated) {
  // The directory exists and lies under the owned one, so its length is what gets it refused. Each
  // step adds a part of 60 characters until the path has at least 1030; a path cut short could
  // name some other directory.
  std::filesystem::path deep = dir;
  while (deep.string().size() < 1030) deep /= std::string(60, 'd');
  std::filesystem::create_directories(deep);
  std::ofstream(deep / "f.txt") << "x";
  std::string d = deep.string();
  EXPECT_EQ(zdelfil(d.c_str(), -1, 1), 1);
  EXPECT_TRUE(std::filesystem::exists(deep / "f.txt"));
}

TEST_F(Naming, FilesThroughTemporaryFilerefs) {
  touch("f.txt");
  std::string f = path("f.txt"), g = path("g.txt");
  // These checks answer 0 for yes and 1 for no.
  EXPECT_EQ(zfexist(f.c_str(), -1), 0);
  EXPECT_EQ(zisdir(f.c_str(), -1), 1);
  EXPECT_EQ(zisdir(dir.c_str(), -1), 0);
  EXPECT_EQ(zmvfile(f.c_str(), -1, g.c_str(), -1), 0);
  EXPECT_EQ(zmvfile(f.c_str(), -1, g.c_str(), -1), 1) << "a failed rename is reported";
  EXPECT_EQ(zfildel(g.c_str(), -1), 0);
  EXPECT_EQ(zfexist(g.c_str(), -1), 1);
  std::string made = path("made/");
  EXPECT_EQ(zmkdir(made.c_str(), -1), 0);
  // The directory exists since the line before, so creating it again must fail.
  EXPECT_NE(zmkdir(made.c_str(), -1), 0);
  char full[1024];
  int len = 0;
  EXPECT_EQ(zfulpth(dir.c_str(), -1, full, sizeof full, &len), 0);
  EXPECT_EQ(std::string(full, len), dir.string());
  const char* p = nullptr;
  int plen = 0;
  EXPECT_EQ(zlib2ph("tlib    ", &p, &plen), 0);
  EXPECT_EQ(zlib2ph("NOLIB   ", &p, &plen), 1);
  char eng[8];
  EXPECT_EQ(zlibeng("TLIB    ", eng), 0);
  EXPECT_EQ(s8(eng), "V9      ");
  touch("v.qor7bvew");
  EXPECT_EQ(zdfxst("TLIB    ", "V", -1, "data    "), 0) << "a view answers for DATA";
  // The view file stands in for DATA, even with the type in lower case, but not for CATALOG.
  EXPECT_NE(zdfxst("TLIB    ", "V", -1, "CATALOG "), 0);
}

TEST_F(Naming, OutputNames) {
  // Empties the message record, so the numbers compared at the end come from these cases.
  platform::clear_message_events();
  struct Case {
    const char* name;
    int rc;
    const char* libref;  // expected libref, or "X" for a generated one
    const char* member;
    std::string path_suffix;
  };
  std::filesystem::create_directories(dir / "outdir");
  std::string in_dir = path("outdir/Result.txt");
  // A plain name goes to WORK, libref.member to that libref, and a path to a generated libref.
  // prices.qor7bdat is taken as a member with its extension, not as libref prices. The member
  // keeps its case (Result), while the file name is in lower case (result.qor7bdat).
  const Case cases[] = {
      {"tlib.prices", 0, "TLIB    ", "prices", "/prices.qor7bdat"},
      {"prices", 0, "WORK    ", "prices", "/prices.qor7bdat"},
      {"prices.qor7bdat", 0, "WORK    ", "prices", "/prices.qor7bdat"},
      {in_dir.c_str(), 0, "X", "Result", "outdir/result.qor7bdat"},
      {"nolib.prices", 1, nullptr, nullptr, ""},
      {"bad-name", 1, nullptr, nullptr, ""},
      {"/no/such/dir/x.txt", 1, nullptr, nullptr, ""},
  };
  for (const auto& c : cases) {
    char ref[8];
    MEMBERNAME member{};
    char out[1024] = "";
    int newly = -1;
    EXPECT_EQ(zoutfil(c.name, -1, "DATA    ", ref, &member, out, sizeof out, &newly, 1), c.rc)
        << c.name;
    if (c.rc != 0) continue;
    if (std::string(c.libref) == "X") {
      EXPECT_EQ(ref[0], 'X') << c.name;
      EXPECT_EQ(newly, 1);
      (void)xhldas2(ref);  // cleanup
    } else {
      EXPECT_EQ(s8(ref), c.libref) << c.name;
      EXPECT_EQ(newly, 0);
    }
    EXPECT_EQ(std::string(member.text, member.len), c.member) << c.name;
    std::string o = out;
    // Only the end is compared, because the directories in front of it change from run to run.
    EXPECT_EQ(o.substr(o.size() - c.path_suffix.size()), c.path_suffix) << c.name;
  }
  std::vector<int> numbers;
  for (const auto& e : platform::message_events())
    if (e.set == 598) numbers.push_back(e.number);
  // Order counts as well as content, so moving a refused case in the table can change this list.
  EXPECT_EQ(numbers, (std::vector<int>{1455, 1457, 1456, 1458}));
}

TEST_F(Naming, NameRule) {
  struct Case {
    const char* text;
    int rc;
  };
  // The cases mark the limits: letters, digits and underscores pass, a digit may come first, and
  // the text of 32 characters is accepted where the one of 33 is not.
  const Case cases[] = {{"a", 0},
                        {"_x9", 0},
                        {"9lives", 0},
                        {"", 1},
                        {"has-hyphen", 1},
                        {"has blank", 1},
                        {"abcdefghijabcdefghijabcdefghij12", 0},
                        {"abcdefghijabcdefghijabcdefghij123", 1}};
  for (const auto& c : cases) EXPECT_EQ(check_name(c.text, -1), c.rc) << c.text;
}

}  // namespace
}  // namespace qor
