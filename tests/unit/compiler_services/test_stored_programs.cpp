// Stored programs of the compile-session services: a method's source kept with its named list
// in a catalog entry and read back, a checked program saved and its lines loaded again, the
// variables of a program, and model functions loaded from stored programs and run per copy.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/compiler.h"
#include "host/library.h"
#include "host/lists.h"
#include "host/missing.h"

namespace qor::testing {
namespace {

CMPTEXT text_of(const char* s) {
  auto n = static_cast<std::uint16_t>(std::strlen(s));
  return CMPTEXT{n, n, const_cast<char*>(s)};
}

CMPSLNAME method_name(const char* libref, const char* member) {
  CMPSLNAME n;
  std::memset(&n, ' ', sizeof n);
  std::memcpy(n.libref, libref, std::strlen(libref));
  std::memcpy(n.member, member, std::strlen(member));
  n.member_len = static_cast<int>(std::strlen(member));
  std::memcpy(n.type, "RISK24", 6);
  std::memcpy(n.label, "GENTRANS", 8);
  return n;
}

std::vector<std::string> names_of(CMPSYM* s) {
  std::vector<std::string> out;
  for (; s; s = s->next) out.emplace_back(s->name, s->name_len);
  return out;
}

// A library in a fresh directory, a list pool and a compile session.
class StoredPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("qor_cmpstore_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    ASSERT_EQ(xhlasn2("METHLIB ", dir.c_str(), -1, nullptr), 0);
    pool = slpool_new(4);
    ASSERT_EQ(cmpints(&s), 0);
  }
  void TearDown() override {
    cmpends(&s);
    slpool_free(pool);
    (void)xhldas2("METHLIB ");  // cleanup
    std::filesystem::remove_all(dir);
  }
  SLIST* new_list() {
    SLIST* l = nullptr;
    slnewl(pool, 0, &l);
    return l;
  }
  void push_all(CMPSESS& session, const std::vector<const char*>& stmts) {
    for (const char* st : stmts) ASSERT_LE(cmpprss(&session, st, 0, nullptr, nullptr), 0) << st;
  }
  std::string text_item(SLIST* l, const char* name) {
    char buf[256] = {};
    int n = 0;
    EXPECT_EQ(slgnc(l, name, -1, buf, sizeof buf, &n), 0);
    return buf;
  }

  std::filesystem::path dir;
  SLPOOL* pool = nullptr;
  CMPSESS s{};
};

// A method stored from its labelled range is read back with the same lines, the caller's own
// items (KIND, METHODBLOCK) and the program flag; statements outside the range stay out.
TEST_F(StoredPrograms, MethodWrittenAndReadBackIdentically) {
  push_all(s, {"before = 1;", "xLBLx0: ;", "price = spot * 2;",
               "if price > 10 then\n  price = 10;", "xLBLx1: return;", "after = 2;"});
  SLIST* out = new_list();
  ASSERT_EQ(slinsc(out, "P", 1, "KIND", -1, kSlAppend), 0);
  SLIST* blocks = nullptr;
  int bid = slnewl(pool, 0, &blocks);
  for (long v : {1L, 3L, 2L})
    EXPECT_EQ(slinsi(blocks, v, v == 1 ? "STMTSTART" : v == 3 ? "STMTEND" : "BLOCKTYPE", -1,
                     kSlAppend),
              0);
  ASSERT_EQ(slinsl(out, bid, "METHODBLOCK", -1, kSlAppend), 0);
  CMPSLNAME name = method_name("METHLIB", "PRICER");
  CMPTEXT desc = text_of("A capped price"), from = text_of("xLBLx0"), to = text_of("xlblx1");
  s.program->program_flag = 1;
  ASSERT_EQ(cmposl(s.program, &name, &desc, &from, &to, nullptr, 0, out, kCmpOslReplace), 0);

  // The lister gives the same range line by line.
  CMPTEXT* lines = nullptr;
  int count = 0;
  ASSERT_EQ(cmplsrc(s.program, &from, &to, &lines, &count), 0);
  std::vector<std::string> listed;
  for (int i = 0; i < count; ++i) listed.emplace_back(lines[i].text, lines[i].length);
  const std::vector<std::string> expected = {"xLBLx0: ;", "price = spot * 2;",
                                             "if price > 10 then", "  price = 10;",
                                             "xLBLx1: return;"};
  EXPECT_EQ(listed, expected);

  // A new session reads the entry: the list comes back whole, the source as listed.
  CMPSESS other{};
  ASSERT_EQ(cmpints(&other), 0);
  SLIST* in = new_list();
  EXPECT_EQ(slinsc(in, "stale", -1, "OLD", -1, kSlAppend), 0);
  CMPSRC src{};
  ASSERT_EQ(other.program->program_flag, 0);
  ASSERT_EQ(cmpisl(other.program, &name, in, &src), 0);
  EXPECT_EQ(other.program->program_flag, 1);
  // A method's list keeps the lines in its CODESEGMENT: a range without a METHOD statement of
  // its own gets one made from the name, description and kind, and the ENDMETHOD statement.
  EXPECT_EQ(src.lines, 7);
  std::string joined = "method PRICER desc=\"A capped price\" kind=PRICE;";
  for (const auto& line : expected) joined += "\n" + line;
  joined += "\nendmethod;";
  EXPECT_EQ(std::string(src.text, src.length), joined);
  EXPECT_EQ(slsrchn(in, "OLD", -1), 0) << "the read empties the list first";
  EXPECT_EQ(text_item(in, "KIND"), "P");
  EXPECT_EQ(text_item(in, "NAME"), "PRICER");
  EXPECT_EQ(text_item(in, "DESC"), "A capped price");
  int back_blocks = 0;
  ASSERT_EQ(slgnl(in, "METHODBLOCK", -1, &back_blocks), 0);
  EXPECT_EQ(slnitm(slistp(nullptr, back_blocks)), 3);
  cmpends(&other);

  // Writing without replacement is refused once the entry exists; the stored one stays.
  CMPTEXT other_desc = text_of("changed");
  EXPECT_NE(cmposl(s.program, &name, &other_desc, &from, &to, nullptr, 0, out, kCmpOslWrite), 0);
  SLIST* again = new_list();
  ASSERT_EQ(cmpisl(s.program, &name, again, nullptr), 0);
  EXPECT_EQ(text_item(again, "DESC"), "A capped price");
}

// Into the list only, from a source text given by the caller: no catalog entry is made.
TEST_F(StoredPrograms, SourceTextIntoTheListOnly) {
  SLIST* out = new_list();
  EXPECT_EQ(slinsc(out, "T", 1, "KIND", -1, kSlAppend), 0);
  CMPSLNAME name = method_name("METHLIB", "TRANS");
  CMPTEXT desc = text_of("d");
  const char* source = "METHOD trans kind=trans;\nx = y;\nENDMETHOD;";
  ASSERT_EQ(cmposl(s.program, &name, &desc, nullptr, nullptr, source, -1, out, kCmpOslList), 0);
  // Written twice: the service's items are replaced, not repeated.
  ASSERT_EQ(cmposl(s.program, &name, &desc, nullptr, nullptr, source, -1, out, kCmpOslList), 0);
  EXPECT_EQ(slnitm(out), 1 + 3 + 1);  // KIND, NAME, DESC, PGMFLAG and the CODESEGMENT
  char first[8] = {};
  slitmn(out, 1, first, sizeof first);
  EXPECT_STREQ(first, "KIND");
  CMPSRC src{};
  ASSERT_EQ(cmpisl(s.program, nullptr, out, &src), 0);
  EXPECT_EQ(std::string(src.text, src.length), source);
  EXPECT_EQ(src.lines, 3);
  SLIST* in = new_list();
  EXPECT_NE(cmpisl(s.program, &name, in, &src), 0) << "nothing was written to the catalog";
}

// Every way a stored-program call fails, each with a nonzero result and nothing written.
TEST_F(StoredPrograms, StoredProgramFailures) {
  push_all(s, {"xLBLx0: ;", "a = 1;", "xLBLx1: return;"});
  CMPTEXT from = text_of("xLBLx0"), to = text_of("xLBLx1"), nowhere = text_of("xLBLx9");
  CMPSLNAME good = method_name("METHLIB", "M1");
  CMPSLNAME no_member = method_name("METHLIB", "");
  CMPSLNAME no_type = good;
  std::memset(no_type.type, ' ', 8);
  CMPSLNAME unassigned = method_name("NOSUCH", "M1");
  SLIST* l = new_list();
  struct Case {
    const char* what;
    CMPPGM* program;
    const CMPSLNAME* name;
    const CMPTEXT* from;
    const CMPTEXT* to;
    SLIST* list;
    int mode;
  };
  const Case cases[] = {
      {"no program", nullptr, &good, &from, &to, l, kCmpOslReplace},
      {"no name", s.program, nullptr, &from, &to, l, kCmpOslReplace},
      {"empty member", s.program, &no_member, &from, &to, l, kCmpOslReplace},
      {"blank type", s.program, &no_type, &from, &to, l, kCmpOslReplace},
      {"no list", s.program, &good, &from, &to, nullptr, kCmpOslReplace},
      {"start label not in the program", s.program, &good, &nowhere, &to, l, kCmpOslReplace},
      {"end label not after the start", s.program, &good, &to, &from, l, kCmpOslReplace},
      {"unknown mode", s.program, &good, &from, &to, l, 7},
      {"library not assigned", s.program, &unassigned, &from, &to, l, kCmpOslReplace},
  };
  for (const Case& c : cases)
    EXPECT_NE(cmposl(c.program, c.name, nullptr, c.from, c.to, nullptr, 0, c.list, c.mode), 0)
        << c.what;
  SLIST* in = new_list();
  EXPECT_NE(cmpisl(s.program, &good, in, nullptr), 0) << "nothing was stored";
  EXPECT_NE(cmpisl(s.program, &good, nullptr, nullptr), 0);
  EXPECT_NE(cmpisl(nullptr, &good, in, nullptr), 0);
  CMPTEXT* lines = nullptr;
  int count = 0;
  EXPECT_NE(cmplsrc(s.program, &nowhere, &to, &lines, &count), 0);
  EXPECT_NE(cmplsrc(s.program, &from, &to, nullptr, &count), 0);
}

// A checked program is saved under its full name and its lines come back in order in another
// session; a check with a failed statement is not saved.
TEST_F(StoredPrograms, CheckedProgramSavedAndLoaded) {
  push_all(s, {"function twice(x);", "  return(2 * x);", "endsub;", "y = twice(", "3);"});
  ASSERT_EQ(cmpprss(&s, kCmpEndMarker, 0, nullptr, nullptr), kCmpEnded);
  CMPTEXT kind = text_of("FINANCE"), desc = text_of("doubling"), current = text_of("PKG1");
  const char* full = "METHLIB.SUBS.TWICE.CMPSUB";
  ASSERT_EQ(cmpsavs(&s, full, -1, &kind, &desc, &current), 0);
  EXPECT_EQ(cmpinf2(&s, 102), 1);

  CMPSESS other{};
  ASSERT_EQ(cmpints(&other), 0);
  EXPECT_EQ(cmpgsrc(&other, nullptr), nullptr) << "nothing loaded yet";
  ASSERT_EQ(cmpinct(&other, "methlib.subs.twice.cmpsub", -1), 0);
  std::vector<std::string> got;
  int len = 0;
  while (const char* line = cmpgsrc(&other, &len)) got.emplace_back(line, len);
  const std::vector<std::string> expected = {"function twice(x);", "  return(2 * x);", "endsub;",
                                             "y = twice(", "3);"};
  EXPECT_EQ(got, expected);
  EXPECT_EQ(cmpgsrc(&other, &len), nullptr);
  EXPECT_EQ(len, 0);

  struct Case {
    const char* what;
    const char* name;
  };
  const Case bad_loads[] = {{"entry not stored", "METHLIB.SUBS.NONE.CMPSUB"},
                            {"three levels", "METHLIB.SUBS.TWICE"},
                            {"empty level", "METHLIB..TWICE.CMPSUB"},
                            {"libref too long", "METHLIBXX.SUBS.TWICE.CMPSUB"},
                            {"no name", nullptr}};
  for (const Case& c : bad_loads) EXPECT_NE(cmpinct(&other, c.name, -1), 0) << c.what;
  EXPECT_NE(cmpsavs(&other, "METHLIB.SUBS", -1, &kind, &desc, &current), 0);
  // A check with an error is not stored; the entry saved before stays as it was.
  ASSERT_GT(cmpprss(&other, "y = (;", 0, nullptr, nullptr), 0);
  EXPECT_NE(cmpsavs(&other, full, -1, &kind, &desc, &current), 0);
  ASSERT_EQ(cmpinct(&other, full, -1), 0);
  EXPECT_STREQ(cmpgsrc(&other, &len), "function twice(x);");
  cmpends(&other);
}

TEST_F(StoredPrograms, VariablesOfAProgramInThreeLists) {
  push_all(s, {"array w[2] w1-w2;", "total = a + b * w[1];", "if c > 0 then d = a;",
               "total = total + 1;", "do i = 1 to 2;", "e = e + w[i];", "end;",
               "function f(p);", "  q = p;", "  return(q);", "endsub;"});
  auto listed = [&] {
    std::vector<std::string> names;
    for (CMPSYM* sym = cmplstv(s.program); sym; sym = sym->next)
      names.emplace_back(sym->name, sym->name_len);
    return names;
  };
  std::vector<std::string> before = listed();
  CMPSYM *read_only = nullptr, *assigned = nullptr, *arrays = nullptr;
  ASSERT_EQ(cmpvars(s.program, &read_only, &assigned, &arrays), 0);
  EXPECT_EQ(names_of(read_only), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(names_of(assigned), (std::vector<std::string>{"TOTAL", "D", "I", "E"}));
  EXPECT_EQ(names_of(arrays), (std::vector<std::string>{"W"}));
  EXPECT_NE(cmpvars(nullptr, &read_only, &assigned, &arrays), 0);
  EXPECT_NE(cmpvars(s.program, nullptr, &assigned, &arrays), 0);
  // The program's own symbol list is left alone.
  EXPECT_EQ(listed(), before);
}

// Scoring models saved as MODEL entries, loaded through the session's libraries and run with
// argument slots that point at the caller's values, per copy.
class ModelFunctions : public StoredPrograms {
 protected:
  void SetUp() override {
    StoredPrograms::SetUp();
    save_model("SCOREM", {"length grade $ 4;", "score = 2 * x + y;", "if grade = 'AB' then score = score + 100;"});
    save_model("BROKEN", {"score = 1;", "z = 1 / ;"});
    for (int c = 0; c < 3; ++c) ASSERT_NE(cmpcopy(s.program, c), nullptr);
    CMPTEXT lib = text_of("METHLIB.MODELS");
    CMPTEXT* libs[1] = {&lib};
    ASSERT_NE(rsxlib(libs, 1, s.program), nullptr);
  }
  void save_model(const char* name, const std::vector<const char*>& lines) {
    CMPSESS m{};
    ASSERT_EQ(cmpints(&m), 0);
    for (const char* l : lines) cmpprss(&m, l, 0, nullptr, nullptr);
    std::string full = std::string("METHLIB.MODELS.") + name + ".MODEL";
    CMPTEXT none = text_of("");
    // A model with a syntax error cannot be saved: write its entry through the list service.
    if (cmpsavs(&m, full.c_str(), -1, &none, &none, &none) != 0) {
      SLIST* l = new_list();
      for (const char* x : lines) EXPECT_EQ(slinsc(l, x, -1, "SOURCE", -1, kSlAppend), 0);
      ASSERT_EQ(slfile('W', full.c_str(), -1, slid(l), nullptr), 0);
    }
    cmpends(&m);
  }
};

TEST_F(ModelFunctions, ModelCalledPerCopyWithItsArguments) {
  CMPMODEL empty{nullptr, text_of(""), nullptr};
  CMPMODEL score{&empty, text_of("scorem"), nullptr};
  ASSERT_NE(cmpmodl(&s, &score), 0);
  CMPFUNC* fn = cmpfnc(&s, "SCOREM", -1);
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(score.function, fn);
  EXPECT_EQ(empty.function, nullptr);
  ASSERT_EQ(fn->nargs, 3);
  const char* names[3] = {"X", "Y", "GRADE"};
  const char types[3] = {'n', 'n', 'c'};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(std::string(fn->args[i].name.text, fn->args[i].name.length), names[i]);
    EXPECT_EQ(fn->args[i].type, types[i]);
  }
  ASSERT_EQ(fn->block_count, 3);
  struct Case {
    int copy;
    double x, y;
    const char* grade;  // null: the slot is empty
    double expected;
  };
  const double dflt = missing_value();
  const Case cases[] = {
      {0, 1, 2, "B", 4},           {1, 10, 0.5, "AB", 120.5},   {2, 3, 3, nullptr, 9},
      {1, 1, 1, "ABC", 3},         {0, -1, 2, "AB", 100},
  };
  for (const Case& c : cases) {
    double x = c.x, y = c.y;
    CMPTEXT grade = c.grade ? text_of(c.grade) : CMPTEXT{};
    CMPFNBLK& b = fn->blocks[c.copy];
    EXPECT_EQ(b.types[0], 1);
    EXPECT_EQ(b.types[2], 2);
    b.slots[0] = &x;
    b.slots[1] = &y;
    b.slots[2] = c.grade ? &grade : nullptr;
    double result = 0;
    ASSERT_EQ(cmpfncn(fn, c.copy, &result, dflt), 0);
    EXPECT_EQ(result, c.expected) << c.copy << " " << c.x;
  }
  // An empty numeric slot is a missing value: the result is missing and the default is given.
  CMPFNBLK& b = fn->blocks[0];
  double y = 2;
  CMPTEXT grade = text_of("B");
  b.slots[0] = nullptr;
  b.slots[1] = &y;  // the loop's locals are gone: point every slot at live storage
  b.slots[2] = &grade;
  double result = 0;
  ASSERT_EQ(cmpfncn(fn, 0, &result, -7.0), 0);
  EXPECT_EQ(result, -7.0);
  // Loading the same model again finds the loaded function.
  CMPMODEL again{nullptr, text_of("SCOREM"), nullptr};
  ASSERT_NE(cmpmodl(&s, &again), 0);
  EXPECT_EQ(again.function, fn);
}

TEST_F(ModelFunctions, CopiesRunTheModelAtTheSameTime) {
  CMPMODEL score{nullptr, text_of("SCOREM"), nullptr};
  ASSERT_NE(cmpmodl(&s, &score), 0);
  CMPFUNC* fn = score.function;
  std::vector<int> wrong(3, 0);
  std::vector<std::thread> workers;
  for (int c = 0; c < 3; ++c)
    workers.emplace_back([&, c] {
      double x = 0, y = c;
      CMPTEXT grade = text_of(c == 1 ? "AB" : "C");
      fn->blocks[c].slots[0] = &x;
      fn->blocks[c].slots[1] = &y;
      fn->blocks[c].slots[2] = &grade;
      for (int i = 0; i < 300; ++i) {
        x = i;
        double r = 0;
        if (cmpfncn(fn, c, &r, 0) != 0 || r != 2 * i + c + (c == 1 ? 100 : 0)) ++wrong[c];
      }
    });
  for (auto& t : workers) t.join();
  EXPECT_EQ(wrong, (std::vector<int>{0, 0, 0}));
}

TEST_F(ModelFunctions, ModelFailures) {
  struct Case {
    const char* what;
    const char* model;
  };
  const Case cases[] = {{"not in any library", "NOSUCH"},
                        {"does not compile", "BROKEN"},
                        {"full name of a missing entry", "METHLIB.MODELS.NONE"}};
  for (const Case& c : cases) {
    CMPMODEL m{nullptr, text_of(c.model), nullptr};
    EXPECT_EQ(cmpmodl(&s, &m), 0) << c.what;
    EXPECT_EQ(m.function, nullptr) << c.what;
    EXPECT_EQ(cmpfnc(&s, c.model, -1), nullptr) << c.what;
  }
  EXPECT_EQ(cmpmodl(nullptr, nullptr), 0);
  CMPMODEL ok{nullptr, text_of("METHLIB.MODELS.SCOREM.MODEL"), nullptr};
  ASSERT_NE(cmpmodl(&s, &ok), 0) << "a full name reaches the entry directly";
  double result = 1;
  EXPECT_NE(cmpfncn(ok.function, 3, &result, -1), 0) << "no such copy";
  EXPECT_EQ(result, -1);
  EXPECT_NE(cmpfncn(nullptr, 0, &result, -1), 0);
  EXPECT_NE(cmpfncn(ok.function, 0, nullptr, -1), 0);
}

}  // namespace
}  // namespace qor::testing
