// Option lists: every option of the three groups saved with an environment and restored in
// another process, restored values held to the limits their code-table rows show, partial and
// broken option lists, and the run-trace and static-trace lists of the TRACE settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <tuple>
#include <map>
#include <string>

#include "engine/code_tables.h"
#include "engine/options.h"
#include "envstore/env_internal.h"
#include "envstore/environment.h"
#include "envstore/option_lists.h"
#include "host/missing.h"
#include "platform/library/librefs.h"
#include "tests/unit/envstore/second_process.h"
#include "tests/unit/envstore/store_fixture.h"

namespace qor {
namespace {

using namespace testing;

// The variable carries the library's directory to the second process, and finding it set is what
// turns the same test body into its reading half. kTestName has to spell the suite and test name
// of the TEST below, since run_test_again is given that text.
constexpr char kChildVariable[] = "QOR_OPTION_LISTS_REOPEN";
constexpr char kTestName[] = "SavedOptions.EveryOptionIsRestoredInAnotherProcess";

// The array is static and refilled on each call, so a pointer kept from an earlier call would show
// the tables of the latest context. Callers here index the result at once. The order analysis,
// output, system is also that of OptionList::group, which lets one index g serve both.
const CodeTable<OptionEntry>* const* groups(RSKCON* con) {
  static const CodeTable<OptionEntry>* t[3];
  t[0] = &con->codes.analysis_options;
  t[1] = &con->codes.output_options;
  t[2] = &con->codes.system_options;
  return t;
}

std::string keyword(const OptionEntry& e) { return std::string(e.keyword, e.keyword_length); }

// Every option of the three tables as text, by keyword.
std::map<std::string, std::string> snapshot(RSKCON* con, const OptionRecord* record) {
  std::map<std::string, std::string> out;
  for (int g = 0; g < 3; ++g) {
    const CodeTable<OptionEntry>& t = *groups(con)[g];
    // Row 0 is passed over in every walk of these tables, so a table holds accepted - 1 options.
    for (int i = 1; i < t.accepted; ++i) {
      long iv = 0;
      double dv = 0;
      NameHead text{};
      // An option that cannot be read is left out of the map. The saving test notices this by
      // comparing the map's size with the number of rows.
      if (rskoptg(con, t.entries[i].code, record, &iv, &dv, &text) != 0) continue;
      // Real values are compared as std::to_string text, which has six decimals, so a difference
      // beyond the sixth decimal does not show.
      std::string v = t.entries[i].type == kOptReal   ? std::to_string(dv)
                      : t.entries[i].type == kOptText ? std::string(text.text, text.length)
                                                      : std::to_string(iv);
      out[keyword(t.entries[i])] = v;
    }
  }
  return out;
}

// Gives every option a value other than its default.
void change_every_option(RSKCON* con, OptionRecord* r, const std::string& directory) {
  // Values by option code. An integer missing from this map goes to one of its limits, and a text
  // missing from the next one becomes COMMA12.2.
  const std::map<int, long> integers = {{105, 64}, {111, 7}, {110, 100}, {326, 500}, {350, 8}};
  const std::map<int, std::string> texts = {
      {207, directory}, {248, "/fmt/path"}, {284, "/cubes"}, {289, "SALES"},
      {286, "CUBELIB"}, {287, "META"},      {288, "METAREF"}, {281, "SCHEMA"},
      {282, "HOST"},    {283, "DOMAIN"},    {285, "/folder"}};
  for (int g = 0; g < 3; ++g) {
    const CodeTable<OptionEntry>& t = *groups(con)[g];
    for (int i = 1; i < t.accepted; ++i) {
      const OptionEntry& e = t.entries[i];
      long iv = 0;
      double dv = 0;
      NameHead text{};
      // The current value is read first because the new flag or integer is chosen from it. A
      // failing ASSERT leaves this helper but not the calling test, which then goes on to its own
      // checks.
      ASSERT_EQ(rskoptg(con, e.code, r, &iv, &dv, &text), 0) << keyword(e);
      switch (e.type) {
        case kOptReal:
          // A quarter of the way up the range: limits 0 and 1 would give 0.25. Nothing here
          // compares it with the default; the caller's EXPECT_NE does.
          EXPECT_EQ(rskopts(con, e.code, r, 0, e.lower + (e.upper - e.lower) / 4, nullptr, 0), 0);
          break;
        case kOptInteger:
          // Without a listed value the integer moves to its lower limit, or to the upper one if it
          // already stands at the lower, so it changes whenever the two limits differ.
          EXPECT_EQ(
              rskopts(con, e.code, r,
                      integers.count(e.code) ? integers.at(e.code)
                                             : static_cast<long>(iv == e.lower ? e.upper : e.lower),
                      0, nullptr, 0),
              0);
          break;
        case kOptFlag:
          // Code 200 is left alone; the caller exempts OUTALL from its check that each value
          // changed.
          if (e.code != 200) {
            EXPECT_EQ(rskopts(con, e.code, r, iv ? 0 : 1, 0, nullptr, 0), 0);
          }
          break;
        case kOptText: {
          std::string v = texts.count(e.code) ? texts.at(e.code) : std::string("COMMA12.2");
          ASSERT_EQ(rskopts(con, e.code, r, 0, 0, v.data(), static_cast<int>(v.size())), 0)
              << keyword(e);
          break;
        }
      }
    }
  }
}

std::string expected_file(const std::string& directory) { return directory + "/expected.txt"; }

void write_snapshot(const std::string& path, const std::map<std::string, std::string>& values) {
  // One option per line, keyword, tab, value. A line break inside a value would split it in two
  // when read_snapshot reads the file.
  std::ofstream out(path);
  for (const auto& [k, v] : values) out << k << '\t' << v << '\n';
}

std::map<std::string, std::string> read_snapshot(const std::string& path) {
  std::map<std::string, std::string> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // The split is at the first tab, so further tabs stay in the value, and an empty value comes
    // back as an empty string.
    auto tab = line.find('\t');
    out[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return out;
}

// The second process: opening the environment restores its saved options.
void reopen(const std::string& directory) {
  // A libref assigned in the first process does not exist in this one, so it has to be assigned
  // here before the open can resolve OPTLIB.E.
  ASSERT_EQ(platform::assign_libref("OPTLIB", directory), 0);
  StoreContext s(false);
  RSKCON* con = s.con;
  ASSERT_EQ(open_env(con, "OPTLIB.E", 0), 0);
  // Whole maps are compared, so a keyword missing on either side fails as surely as a wrong value.
  EXPECT_EQ(snapshot(con, &con->options->records[1]), read_snapshot(expected_file(directory)));
  // The session record keeps its defaults.
  EXPECT_EQ(con->options->records[0].maxthreads, 256);
}

TEST(SavedOptions, EveryOptionIsRestoredInAnotherProcess) {
  // The second process returns before TempLibrary is made, because it has to work on the first
  // process's library and not on a new one of its own.
  if (const char* directory = std::getenv(kChildVariable)) {
    reopen(directory);
    return;
  }
  // The library outlives the inner block: its directory holds the saved environment and
  // expected.txt, both needed by the second process. The context ends with the block, before that
  // process starts.
  TempLibrary lib("OPTLIB");
  {
    StoreContext s(false);
    RSKCON* con = s.con;
    ASSERT_EQ(open_env(con, "OPTLIB.E", 1), 0);
    OptionRecord* r = &con->options->records[1];
    auto defaults = snapshot(con, r);
    change_every_option(con, r, lib.dir());
    auto changed = snapshot(con, r);
    // Every option of the tables is listed and changed (OUTALL only switches the others).
    std::size_t rows = 0;
    // The size check also catches a keyword used in two tables, as the map would fold both rows
    // into one entry.
    for (int g = 0; g < 3; ++g) rows += groups(con)[g]->accepted - 1;
    ASSERT_EQ(changed.size(), rows);
    for (const auto& [k, v] : changed) {
      if (k != "OUTALL") {
        EXPECT_NE(v, defaults[k]) << k;
      }
    }
    // The options are saved from the same state that changed was taken from; nothing may alter the
    // record between the two.
    ASSERT_EQ(rssopta(con), 0);
    write_snapshot(expected_file(lib.dir()), changed);
  }
  std::string output;
  // The second process's failures are seen here only through its exit result, so its output is
  // printed with a mismatch.
  EXPECT_EQ(run_test_again(kTestName, kChildVariable, lib.dir(), lib.dir(), &output), 0)
      << output;
}

// One options list of a record, in a pool of the test.
struct OptionList {
  // The pool is declared first because list and group are made from it, and members are
  // initialized in the order of their declaration.
  Lists lists;
  SLIST* list = lists.make();
  SLIST* group[3] = {lists.make(), lists.make(), lists.make()};
  explicit OptionList(bool with_output = true) {
    // The groups are linked by id, so items a test puts into group[g] later are reached through
    // list. Without OUTPUT, group[1] still exists but hangs on nothing.
    EXPECT_EQ(slinsl(list, slid(group[0]), "ANALYSIS", -1, kSlAppend), 0);
    if (with_output) {
      EXPECT_EQ(slinsl(list, slid(group[1]), "OUTPUT", -1, kSlAppend), 0);
    }
    EXPECT_EQ(slinsl(list, slid(group[2]), "SYSTEM", -1, kSlAppend), 0);
  }
};

TEST(OptionLists, RestoredValuesKeepToTheLimitsOfTheirRows) {
  StoreContext s;
  RSKCON* con = s.con;
  for (int g = 0; g < 3; ++g) {
    const CodeTable<OptionEntry>& t = *groups(con)[g];
    for (int i = 1; i < t.accepted; ++i) {
      const OptionEntry& e = t.entries[i];
      if (e.type == kOptText || (e.type == kOptFlag && e.code == 200)) continue;
      if (e.code == 326) continue;  // PRGSNOTE is stored as given
      // One value beyond each limit. For a row with limits 1 and 64, 1064 has to come back as 64
      // and -999 as 1.
      for (double given : {e.upper + 1000.0, e.lower - 1000.0}) {
        OptionRecord r = con->options->records[0];
        // Each record copied in these tests goes through rebind_option_names before it is used.
        rebind_option_names(&r);
        OptionList l;
        EXPECT_EQ(slinsd(l.group[g], given, e.keyword, e.keyword_length, kSlAppend), 0);
        ASSERT_EQ(rssopts(con, l.list, &r), 0);
        long iv = 0;
        double dv = 0;
        NameHead text{};
        EXPECT_EQ(rskoptg(con, e.code, &r, &iv, &dv, &text), 0);
        double got = e.type == kOptReal ? dv : static_cast<double>(iv);
        double want = given > e.upper ? e.upper : e.lower;
        // With limits 0 and 1 the two given values are 1001 and -1000. Both are nonzero, so the
        // one below the range also yields 1 and not the lower limit.
        if (e.type == kOptFlag) want = 1;  // any nonzero value sets a flag
        EXPECT_EQ(got, want) << keyword(e) << " given " << given;
      }
    }
  }
}

TEST(OptionLists, AbsentMissingAndBrokenItems) {
  StoreContext s;
  RSKCON* con = s.con;
  OptionRecord& session = con->options->records[0];
  struct Case {
    const char* what;
    bool with_output;
    double alpha;  // NaN: no ALPHA item
    int result;
    double want_alpha;
    int want_threads;
  } cases[] = {
      {"no ALPHA leaves it", true, std::nan(""), kOptionSet, 0.2, 4},
      {"a missing ALPHA is refused by the setter, the other groups applied", true, missing_value(),
       kOptionRefused, 0.2, 4},
      {"ALPHA given", true, 0.1, kOptionSet, 0.1, 4},
      {"no OUTPUT: nothing applied", false, 0.1, kOptionGroupMissing, 0.2, 256},
      {"a refusal and no OUTPUT: the missing group is told", false, missing_value(),
       kOptionGroupMissing, 0.2, 256},
  };
  for (const Case& c : cases) {
    OptionRecord r = session;
    rebind_option_names(&r);
    // 0.2 differs from the session's alpha, so a value left alone can be told from one taken from
    // the session.
    r.alpha = 0.2;
    OptionList l(c.with_output);
    // A missing value may itself be a NaN, so isnan alone would drop it. The second test keeps it
    // in the list, while the plain NaN of the table means that no item is written.
    if (!std::isnan(c.alpha) || is_missing(c.alpha)) {
      EXPECT_EQ(slinsd(l.group[0], c.alpha, "ALPHA", -1, kSlAppend), 0);
    }
    EXPECT_EQ(slinsd(l.group[2], 4, "MAXTHREADS", -1, kSlAppend), 0);
    // With OUTPUT absent even a valid ALPHA of 0.1 and the 4 threads are not applied, which shows
    // that the groups are looked up before any value is set. It is also why kOptionGroupMissing
    // wins over a refusal.
    EXPECT_EQ(rssopts(con, l.list, &r), c.result) << c.what;
    EXPECT_EQ(r.alpha, c.want_alpha) << c.what;
    EXPECT_EQ(r.maxthreads, c.want_threads) << c.what;
  }
}

// PRECISE is a flag; lists saved while its default stood for "never set" hold 255 there, which
// restores nothing.
TEST(OptionLists, PreciseOfOlderListsMeansNeverSet) {
  StoreContext s;
  RSKCON* con = s.con;
  struct Case {
    double saved;
    int before, after;
  } cases[] = {{255, 0, 0}, {255, 1, 1}, {1, 0, 1}, {0, 1, 0}, {7, 0, 1}};
  // 255 is tried over both 0 and 1, as a restore that wrote a fixed value would agree with one of
  // them by chance. The last case shows 7 stored as 1, not as 7.
  for (const Case& c : cases) {
    OptionRecord r = con->options->records[0];
    rebind_option_names(&r);
    r.precise = static_cast<unsigned char>(c.before);
    OptionList l;
    EXPECT_EQ(slinsd(l.group[2], c.saved, "PRECISE", -1, kSlAppend), 0);
    EXPECT_EQ(rssopts(con, l.list, &r), 0);
    EXPECT_EQ(r.precise, c.after) << "saved " << c.saved << " over " << c.before;
  }
}

TEST(OptionLists, ARestoreWithoutAnOptionTakesTheSessionValue) {
  TempLibrary lib("OPTLIB");
  StoreContext s;
  RSKCON* con = s.con;
  ASSERT_EQ(open_env(con, "OPTLIB.R", 1), 0);
  OptionRecord* env = &con->options->records[1];
  // These two values go into the saved list; the steps below then remove just one of them from it.
  env->maxthreads = 16;
  env->alpha = 0.3;
  ASSERT_EQ(rssopta(con), 0);
  // The saved list loses MAXTHREADS; restoring gives the session's 256 and keeps ALPHA.
  SLIST* saved = nullptr;
  ASSERT_EQ(rsseopg(con, con->environment, "OPTIONS", &saved, 0), 0);
  SLIST* system = nullptr;
  int id = 0;
  ASSERT_EQ(slgnl(saved, "SYSTEM", -1, &id), 0);
  // slgnl yields the sublist's id and slistp turns it into a pointer. The sublist still belongs to
  // saved, so deleting an item from it changes the list that is written back.
  system = slistp(nullptr, id);
  slditm(system, slsrchn(system, "MAXTHREADS", -1));
  ASSERT_EQ(rsseops(con, con->environment, saved, "OPTIONS", nullptr), 0);
  // saved is deleted together with its sublists, after which system must not be used.
  sldel(saved, kSlWithSublists);
  // 2 is neither the 16 that was saved nor the session's 256, so the 256 expected below cannot be
  // a leftover.
  env->maxthreads = 2;
  ASSERT_EQ(rssoptr(con), 0);
  EXPECT_EQ(env->maxthreads, 256);
  EXPECT_DOUBLE_EQ(env->alpha, 0.3);
}

TEST(OptionLists, AnEnvironmentWithoutSavedOptionsRestoresNothing) {
  TempLibrary lib("OPTLIB");
  StoreContext s;
  RSKCON* con = s.con;
  ASSERT_EQ(open_env(con, "OPTLIB.N", 1), 0);
  // 3 marks the record: it would be lost if the restore fell back to the session's 256.
  con->options->records[1].maxthreads = 3;
  EXPECT_EQ(rssoptr(con), 0);
  EXPECT_EQ(con->options->records[1].maxthreads, 3);
}

// The saved options are restored by one routine whether an environment opens (load_options)
// or a caller asks (rssoptr): the option record that comes out is the same for every kind of
// OPTIONS entry, and each tells its caller in its own way. An open goes on past a refused
// option and refuses an entry it cannot read with 598/3272; rssoptr answers the codes.
TEST(OptionLists, AnOpenAndARestoreTakeTheSavedOptionsAlike) {
  enum class Entry { Saved, None, NoOutputGroup, Refused, Unreadable };
  struct Case {
    const char* what;
    Entry entry;
    int restored, opened;  // what rssoptr and load_options answer
    double alpha;          // what the environment's record holds after either
    int threads;
  } cases[] = {
      {"saved", Entry::Saved, kOptionSet, 0, 0.3, 16},
      {"none saved: the record stays", Entry::None, kOptionSet, 0, 0.9, 2},
      {"a group missing: the session's options", Entry::NoOutputGroup, kOptionGroupMissing,
       kOptionGroupMissing, 0.05, 256},
      {"a refused option keeps the session's value", Entry::Refused, kOptionRefused, 0, 0.05, 16},
      {"an entry that cannot be read: the record stays", Entry::Unreadable, 1, 1, 0.9, 2},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempLibrary lib("OPTLIB");
    StoreContext s;
    RSKCON* con = s.con;
    // Each case gets its own library and environment name, OPTLIB.E1 to OPTLIB.E5, so no entry of
    // an earlier case can be found.
    ASSERT_EQ(open_env(con, "OPTLIB.E" + std::to_string(++number), 1), 0);
    RSKENV* env = con->environment;
    if (c.entry == Entry::Unreadable) {
      write_unreadable_entry(env->libref, env->catalog, env->catalog_length, "OPTIONS",
                             "RISK12  ");
    } else if (c.entry != Entry::None) {
      OptionList l(c.entry != Entry::NoOutputGroup);
      double alpha = c.entry == Entry::Refused ? missing_value() : 0.3;
      EXPECT_EQ(slinsd(l.group[0], alpha, "ALPHA", -1, kSlAppend), 0);
      EXPECT_EQ(slinsd(l.group[2], 16, "MAXTHREADS", -1, kSlAppend), 0);
      ASSERT_EQ(rsseops(con, env, l.list, "OPTIONS", nullptr), 0);
    }
    OptionRecord* record = &con->options->records[1];
    // Both passes read the same entry. The record is reset before each, or the second would pass
    // on what the first left behind. 0.9 and 2 match neither the saved 0.3 and 16 nor the
    // session's 0.05 and 256.
    for (bool opening : {false, true}) {
      record->alpha = 0.9;
      record->maxthreads = 2;
      platform::clear_message_events();
      EXPECT_EQ(opening ? load_options(con, env) : rssoptr(con),
                opening ? c.opened : c.restored)
          << (opening ? "opening" : "restoring");
      EXPECT_DOUBLE_EQ(record->alpha, c.alpha) << (opening ? "opening" : "restoring");
      EXPECT_EQ(record->maxthreads, c.threads) << (opening ? "opening" : "restoring");
      EXPECT_EQ(testing::count_message(598, 3272), opening && c.entry == Entry::Unreadable ? 1 : 0)
          << (opening ? "opening" : "restoring");
    }
  }
}

// A pool that has no memory.
void* no_memory(QORPOOL*, std::size_t, int) { return nullptr; }
// There is nothing to give back, as no_memory hands out no block.
void no_free(QORPOOL*, void*, std::size_t, int) {}

// The names lie one after another, each closed by a null byte that length counts. For PriceBond,
// Swap and Fx the walk stops at 0, 10 and 15 and ends at 18. Length 0 gives an empty vector
// without touching buffer.
std::vector<std::string> names_of(const char* buffer, int length) {
  std::vector<std::string> out;
  for (int at = 0; at < length;) {
    std::string n(buffer + at);
    out.push_back(n);
    at += static_cast<int>(n.size()) + 1;
  }
  return out;
}

TEST(TraceLists, RunTraceRoundTripsAndKeepsItsNamesWithoutMemory) {
  StoreContext s;
  RSKCON* con = s.con;
  Lists lists;
  SLIST* given = lists.make();
  SLIST* exec = lists.make();
  SLIST* vars = lists.make();
  for (const char* n : {"PriceBond", "Swap", "Fx"})
    EXPECT_EQ(slinsc(exec, n, -1, nullptr, 0, kSlAppend), 0);
  EXPECT_EQ(slinsc(vars, "Rate", -1, nullptr, 0, kSlAppend), 0);
  EXPECT_EQ(slinsl(given, slid(exec), "EXECLST", -1, kSlAppend), 0);
  EXPECT_EQ(slinsl(given, slid(vars), "VARLST", -1, kSlAppend), 0);
  for (auto [name, value] : std::initializer_list<std::pair<const char*, double>>{
           {"EXEC", 1}, {"ELEVEL", 3}, {"ITERFROM", 10}, {"ITERTO", 20}, {"RUNONLY", 1},
           {"THREADS", 2.9}, {"THREADN", 5}})
    EXPECT_EQ(slinsd(given, value, name, -1, kSlAppend), 0);
  ASSERT_EQ(rsstrcs(con, given), 0);
  // t is a reference into the context, so the checks after the failed call below see the state at
  // that time and not a copy.
  const auto& t = con->run_trace;
  // The letters of the three names plus one closing byte for each, 18 in all.
  EXPECT_EQ(t.exec_length, 9 + 4 + 2 + 3);
  EXPECT_EQ(names_of(t.exec_names, t.exec_length),
            (std::vector<std::string>{"PriceBond", "Swap", "Fx"}));
  // 2.9 was given: the fraction is cut off, not rounded.
  EXPECT_EQ(t.threads, 2);
  EXPECT_EQ(t.iter_to, 20);

  // Written and read back into a fresh context: the same settings.
  SLIST* written = lists.make();
  ASSERT_EQ(rsstrcg(con, written), 0);
  StoreContext fresh;
  ASSERT_EQ(rsstrcs(fresh.con, written), 0);
  const auto& u = fresh.con->run_trace;
  EXPECT_EQ(names_of(u.exec_names, u.exec_length), names_of(t.exec_names, t.exec_length));
  EXPECT_EQ(names_of(u.var_names, u.var_length), (std::vector<std::string>{"Rate"}));
  EXPECT_EQ(std::tuple(u.exec, u.level, u.iter_from, u.iter_to, u.run_only, u.threads,
                       u.thread_number),
            std::tuple(t.exec, t.level, t.iter_from, t.iter_to, t.run_only, t.threads,
                       t.thread_number));

  // No memory for the new names: 598/500 and 1, the old names stay, the step goes on.
  QORPOOL empty{&no_memory, &no_free};
  QORPOOL* pool = con->current_pool;
  // empty lives on this stack frame and goes before the context does, so the old pool has to be
  // put back at the end. The checks in between are EXPECTs, which do not leave the test early.
  con->current_pool = &empty;
  platform::clear_message_events();
  EXPECT_EQ(rsstrcs(con, written), 1);
  EXPECT_EQ(count_message(598, 500), 2);  // both name lists
  EXPECT_EQ(names_of(t.exec_names, t.exec_length),
            (std::vector<std::string>{"PriceBond", "Swap", "Fx"}));
  con->current_pool = pool;
}

TEST(TraceLists, StaticTraceKeepsLowBytesAndTheModelBit) {
  StoreContext s;
  RSKCON* con = s.con;
  // 0x83 is the bit 0x80 plus low bits worth 3. LISTMODEL shows the high bit as 1, and writing 0
  // clears just that bit, which leaves 0x03.
  con->static_trace.model = 0x83;
  Lists lists;
  SLIST* list = lists.make();
  ASSERT_EQ(rsstrsg(con, list), 0);
  double model = 0;
  EXPECT_EQ(slgnd(list, "LISTMODEL", -1, &model, -1), 0);
  EXPECT_EQ(model, 1);
  slsnd(list, "LISTMODEL", -1, 0);
  // 258.7 is cut to 258, which is 256 + 2, and the low byte 2 is what price keeps.
  slsnd(list, "PRICE", -1, 258.7);
  ASSERT_EQ(rsstrss(con, list), 0);
  EXPECT_EQ(con->static_trace.model, 0x03);
  EXPECT_EQ(con->static_trace.price, 2);
  // DEPS is taken out to show that an incomplete list is answered with 1 and not filled in.
  slditm(list, slsrchn(list, "DEPS", -1));
  EXPECT_EQ(rsstrss(con, list), 1);
}

}  // namespace
}  // namespace qor
