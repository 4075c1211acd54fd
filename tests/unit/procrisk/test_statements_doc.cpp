// The statement reference (docs/statements.md) against the grammar tables: every statement of
// PROC RADA and PROC JWCODE has its section, and every keyword option the tables accept, at any
// depth (group items, lead options, the options after a choice), is named in it as `WORD`.
// PROC COMPILE reads its statement by hand: its words below are checked to be accepted and to
// be documented. Every section gives its syntax, a default per option and an example that the
// documentation test runs. With QOR_STATEMENTS_SKELETON=path the tables are also written out as a
// skeleton of the reference (statements, options with their aliases and values).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/procparse.h"
#include "proccode/jwcode.h"
#include "proccompile/compile_options.h"
#include "procrisk/rada_grammar.h"

namespace {

std::vector<std::string> words_of(const char* words) {
  std::vector<std::string> out;
  std::istringstream in(words ? words : "");
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

struct OptionDoc {
  std::vector<std::string> words;  // the keyword and its aliases
  std::string value;               // what the value may be
};

std::string value_text(const qor::PSOPTION& o) {
  using namespace qor;
  std::string v;
  switch (o.form) {
    case kPsFlag:
    case kPsConstant:
    case kPsAppendConst:
      return "(flag)";
    case kPsChoice: {
      for (const PSCHOICE* c = o.choices; c && c->words; ++c) {
        std::string w = words_of(c->words).front();
        if (w == "=" || w == "(" || w == ")") continue;
        v += (v.empty() ? "" : ", ") + w;
      }
      return v.empty() ? "(syntax)" : v;
    }
    case kPsList:
    case kPsNames:
    case kPsCustom:
      v = "name or ( names )";
      break;
    case kPsNumbers:
      v = "numbers ( n ... | a TO b BY s )";
      break;
    case kPsMap:
      v = "( column [= variable] ... )";
      break;
    case kPsGroup:
      v = "( items )";
      break;
    case kPsAlt:
      v = "one of several forms";
      break;
    default:
      if (o.accepts & (kPsTokDate | kPsTokDateTime)) v = "date";
      else if (o.accepts & (kPsTokInteger | kPsTokNumber)) v = "number";
      else if (o.accepts & kPsTokQuoted && !(o.accepts & kPsTokName)) v = "'text'";
      else v = "name";
  }
  if (o.bits & kPsRange) {
    std::ostringstream r;
    r << " from " << o.low << " to " << o.high;
    v += r.str();
  }
  return v;
}

// Every keyword option reachable from a table.
void collect(const qor::PSOPTION* table, std::vector<OptionDoc>* out, std::set<const void*>* seen,
             int depth = 0) {
  if (!table || depth > 8 || !seen->insert(table).second) return;
  for (const qor::PSOPTION* o = table; o->form != qor::kPsEnd || o->words; ++o) {
    if (o->words && *o->words) out->push_back({words_of(o->words), value_text(*o)});
    collect(o->items, out, seen, depth + 1);
    collect(o->then, out, seen, depth + 1);
    for (const qor::PSCHOICE* c = o->choices; c && c->words; ++c)
      collect(c->then, out, seen, depth + 1);
  }
}

struct Procedure {
  std::string name;
  const qor::PSGRAMMAR* grammar;
};

// The sections of the reference: "## PROC NAME" then "### STATEMENT ..." headings; the text of
// each statement's section by procedure and first word of the heading.
std::map<std::string, std::map<std::string, std::string>> sections(const std::string& path) {
  std::ifstream in(path);
  std::map<std::string, std::map<std::string, std::string>> out;
  std::string procedure, statement, line;
  while (std::getline(in, line)) {
    if (line.rfind("## PROC ", 0) == 0) {
      procedure = words_of(line.c_str() + 8).front();
      statement.clear();
    } else if (line.rfind("### ", 0) == 0 && !procedure.empty()) {
      statement = words_of(line.c_str() + 4).front();
    } else if (!procedure.empty() && !statement.empty()) {
      out[procedure][statement] += line + "\n";
    }
  }
  return out;
}

const std::string kReference = std::string(QOR_SOURCE_DIR) + "/docs/statements.md";

void write_skeleton(const std::vector<Procedure>& procedures) {
  const char* path = std::getenv("QOR_STATEMENTS_SKELETON");
  if (!path) return;
  std::ofstream out(path);
  for (const Procedure& p : procedures) {
    out << "## PROC " << p.name << "\n\n";
    for (const qor::PSSTATEMENT* s = p.grammar->statements; s->words; ++s) {
      std::vector<std::string> w = words_of(s->words);
      out << "### " << w.front() << "\n\n";
      std::vector<OptionDoc> options;
      std::set<const void*> seen;
      collect(s->options, &options, &seen);
      if (!options.empty()) out << "| Option | Value |\n|---|---|\n";
      for (const OptionDoc& o : options) {
        out << "| `" << o.words.front() << "`";
        for (std::size_t i = 1; i < o.words.size(); ++i) out << " `" << o.words[i] << "`";
        out << " | " << o.value << " |\n";
      }
      out << "\n";
    }
  }
}

TEST(StatementsReference, EveryStatementAndOptionOfTheTablesIsDocumented) {
  const std::vector<Procedure> procedures = {{"RADA", qor::riskg()}, {"JWCODE", qor::jwcodeg()}};
  write_skeleton(procedures);
  auto doc = sections(kReference);
  ASSERT_FALSE(doc.empty()) << kReference;
  for (const Procedure& p : procedures) {
    for (const qor::PSSTATEMENT* s = p.grammar->statements; s->words; ++s) {
      if (s->kind == qor::kPsNoNode) continue;
      const std::string keyword = words_of(s->words).front();
      auto section = doc[p.name].find(keyword);
      if (section == doc[p.name].end()) {
        ADD_FAILURE() << "PROC " << p.name << ": statement " << keyword << " has no section";
        continue;
      }
      std::vector<OptionDoc> options;
      std::set<const void*> seen;
      collect(s->options, &options, &seen);
      for (const OptionDoc& o : options) {
        const std::string& word = o.words.front();
        if (word == "=" || word == "(" || word == ")" || word == "," || word == "*") continue;
        EXPECT_NE(section->second.find("`" + word + "`"), std::string::npos)
            << "PROC " << p.name << " " << keyword << ": option " << word << " is not documented";
      }
    }
  }
}

// The cells of a table row "| a | b | c |", trimmed.
std::vector<std::string> cells_of(const std::string& row) {
  std::vector<std::string> cells;
  std::size_t at = 1;
  for (std::size_t bar; (bar = row.find('|', at)) != std::string::npos; at = bar + 1) {
    std::string cell = row.substr(at, bar - at);
    const auto first = cell.find_first_not_of(' '), last = cell.find_last_not_of(' ');
    cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
  }
  return cells;
}

// What a section must give a user: the statement's syntax, a default for every option of its
// table, and an example that the documentation test runs (a "qor statements" or "qor program"
// block). Two statements cannot show a run: CONVERT needs an environment of the version-6
// library engine, which this system does not write, and LAG is read but not carried out.
TEST(StatementsReference, EveryStatementHasSyntaxDefaultsAndARunExample) {
  const std::set<std::string> not_run = {"RADA CONVERT", "RADA LAG"};
  auto doc = sections(kReference);
  ASSERT_FALSE(doc.empty()) << kReference;
  for (const std::string procedure : {"RADA", "JWCODE", "COMPILE"}) {
    ASSERT_FALSE(doc[procedure].empty()) << "PROC " << procedure << " has no sections";
    for (const auto& [statement, text] : doc[procedure]) {
      const std::string where = "PROC " + procedure + " " + statement;
      EXPECT_TRUE(text.find("Syntax: `") != std::string::npos ||
                  text.rfind("\n`" + statement + " ", 0) == 0)
          << where << ": no syntax";
      const bool run = text.find("```qor statements\n") != std::string::npos ||
                       text.find("```qor program\n") != std::string::npos;
      if (not_run.count(procedure + " " + statement))
        EXPECT_NE(text.find("```qor\n"), std::string::npos) << where << ": no example";
      else
        EXPECT_TRUE(run) << where << ": no example that runs";
      // The rows of the option tables (the one of DECLARE's groups has other columns).
      std::istringstream lines(text);
      bool options = false;
      for (std::string line; std::getline(lines, line);) {
        if (line.rfind("| Option |", 0) == 0) {
          options = true;
          EXPECT_EQ(cells_of(line).size(), 3u) << where << ": no Default column";
        } else if (line.rfind("|", 0) != 0) {
          options = false;
        }
        if (!options || line.rfind("| `", 0) != 0) continue;
        const std::vector<std::string> cells = cells_of(line);
        EXPECT_TRUE(cells.size() == 3 && !cells[2].empty())
            << where << ": no default in the row " << line;
      }
    }
  }
}

TEST(StatementsReference, CompileOptionsAreAcceptedAndDocumented) {
  // name: the option with a value; the value given to check that it is taken.
  const std::pair<const char*, const char*> options[] = {
      {"DATA", "=work.d"},       {"OUT", "=work.o"},        {"LIBRARY", "=work.cmpsubs"},
      {"OUTLIB", "=work.m"},     {"PACKAGE", "=p"},         {"ENV", "=work.e"},
      {"LABEL", "='text'"},      {"MODEL", "=m"},           {"LIST", ""},
      {"NOLIST", ""},            {"XREF", ""},              {"LISTCODE", ""},
      {"LISTDEP", ""},           {"LISTSOURCE", ""},        {"LISTPROG", ""},
      {"DETAILS", ""},           {"LISTMETH", ""},          {"LISTALL", ""},
      {"HIDE", ""},              {"PURGE", ""},             {"DEBUG", ""}};
  auto doc = sections(kReference);
  const auto& compile = doc["COMPILE"];
  auto proc = compile.find("PROC");
  ASSERT_NE(proc, compile.end()) << "PROC COMPILE has no section for its PROC statement";
  for (const auto& [word, value] : options) {
    qor::CompileOptions o;
    EXPECT_EQ(qor::read_compile_options(std::string(word) + value, &o), 0) << word;
    EXPECT_NE(proc->second.find("`" + std::string(word) + "`"), std::string::npos)
        << "PROC COMPILE option " << word << " is not documented";
  }
}

}  // namespace
