// Portfolio-file objects: member names, define and redefine, free and print.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/rskcon.h"
#include "engine/portfolio_objects.h"
#include "run/portfolio/portfolio_print.h"
#include "../engine/engine_context.h"

namespace qor {
namespace {

// Checks how portfolio files are named, defined, redefined, freed and printed through the engine
// calls. This helper wraps a string as the name argument those calls take; it borrows the string's
// buffer without copying, so the string must outlive the head and stay unmodified. The fixture
// tests first define an entry with rsktdfd, then work on the record behind it or look the name up
// again with rsktdf.
NameHead head(const std::string& text) {
  return NameHead{0, static_cast<std::uint16_t>(text.size()), const_cast<char*>(text.data())};
}

// The suffix starts at the smaller of the name length and 28, so the info name fits in 32
// characters. A 30-character name keeps 28 of its own and gets length 32, while its data name
// stays at 30. At 40 the data name is cut to 32.
TEST(PortfolioMemberNames, InfoSuffixAppendedBelow29AndOverwritesAbove) {
  struct Case {
    int length;
    int data_length;
    int info_length;
    std::string info;  // without trailing blanks
  } cases[] = {
      {3, 3, 7, "ABCInfo"},
      {28, 28, 32, std::string(28, 'N') + "Info"},
      {29, 29, 32, std::string(28, 'N') + "Info"},
      {30, 30, 32, std::string(28, 'N') + "Info"},
      {32, 32, 32, std::string(28, 'N') + "Info"},
      {40, 32, 32, std::string(28, 'N') + "Info"},
  };
  for (const auto& c : cases) {
    std::string name = c.length == 3 ? "ABC" : std::string(c.length, 'N');
    char data[32], info[32];
    std::int16_t data_length = 0, info_length = 0;
    portfolio_member_names(name.data(), c.length, data, &data_length, info, &info_length);
    EXPECT_EQ(data_length, c.data_length) << c.length;
    EXPECT_EQ(info_length, c.info_length) << c.length;
    // All 32 bytes are compared because the buffers start uninitialized: a missing trailing blank
    // would show up here.
    std::string padded = c.info + std::string(32 - c.info.size(), ' ');
    EXPECT_EQ(std::string(info, 32), padded) << c.length;
    std::string data_expected = name.substr(0, 32);
    data_expected += std::string(32 - data_expected.size(), ' ');
    EXPECT_EQ(std::string(data, 32), data_expected) << c.length;
  }
}

class PortfolioObjects : public testing::EnvironmentTest {};

TEST_F(PortfolioObjects, RedefiningKeepsRecordAndCountsAndReplacesNamesAndPath) {
  std::string name = "Book", source = "Positions", path = "/data/books";
  NameHead n = head(name), s = head(source), p = head(path);
  RSKOBJF* entry = nullptr;
  ASSERT_EQ(rsktdfd(con, &entry, &n, &s, nullptr, &p, nullptr), 0);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(rsktdf(con, &n), entry);
  auto* file = static_cast<RSKTDF*>(entry->record);
  EXPECT_EQ(file->entry, entry);
  EXPECT_EQ(std::string(file->info_name, file->info_length), "BookInfo");
  EXPECT_EQ(std::string(file->path.text, file->path.length), path);
  // Nonzero marks, so that a redefinition which reset the record would be noticed.
  file->instruments = 5;
  file->types = 2;

  std::string empty;
  NameHead none = head(empty);
  RSKOBJF* again = nullptr;
  // Passing the existing entry last makes this a redefinition. The null source leaves the old
  // source name, whereas the empty but non-null path replaces the old one with length 0.
  ASSERT_EQ(rsktdfd(con, &again, &n, nullptr, nullptr, &none, entry), 0);
  EXPECT_EQ(again, entry);
  EXPECT_EQ(again->record, file);
  EXPECT_EQ(file->instruments, 5);
  EXPECT_EQ(file->types, 2);
  EXPECT_EQ(file->path.length, 0);
  EXPECT_EQ(std::string(file->source_name.text, file->source_name.length), source);

  rsktdff(con, file);
  // The record is read after being freed, which relies on rsktdff keeping it on the context's free
  // list.
  EXPECT_EQ(file->name.length, 0);
  EXPECT_EQ(con->free->portfolio_files, static_cast<void*>(file));
}

TEST_F(PortfolioObjects, PrintsTheDescriptionWithoutMembersAndRefusesBadModes) {
  std::string name = std::string(32, 'L'), path = "/somewhere";
  NameHead n = head(name), p = head(path);
  RSKOBJF* entry = nullptr;
  ASSERT_EQ(rsktdfd(con, &entry, &n, nullptr, nullptr, &p, nullptr), 0);
  auto* file = static_cast<RSKTDF*>(entry->record);
  std::string listing = testing::capture_listing([&] { EXPECT_EQ(rsktdfp(con, file, &n, 0, 0), 0); });
  EXPECT_NE(listing.find(std::string(28, 'L') + "Info"), std::string::npos) << listing;
  EXPECT_EQ(testing::count_message(598, 1032), 1);
  EXPECT_EQ(rsktdfp(con, file, &n, 7, 0), 1);
  // Still 1 because the count is not cleared in between: the refused mode 7 adds no second listing
  // message.
  EXPECT_EQ(testing::count_message(598, 1032), 1);
}

// A clash can involve either member. ABC has the info member ABCInfo, which is the second name's
// data member; the two P names differ only after character 28, so both give the same info name.
TEST_F(PortfolioObjects, NamesSharingAMemberInOneDirectoryAreRefused) {
  std::string empty, elsewhere = "/other/dir";
  NameHead here = head(empty), there = head(elsewhere);
  struct Case {
    std::string first, second;
    bool same_directory;
    bool refused;
  } cases[] = {
      {"ABC", "ABCInfo", true, true},
      {"XYZInfo", "XYZ", true, true},
      {std::string(28, 'P') + "AA", std::string(28, 'P') + "BB", true, true},
      {std::string(28, 'Q') + "AA", std::string(28, 'Q') + "BB", false, false},
      {"DEF", "DEFInfo", false, false},
  };
  // Definitions accumulate in one context, so each case uses its own letters to avoid clashing
  // with earlier ones.
  for (const auto& c : cases) {
    NameHead a = head(c.first), b = head(c.second);
    RSKOBJF* entry = nullptr;
    ASSERT_EQ(rsktdfd(con, &entry, &a, nullptr, nullptr, &here, nullptr), 0) << c.first;
    // Cleared after the first definition so that the count covers the second alone.
    platform::clear_message_events();
    RSKOBJF* second = nullptr;
    int rc = rsktdfd(con, &second, &b, nullptr, nullptr, c.same_directory ? &here : &there, nullptr);
    EXPECT_EQ(rc, c.refused ? 1 : 0) << c.second;
    EXPECT_EQ(testing::count_message(598, 1757), c.refused ? 1 : 0) << c.second;
    if (c.refused) {
      EXPECT_EQ(rsktdf(con, &b), nullptr) << c.second;
    }
  }
}

}  // namespace
}  // namespace qor
