// A run with risk factors and transformation methods whose references are given by hand (the
// method translator's result), for the tests of the dependency resolution and of the
// per-state change masks.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "compiler/resolution.h"
#include "engine/methods.h"
#include "engine/parameter_matrices.h"
#include "engine/transformation_sets.h"
#include "tests/unit/engine/environment_objects.h"
#include "tests/unit/engine/market_data.h"

namespace qor::testing {

// One reference of a method: the variable, read and/or written, the write slot.
struct RefSpec {
  const char* var;
  bool read;
  bool write;
  int slot = 0;
};

class ResolutionTest : public MarketDataTest {
 protected:
  // Defines a transformation method with its references.
  RSKTRN* transformation(const char* name, const std::vector<RefSpec>& refs, char kind = 'T') {
    define_method(con, name, kind);
    RSKTRN* m = method(name);
    for (const RefSpec& s : refs) {
      RSKREF& r = references.emplace_back();
      r = RSKREF{};
      r.var = var(s.var);
      EXPECT_NE(r.var, nullptr) << s.var;
      r.access_code = kAccessNumeric;
      r.access_class = r.var ? r.var->kind : kAccessNone;  // as the translator sets it
      r.referenced = s.read;
      r.assigned = s.write;
      r.write_slot = s.slot;
      r.full =
          NameHead{0, static_cast<std::uint16_t>(std::strlen(s.var)), const_cast<char*>(s.var)};
      if (m->parse.tail)
        m->parse.tail->next = &r;
      else
        m->parse.head = &r;
      m->parse.tail = &r;
    }
    methods.push_back(m);
    return m;
  }
  // A linear transformation whose definition names its rows (the inputs) and its columns (the
  // outputs); its data are not read.
  RSKPMX* linear(const char* name, const std::vector<const char*>& rows,
                 const std::vector<const char*>& cols) {
    if (!source_record("LT")) source("LT", kMdLinTrans, "LT");
    NameHead n = text(name), source_name = text("LT");
    RSKOBJF* entry = nullptr;
    EXPECT_EQ(rskpmxd(con, &entry, &n, nullptr, &source_name, 1, nullptr), 0) << name;
    auto* p = entry ? static_cast<RSKPMX*>(entry->record) : nullptr;
    if (!p) return nullptr;
    for (auto [index, names] : {std::pair{&p->rows, &rows}, std::pair{&p->cols, &cols}}) {
      EXPECT_EQ(rskpidm(con, index, static_cast<int>(names->size()), 0), 0);
      for (std::size_t i = 0; i < names->size(); ++i)
        EXPECT_EQ(rskpida(con, index, (*names)[i], -1, static_cast<int>(i)), 0);
      index->given = 1;
    }
    return p;
  }
  RSKTRN* method(const char* name) {
    NameHead n = text(name);
    return static_cast<RSKTRN*>(rssofiq(con, rsktrn(con, &n), kAccessRead));
  }
  // A transformation set of elements (kind, name).
  RSKPRS* set(const char* name, const std::vector<std::pair<int, const char*>>& elements) {
    auto* s = define_record<RSKPRS>(con, &rskprsd, name);
    for (auto [kind, element] : elements) {
      NameHead n = text(element);
      EXPECT_EQ(rskprsa(con, s, kind, &n), 0);
    }
    return s;
  }
  // Resets the run and resolves the sets; the methods count as translated.
  int resolve_sets(const std::vector<const char*>& names) {
    EXPECT_EQ(rskrsv0(con), 0);
    for (RSKTRN* m : methods) m->parsed = 1;
    return rskrsv2(con, name_list(names));
  }
  // A list of names as the run's steps take them (valid until the next call).
  const NameListNode* name_list(const std::vector<const char*>& names) {
    name_nodes.clear();
    for (const char* n : names) {
      NameListNode& node = name_nodes.emplace_back();
      node = NameListNode{};
      rskname(con, &node.name, n, -1);
      if (name_nodes.size() > 1) name_nodes[name_nodes.size() - 2].next = &node;
    }
    return name_nodes.empty() ? nullptr : &name_nodes.front();
  }
  RunResolution* resolution() { return run_resolution(con); }
  // The transformation action of a method, or null.
  RSKACT* action(const char* name) {
    for (RSKACT* a = resolution()->transformations.head; a; a = a->next)
      if (a->object == method(name)) return a;
    return nullptr;
  }
  // The action of a linear transformation, or null.
  RSKACT* linear_action(const RSKPMX* p) {
    for (RSKACT* a = resolution()->transformations.head; a; a = a->next)
      if (a->type == kActionTypeLinear && a->object == p) return a;
    return nullptr;
  }
  // The method names in execution order.
  std::vector<std::string> order() {
    std::vector<std::string> out;
    const DependencyMatrix& m = resolution()->matrix;
    for (int i = 0; i < m.numbered; ++i)
      out.emplace_back(m.ordered[i]->method_name.text, m.ordered[i]->method_name.length);
    return out;
  }
  // The message (set 598) arguments of the first event numbered `number`.
  static std::vector<std::string> message_args(int number) {
    for (const auto& e : platform::message_events())
      if (e.set == 598 && e.number == number) return e.args;
    return {};
  }

  std::deque<RSKREF> references;
  std::vector<RSKTRN*> methods;
  std::deque<NameListNode> name_nodes;
};

}  // namespace qor::testing
