// External function packages: package catalogs read once per run, modules loaded by base name
// from the module directories (a path is never loaded as given, a base name longer than 31
// characters is refused), entry points with STDCALL decoration, descriptions read for outside
// callers, and C structure layouts compiled from checked names.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/function_packages.h"
#include "host/library.h"
#include "host/lists.h"
#include "host/pool.h"
#include "host/toolkit.h"
#include "platform/kernel/log_sink.h"
#include "tests/unit/data/data_test_util.h"

namespace qor::testing {
namespace {

// A list under construction: items appended in order, sublists made in the same pool.
class ListBuilder {
 public:
  // The list is created in the given pool and the builder has no destructor to free it. The pool
  // therefore has to outlive every use of the list, while the builder itself may be a temporary.
  explicit ListBuilder(SLPOOL* pool) : pool_(pool) { slnewl(pool_, 0, &list_); }
  // The length is passed explicitly, so the value needs no terminator. Returning the builder lets
  // calls be chained, and the items keep the order of the calls.
  ListBuilder& text(const char* name, const std::string& value) {
    EXPECT_EQ(slinsc(list_, value.data(), static_cast<int>(value.size()), name, -1, kSlAppend), 0);
    return *this;
  }
  ListBuilder& number(const char* name, long value) {
    EXPECT_EQ(slinsi(list_, value, name, -1, kSlAppend), 0);
    return *this;
  }
  // Only the sublist's identifier is stored in the parent. The sublist must come from a pool that
  // lives as long as the parent's, but its builder can go away at once.
  ListBuilder& sub(const char* name, const ListBuilder& sublist) {
    EXPECT_EQ(slinsl(list_, slid(sublist.list_), name, -1, kSlAppend), 0);
    return *this;
  }
  // The values become unnamed items of a sublist. An empty vector still adds the named sublist,
  // with nothing in it.
  ListBuilder& texts(const char* name, const std::vector<std::string>& values) {
    ListBuilder l(pool_);
    for (const auto& v : values) l.text("", v);
    return sub(name, l);
  }
  SLIST* list() const { return list_; }

 private:
  SLPOOL* pool_;
  SLIST* list_ = nullptr;
};

// True when the system C compiler that layouts need is installed.
bool have_compiler() {
  // qxcgnew gives null when there is no compiler. The result is passed to qxcgfree in either case
  // and afterwards only compared with null, never followed.
  QXCGEN* probe = qxcgnew();
  qxcgfree(probe);
  return probe != nullptr;
}

int count_message(int number) {
  int n = 0;
  // The comparison yields 0 or 1, so adding it counts the events of set 673 that carry this
  // number.
  for (const auto& e : platform::message_events()) n += e.set == 673 && e.number == number;
  return n;
}

// A temporary library with package catalogs, and a module directory holding libefntest.so
// (built with the system C compiler) that QOR_MODULE_PATH names for the test.
class FunctionPackages : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::clear_message_events();
    pool = slpool_new(8);
    std::string base = std::filesystem::temp_directory_path().string() + "/qorefn-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, NUL-terminated buffer
    // and not the string itself.
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back(0);
    modules_dir = ::mkdtemp(buf.data());
    // The value is copied into a string, because the pointer from getenv may no longer be valid
    // once the variable is set again.
    if (const char* old = std::getenv("QOR_MODULE_PATH")) saved_path = old;
    ::setenv("QOR_MODULE_PATH", modules_dir.c_str(), 1);
  }
  void TearDown() override {
    ::setenv("QOR_MODULE_PATH", saved_path.c_str(), 1);
    // This also frees every list the builders made, so no list may be used after it.
    slpool_free(pool);
    // With an error code, remove_all reports a failure there instead of throwing out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(modules_dir, ec);
  }

  // Builds libefntest.so in the module directory; false when no C compiler is installed.
  bool build_module() {
    if (!have_compiler()) return false;
    std::string src = modules_dir + "/efntest.c";
    // The stream is a temporary that is destroyed at the end of this statement, so the source is
    // flushed and closed before the compiler reads it.
    std::ofstream(src) << "double efn_add(double a, double b) { return a + b; }\n";
    std::string cmd = "cc -shared -fPIC -o " + modules_dir + "/libefntest.so " + src;
    return std::system(cmd.c_str()) == 0;
  }

  // Opens the catalog for update, writes the list as one entry and closes the member before the
  // catalog. Repeated calls with one catalog name add entries to it, which is how MODELS gets
  // four. An ASSERT that fails here leaves only this helper, not the calling test.
  void save_package(const std::string& catalog, const std::string& entry, SLIST* list) {
    XLHANDLE* h = nullptr;
    ASSERT_EQ(xlopen(lib.libref().c_str(), catalog.data(), static_cast<int>(catalog.size()),
                     kXlUpdate, &h),
              0);
    XLMEMBER* m = nullptr;
    ASSERT_EQ(
        xlmopen(h, entry.data(), static_cast<int>(entry.size()), "RISK32  ", kXlOutput, "", &m), 0);
    ASSERT_EQ(afwrlst(m, list, "EFNC"), 0);
    ASSERT_EQ(xlmclos(m, 0), 0);
    xlclose(h);
  }

  // Leaving out VERSION makes the old-format package that catalog reading has to skip. The include
  // list is always written, even when it is empty.
  ListBuilder package(const std::vector<std::string>& inclibs, bool version = true) {
    ListBuilder p(pool);
    if (version) p.text("VERSION", "9.4");
    p.texts("INCLIBS", inclibs);
    return p;
  }

  TempLibrary lib{"PKGLIB"};
  SLPOOL* pool = nullptr;
  std::string modules_dir, saved_path;
};

TEST_F(FunctionPackages, ARunWithoutPackageNamesDoesNothing) {
  EFNLIST* slot = nullptr;
  // With a count of 0 the names and the pool may both be null, and the slot must stay untouched.
  EXPECT_EQ(efnclib(nullptr, 0, nullptr, &slot), 0);
  EXPECT_EQ(slot, nullptr);
}

TEST_F(FunctionPackages, BaseNamesOfModuleTexts) {
  struct Case {
    std::string text;
    int rc;
    std::string base;
  };
  // These two sit on either side of the limit: 31 characters pass and 32 are refused.
  const std::string longest(31, 'm'), too_long(32, 'm');
  const Case cases[] = {{"/opt/pkgs/libefntest.so", 0, "libefntest.so"},
                        {"C:\\pkgs\\calc.dll", 0, "calc.dll"},
                        {"efntest", 0, "efntest"},
                        {"/x/" + longest, 0, longest},
                        {"/x/" + too_long, 1, ""},
                        {"/x/", 1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char buffer[kEfnBaseNameRoom];
    platform::clear_message_events();
    // The length is passed separately. On refusal the buffer must still hold an empty string,
    // because it is read below whatever the result was.
    EXPECT_EQ(efnlbn(static_cast<int>(c.text.size()), c.text.data(), buffer), c.rc);
    EXPECT_EQ(std::string(buffer), c.base);
    // Each refusal logs exactly one message and a success logs none, so the return code doubles as
    // the expected count.
    EXPECT_EQ(count_message(501), c.rc);
    // The room after the terminator is filled with blanks, so the last byte is blank unless the
    // name and its NUL take up the whole buffer.
    if (c.rc == 0 && c.base.size() + 1 < kEfnBaseNameRoom) {
      EXPECT_EQ(buffer[kEfnBaseNameRoom - 1], ' ');
    }
  }
}

TEST_F(FunctionPackages, ModulesLoadByBaseNameAndCatalogsAreReadOnce) {
  if (!build_module()) GTEST_SKIP() << "no C compiler";
  save_package("MODELS", "WITHPATH", package({"/elsewhere/libefntest.so"}).list());
  save_package("MODELS", "PLAIN", package({"efntest"}).list());
  save_package("MODELS", "OLD", package({"efntest"}, false).list());
  save_package("MODELS", "TOOLONG", package({"/x/" + std::string(40, 'q')}).list());
  QORPOOL* run_pool = xmpoolc(4096, 4096, 0);
  EFNLIST* slot = nullptr;
  // The first two names differ only in case and mean one catalog. The third names a catalog that
  // was never made, yet the call as a whole still succeeds.
  const char* names[] = {"PKGLIB.MODELS", "pkglib.models", "PKGLIB.NOSUCH"};
  ASSERT_EQ(efnclib(names, 3, run_pool, &slot), 0);
  ASSERT_NE(slot, nullptr);
  EFNCTX& c = slot->context;
  EXPECT_EQ(c.loading_only, 1);
  // Entries are read in name order: PLAIN, TOOLONG, WITHPATH; OLD has no VERSION.
  ASSERT_EQ(c.module_count, 3);
  EXPECT_NE(c.modules[0], nullptr);  // efntest: not a file of that name, then libefntest.so
  EXPECT_EQ(c.modules[1], nullptr);  // refused
  EXPECT_NE(c.modules[2], nullptr);  // the path's base name from the module directory
  EXPECT_EQ(count_message(482), 1);
  EXPECT_EQ(count_message(496), 1);
  EXPECT_EQ(count_message(501), 1);
  EXPECT_EQ(count_message(492), 1);
  EXPECT_EQ(count_message(493), 1);
  int packages = 0;
  for (EFNPKG* p = slot->head; p; p = p->next) ++packages;
  // The three names leave two records, one for MODELS and one for NOSUCH, so a catalog that could
  // not be read is recorded as well.
  EXPECT_EQ(packages, 2);  // the same name twice is recorded once

  // Entry points: the plain name in the package's modules; an old-format package refuses.
  EFNTYPE args[2] = {{kEfnDouble, 0, 0, 0, 0, nullptr}, {kEfnInt, 0, 0, 0, 0, nullptr}};
  // The record borrows the module array of the context, so it is usable only until efnclbf frees
  // the slot.
  EFNPKGREC rec{c.module_count, c.modules, 1, 1, {'E', 'F', 'N', 'T', 'S'}};
  EFNHFUNC add{"efn_add", args, 2, &rec, nullptr};
  EXPECT_EQ(efnload(&add), 0);
  // The cast must match the C source, which takes two doubles. The argument types described above,
  // a double and an int, matter only for the decorated name checked next.
  EXPECT_EQ(reinterpret_cast<double (*)(double, double)>(add.entry)(2, 3), 5);
  char decorated[64];
  efnstd(&add, decorated, sizeof decorated);
  // The suffix is the byte size of the arguments: 8 for the double plus 4 for the int gives 12.
  EXPECT_STREQ(decorated, "efn_add@12");
  EFNHFUNC missing{"efn_none", args, 2, &rec, nullptr};
  // No module exports this name, so the search runs through the whole array, including the null
  // slot of the refused module, before it fails.
  EXPECT_EQ(efnload(&missing), 1);
  // Version 0 marks the package as old format, so the same function that loaded a moment ago is
  // now refused with message 497.
  rec.version = 0;
  EXPECT_EQ(efnload(&add), 1);
  EXPECT_EQ(count_message(497), 1);

  // The slot is released before the run pool that was handed to efnclib, and the caller's pointer
  // is reset to null.
  efnclbf(&slot);
  EXPECT_EQ(slot, nullptr);
  xmpoold(run_pool);
}

TEST_F(FunctionPackages, DescriptionsForOutsideCallers) {
  // Builds one structure description with an int argument for each member name. The structure text
  // is the same whatever the members are, since this test reads only names and counts and compiles
  // nothing.
  auto info = [&](const char* name, int number, const std::vector<std::string>& members) {
    ListBuilder i(pool), args(pool);
    i.text("FNCNAME", name).number("STRUCTN", number);
    for (const auto& m : members) args.sub(m.c_str(), ListBuilder(pool).number("ARGCODE", kEfnInt));
    i.sub("ARGS", args).texts("STRUCTTEXT", {std::string("struct ") + name + " { int a; };"});
    return i;
  };
  ListBuilder a = package({});
  a.text("REGNAME", "pkga").text("LABEL", "Package A").number("THREADSAFE", 1);
  ListBuilder funcs(pool), f(pool), fargs(pool);
  // X carries a label and N does not, so that the default label can be checked as well.
  fargs.sub("X", ListBuilder(pool).number("ARGCODE", kEfnDouble).text("LABEL", "The x"));
  fargs.sub("N", ListBuilder(pool).number("ARGCODE", kEfnInt));
  f.text("FNCNAME", "calc")
      .number("RETCODE", kEfnDouble)
      .texts("PROTO", {"double calc(double x, int n);"})
      .sub("ARGS", fargs);
  // The second function has a label but no FNCNAME, to show that such an entry still takes a place
  // in the list.
  funcs.sub("", f).sub("", ListBuilder(pool).text("LABEL", "no name"));
  a.sub("FUNCS", funcs);
  ListBuilder structs_a(pool);
  structs_a.sub("", info("S1", 1, {"a"})).sub("", info("S2", 2, {"a", "b"}));
  a.sub("STRUCTS", structs_a);
  ListBuilder map(pool);
  // Both the signed and the unsigned short value are given. The result has a single field for
  // them, and the 9 of USHRTMISS is the one expected there, not -7.
  map.number("SHRTSET", 1)
      .number("SHRTMISS", -7)
      .number("USHRTSET", 1)
      .number("USHRTMISS", 9)
      .number("DBLSET", 1)
      .number("PTRSET", 1);
  a.sub("MAPMISS", map);
  ListBuilder defines(pool);
  // A define of type 1 takes its value from the number in DEFVALUE.
  defines.sub(
      "",
      ListBuilder(pool).text("DEFNAME", "LIMIT").number("DEFINETYPE", 1).number("DEFVALUE", 42));
  a.sub("DEFINES", defines);
  save_package("CAT1", "A", a.list());
  ListBuilder b = package({});
  b.text("REGNAME", "pkgb");
  ListBuilder structs_b(pool);
  structs_b.sub("", info("S3", 3, {"a"}));
  b.sub("STRUCTS", structs_b);
  save_package("CAT2", "B", b.list());
  ListBuilder demo = package({});
  // The DEMO mark has to keep "hidden" out of the function list, even though the catalog is named
  // and read like the others.
  demo.text("REGNAME", "demo")
      .number("DEMO", 1)
      .sub("FUNCS", ListBuilder(pool).sub("", ListBuilder(pool).text("FNCNAME", "hidden")));
  save_package("CAT3", "D", demo.list());

  EFNCTX c{};
  const char* names[] = {"PKGLIB.CAT1", "PKGLIB.CAT2", "PKGLIB.CAT3"};
  ASSERT_EQ(efninit(&c, names, 3), 0);
  std::vector<std::string> structs;
  for (EFNINFO* s = c.structs; s; s = s->next) structs.push_back(s->name);
  // Structures are put in at the head, so the order is the reverse of reading: S1 and S2 from
  // CAT1, then S3 from CAT2. Functions are appended instead, so calc stays first.
  EXPECT_EQ(structs, (std::vector<std::string>{"S3", "S2", "S1"}));
  // Registered names are upper-cased and padded with blanks to eight characters without a NUL, so
  // exactly eight are compared.
  EXPECT_EQ(std::string(c.structs->regname, 8), "PKGB    ");
  EXPECT_EQ(c.structs->next->member_count, 2);

  ASSERT_NE(c.funcs_head, nullptr);
  EFNFUNC* calc = c.funcs_head;
  EXPECT_STREQ(calc->name, "calc");
  EXPECT_EQ(calc->arg_count, 2);
  EXPECT_STREQ(calc->args[0].name, "X");
  EXPECT_STREQ(calc->args[0].label, "The x");
  // A missing label becomes eight blanks, not a null pointer or an empty string.
  EXPECT_STREQ(calc->args[1].label, "        ");
  // The arguments lie in one array and are linked as well, so either way of walking them must
  // agree.
  EXPECT_EQ(calc->args[0].next, &calc->args[1]);
  EXPECT_EQ(calc->version, 1);
  EXPECT_EQ(calc->threadsafe, 1);
  EXPECT_EQ(std::string(calc->regname, 8), "PKGA    ");
  EXPECT_STREQ(calc->package_label, "Package A");
  ASSERT_EQ(calc->proto_count, 1);
  EXPECT_STREQ(calc->proto[0], "double calc(double x, int n);");
  ASSERT_NE(calc->next, nullptr);  // the function list without FNCNAME: an empty record
  EXPECT_EQ(calc->next->name, nullptr);
  EXPECT_EQ(calc->next->next, nullptr);  // the demo package gives no descriptions
  ASSERT_NE(c.names_head, nullptr);
  EXPECT_EQ(c.names_head->next, nullptr);

  ASSERT_NE(c.missing_head, nullptr);
  // One flag is set for each of the four SET items in the map; the double and pointer flags need
  // no value beside them.
  EXPECT_EQ(c.missing_head->flags, kEfnMissShort | kEfnMissUshort | kEfnMissDouble | kEfnMissPtr);
  EXPECT_EQ(c.missing_head->short_missing, 9);
  ASSERT_NE(c.defines_head, nullptr);
  EXPECT_EQ(c.defines_head->number, 42);
  efnterm(&c);
}

TEST_F(FunctionPackages, LayoutsOfGeneratedStructs) {
  if (!have_compiler()) GTEST_SKIP() << "no C compiler";
  EFNCTX c{};
  // The double takes bytes 0 to 7 and the three characters 8 to 10. The int is aligned up to 12
  // and ends at 16, which is also the size.
  EFNTYPE members[3] = {{kEfnDouble, 0, 0, 0, 0, nullptr},
                        {kEfnChar, 0, 3, 0, 0, nullptr},
                        {kEfnInt, 0, 0, 0, 0, nullptr}};
  EfnLayout layout = efn_extrcstrf(&c, "rec", members, 3);
  ASSERT_NE(layout, nullptr);
  long size = 0, offsets[3] = {};
  // The generated routine answers through its pointers: the size first, then one offset per
  // member, so the offsets array needs room for all of them.
  layout(0, &size, offsets);
  EXPECT_EQ(size, 16);
  EXPECT_EQ(offsets[0], 0);
  EXPECT_EQ(offsets[1], 8);
  EXPECT_EQ(offsets[2], 12);

  // A name that is not a C identifier is refused before any text is compiled.
  platform::clear_message_events();
  EXPECT_EQ(efn_extrcstrf(&c, "rec{};int x", members, 3), nullptr);
  EXPECT_EQ(count_message(502), 1);
  // The tag of a structure member also goes into the generated C text, so it is checked in the
  // same way as the name of the structure itself.
  EFNTYPE bad_struct{kEfnStruct, 0, 0, 0, 8, "a b;c  d"};
  EXPECT_EQ(efn_extrcstrf(&c, "rec", &bad_struct, 1), nullptr);
  // Messages were not cleared in between, so the count includes the refusal before this one.
  EXPECT_EQ(count_message(502), 2);
  efnterm(&c);
}

TEST_F(FunctionPackages, WithoutACompilerThereAreNoLayoutsAndTheLogSaysSo) {
  // Copied before the variable is changed, since the pointer from getenv may not survive the
  // setenv that follows.
  std::string saved_cc = std::getenv("CC") ? std::getenv("CC") : "";
  ::setenv("CC", (modules_dir + "/no-such-cc").c_str(), 1);
  EFNCTX c{};
  EFNTYPE member{kEfnInt, 0, 0, 0, 0, nullptr};
  EXPECT_EQ(efn_extrcstrf(&c, "rec", &member, 1), nullptr);
  EXPECT_EQ(count_message(489), 1);
  // An empty string stands for a variable that was not set, so it is removed again instead of
  // being left empty for later tests.
  if (saved_cc.empty())
    ::unsetenv("CC");
  else
    ::setenv("CC", saved_cc.c_str(), 1);
  efnterm(&c);
}

TEST_F(FunctionPackages, RegisteredStructsShareOneLayoutRoutine) {
  if (!have_compiler()) GTEST_SKIP() << "no C compiler";
  EFNCTX c{};
  // The description fields take non-const pointers, so the names are writable arrays and not
  // literals. They have to live as long as the descriptions that point to them.
  char a[] = "a", b[] = "b", s1[] = "S1", s2[] = "S2";
  EFNARG s1m[2] = {}, s2m[1] = {};
  s1m[0].name = a;
  s1m[0].next = &s1m[1];
  s1m[1].name = b;
  s2m[0].name = a;
  char l1[] = "struct S1 { char a; double b; };", l2[] = "struct S2 { short a; };";
  char* lines1[] = {l1};
  char* lines2[] = {l2};
  // The second description is built first because the first one links to it. Their numbers, 20 and
  // 10, are the keys by which the shared routine later tells the structures apart.
  EFNINFO second{nullptr, s2,     1, 1, 20, nullptr, {'R', 'E', 'G', ' ', ' ', ' ', ' ', ' '},
                 s2m,     lines2, 1};
  EFNINFO first{&second, s1,     2, 1, 10, nullptr, {'R', 'E', 'G', ' ', ' ', ' ', ' ', ' '},
                s1m,     lines1, 1};
  // Only the head of the list is passed. The routine that comes back must answer for every
  // structure linked behind it.
  EfnLayout layout = efnstrf(&c, &first);
  ASSERT_NE(layout, nullptr);
  long size = 0, offsets[2] = {};
  layout(10, &size, offsets);
  // In S1 the double is aligned up to byte 8, after the single char, so the size is 16. S2 holds
  // one short and has size 2.
  EXPECT_EQ(size, 16);
  EXPECT_EQ(offsets[1], 8);
  layout(20, &size, offsets);
  EXPECT_EQ(size, 2);
  efnterm(&c);
}

TEST_F(FunctionPackages, EnumAndDefineTextKeepsOnlyCNamesAndNumbers) {
  EFNCTX c{};
  char red[] = "RED", green[] = "GREEN", colour[] = "colour";
  EFNARG members[2] = {};
  members[0].name = red;
  members[0].enum_value = 1;
  members[0].next = &members[1];
  members[1].name = green;
  members[1].enum_value = 2;
  EFNINFO e{};
  e.name = colour;
  e.members = members;
  QXCGEN* g = qxcgnew();
  if (!g) GTEST_SKIP() << "no C compiler";
  // The enum text goes into the generator first and the defines are appended to it, so the order
  // of these calls decides the text compared at the end.
  EXPECT_EQ(efn_enums(&e, g), 0);
  char n1[] = "LIMIT", n2[] = "NAME", v2[] = "OTHER", n3[] = "BAD", v3[] = "1; int x";
  // The defines are built from the tail so that each can point to the next; they are processed as
  // LIMIT, NAME, BAD.
  EFNDEFINE d3{nullptr, n3, 2, 0, v3};
  EFNDEFINE d2{&d3, n2, 2, 0, v2};
  EFNDEFINE d1{&d2, n1, 1, 42, nullptr};
  platform::clear_message_events();
  // The value of BAD is neither a C name nor a number, so the call returns 1 and logs one message.
  // LIMIT and NAME were already written and stay in the text.
  EXPECT_EQ(efn_defines(&d1, g), 1);
  EXPECT_EQ(count_message(503), 1);
  EXPECT_STREQ(qxcgtext(g),
               "\n\nenum colour {\n   RED=1,\n   GREEN=2\n};\n\n\n#define LIMIT 42\n"
               "#define NAME OTHER\n");
  qxcgfree(g);
  efnterm(&c);
}

}  // namespace
}  // namespace qor::testing
