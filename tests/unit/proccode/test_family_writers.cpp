// The object-family writers of JWCODE over small object lists: the analysis kinds (method
// words, the error model, sensitivity flags, constraints, evaluation dates), projects (cash-flow
// distribution, netting, options), web reports, instrument methods, the missing parts that
// close a statement as failed without ending the family, and the function map of a package.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/files.h"
#include "host/lists.h"
#include "host/missing.h"
#include "platform/kernel/log_sink.h"
#include "proccode/writer.h"
#include "tests/unit/data/data_test_util.h"
#include "tests/unit/engine/engine_context.h"
#include "tests/unit/envstore/store_fixture.h"
#include "tests/unit/proccode/writer_file.h"

namespace {

using qor::platform::clear_message_events;
using qor::platform::message_events;

// Builds named lists in one pool.
struct Lists {
  // Each list from make() comes from this pool and the destructor gives the pool back, so tests
  // free no list themselves and must not use an SLIST pointer after the fixture is gone.
  qor::SLPOOL* pool = qor::slpool_new(16);
  ~Lists() { qor::slpool_free(pool); }
  qor::SLIST* make() {
    qor::SLIST* l = nullptr;
    qor::slnewl(pool, 0, &l);
    return l;
  }
};
// Appends one item and returns the same list, so that calls nest: text(text(l, "NAME", "a1"),
// "TYPE", t) puts NAME first and TYPE second. The check is EXPECT because ASSERT cannot be used in
// a function that returns a value.
qor::SLIST* text(qor::SLIST* l, const char* name, const std::string& v) {
  EXPECT_EQ(qor::slinsc(l, v.data(), static_cast<int>(v.size()), name, -1, qor::kSlAppend), 0);
  return l;
}
qor::SLIST* num(qor::SLIST* l, const char* name, double v) {
  EXPECT_EQ(qor::slinsd(l, v, name, -1, qor::kSlAppend), 0);
  return l;
}
// Returns the outer list, not the inserted one, so a chain of sub calls adds siblings to l. The
// inner list goes in by its id and has to be made before the call.
qor::SLIST* sub(qor::SLIST* l, const char* name, qor::SLIST* s) {
  EXPECT_EQ(qor::slinsl(l, qor::slid(s), name, -1, qor::kSlAppend), 0);
  return l;
}

// The outcome of one writer call. A message packs into one integer: set 670 with number 2010 gives
// 670 * 10000 + 2010 = 6702010, the form in which the tests look it up.
struct Written {
  int rc = 0;
  std::string text;
  std::vector<int> messages;  // set * 10000 + number
};

// Runs f with a writer context on a fresh file; the messages it issued.
template <class F>
Written written(qor::RSKCON* con, F f) {
  // Clears the events first, so messages from building the lists or from an earlier call in the
  // same test are not counted for this one.
  clear_message_events();
  Written w;
  w.text = qor::testing::written_file(con, [&](qor::SRCCTX* ctx) {
    int rc = f(ctx);
    // The messages are copied inside the callback, right after f returns, so nothing issued later
    // while the file is finished can get into the list.
    for (const auto& e : message_events()) w.messages.push_back(e.set * 10000 + e.number);
    return rc;
  }, &w.rc);
  return w;
}

// Only presence is tested. Further messages beside the expected one do not make a test fail.
bool has(const std::vector<int>& v, int x) {
  for (int i : v)
    if (i == x) return true;
  return false;
}

const std::string pad(12, ' ');
// The end of a statement: a semicolon behind twelve blanks, then an empty line. Found directly
// after a head line, it proves that the statement has no options in between.
const std::string closing = pad + ";\n\n";

// Googletest builds a new fixture for each test, so no lists or pool carry over. Members are
// destroyed in reverse order, which frees the lists before the engine context goes.
class FamilyWriters : public ::testing::Test {
 public:
  qor::testing::EngineContext engine;
  Lists lists;

  // An analysis object list of a type label with DETAILS.
  qor::SLIST* analysis(const std::string& type, qor::SLIST* details) {
    // With a null details the DETAILS item is left out entirely. That differs from an empty
    // DETAILS list, which many kinds accept, so pass lists.make() when the list should exist but
    // hold nothing.
    qor::SLIST* a = text(lists.make(), "NAME", "a1");
    text(a, "TYPE", type);
    if (details) sub(a, "DETAILS", details);
    return a;
  }
  // The COMPILE steps of catalog ENV of a library (whose libref has five characters).
  Written compile_steps(const qor::testing::TempLibrary& lib) {
    return written(engine.con, [&](qor::SRCCTX* ctx) {
      ctx->pool = lists.pool;
      // The field takes eight bytes, blank-padded and without a terminator: "JWMTH" plus three
      // blanks is exactly eight. With a four-character libref the eighth byte would be the NUL
      // instead of a blank, and a shorter one would be read past its end.
      std::memcpy(ctx->libref, (lib.libref() + "   ").c_str(), 8);
      // The name is copied without a NUL, so member_length has to say that three bytes count. The
      // catalog opened below uses the same name and length.
      std::memcpy(ctx->member, "env", 3);
      ctx->member_length = 3;
      EXPECT_EQ(qor::xlopen(lib.libref().c_str(), "env", 3, qor::kXlInput, &ctx->library), 0);
      int rc = qor::compileProc(engine.con, ctx, false, qor::JwText{});
      // The result is held in rc so that the library is closed on failure as well as on success.
      qor::xlclose(ctx->library);
      return rc;
    });
  }
  Written analysis_text(qor::SLIST* object) {
    return written(engine.con, [&](qor::SRCCTX* ctx) {
      return qor::writeAnalysis(engine.con, ctx, object, "a1");
    });
  }
  // Appends the values in the order given. The constraint cases depend on this, since counts and
  // elements are matched by position.
  qor::SLIST* numbers(std::initializer_list<double> values) {
    qor::SLIST* l = lists.make();
    for (double v : values) num(l, "", v);
    return l;
  }
};

TEST_F(FamilyWriters, AnalysisKindsAndTheirEdges) {
  struct Case {
    std::string type;
    // The details are built by a function, not stored as a list, because they need the fixture's
    // pool. Each one runs only when the loop reaches its case.
    std::function<qor::SLIST*(FamilyWriters*)> details;
    int rc;
    std::vector<std::string> lines;  // each must be found in the text
    std::vector<std::string> absent;
  };
  // An empty DETAILS list, not a missing one: the kind is then written with its defaults or fails
  // for want of an item of its own.
  auto none = [](FamilyWriters* t) { return t->lists.make(); };
  const Case cases[] = {
      // A label of its own for Monte Carlo; no ERRMODEL is ASFIT.
      {"Monte Carlo Analysis",
       none,
       0,
       {"    SIMULATION a1\n            METHOD=montecarlo \n", pad + "ERRORMODEL = ASFIT\n"},
       {}},
      // The generator's label read back as the word procedure RADA takes.
      {"Covariance Simulation",
       [](FamilyWriters* t) { return text(t->lists.make(), "GENERATOR", "L'Ecuyer"); },
       0,
       {"METHOD=covariance", pad + "GENERATOR = LECUYER\n"},
       {}},
      {"Historical Simulation",
       [](FamilyWriters* t) { return text(t->lists.make(), "ERRMODEL", "Empirical"); },
       0,
       {"METHOD=historical", pad + "ERRORMODEL = EMPIRICAL\n"},
       {}},
      {"Sensitivity Analysis",
       [](FamilyWriters* t) {
         // The value of a flag decides, not its presence: CRSGAM 1 gives HESSIAN and VEGA 1 gives
         // VEGA, while THETA is in the list with 0 and must not appear.
         qor::SLIST* d = num(t->lists.make(), "CRSGAM", 1);
         return num(num(d, "THETA", 0), "VEGA", 1);
       },
       0,
       {"    SENSITIVITY a1\n", pad + "HESSIAN VEGA \n"},
       {"THETA"}},
      {"Sensitivity Analysis",
       [](FamilyWriters* t) {
         // With the three flags at 0 there is no flag line at all, not even an empty one, so the
         // closing follows the head line directly.
         return num(num(num(t->lists.make(), "CRSGAM", 0), "THETA", 0), "VEGA", 0);
       },
       0,
       {"    SENSITIVITY a1\n" + closing},
       {"HESSIAN"}},
      // EVALDATE -1: the base date, with and without days after it.
      {"Cash Flow Analysis",
       [](FamilyWriters* t) { return num(t->lists.make(), "EVALDATE", -1); },
       0,
       {pad + "EVALDATE = BASEDATE\n"},
       {"+"}},
      {"Cash Flow Analysis",
       [](FamilyWriters* t) { return num(num(t->lists.make(), "EVALDATE", -1), "MOREDATE", 5); },
       0,
       {pad + "EVALDATE = (BASEDATE + 5 )\n"},
       {}},
      // Constraints of 2, 3 and 1 elements.
      {"Optimization",
       [](FamilyWriters* t) {
         // NELEMLIST cuts CONSLIST into consecutive runs: 2 takes 1 and 2, 3 takes 3 to 5, and 1
         // takes 6. The counts add up to the six values, and each run after the first starts with
         // a comma.
         qor::SLIST* d = text(t->lists.make(), "SUBJECTTO", "STD");
         sub(d, "NELEMLIST", t->numbers({2, 3, 1}));
         return sub(d, "CONSLIST", t->numbers({1, 2, 3, 4, 5, 6}));
       },
       0,
       {"STD = (1 2)\n", ", STD = (3 4 5)\n", ", STD = (6)\n", closing},
       {}},
      // A count past the end of CONSLIST ends the statement as failed.
      {"Optimization",
       [](FamilyWriters* t) {
         // The counts ask for 2 + 3 = 5 elements and CONSLIST has three. The first pair would fit,
         // yet no SUBJECTTO text may appear, so a partly valid list is not written in part.
         qor::SLIST* d = text(t->lists.make(), "SUBJECTTO", "STD");
         sub(d, "NELEMLIST", t->numbers({2, 3}));
         return sub(d, "CONSLIST", t->numbers({1, 2, 3}));
       },
       1,
       {"    OPTIMIZATION a1 \n" + closing},
       {"SUBJECTTO"}},
      // The benchmark and its time when set; neither when the analysis has none.
      {"Position Equivalents",
       [](FamilyWriters* t) {
         // The item names differ from the words written: BENCHMARK comes out as BENCHNAME and
         // BENCHTIME as BENCHTIM.
         return num(text(t->lists.make(), "BENCHMARK", "rate"), "BENCHTIME", 2);
       },
       0,
       {"    POSEQ a1 \n", pad + "BENCHNAME = rate\n", pad + "BENCHTIM = 2\n", closing},
       {}},
      {"Position Equivalents", none, 0, {"    POSEQ a1 \n" + closing}, {"BENCH"}},
      {"Current Exposure", none, 0, {"\n    CUREXPOSURE a1;\n"}, {}},
      {"Price Value of a Basis Point", none, 1, {}, {"a1"}},
      {"Risk Metrics", none, 1, {}, {"a1"}},
      // A missing FACTORS closes the statement; the family goes on.
      {"Scenario Analysis", none, 1, {"    SCENARIO a1\n" + closing}, {}},
      {"Profit/Loss Curve", none, 1, {"    PLCURVE a1\n" + closing}, {}},
      {"Profit/Loss Surface", none, 1, {"    PLSURFACE a1\n" + closing}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Written w = analysis_text(analysis(c.type, c.details(this)));
    // The return code carries two things: a failure value and the kEndFamily bit. The bit is
    // masked off here to compare the first, and the next line requires it to be clear, also for
    // the cases that fail.
    EXPECT_EQ(w.rc & ~qor::kEndFamily, c.rc);
    EXPECT_EQ(w.rc & qor::kEndFamily, 0);
    // Each fragment is searched for separately, so the order of the lines is not checked unless
    // one expected string spans several of them.
    for (const std::string& l : c.lines) EXPECT_NE(w.text.find(l), std::string::npos) << l << "\n" << w.text;
    for (const std::string& l : c.absent) EXPECT_EQ(w.text.find(l), std::string::npos) << l;
    // These two kinds get no statement: the message is issued, and the case's absent list makes
    // sure that not even the name a1 reaches the file.
    if (c.type == "Price Value of a Basis Point" || c.type == "Risk Metrics") {
      EXPECT_TRUE(has(w.messages, 5983000));
    }
    if (c.rc == 1 && c.type.find("Profit") != std::string::npos) {
      EXPECT_TRUE(has(w.messages, 6702010));
    }
  }
}

TEST_F(FamilyWriters, AnalysisWithoutTypeOrDetailsEndsTheFamily) {
  // TYPE is present here and only DETAILS is missing. The result has the kEndFamily bit set beside
  // the 1, whereas a missing FACTORS inside DETAILS gives a plain 1.
  qor::SLIST* no_details = analysis("Sensitivity Analysis", nullptr);
  EXPECT_EQ(analysis_text(no_details).rc, 1 | qor::kEndFamily);
  qor::SLIST* no_type = text(lists.make(), "NAME", "a1");
  EXPECT_EQ(analysis_text(no_type).rc, 1 | qor::kEndFamily);
}

TEST_F(FamilyWriters, ChangesCurvesAndSurfacesAreWrittenAsRadaReadsThem) {
  qor::SLIST* changes = lists.make();
  // The factor has a type of its own that differs from DEFAULT_TYPE, so both must show: the
  // default on the TYPE= line as rel, and abs after the factor's value.
  sub(changes, "rate", num(text(text(lists.make(), "NAME", "rate"), "TYPE", "Absolute"), "VALUE", 0.01));
  qor::SLIST* d = sub(text(lists.make(), "DEFAULT_TYPE", "Relative"), "FACTORS", changes);
  Written w = analysis_text(analysis("Scenario Analysis", d));
  EXPECT_NE(w.text.find(pad + "TYPE= rel\n"), std::string::npos) << w.text;
  EXPECT_NE(w.text.find("         rate 0.01 abs\n"), std::string::npos) << w.text;

  // Builds one axis of a surface. MIN, MAX and N are the same for both factors, so their expected
  // texts differ only in the name and the type word.
  auto factor = [&](const char* name, const char* type) {
    qor::SLIST* f = text(lists.make(), "NAME", name);
    num(num(num(f, "MIN", -1), "MAX", 1), "N", 3);
    return text(f, "TYPE", type);
  };
  qor::SLIST* pair = lists.make();
  sub(sub(pair, "", factor("spot", "Relative")), "", factor("sigma", "Value"));
  // SURFACE nests three levels: a list of surfaces, each a list of factors, each a list of items.
  // The pair is therefore wrapped once more before it goes in.
  qor::SLIST* surface = sub(lists.make(), "", pair);
  w = analysis_text(analysis("Profit/Loss Surface", sub(lists.make(), "SURFACE", surface)));
  EXPECT_EQ(w.rc, 0);
  // The star that joins the two factors stands after the closing parenthesis of the first, on a
  // line of its own behind 22 blanks.
  EXPECT_NE(w.text.find("spot (MIN= -1 MAX= 1 N= 3 rel )\n" + std::string(22, ' ') + ") *"),
            std::string::npos)
      << w.text;
  EXPECT_NE(w.text.find("sigma (MIN= -1 MAX= 1 N= 3 VALUE )"), std::string::npos) << w.text;
}

TEST_F(FamilyWriters, ProjectBucketsNettingAndOptions) {
  struct Case {
    std::function<void(qor::SLIST*)> add;
    int rc;
    std::vector<std::string> lines, absent;
  };
  // CFBUCKET alone brings in the defaults ABS, MATURITY and FORWARD. CFDIST then selects the
  // distribution: a missing value gives PRORATE and 0.5 gives RATIO( 0.5 ). Without CFBUCKET,
  // CFDIST is ignored.
  const Case cases[] = {
      {[](qor::SLIST* p) { text(p, "CFBUCKET", "b1"); }, 0,
       {pad + "CFBUCKET = b1( ABS )\n", pad + "CFBUCKETBY = MATURITY\n", pad + "CFDIST = FORWARD\n"},
       {}},
      {[](qor::SLIST* p) { num(text(p, "CFBUCKET", "b1"), "CFDIST", qor::missing_value()); }, 0,
       {pad + "CFDIST = PRORATE\n"}, {}},
      {[](qor::SLIST* p) { num(text(p, "CFBUCKET", "b1"), "CFDIST", 0.5); }, 0,
       {pad + "CFDIST = RATIO( 0.5 )\n"}, {}},
      {[](qor::SLIST* p) { num(text(p, "CFBUCKET", "b1"), "CFBUCKETTYPE", 1); }, 0,
       {pad + "CFBUCKET = b1( REL )\n"}, {}},
      {[](qor::SLIST* p) { num(p, "CFDIST", 0); }, 0, {}, {"CFBUCKET", "CFDIST", "CFMAX"}},
      {[](qor::SLIST* p) { num(num(p, "NETSET", 1), "NETTYPE", 0); }, 0, {pad + "NETSET\n"},
       {"COMPLETE"}},
      {[](qor::SLIST* p) { num(num(p, "NETSET", 1), "NETTYPE", 1); }, 0,
       {pad + "NETSET(COMPLETE)\n"}, {}},
  };
  for (const Case& c : cases) {
    qor::SLIST* p = text(lists.make(), "NAME", "p1");
    c.add(p);
    // An empty OPTIONS list is enough for success. It is added to each case because a project
    // without it returns 1, which would hide the result of the items under test.
    sub(p, "OPTIONS", lists.make());
    Written w = written(engine.con, [&](qor::SRCCTX* ctx) {
      return qor::writeProject(engine.con, ctx, p, "p1");
    });
    EXPECT_EQ(w.rc, c.rc);
    for (const std::string& l : c.lines) EXPECT_NE(w.text.find(l), std::string::npos) << l << w.text;
    for (const std::string& l : c.absent) EXPECT_EQ(w.text.find(l), std::string::npos) << l;
    // Takes the last 15 characters. The text has to be at least that long, since a shorter one
    // would wrap the unsigned subtraction and make substr throw.
    EXPECT_EQ(w.text.substr(w.text.size() - closing.size()), closing);
  }
  // Without OPTIONS the project is closed and counted as failed; the family goes on.
  qor::SLIST* p = text(lists.make(), "NAME", "p1");
  Written w = written(engine.con, [&](qor::SRCCTX* ctx) {
    return qor::writeProject(engine.con, ctx, p, "p1");
  });
  EXPECT_EQ(w.rc, 1);
  EXPECT_TRUE(has(w.messages, 6702010));
  // The whole text is compared, so the head line and the closing are all that may be written when
  // OPTIONS is missing.
  EXPECT_EQ(w.text, "    PROJECT p1\n" + closing);
  // OPTIONS that hold ANALYSIS but lack OUTPUT and SYSTEM fail it the same way: no option of
  // them is written, not those of the groups before the missing one either.
  qor::SLIST* analysis = num(lists.make(), "NDENSITY", 64);
  qor::SLIST* q = sub(text(lists.make(), "NAME", "p1"), "OPTIONS",
                      sub(lists.make(), "ANALYSIS", analysis));
  Written partial = written(engine.con, [&](qor::SRCCTX* ctx) {
    return qor::writeProject(engine.con, ctx, q, "p1");
  });
  EXPECT_EQ(partial.rc, 1);
  EXPECT_TRUE(has(partial.messages, 6702010));
  EXPECT_EQ(partial.text.find("OPTIONS ="), std::string::npos) << partial.text;
}

TEST_F(FamilyWriters, WebReportKindsAndMissingParts) {
  struct Case {
    double kind;  // missing: no KIND item
    int rc;
    std::string kind_line;
  };
  // A known kind is written as its word, 1 as PLC. An unknown kind, 7, only loses its KIND line
  // and still succeeds, while a report without KIND fails.
  const Case cases[] = {{1, 0, pad + "KIND = PLC\n"}, {7, 0, ""}, {qor::missing_value(), 1, ""}};
  for (const Case& c : cases) {
    qor::SLIST* r = text(text(lists.make(), "NAME", "w1"), "WEBHOST", "host");
    // The missing value only marks the case: it is never stored, so the writer sees a list without
    // a KIND item.
    if (!qor::is_missing(c.kind)) num(r, "KIND", c.kind);
    num(r, "BOOKMARK", 1);
    Written w = written(engine.con, [&](qor::SRCCTX* ctx) {
      return qor::writeWebreport(engine.con, ctx, r, "w1");
    });
    EXPECT_EQ(w.rc, c.rc);
    if (!c.kind_line.empty()) {
      EXPECT_NE(w.text.find(c.kind_line), std::string::npos) << w.text;
    } else {
      EXPECT_EQ(w.text.find("KIND"), std::string::npos) << w.text;
    }
    // BOOKMARK shows how far the writer got. It is there for kinds 1 and 7, and absent when the
    // missing KIND ended the statement early.
    EXPECT_EQ(w.text.find("BOOKMARK") != std::string::npos, c.rc == 0) << w.text;
    EXPECT_EQ(w.text.substr(w.text.size() - closing.size()), closing);
  }
  // Cross-classifications and statistics sets without their lists: closed, failed, not final.
  qor::SLIST* cc = text(lists.make(), "NAME", "cc");
  // The same list, holding nothing but NAME, serves both writers here, as it lacks the parts that
  // either one needs.
  Written w = written(engine.con, [&](qor::SRCCTX* ctx) {
    return qor::writeCrossclass(engine.con, ctx, cc, "cc");
  });
  EXPECT_EQ(w.rc, 1);
  EXPECT_EQ(w.text, "    CROSSCLASS cc\n" + closing);
  w = written(engine.con, [&](qor::SRCCTX* ctx) {
    return qor::writeStatistics(engine.con, ctx, cc, "cc");
  });
  EXPECT_EQ(w.rc, 1);
  EXPECT_EQ(w.text, "    STATISTICS cc \n" + closing);
  // Two hierarchies: a comma line between them, a crossed variable after a star.
  auto var = [&](const char* name, double cross) {
    return num(text(lists.make(), "NAME", name), "CROSS", cross);
  };
  // Both variables carry the name V, and both hierarchies below the name H. Repeated names stay
  // separate items, and the expected text has each of them in the order appended.
  qor::SLIST* one = sub(sub(lists.make(), "V", var("desk", 0)), "V", var("rating", 1));
  qor::SLIST* two = sub(lists.make(), "V", var("instid", 0));
  qor::SLIST* two_cc = sub(text(lists.make(), "NAME", "cc2"), "HIERARCHIES",
                           sub(sub(lists.make(), "H", one), "H", two));
  w = written(engine.con, [&](qor::SRCCTX* ctx) {
    return qor::writeCrossclass(engine.con, ctx, two_cc, "cc2");
  });
  EXPECT_EQ(w.rc, 0);
  // The parentheses do not line up: the opening one and the comma stand behind 23 blanks, the
  // closing one behind 22. The comparison is exact, so these widths matter.
  const std::string open(23, ' '), close(22, ' ');
  EXPECT_EQ(w.text, "    CROSSCLASS cc2\n" + open + "(\n" + pad + " desk\n" + pad + " * rating\n" +
                        close + ")\n" + open + ",\n" + open + "(\n" + pad + " instid\n" + close +
                        ")\n" + closing);
}

TEST_F(FamilyWriters, InstrumentMethodsLeaveOutTheDeltaGammaMarker) {
  auto action = [&](const char* desc, const char* function) {
    return text(text(lists.make(), "DESC", desc), "FUNCTION", function);
  };
  struct Case {
    std::vector<std::pair<const char*, const char*>> actions;
    std::string methods;  // empty: no METHODS line
  };
  // The marker drops its action without leaving a trace: alone it removes the METHODS line, and
  // after Input it leaves no trailing comma. For real actions DESC is written in capitals and
  // FUNCTION as stored.
  const Case cases[] = {
      {{{"Input", "inp"}, {"Price", "prc"}},
       pad + "METHODS = (  INPUT inp,\n" + pad + std::string(12, ' ') + " PRICE prc    )\n"},
      {{{"Price", "*Delta-Gamma*"}}, ""},
      {{{"Input", "inp"}, {"Price", "*Delta-Gamma*"}}, pad + "METHODS = (  INPUT inp    )\n"},
  };
  for (const Case& c : cases) {
    qor::SLIST* actions = lists.make();
    for (auto [d, f] : c.actions) sub(actions, "", action(d, f));
    qor::SLIST* t = sub(text(lists.make(), "NAME", "t1"), "ACTIONS", actions);
    Written w = written(engine.con, [&](qor::SRCCTX* ctx) {
      return qor::writeInstrument(engine.con, ctx, t, "t1");
    });
    // Leaving out the marker is not a failure, so the code is 0 in the three cases.
    EXPECT_EQ(w.rc, 0);
    if (c.methods.empty()) {
      EXPECT_EQ(w.text.find("METHODS"), std::string::npos) << w.text;
    } else {
      EXPECT_NE(w.text.find(c.methods), std::string::npos) << w.text;
    }
  }
}

TEST_F(FamilyWriters, LabelLookups) {
  qor::RSKCON* con = engine.con;
  EXPECT_EQ(qor::rskpt2g(con, "Value"), "VALUE");
  EXPECT_EQ(qor::rskpt2g(con, "abs"), "abs");
  EXPECT_EQ(qor::rskst2g(con, "Mean"), "MEAN");
  // Upper-casing would explain VALUE and MEAN, but not this one: the words come from a mapping of
  // labels.
  EXPECT_EQ(qor::rskst2g(con, "Weighted"), "WGTMEAN");
  // This lookup runs the other way, from a short form to the full label.
  EXPECT_EQ(qor::rskdndk(con, "Spa"), "Sparse");
  EXPECT_EQ(qor::rskmd2g(con, "Linear Transformation"), "Transform");
  EXPECT_EQ(qor::rskmd2g(con, "no such type"), "");
}

TEST_F(FamilyWriters, PackageWithEmptyFunctionMapWritesNoSource) {
  // "funcs" is present but has no entries: that is a success with no text, unlike the package
  // below that has no "funcs" item.
  qor::SLIST* package = sub(lists.make(), "funcs", lists.make());
  Written w = written(engine.con, [&](qor::SRCCTX* ctx) {
    return qor::RISKENV_readFunctionMap(ctx, nullptr, package);
  });
  EXPECT_EQ(w.rc, 0);
  EXPECT_EQ(w.text, "");
  // Without "funcs" the map cannot be read.
  w = written(engine.con, [&](qor::SRCCTX* ctx) {
    return qor::RISKENV_readFunctionMap(ctx, nullptr, lists.make());
  });
  EXPECT_EQ(w.rc, 1);
  // Counts up to the last character that is not a blank, within the length given: 6 of the 8 bytes
  // here, and 0 when the field is all blanks.
  EXPECT_EQ(qor::RISKENV_striplen("CMPSUB  ", 8), 6);
  EXPECT_EQ(qor::RISKENV_striplen("   ", 3), 0);
}

}  // namespace

namespace {

// A family whose first stored object lacks a part its statement needs: that statement is
// closed and counted as failed, and the later objects are still written.
TEST_F(FamilyWriters, FamilyGoesOnAfterAnObjectWithoutItsParts) {
  qor::testing::TempLibrary lib("JWFAM");
  auto cross = [&](const char* name, bool with_hierarchies) {
    qor::SLIST* l = text(lists.make(), "NAME", name);
    if (with_hierarchies) {
      qor::SLIST* var = num(text(lists.make(), "NAME", "desk"), "CROSS", 0);
      // A hierarchy list holds one hierarchy, which holds one variable. Leaving out this item is
      // the only difference between the failing object and the good one.
      sub(l, "HIERARCHIES", sub(lists.make(), "", sub(lists.make(), "desk", var)));
    }
    return l;
  };
  auto web = [&](const char* name, bool with_kind) {
    qor::SLIST* l = text(text(lists.make(), "NAME", name), "WEBHOST", "host");
    if (with_kind) num(l, "KIND", 2);
    return l;
  };
  // The incomplete entry comes first both by name and by order of saving, so the good one can only
  // appear if the family goes on after the failure. The type is blank-padded to eight characters.
  ASSERT_EQ(qor::testing::save_entry(lib, "env", "A1", "RISK5   ", cross("a1", false)), 0);
  ASSERT_EQ(qor::testing::save_entry(lib, "env", "B1", "RISK5   ", cross("b1", true)), 0);
  ASSERT_EQ(qor::testing::save_entry(lib, "env", "A2", "RISK25  ", web("a2", false)), 0);
  ASSERT_EQ(qor::testing::save_entry(lib, "env", "B2", "RISK25  ", web("b2", true)), 0);
  struct Case {
    // The family statements share one signature, so the same loop can drive both through a plain
    // function pointer.
    int (*family)(qor::RSKCON*, qor::SRCCTX*, bool);
    std::string first, second;
  };
  const Case cases[] = {
      {qor::crossclassStmt, "    CROSSCLASS a1\n" + closing, "    CROSSCLASS b1\n"},
      {qor::webreportStmt, "    REPORT a2 \n" + pad + "WEBHOST =  \"host\"\n" + closing,
       pad + "KIND = PLS\n"},
  };
  for (const Case& c : cases) {
    Written w = written(engine.con, [&](qor::SRCCTX* ctx) {
      ctx->pool = lists.pool;
      EXPECT_EQ(qor::xlopen(lib.libref().c_str(), "env", 3, qor::kXlInput, &ctx->library), 0);
      int rc = c.family(engine.con, ctx, false);
      qor::xlclose(ctx->library);
      return rc;
    });
    // One failed object makes the result of the whole family 1, although the object after it was
    // written.
    EXPECT_EQ(w.rc, 1);
    EXPECT_TRUE(has(w.messages, 6702010));
    // Position 0 means that nothing precedes the failed statement, and the closing inside the
    // expected text shows that it was ended properly before the next one began.
    EXPECT_EQ(w.text.find(c.first), 0u) << w.text;
    EXPECT_NE(w.text.find(c.second), std::string::npos) << w.text;
    EXPECT_EQ(w.text.substr(w.text.size() - closing.size()), closing);
  }
}

}  // namespace

namespace {

// Method programs saved in the older layout keep their statements as SOURCE items: the method
// step writes them in order; an entry without NAME counts as failed. Without a package no
// package step is written.
TEST_F(FamilyWriters, MethodStepFromSourceItems) {
  qor::testing::TempLibrary lib("JWMTH");
  qor::SLIST* old = text(lists.make(), "NAME", "m1");
  // The five items share the name SOURCE and differ only in position, so appending them in program
  // order is what gives the method its line order.
  for (const char* line : {"method m1 kind=price;", "beginblock main;", "_value_ = 1;",
                           "endblock;", "endmethod;"})
    text(old, "SOURCE", line);
  ASSERT_EQ(qor::testing::save_entry(lib, "env", "M1", "RISK24  ", old), 0);
  // This entry has SOURCE but no NAME. None of its text may show up below, and it alone accounts
  // for the return code of 1.
  ASSERT_EQ(qor::testing::save_entry(lib, "env", "M2", "RISK24  ",
                                     text(lists.make(), "SOURCE", "method m2;")), 0);
  Written w = compile_steps(lib);
  EXPECT_EQ(w.rc, 1);
  // The exact text also proves that the step is completed with RUN although one entry failed, and
  // that no PACKAGE step comes before it.
  EXPECT_EQ(w.text,
            "PROC COMPILE OUTLIB=JWMTH.env LIBRARY=JWMTH.env;\n\nmethod m1 kind=price;\nbeginblock "
            "main;\n"
            "_value_ = 1;\nendblock;\nendmethod;\n    \n\nRUN;\n\n");
}

}  // namespace

namespace {

// A package whose subroutine source cannot be read: its step is still closed, the COMPILE
// steps fail, and the method programs are not written after it.
TEST_F(FamilyWriters, PackageWithAnUnreadableSubroutine) {
  qor::testing::TempLibrary lib("JWPKG");
  // No entry of this name is saved in the library, so the lookup of the subroutine's source has to
  // fail.
  qor::SLIST* item = text(lists.make(), "EntryNme", "NOSUCH");
  qor::SLIST* package = sub(lists.make(), "funcs", sub(lists.make(), "", item));
  ASSERT_EQ(qor::testing::save_entry(lib, "env", "P1", "FUNDCL  ", package), 0);
  // This method has both NAME and SOURCE and could be written by itself. Its absence from the
  // result is therefore due to the failed package.
  qor::SLIST* method = text(text(lists.make(), "NAME", "m1"), "SOURCE", "method m1;");
  ASSERT_EQ(qor::testing::save_entry(lib, "env", "M1", "RISK24  ", method), 0);
  Written w = compile_steps(lib);
  EXPECT_EQ(w.rc, 1);
  // RUN follows the head of the package step with no subroutine between them, and the text ends
  // there, without a method step.
  EXPECT_EQ(w.text, "PROC COMPILE PACKAGE=P1\n    OUTLIB=JWPKG.env;\n\nRUN;\n\n");
}

}  // namespace
