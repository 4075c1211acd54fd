// The WHERE-clause services of routine vector 37 as a caller uses them: parse a condition,
// resolve its names through a callback to offsets in the caller's record, prepare it and
// evaluate it over several records.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/dataset.h"
#include "host/missing.h"
#include "host/where.h"

namespace qor {
namespace {

// The caller's record: the storage the condition's names are bound to.
struct Record {
  double x;
  double y;
  char name[8];
  double z;
};

Record record(double x, double y, const char* name) {
  Record r;
  r.x = x;
  r.y = y;
  std::memset(r.name, ' ', sizeof r.name);
  // The name may have at most eight characters. An empty one leaves the field blank, which the
  // conditions treat as missing.
  std::memcpy(r.name, name, std::strlen(name));
  r.z = 0;
  return r;
}

const std::vector<Record>& records() {
  // Built once on first use and never changed after, so the worker threads can read it together
  // without a lock.
  static const std::vector<Record> rs = {
      record(2, missing_value(), "abc"),             // 0
      record(5, missing_value(), "xaby"),            // 1
      record(1, 3, "ab"),                            // 2
      record(missing_value(), missing_value(), ""),  // 3
      record(3, missing_value('A'), "zzz"),          // 4
  };
  return rs;
}

// The resolver: the names of Record, in any case of letters; what else it is asked gives
// the code for an unknown name. It counts its calls and keeps the names it saw.
struct Resolver {
  std::vector<std::string> asked;
  // Set to 4, this gives x a binding that xowcusr refuses.
  int numeric_size = 8;

  static int resolve(XOWNAME* n, void* context) {
    auto* self = static_cast<Resolver*>(context);
    std::string name(n->name, static_cast<std::size_t>(n->name_length));
    // Stored before the letters are raised, so asked keeps the spelling used in the condition.
    self->asked.push_back(name);
    for (auto& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (name == "X" || name == "Y" || name == "Z") {
      n->type = kXoNumeric;
      // A number is given with a negative length, characters with a positive one.
      n->length = -self->numeric_size;
      n->size = self->numeric_size;
      n->offset = name == "X"   ? offsetof(Record, x)
                  : name == "Y" ? offsetof(Record, y)
                                : offsetof(Record, z);
      return 0;
    }
    if (name == "NAME") {
      n->type = kXoCharacter;
      n->length = 8;
      n->offset = offsetof(Record, name);
      return 0;
    }
    return kXowUnknownName;
  }
};

// A prepared tree, freed at the end of the test.
struct Prepared {
  XOWTREE* tree = nullptr;
  int parse = 0, resolve = 0, prepare = 0;
  Resolver resolver;
  explicit Prepared(const std::string& text) {
    parse = xowpars(text.c_str(), -1, &tree);
    // kXowEmpty still comes with a tree that can be resolved and prepared, so only the other codes
    // stop here.
    if (parse != 0 && parse != kXowEmpty) return;
    resolve = xowcusr(tree, &Resolver::resolve, &resolver);
    if (resolve) return;
    prepare = xowtran(tree);
  }
  // After a failed parse the tree is null, which xowfret accepts.
  ~Prepared() { xowfret(tree); }
  // The records the condition selects, as a string of their numbers.
  std::string selected() {
    // Record numbers are single digits in rising order, so "024" means records 0, 2 and 4.
    std::string out;
    for (std::size_t i = 0; i < records().size(); ++i) {
      XOWWORK w{};
      if (xoweval(tree, &records()[i], &w)) out += std::to_string(i);
      // xoweval returns 0 both for a record that is not selected and for a failure; only the
      // status tells them apart.
      EXPECT_EQ(w.status, 0);
    }
    return out;
  }
};

// Missing values decide several rows. A missing x compares below every number, so "X < 3" takes
// record 3, and so does "x not between 1 and 3". "y is missing" accepts the special missing value
// .A of record 4, while "y = ." does not.
TEST(WhereServices, EachOperatorSelectsTheExpectedRecords) {
  struct Case {
    const char* text;
    const char* selected;
  } cases[] = {
      {"x between 1 and 3", "024"},
      {"x not between 1 and 3", "13"},
      {"x between 3 and 1", ""},
      {"name contains 'ab'", "012"},
      {"name ? 'ab'", "012"},
      {"name not contains 'ab'", "34"},
      {"name contains ''", "01234"},
      {"y is missing", "0134"},
      {"y is null", "0134"},
      {"y is not missing", "2"},
      {"name is missing", "3"},
      {"name is not null", "0124"},
      {"name like 'a%'", "02"},
      {"name like '_b%'", "02"},
      {"name like '%b_'", "01"},
      {"name like '%'", "01234"},
      {"name like ''", "3"},
      {"name like 'a_'", "2"},
      {"name not like 'a%'", "134"},
      {"name like 'ab!%' escape '!'", ""},
      {"x in (1, 3, 5)", "124"},
      {"x not in (1:2)", "134"},
      {"name in ('ab', 'zzz')", "24"},
      {"x between 1 and 3 and name contains 'ab' and y is missing", "0"},
      {"X < 3 or NAME = 'zzz'", "0234"},
      {"abs(x - 3) <= 1", "034"},
      {"upcase(name) in ('AB', 'ZZZ')", "24"},
      {"name", "0124"},
      {"x", "0124"},
      {"y = .A", "4"},
      {"y = .", "013"},
      {"  ", "01234"},
  };
  for (const Case& c : cases) {
    Prepared p(c.text);
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(p.parse == 0 || p.parse == kXowEmpty);
    ASSERT_EQ(p.resolve, 0);
    ASSERT_EQ(p.prepare, 0);
    EXPECT_EQ(p.selected(), c.selected);
  }
}

TEST(WhereServices, FaultsGiveTheirCodesAtTheirStage) {
  struct Case {
    const char* text;
    // The first non-zero code in a row is where the work stops; later stages are not run and keep
    // 0.
    int parse, resolve, prepare;
  } cases[] = {
      {"x between 1", kXowSyntax, 0, 0},
      {"x >", kXowSyntax, 0, 0},
      {"x is 3", kXowSyntax, 0, 0},
      {"name like", kXowSyntax, 0, 0},
      {"x = 1; y = 2", kXowSyntax, 0, 0},
      {"symget('a') = 'b'", kXowRefused, 0, 0},
      {"lag(x) > 1", kXowRefused, 0, 0},
      {"nosuch(x) > 1", kXowRefused, 0, 0},
      {"a{1} = 1", kXowRefused, 0, 0},
      {"rec.x = 1", kXowRefused, 0, 0},
      {"unknown = 1", 0, kXowUnknownName, 0},
      {"x = 1 and InstID = 2", 0, kXowUnknownName, 0},
      {"x = 'a'", 0, 0, kXowTypes},
      {"name contains 1", 0, 0, kXowTypes},
      {"x between 'a' and 'b'", 0, 0, kXowTypes},
      {"name > 1", 0, 0, kXowTypes},
      {"x in ('a')", 0, 0, kXowCompile},
      {"abs(x, 1) > 0", 0, 0, kXowCompile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Prepared p(c.text);
    EXPECT_EQ(p.parse, c.parse);
    if (c.parse) {
      EXPECT_EQ(p.tree, nullptr);
      continue;
    }
    EXPECT_EQ(p.resolve, c.resolve);
    if (c.resolve) continue;
    EXPECT_EQ(p.prepare, c.prepare);
    // Every case that gets this far has failed in xowtran, so its tree is resolved but not
    // prepared.
    XOWWORK w{};
    EXPECT_EQ(xoweval(p.tree, &records()[0], &w), 0);
    EXPECT_EQ(w.status, kXowNotPrepared);
  }
}

TEST(WhereServices, TheResolverSeesEachNameOnceAsWritten) {
  Prepared p("z > 1 and Name = 'a' or Z < 5 and name ne 'b' and x = 0");
  ASSERT_EQ(p.prepare, 0);
  // Z is the same name as z, and the later name the same as Name: each is asked for once, in order
  // of first appearance and in its first spelling.
  EXPECT_EQ(p.resolver.asked, (std::vector<std::string>{"z", "Name", "x"}));
}

TEST(WhereServices, ResolvingStopsAtTheFirstRefusedName) {
  Prepared p("x = 1 and nothere = 2 and y = 3");
  EXPECT_EQ(p.resolve, kXowUnknownName);
  // y is absent from the list because the refusal of nothere ends the search.
  EXPECT_EQ(p.resolver.asked, (std::vector<std::string>{"x", "nothere"}));
  // A tree with a name left unresolved cannot be prepared.
  EXPECT_EQ(xowtran(p.tree), kXowUnresolved);
}

TEST(WhereServices, ABindingNoValueCanHaveIsRefused) {
  XOWTREE* t = nullptr;
  ASSERT_EQ(xowpars("x > 1", -1, &t), 0);
  Resolver r;
  r.numeric_size = 4;
  EXPECT_EQ(xowcusr(t, &Resolver::resolve, &r), kXowBadBinding);
  auto negative_offset = [](XOWNAME* n, void*) {
    n->length = -8;
    n->offset = -8;
    return 0;
  };
  // A refused binding does not use up the tree, so the same one serves for all three attempts.
  EXPECT_EQ(xowcusr(t, negative_offset, nullptr), kXowBadBinding);
  auto long_text = [](XOWNAME* n, void*) {
    n->type = kXoCharacter;
    n->length = 40000;
    return 0;
  };
  EXPECT_EQ(xowcusr(t, long_text, nullptr), kXowBadBinding);
  xowfret(t);
}

TEST(WhereServices, ValidatingWithoutStorageLeavesEveryOffsetZero) {
  // A validation binds every name at offset 0 and never evaluates: the tree is then freed.
  XOWTREE* t = nullptr;
  // The count 20 covers the whole text, closing quote included.
  ASSERT_EQ(xowpars("x > 1 and name = 'a'", 20, &t), 0);
  auto at_zero = [](XOWNAME* n, void*) {
    n->length = n->name[0] == 'x' ? -8 : 8;
    n->size = n->length < 0 ? 8 : 0;
    n->offset = 0;
    return 0;
  };
  EXPECT_EQ(xowcusr(t, at_zero, nullptr), 0);
  EXPECT_EQ(xowtran(t), 0);
  EXPECT_EQ(xowfret(t), 0);
}

TEST(WhereServices, CountedTextsAndBadArguments) {
  // Starts as a non-null pointer, so the null seen below proves that xowpars clears the result
  // even when it refuses the arguments.
  XOWTREE* t = reinterpret_cast<XOWTREE*>(1);
  EXPECT_EQ(xowpars(nullptr, -1, &t), kXowBadArgument);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(xowpars("x", -1, nullptr), kXowBadArgument);
  // Only the counted part of the text is read.
  ASSERT_EQ(xowpars("x > 1 garbage", 5, &t), 0);
  EXPECT_EQ(xowcusr(t, nullptr, nullptr), kXowBadArgument);
  Resolver r;
  ASSERT_EQ(xowcusr(t, &Resolver::resolve, &r), 0);
  ASSERT_EQ(xowtran(t), 0);
  XOWWORK w{};
  EXPECT_EQ(xoweval(t, nullptr, &w), 0);
  // x has to be read from the record, so a null one is an error here, unlike for an empty
  // condition, which reads nothing.
  EXPECT_EQ(w.status, kXowBadArgument);
  // The work record is optional: without one the answer for x = 5 is still 1.
  EXPECT_EQ(xoweval(t, &records()[1], nullptr), 1);
  xowfret(t);
  EXPECT_EQ(xowtran(nullptr), kXowBadArgument);
  EXPECT_EQ(xowfret(nullptr), 0);
  EXPECT_EQ(xoweval(nullptr, &records()[0], nullptr), 0);
}

TEST(WhereServices, AnEmptyConditionPassesEveryRecordWithoutNames) {
  XOWTREE* t = nullptr;
  ASSERT_EQ(xowpars("", 0, &t), kXowEmpty);
  // Despite the non-zero code the caller owns a tree here and has to free it.
  ASSERT_NE(t, nullptr);
  Resolver r;
  EXPECT_EQ(xowcusr(t, &Resolver::resolve, &r), 0);
  EXPECT_TRUE(r.asked.empty());
  EXPECT_EQ(xowtran(t), 0);
  XOWWORK w{};
  EXPECT_EQ(xoweval(t, nullptr, &w), 1);
  xowfret(t);
}

TEST(WhereServices, ThreadsEvaluateOnePreparedTreeAtOnce) {
  Prepared p("x between 1 and 3 and name contains 'ab' or y = .A");
  ASSERT_EQ(p.prepare, 0);
  std::vector<std::thread> workers;
  // One counter for each thread, so no two write to the same element; they are read only after the
  // joins.
  std::vector<int> wrong(4, 0);
  for (int k = 0; k < 4; ++k)
    workers.emplace_back([&, k] {
      for (int n = 0; n < 500; ++n)
        for (std::size_t i = 0; i < records().size(); ++i) {
          XOWWORK w{};
          // The "and" binds before the "or": records 0 and 2 pass by x and name, record 4 by y
          // alone, since its name is zzz.
          int expect = i == 0 || i == 2 || i == 4;
          if (xoweval(p.tree, &records()[i], &w) != expect) ++wrong[k];
        }
    });
  for (auto& t : workers) t.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace qor
