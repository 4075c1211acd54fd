// Helpers of the data set store tests: a temporary library, opening members through the host
// routines, and writing a small data set of numeric and character columns.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/dataset.h"
#include "platform/library/librefs.h"

namespace qor::testing {

// Lowers the process's file size limit for the life of the object: a write past it fails (with
// EFBIG, its signal ignored meanwhile) as a write to a full disk does.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &old_), 0);
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit low = old_;
    low.rlim_cur = bytes;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  sighandler_t old_handler_ = SIG_DFL;
};

// A fresh directory assigned to a libref for the life of the object.
class TempLibrary {
 public:
  explicit TempLibrary(const std::string& libref = "T") : libref_(libref) {
    std::string base = std::filesystem::temp_directory_path().string() + "/qordata-XXXXXX";
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back(0);
    dir_ = ::mkdtemp(buf.data());
    EXPECT_EQ(platform::assign_libref(libref_, dir_), 0);
  }
  ~TempLibrary() {
    platform::clear_libref(libref_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& dir() const { return dir_; }
  const std::string& libref() const { return libref_; }
  std::string path(const std::string& member, const char* ext = "qor7bdat") const {
    return dir_ + "/" + member + "." + ext;
  }

 private:
  std::string libref_;
  std::string dir_;
};

inline XOOPENREQ open_request(const std::string& libref, const std::string& member,
                              unsigned mode, const char* memtype = "",
                              const std::string& label = "") {
  XOOPENREQ r;
  std::memset(&r, 0, sizeof r);
  std::memset(r.libref, ' ', sizeof r.libref);
  std::memcpy(r.libref, libref.data(), libref.size());
  std::memcpy(r.member, member.data(), member.size());
  r.member_length = static_cast<int>(member.size());
  std::memset(r.memtype, ' ', sizeof r.memtype);
  std::memcpy(r.memtype, memtype, std::strlen(memtype));
  std::memcpy(r.label, label.data(), label.size());
  r.label_length = static_cast<int>(label.size());
  r.mode = mode;
  return r;
}

inline XODS* open_member(const std::string& libref, const std::string& member, unsigned mode,
                         int* rc = nullptr, const std::string& label = "") {
  XOOPENREQ r = open_request(libref, member, mode, "", label);
  XODS* h = nullptr;
  int status = xoopen(&h, &r);
  if (rc) *rc = status;
  return status == 0 ? h : nullptr;
}

// A column of a test data set: name, numeric or character length, label, format.
struct TestColumn {
  TestColumn(std::string n, int length = 0, std::string l = "", std::string f = "", int w = 0,
             int d = 0)
      : name(std::move(n)), char_length(length), label(std::move(l)), format(std::move(f)),
        format_width(w), format_decimals(d) {}
  std::string name;
  int char_length;  // 0: numeric
  std::string label;
  std::string format;
  int format_width;
  int format_decimals;
};

// Writes rows (numbers as double, characters as text in a parallel vector) to a member.
struct TestRow {
  std::vector<double> numbers;      // in the order of the numeric columns
  std::vector<std::string> texts;   // in the order of the character columns
};

inline int write_test_dataset(const std::string& libref, const std::string& member,
                              const std::vector<TestColumn>& cols,
                              const std::vector<TestRow>& rows, const std::string& label = "") {
  int rc = 0;
  XODS* h = open_member(libref, member, kXoModeOutput, &rc, label);
  if (!h) return rc;
  XVPUT* list = nullptr;
  if ((rc = xvputi(h, static_cast<int>(cols.size()), &list)) != 0) {
    (void)xoclose(h, 1);
    return rc;
  }
  std::vector<double> nums(cols.size());
  std::vector<std::vector<char>> texts(cols.size());
  for (std::size_t i = 0; i < cols.size(); ++i) {
    const TestColumn& c = cols[i];
    XVDESC d;
    EXPECT_EQ(xvnamei(&d, c.name.c_str(), static_cast<int>(c.name.size()),
                      c.char_length ? kXoCharacter : kXoNumeric, c.char_length),
              0);
    std::memcpy(d.label, c.label.data(), c.label.size());
    d.label_length = static_cast<int>(c.label.size());
    std::memcpy(d.format, c.format.data(), c.format.size());
    d.format_length = static_cast<int>(c.format.size());
    d.format_width = c.format_width;
    d.format_decimals = c.format_decimals;
    texts[i].assign(static_cast<std::size_t>(c.char_length ? c.char_length : 1), ' ');
    void* value = c.char_length ? static_cast<void*>(texts[i].data()) : &nums[i];
    if ((rc = xvputd(list, &d, value)) != 0) {
      (void)xoclose(h, 1);
      return rc;
    }
  }
  xvpute(list);
  for (const TestRow& r : rows) {
    std::size_t n = 0, t = 0;
    for (std::size_t i = 0; i < cols.size(); ++i) {
      if (cols[i].char_length) {
        std::fill(texts[i].begin(), texts[i].end(), ' ');
        const std::string& s = r.texts[t++];
        std::memcpy(texts[i].data(), s.data(), std::min(s.size(), texts[i].size()));
      } else {
        nums[i] = r.numbers[n++];
      }
    }
    if ((rc = xyvput(list, kXyvputAdd)) != 0) {
      (void)xoclose(h, 1);
      return rc;
    }
  }
  xvputt(list);
  return xoclose(h, 0);
}

}  // namespace qor::testing
