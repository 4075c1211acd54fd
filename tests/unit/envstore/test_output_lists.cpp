// Output lists: an output written by one context is read by a fresh one and written again the
// same; over-long texts are refused before anything is defined; the libref of an output's
// directory; the check of the outputs of an opened environment; which outputs lie in WORK.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "envstore/object_catalog.h"
#include "engine/names.h"
#include "envstore/output_lists.h"
#include "host/library.h"
#include "results/generated_views.h"
#include "results/output_objects.h"
#include "tests/unit/envstore/list_dump.h"
#include "tests/unit/envstore/store_fixture.h"

namespace qor {
namespace {

using namespace testing;

// A counted name over a literal (head() of a temporary string would dangle).
NameHead lit(const char* text) {
  // The name points at the characters without copying them, which is sound for a literal because
  // it lives as long as the program.
  return NameHead{0, static_cast<std::uint16_t>(std::strlen(text)), const_cast<char*>(text)};
}

// A directory named name under a fresh temporary parent, removed with the object.
struct OutputDirectory {
  // parent must stay ahead of path, whose initializer asks it for its directory.
  TempLibrary parent{"OUTDST"};
  std::string path;
  explicit OutputDirectory(const std::string& name) : path(parent.dir() + "/" + name) {
    std::filesystem::create_directories(path);
  }
};

RSKOUT* define_output(RSKCON* con, const std::string& name, const std::string& destination,
                      RSKOBJF** object = nullptr) {
  // Both names refer to the caller's strings, which outlive the call. The definition itself is
  // checked with an EXPECT, so a failure comes back as a null pointer.
  NameHead n = head(name), d = head(destination);
  RSKOBJF* entry = nullptr;
  EXPECT_EQ(rskoutd(con, &entry, &n, nullptr, &d, 0, nullptr), 0);
  if (object) *object = entry;
  return entry ? static_cast<RSKOUT*>(entry->record) : nullptr;
}

void add_file(RSKCON* con, RSKOUT* output, int form, const std::string& member,
              const std::string& label) {
  // The node is allocated cleared, so its link is null and it can end the chain. It comes from the
  // environment's pool, and no test here frees it.
  auto* node = static_cast<RSKOUTFILE*>(
      con->env_pool->allocate(con->env_pool, sizeof(RSKOUTFILE), kPoolCleared));
  node->form = form;
  rskname(con, &node->member, member.data(), static_cast<int>(member.size()));
  node->label.length = static_cast<int>(label.size());
  // Nothing checks the length here, so label has to fit the node's text field.
  std::memcpy(node->label.text, label.data(), label.size());
  (output->files_tail ? output->files_tail->link : output->files_head) = node;
  // Files are kept in the order they were added. The first node becomes the head as well as the
  // tail, and the count has to move with the chain.
  output->files_tail = node;
  ++output->file_count;
}

template <int N>
void fill(FieldText<N>* field, const std::string& text) {
  // The text is counted and not terminated. It must fit the N characters of the field, as the copy
  // does not check.
  field->length = static_cast<int>(text.size());
  std::memcpy(field->text, text.data(), text.size());
}

void set_libref(char* field, const std::string& text) {
  // A libref field is eight characters padded with blanks and has no terminator: OUTL29 is stored
  // with two blanks after it. An empty text gives a blank field; a text may have at most eight
  // characters.
  std::memset(field, ' ', 8);
  std::memcpy(field, text.data(), text.size());
}

TEST(OutputLists, AnOutputIsReadByAFreshContextAndWrittenAgainTheSame) {
  TempLibrary lib("OUTLIB");
  OutputDirectory dir("Run1");
  // The list is made outside the block because it carries the output from the first context, which
  // ends with the block, to the fresh one.
  Lists lists;
  SLIST* list = lists.make();
  std::string first;
  {
    StoreContext s;
    RSKCON* con = s.con;
    ASSERT_EQ(open_env(con, "OUTLIB.A", 1), 0);
    RSKOUT* out = define_output(con, "Run1", dir.parent.dir());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(str(out->path), dir.path);
    rskname(con, &out->project, "Daily", 5);
    rskname(con, &out->run_name, "Close", 5);
    out->run_time = 2.0e9;
    // The field is only filled in; no libref of that name is assigned at this point.
    set_libref(out->libref, "OUTL29");
    add_file(con, out, 0, "INSTVALS", "Instrument values");
    add_file(con, out, 1, "SUMMARY", "Summary cube");
    // SUMMARY appears a second time under the other form, so a reader that told files apart by
    // member name alone would lose one of the three.
    add_file(con, out, 0, "SUMMARY", "Summary");
    out->cubes = static_cast<RSKCUBE*>(
        con->env_pool->allocate(con->env_pool, 2 * sizeof(RSKCUBE), kPoolCleared));
    out->cube_count = 2;
    fill(&out->cubes[0].name, "CUBE1");
    fill(&out->cubes[0].kind, "OLAP");
    fill(&out->cubes[0].properties, std::string(2000, 'p'));
    fill(&out->cubes[0].url, "http://cubes/1");
    fill(&out->cubes[0].variable, "Value");
    out->cubes[0].date = 22000;
    // The second cube is nearly empty, with a blank kind and a missing date, to show that such
    // values survive the trip too.
    fill(&out->cubes[1].name, "CUBE2");
    fill(&out->cubes[1].kind, " ");
    out->cubes[1].date = missing_value();
    first = written<RSKOUT, rssoutg>(con, out);
    ASSERT_EQ(rssoutg(con, out, list, lists.pool, ""), 0);
  }
  StoreContext fresh;
  ASSERT_EQ(open_env(fresh.con, "OUTLIB.B", 1), 0);
  RSKOBJF* object = nullptr;
  ASSERT_EQ(rssouts(fresh.con, list, lists.pool, "", &object, nullptr), 0);
  auto* out = static_cast<RSKOUT*>(object->record);
  // Reading puts the libref into saved_libref; libref itself is filled by rssoutl below.
  EXPECT_EQ(std::string(out->saved_libref, 8), "OUTL29  ");
  EXPECT_EQ(out->file_count, 3);
  EXPECT_EQ(out->cube_count, 2);
  // The saved libref is free: it is assigned to the output's directory and is in use again.
  ASSERT_EQ(rssoutl(fresh.con, object), 0);
  EXPECT_EQ(std::string(out->libref, 8), "OUTL29  ");
  EXPECT_EQ((written<RSKOUT, rssoutg>(fresh.con, out)), first);
  (void)xhldas2("OUTL29");  // cleanup
}

TEST(OutputLists, OptionalItemsAndTheLibrefField) {
  TempLibrary lib("OUTLIB");
  OutputDirectory dir("Plain");
  StoreContext s;
  RSKCON* con = s.con;
  ASSERT_EQ(open_env(con, "OUTLIB.C", 1), 0);
  RSKOUT* source = define_output(con, "Plain", dir.parent.dir());
  Lists lists;
  SLIST* list = lists.make();
  ASSERT_EQ(rssoutg(con, source, list, lists.pool, ""), 0);
  // Without cube entries the list has no CUBE, and reading it back gives none.
  EXPECT_EQ(slsrchn(list, "CUBE", -1), 0);
  // With the two items gone, the project has to read as a single blank and the run time as
  // missing.
  slditm(list, slsrchn(list, "PROJECT", -1));
  slditm(list, slsrchn(list, "RUNTIME", -1));
  // Ten characters for a field of eight: the libref is cut to ABCDEFGH and, unlike the texts of
  // the next test, does not make the list refused.
  slsnc(list, "LIBNAME", -1, "ABCDEFGHIJ", 10);
  RSKOBJF* object = nullptr;
  ASSERT_EQ(rssouts(con, list, lists.pool, "", &object, nullptr), 0);
  auto* out = static_cast<RSKOUT*>(object->record);
  EXPECT_EQ(out->cube_count, 0);
  EXPECT_EQ(std::string(out->saved_libref, 8), "ABCDEFGH");
  EXPECT_EQ(str(out->project), " ");
  EXPECT_TRUE(is_missing(out->run_time));

  // A name with blanks or slashes names a directory with underscores in their places.
  platform::clear_message_events();
  RSKOUT* odd = define_output(con, "Odd name/1", dir.parent.dir());
  ASSERT_NE(odd, nullptr);
  // The blank and the slash are both replaced, yet one message covers the whole name.
  EXPECT_EQ(str(odd->name), "Odd_name_1");
  EXPECT_EQ(count_message(598, 1402), 1);
}

TEST(OutputLists, TextsLongerThanTheirFieldsAreRefused) {
  TempLibrary lib("OUTLIB");
  OutputDirectory dir("Long");
  StoreContext s;
  RSKCON* con = s.con;
  ASSERT_EQ(open_env(con, "OUTLIB.D", 1), 0);
  RSKOUT* source = define_output(con, "Long", dir.parent.dir());
  source->cubes = static_cast<RSKCUBE*>(
      con->env_pool->allocate(con->env_pool, sizeof(RSKCUBE), kPoolCleared));
  source->cube_count = 1;
  fill(&source->cubes[0].name, "C");
  add_file(con, source, 0, "DS", "text");
  struct Case {
    const char* what;
    void (*damage)(SLIST* list);
  };
  static const Case cases[] = {
      {"file text of 41", [](SLIST* l) {
         int id = 0;
         EXPECT_EQ(slgnl(l, "DATASET", -1, &id), 0);
         slsitmc(slistp(nullptr, id), 1, std::string(41, 't').c_str(), 41);
       }},
      {"file name of 33", [](SLIST* l) {
         int id = 0;
         EXPECT_EQ(slgnl(l, "HCUB", -1, &id), 0);
         // The file's name is the name of the item, so the overlong one is put in as a new named
         // item. HCUB can be found although no file of form 1 was added.
         EXPECT_EQ(slinsc(slistp(nullptr, id), "x", 1, std::string(33, 'N').c_str(), 33, kSlAppend),
                   0);
       }},
      {"cube name of 33", [](SLIST* l) {
         int id = 0;
         EXPECT_EQ(slgnl(l, "CUBE", -1, &id), 0);
         SLIST* cube = slistp(nullptr, id);
         int sub = 0;
         slitml(cube, 1, &sub);
         // A copy of the good cube goes in under the long name, so nothing but the name can be the
         // cause of the refusal.
         EXPECT_EQ(slinsl(cube, slcopy(nullptr, slistp(nullptr, sub), 0),
                          std::string(33, 'C').c_str(), 33, kSlAppend),
                   0);
       }},
      {"cube URL of 2001", [](SLIST* l) {
         int id = 0, sub = 0;
         EXPECT_EQ(slgnl(l, "CUBE", -1, &id), 0);
         slitml(slistp(nullptr, id), 1, &sub);
         slsnc(slistp(nullptr, sub), "URL", -1, std::string(2001, 'u').c_str(), 2001);
       }},
      {"cube KIND of 33", [](SLIST* l) {
         int id = 0, sub = 0;
         EXPECT_EQ(slgnl(l, "CUBE", -1, &id), 0);
         slitml(slistp(nullptr, id), 1, &sub);
         slsnc(slistp(nullptr, sub), "KIND", -1, std::string(33, 'k').c_str(), 33);
       }},
  };
  for (const Case& c : cases) {
    Lists lists;
    SLIST* list = lists.make();
    ASSERT_EQ(rssoutg(con, source, list, lists.pool, ""), 0);
    // The list is renamed because the source output Long is already defined in this context.
    // Looking up Refused afterwards then shows whether the rejected list defined anything.
    slsnc(list, "NAME", -1, "Refused", -1);
    c.damage(list);
    platform::clear_message_events();
    RSKOBJF* object = nullptr;
    EXPECT_EQ(rssouts(con, list, lists.pool, "", &object, nullptr), 1) << c.what;
    EXPECT_EQ(count_message(598, 1426), 1) << c.what;
    NameHead refused = lit("Refused");
    EXPECT_EQ(rskout(con, &refused), nullptr) << c.what;
  }
}

TEST(OutputLists, TheLibrefOfAnOutputsDirectory) {
  TempLibrary lib("OUTLIB");
  OutputDirectory dir("Lib");
  TempLibrary other("OUTOTH");
  StoreContext s;
  RSKCON* con = s.con;
  ASSERT_EQ(open_env(con, "OUTLIB.E", 1), 0);
  RSKOBJF* object = nullptr;
  RSKOUT* out = define_output(con, "Lib", dir.parent.dir(), &object);
  ASSERT_NE(out, nullptr);

  // Saved libref assigned to the same directory, written with a trailing '/': reused.
  ASSERT_EQ(xhlasn2("OUTSAME", (dir.path + "/").c_str(), -1, nullptr), 0);
  set_libref(out->saved_libref, "OUTSAME");
  // rssoutl keeps a libref that is already filled in, so the field is blanked before each call
  // that should look at saved_libref.
  set_libref(out->libref, "");
  ASSERT_EQ(rssoutl(con, object), 0);
  EXPECT_EQ(std::string(out->libref, 8), "OUTSAME ");
  (void)xhldas2("OUTSAME");  // cleanup

  // Saved libref assigned elsewhere: another libref names the output's directory.
  set_libref(out->saved_libref, "OUTOTH");
  set_libref(out->libref, "");
  ASSERT_EQ(rssoutl(con, object), 0);
  // The name found is kept aside because the field is overwritten below, and the cleanup needs it.
  std::string libref(out->libref, 8);
  EXPECT_NE(libref, "OUTOTH  ");
  XHLINFO info{};
  ASSERT_EQ(xhlinf2(libref.c_str(), &info), 0);
  EXPECT_EQ(std::filesystem::path(std::string(info.path, info.path_len)).lexically_normal(),
            std::filesystem::path(dir.path).lexically_normal());

  // A libref in use is kept as it is.
  set_libref(out->libref, "KEPT");
  ASSERT_EQ(rssoutl(con, object), 0);
  EXPECT_EQ(std::string(out->libref, 8), "KEPT    ");
  (void)xhldas2(libref.c_str());  // cleanup
}

TEST(OutputLists, CheckingTheOutputsOfAnOpenedEnvironment) {
  TempLibrary lib("OUTLIB");
  OutputDirectory dir("Here");
  StoreContext s;
  RSKCON* con = s.con;
  ASSERT_EQ(open_env(con, "OUTLIB.F", 1), 0);
  RSKOBJF* here = nullptr;
  RSKOBJF* gone = nullptr;
  RSKOUT* found = define_output(con, "Here", dir.parent.dir(), &here);
  // No directory named Gone was created under the parent, while Here has one from OutputDirectory.
  // That is the whole difference between the two outputs.
  RSKOUT* lost = define_output(con, "Gone", dir.parent.dir(), &gone);
  ASSERT_TRUE(found && lost);
  // An output registered from an entry that does not exist cannot be loaded.
  NameHead ghost = lit("Ghost");
  RSKOBJF* unloadable = nullptr;
  ASSERT_EQ(add_objf(con, kCatOutputs, &ghost, &ghost, con->environment, 1, nullptr, kObjOutput,
                     &unloadable),
            0);
  platform::clear_message_events();
  // Problems with single outputs do not fail the check. An output whose directory is gone stays
  // defined with missing set, whereas one that cannot be loaded is no longer found by name.
  EXPECT_EQ(rssoutv(con), 0);
  EXPECT_EQ(count_message(598, 1418), 1);
  EXPECT_EQ(lost->missing, 1);
  EXPECT_EQ(found->missing, 0);
  EXPECT_EQ(rskout(con, &ghost), nullptr);
  NameHead name = lit("Gone");
  EXPECT_EQ(rskout(con, &name), gone);
}

TEST(OutputLists, OutputsThatLieInTheWorkDirectory) {
  StoreContext s;
  RSKCON* con = s.con;
  rskpnam(con, &con->work_library_path, "/tmp/qorwork", -1);
  struct Case {
    const char* path;
    bool in_work;
  };
  // The work path has to match up to the end of a directory name: /tmp/qorwork2/out starts with
  // the same characters but is a neighbour, and /tmp is the parent.
  const Case cases[] = {{"/tmp/qorwork", true},
                        {"/tmp/qorwork/out1", true},
                        {"/tmp/qorwork/a/b", true},
                        {"/tmp/qorwork2/out", false},
                        {"/tmp/other", false},
                        {"/tmp", false}};
  for (const Case& c : cases) {
    // Just the path is set, so the answer can come from nothing else in the output.
    RSKOUT out{};
    rskpnam(con, &out.path, c.path, -1);
    EXPECT_EQ(output_in_work(con, &out), c.in_work) << c.path;
  }
}

}  // namespace
}  // namespace qor
