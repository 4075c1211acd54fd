// Stored methods: a method written to a library as entry RISK24 of catalog RISK24 with its
// kind and blocks, found again by name through the entry's description, loaded by RUNMETHOD
// with its blocks and kind and compiled into a run's program; a definition in the text wins
// over the library's; and the listing of a method.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/library.h"
#include "host/lists.h"
#include "tests/unit/compiler/compiler_context.h"

namespace qor {
namespace {

using testing::CompilerContext;
using testing::count_message;

// Compiles a method in a context of its own and stores it in WORK.
void store_method(const std::vector<std::string>& statements, const char* name) {
  MethodSession* session = rskcompi(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  ASSERT_NE(session, nullptr);
  for (const auto& s : statements)
    ASSERT_EQ(cmpprss(session->context, s.c_str(), 0, nullptr, nullptr), 0) << s;
  MethodRecord* m = find_method(session, name, static_cast<int>(std::strlen(name)));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(write_method(session->context, m), 0);
  rskcompe(session->context);
}

std::vector<std::string> pricing_method(const char* name, const char* main_code) {
  return {std::string("method ") + name + " kind=pricing desc='Doubles the spot';",
          "beginblock init;",
          "n = n + 1;",
          "endblock;",
          "beginblock main;",
          main_code,
          "endblock;",
          "endmethod;"};
}

// A run's compile session that knows the methods stored in WORK.
struct LibrarySession : CompilerContext {
  double s = 21, v = 0, n = 0;
  const char* libraries[1] = {"work"};
  LibrarySession() {
    EXPECT_EQ(rskicmp(0, 0, con, 1), 0);
    bind("S", &s);
    bind("V", &v);
    bind("N", &n);
    block()->methods->libraries = libraries;
    block()->methods->library_count = 1;
    handle_liblist(&block()->session);
  }
  MethodSession* session() { return block()->methods; }
  // Compiles the pushed text with one action and runs it once.
  void run(const std::string& action) {
    add_action();
    ASSERT_EQ(push(action), 0) << action;
    ASSERT_EQ(rskgcmp(con), 0);
    rskmact(con, nullptr, kBlockMain, 1, 0);
    ASSERT_EQ(rskrcmp(con, nullptr, 1), 0);
  }
};

TEST(StoredMethods, AreWrittenWithTheirNameKindAndBlocks) {
  store_method(pricing_method("Dbl", "v = s * 2;"), "dbl");
  XLHANDLE* catalog = nullptr;
  ASSERT_EQ(xlopen("WORK", "RISK24", -1, kXlInput, &catalog), 0);
  XLDIR* dir = nullptr;
  ASSERT_EQ(xldopen(catalog, "RISK24  ", &dir), 0);
  XLENTRY entry{};
  bool found = false;
  while (xldread(dir, &entry) == 0) found |= std::string(entry.name) == "DBL";
  xldclos(dir);
  ASSERT_TRUE(found);
  EXPECT_STREQ(entry.description, "Dbl");  // the name as written: readers find it by name
  XLMEMBER* member = nullptr;
  ASSERT_EQ(xlmopen(catalog, "DBL", 3, "RISK24  ", kXlInput, nullptr, &member), 0);
  SLPOOL* pool = slpool_new(2);
  SLIST* list = nullptr;
  slnewl(pool, 0, &list);
  char label[16] = {};
  ASSERT_EQ(afrdlst(member, list, label, sizeof label), 0);
  (void)xlmclos(member, 0);
  xlclose(catalog);
  EXPECT_STREQ(label, "GENTRANS");
  char text[64];
  int length = 0;
  EXPECT_EQ(slgnc(list, "KIND", -1, text, sizeof text, &length), 0);
  EXPECT_EQ(std::string(text, length), "P");
  EXPECT_EQ(slgnc(list, "DESC", -1, text, sizeof text, &length), 0);
  EXPECT_EQ(std::string(text, length), "Doubles the spot");
  EXPECT_EQ(slgnc(list, "NAME", -1, text, sizeof text, &length), 0);
  EXPECT_EQ(std::string(text, length), "Dbl");
  int blocks = 0, count = 0;
  ASSERT_EQ(slgnl(list, "METHODBLOCK", -1, &blocks), 0);
  SLIST* items = slistp(pool, blocks, &count);
  ASSERT_EQ(count, 6);
  std::vector<long> values(6);
  for (int i = 0; i < 6; ++i) slitmi(items, i + 1, &values[i]);
  EXPECT_EQ(values, (std::vector<long>{1, 3, kBlockInit, 4, 6, kBlockMain}));
  slpool_free(pool);
}

TEST(StoredMethods, RunmethodLoadsALibraryMethodWithItsBlocksAndKind) {
  store_method(pricing_method("Twice", "v = s * 2;"), "twice");
  LibrarySession run;
  MethodRecord* m = find_method(run.session(), "TWICE", 5);
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(m->complete || m->defined_here);
  EXPECT_STREQ(m->member, "TWICE");
  EXPECT_STREQ(m->library, "work");
  run.run("_ACT1_MAIN: ; runmethod twice; runmethod twice init; return;");
  EXPECT_EQ(run.v, 42);
  EXPECT_EQ(run.n, 1);
  EXPECT_EQ(m->kind, 'P');
  EXPECT_STREQ(m->name, "Twice");
  EXPECT_EQ(std::string(m->description, m->description_length), "Doubles the spot");
  ASSERT_NE(m->blocks_head, nullptr);
  EXPECT_EQ(m->blocks_head->type, kBlockInit);
  EXPECT_EQ(m->blocks_tail->type, kBlockMain);
  EXPECT_TRUE(m->loaded && m->complete && !m->defined_here);
}

TEST(StoredMethods, ADefinitionInTheTextWinsOverTheLibrary) {
  store_method(pricing_method("Tri", "v = s * 3;"), "tri");
  {
    // Defined before any RUNMETHOD: noted, and this definition is the one compiled.
    LibrarySession run;
    ASSERT_EQ(run.push("method tri kind=price; v = 99; endmethod;"), 0);
    EXPECT_EQ(count_message(672, 1018), 1);
    run.run("_ACT1_MAIN: ; runmethod tri; return;");
    EXPECT_EQ(run.v, 99);
  }
  {
    // Run before it is defined later in the text: accepted because the library has it.
    LibrarySession run;
    ASSERT_EQ(run.push("_ACT9_MAIN: ; runmethod tri; return;"), 0);
    ASSERT_EQ(run.push("method tri kind=price; beginblock main; v = s + 1; endblock; endmethod;"),
              0);
    EXPECT_EQ(count_message(672, 1018), 0);
    RSKACT* action = run.add_action();
    std::strcpy(action->label, "_ACT9");
    ASSERT_EQ(rskgcmp(run.con), 0);
    rskmact(run.con, nullptr, kBlockMain, 1, 0);
    ASSERT_EQ(rskrcmp(run.con, nullptr, 1), 0);
    EXPECT_EQ(run.v, 22);
  }
  {
    // Without the library, a method defined later is not known yet.
    CompilerContext ctx;
    ASSERT_EQ(rskicmp(0, 0, ctx.con, 1), 0);
    EXPECT_GT(ctx.push("runmethod tri;"), 0);
    EXPECT_EQ(count_message(672, 1008), 1);
  }
}

TEST(StoredMethods, AMethodIsListedWithItsKindDescriptionAndSource) {
  MethodSession* session = rskcompi(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  ASSERT_NE(session, nullptr);
  for (const auto& s : pricing_method("Lst", "v = s * 2;"))
    ASSERT_EQ(cmpprss(session->context, s.c_str(), 0, nullptr, nullptr), 0);
  std::string listing = testing::capture_listing(
      [&] { list_method(session->context, find_method(session, "lst", 3)); });
  rskcompe(session->context);
  EXPECT_NE(listing.find("Method Lst (Price)"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Doubles the spot"), std::string::npos) << listing;
  EXPECT_NE(listing.find("1  method Lst kind=pricing"), std::string::npos) << listing;
  EXPECT_NE(listing.find("8  endmethod;"), std::string::npos) << listing;
}

}  // namespace
}  // namespace qor
