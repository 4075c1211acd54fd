// Librefs through the host routines, members by type, utility members, filerefs, record
// files, directory listings and the failure hooks.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/library.h"
#include "library_fixture.h"

namespace qor {
namespace {

using platform::library::fail_next;
using platform::library::Fault;
using Members = LibraryFixture;

TEST_F(Members, LibrefRoutines) {
  // The libref is upper-case and padded to eight characters here; the -1 stands in place of a
  // length, with the path given as a terminated string.
  EXPECT_EQ(xhlasn2("ABC     ", dir.c_str(), -1, nullptr), 0);
  XHLINFO info;
  // The lookup passes lower case without padding and still finds ABC, so neither case nor trailing
  // blanks count in a libref.
  ASSERT_EQ(xhlinf2("abc", &info), 0);
  EXPECT_EQ(std::string(info.engine, 8), "V9      ");
  EXPECT_EQ(std::string(info.libref, 8), "ABC     ");
  // The engine and libref are blank-padded eight-character fields, while the path has its length
  // in path_len. Each string is therefore built with an explicit length.
  EXPECT_EQ(std::string(info.path, info.path_len), dir.string());
  std::vector<std::string> seen;
  // The cursor starts at 0 and xhlnxt2 moves it on through the pointer. The loop stops at any
  // nonzero code, so the call after it checks that the code at the end of the list is kHostEnd.
  int cursor = 0;
  while (xhlnxt2(&cursor, &info) == 0) seen.emplace_back(info.libref, 8);
  EXPECT_EQ(xhlnxt2(&cursor, &info), kHostEnd);
  // WORK heads the list although this test never assigns it. ABC is only looked for somewhere in
  // the list, since other librefs may be assigned too.
  EXPECT_EQ(seen.front(), "WORK    ");
  EXPECT_NE(std::find(seen.begin(), seen.end(), "ABC     "), seen.end());
  EXPECT_EQ(xhldas2("ABC"), 0);
  EXPECT_EQ(xhlinf2("ABC", &info), kHostNotAssigned);
  EXPECT_EQ(xhldas2("ABC"), kHostNotAssigned);
  struct Case {
    const char* ref;
    const char* path;
    int rc;
  };
  // The three refusals have different causes: a name starting with a digit, the reserved WORK even
  // with an existing directory, and a well-formed name whose directory is missing.
  const Case bad[] = {{"9ABC", dir.c_str(), kHostBadName},
                      {"WORK", dir.c_str(), kHostBadName},
                      {"NODIR", "/no/such/directory", kHostNotFound}};
  for (const auto& c : bad) EXPECT_EQ(xhlasn2(c.ref, c.path, -1, nullptr), c.rc) << c.ref;
}

TEST_F(Members, ExistDeleteRenameAndList) {
  // Of these five files only three count as members. The .txt extension is no member type, and the
  // hyphen in bad-name cannot be part of a member name.
  touch("prices.qor7bdat");
  touch("envs.qor7bcat");
  touch("scratch.qor7butl");
  touch("notamember.txt");
  touch("bad-name.qor7bdat");
  // DATA and DATASET are two spellings of one type. VIEW is a known type with no such member, so
  // the answer is "not found", while NOSUCH fails as a type. The library must be assigned as well.
  EXPECT_EQ(xdfxst2("TLIB", "PRICES", -1, "DATA    "), 0);
  EXPECT_EQ(xdfxst2("TLIB", "PRICES", -1, "DATASET "), 0);
  EXPECT_EQ(xdfxst2("TLIB", "PRICES", -1, "VIEW    "), kHostNotFound);
  EXPECT_EQ(xdfxst2("TLIB", "PRICES", -1, "NOSUCH  "), kHostUnknownType);
  EXPECT_EQ(xdfxst2("NOLIB", "PRICES", -1, "DATA"), kHostNotAssigned);
  XDMEMBER* m = nullptr;
  int n = 0;
  // ALL lists the members of every type, ordered by name: ENVS, PRICES, SCRATCH. Names come back
  // in upper case though the files are in lower case, and types are padded to eight characters.
  ASSERT_EQ(xdname2("TLIB", "ALL", &m, &n), 0);
  ASSERT_EQ(n, 3);
  EXPECT_STREQ(m[0].name, "ENVS");
  EXPECT_STREQ(m[0].memtype, "CATALOG ");
  EXPECT_STREQ(m[1].name, "PRICES");
  EXPECT_STREQ(m[2].memtype, "UTILITY ");
  // The array belongs to the caller and is released before m is reused; the next xdname2
  // overwrites the pointer and the first list could no longer be freed.
  xdnamcl(m);
  ASSERT_EQ(xdname2("TLIB", "CATALOG ", &m, &n), 0);
  EXPECT_EQ(n, 1);
  xdnamcl(m);
  // The type is part of a member's identity. PRICES exists as DATA but not as CATALOG, so there is
  // nothing to rename.
  EXPECT_EQ(xdren2("TLIB", "PRICES", -1, "ENVS", -1, "CATALOG "), kHostNotFound);
  EXPECT_EQ(xdren2("TLIB", "PRICES", -1, "QUOTES", -1, "DATA"), 0);
  EXPECT_TRUE(std::filesystem::exists(path("quotes.qor7bdat")));
  // An armed fault is used up by one host call. The failed rename leaves QUOTES under its old
  // name, which the deletes below depend on.
  fail_next(Fault::Rename);
  EXPECT_EQ(xdren2("TLIB", "QUOTES", -1, "PRICES", -1, "DATA"), kHostIoError);
  fail_next(Fault::Delete);
  EXPECT_EQ(xddel2("TLIB", "QUOTES", -1, "DATA"), kHostIoError);
  EXPECT_TRUE(std::filesystem::exists(path("quotes.qor7bdat")));
  // With the fault spent, the same delete now succeeds, and a repeat finds no member.
  EXPECT_EQ(xddel2("TLIB", "QUOTES", -1, "DATA"), 0);
  EXPECT_EQ(xddel2("TLIB", "QUOTES", -1, "DATA"), kHostNotFound);
}

TEST_F(Members, UtilityMembers) {
  XCREQ req{};
  // The libref and type fill their eight bytes exactly, with no terminator, whereas the member
  // name is a pointer with its own length. Work1 in mixed case becomes work1 in the file name.
  std::memcpy(req.libref, "TLIB    ", 8);
  req.member = "Work1";
  req.member_len = 5;
  std::memcpy(req.member_type, "PUTILITY", 8);
  req.mode = kXcInput | 0x2000000;
  XCFILE* f = nullptr;
  // Opening for input does not create a missing member; the output open that follows does.
  EXPECT_EQ(xcopen(&req, &f), kHostNotFound);
  req.mode = kXcOutput | 0x2000000;
  ASSERT_EQ(xcopen(&req, &f), 0);
  EXPECT_EQ(xcwrite(f, "abcdef", 6), 0);
  // Positions count from byte 0, so XY replaces "cd" and "abcdef" becomes "abXYef". The length
  // stays six, because the write ends before the end of the member.
  EXPECT_EQ(xcpoint(f, 2), 0);
  EXPECT_EQ(xcwrite(f, "XY", 2), 0);
  EXPECT_EQ(xcclose(f), 0);
  EXPECT_TRUE(std::filesystem::exists(path("work1.qor7bput")));
  req.mode = kXcInput;
  ASSERT_EQ(xcopen(&req, &f), 0);
  char buf[8] = {};
  long got = 0;
  // Eight bytes are asked for and six exist. The short read still returns 0 with got = 6; kHostEnd
  // comes only from the next read, when nothing is left.
  EXPECT_EQ(xcread(f, buf, 8, &got), 0);
  EXPECT_EQ(std::string(buf, got), "abXYef");
  EXPECT_EQ(xcread(f, buf, 8, &got), kHostEnd);
  EXPECT_EQ(xcwrite(f, "z", 1), kHostNotOpen);
  EXPECT_EQ(xcclose(f), 0);
  // Writing a member anew leaves a hard link of the old file (a saved copy) as it was.
  std::filesystem::create_hard_link(path("work1.qor7bput"), path("saved.keep"));
  req.mode = kXcOutput | 0x2000000;
  ASSERT_EQ(xcopen(&req, &f), 0);
  EXPECT_EQ(xcwrite(f, "new", 3), 0);
  EXPECT_EQ(xcclose(f), 0);
  // (each file's bytes, then its checksum trailer)
  auto head = [&](const char* name, std::size_t n) {
    // The files are read directly, since saved.keep is not a member. Cutting to n bytes drops the
    // trailer before the comparison.
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {}).substr(0, n);
  };
  // Had the output open truncated the old file in place, both names would now show "new".
  EXPECT_EQ(head("saved.keep", 6), "abXYef");
  EXPECT_EQ(head("work1.qor7bput", 3), "new");
  // DATA is a valid type for the member routines above, but xcopen refuses it.
  std::memcpy(req.member_type, "DATA    ", 8);
  EXPECT_EQ(xcopen(&req, &f), kHostUnknownType);
  std::memcpy(req.member_type, "UTILITY ", 8);
  // Another type means another file: this test has not written a UTILITY member named Work1, yet
  // opening it for update succeeds once the fault is spent.
  req.mode = kXcUpdate;
  fail_next(Fault::Open);
  EXPECT_EQ(xcopen(&req, &f), kHostOpenRefused);
  ASSERT_EQ(xcopen(&req, &f), 0);
  fail_next(Fault::Write);
  EXPECT_EQ(xcwrite(f, "a", 1), kHostIoError);
  (void)xcclose(f);
}

TEST_F(Members, FilerefsAndRecords) {
  // Eight blanks and a terminator: xxrasgn writes the name it makes up back into this buffer, so
  // it must be writable and hold a full fileref.
  char ref[9] = "        ";
  std::string file = path("notes.txt");
  ASSERT_EQ(xxrasgn(ref, file.c_str(), -1), 0);
  EXPECT_EQ(std::string(ref, 3), "#LN") << "the host names a blank fileref";
  // A fileref can be assigned before its file exists; the existence check and the input open then
  // report the missing file.
  EXPECT_EQ(xxrexsp(ref), kHostNotFound);
  XXFILE* f = nullptr;
  EXPECT_EQ(xxropen(ref, kXxInput, 80, &f), kHostNotFound);
  // The record length of 5 cuts "first record" to "first", and "two" is written as it is. A length
  // of -1 takes the text up to its terminator.
  ASSERT_EQ(xxropen(ref, kXxOutput, 5, &f), 0);
  EXPECT_EQ(xxrwrite(f, "first record", -1), 0);
  EXPECT_EQ(xxrwrite(f, "two", 3), 0);
  EXPECT_EQ(xxclose(f), 0);
  EXPECT_EQ(xxrexsp(ref), 0);
  ASSERT_EQ(xxropen(ref, kXxInput, 80, &f), 0);
  char rec[80];
  int len = 0;
  EXPECT_EQ(xxrread(f, rec, sizeof rec, &len), 0);
  EXPECT_STREQ(rec, "first") << "records are cut to the record length when written";
  EXPECT_EQ(xxrread(f, rec, sizeof rec, &len), 0);
  EXPECT_EQ(len, 3);
  EXPECT_EQ(xxrread(f, rec, sizeof rec, &len), kHostEnd);
  (void)xxclose(f);
  char phys[1024];
  EXPECT_EQ(xxrinfo(ref, kXxPhysicalName, phys, sizeof phys), 0);
  EXPECT_EQ(std::string(phys), file);
  char named[9] = "MYREF   ";
  // Two filerefs now lead to one file, so deleting it through MYREF also makes the check through
  // ref fail.
  ASSERT_EQ(xxrasgn(named, file.c_str(), -1), 0);
  fail_next(Fault::Delete);
  EXPECT_EQ(xxrdele(named), kHostIoError);
  EXPECT_EQ(xxrdele("myref"), 0);
  EXPECT_EQ(xxrexsp(ref), kHostNotFound);
  // Deleting the file did not release the fileref; it is still assigned and can be released
  // exactly once.
  EXPECT_EQ(xxrdasg(named), 0);
  EXPECT_EQ(xxrdasg(named), kHostNotAssigned);
  EXPECT_EQ(xxrdasg(ref), 0);
}

TEST_F(Members, DirectoryServices) {
  std::string sub = path("sub");
  EXPECT_EQ(xxmkdir(sub.c_str(), -1, "DISK"), 0);
  EXPECT_EQ(xxmkdir(sub.c_str(), -1, "DISK"), kHostExists);
  // Only the last level of a path is created, so a missing parent is an error.
  EXPECT_EQ(xxmkdir(path("no/such").c_str(), -1, nullptr), kHostNotFound);
  // The files are created as b, then a, so the expected order shows that the listing is sorted by
  // name.
  touch("sub/b.txt");
  touch("sub/a.txt");
  char ref[9] = "        ";
  ASSERT_EQ(xxrasgn(ref, sub.c_str(), -1), 0);
  XXDIR* d = nullptr;
  ASSERT_EQ(xxrdopn(ref, &d), 0);
  std::vector<std::string> names;
  char name[256];
  int len = 0;
  while (xxdnext(d, name, sizeof name, &len) == 0) names.push_back(name);
  xxdclos(d);
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt"}));
  (void)xxrdasg(ref);  // cleanup
  std::string from = path("sub/a.txt"), to = path("sub/c.txt");
  // The failed rename must leave a.txt in place, or the retry would have nothing to move.
  fail_next(Fault::Rename);
  EXPECT_EQ(xxrenam(from.c_str(), -1, to.c_str(), -1), kHostIoError);
  EXPECT_EQ(xxrenam(from.c_str(), -1, to.c_str(), -1), 0);
  EXPECT_EQ(wxremov(sub.c_str()), kHostIoError) << "a directory with files is not removed";
}

TEST_F(Members, OwnedDirectories) {
  std::filesystem::create_directories(dir / "inner");
  std::filesystem::create_directory_symlink("/tmp", dir / "link");
  struct Case {
    std::string path;
    bool owned;
  };
  // Ownership follows where a path leads, not how it is spelled. "inner/../.." climbs to the
  // parent of dir, and "link" lies inside dir but points to /tmp, so both are refused. A path
  // under dir need not exist.
  const Case cases[] = {{dir.string(), true},
                        {path("inner"), true},
                        {path("missing/deeper"), true},
                        {path("inner/../.."), false},
                        {path("link"), false},
                        {"", false},
                        {"/", false},
                        {".", false},
                        {"/usr", false}};
  for (const auto& c : cases)
    EXPECT_EQ(is_owned_directory(c.path.c_str(), -1), c.owned) << "'" << c.path << "'";
}

// Reads one record of the file at path with the given record length and room.
struct ReadResult {
  // The code of the open if that fails, otherwise that of the read; -1 if the fileref could not be
  // assigned.
  int rc;
  std::string record;
  bool cut;
};
ReadResult read_one(const std::string& file, int lrecl, int room) {
  char ref[9] = "        ";
  if (xxrasgn(ref, file.c_str(), -1) != 0) return {-1, "", false};
  XXFILE* f = nullptr;
  int rc = xxropen(ref, kXxInput, lrecl, &f);
  ReadResult r{rc, "", false};
  if (rc == 0) {
    std::vector<char> buf(static_cast<std::size_t>(room));
    int len = 0;
    r.rc = xxrread(f, buf.data(), room, &len);
    r.record.assign(buf.data(), static_cast<std::size_t>(len));
    // The cut flag belongs to the open file, so it is fetched before the close.
    r.cut = xxrcut(f) == 1;
    (void)xxclose(f);
  }
  (void)xxrdasg(ref);  // cleanup
  return r;
}

TEST_F(Members, RecordReadsAreBoundedAndErrorsAreErrors) {
  touch("long.txt", std::string(100000, 'a') + "\nnext\n");
  touch("crlf.txt", "abc\r\n");
  std::filesystem::create_directory(path("folder"));
  struct Case {
    std::string file;
    // The room includes the terminator: 101 leaves 100 characters. A record length of 0 sets no
    // limit of its own, so there only the room cuts.
    int lrecl, room;
    int rc;
    std::size_t length;
    bool cut;
  } cases[] = {
      {path("long.txt"), 100000, 100001, 0, 100000, false},  // longer than 64K, whole
      {path("long.txt"), 10, 100001, 0, 10, true},           // LRECL cuts, and says so
      {path("long.txt"), 0, 101, 0, 100, true},              // the room cuts too
      {path("crlf.txt"), 3, 10, 0, 3, false},                // the CR is no part of it
      {"/dev/zero", 10, 11, kHostLineTooLong, 0, false},     // no line end: no endless read
      {path("folder"), 80, 81, kHostOpenRefused, 0, false},  // a directory is no record file
  };
  for (const Case& c : cases) {
    ReadResult r = read_one(c.file, c.lrecl, c.room);
    EXPECT_EQ(r.rc, c.rc) << c.file << " " << c.lrecl;
    EXPECT_EQ(r.record.size(), c.length) << c.file << " " << c.lrecl;
    EXPECT_EQ(r.cut, c.cut) << c.file << " " << c.lrecl;
  }
}

}  // namespace
}  // namespace qor
