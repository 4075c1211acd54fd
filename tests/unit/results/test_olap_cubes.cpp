// OLAP cubes by generated code: the program of a base cube and of a mark-to-market cube against
// golden files, the HIERARCHY statements of CROSS groups in factorial order, the naming formats,
// the aggregation statements' level prefixes and WHERE suffixes by kind and flags, the names
// and texts refused before anything is submitted, and the runs that build no cube.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/names.h"
#include "working/processing_structure.h"
#include "records/execution_block.h"
#include "results/aggregation.h"
#include "results/olap_cubes.h"
#include "results/output_objects.h"
#include "tests/unit/engine/engine_context.h"

namespace qor {
namespace {

// A run over desk and region (key order), crossed by the hierarchies (desk) and (desk region):
// the crossings desk/region, desk and the grand total, the first two its base crossings.
CubeSpec base_spec() {
  CubeSpec s;
  s.kind = kCubeBase;
  s.project = "risk";
  s.classes = {{"desk", true}, {"region", true}};
  s.crossings = {3, 1, 0};
  s.base_crossings = {1, 3};
  s.hierarchies = {{{"desk", false}}, {{"desk", false}, {"region", false}}};
  s.result_libref = "STATS";
  s.result_directory = "/data/env/stats";
  s.value_format = "COMMA18.2";
  s.instvals = true;
  return s;
}

// The mark-to-market analysis number 2 of the same run, with one output variable.
CubeSpec mtm_spec() {
  CubeSpec s = base_spec();
  s.kind = kCubeScenario;
  s.analysis = 2;
  s.outvar = "Value";
  s.outvar_count = 1;
  return s;
}

std::vector<std::string> lines_with(const std::string& text, const std::string& start) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (line.compare(0, start.size(), start) == 0) out.push_back(line);
    at = end + 1;
  }
  return out;
}

TEST(OlapCubeCode, TheBaseCubeAndTheMarkToMarketCubeAgainstTheirGoldens) {
  CubeCode base = generate_cube_code(base_spec());
  ASSERT_TRUE(base.ok()) << base.refused;
  testing::compare_golden("olap_base_cube.txt", base.text(), "results");
  EXPECT_EQ(base.make_directory, "/data/env/stats/olap");
  EXPECT_EQ(base.record.name, "risk_0");
  EXPECT_EQ(base.record.kind, "BASECASE");
  EXPECT_EQ(base.record.variable, "");
  // The first piece runs by itself, the last runs everything queued after it.
  ASSERT_GE(base.pieces.size(), 2u);
  EXPECT_TRUE(base.pieces.front().run);
  EXPECT_TRUE(base.pieces.back().run);
  int runs = 0;
  for (const GeneratedLine& p : base.pieces) runs += p.run;
  EXPECT_EQ(runs, 2);

  CubeCode mtm = generate_cube_code(mtm_spec());
  ASSERT_TRUE(mtm.ok()) << mtm.refused;
  testing::compare_golden("olap_mtm_cube.txt", mtm.text(), "results");
  EXPECT_EQ(mtm.make_directory, "") << "only the base cube makes the default directory";
  EXPECT_EQ(mtm.record.name, "risk_2");
  EXPECT_EQ(mtm.record.kind, "SCENARIO");
  EXPECT_EQ(mtm.record.variable, "Value");
  // It names the base cube's drill-through table (INSTVALS on) and makes none of its own.
  EXPECT_NE(mtm.text().find("DRILLTHROUGH_TABLE=riskolap.risk_0_d "), std::string::npos);
  EXPECT_EQ(mtm.text().find("DATA riskolap.risk_0_d;"), std::string::npos);
  CubeSpec plain = mtm_spec();
  plain.instvals = false;
  EXPECT_EQ(generate_cube_code(plain).text().find("DRILLTHROUGH_TABLE"), std::string::npos);
}

// With one base crossing there is no "_s" view, no view member and no super-aggregation; a
// single hierarchy without CROSS is a dimension of its own name.
TEST(OlapCubeCode, OneBaseCrossingWritesNoSuperAggregation) {
  CubeSpec s = base_spec();
  s.base_crossings = {3};
  s.crossings = {3, 0};
  s.hierarchies = {{{"desk", false}, {"region", false}}};
  std::string text = generate_cube_code(s).text();
  EXPECT_EQ(text.find("_s"), std::string::npos) << text;
  EXPECT_NE(text.find("DIMENSION\ndesk_region\nHIERARCHIES=(\ndesk_region\n);"),
            std::string::npos)
      << text;
  EXPECT_EQ(lines_with(text, "AGGREGATION").size(), 2u);
}

// A hierarchy whose 2nd and 3rd variables carry CROSS: one group of three, 3! = 6 orders in the
// order of their factorial-number codes, then the variable that follows the group.
TEST(OlapCubeCode, CrossGroupsGiveEveryOrderInFactorialOrder) {
  CubeSpec s = base_spec();
  s.hierarchies = {{{"a", false}, {"b", true}, {"c", true}, {"d", false}}};
  std::vector<std::string> names;
  std::vector<std::string> statements = hierarchy_statements(s, 1, &names);
  EXPECT_EQ(statements, (std::vector<std::string>{
                            "HIERARCHY a_b_c_d LEVELS=( top a b c d );",
                            "HIERARCHY a_c_b_d LEVELS=( top a c b d );",
                            "HIERARCHY b_a_c_d LEVELS=( top b a c d );",
                            "HIERARCHY b_c_a_d LEVELS=( top b c a d );",
                            "HIERARCHY c_a_b_d LEVELS=( top c a b d );",
                            "HIERARCHY c_b_a_d LEVELS=( top c b a d );"}));
  EXPECT_EQ(names.size(), 6u);
  std::string text = generate_cube_code(s).text();
  EXPECT_NE(text.find("DIMENSION dim HIERARCHIES=("), std::string::npos);
}

TEST(OlapCubeCode, NamingFormats) {
  auto classes = [](std::vector<std::string> names) {
    std::vector<CubeClassVariable> out;
    for (const std::string& n : names) out.push_back({n, true});
    return out;
  };
  std::string n20(20, 'n'), m12(12, 'm'), l13(13, 'l');
  struct Case {
    std::vector<std::string> names;
    int format;
    std::vector<std::string> hierarchies;  // of the single hierarchy of all the names
  } cases[] = {
      {{}, 1, {}},
      {{"desk"}, 1, {"desk_"}},
      {{"desk", "region"}, 1, {"desk_region"}},
      // 20 + 12 + 13 - 1 > 32; the two longest, 20 + 13, not below 26.
      {{n20, m12, l13}, 3, {"h1_" + std::string(13, 'n') + "_" + l13}},
      // 12 + 13 < 26 but 12 + 13 + 12 - 1 > 32.
      {{m12, l13, "k" + std::string(11, 'k')}, 2, {"h1_" + m12 + "_k" + std::string(11, 'k')}},
  };
  for (const Case& c : cases) {
    CubeSpec s;
    s.classes = classes(c.names);
    EXPECT_EQ(hierarchy_naming_format(s.classes), c.format) << c.names.size();
    if (c.names.empty()) continue;
    std::vector<CubeHierarchyVariable> h;
    for (const std::string& n : c.names) h.push_back({n, false});
    s.hierarchies = {h};
    std::vector<std::string> names;
    hierarchy_statements(s, c.format, &names);
    EXPECT_EQ(names, c.hierarchies);
  }
}

// The aggregation statements' (prefix, suffix) pairs by kind and the V, D and S flags.
TEST(OlapCubeCode, AggregationFormsByKindAndFlags) {
  const std::string c0 = "(WHERE=(SimulationCase=0))";
  const std::string p = "(WHERE=(SimulationPart=\"%s\"))";
  const std::string cp = "(WHERE=(SimulationCase=0 AND SimulationPart=\"%s\"))";
  using Forms = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    int kind;
    bool v, d, s;
    Forms forms;
  } cases[] = {
      {kCubeBase, false, false, false, {{"top", ""}}},
      {kCubeScenario, false, false, false, {{"top", ""}}},
      {kCubeScenario, true, false, false,
       {{"vars OutputVariable top", ""}, {"vars top", "(WHERE=(OutputVariable=\"%s\"))"}}},
      {kCubeSimulation, false, false, false, {{"top", ""}}},
      {kCubeSimulation, false, false, true, {{"SC SimulationCase top", ""}, {"SC top", c0}}},
      {kCubeSimulation, true, false, false, {{"vars SimulationPart top", ""}, {"vars top", p}}},
      {kCubeSimulation, true, false, true,
       {{"SC SimulationCase vars SimulationPart top", ""},
        {"SC vars SimulationPart top", c0},
        {"SC SimulationCase vars top", p},
        {"SC vars top", cp}}},
      {kCubeSimulation, false, true, false, {{"_date_ top", ""}}},
      {kCubeSimulation, false, true, true,
       {{"_date_ SC SimulationCase top", ""}, {"_date_ SC top", c0}}},
      {kCubeSimulation, true, true, false,
       {{"_date_ vars SimulationPart top", ""}, {"_date_ vars top", p}}},
      {kCubeSimulation, true, true, true,
       {{"_date_ SC SimulationCase vars SimulationPart top", ""},
        {"_date_ SC vars SimulationPart top", c0},
        {"_date_ SC SimulationCase vars top", p},
        {"_date_ SC vars top", cp}}},
  };
  for (const Case& c : cases) {
    CubeSpec s = base_spec();
    s.kind = c.kind;
    s.v = c.v;
    s.d = c.d;
    s.s = c.s;
    EXPECT_EQ(aggregation_forms(s), c.forms) << c.kind << c.v << c.d << c.s;
  }
  // In the program the suffix names the output variable, once per crossing and form.
  CubeSpec s = base_spec();
  s.kind = kCubeSimulation;
  s.analysis = 1;
  s.v = s.s = true;
  s.outvar = "PL";
  s.outvar_count = 2;
  std::string text = generate_cube_code(s).text();
  EXPECT_EQ(lines_with(text, "AGGREGATION").size(), 3u * 4u + 1u);
  EXPECT_NE(text.find("AGGREGATION SC vars top desk region / TABLE = "
                      "riskolap.risk_1_3(WHERE=(SimulationCase=0 AND SimulationPart=\"PL\"));"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("AGGREGATION top vars SimulationPart SC SimulationCase desk region  / "
                      "table=riskolap.risk_1_s;"),
            std::string::npos)
      << text;
}

// Names go in only as names and quoted texts with their quotes doubled; anything else refuses
// the whole program.
TEST(OlapCubeCode, NamesAreCheckedAndQuotedTextsDoubled) {
  struct Case {
    const char* what;
    void (*change)(CubeSpec&);
    std::string refused;  // empty: accepted
    std::string contains;
  } cases[] = {
      {"project", [](CubeSpec& s) { s.project = "my risk"; }, "my risk_0", ""},
      {"cube name", [](CubeSpec& s) { s.cube_name = "c;x"; }, "c;x_0", ""},
      {"data library", [](CubeSpec& s) { s.datalib = "lib x"; }, "lib x", ""},
      {"table libref", [](CubeSpec& s) { s.metaref = "toolongref"; }, "toolongref", ""},
      {"schema", [](CubeSpec& s) { s.olap_schema = "a\nRUN;"; }, "a\nRUN;", ""},
      {"path", [](CubeSpec& s) { s.cube_path = "/c/\"x\""; }, "", "PATH=\"/c/\"\"x\"\"\""},
      {"metadata library", [](CubeSpec& s) { s.metalib = "m\"l"; }, "",
       "LIBRARY=\"m\"\"l\""},
      {"default path", [](CubeSpec& s) { s.result_directory = "/o'x"; }, "",
       "LIBNAME riskolap '/o''x/olap';"},
      {"format", [](CubeSpec& s) { s.value_format = "X;Y"; }, "X;Y", ""},
      {"output variable",
       [](CubeSpec& s) {
         s.kind = kCubeScenario;
         s.analysis = 2;
         s.v = true;
         s.outvar = "a\"b";
         s.outvar_count = 2;
       },
       "", "(WHERE=(OutputVariable=\"a\"\"b\"))"},
      {"class variable", [](CubeSpec& s) { s.classes[1].name = "reg ion"; }, "reg ion", ""},
  };
  for (const Case& c : cases) {
    CubeSpec s = base_spec();
    c.change(s);
    CubeCode code = generate_cube_code(s);
    EXPECT_EQ(code.refused, c.refused) << c.what;
    if (!c.refused.empty()) {
      EXPECT_TRUE(code.pieces.empty()) << c.what;
    }
    if (!c.contains.empty()) {
      EXPECT_NE(code.text().find(c.contains), std::string::npos) << c.what;
    }
  }
}

// A run without an aggregation (no cross-classification) or a failed run builds no cube and
// records none.
TEST(OlapCubes, NoAggregationOrAFailedRunBuildsNoCube) {
  testing::EngineContext ctx;
  RSKCON* con = ctx.con;
  auto exec = std::make_unique<RSKEXEC>();
  auto layout = std::make_unique<AnalysisRunLayout>();
  con->exec = exec.get();
  con->options->records[1].cube = 1;
  RSKOUT output{};
  platform::clear_message_events();
  EXPECT_EQ(create_cubes(con, &output), 0);
  exec->layout = layout.get();
  EXPECT_EQ(create_cubes(con, &output), 0);
  CubeSpec spec;
  EXPECT_FALSE(cube_spec_of(con, &output, nullptr, &spec));
  exec->failure = 1;
  EXPECT_EQ(create_cubes(con, &output), 0);
  EXPECT_EQ(output.cube_count, 0);
  EXPECT_EQ(output.cubes, nullptr);
  EXPECT_EQ(testing::count_message(598, 3617), 0);
  con->exec = nullptr;
}

// A cube whose name is refused submits nothing and records nothing (598/3617); under STIMER the
// time of the run's cubes is logged (598/7809).
TEST(OlapCubes, ARefusedNameSubmitsNothingAndTheTimeIsLogged) {
  testing::EngineContext ctx;
  RSKCON* con = ctx.con;
  auto exec = std::make_unique<RSKEXEC>();
  auto layout = std::make_unique<AnalysisRunLayout>();
  RSKGRP aggregation{};
  layout->aggregation = &aggregation;
  exec->layout = layout.get();
  rskname(con, &exec->project_name, "my project", -1);
  con->exec = exec.get();
  con->options->records[1].cube = 1;
  con->no_timer = 0;
  RSKOUT output{};
  std::memcpy(output.libref, "STATS   ", 8);
  platform::clear_message_events();
  EXPECT_EQ(create_cubes(con, &output), 0);
  EXPECT_EQ(testing::count_message(598, 3617), 1);
  EXPECT_EQ(testing::count_message(598, 7809), 1);
  EXPECT_EQ(output.cube_count, 0);
  con->no_timer = 1;
  platform::clear_message_events();
  EXPECT_EQ(create_cubes(con, &output), 0);
  EXPECT_EQ(testing::count_message(598, 7809), 0);
  con->exec = nullptr;
}

}  // namespace
}  // namespace qor
