// Anonymous utility members: nameless files in WORK, independent of each other, readable and
// writable, and gone once closed.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "host/library.h"
#include "platform/library/fault_hooks.h"
#include "platform/library/librefs.h"

namespace qor {
namespace {

// Opens anonymous members through xcopen and checks them from two sides: WORK must hold as many
// entries as before, and each handle must keep its own bytes and position. A second test covers
// two refused opens, one for the member type and one for an injected fault.
int entries_in_work() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(platform::work_directory())) {
    (void)e;
    ++n;
  }
  return n;
}

// Both copies take exactly eight bytes, so type must be blank-padded to that length, as "UTILITY "
// is.
XCREQ anonymous_request(const char* type) {
  XCREQ req{};
  std::memcpy(req.libref, "IGNORED ", 8);  // neither libref nor member is looked at
  std::memcpy(req.member_type, type, 8);
  req.mode = kXcAnonymous | 0x2000000 | kXcUpdate;
  return req;
}

TEST(AnonymousUtility, NamelessIndependentAndGoneWhenClosed) {
  int before = entries_in_work();
  XCREQ req = anonymous_request("UTILITY ");
  XCFILE *a = nullptr, *b = nullptr;
  ASSERT_EQ(xcopen(&req, &a), 0);
  ASSERT_EQ(xcopen(&req, &b), 0);
  EXPECT_EQ(entries_in_work(), before) << "no name is left in WORK";
  EXPECT_EQ(xcwrite(a, "first", 5), 0);
  EXPECT_EQ(xcwrite(b, "second", 6), 0);
  char buf[8] = {};
  long got = 0;
  // Back to the start before reading; the read asks for 8 bytes, gets the 5 that exist and still
  // returns 0.
  EXPECT_EQ(xcpoint(a, 0), 0);
  EXPECT_EQ(xcread(a, buf, 8, &got), 0);
  EXPECT_EQ(std::string(buf, got), "first");
  // Offsets count bytes from zero: 1 skips the 's', leaving 5 of the 6 bytes.
  EXPECT_EQ(xcpoint(b, 1), 0);
  EXPECT_EQ(xcread(b, buf, 8, &got), 0);
  EXPECT_EQ(std::string(buf, got), "econd");
  EXPECT_EQ(xcclose(a), 0);
  EXPECT_EQ(xcclose(b), 0);
  EXPECT_EQ(entries_in_work(), before);
}

TEST(AnonymousUtility, TypeIsCheckedAndRefusalsReported) {
  XCREQ req = anonymous_request("DATA    ");
  XCFILE* f = nullptr;
  EXPECT_EQ(xcopen(&req, &f), kHostUnknownType);
  req = anonymous_request("UTILITY ");
  // The type is valid this time, so the refusal has to come from the armed fault.
  platform::library::fail_next(platform::library::Fault::Open);
  EXPECT_EQ(xcopen(&req, &f), kHostOpenRefused);
  EXPECT_EQ(f, nullptr);
  platform::library::clear_faults();
}

}  // namespace
}  // namespace qor
