// Access rights: the check of one request against SECCODE (everybody, group and owner bits,
// the guest flag, the cache), the modes, setting and reporting rights from lists, and the
// SECURITIES sublist saved through a catalog entry and read back, under the installation's
// key words.
#include <gtest/gtest.h>

#include <string>

#include "envstore/access_rights.h"
#include "envstore/list_access.h"
#include "envstore/owner_scrambler.h"
#include "host/missing.h"
#include "platform/kernel/options_store.h"
#include "tests/unit/envstore/store_fixture.h"

namespace qor {
namespace {

using testing::block;
using testing::capture_listing;
using testing::capture_log;
using testing::environment_of;
using testing::Lists;
using testing::load_entry;
using testing::message_ids;
using testing::save_entry;
using testing::Session;
using testing::TempLibrary;

// Each request is a bit of its own, so check_cache can keep three requests in one number: the
// plain bit says the request was decided, and the same bit shifted left by 3 says it was granted.
constexpr int R = kAccessRead, W = kAccessWrite, X = kAccessExecute;

// The code 0x200 marks a block as protected. Below it sit the owner's read, write and run bits
// 0x100, 0x80 and 0x40, the group's 0x20, 0x10 and 0x08, and everybody's 4, 2 and 1. A request is
// granted as soon as one class the user belongs to grants it. With 0x280, alice in risk gets
// nothing from the group bits but may write through 0x80. A guest is served by the everybody bits
// alone.
TEST(AccessRights, OneRequestIsDecidedByTheBitsOfWhoAsks) {
  struct Case {
    const char* what;
    int seccode;
    const char* user;
    const char* user_group;
    bool guest;
    int request;
    int granted;
  } cases[] = {
      // The block is owned by alice of group risk.
      {"no codes set grants all", 0x000, "zed", "other", false, W, 1},
      {"0x1FF without codes set", 0x1FF, "zed", "", true, X, 1},
      {"codes set alone: owner", 0x200, "alice", "risk", false, R, 0},
      {"codes set alone: others", 0x200, "zed", "other", false, W, 0},
      {"read for all: read", 0x204, "zed", "other", false, R, 1},
      {"read for all: write", 0x204, "zed", "other", false, W, 0},
      {"run for all", 0x201, "zed", "", false, X, 1},
      {"everybody bits reach guests", 0x204, "zed", "", true, R, 1},
      {"owner reads", 0x300, "alice", "other", false, R, 1},
      {"owner name ignores case", 0x300, "ALICE", "other", false, R, 1},
      {"owner may not write", 0x300, "alice", "other", false, W, 0},
      {"guest owner", 0x300, "alice", "other", true, R, 0},
      {"stranger with owner bits", 0x3C0, "bob", "other", false, R, 0},
      {"group writes, owner denied", 0x210, "bob", "risk", false, W, 1},
      {"group name ignores case", 0x210, "bob", "RISK", false, W, 1},
      {"owner outside the group", 0x210, "alice", "other", false, W, 0},
      {"guest in the group", 0x220, "bob", "risk", true, R, 0},
      {"owner in group, group denies, owner grants", 0x280, "alice", "risk", false, W, 1},
      {"owner in group, both deny", 0x220, "alice", "risk", false, W, 0},
      {"empty session group matches no group", 0x208, "bob", "", false, X, 0},
  };
  // Session and block are built anew for each row. A block remembers its answers, so one shared
  // between rows could answer for the user of an earlier row.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Session s(c.user, c.user_group);
    s->guest = c.guest;
    RSKSEC sec = block("alice", "risk", c.seccode);
    EXPECT_EQ(rsssec(s.get(), &sec, c.request, nullptr, "X", 1, 18, kSecCheckBlock), c.granted);
  }
}

// An empty name equals another empty name, so a plain comparison would make a nameless session the
// owner and a group member of a nameless block. The checker has to treat empty as no match on both
// sides.
TEST(AccessRights, AnEmptyGroupOrOwnerIdentifiesNobody) {
  Session s("", "");
  // 0x3F8 is 0x200 plus the owner bits 0x1C0 and the group bits 0x38. The everybody bits are zero,
  // so a grant here could come only from matching empty names.
  RSKSEC sec = block("", "", 0x3F8);  // owner and group bits only
  for (int request : {R, W, X})
    EXPECT_EQ(get_access_right(s.get(), &sec, request, nullptr, "", 0, 18), 0);
}

// A decided request is answered without looking at seccode again, so whoever changes the code must
// go through rsssecd, which also empties the cache. Assigning seccode directly leaves the old
// answers in force.
TEST(AccessRights, DecidedRequestsAreAnsweredFromTheCacheUntilTheCodeIsSet) {
  Session s("zed", "other");
  RSKSEC sec = block("alice", "risk", 0x204);
  EXPECT_EQ(rsssec(s.get(), &sec, W, nullptr, "X", 1, 18, kSecCheckBlock), 0);
  EXPECT_EQ(sec.check_cache, W);  // decided, not granted
  // 0x206 adds the everybody write bit 2, which would grant zed the write. The call below still
  // answers 0, because the denial was stored while the code was 0x204.
  sec.seccode = 0x206;            // changed behind the cache's back
  EXPECT_EQ(rsssec(s.get(), &sec, W, nullptr, "X", 1, 18, kSecCheckBlock), 0);
  // The code is already 0x206, so only the emptied cache makes a difference: the next request is
  // decided from the bits and granted.
  EXPECT_EQ(rsssecd(s.get(), &sec, 0x206), 0);
  EXPECT_EQ(sec.check_cache, 0);
  EXPECT_EQ(rsssec(s.get(), &sec, W, nullptr, "X", 1, 18, kSecCheckBlock), 1);
  // A grant by the group bits is cached with its answer.
  Session member("bob", "risk");
  // bob is not the owner, and 0x210 grants nothing but write to the group, so this grant can come
  // only from the match on risk.
  RSKSEC grouped = block("alice", "risk", 0x210);
  EXPECT_EQ(get_access_right(member.get(), &grouped, W, nullptr, "X", 1, 18), 1);
  EXPECT_EQ(grouped.check_cache, W | W << 3);
  // 0x200 grants nobody anything, so the 1 that follows is the stored answer and not a new
  // decision.
  grouped.seccode = 0x200;
  EXPECT_EQ(get_access_right(member.get(), &grouped, W, nullptr, "X", 1, 18), 1);
}

// The two modes that check both grant only if both grant, and the first denial decides. With
// environment 0x200 and block 0x3FF, the block-first mode gets a yes from the block and is then
// denied by the environment. Modes 0 and 7 ask neither side and grant even where both codes are
// 0x200.
TEST(AccessRights, ModesCheckTheEnvironmentTheBlockOrBothInTheirOrder) {
  struct Case {
    int mode;
    int env_code;
    int block_code;
    int granted;
    // Tells an answer given by the block from one given before it was reached. In
    // environment-first mode with both codes 0x200 the result is 0 either way, and only the
    // block's untouched cache shows that checking stopped at the environment.
    bool block_asked;
  } cases[] = {
      {kSecCheckEnvironment, 0x200, 0x3FF, 0, false},
      {kSecCheckEnvironment, 0x3FF, 0x200, 1, false},
      {kSecCheckBlock, 0x200, 0x3FF, 1, true},
      {kSecCheckBlock, 0x3FF, 0x200, 0, true},
      {kSecCheckEnvFirst, 0x200, 0x200, 0, false},
      {kSecCheckEnvFirst, 0x3FF, 0x200, 0, true},
      {kSecCheckEnvFirst, 0x3FF, 0x3FF, 1, true},
      {kSecCheckBlockFirst, 0x200, 0x200, 0, true},
      {kSecCheckBlockFirst, 0x200, 0x3FF, 0, true},
      {kSecCheckBlockFirst, 0x3FF, 0x3FF, 1, true},
      {0, 0x200, 0x200, 1, false},
      {7, 0x200, 0x200, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " env " + std::to_string(c.env_code) +
                 " block " + std::to_string(c.block_code));
    Session s("zed", "other");
    RSKENV env{};
    env.security = block("alice", "risk", c.env_code);
    RSKSEC sec = block("alice", "risk", c.block_code);
    EXPECT_EQ(rsssec(s.get(), &sec, W, &env, "X", 1, 18, c.mode), c.granted);
    // Denials are cached, so the block's cache shows whether it was asked.
    if (c.block_code == 0x200) {
      EXPECT_EQ(sec.check_cache != 0, c.block_asked);
    }
  }
}

// The new code starts from 0x3FF and loses one bit for each item whose value is 0; the code the
// block had before plays no part. WRITE_SELF = 0 takes away 0x80 and EXEC_GROUP = 0 takes away
// 0x08, so 0x3FF becomes 0x377, while WRITE_GROUP = 2 keeps its bit. Even with everything off
// 0x200 remains, so the block is closed and not unprotected.
TEST(AccessRights, SettingRightsFromAListCountsMissingItemsAsGranted) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, double>> items;
    int seccode;
  } cases[] = {
      {"only READ_ALL = 0", {{"READ_ALL", 0}}, 0x3FB},
      {"no items", {}, 0x3FF},
      {"missing value counts as set", {{"READ_SELF", missing_value()}, {"EXEC_ALL", 0}}, 0x3FE},
      {"nonzero counts as set", {{"WRITE_SELF", 0}, {"WRITE_GROUP", 2}, {"EXEC_GROUP", 0}}, 0x377},
      {"everything off",
       {{"READ_SELF", 0},
        {"WRITE_SELF", 0},
        {"EXEC_SELF", 0},
        {"READ_GROUP", 0},
        {"WRITE_GROUP", 0},
        {"EXEC_GROUP", 0},
        {"READ_ALL", 0},
        {"WRITE_ALL", 0},
        {"EXEC_ALL", 0}},
       0x200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Session s("alice", "risk");
    Lists lists;
    SLIST* list = lists.make();
    for (const auto& [name, value] : c.items)
      EXPECT_EQ(slinsd(list, value, name, -1, kSlAppend), 0);
    RSKSEC sec = block("alice", "risk", 0x200);
    // Full cache bits and a cleared loaded flag stand for stale state. Setting rights must replace
    // both, or old answers would outlive the new code and the block would still count as not
    // loaded.
    sec.check_cache = 077;
    sec.loaded = 0;
    EXPECT_EQ(rsssecs(s.get(), &sec, nullptr, "X", 1, 18, 0, list), 0);
    EXPECT_EQ(sec.seccode, c.seccode);
    EXPECT_EQ(sec.loaded, 1);
    EXPECT_EQ(sec.check_cache, 0);
  }
}

// Changing rights takes either the owner's name or a granted write request; a refusal returns -1
// and leaves the code as it was.
TEST(AccessRights, OnlyTheOwnerOrAWriterMaySetRights) {
  Lists lists;
  SLIST* list = lists.make();
  EXPECT_EQ(slinsd(list, 0, "READ_ALL", -1, kSlAppend), 0);
  Session stranger("zed", "other");
  // 0x304 lets the owner and everybody read but nobody write, so zed, who is not the owner, has no
  // way to change it.
  RSKSEC readonly = block("alice", "risk", 0x304);
  EXPECT_EQ(rsssecs(stranger.get(), &readonly, nullptr, "X", 1, 18, 0, list), -1);
  EXPECT_EQ(readonly.seccode, 0x304);
  // 0x206 holds the everybody write bit 2, which is enough for zed to replace the whole code. The
  // block still belongs to alice afterwards.
  RSKSEC writable = block("alice", "risk", 0x206);
  EXPECT_EQ(rsssecs(stranger.get(), &writable, nullptr, "X", 1, 18, 0, list), 0);
  EXPECT_EQ(writable.seccode, 0x3FB);
  EXPECT_EQ(std::string(writable.owner, writable.owner_length), "alice");
  // The name differs in case and the session has no group, and 0x200 denies even the owner's
  // write. Being the owner is therefore enough by itself, so owners can't lock themselves out.
  Session owner("Alice", "");
  RSKSEC locked = block("alice", "risk", 0x200);
  EXPECT_EQ(rsssecs(owner.get(), &locked, nullptr, "X", 1, 18, 0, list), 0);
  EXPECT_EQ(locked.seccode, 0x3FB);
}

// Owner and group are filled in from the session only while the block has no owner; an owned block
// keeps its names. The default's code is not taken over: fresh ends with the 0x3F0 passed in, not
// with 0x3A4.
TEST(AccessRights, ABlockWithoutOwnerTakesTheSessionDefaults) {
  Session s("carol", "desk");
  s->default_security = block("carol", "desk", 0x3A4);
  RSKSEC fresh{};
  EXPECT_EQ(rsssecd(s.get(), &fresh, 0x3F0), 0);
  EXPECT_EQ(std::string(fresh.owner, fresh.owner_length), "carol");
  EXPECT_EQ(std::string(fresh.group, fresh.group_length), "desk");
  EXPECT_EQ(fresh.seccode, 0x3F0);
  EXPECT_EQ(fresh.loaded, 1);
  RSKSEC owned = block("dave", "ops", 0x200);
  EXPECT_EQ(rsssecd(s.get(), &owned, 0x204), 0);
  EXPECT_EQ(std::string(owned.owner, owned.owner_length), "dave");
  Lists lists;
  RSKSEC listed{};  // unprotected, no owner: setting from a list takes the defaults too
  EXPECT_EQ(rsssecs(s.get(), &listed, nullptr, "X", 1, 18, 0, lists.make()), 0);
  EXPECT_EQ(std::string(listed.owner, listed.owner_length), "carol");
  EXPECT_EQ(listed.seccode, 0x3FF);
}

// The nine bit items describe the block and are the same for every user. READ, WRITE, EXEC and
// CHANGE_SEC answer for the session that asks: bob reads through the group bit 0x20, gets neither
// write nor run, and as neither owner nor writer may not change rights.
TEST(AccessRights, ReportShowsCodeAndChecksAsItemsOrListingLines) {
  Session s("bob", "risk");
  RSKSEC sec = block("alice", "risk", 0x3A4);  // self rw-, group r--, all r--
  Lists lists;
  SLIST* list = lists.make();
  EXPECT_EQ(rssseca(s.get(), &sec, nullptr, "X", 1, 18, kSecCheckBlock, list), 0);
  struct Item {
    const char* name;
    double value;
  } expected[] = {{"READ_SELF", 1},   {"WRITE_SELF", 1}, {"EXEC_SELF", 0}, {"READ_GROUP", 1},
                  {"WRITE_GROUP", 0}, {"EXEC_GROUP", 0}, {"READ_ALL", 1},  {"WRITE_ALL", 0},
                  {"EXEC_ALL", 0},    {"READ", 1},       {"WRITE", 0},     {"EXEC", 0},
                  {"CHANGE_SEC", 0}};
  char text[40];
  int length = 0;
  ASSERT_EQ(slgnc(list, "OWNER", -1, text, sizeof text, &length), 0);
  EXPECT_EQ(std::string(text), "alice");
  ASSERT_EQ(slgnc(list, "GROUP", -1, text, sizeof text, &length), 0);
  EXPECT_EQ(std::string(text), "risk");
  for (const auto& e : expected) {
    // No expected value is -1, so an item that is not found can't pass for one that is 0.
    double v = -1;
    EXPECT_EQ(slgnd(list, e.name, -1, &v, -1), 0) << e.name;
    EXPECT_EQ(v, e.value) << e.name;
  }
  // Two names, nine bits and four answers make 15, so an extra item would be noticed too.
  EXPECT_EQ(slnitm(list), 15);
  // The owner may change rights though write is denied; an unprotected block shows 0x1FF.
  Session owner("alice", "");
  SLIST* owned = lists.make();
  rssseca(owner.get(), &sec, nullptr, "X", 1, 18, kSecCheckBlock, owned);
  double change = 0;
  EXPECT_EQ(slgnd(owned, "CHANGE_SEC", -1, &change, 0), 0);
  EXPECT_EQ(change, 1);
  RSKSEC open{};
  // With no list to fill, the report goes to the listing. The whole text is compared, which also
  // fixes that the four answers for the session are not printed there.
  std::string lines = capture_listing(
      [&] { rssseca(s.get(), &open, nullptr, "X", 1, 18, kSecCheckBlock, nullptr); });
  EXPECT_EQ(lines,
            "Owner         : \n"
            "Group         : \n"
            "Read by self  : Yes\n"
            "Write by self : Yes\n"
            "Run by self   : Yes\n"
            "Read by group : Yes\n"
            "Write by group: Yes\n"
            "Run by group  : Yes\n"
            "Read by all   : Yes\n"
            "Write by all  : Yes\n"
            "Run by all    : Yes\n");
  lines = capture_listing(
      [&] { rssseca(s.get(), &sec, nullptr, "X", 1, 18, kSecCheckBlock, nullptr); });
  EXPECT_NE(lines.find("Owner         : alice\n"), std::string::npos) << lines;
  // One search over three neighbouring lines checks their order as well as their values: in 0x3A4
  // the bit 0x40 is clear, 0x20 is set and 0x10 is clear.
  EXPECT_NE(lines.find("Run by self   : No\nRead by group : Yes\nWrite by group: No\n"),
            std::string::npos)
      << lines;
}

// ---- The saved SECURITIES sublist ----

class SavedRights : public ::testing::Test {
 protected:
  // The tests compare the complete list of messages, so one left over from an earlier test would
  // make them fail.
  void SetUp() override { platform::clear_message_events(); }
  // The key-word setting belongs to the process and not to the fixture. Left in place, the words
  // of one test would decide how the next one writes and reads its sublists.
  void TearDown() override { platform::set_option_variable(kSecurityKeysVariable, ""); }
  // A time grid's object list with the block's rights.
  SLIST* object_list(RSKSEC* sec) {
    SLIST* list = lists.make();
    EXPECT_EQ(slinsc(list, "TIMEGRID", -1, "OBJTYPE", -1, kSlAppend), 0);
    EXPECT_EQ(slinsc(list, "TG1", -1, "NAME", -1, kSlAppend), 0);
    // The rights are written into the object's own list, as one more item beside its name and
    // version, so they travel with the object into its catalog entry.
    EXPECT_EQ(rsssecg(sec, list, lists.pool), 0);
    EXPECT_EQ(slinsc(list, "V9      ", 8, "VERSION", -1, kSlAppend), 0);
    return list;
  }
  Lists lists;
  TempLibrary lib;
};

// The sublist holds the names and the code in scrambled form, and both the list in memory and the
// one loaded from the catalog entry must lead back to the same block.
TEST_F(SavedRights, RoundTripThroughAListAndACatalogEntry) {
  RSKSEC sec = block("alice", "risk", 0x3A4);
  SLIST* list = object_list(&sec);
  SLIST* securities = nullptr;
  ASSERT_EQ(rsogetl(list, "SECURITIES", -1, &securities, ""), 0);
  ASSERT_EQ(slnitm(securities), 3);
  char owner[64];
  int owner_length = 0;
  ASSERT_EQ(slgnc(securities, "OWNER", -1, owner, sizeof owner, &owner_length), 0);
  // The full 32-character owner field is scrambled, blanks included: (32 + 5) / 3 * 4 is 48 in
  // whole numbers. The five letters alone would give 12 characters and so reveal how long the name
  // is.
  EXPECT_EQ(owner_length, 48);
  EXPECT_EQ(std::string(owner).find("alice"), std::string::npos);
  long saved = 0;
  ASSERT_EQ(slgni(securities, "SECCODE", -1, &saved, 0), 0);
  EXPECT_NE(saved, 0x3A4);
  EXPECT_EQ(slityp(securities, 3), kSlInteger);

  ASSERT_EQ(save_entry(lib, "ENV", "TG1", "RISK19  ", list), 0);
  SLIST* back = lists.make();
  ASSERT_EQ(load_entry(lib, "ENV", "TG1", "RISK19  ", back), 0);
  RSKSEC read{};
  // The block starts with a wrong code and a full cache, so the values checked below must come
  // from reading and not from what was there.
  read.seccode = 0x1FF;
  read.check_cache = 077;
  EXPECT_EQ(rsssecr(&read, back), 0);
  // The field is blank-filled to its 32 characters, 5 letters and 27 blanks, while owner_length
  // counts only the letters.
  EXPECT_EQ(std::string(read.owner, 32), std::string("alice") + std::string(27, ' '));
  EXPECT_EQ(read.owner_length, 5);
  EXPECT_EQ(std::string(read.group, read.group_length), "risk");
  EXPECT_EQ(read.seccode, 0x3A4);
  EXPECT_EQ(read.loaded, 1);
  EXPECT_EQ(read.check_cache, 0);
  EXPECT_TRUE(message_ids().empty());

  // Saving again empties the sublist instead of adding a second one.
  sec.seccode = 0x3FF;
  // The second save goes into the same list, which already holds a SECURITIES item.
  ASSERT_EQ(rsssecg(&sec, list, lists.pool), 0);
  EXPECT_EQ(slnitm(securities), 3);
  int count = 0;
  for (int i = 1; i <= slnitm(list); ++i) {
    char name[16];
    // Items are numbered from 1. slitmn gives the length of the name, 10 for SECURITIES, and the
    // comparison of the text is reached only when the length fits.
    count += slitmn(list, i, name, sizeof name) == 10 && std::string(name) == "SECURITIES";
  }
  EXPECT_EQ(count, 1);
}

// A block that is not marked loaded is first read from the entry of its object, and an
// environment's block from its INHERIT entry; from then on the copy in memory is used.
TEST_F(SavedRights, ABlockIsLoadedFromItsEntryBeforeItIsChecked) {
  RSKSEC saved = block("alice", "risk", 0x304);
  ASSERT_EQ(save_entry(lib, "ENV", "TG1", "RISK19  ", object_list(&saved)), 0);
  RSKSEC env_rights = block("alice", "risk", 0x3C0);
  SLIST* inherit = lists.make();
  ASSERT_EQ(rsssecg(&env_rights, inherit, lists.pool), 0);
  ASSERT_EQ(save_entry(lib, "ENV", "INHERIT", "RISK12  ", inherit), 0);
  RSKENV env = environment_of(lib, "ENV");
  Session s("zed", "other");
  RSKSEC sec{};  // not loaded yet
  // The zeroed block would grant everything if it were checked as it stands. The code 0x304
  // afterwards, and the denied write in the next check, show that the entry was read before the
  // decision.
  EXPECT_EQ(rsssec(s.get(), &sec, R, &env, "TG1", 3, 18, kSecCheckBlock), 1);
  EXPECT_EQ(sec.loaded, 1);
  EXPECT_EQ(sec.seccode, 0x304);
  EXPECT_EQ(rsssec(s.get(), &sec, W, &env, "TG1", 3, 18, kSecCheckBlock), 0);
  // The environment's own block comes from its INHERIT entry: only alice may read there.
  EXPECT_EQ(rsssec(s.get(), &sec, R, &env, "TG1", 3, 18, kSecCheckEnvFirst), 0);
  EXPECT_EQ(env.security.seccode, 0x3C0);
  // Answers are cached per block for the one session that uses it: alice starts afresh.
  Session alice("alice", "");
  // sec and env hold the answers given to zed, including the denied read, so alice needs an unused
  // pair. Both codes grant her the read through the owner bit 0x100.
  RSKENV fresh = environment_of(lib, "ENV");
  RSKSEC again{};
  EXPECT_EQ(rsssec(alice.get(), &again, R, &fresh, "TG1", 3, 18, kSecCheckBlockFirst), 1);
  // An entry that does not exist leaves the block unloaded, and unprotected.
  RSKSEC absent{};
  EXPECT_EQ(load_sec_info(&absent, &env, "NOSUCH", 6, 18), 1);
  EXPECT_EQ(absent.loaded, 0);
  EXPECT_EQ(rsssec(s.get(), &absent, W, &env, "NOSUCH", 6, 18, kSecCheckBlock), 1);
  RSKENV nowhere = environment_of(lib, "NOCAT");
  EXPECT_EQ(load_sec_info(&absent, &nowhere, "TG1", 3, 18), 1);
  EXPECT_EQ(load_sec_info(&absent, &env, "TG1", 3, 41), 1);  // no entry type for the kind
}

// Both the owner and the bit 0x200 are needed before anything is written. 0x304 lacks the owner
// here and 0x104 lacks the bit, so neither list gets a SECURITIES item, and reading such a list
// gives an unprotected block.
TEST_F(SavedRights, WithoutOwnerOrCodesNothingIsSavedAndEverythingIsGranted) {
  RSKSEC no_owner = block("", "risk", 0x304);
  RSKSEC no_codes = block("alice", "risk", 0x104);
  for (RSKSEC* sec : {&no_owner, &no_codes}) {
    SLIST* list = object_list(sec);
    EXPECT_EQ(slsrchn(list, "SECURITIES", -1), 0);
    // The block starts closed and owned, so reading has to wipe the old names and code and not
    // merely leave them alone.
    RSKSEC read = block("x", "y", 0x200);
    EXPECT_EQ(rsssecr(&read, list), 0);
    EXPECT_EQ(read.owner_length, 0);
    EXPECT_EQ(read.group_length, 0);
    EXPECT_EQ(std::string(read.owner, 32), std::string(32, ' '));
    EXPECT_EQ(read.seccode, 0);
    EXPECT_EQ(read.loaded, 1);
    Session s("zed", "");
    EXPECT_EQ(get_access_right(s.get(), &read, W, nullptr, "", 0, 18), 1);
  }
  // A SECURITIES item that is no sublist, or a sublist without its items, is not unprotected.
  SLIST* text = lists.make();
  EXPECT_EQ(slinsc(text, "x", 1, "SECURITIES", -1, kSlAppend), 0);
  SLIST* partial = lists.make();
  SLIST* items = lists.make();
  EXPECT_EQ(slinsl(partial, slid(items), "SECURITIES", -1, kSlAppend), 0);
  for (SLIST* list : {text, partial}) {
    // The loop compares the full list of messages, which would hold two after the second list if
    // the first one's were kept.
    platform::clear_message_events();
    RSKSEC read{};
    EXPECT_EQ(rsssecr(&read, list), 0);
    // Rights that are present but can't be read close the block, since the bit 0x200 alone grants
    // nobody anything. Only a list with no SECURITIES item at all counts as unprotected.
    EXPECT_EQ(read.seccode, kSecCodesSet);
    EXPECT_EQ(message_ids(), (std::vector<std::pair<int, int>>{{598, 3811}}));
  }
}

// The setting decides how rights are written and also how they are read, so changing it cuts off
// the lists saved before, until the old words are back.
TEST_F(SavedRights, KeyWordsComeFromTheInstallationSetting) {
  RSKSEC sec = block("alice", "risk", 0x3A4);
  SLIST* with_defaults = object_list(&sec);
  // The defaults given explicitly write the same sublist.
  platform::set_option_variable(kSecurityKeysVariable,
                                "65537 39706343, 5973665 0x25DDEE7 0x2D6A53C9");
  SLIST* explicit_defaults = object_list(&sec);
  char a[64], b[64];
  SLIST *sa = nullptr, *sb = nullptr;
  EXPECT_EQ(rsogetl(with_defaults, "SECURITIES", -1, &sa, ""), 0);
  EXPECT_EQ(rsogetl(explicit_defaults, "SECURITIES", -1, &sb, ""), 0);
  EXPECT_EQ(slgnc(sa, "OWNER", -1, a, sizeof a, nullptr), 0);
  EXPECT_EQ(slgnc(sb, "OWNER", -1, b, sizeof b, nullptr), 0);
  EXPECT_EQ(std::string(a), std::string(b));

  // Other key words (p = 5003, q = 7907) write another sublist, which reads back under them.
  const char* other = "65537 39558721 8430269 39558721 0x11223344";
  platform::set_option_variable(kSecurityKeysVariable, other);
  SLIST* with_other = object_list(&sec);
  RSKSEC read{};
  rsssecr(&read, with_other);
  EXPECT_EQ(read.seccode, 0x3A4);
  EXPECT_EQ(std::string(read.owner, read.owner_length), "alice");
  EXPECT_TRUE(message_ids().empty());

  // Lists saved under the defaults are unreadable under the other words: the object is
  // closed to everybody, its owner included.
  platform::clear_message_events();
  // read still holds alice and 0x3A4 from the list before. A failed read must clear them, or the
  // object would keep rights that its own list did not give.
  rsssecr(&read, with_defaults);
  EXPECT_EQ(message_ids(), (std::vector<std::pair<int, int>>{{598, 3811}}));
  EXPECT_EQ(read.seccode, kSecCodesSet);
  EXPECT_EQ(read.owner_length, 0);
  Session alice("alice", "risk");
  EXPECT_EQ(get_access_right(alice.get(), &read, R, nullptr, "", 0, 18), 0);
  // With the defaults in force again they read as saved.
  platform::set_option_variable(kSecurityKeysVariable, " ");
  rsssecr(&read, with_defaults);
  EXPECT_EQ(read.seccode, 0x3A4);
}

// A setting that fails any of the checks is not replaced by the defaults: saving returns 1 and
// adds no item, and reading closes the block.
TEST_F(SavedRights, AnInvalidSettingSavesNothingAndReadsNothing) {
  RSKSEC sec = block("alice", "risk", 0x3A4);
  SLIST* saved = object_list(&sec);
  // Each string breaks one rule. A group is three bytes, up to 16777215, and a modulus of 1000
  // can't tell that many values apart; 5973666 is one more than the exponent that undoes 65537;
  // 99999999999 is above 4294967295.
  const char* bad[] = {
      "1 2 3",                                         // too few words
      "65537 39706343 5973665 39706343 0x2D6A53C9 7",  // too many
      "65537 39706343 5973666 39706343 0",             // the pairs do not undo each other
      "65537 1000 5973665 39706343 0",                 // modulus too small for a group
      "65537 99999999999 5973665 39706343 0",          // not a 32-bit word
      "e 39706343 5973665 39706343 0",                 // not a number
  };
  for (const char* setting : bad) {
    SCOPED_TRACE(setting);
    platform::set_option_variable(kSecurityKeysVariable, setting);
    platform::clear_message_events();
    SLIST* list = lists.make();
    EXPECT_EQ(rsssecg(&sec, list, lists.pool), 1);
    EXPECT_EQ(slnitm(list), 0);
    EXPECT_EQ(message_ids(), (std::vector<std::pair<int, int>>{{598, 3810}}));
    RSKSEC read{};
    rsssecr(&read, saved);
    EXPECT_EQ(read.seccode, kSecCodesSet);
  }
}

// ---- The scrambler ----

TEST(OwnerScrambler, ModularPowerAndProductsStayExactIn64Bits) {
  EXPECT_EQ(zpowmod(4, 13, 497), 445u);
  EXPECT_EQ(zpowmod(7, 0, 13), 1u);
  // 0xFFFFFFFF leaves 4 when divided by 0xFFFFFFFB, so the answer is 4 * 4 = 16. The product
  // itself needs nearly 64 bits, and a 32-bit multiplication would lose its upper half.
  EXPECT_EQ(zmod4(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFBu), 16u);
  const SecurityKeys& k = kDefaultSecurityKeys;
  // 0xFFFFFF is the largest three-byte group. It lies below the modulus 39706343, which is what
  // lets every group come back unchanged.
  for (std::uint32_t v : {0u, 1u, 0xABCDEFu, 0xFFFFFFu})
    EXPECT_EQ(
        zscode(zscode(v, k.encode_exponent, k.encode_modulus), k.decode_exponent, k.decode_modulus),
        v);
}

TEST(OwnerScrambler, NamesOfEveryLengthComeBackAndShortFieldsAreRefused) {
  const SecurityKeys& k = kDefaultSecurityKeys;
  const std::string name = "a name of thirty-two characters.";
  for (int n : {0, 1, 2, 3, 4, 31, 32}) {
    SCOPED_TRACE(n);
    char out[64];
    int length = encrypt(name.data(), n, out, sizeof out, k);
    // One group of four characters for each three begun, and one group more: 0 gives 4, 1 and 3
    // give 8, 4 gives 12, and 31 and 32 both give 48. Callers must size their fields by this rule.
    ASSERT_EQ(length, (n + 5) / 3 * 4);
    // Four characters from the 94 between '!' and '~' have 94^4 = 78074896 combinations, enough
    // for any result below the default modulus 39706343.
    for (int i = 0; i < length; ++i) EXPECT_TRUE(out[i] >= '!' && out[i] <= '~');
    char back[40];
    ASSERT_EQ(decrypt(out, length, back, 32, k), n);
    EXPECT_EQ(std::string(back, n), name.substr(0, n));
    // For an empty name the field length would be -1, which is not a field that is one character
    // short.
    if (n) {
      EXPECT_EQ(decrypt(out, length, back, n - 1, k), -1);  // result too long
    }
    EXPECT_EQ(decrypt(out, length - 4, back, 32, k), -1);        // input too short
    EXPECT_EQ(encrypt(name.data(), n, out, length - 1, k), -1);  // output field too short
  }
  char out[48];
  ASSERT_EQ(encrypt(name.data(), 32, out, 48, k), 48);
  char back[32];
  // Picks another character of the permitted set, whatever stood there, so the refusal is due to
  // the changed content and not to a character out of range.
  out[20] = out[20] == '!' ? '"' : '!';
  EXPECT_EQ(decrypt(out, 48, back, 32, k), -1);  // a changed character is noticed
  out[20] = ' ';
  EXPECT_EQ(decrypt(out, 48, back, 32, k), -1);  // outside the character set
}

// A code read under the wrong mask is reported as a failure and not returned as some other code,
// which could open an object by chance. Even 0, where no bit is set, is told apart.
TEST(OwnerScrambler, SavedAccessCodesReadBackOnlyUnderTheirMask) {
  const SecurityKeys& k = kDefaultSecurityKeys;
  SecurityKeys other = k;
  other.seccode_mask = 0x11223344;
  for (int code : {0, 0x200, 0x204, 0x3A4, 0x3FF}) {
    int back = -1;
    long saved = encode_seccode(code, k);
    ASSERT_TRUE(decode_seccode(saved, k, &back));
    EXPECT_EQ(back, code);
    EXPECT_FALSE(decode_seccode(saved, other, &back));
  }
}

}  // namespace
}  // namespace qor
