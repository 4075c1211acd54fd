// Members that a damaged disk or a hostile hand made: bad or repeated variable names and
// observation counts that overflow are refused as damaged, a member without variables reads
// as the valid member it is, and the temporary files of killed writers are removed.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "data_test_util.h"
#include "platform/data/dataset_file.h"

namespace qor::testing {
namespace {

using platform::data::Column;
using platform::data::Header;

// The bytes of a member with the given header, and rows of zeros for its observations (at
// most `rows_written` of them).
std::string member_bytes(Header h, std::int64_t rows_written) {
  h.row_length = platform::data::layout_columns(&h.columns);
  std::vector<unsigned char> b = platform::data::encode_header(h);
  std::string s(b.begin(), b.end());
  s.append(static_cast<std::size_t>(rows_written * h.row_length), '\0');
  return s;
}

Column number(const std::string& name) {
  Column c;
  c.name = name;
  return c;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

int open_status(const std::string& member) {
  int rc = 0;
  XODS* h = open_member("T", member, kXoModeInput, &rc);
  if (h) (void)xoclose(h, 0);
  return rc;
}

TEST(DamagedMembers, BadNamesAndOverflowingCountsAreDamage) {
  TempLibrary lib;
  struct Case {
    const char* member;
    std::vector<std::string> names;
    std::int64_t observations;
    int rc;
  } cases[] = {
      {"good", {"a", "b"}, 2, 0},
      {"quote", {"a\"b"}, 1, kXoDamaged},
      {"nul", {std::string("a\0b", 3)}, 1, kXoDamaged},
      {"blank", {"a b"}, 1, kXoDamaged},
      {"digit", {"1a"}, 1, kXoDamaged},
      {"twice", {"x", "y", "X"}, 1, kXoDamaged},
      // 8 bytes * 2^61 wraps to 0: the count fits the file only by overflow.
      {"wraps", {"a"}, std::int64_t{1} << 61, kXoDamaged},
      {"huge", {"a"}, INT64_MAX, kXoDamaged},
  };
  for (const Case& c : cases) {
    Header h;
    for (const std::string& n : c.names) h.columns.push_back(number(n));
    h.observations = c.observations;
    write_file(lib.path(c.member), member_bytes(h, c.rc == 0 ? c.observations : 1));
    EXPECT_EQ(open_status(c.member), c.rc) << c.member;
  }
}

// A member written now carries the checksum of its rows: one changed byte of a row is damage,
// rows replaced, added and removed in place keep the checksum whole, and a member written
// before checksums (no mark) is read as it is.
TEST(DamagedMembers, AChangedValueIsRefusedAndUpdatesKeepTheChecksum) {
  using platform::data::DataFile;
  TempLibrary lib;
  std::string path = lib.path("sums");
  auto row_of = [](double a, double b) {
    std::string r(16, '\0');
    std::memcpy(r.data(), &a, 8);
    std::memcpy(r.data() + 8, &b, 8);
    return r;
  };
  {
    std::unique_ptr<DataFile> out;
    ASSERT_EQ(DataFile::create(path, &out), 0);
    out->header().columns = {number("A"), number("B")};
    for (int i = 0; i < 5; ++i)
      ASSERT_EQ(out->append(reinterpret_cast<const unsigned char*>(row_of(i, 2.0 * i).data())), 0);
    ASSERT_EQ(out->commit(), 0);
  }
  std::unique_ptr<DataFile> f;
  ASSERT_EQ(DataFile::open(path, DataFile::Mode::kInput, &f), 0);
  EXPECT_TRUE(f->header().has_checksum);
  f.reset();
  {
    std::unique_ptr<DataFile> update;
    ASSERT_EQ(DataFile::open(path, DataFile::Mode::kUpdate, &update), 0);
    ASSERT_EQ(update->replace(1, reinterpret_cast<const unsigned char*>(row_of(7, 8).data())), 0);
    ASSERT_EQ(update->append(reinterpret_cast<const unsigned char*>(row_of(9, 9).data())), 0);
    ASSERT_EQ(update->remove(0), 0);
    ASSERT_EQ(update->commit(), 0);
  }
  ASSERT_EQ(DataFile::open(path, DataFile::Mode::kInput, &f), 0);
  EXPECT_EQ(f->header().observations, 5);
  int status = 0;
  const unsigned char* first = f->row_at(0, &status);
  ASSERT_NE(first, nullptr);
  double a = 0;
  std::memcpy(&a, first, 8);
  EXPECT_EQ(a, 7);
  std::int64_t rows_at = f->header().header_length;
  f.reset();
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string changed = bytes;
  changed[static_cast<std::size_t>(rows_at) + 3 * 16 + 9] ^= 0x40;  // a number of row 4
  write_file(path, changed);
  EXPECT_EQ(DataFile::open(path, DataFile::Mode::kInput, &f), kXoDamaged);
  EXPECT_EQ(DataFile::open(path, DataFile::Mode::kUpdate, &f), kXoDamaged);
  // Without the mark the same bytes are those of a member written before checksums.
  std::memset(changed.data() + 322, 0, 12);
  write_file(path, changed);
  EXPECT_EQ(DataFile::open(path, DataFile::Mode::kInput, &f), 0);
}

// A member larger than one read buffer is opened for input without a read of all its rows:
// its checksum is summed as the rows are read, so a reader that reaches the end of a changed
// member, in order or by jumping to the last row, gets the damage there and never the end of
// the data; an intact one reads to its end, and an update open still refuses the changed one.
TEST(DamagedMembers, ALargeMemberIsCheckedAsItIsRead) {
  using platform::data::DataFile;
  TempLibrary lib;
  const std::string path = lib.path("large");
  constexpr std::int64_t kRows = 200000;  // 3.2 MB of rows
  {
    std::unique_ptr<DataFile> out;
    ASSERT_EQ(DataFile::create(path, &out), 0);
    out->header().columns = {number("A"), number("B")};
    for (std::int64_t i = 0; i < kRows; ++i) {
      const double row[2] = {static_cast<double>(i), 0.5 * static_cast<double>(i)};
      ASSERT_EQ(out->append(reinterpret_cast<const unsigned char*>(row)), 0);
    }
    ASSERT_EQ(out->commit(), 0);
  }
  std::string intact;
  {
    std::ifstream in(path, std::ios::binary);
    intact.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::unique_ptr<DataFile> f;
  ASSERT_EQ(DataFile::open(path, DataFile::Mode::kInput, &f), 0);
  const std::int64_t rows_at = f->header().header_length;
  f.reset();
  std::string changed = intact;
  changed[static_cast<std::size_t>(rows_at + 123457 * 16 + 3)] ^= 0x10;

  // The status a reader ends with: row by row from the first, or straight to the last row.
  auto read_to_end = [&](bool jump) {
    std::unique_ptr<DataFile> in;
    int rc = DataFile::open(path, DataFile::Mode::kInput, &in);
    if (rc != 0) return rc;
    int status = 0;
    for (std::int64_t i = jump ? kRows - 1 : 0; i <= kRows; ++i)
      if (!in->row_at(i, &status)) return status;
    return 0;
  };
  struct Case {
    const char* name;
    const std::string* bytes;
    bool jump;
    int rc;
  } cases[] = {
      {"intact, in order", &intact, false, kXoEndOfData},
      {"intact, to the last row", &intact, true, kXoEndOfData},
      {"changed, in order", &changed, false, kXoDamaged},
      {"changed, to the last row", &changed, true, kXoDamaged},
  };
  for (const Case& c : cases) {
    write_file(path, *c.bytes);
    EXPECT_EQ(read_to_end(c.jump), c.rc) << c.name;
  }
  write_file(path, changed);
  EXPECT_EQ(DataFile::open(path, DataFile::Mode::kUpdate, &f), kXoDamaged);
}

TEST(DamagedMembers, AMemberWithoutVariablesIsReadAndWritten) {
  TempLibrary lib;
  Header h;
  h.observations = 3;
  write_file(lib.path("novars"), member_bytes(h, 0));
  XODS* in = open_member("T", "novars", kXoModeInput);
  ASSERT_NE(in, nullptr);
  int rows = 0, rc = 0;
  while (rows < 10 && (rc = xoget(in)) == 0) ++rows;  // bounded: it used to spin
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(rc, kXoEndOfData);
  (void)xoclose(in, 0);

  XODS* out = open_member("T", "copy", kXoModeOutput);
  ASSERT_NE(out, nullptr);
  XVPUT* list = nullptr;
  ASSERT_EQ(xvputi(out, 0, &list), 0);
  ASSERT_EQ(xvpute(list), 0);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(xyvput(list, kXyvputAdd), 0);
  xvputt(list);
  ASSERT_EQ(xoclose(out, 0), 0);
  XODS* back = open_member("T", "copy", kXoModeInput);
  ASSERT_NE(back, nullptr);
  std::int64_t nobs = 0;
  EXPECT_EQ(xoinfo(back, kXoInfoObservations, &nobs), 0);
  EXPECT_EQ(nobs, 2);
  (void)xoclose(back, 0);

  // Empty rows take no room, so their count has a bound of its own.
  h.observations = platform::data::kMaxEmptyRows + 1;
  write_file(lib.path("endless"), member_bytes(h, 0));
  EXPECT_EQ(open_status("endless"), kXoDamaged);
}

// Leaves a temporary file of member `d` behind, as a writer killed mid-write does.
void kill_a_writer(const std::string& member) {
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    XODS* h = open_member("T", member, kXoModeOutput);
    XVPUT* list = nullptr;
    XVDESC d;
    double x = 1;
    EXPECT_EQ(xvnamei(&d, "x", 1, kXoNumeric, 8), 0);
    if (xvputi(h, 1, &list) != 0 || xvputd(list, &d, &x) != 0) ::_exit(1);
    xvpute(list);
    for (int i = 0; i < 300000; ++i)
      if (xyvput(list, kXyvputAdd) != 0) ::_exit(1);
    ::raise(SIGKILL);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
}

std::vector<std::string> temporary_files(const std::string& dir) {
  std::vector<std::string> out;
  for (auto& e : std::filesystem::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    if (n.find(".tmp-") != std::string::npos) out.push_back(n);
  }
  return out;
}

TEST(DamagedMembers, TemporaryFilesOfKilledWritersAreRemoved) {
  TempLibrary lib;
  const std::vector<TestColumn> cols = {{"x"}};
  ASSERT_EQ(write_test_dataset("T", "d", cols, {{{1}, {}}}), 0);
  kill_a_writer("d");
  kill_a_writer("e");
  ASSERT_EQ(temporary_files(lib.dir()).size(), 2u);

  // The next write of d removes d's, and only d's.
  ASSERT_EQ(write_test_dataset("T", "d", cols, {{{2}, {}}}), 0);
  EXPECT_EQ(temporary_files(lib.dir()).size(), 1u);

  // Assigning the library removes every dead writer's file and no live one.
  XODS* live = open_member("T", "f", kXoModeOutput);
  ASSERT_NE(live, nullptr);
  ASSERT_EQ(temporary_files(lib.dir()).size(), 2u);
  ASSERT_EQ(platform::assign_libref("T2", lib.dir()), 0);
  EXPECT_EQ(temporary_files(lib.dir()).size(), 1u);
  (void)xoclose(live, 1);
  EXPECT_TRUE(temporary_files(lib.dir()).empty());
  platform::clear_libref("T2");
}

}  // namespace
}  // namespace qor::testing
