// A run context for the tests of a run's analyses: the engine context with a temporary
// environment, an execution block whose working memory is started, the run's output state,
// a project, and analyses defined in the environment and named by the project.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "records/analysis_define.h"
#include "engine/projects.h"
#include "records/object_record.h"
#include "host/options.h"
#include "platform/kernel/log_sink.h"
#include "results/output_datasets.h"
#include "working/processing_structure.h"
#include "working/working_memory.h"
#include "tests/unit/engine/engine_context.h"

namespace qor::testing {

inline NameHead text_name(const char* text) {
  return NameHead{0, static_cast<std::uint16_t>(std::strlen(text)), const_cast<char*>(text)};
}

// A processing structure of its own definition of a kind (and cash-flow mode).
struct Structure {
  RSKANL a{};
  AnalysisProcessing aps{};
  explicit Structure(int kind, int cf_mode = 0, RSKPRJ* project = nullptr) {
    a.kind = kind;
    a.cf_mode = cf_mode;
    aps.analysis = &a;
    aps.project = project;
  }
  Structure(const Structure&) = delete;
  Structure& operator=(const Structure&) = delete;
};

class AnalysisRun : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineContext::bare_environment(con);
    con->exec = &exec;
    ASSERT_EQ(rskmem0(con), 0);
    exec.output_state = outputs.get();
    rskname(con, &project.name, "PRJ", 3);
    platform::clear_message_events();
  }
  void TearDown() override {
    rskmemf(con);
    con->exec = nullptr;
    if (saved_generic) {
      EXPECT_EQ(xoptbst("GENERIC", generic_before), 0);
    }
  }

  // Defines an analysis of the kind in the environment and names it in the project.
  RSKANL* define(const char* name, int kind) {
    NameHead n = text_name(name);
    RSKOBJF* out = nullptr;
    EXPECT_EQ(rskanld(con, &out, &n, nullptr, nullptr), 0);
    if (!out) return nullptr;
    auto* a = static_cast<RSKANL*>(out->record);
    a->kind = kind;
    name_in_project(name);
    return a;
  }
  // An optimisation (ES subject to Return) over a historical simulation HSIM that is defined
  // but not in the project, so that the run resolves it.
  RSKANL* define_optimisation(const char* name) {
    NameHead n = text_name("HSIM");
    RSKOBJF* out = nullptr;
    EXPECT_EQ(rskanld(con, &out, &n, nullptr, nullptr), 0);
    if (out) static_cast<RSKANL*>(out->record)->kind = 8;
    RSKANL* a = define(name, 17);
    rskname(con, &a->opt.simulation, "HSIM", 4);
    a->opt.objective = 3;
    a->opt.constraint = 1;
    return a;
  }
  // Names an analysis in the project's list (defined or not).
  void name_in_project(const char* name) {
    auto node = std::make_unique<NameListNode>();
    rskname(con, &node->name, name, static_cast<int>(std::strlen(name)));
    if (project.analyses.tail)
      project.analyses.tail->next = node.get();
    else
      project.analyses.head = node.get();
    project.analyses.tail = node.get();
    nodes.push_back(std::move(node));
  }
  AnalysisRunLayout* layout() { return exec.layout; }
  RSKOUTD* descriptor(int kind) { return output_descriptor(outputs.get(), kind); }
  OptionRecord& options() { return con->options->records[1]; }
  void set_generic(int on) {
    if (!saved_generic) {
      EXPECT_EQ(xoptbgt("GENERIC", &generic_before), 0);
      saved_generic = true;
    }
    EXPECT_EQ(xoptbst("GENERIC", on), 0);
  }

  EngineContext ctx;
  RSKCON* con = ctx.con;
  RSKEXEC exec{};
  std::unique_ptr<OutputRunState> outputs = std::make_unique<OutputRunState>();
  RSKPRJ project{};
  std::vector<std::unique_ptr<NameListNode>> nodes;
  int generic_before = 0;
  bool saved_generic = false;
};

}  // namespace qor::testing
