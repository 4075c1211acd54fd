// Metadata registration of cube outputs without a repository: names quoted in the queries, the
// registration flag that gates the notes, FIRST for the first call only, libraries without
// cubes left alone, the cube-registry check of a library, and the information-map keys.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/options.h"
#include "envstore/cube_metadata.h"
#include "results/generated_views.h"
#include "results/output_objects.h"
#include "tests/unit/envstore/store_fixture.h"

namespace qor {
namespace {

using namespace testing;

// An output record of a library (libref, directory).
RSKOUT output_of(const TempLibrary& lib) {
  RSKOUT out{};
  // The libref field is padded with blanks, not ended by a NUL, so CUBES is followed by blanks up
  // to the field's width.
  std::memset(out.libref, ' ', sizeof out.libref);
  std::memcpy(out.libref, lib.libref().data(), lib.libref().size());
  out.path.text = out.path.buffer;
  out.path.capacity = sizeof out.path.buffer;
  out.path.length = static_cast<std::uint16_t>(lib.dir().size());
  std::memcpy(out.path.buffer, lib.dir().data(), lib.dir().size());
  return out;
}

// The arguments of the notes logged since the last clear, one vector per message.
std::vector<std::vector<std::string>> notes(int number) {
  std::vector<std::vector<std::string>> out;
  for (const auto& e : platform::message_events())
    if (e.set == 598 && e.number == number) out.push_back(e.args);
  return out;
}

TEST(CubeMetadata, QueriesQuoteTheirNames) {
  struct Case {
    const char* name;
    const char* by_name;
    const char* by_directory;
  } cases[] = {
      {"SALES", "OBJNAME='SALES'", "ID='A0000001.SALES'"},
      {"O'Brien", "OBJNAME='O''Brien'", "ID='A0000001.O''Brien'"},
      {"x' OR OBJNAME<>'", "OBJNAME='x'' OR OBJNAME<>'''", "ID='A0000001.x'' OR OBJNAME<>'''"},
      {"", "OBJNAME=''", "ID='A0000001.'"},
  };
  // Each quote within a name is doubled, which keeps the whole name inside one literal. In the
  // third case the name's last quote becomes two and the closing one follows, hence three in a
  // row.
  for (const Case& c : cases) {
    EXPECT_EQ(repository_name_query(c.name), c.by_name);
    EXPECT_EQ(repository_directory_query(c.name), c.by_directory);
  }
}

TEST(CubeMetadata, RegistrationsAreNotedOnlyWhileTheFlagIsOn) {
  TempLibrary cubes("CUBES");
  TempLibrary plain("PLAIN");
  // The content is a mere x, so the members can be recognised only by their file extension.
  for (const char* member : {"sales", "risk"}) std::ofstream(cubes.path(member, "qor7bhcb")) << "x";
  StoreContext s;
  RSKCON* con = s.con;
  RSKOUT cubes_output = output_of(cubes), plain_output = output_of(plain);
  const std::string dir = cubes.dir();
  const int length = static_cast<int>(dir.size());

  platform::clear_message_events();
  EXPECT_EQ(rssrmbs(con, &cubes_output), 0);
  EXPECT_EQ(deleteReposRegister(con, "CUBES", 5), 0);
  EXPECT_TRUE(platform::message_events().empty());  // the flag is off

  set_cube_registration(con, true);
  EXPECT_TRUE(cube_registration(con));
  EXPECT_EQ(rssrmbs(con, &plain_output), 0);
  EXPECT_TRUE(platform::message_events().empty());  // no cube members: nothing to register
  // Two identical calls, so that the notes differ only in the first-call argument checked below.
  EXPECT_EQ(rssrmbs(con, &cubes_output), 0);
  EXPECT_EQ(rssrmbs(con, &cubes_output), 0);
  auto registered = notes(3290);
  ASSERT_EQ(registered.size(), 2u);
  // Names come out in upper case, qualified by the libref, each in its own quotes and in
  // alphabetical order, although sales was written first.
  EXPECT_EQ(registered[0][0], "'CUBES.RISK' 'CUBES.SALES'");
  EXPECT_EQ(registered[0][1], "'CUBES'");
  EXPECT_EQ(registered[0][2], "'" + dir + "'");
  // Still 1 although rssrmbs had run twice before: neither the call with the flag off nor the one
  // for the library without cubes uses up the first call.
  EXPECT_EQ(registered[0][3], "1");  // the first call of the run context
  EXPECT_EQ(registered[1][3], "0");

  EXPECT_EQ(deleteReposRegister(con, "O'Brien", 7), 0);
  // The blanks that pad the libref must not reach the query, which reads 'CUBES'.
  EXPECT_EQ(rssrmbd(con, &cubes_output), 0);
  EXPECT_EQ(notes(3294),
            (std::vector<std::vector<std::string>>{{"OBJNAME='O''Brien'"}, {"OBJNAME='CUBES'"}}));
  // Filled beforehand, so the empty string below proves that the call clears the name when it
  // finds nothing.
  char name[61] = "stale";
  EXPECT_EQ(isDirInGQTManager(con, dir.data(), length, name), 0);
  EXPECT_STREQ(name, "");

  set_cube_registration(con, false);
  EXPECT_FALSE(cube_registration(con));
}

TEST(CubeMetadata, TheFrontEndsFirstCallPassesTwo) {
  StoreContext s;
  s.con->mode = 1;
  set_cube_registration(s.con, true);
  platform::clear_message_events();
  // With mode 1 a call without an output record still logs its note and uses up the first call, so
  // the rssrmbt call after it passes 0.
  EXPECT_EQ(rssrmbs(s.con, nullptr), 0);
  EXPECT_EQ(rssrmbt(s.con, "CUBES   ", "SALES", 5), 0);
  EXPECT_EQ(notes(3297), (std::vector<std::vector<std::string>>{{"2"}}));
  EXPECT_EQ(notes(3291), (std::vector<std::vector<std::string>>{{"'CUBES.SALES'", "0"}}));
}

TEST(CubeMetadata, AnOverlongCubeNameIsRefused) {
  StoreContext s;
  set_cube_registration(s.con, true);
  platform::clear_message_events();
  std::string member(33, 'M');  // CUBES. and 33 characters make 39
  EXPECT_EQ(rssrmbt(s.con, "CUBES   ", member.data(), 33), 0);
  // CUBES. and 36 characters make 42, which is refused with a message, while the 39 above pass.
  member.assign(36, 'M');
  EXPECT_EQ(rssrmbt(s.con, "CUBES   ", member.data(), 36), 1);
  EXPECT_EQ(count_message(598, 3296), 1);
}

TEST(CubeMetadata, ALibraryHoldsACubeRegistryWhenItsRegistryHasARow) {
  struct Case {
    bool container;
    int registry_rows;  // -1: no MRRGSTRY
    int expected;
  } cases[] = {{true, 1, 1}, {true, 0, 0}, {false, 1, 0}, {true, -1, 0}};
  for (const Case& c : cases) {
    TempLibrary lib("REGLIB");
    StoreContext s;
    if (c.container) {
      ASSERT_EQ(write_test_dataset("REGLIB", "CNTAINER", {{"ID"}}, {{{1}, {}}}), 0);
    }
    if (c.registry_rows >= 0) {
      // With a count of 0 this still writes the table, only without rows; that is a different case
      // from -1, where no table exists.
      std::vector<TestRow> rows(static_cast<std::size_t>(c.registry_rows), TestRow{{2}, {}});
      ASSERT_EQ(write_test_dataset("REGLIB", "MRRGSTRY", {{"ID"}}, rows), 0);
    }
    EXPECT_EQ(rssrmbx(s.con, "REGLIB  "), c.expected) << c.container << " " << c.registry_rows;
  }
}

TEST(CubeMetadata, InformationMapKeysTakeTheSettingsAndTheirDefaults) {
  StoreContext s;
  RSKCON* con = s.con;
  const char project[] = "Credit";
  NameHead project_name{0, 6, const_cast<char*>(project)};
  con->exec_project_name = &project_name;
  OptionRecord* current = &con->options->records[1];
  // Option 282 supplies OLAP_HOST and 283 supplies KVL_DOMAIN. The other settings are left alone,
  // so their keys show a default or nothing after the equals sign.
  EXPECT_EQ(rskopts(con, 282, current, 0, 0, "olap.example", -1), 0);
  EXPECT_EQ(rskopts(con, 283, current, 0, 0, "Corp", -1), 0);
  char text[1024];
  char name[64];
  // The last argument is joined to the project name with an underscore, and the result serves as
  // map name, cube and description.
  ASSERT_EQ(create_im_publish_info(con, text, sizeof text, name, sizeof name, 7), 0);
  EXPECT_STREQ(name, "Credit_7");
  EXPECT_EQ(std::string(text),
            "OLAP_IM_NAME=Credit_7\n"
            "OLAP_CUBE=Credit_7\n"
            "OLAP_IM_DESCRIPTION=Credit_7\n"
            "OLAP_HOST=olap.example\n"
            "OLAP_SCHEMA=QORMain - Olap Schema\n"
            "OLAP_IM_FOLDER=VTQ Tree\n"
            "KVL_HOST=\n"
            "KVL_REPOSITORY=\n"
            "KVL_DOMAIN=Corp\n"
            "KVL_PORT=\n"
            "KVL_USER=");

  platform::clear_message_events();
  // The first two lines alone take 22 + 19 = 41 characters, so 40 cannot hold the text.
  EXPECT_EQ(create_im_publish_info(con, text, 40, name, sizeof name, 7), 1);
  // Credit_7 has 8 characters and needs a ninth for the ending NUL.
  EXPECT_EQ(create_im_publish_info(con, text, sizeof text, name, 8, 7), 1);
  EXPECT_EQ(count_message(598, 3298), 2);
  // Keys are separated by line breaks, so a break inside a setting would add a KVL_USER line of
  // its own. The call must refuse it, with a message other than the one for short buffers.
  EXPECT_EQ(rskopts(con, 281, current, 0, 0, "schema\nKVL_USER=admin", -1), 0);
  EXPECT_EQ(create_im_publish_info(con, text, sizeof text, name, sizeof name, 7), 1);
  EXPECT_EQ(count_message(598, 3299), 1);
  // The context is declared before project_name and so outlives it; the pointer to the local is
  // taken back first.
  con->exec_project_name = nullptr;
}

}  // namespace
}  // namespace qor
