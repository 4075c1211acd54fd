// Catalog entries on SQLite: listing, replace in one transaction, copy, delete, the failure
// hooks, and a writer killed in the middle of replacing an entry.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/library.h"
#include "library_fixture.h"

namespace qor {
namespace {

using platform::library::Fault;
using platform::library::fail_next;

// Exercises catalogs, each one SQLite file in TLIB's directory, through the xl calls: a handle
// from xlopen gives access to members (xlmopen, read or write, xlmclos) and to listings (xldopen,
// xldread, xldclos), and xlbatch groups the changes made on it. Tests seed data with put_entry and
// check it with get_entry; each opens and closes a handle of its own, so a check sees what reached
// the file and not the state of a handle in use. Some tests damage or build the file directly, or
// kill a writer process, and then return to the same two helpers.
int put_entry(const char* cat, const char* name, const char* type, const std::string& payload,
              const char* desc = "d") {
  XLHANDLE* h = nullptr;
  int rc = xlopen("TLIB", cat, -1, kXlUpdate, &h);
  if (rc) return rc;
  XLMEMBER* m = nullptr;
  rc = xlmopen(h, name, -1, type, kXlOutput, desc, &m);
  if (rc == 0) {
    rc = xlmwrite(m, payload.data(), static_cast<long>(payload.size()));
    // The member is closed on either path, with 1 in place of 0 after a failed write. The close's
    // code is taken over only while rc is 0, so the first failure is the one reported.
    if (int closed = xlmclos(m, rc == 0 ? 0 : 1); rc == 0) rc = closed;
  }
  xlclose(h);
  return rc;
}

// Failures come back as marker texts, so one string comparison tells a missing catalog, an
// unreadable entry and a payload apart. An entry that exists but is refused on opening, for
// instance as damaged, also gives "<no entry>".
std::string get_entry(const char* cat, const char* name, const char* type) {
  XLHANDLE* h = nullptr;
  if (xlopen("TLIB", cat, -1, kXlInput, &h) != 0) return "<no catalog>";
  XLMEMBER* m = nullptr;
  std::string out = "<no entry>";
  if (xlmopen(h, name, -1, type, kXlInput, nullptr, &m) == 0) {
    long size = 0;
    EXPECT_EQ(xlminfo(m, kXlmSize, &size, nullptr, 0), 0);
    out.assign(static_cast<std::size_t>(size), 0);
    long got = 0;
    // An entry of size 0 skips the read and comes back as an empty string, distinct from "<no
    // entry>".
    if (size) {
      EXPECT_EQ(xlmread(m, out.data(), size, &got), 0);
    }
    (void)xlmclos(m, 0);
  }
  xlclose(h);
  return out;
}

using Catalogs = LibraryFixture;

// Entries go in as B, A, C and must be listed in name order. ALLNM lists across types, and a type
// without entries still opens and simply ends at once. Types work with or without blank padding.
TEST_F(Catalogs, EntriesAreListedByType) {
  ASSERT_EQ(put_entry("envs", "B", "RISK13", "b"), 0);
  ASSERT_EQ(put_entry("envs", "A", "RISK13", "a"), 0);
  // A description of 300 characters, longer than the 256 a listing may return.
  ASSERT_EQ(put_entry("envs", "C", "SLIST", "c", std::string(300, 'x').c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(path("envs.qor7bcat")));
  XLHANDLE* h = nullptr;
  // The libref in lower case and the catalog in upper case must still reach envs.qor7bcat.
  ASSERT_EQ(xlopen("tlib", "ENVS", -1, kXlInput, &h), 0);
  struct Case {
    const char* type;
    std::vector<std::string> names;
  };
  const Case cases[] = {{"RISK13  ", {"A", "B"}}, {"ALLNM   ", {"A", "B", "C"}},
                        {"SLIST", {"C"}}, {"NONE", {}}};
  for (const auto& c : cases) {
    XLDIR* d = nullptr;
    ASSERT_EQ(xldopen(h, c.type, &d), 0);
    std::vector<std::string> names;
    XLENTRY e;
    while (xldread(d, &e) == 0) {
      names.push_back(e.name);
      EXPECT_LE(std::string(e.description).size(), 256u);
    }
    // The loop stops on any non-zero code, so this further read checks that the code at the end is
    // kHostEnd and that it stays so.
    EXPECT_EQ(xldread(d, &e), kHostEnd);
    xldclos(d);
    EXPECT_EQ(names, c.names) << c.type;
  }
  xlclose(h);
}

TEST_F(Catalogs, WritingReplacesAndKeepsCreatedTime) {
  ASSERT_EQ(put_entry("c", "E", "T", "first"), 0);
  XLHANDLE* h = nullptr;
  ASSERT_EQ(xlopen("TLIB", "c", -1, kXlUpdate, &h), 0);
  XLDIR* d = nullptr;
  XLENTRY before, after;
  EXPECT_EQ(xldopen(h, "T", &d), 0);
  EXPECT_EQ(xldread(d, &before), 0);
  xldclos(d);
  XLMEMBER* m = nullptr;
  ASSERT_EQ(xlmopen(h, "E", -1, "T", kXlOutput, nullptr, &m), 0);  // keeps the description
  ASSERT_EQ(xlmwrite(m, "second!", 7), 0);
  ASSERT_EQ(xlmclos(m, 0), 0);
  EXPECT_EQ(xldopen(h, "T", &d), 0);
  EXPECT_EQ(xldread(d, &after), 0);
  xldclos(d);
  xlclose(h);
  EXPECT_EQ(get_entry("c", "E", "T"), "second!");
  EXPECT_EQ(after.created, before.created);
  // Equal times pass too, since both writes can fall within one tick of the clock.
  EXPECT_GE(after.modified, before.modified);
  EXPECT_STREQ(after.description, "d");
  EXPECT_EQ(after.size, 7);
}

TEST_F(Catalogs, FindDeleteCopyAndDiscard) {
  ASSERT_EQ(put_entry("c", "E", "T", "payload"), 0);
  XLHANDLE* h = nullptr;
  ASSERT_EQ(xlopen("TLIB", "c", -1, kXlUpdate, &h), 0);
  // Stored as E and T, found as e and t: lookup ignores case.
  EXPECT_EQ(xlmfind(h, "e", -1, "t"), 0);
  EXPECT_EQ(xlmcopy(h, "E", -1, "T", h, "F", -1, 0), 0);
  // F exists since the line before, so a plain copy is refused and kXlmReplace is needed to
  // overwrite it.
  EXPECT_EQ(xlmcopy(h, "E", -1, "T", h, "F", -1, 0), kHostExists);
  EXPECT_EQ(xlmcopy(h, "E", -1, "T", h, "F", -1, kXlmReplace), 0);
  XLMEMBER* m = nullptr;
  ASSERT_EQ(xlmopen(h, "F", -1, "T", kXlOutput, "x", &m), 0);
  ASSERT_EQ(xlmwrite(m, "dropped", 7), 0);
  // The discarded close throws "dropped" away. F keeps the "payload" copied from E, which the end
  // of the test confirms after E itself has been deleted, so the copy does not depend on its
  // source.
  ASSERT_EQ(xlmclos(m, kXlmDiscard), 0);
  EXPECT_EQ(xlmdel(h, "E", -1, "T"), 0);
  EXPECT_EQ(xlmdel(h, "E", -1, "T"), kHostNotFound);
  EXPECT_EQ(xlmfind(h, "E", -1, "T"), kHostNotFound);
  // A malformed name gets a code of its own and is not reported as a missing entry.
  EXPECT_EQ(xlmopen(h, "bad name!", -1, "T", kXlInput, nullptr, &m), kHostBadName);
  xlclose(h);
  EXPECT_EQ(get_entry("c", "F", "T"), "payload");
}

TEST_F(Catalogs, InputOpensDoNotWrite) {
  XLHANDLE* h = nullptr;
  // An input open of an absent catalog fails and does not create it; the update open inside
  // put_entry is what creates one.
  EXPECT_EQ(xlopen("TLIB", "missing", -1, kXlInput, &h), kHostNotFound);
  EXPECT_EQ(xlopen("NOLIB", "c", -1, kXlUpdate, &h), kHostNotAssigned);
  ASSERT_EQ(put_entry("c", "E", "T", "p"), 0);
  ASSERT_EQ(xlopen("TLIB", "c", -1, kXlInput, &h), 0);
  XLMEMBER* m = nullptr;
  // Catalog and entry both exist here, so kHostNotOpen is due to the handle's input mode alone.
  EXPECT_EQ(xlmopen(h, "E", -1, "T", kXlOutput, "d", &m), kHostNotOpen);
  EXPECT_EQ(xlmdel(h, "E", -1, "T"), kHostNotOpen);
  xlclose(h);
}

TEST_F(Catalogs, FailedOperationsLeaveTheOldEntry) {
  ASSERT_EQ(put_entry("c", "E", "T", "old"), 0);
  struct Case {
    const char* what;
    Fault fault;
  };
  const Case cases[] = {{"open", Fault::Open}, {"write", Fault::Write}};
  for (const auto& c : cases) {
    // put_entry has to use up the fault, because get_entry opens the same catalog right after it
    // and must succeed.
    fail_next(c.fault);
    EXPECT_NE(put_entry("c", "E", "T", "new"), 0) << c.what;
    EXPECT_EQ(get_entry("c", "E", "T"), "old") << c.what;
  }
  XLHANDLE* h = nullptr;
  ASSERT_EQ(xlopen("TLIB", "c", -1, kXlUpdate, &h), 0);
  fail_next(Fault::Delete);
  // The entry exists, so this code stems from the armed fault; a missing entry would give
  // kHostNotFound.
  EXPECT_EQ(xlmdel(h, "E", -1, "T"), kHostIoError);
  xlclose(h);
  EXPECT_EQ(get_entry("c", "E", "T"), "old");
}

// A child process replaces the entry and is held by the pause hook in the middle of the write. The
// parent learns of this through a pipe, kills the child and reads the catalog again. The journal
// the child leaves behind holds what is needed to restore the old pages, so the half-written
// replacement must vanish completely.
TEST_F(Catalogs, WriterKilledMidWriteLeavesTheOldEntry) {
  // The old entry and a replacement large enough that SQLite spills pages into the database
  // file before the commit.
  std::string old_payload(64 * 1024, 'o');
  // Steps of 7 modulo 256 (0, 7, 14 and so on) pass through every byte value, zero included, so
  // the comparison at the end also covers binary content.
  for (std::size_t i = 0; i < old_payload.size(); ++i) old_payload[i] = static_cast<char>(i * 7);
  ASSERT_EQ(put_entry("env", "STATE", "SLIST", old_payload), 0);
  auto size_before = std::filesystem::file_size(path("env.qor7bcat"));
  int pipefd[2];
  ASSERT_EQ(::pipe(pipefd), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipefd[0]);
    int fd = pipefd[1];
    // The hook is set after the fork, so it exists in the child alone. Its one byte tells the
    // parent that the write is under way; this orders the two processes without any sleep.
    platform::library::set_write_pause(true, [fd] {
      char c = 'p';
      (void)!::write(fd, &c, 1);
    });
    put_entry("env", "STATE", "SLIST", std::string(16 * 1024 * 1024, 'n'));
    ::_exit(0);  // not reached: the parent kills the child during the pause
  }
  ::close(pipefd[1]);
  char c = 0;
  // The parent has closed its own write end, so if the child ends early this read returns 0 and
  // the test fails here instead of hanging.
  ASSERT_EQ(::read(pipefd[0], &c, 1), 1) << "the child reached the pause inside the write";
  ::close(pipefd[0]);
  // Looked at before the catalog is opened again, because recovery does away with the journal.
  EXPECT_TRUE(std::filesystem::exists(path("env.qor7bcat-journal")))
      << "the transaction was open when the writer died";
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  // Growth beyond the committed size shows that pages of the unfinished transaction are in the
  // file. Without it, the read below could pass with nothing to roll back.
  EXPECT_GT(std::filesystem::file_size(path("env.qor7bcat")), size_before)
      << "the dead writer had already written pages into the catalog file";
  EXPECT_EQ(get_entry("env", "STATE", "SLIST"), old_payload);
  // The catalog stays writable after the recovery.
  ASSERT_EQ(put_entry("env", "STATE", "SLIST", "after"), 0);
  EXPECT_EQ(get_entry("env", "STATE", "SLIST"), "after");
}

TEST_F(Catalogs, DamagedCatalogsAreRefusedWithoutBeingWritten) {
  // Entries spread over many pages, so that cutting the file loses some of them.
  for (char c = 'A'; c <= 'H'; ++c)
    ASSERT_EQ(put_entry("cut", std::string(1, c).c_str(), "SLIST", std::string(20000, c)), 0);
  auto full = std::filesystem::file_size(path("cut.qor7bcat"));
  // Half the file keeps the SQLite header at its front but loses pages, while junk has no such
  // header at all: one is an incomplete database, the other is not a database.
  std::filesystem::resize_file(path("cut.qor7bcat"), full / 2);
  touch("junk.qor7bcat", std::string(4096, 'j'));
  struct Case {
    const char* catalog;
    int mode;
  } cases[] = {{"cut", kXlUpdate}, {"cut", kXlInput}, {"junk", kXlUpdate}, {"junk", kXlInput}};
  for (const Case& c : cases) {
    auto before = std::filesystem::file_size(path(std::string(c.catalog) + ".qor7bcat"));
    XLHANDLE* h = nullptr;
    // The open itself must refuse, in both modes, leaving the handle null and the file at its
    // size.
    EXPECT_EQ(xlopen("TLIB", c.catalog, -1, c.mode, &h), kHostDamaged) << c.catalog;
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(std::filesystem::file_size(path(std::string(c.catalog) + ".qor7bcat")), before);
  }
  EXPECT_NE(put_entry("cut", "I", "SLIST", "more"), 0);
  // Refusal covers the whole catalog: even A, the first entry written, gives "<no catalog>" and
  // not "<no entry>".
  EXPECT_EQ(get_entry("cut", "A", "SLIST"), "<no catalog>");
}

// Damage inside an entry (which the file's structure check does not see) is refused by the
// entry's checksum; an entry that another entry's damage leaves alone still reads.
TEST_F(Catalogs, DamagedEntriesAreRefusedByTheirChecksum) {
  // Replacement and original have the same length (63 'P' plus "p" is 64 bytes, "options" and
  // "optionz" are 7 each), so nothing in the file moves and its structure stays valid.
  const std::string payload(64, 'P');
  struct Case {
    const char* what;
    const char* catalog;
    std::string find, replace;
  } cases[] = {{"a payload byte", "dmg1", payload, std::string(63, 'P') + "p"},
               {"the description", "dmg2", "options", "optionz"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each catalog is written once, so the bytes found are the entry's only copy.
    ASSERT_EQ(put_entry(c.catalog, "OPTIONS", "SLIST", payload, "options"), 0);
    ASSERT_EQ(put_entry(c.catalog, "OTHER", "SLIST", std::string(64, 'Q'), "other"), 0);
    std::string file = path(std::string(c.catalog) + ".qor7bcat"), bytes;
    {
      std::ifstream in(file, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The search is case-sensitive, so "options" finds the description and passes over the entry
    // name OPTIONS.
    auto at = bytes.find(c.find);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, c.replace.size(), c.replace);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    XLHANDLE* h = nullptr;
    // Unlike a cut file, this catalog still opens; the damage is reported when the entry itself is
    // opened or copied.
    ASSERT_EQ(xlopen("TLIB", c.catalog, -1, kXlInput, &h), 0);
    XLMEMBER* m = nullptr;
    EXPECT_EQ(xlmopen(h, "OPTIONS", -1, "SLIST", kXlInput, nullptr, &m), kHostDamaged);
    EXPECT_EQ(m, nullptr);
    // The copy reports the damage as well, so a bad entry is not passed on under a new name.
    EXPECT_EQ(xlmcopy(h, "OPTIONS", -1, "SLIST", h, "COPY", -1, 0), kHostDamaged);
    xlclose(h);
    EXPECT_EQ(get_entry(c.catalog, "OTHER", "SLIST"), std::string(64, 'Q'));
  }
}

// A catalog written before entries had checksums opens and reads as it is; once opened for
// update it gains the column, its old entries still read and new ones carry checksums.
TEST_F(Catalogs, CatalogsWithoutChecksumsStillOpen) {
  // Builds the old layout by hand: the table has no checksum column, and the blob x'616263' is the
  // text "abc".
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path("old.qor7bcat").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE entries(name TEXT NOT NULL, type TEXT NOT NULL,"
                         " description TEXT NOT NULL, created REAL NOT NULL, modified REAL NOT "
                         "NULL, payload BLOB NOT NULL, PRIMARY KEY(name, type));"
                         "INSERT INTO entries VALUES('A', 'SLIST', 'd', 1, 1, x'616263');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  EXPECT_EQ(get_entry("old", "A", "SLIST"), "abc");
  ASSERT_EQ(put_entry("old", "B", "SLIST", "def"), 0);
  EXPECT_EQ(get_entry("old", "A", "SLIST"), "abc");
  EXPECT_EQ(get_entry("old", "B", "SLIST"), "def");
  // Reads the table directly, since the payloads alone do not show which entries carry a checksum.
  // A was never rewritten and stays NULL, so B is the one name expected.
  ASSERT_EQ(sqlite3_open(path("old.qor7bcat").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM entries WHERE checksum IS NOT NULL", -1, &q, nullptr);
  std::vector<std::string> summed;
  while (sqlite3_step(q) == SQLITE_ROW)
    summed.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
  sqlite3_finalize(q);
  sqlite3_close(db);
  EXPECT_EQ(summed, std::vector<std::string>{"B"});
}

// Writes and deletions in a batch are stored together at the commit, or not at all.
TEST_F(Catalogs, ABatchStoresItsWritesAndDeletionsTogetherOrNone) {
  ASSERT_EQ(put_entry("batch", "OLD", "RISK13", "old"), 0);
  // Rollback has to come first: it leaves OLD present and NEW absent, the state the commit round
  // also starts from. In the reverse order OLD would already be gone and the second xlmdel would
  // fail.
  for (int op : {kXlBatchRollback, kXlBatchCommit}) {
    SCOPED_TRACE(op);
    XLHANDLE* h = nullptr;
    ASSERT_EQ(xlopen("TLIB", "batch", -1, kXlUpdate, &h), 0);
    ASSERT_EQ(xlbatch(h, kXlBatchBegin), 0);
    EXPECT_NE(xlbatch(h, kXlBatchBegin), 0);  // batches do not nest
    XLMEMBER* m = nullptr;
    ASSERT_EQ(xlmopen(h, "NEW", -1, "RISK13", kXlOutput, "d", &m), 0);
    ASSERT_EQ(xlmwrite(m, "new", 3), 0);
    // Inside a batch a successful close is not final: in the rollback round NEW must be missing
    // afterwards.
    ASSERT_EQ(xlmclos(m, 0), 0);
    ASSERT_EQ(xlmdel(h, "OLD", -1, "RISK13"), 0);
    EXPECT_EQ(xlbatch(h, op), 0);
    xlclose(h);
    bool committed = op == kXlBatchCommit;
    EXPECT_EQ(get_entry("batch", "NEW", "RISK13"), committed ? "new" : "<no entry>");
    EXPECT_EQ(get_entry("batch", "OLD", "RISK13"), committed ? "<no entry>" : "old");
  }
  // A handle closed inside a batch stores nothing of it.
  XLHANDLE* h = nullptr;
  ASSERT_EQ(xlopen("TLIB", "batch", -1, kXlUpdate, &h), 0);
  ASSERT_EQ(xlbatch(h, kXlBatchBegin), 0);
  ASSERT_EQ(xlmdel(h, "NEW", -1, "RISK13"), 0);
  // Closed with neither commit nor rollback, so the deletion of NEW must be dropped.
  xlclose(h);
  EXPECT_EQ(get_entry("batch", "NEW", "RISK13"), "new");
}

// A snapshot reads the catalog as it was when taken, while another handle replaces and deletes
// entries under it; it writes nothing; after its end the handle reads the catalog as it is.
TEST_F(Catalogs, ASnapshotReadsOneMomentWhateverIsWrittenMeanwhile) {
  ASSERT_EQ(put_entry("snap", "V1", "SLIST", "one"), 0);
  ASSERT_EQ(put_entry("snap", "T", "RISK13", "type"), 0);
  // The update round matters for the refusals below: on that handle they are due to the snapshot,
  // not to the open mode.
  for (int mode : {kXlInput, kXlUpdate}) {
    SCOPED_TRACE(mode);
    XLHANDLE* reader = nullptr;
    ASSERT_EQ(xlopen("TLIB", "snap", -1, mode, &reader), 0);
    ASSERT_EQ(xlbatch(reader, kXlBatchRead), 0);
    EXPECT_NE(xlbatch(reader, kXlBatchRead), 0);  // snapshots do not nest
    // Another process's save: its variable list under a new name, the old one deleted.
    XLHANDLE* writer = nullptr;
    ASSERT_EQ(xlopen("TLIB", "snap", -1, kXlUpdate, &writer), 0);
    ASSERT_EQ(xlbatch(writer, kXlBatchBegin), 0);
    XLMEMBER* m = nullptr;
    ASSERT_EQ(xlmopen(writer, "V2", -1, "SLIST", kXlOutput, "d", &m), 0);
    ASSERT_EQ(xlmwrite(m, "two", 3), 0);
    ASSERT_EQ(xlmclos(m, 0), 0);
    ASSERT_EQ(xlmdel(writer, "V1", -1, "SLIST"), 0);
    ASSERT_EQ(xlbatch(writer, kXlBatchCommit), 0);  // the snapshot holds no lock
    xlclose(writer);

    XLDIR* dir = nullptr;
    // The listing is opened only after the writer's commit, so finding V1 and not V2 shows that it
    // comes from the snapshot.
    ASSERT_EQ(xldopen(reader, "SLIST", &dir), 0);
    XLENTRY e{};
    std::vector<std::string> listed;
    while (xldread(dir, &e) == 0) listed.emplace_back(e.name);
    xldclos(dir);
    EXPECT_EQ(listed, std::vector<std::string>{"V1"});
    ASSERT_EQ(xlmopen(reader, "V1", -1, "SLIST", kXlInput, nullptr, &m), 0);
    char text[8] = {};
    long got = 0;
    EXPECT_EQ(xlmread(m, text, sizeof text, &got), 0);
    (void)xlmclos(m, 0);
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(got)), "one");
    EXPECT_NE(xlmdel(reader, "T", -1, "RISK13"), 0);
    // Holds unless both the open and the close succeed, so the refusal may come at either step.
    // The close runs only when the open gave a member.
    EXPECT_NE(xlmopen(reader, "W", -1, "SLIST", kXlOutput, "d", &m) == 0 && xlmclos(m, 0) == 0,
              true);
    // For a snapshot the commit just ends it, and the lookups after it see the writer's result: V1
    // gone, V2 there.
    ASSERT_EQ(xlbatch(reader, kXlBatchCommit), 0);
    EXPECT_EQ(xlmfind(reader, "V1", -1, "SLIST"), kHostNotFound);
    EXPECT_EQ(xlmfind(reader, "V2", -1, "SLIST"), 0);
    xlclose(reader);
    // T is still there, so the delete tried under the snapshot had no effect, even after the
    // commit.
    EXPECT_EQ(get_entry("snap", "T", "RISK13"), "type");
    // The next round starts from one entry V1 again.
    ASSERT_EQ(put_entry("snap", "V1", "SLIST", "one"), 0);
    XLHANDLE* h = nullptr;
    ASSERT_EQ(xlopen("TLIB", "snap", -1, kXlUpdate, &h), 0);
    ASSERT_EQ(xlmdel(h, "V2", -1, "SLIST"), 0);
    xlclose(h);
  }
}

}  // namespace
}  // namespace qor
