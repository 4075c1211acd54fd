// Result data sets for the graph tests: the fixture tables of tests/unit/graphs/fixtures read by
// DATA steps in the layouts of the result data sets, variable description lists, and a dump of
// plot lists as (row, item, value) records comparable with the reference tables.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "graphs/graph_lists.h"
#include "host/missing.h"
#include "tests/unit/graphs/navigator_fixture.h"

namespace qor::testing_graphs {

inline std::string fixture_path(const std::string& name) {
  return std::string(QOR_SOURCE_DIR) + "/tests/unit/graphs/fixtures/" + name + ".csv";
}

// Reads fixture table name into lib.member with the given declarations and INPUT list.
inline void load_fixture(const std::string& lib, const std::string& member, const std::string& name,
                         const std::string& declarations, const std::string& input) {
  make("data " + lib + "." + member + "; " + declarations + " infile '" + fixture_path(name) +
       "' dsd firstobs=2 truncover; input " + input + "; run;");
}

// The readers of the fixtures in the layouts of the result data sets.
inline const char* const kCurveInput = "grp factor1 pl plpct value";
inline const char* const kSurfaceInput = "grp factor1 factor2 pl plpct value";
inline const char* const kDensityInput = "grp profit plpct pdf cdf";
inline const char* const kStatsDecl =
    "length simulationpart $ 12 simulationpartlabel $ 20;"
    " format var var_l var_u varpct varpct_l varpct_u comma16.2;"
    " label var='Value at risk' varpct='Value at risk in percent';";
inline const char* const kStatsInput =
    "analysisnumber simulationpart $ var var_l var_u varpct varpct_l varpct_u mean"
    " simulationpartlabel $";
inline const char* const kImportanceDecl = "length name $ 24;";
inline const char* const kImportanceInput = "grp ri name $";
inline const char* const kOverTimeDecl =
    "length simulationpart $ 12 resultname $ 16 simulationpartlabel $ 20;"
    " format _date_ date9. var var_l var_u comma16.2;"
    " label var='Value at risk' varpct='Value at risk in percent';";
inline const char* const kOverTimeInput =
    "analysisnumber simulationpart $ resultname $ simulationtime _date_ var var_l var_u varpct"
    " simulationpartlabel $";
inline const char* const kSensitivityDecl = "length simulationpart $ 12 resultname $ 16 name $ 24;";
inline const char* const kSensitivityInput =
    "analysisnumber simulationpart $ resultname $ simulationtime _date_ ri name $";

// A variable description list: one sublist per variable with NAME (and TYPE "C" for the names
// written with a leading '$').
inline SLIST* description_list(SLPOOL* pool, std::initializer_list<const char*> names) {
  SLIST* list = nullptr;
  slnewl(pool, kGraphListAttributes, &list);
  for (const char* n : names) {
    bool character = n[0] == '$';
    const char* name = character ? n + 1 : n;
    SLIST* d = rskg_new_sublist(pool, list, name);
    EXPECT_EQ(slinsc(d, name, -1, "NAME", -1, kSlAppend), 0);
    if (character) {
      EXPECT_EQ(slinsc(d, "C", 1, "TYPE", -1, kSlAppend), 0);
    }
  }
  return list;
}

struct Record {
  std::string row, item, value;
};
using Records = std::vector<Record>;

inline std::string number_text(double v) {
  if (is_missing(v)) return ".";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

inline std::string item_value(const SLITEM& it) {
  switch (it.type) {
    case kSlNumber:
      return number_text(it.number);
    case kSlChar:
      return std::string(it.text, static_cast<std::size_t>(it.text_len));
    default:
      return std::to_string(it.integer);
  }
}

// The items of a list: rows (sublists) as "NAME/row", flat items under the list's name
// ("#k" for unnamed ones).
inline void dump_list(const SLIST* list, const std::string& name, Records* out) {
  for (int k = 1; k <= slnitm(list); ++k) {
    SLITEM it{};
    slitem(list, k, &it);
    std::string item(it.name, static_cast<std::size_t>(it.name_len));
    if (it.type != kSlList) {
      out->push_back({name, item.empty() ? "#" + std::to_string(k) : item, item_value(it)});
      continue;
    }
    const SLIST* sub = slistp(nullptr, it.sublist);
    for (int j = 1; j <= slnitm(sub); ++j) {
      SLITEM jt{};
      slitem(sub, j, &jt);
      out->push_back({name + "/" + item,
                      std::string(jt.name, static_cast<std::size_t>(jt.name_len)), item_value(jt)});
    }
  }
}

inline std::string lines(const Records& records) {
  std::string s;
  for (const Record& r : records) s += r.row + "|" + r.item + "|" + r.value + "\n";
  return s;
}

// The reference records of every case of tests/reference/graph_extraction.csv.
inline const std::map<std::string, Records>& reference_records() {
  static const std::map<std::string, Records> table = [] {
    std::map<std::string, Records> t;
    std::ifstream in(std::string(QOR_SOURCE_DIR) + "/tests/reference/graph_extraction.csv");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::vector<std::string> fields;
      for (std::size_t i = 0; i < line.size();) {
        std::string f;
        ++i;  // opening quote
        while (i < line.size()) {
          if (line[i] == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            f += '"';
            i += 2;
          } else if (line[i] == '"') {
            ++i;
            break;
          } else {
            f += line[i++];
          }
        }
        fields.push_back(f);
        ++i;  // comma
      }
      if (fields.size() == 4) t[fields[0]].push_back({fields[1], fields[2], fields[3]});
    }
    return t;
  }();
  return table;
}

}  // namespace qor::testing_graphs
