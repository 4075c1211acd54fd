// Portfolio file access: writing instruments of two types with their level arrays, duplicate
// identifiers and a position filter; reading them back by run part and by partition; the
// members written beside the old ones; a book read and written again instrument by instrument
// and read back by another process; deletion; the printed listing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "credit/partitions.h"
#include "engine/context_blocks.h"
#include "engine/environment_routines.h"
#include "engine/file_naming.h"
#include "engine/filters.h"
#include "engine/instrument_types.h"
#include "engine/portfolio_objects.h"
#include "run/portfolio/portfolio_print.h"
#include "engine/rskcon.h"
#include "engine/run_routines.h"
#include "engine/system_variables.h"
#include "working/working_memory.h"
#include "host/pool.h"
#include "host/status.h"
#include "platform/library/fault_hooks.h"
#include "records/env_record.h"
#include "records/rskcmp.h"
#include "run/portfolio/portfolio_access.h"
#include "run/portfolio/portfolio_access_parts.h"
#include "tests/unit/containers/counting_pool.h"
#include "tests/unit/engine/engine_context.h"
#include "tests/unit/engine/variable_builder.h"

namespace qor {
namespace {

namespace fs = std::filesystem;
using testing::count_message;
using testing::define;
using testing::find_var;
using testing::text;

// The file name of a member.
std::string member(const std::string& name) {
  char ext[9] = {};
  EXPECT_EQ(zfilext("PUTILITY", ext), 0);
  return name + "." + ext;
}

struct Instrument {
  const char* type;
  const char* id;
  double notional;
  const char* issuer;
  const char* currency;
  std::vector<double> flows;  // Bond: cash-flow amounts; Swap: factor centres
};

// Five kept instruments of two types; the one with a negative notional is filtered out, and
// BOND1 appears twice.
const std::vector<Instrument> kBook = {
    {"Bond", "BOND1", 100, "ACME", "EUR", {5, 105}},
    {"Swap", "SWAP1", 250, "Globex", "USD", {0.02, 0.03}},
    {"Bond", "SHORT", -5, "ACME", "EUR", {1}},
    {"Bond", "BOND1", 300, "Initech", "CHF", {7}},
    {"Swap", "SWAP2", 50, "ACME", "USD", {0.01}},
    {"Bond", "BOND3", 75, "Globex", "EUR", {}},
};

class PortfolioAccess : public testing::EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    root = fs::temp_directory_path() /
           ("qor_pfaccess_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "out");
    fs::create_directories(root / "work");
    std::string out = (root / "out").string() + "/";
    rskpnam(con, &con->environment->output_path, out.data(), static_cast<int>(out.size()));
    std::memset(con->environment->output_libref, ' ', 8);
    std::string work = (root / "work").string();
    rskpnam(con, &con->work_library_path, work.data(), static_cast<int>(work.size()));

    ASSERT_EQ(rskvar1(con), 0);
    ASSERT_EQ(define(con, {.name = "Notional", .kind = kKindInstrument, .role = 201}), 0);
    ASSERT_EQ(define(con, {.name = "Issuer",
                           .kind = kKindInstrument,
                           .type = kTypeChar,
                           .role = 202,
                           .length = 12}),
              0);
    for (const char* factor : {"EUR_1Y", "EUR_2Y"}) ASSERT_EQ(define(con, {.name = factor}), 0);
    bond = make_type("Bond", {"Notional", "Issuer", "Currency"}, 1, 0);
    swap = make_type("Swap", {"Notional", "Issuer"}, 0, 1);
    ASSERT_EQ(rskclbi(con), 0);

    con->exec = &exec;
    ASSERT_EQ(rskmem0(con), 0);
    lay_out_values();
    define_filter("Positive", "Notional > 0");
    std::string name = "Book", source = "Positions";
    NameHead n = text(name.c_str()), s = text(source.c_str());
    ASSERT_EQ(rsktdfd(con, &entry, &n, &s, nullptr, nullptr, nullptr), 0);
    platform::clear_message_events();
  }
  void TearDown() override {
    exec.instvar_current = exec.instvar_initial = nullptr;
    exec.instvar_size = 0;
    release_buckets(con);
    rskmemf(con);
    con->exec = nullptr;
    rskecmp(con);
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  RSKCLS* make_type(const char* name, std::vector<const char*> vars, int cash_flows,
                    int quadratic) {
    NameHead n = text(name), b = text(""), d = text("a type");
    RSKCLS* t = nullptr;
    EXPECT_EQ(rskclsd(con, &t, &n, &b, &d, cash_flows, quadratic, con->environment), 0);
    for (const char* v : vars) {
      NameHead vn = text(v);
      EXPECT_EQ(rskclsv(con, t, &vn), 0);
    }
    return t;
  }

  // The current-values copy of the run: every variable gets its cell, at its offset among the
  // current instrument variables, the area that position filters read.
  static std::size_t cell_size(const RSKVAR* v) {
    // Room for a character value's descriptor behind its text.
    int size =
        std::max({static_cast<int>(v->storage_size), static_cast<int>(v->value_length) + 16, 8});
    return static_cast<std::size_t>((size + 7) / 8 * 8);
  }
  void lay_out_values() {
    std::vector<RSKVAR*> vars;
    for (RSKVAR* v = con->variables_head; v; v = v->next) vars.push_back(v);
    std::size_t total = 0;
    for (RSKVAR* v : vars) total += cell_size(v);
    area.assign(total, 0);
    std::size_t at = 0;
    for (RSKVAR* v : vars) {
      if (v->storage_type.code == kStoreQuadratic || v->storage_type.code == kStoreCashFlows)
        continue;
      v->value = area.data() + at;
      v->instvar_offset = static_cast<std::int32_t>(at);
      at += cell_size(v);
    }
    exec.filter_area = area.data();
  }

  void define_filter(const char* name, const std::string& where) {
    NameHead n = text(name);
    RSKOBJF* object = nullptr;
    ASSERT_EQ(rskwhrd(con, &object, &n, nullptr, nullptr), 0);
    auto* copy = static_cast<char*>(con->env_pool->allocate(con->env_pool, where.size() + 1, kPoolPlain));
    std::memcpy(copy, where.c_str(), where.size() + 1);
    auto* ends = static_cast<std::int32_t*>(
        con->env_pool->allocate(con->env_pool, sizeof(std::int32_t), kPoolPlain));
    ends[0] = static_cast<std::int32_t>(where.size());
    NameHead t{static_cast<std::uint16_t>(where.size() + 1), static_cast<std::uint16_t>(where.size()),
               copy};
    rskwhru(con, static_cast<RSKWHR*>(object->record), &t, ends, 1);
  }

  RSKVAR* sys(SystemVariable slot) { return con->system_vars[slot]; }
  static void put_text(RSKVAR* v, const char* s) {
    int width = v->value_length > 0 ? v->value_length : v->storage_size;
    std::memset(v->value, ' ', static_cast<std::size_t>(width));
    std::memcpy(v->value, s, std::min<std::size_t>(std::strlen(s), static_cast<std::size_t>(width)));
  }
  static std::string get_text(const RSKVAR* v) {
    int width = v->value_length > 0 ? v->value_length : v->storage_size;
    std::string s(static_cast<const char*>(v->value), static_cast<std::size_t>(width));
    while (!s.empty() && (s.back() == ' ' || s.back() == 0)) s.pop_back();
    return s;
  }
  static double get_number(const RSKVAR* v) {
    double d;
    std::memcpy(&d, v->value, 8);
    return d;
  }
  double inst_number() { return get_number(sys(kSysInstNumber)); }

  // Opens book Book for output and writes instruments ID0 .. ID<count - 1> into it.
  void write_numbered(RSKTRA* h, int count) {
    h->full = 1;
    NameHead n = text("Book");
    ASSERT_EQ(rsktrao(con, h, &n, 'O'), 0);
    char id[16];
    for (int k = 0; k < count; ++k) {
      std::snprintf(id, sizeof id, "ID%d", k);
      ASSERT_EQ(write(h, {"Bond", id, 1, "ACME", "EUR", {}}), 0);
    }
  }

  // Prepares and writes one instrument; rsktraw's result.
  int write(RSKTRA* h, const Instrument& i) {
    RSKCLS* type = std::string(i.type) == "Bond" ? bond : swap;
    EXPECT_EQ(rsktrai(con, type), 0);
    EXPECT_EQ(get_text(sys(kSysInstType)), i.type);
    put_text(sys(kSysInstID), i.id);
    put_text(sys(kSysInstSource), "WORK.POSITIONS");
    std::memcpy(find_var(con, "Notional")->value, &i.notional, 8);
    put_text(find_var(con, "Issuer"), i.issuer);
    if (type == bond) {
      put_text(sys(kSysCurrency), i.currency);
      auto n = static_cast<int>(i.flows.size());
      EXPECT_EQ(rskmecf(con, sys(kSysCashFlows), n, 0), 0);
      CashFlowLayout l = cash_flow_layout(n);
      std::memcpy(exec.cf_copies[0], &n, 4);
      exec.cf_count = n;
      for (int k = 0; k < n; ++k) {
        std::memcpy(exec.cf_copies[0] + l.currencies + 3 * k, k % 2 ? "usd" : i.currency, 3);
        double date = 23000 + 365 * k;
        std::memcpy(exec.cf_copies[0] + l.dates + 8 * k, &date, 8);
        std::memcpy(exec.cf_copies[0] + l.amounts + 8 * k, &i.flows[static_cast<std::size_t>(k)], 8);
      }
    } else {
      auto n = static_cast<int>(i.flows.size());
      EXPECT_EQ(rskmedg(con, sys(kSysQuadValue), n, 0), 0);
      DeltaGammaLayout d = delta_gamma_layout(n);
      std::memset(exec.dg_copies[0], 0, static_cast<std::size_t>(d.size));
      std::memcpy(exec.dg_copies[0], &n, 4);
      double base = i.notional;
      std::memcpy(exec.dg_copies[0] + d.base, &base, 8);
      for (int k = 0; k < n; ++k) {
        char name[33];
        std::snprintf(name, sizeof name, "%-32s", k == 0 ? "EUR_1Y" : "EUR_2Y");
        std::memcpy(exec.dg_copies[0] + d.entries + 40 * k, name, 32);
        std::memset(exec.dg_copies[0] + d.entries + 40 * k + 32, 0x5A, 8);  // working space
        double centre = i.flows[static_cast<std::size_t>(k)], first = 100.0 * (k + 1);
        std::memcpy(exec.dg_copies[0] + d.centres + 8 * k, &centre, 8);
        std::memcpy(exec.dg_copies[0] + d.first + 8 * k, &first, 8);
        for (int j = 0; j <= k; ++j) {
          double second = -1.5 * (k + 1) - j;
          std::memcpy(exec.dg_copies[0] + d.second + 8 * (k * (k + 1) / 2 + j), &second, 8);
        }
      }
    }
    return rsktraw(con, h, type);
  }

  // Writes the book through an output handle with the Positive filter; the handle is closed.
  void write_book(const std::vector<Instrument>& book = kBook) {
    RSKTRA h{};
    h.full = 1;
    NameHead n = text("Book");
    ASSERT_EQ(rsktrao(con, &h, &n, 'O'), 0);
    NameListNode filter{};
    rskname(con, &filter.name, "Positive", 8);
    ASSERT_EQ(rsktraf(con, &h, &filter), 0);
    for (const Instrument& i : book) {
      double before = inst_number();
      int rc = write(&h, i);
      if (i.notional > 0) {
        EXPECT_EQ(rc, 0) << i.id;
      } else {
        // A rejected instrument is not counted and leaves InstNumber and InstTotal as they were.
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(inst_number(), before);
        EXPECT_EQ(get_number(sys(kSysInstTotal)), before);
      }
    }
    ASSERT_EQ(rsktriw(con, &h), 0);
    rsktrac(con, &h);
  }

  // Opens the book for input and reads its information member with the levels.
  void open_book(RSKTRA* h) {
    NameHead n = text("Book");
    ASSERT_EQ(rsktrao(con, h, &n, 'I'), 0);
    ASSERT_EQ(rsktrir(con, h, 1), 0);
  }

  std::vector<std::string> read_ids(RSKTRA* h) {
    std::vector<std::string> ids;
    RSKCLS* type = nullptr;
    int rc;
    while ((rc = rsktra1(con, h, &type)) == 0) ids.push_back(get_text(sys(kSysInstID)));
    EXPECT_EQ(rc, kPfEnd);
    return ids;
  }

  std::vector<std::string> levels_of(RSKTRA* h, const char* var) {
    int count = 0, size = 0;
    const char* levels = rsktra_levels(h, find_var(con, var), &count, &size);
    std::vector<std::string> out;
    for (int i = 0; levels && i < count; ++i) {
      std::string level(levels + i * size, static_cast<std::size_t>(size));
      level.erase(0, level.find_first_not_of(' '));
      while (!level.empty() && level.back() == ' ') level.pop_back();
      out.push_back(level);
    }
    return out;
  }

  std::vector<std::string> member_files(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root;
  RSKEXEC exec{};
  std::vector<unsigned char> area;
  std::vector<unsigned char> initial;

  // Makes area the instrument variables of the run, with initial values of their own (an
  // image that started from anything else differs): the helper reading ahead then decodes.
  void use_instrument_variables() {
    initial.resize(area.size());
    for (std::size_t k = 0; k < initial.size(); ++k) initial[k] = static_cast<unsigned char>(k * 7);
    exec.instvar_current = area.data();
    exec.instvar_initial = initial.data();
    exec.instvar_size = static_cast<std::int32_t>(area.size());
  }
  RSKCLS* bond = nullptr;
  RSKCLS* swap = nullptr;
  RSKOBJF* entry = nullptr;
};

TEST_F(PortfolioAccess, FiveInstrumentsOfTwoTypesAreWrittenAndReadBack) {
  write_book();
  EXPECT_EQ(count_message(598, 1721), 1);  // BOND1 again: a warning, and it is written
  EXPECT_EQ(member_files(root / "out"),
            (std::vector<std::string>{member("book"), member("bookinfo")}));
  auto* file = static_cast<RSKTDF*>(entry->record);
  EXPECT_EQ(file->instruments, 5);
  EXPECT_EQ(file->types, 2);
  EXPECT_EQ(file->id_length, 5);

  RSKTRA h{};
  open_book(&h);
  EXPECT_EQ(h.instruments, 5);
  EXPECT_EQ(get_number(sys(kSysInstTotal)), 5);
  EXPECT_EQ(levels_of(&h, "Issuer"), (std::vector<std::string>{"ACME", "Globex", "Initech"}));
  EXPECT_EQ(levels_of(&h, "Currency"), (std::vector<std::string>{"CHF", "EUR"}));
  EXPECT_EQ(levels_of(&h, "Cash_Flows"), (std::vector<std::string>{"CHF", "EUR", "USD"}));
  EXPECT_EQ(levels_of(&h, "Quad_Value"), (std::vector<std::string>{"EUR_1Y", "EUR_2Y"}));
  // The dependency resolution finds the levels on the variables while the file is open.
  RSKVAR* issuer = find_var(con, "Issuer");
  int count = 0, size = 0;
  const char* kept_levels = rsktra_levels(&h, issuer, &count, &size);
  ASSERT_NE(kept_levels, nullptr);
  EXPECT_EQ(reinterpret_cast<const char*>(issuer->levels), kept_levels);
  EXPECT_EQ(issuer->level_count, 3);
  EXPECT_EQ(issuer->level_size, size);

  RSKCLS* type = nullptr;
  std::vector<const Instrument*> kept;
  for (const Instrument& i : kBook)
    if (i.notional > 0) kept.push_back(&i);
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const Instrument& i = *kept[k];
    ASSERT_EQ(rsktra1(con, &h, &type), 0) << k;
    EXPECT_EQ(type, std::string(i.type) == "Bond" ? bond : swap);
    EXPECT_EQ(inst_number(), static_cast<double>(k + 1));
    EXPECT_EQ(get_text(sys(kSysInstID)), i.id);
    EXPECT_EQ(get_text(sys(kSysInstType)), i.type);
    EXPECT_EQ(get_text(sys(kSysInstSource)), "WORK.POSITIONS");
    EXPECT_EQ(get_number(find_var(con, "Notional")), i.notional);
    EXPECT_EQ(get_text(find_var(con, "Issuer")), i.issuer);
    if (type == bond) {
      std::int32_t n = -1;
      std::memcpy(&n, exec.cf_copies[0], 4);
      ASSERT_EQ(n, static_cast<std::int32_t>(i.flows.size()));
      CashFlowLayout l = cash_flow_layout(n);
      for (int f = 0; f < n; ++f) {
        double amount;
        std::memcpy(&amount, exec.cf_copies[0] + l.amounts + 8 * f, 8);
        EXPECT_EQ(amount, i.flows[static_cast<std::size_t>(f)]);
      }
    } else {
      std::int32_t n = -1;
      std::memcpy(&n, exec.dg_copies[0], 4);
      ASSERT_EQ(n, static_cast<std::int32_t>(i.flows.size()));
      DeltaGammaLayout d = delta_gamma_layout(n);
      double base, centre;
      std::memcpy(&base, exec.dg_copies[0] + d.base, 8);
      std::memcpy(&centre, exec.dg_copies[0] + d.centres, 8);
      EXPECT_EQ(base, i.notional);
      EXPECT_EQ(centre, i.flows[0]);
      // The working space of a factor entry is never stored.
      unsigned char work[8], zero[8] = {};
      std::memcpy(work, exec.dg_copies[0] + d.entries + 32, 8);
      EXPECT_EQ(std::memcmp(work, zero, 8), 0);
    }
  }
  EXPECT_EQ(rsktra1(con, &h, &type), kPfEnd);
  EXPECT_EQ(h.kept, 5);

  // A rewind reads the file again from the start.
  ASSERT_EQ(rsktra0(con, &h, 0), 0);
  EXPECT_EQ(read_ids(&h), (std::vector<std::string>{"BOND1", "SWAP1", "BOND1", "SWAP2", "BOND3"}));
  rsktrac(con, &h);
  EXPECT_EQ(h.open, 0);
  EXPECT_EQ(issuer->levels, nullptr);  // closed: the variables no longer point into the file
  EXPECT_EQ(issuer->level_count, 0);
  EXPECT_EQ(count_message(598, 1777) + count_message(598, 1783), 0);
}

TEST_F(PortfolioAccess, RunPartBoundsAreInstrumentNumbersSetDirectly) {
  write_book();
  RSKTRA h{};
  open_book(&h);
  h.run_part = 1;
  h.first = 2;
  h.last = 3;
  // Reading stops at the first instrument beyond the last.
  EXPECT_EQ(read_ids(&h), (std::vector<std::string>{"SWAP1", "BOND1"}));
  EXPECT_EQ(h.presented, 4);
  rsktrac(con, &h);
}

TEST_F(PortfolioAccess, PartitionNumbersChooseTheRunPart) {
  write_book();
  RSKTRA h{};
  open_book(&h);
  char libref[8];
  std::memcpy(libref, h.libref, 8);
  rsktrac(con, &h);
  // Partition data sets beside the file number its stored instruments from first on.
  auto partitions = [&](int first) {
    ASSERT_EQ(set_partition_target(con, libref, "Book", 4), 0);
    ASSERT_EQ(open_bucket_dataset1(con, 2), 0);
    ASSERT_EQ(open_bucket_dataset2(con, 2), 0);
    for (const char* id : {"BOND1", "SWAP1", "BOND1", "SWAP2", "BOND3"})
      EXPECT_EQ(write_bucket_dataset2(con, id, static_cast<int>(std::strlen(id)), first++), kRcOk);
    release_buckets(con);
  };
  partitions(10);
  open_book(&h);
  h.run_part = 1;
  h.parts = 4;
  h.part = 2;
  h.first = 0;
  h.last = 0;  // bounds do not apply to instruments with a partition number
  // Partitions 10..14: only 13 mod 4 == 1.
  EXPECT_EQ(read_ids(&h), (std::vector<std::string>{"SWAP2"}));
  rsktrac(con, &h);
  partitions(0);
  ASSERT_EQ(rsktrao(con, &h, &entry->name, 'I'), 0);
  h.run_part = 1;
  h.parts = 2;
  h.part = 1;
  EXPECT_EQ(read_ids(&h), (std::vector<std::string>{"BOND1", "BOND1", "BOND3"}));
  // Read again from the start, the partitions start again too.
  ASSERT_EQ(rsktra0(con, &h, 0), 0);
  EXPECT_EQ(read_ids(&h), (std::vector<std::string>{"BOND1", "BOND1", "BOND3"}));
  rsktrac(con, &h);
}

// Over many instruments whose values come back in a mixed order, after hundreds of others,
// the level arrays hold each distinct value once, sorted.
TEST_F(PortfolioAccess, LevelsAreTheDistinctValuesHoweverTheyRepeat) {
  constexpr int kInstruments = 4000;
  std::vector<std::string> ids, issuers;
  std::set<std::string> distinct;
  for (int i = 0; i < kInstruments; ++i) {
    ids.push_back("ID" + std::to_string(i));
    issuers.push_back("I" + std::to_string((i * 7919) % 500));
    distinct.insert(issuers.back());
  }
  std::vector<Instrument> book;
  for (int i = 0; i < kInstruments; ++i)
    book.push_back({"Bond", ids[static_cast<std::size_t>(i)].c_str(), 1,
                    issuers[static_cast<std::size_t>(i)].c_str(), i % 3 ? "EUR" : "CHF", {1}});
  write_book(book);
  RSKTRA h{};
  open_book(&h);
  EXPECT_EQ(h.instruments, kInstruments);
  EXPECT_EQ(levels_of(&h, "Issuer"), std::vector<std::string>(distinct.begin(), distinct.end()));
  EXPECT_EQ(levels_of(&h, "Currency"), (std::vector<std::string>{"CHF", "EUR"}));
  rsktrac(con, &h);
}

TEST_F(PortfolioAccess, DuplicateIdentifiersWarnTwentyTimesThenOnceMore) {
  std::vector<Instrument> same(25, Instrument{"Bond", "SAME", 1, "ACME", "EUR", {1}});
  same.push_back({"Bond", "OTHER", 1, "ACME", "EUR", {1}});
  write_book(same);
  EXPECT_EQ(count_message(598, 1721), 20);
  EXPECT_EQ(count_message(598, 1722), 1);
  EXPECT_EQ(static_cast<RSKTDF*>(entry->record)->instruments, 26);
}

TEST_F(PortfolioAccess, IdentifiersPastTheTableCapacityAreNotChecked) {
  RSKTRA h{};
  write_numbered(&h, kPfDuplicateCapacity);
  ASSERT_EQ(write(&h, {"Bond", "ID0", 1, "ACME", "EUR", {}}), 0);
  EXPECT_EQ(rsktra_duplicates(&h), 0);
  rsktrac(con, &h);
}

// The table of identifiers grows with the file: a repeat of the first identifier and of one
// written after many thousands more are both found, and identifiers that differ only in the
// blanks that pad them to the variable's length are the same.
TEST_F(PortfolioAccess, RepeatsAreFoundHoweverLargeTheTableGrows) {
  RSKTRA h{};
  write_numbered(&h, 30000);
  for (const char* again : {"ID0", "ID29999", "ID17 "})
    ASSERT_EQ(write(&h, {"Bond", again, 1, "ACME", "EUR", {}}), 0);
  ASSERT_EQ(write(&h, {"Bond", "ID30000", 1, "ACME", "EUR", {}}), 0);
  EXPECT_EQ(rsktra_duplicates(&h), 3);
  rsktrac(con, &h);
}

// Two identifiers whose three hashes agree: a Thue-Morse word of 256 letters and its
// complement collide for every odd multiplier modulo 2^32.
TEST_F(PortfolioAccess, IdentifiersWithEqualHashesAreNotDuplicates) {
  RSKVAR* id = sys(kSysInstID);
  id->value_length = 256;
  id->storage_size = std::max(id->storage_size, 272);
  lay_out_values();
  std::string a(256, 'A'), b(256, 'B');
  for (int k = 0; k < 256; ++k)
    if (__builtin_popcount(static_cast<unsigned>(k)) & 1) {
      a[static_cast<std::size_t>(k)] = 'B';
      b[static_cast<std::size_t>(k)] = 'A';
    }
  for (std::uint32_t m : {259u, 261u, 263u}) {
    std::uint32_t ha = 0, hb = 0;
    for (int k = 0; k < 256; ++k) {
      ha = ha * m + static_cast<unsigned char>(a[static_cast<std::size_t>(k)]);
      hb = hb * m + static_cast<unsigned char>(b[static_cast<std::size_t>(k)]);
    }
    ASSERT_EQ(ha, hb) << m;
  }
  write_book({{"Bond", a.c_str(), 1, "ACME", "EUR", {1}},
              {"Bond", b.c_str(), 1, "ACME", "EUR", {1}},
              {"Bond", a.c_str(), 1, "ACME", "EUR", {1}}});
  // Only the third, a true repeat of the first, is a duplicate.
  EXPECT_EQ(count_message(598, 1721), 1);
  RSKTRA h{};
  open_book(&h);
  EXPECT_EQ(read_ids(&h), (std::vector<std::string>{a, b, a}));
  rsktrac(con, &h);
}

// Cuts the checksum trailer of a utility member's bytes (the table of block hashes and its
// 32-byte end); false when they have none.
bool cut_sum_trailer(std::string* bytes) {
  if (bytes->size() < 32 || bytes->compare(bytes->size() - 32, 8, "QORUSUM2") != 0) return false;
  std::uint64_t length = 0;
  std::memcpy(&length, bytes->data() + bytes->size() - 24, 8);
  bytes->resize(static_cast<std::size_t>(length));
  return true;
}

// Moves the name records of a member's header and records into the older form: address word,
// then length, then capacity. Members of the older form end without a checksum trailer.
void to_old_names(const fs::path& file, bool data) {
  std::string bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  cut_sum_trailer(&bytes);
  auto move = [&](std::size_t at) {
    std::string head = bytes.substr(at, 8);
    bytes.replace(at, 4, head.substr(4, 4));      // the address word first
    bytes.replace(at + 4, 2, head.substr(2, 2));  // the length
    bytes.replace(at + 6, 2, head.substr(0, 2));  // the capacity
  };
  for (std::size_t at : {12, 92, 132}) move(at);
  auto get32 = [&](std::size_t at) {
    std::int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return static_cast<std::size_t>(v);
  };
  for (std::size_t at = 172; at + 428 <= bytes.size();) {
    std::size_t kind = get32(at), length = get32(at + 4);
    for (std::size_t field : {16, 56, 320}) move(at + field);
    std::size_t follows = data ? length + get32(at + 368) + get32(at + 372) : (kind == 3 ? length : 0);
    at += 428 + follows;
  }
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_F(PortfolioAccess, FilesOfTheOlderEnvironmentVersionReadTheirNames) {
  write_book();
  to_old_names(root / "out" / member("book"), true);
  to_old_names(root / "out" / member("bookinfo"), false);
  std::memcpy(con->environment->engine, "V612    ", 8);
  RSKTRA h{};
  open_book(&h);
  EXPECT_EQ(levels_of(&h, "Issuer"), (std::vector<std::string>{"ACME", "Globex", "Initech"}));
  EXPECT_EQ(read_ids(&h), (std::vector<std::string>{"BOND1", "SWAP1", "BOND1", "SWAP2", "BOND3"}));
  EXPECT_EQ(get_text(sys(kSysInstSource)), "WORK.POSITIONS");
  rsktrac(con, &h);
}

// A file of the older version is rewritten in the current form into another environment's
// output directory, its information member under the new name: read back as a current file,
// it holds the same instruments and levels, and the old members stay where they were.
TEST_F(PortfolioAccess, AFileOfTheOlderVersionIsRewrittenInTheCurrentForm) {
  write_book();
  to_old_names(root / "out" / member("book"), true);
  to_old_names(root / "out" / member("bookinfo"), false);
  RSKENV* source = con->environment;
  std::memcpy(source->engine, "V612    ", 8);
  fs::create_directories(root / "new");
  RSKENV target{};
  std::string to = (root / "new").string() + "/";
  rskpnam(con, &target.output_path, to.data(), static_cast<int>(to.size()));
  std::memset(target.output_libref, ' ', 8);
  std::memcpy(target.engine, "V9      ", 8);
  const auto* file = static_cast<RSKTDF*>(rssofiq(con, entry, 0));
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(copy_portfolio_from_v6(con, file, source, &target, "BookInfo", 8), 0);
  EXPECT_EQ(member_files(root / "new"),
            (std::vector<std::string>{member("book"), member("bookinfo")}));
  EXPECT_EQ(member_files(root / "out"),
            (std::vector<std::string>{member("book"), member("bookinfo")}));

  // Read in the target as a current file.
  std::memcpy(source->engine, "V9      ", 8);
  rskpnam(con, &source->output_path, to.data(), static_cast<int>(to.size()));
  std::memset(source->output_libref, ' ', 8);
  RSKTRA h{};
  open_book(&h);
  EXPECT_EQ(levels_of(&h, "Issuer"), (std::vector<std::string>{"ACME", "Globex", "Initech"}));
  EXPECT_EQ(read_ids(&h), (std::vector<std::string>{"BOND1", "SWAP1", "BOND1", "SWAP2", "BOND3"}));
  rsktrac(con, &h);
}

// A book read instrument by instrument and each instrument written at once into another
// book (the two handles alternating, as a copy through the access routines does) gives a file
// that another process, knowing only the members on disk, opens and reads whole: the same
// instruments in the same order, numbered 1 to 5, with their levels.
class PortfolioCopy : public PortfolioAccess, public ::testing::WithParamInterface<const char*> {};

TEST_P(PortfolioCopy, ABookCopiedInstrumentByInstrumentIsReadByAnotherProcess) {
  write_book();
  // Into another book, or into the book being read (its new members beside the stored ones).
  std::string copy_name = GetParam();
  NameHead cn = text(copy_name.c_str()), cs = text("Positions");
  RSKOBJF* copy = rsktdf(con, &cn) ? entry : nullptr;
  if (!copy) {
    ASSERT_EQ(rsktdfd(con, &copy, &cn, &cs, nullptr, nullptr, nullptr), 0);
  }
  RSKTRA in{}, out{};
  open_book(&in);
  out.full = 1;
  ASSERT_EQ(rsktrao(con, &out, &cn, 'O'), 0);
  RSKCLS* type = nullptr;
  int rc, copied = 0;
  while ((rc = rsktra1(con, &in, &type)) == 0) {
    EXPECT_EQ(rsktraw(con, &out, type), 0) << copied;
    ++copied;
  }
  EXPECT_EQ(rc, kPfEnd);
  EXPECT_EQ(copied, 5);
  ASSERT_EQ(rsktriw(con, &out), 0);
  rsktrac(con, &out);
  rsktrac(con, &in);
  EXPECT_EQ(static_cast<RSKTDF*>(copy->record)->instruments, 5);

  // The reader runs in a process of its own; what it found comes back as its exit status:
  // 0 read as written, 1 refused, 2 other instruments, 3 other numbers, 4 other levels.
  const std::vector<std::string> ids = {"BOND1", "SWAP1", "BOND1", "SWAP2", "BOND3"};
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RSKTRA r{};
    if (rsktrao(con, &r, &cn, 'I') != 0 || rsktrir(con, &r, 1) != 0) _exit(1);
    if (levels_of(&r, "Issuer") != std::vector<std::string>{"ACME", "Globex", "Initech"})
      _exit(4);
    std::vector<std::string> got;
    RSKCLS* t = nullptr;
    while (rsktra1(con, &r, &t) == 0) {
      got.push_back(get_text(sys(kSysInstID)));
      if (inst_number() != static_cast<double>(got.size())) _exit(3);
    }
    rsktrac(con, &r);
    _exit(got == ids ? 0 : 2);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(IntoAnotherOrTheSameBook, PortfolioCopy, ::testing::Values("Copy", "Book"));

// A new file that is not completed leaves the stored pair as it was, all of it readable: one
// closed without its information member, and one with an instrument that could not be written
// (its record's head written, its values not), which the close reports by number.
TEST_F(PortfolioAccess, AFileNotCompletedLeavesTheStoredOneInPlace) {
  struct Case {
    const char* what;
    bool lost_instrument;
    int reported;  // how often 598/2529 is logged by the close
  };
  const Case cases[] = {{"without its information member", false, 0},
                        {"instruments not written", true, 1}};
  for (const Case& c : cases) {
    write_book();
    auto size = fs::file_size(root / "out" / member("book"));
    RSKTRA h{};
    h.full = 1;
    NameHead n = text("Book");
    ASSERT_EQ(rsktrao(con, &h, &n, 'O'), 0);
    ASSERT_EQ(write(&h, kBook[0]), 0);
    // While the new members are written, the stored pair stays readable beside them.
    EXPECT_EQ(member_files(root / "out").size(), 4u) << c.what;
    if (c.lost_instrument) {
      // The instruments wait in a block that goes to the data member when it is large or when
      // the information member is written: that write fails, later ones find room again.
      EXPECT_EQ(write(&h, kBook[3]), 0) << c.what;
      platform::library::fail_after(platform::library::Fault::Write, 0);
      EXPECT_EQ(rsktriw(con, &h), kRcWrite) << c.what;
      platform::library::clear_faults();
      EXPECT_EQ(write(&h, kBook[4]), 0) << c.what;
      EXPECT_EQ(rsktriw(con, &h), 0) << c.what;
    }
    platform::clear_message_events();
    rsktrac(con, &h);
    EXPECT_EQ(count_message(598, 2529), c.reported) << c.what;
    EXPECT_EQ(member_files(root / "out"),
              (std::vector<std::string>{member("book"), member("bookinfo")}))
        << c.what;
    EXPECT_EQ(fs::file_size(root / "out" / member("book")), size) << c.what;
    RSKTRA r{};
    open_book(&r);
    EXPECT_EQ(read_ids(&r).size(), 5u) << c.what;
    rsktrac(con, &r);
  }
}

// A level set that cannot take a value (its pool refuses memory after the file is opened)
// would leave the value out of its level array: the information member is not written
// (598/9768 naming the variable), and the file stored before stays as it was.
TEST_F(PortfolioAccess, ALevelThatCannotBeKeptLeavesTheFileUncompleted) {
  write_book();
  auto size = fs::file_size(root / "out" / member("book"));
  testing::CountingPool levels;
  QORPOOL* saved = con->project_pool;
  con->project_pool = levels.pool();
  RSKTRA h{};
  h.full = 1;
  NameHead n = text("Book");
  ASSERT_EQ(rsktrao(con, &h, &n, 'O'), 0);
  levels.fail_after = levels.allocations;
  ASSERT_EQ(write(&h, kBook[0]), 0);
  platform::clear_message_events();
  EXPECT_EQ(rsktriw(con, &h), kRcFailure);
  EXPECT_EQ(count_message(598, 9768), 1);
  rsktrac(con, &h);
  con->project_pool = saved;
  con->out_of_memory = 0;
  EXPECT_EQ(fs::file_size(root / "out" / member("book")), size);
  RSKTRA r{};
  open_book(&r);
  EXPECT_EQ(read_ids(&r).size(), 5u);
  rsktrac(con, &r);
}

TEST_F(PortfolioAccess, MembersOfDifferentWritingsAreRefused) {
  write_book();
  fs::copy_file(root / "out" / member("bookinfo"), root / "oldinfo");
  write_book();
  fs::copy_file(root / "oldinfo", root / "out" / member("bookinfo"),
                fs::copy_options::overwrite_existing);
  RSKTRA h{};
  NameHead n = text("Book");
  EXPECT_EQ(rsktrao(con, &h, &n, 'I'), 2);
  EXPECT_EQ(count_message(598, 1779), 1);
  EXPECT_EQ(count_message(598, 1748), 1);
  EXPECT_EQ(h.open, 0);
}

TEST_F(PortfolioAccess, DamagedRecordEndsReadingForTheRun) {
  struct Case {
    const char* what;
    std::size_t offset;  // in the first instrument record
    std::int32_t value;  // written there as a 32-bit word
    int rc;
    int message;  // 598/message, or 0 for the internal error of a cut member
  } cases[] = {
      {"layout checksum", 8, 1153831, 2, 1777},
      {"data length", 4, 12, 2, 1704},
      {"type layout checksum", 12, 99, 2, 1705},
      {"type name", 24, 0x5A5A5A5A, 2, 1703},
      {"cash-flow length", 372, 0x7FFFFFFF, kPfEnd, 0},
  };
  write_book();
  fs::path data = root / "out" / member("book");
  std::string original;
  {
    std::ifstream in(data, std::ios::binary);
    original.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The member ends with the checksum trailer of utility members: a changed byte refuses the
  // block it lies in when it is read (here by the open, which reads the first record). Without the trailer it is read as a member written before trailers, whose
  // records are checked one by one.
  {
    std::string bytes = original;
    bytes[172 + 8] ^= 0x01;
    std::ofstream(data, std::ios::binary | std::ios::trunc) << bytes;
    RSKTRA h{};
    NameHead n = text("Book");
    EXPECT_NE(rsktrao(con, &h, &n, 'I'), 0);
    EXPECT_EQ(h.open, 0);
  }
  ASSERT_TRUE(cut_sum_trailer(&original));
  // The damage lies in the first record, or in the third (a Bond, as the first is): a record of
  // a type already read is checked as closely as the first of its type. The instruments are
  // read by rsktra1 itself, or read ahead by a helper two at a time, which decodes them when
  // the run has instrument variables (its plans made from the information member before the
  // first record is met).
  struct Placing {
    int ahead, damaged;
    bool decoding;
  } placings[] = {{0, 0, false}, {0, 2, false}, {2, 0, false},
                  {2, 2, false}, {2, 0, true},  {2, 2, true}};
  for (const auto& [ahead, damaged, decoding] : placings) {
    if (decoding) use_instrument_variables();
    std::size_t at = 172;
    for (int k = 0; k < damaged; ++k) {
      std::int32_t length[3];
      std::memcpy(&length[0], original.data() + at + 4, 4);
      std::memcpy(&length[1], original.data() + at + 368, 4);
      std::memcpy(&length[2], original.data() + at + 372, 4);
      at += 428 + static_cast<std::size_t>(length[0] + length[1] + length[2]);
    }
    for (const Case& c : cases) {
      std::string bytes = original;
      std::memcpy(bytes.data() + at + c.offset, &c.value, 4);
      std::ofstream(data, std::ios::binary | std::ios::trunc) << bytes;
      platform::clear_message_events();
      RSKTRA h{};
      open_book(&h);
      if (ahead) {
        ASSERT_EQ(rsktra_ahead(con, &h, ahead), 0);
      }
      int errors = exec.internal_errors;
      RSKCLS* type = nullptr;
      for (int k = 0; k < damaged; ++k) ASSERT_EQ(rsktra1(con, &h, &type), 0) << c.what;
      EXPECT_EQ(rsktra1(con, &h, &type), c.rc) << c.what << ", record " << damaged + 1;
      if (c.message) {
        EXPECT_EQ(count_message(598, c.message), 1)
            << c.what << ", record " << damaged + 1 << (decoding ? ", decoding" : "");
      } else {
        EXPECT_EQ(exec.internal_errors, errors + 1) << c.what << ", record " << damaged + 1;
      }
      // The file is unreadable for the rest of the run.
      EXPECT_EQ(rsktra1(con, &h, &type), kPfEnd) << c.what;
      EXPECT_EQ(rsktra0(con, &h, 0), 1) << c.what;
      rsktrac(con, &h);
    }
  }
}

// The types a reading has met are looked up again after a rewind: a type whose layout changed
// in between has its records refused, not read into the wrong places.
TEST_F(PortfolioAccess, ARewindChecksTheTypesAgain) {
  write_book();
  RSKTRA h{};
  open_book(&h);
  RSKCLS* type = nullptr;
  ASSERT_EQ(rsktra1(con, &h, &type), 0);
  EXPECT_EQ(type, bond);
  ASSERT_EQ(define(con, {.name = "Rating", .kind = kKindInstrument, .role = 201}), 0);
  NameHead rating = text("Rating");
  ASSERT_EQ(rskclsv(con, bond, &rating), 0);
  ASSERT_EQ(rskclbi(con), 0);
  ASSERT_EQ(rsktra0(con, &h, 0), 0);
  platform::clear_message_events();
  EXPECT_EQ(rsktra1(con, &h, &type), 2);
  EXPECT_EQ(count_message(598, 1704), 1);
  rsktrac(con, &h);
}

// What rsktra1 leaves for an instrument, byte for byte: its type, the instrument variables and
// the packed part of its type.
struct ReadBytes {
  RSKCLS* type;
  std::string values, parts;
  bool operator==(const ReadBytes&) const = default;
};

// What rsktra1 sets for an instrument: its type, identifier, values and packed parts.
struct ReadInstrument {
  RSKCLS* type;
  std::string id, issuer;
  double notional, number;
  std::string parts;  // the cash flows' or quadratic value's buffer
  bool operator==(const ReadInstrument&) const = default;
};

class PortfolioReadAhead : public PortfolioAccess {
 protected:
  // The packed part of the instrument read last: the cash flows of a bond, the quadratic value
  // of a swap.
  std::string packed_part(const RSKCLS* type) {
    const unsigned char* part = type == bond ? exec.cf_copies[0] : exec.dg_copies[0];
    if (!part) return {};
    std::int32_t n = 0;
    std::memcpy(&n, part, 4);
    std::size_t size = type == bond ? static_cast<std::size_t>(cash_flow_layout(n).size)
                                    : static_cast<std::size_t>(delta_gamma_layout(n).size);
    return std::string(reinterpret_cast<const char*>(part), size);
  }
  // Reads the rest of the file from an open handle: what each instrument set, and the result
  // that ended the reading.
  std::vector<ReadInstrument> read_rest(RSKTRA* h, int* rc, int stop_after = -1) {
    std::vector<ReadInstrument> read;
    RSKCLS* type = nullptr;
    while ((*rc = rsktra1(con, h, &type)) == 0) {
      read.push_back({type, get_text(sys(kSysInstID)), get_text(find_var(con, "Issuer")),
                      get_number(find_var(con, "Notional")), inst_number(), packed_part(type)});
      if (static_cast<int>(read.size()) == stop_after) break;
    }
    return read;
  }

  // Writes the book of the decoding tests: 300 bonds, then bonds and swaps in runs of one to
  // four, each with its own identifier, issuer, notional (some negative, for the filter) and
  // flows.
  void write_mixed_book() {
    for (int k = 0; k < 700; ++k) {
      ids.push_back("ID" + std::to_string(k));
      issuers.push_back(k % 3 ? "ISSUER" + std::to_string(k % 11) : "X");
    }
    for (int k = 0; k < 700; ++k) {
      bool swap_run = k >= 300 && (k / (1 + k % 4)) % 2 == 1;
      book.push_back({swap_run ? "Swap" : "Bond", ids[k].c_str(), k % 13 == 5 ? -1.0 * k : 1.5 * k,
                      issuers[k].c_str(), k % 2 ? "USD" : "EUR",
                      std::vector<double>(static_cast<std::size_t>(k % 3), 0.25 * k)});
    }
    RSKTRA w{};
    w.full = 1;
    NameHead n = text("Book");
    ASSERT_EQ(rsktrao(con, &w, &n, 'O'), 0);
    for (const Instrument& i : book) ASSERT_EQ(write(&w, i), 0) << i.id;
    ASSERT_EQ(rsktriw(con, &w), 0);
    rsktrac(con, &w);
  }

  // Reads the rest of the file from an open handle, byte for byte, and what the instrument
  // variables hold once the reading ended (a run part ends on an instrument past its last that
  // rsktra1 read but did not keep). pause: the time between two instruments, in which a run
  // prices one and the helper reads on (here long enough for it to finish its batch).
  std::vector<ReadBytes> read_bytes(RSKTRA* h, int* rc, std::chrono::microseconds pause = {}) {
    std::vector<ReadBytes> read;
    RSKCLS* type = nullptr;
    while ((*rc = rsktra1(con, h, &type)) == 0) {
      if (pause.count() > 0) std::this_thread::sleep_for(pause);
      read.push_back({type, std::string(area.begin(), area.end()), packed_part(type)});
    }
    read.push_back({nullptr, std::string(area.begin(), area.end()), {}});
    return read;
  }

  std::vector<std::string> ids, issuers;
  std::vector<Instrument> book;
};

// Instruments read ahead are the instruments rsktra1 reads itself, with the same results at the
// end, whatever the size of a batch, and after a rewind in the middle.
TEST_F(PortfolioReadAhead, GivesTheInstrumentsRsktra1Reads) {
  write_book();
  RSKTRA h{};
  open_book(&h);
  int end = 0;
  std::vector<ReadInstrument> expected = read_rest(&h, &end);
  ASSERT_EQ(expected.size(), 5u);
  ASSERT_EQ(end, kPfEnd);
  for (int count : {1, 2, 3, 5, 100}) {
    ASSERT_EQ(rsktra0(con, &h, 0), 0);
    ASSERT_EQ(rsktra_ahead(con, &h, count), 0);
    // A second call while the helper reads changes nothing.
    ASSERT_EQ(rsktra_ahead(con, &h, 1), 0);
    int rc = 0;
    std::vector<ReadInstrument> first = read_rest(&h, &rc, 2);
    // A rewind forgets what was read ahead: the file is read again from its start.
    ASSERT_EQ(rsktra0(con, &h, 0), 0);
    ASSERT_EQ(rsktra_ahead(con, &h, count), 0);
    std::vector<ReadInstrument> read = read_rest(&h, &rc);
    EXPECT_EQ(rc, kPfEnd) << count;
    EXPECT_TRUE(first == std::vector<ReadInstrument>(expected.begin(), expected.begin() + 2))
        << count;
    EXPECT_TRUE(read == expected) << count;
  }
  rsktrac(con, &h);
  EXPECT_EQ(rsktra_ahead(con, &h, 4), 1);  // closed
  EXPECT_EQ(count_message(598, 1777) + count_message(598, 1783), 0);
}

// The instrument variables decoded ahead by the helper are the bytes rsktra1 leaves reading
// the member itself, in the file's order: none lost or given twice at the edge of a batch, none
// overwritten by the helper's next batch before it was taken, types first met in the middle of
// a batch included, with and without a position filter or a run part, and after a rewind.
TEST_F(PortfolioReadAhead, DecodedInstrumentsAreTheBytesRsktra1Leaves) {
  write_mixed_book();
  use_instrument_variables();
  auto read_all = [this](RSKTRA* h, int* rc, std::chrono::microseconds pause = {}) {
    return read_bytes(h, rc, pause);
  };
  NameListNode filter{};
  rskname(con, &filter.name, "Positive", 8);
  enum class Keep { All, Filtered, RunPart };
  for (Keep keep : {Keep::All, Keep::Filtered, Keep::RunPart}) {
    SCOPED_TRACE(static_cast<int>(keep));
    RSKTRA h{};
    open_book(&h);
    if (keep == Keep::Filtered) {
      ASSERT_EQ(rsktraf(con, &h, &filter), 0);
    }
    if (keep == Keep::RunPart) {
      h.run_part = 1;
      h.first = 101;
      h.last = 650;
    }
    int rc = 0;
    std::vector<ReadBytes> expected = read_all(&h, &rc);
    ASSERT_EQ(rc, kPfEnd);
    std::size_t kept = keep == Keep::Filtered
                           ? static_cast<std::size_t>(std::count_if(
                                 book.begin(), book.end(),
                                 [](const Instrument& i) { return i.notional > 0; }))
                       : keep == Keep::RunPart ? 550
                                               : book.size();
    ASSERT_EQ(expected.size(), kept + 1);
    struct Pass {
      int count;
      std::chrono::microseconds pause;
    } passes[] = {{1, {}},   {2, {}},   {3, {}},   {7, {}},    {64, {}},
                  {299, {}}, {300, {}}, {301, {}}, {1024, {}}, {7, std::chrono::microseconds(300)},
                  {64, std::chrono::microseconds(300)}};
    for (const Pass& pass : passes) {
      SCOPED_TRACE(pass.count);
      SCOPED_TRACE(pass.pause.count());
      ASSERT_EQ(rsktra0(con, &h, 0), 0);
      ASSERT_EQ(rsktra_ahead(con, &h, pass.count), 0);
      const std::size_t decoded_before = h.reading->taken_decoded;
      std::vector<ReadBytes> read = read_all(&h, &rc, pass.pause);
      EXPECT_EQ(rc, kPfEnd);
      ASSERT_EQ(read.size(), expected.size());
      for (std::size_t k = 0; k < read.size(); ++k)
        ASSERT_TRUE(read[k] == expected[k]) << "instrument " << k + 1;
      // The helper's decoding is what was compared: it decodes every instrument, those of the
      // first batch too (the information member names the types), and none with a filter or a
      // run part.
      const std::size_t decoded = h.reading->taken_decoded - decoded_before;
      EXPECT_EQ(decoded, keep == Keep::All ? book.size() : 0u);
    }
    rsktrac(con, &h);
  }
}

// The helper decodes from the first batch with plans made from the information member, but
// the first record of each type is still checked here, and its instruments are taken as
// decoded only when the plan decodes as the type stands then: what rsktra1 leaves, the result
// and the messages are those of rsktra1 reading the member itself when a variable of a type
// moved in the instrument variables after reading ahead started, and when a type gained a
// variable since the file was written (its records refused at the first).
TEST_F(PortfolioReadAhead, TheFirstRecordOfATypeIsCheckedAsWithoutAHelper) {
  write_mixed_book();
  use_instrument_variables();
  RSKVAR* notional = find_var(con, "Notional");
  RSKVAR* factor = find_var(con, "EUR_1Y");
  auto move_notional = [&] {
    std::swap(notional->value, factor->value);
    std::swap(notional->instvar_offset, factor->instvar_offset);
  };
  enum class Decoded { All, Some, None };
  struct Case {
    const char* what;
    // Made once both handles are open and reading ahead started.
    std::function<void()> change, undo;
    int rc;
    Decoded decoded;
  } cases[] = {
      {"as written", [] {}, [] {}, kPfEnd, Decoded::All},
      {"a variable moved", move_notional, move_notional, kPfEnd, Decoded::Some},
      // Last: the type keeps the variable.
      {"a type gained a variable",
       [&] {
         ASSERT_EQ(define(con, {.name = "Rating", .kind = kKindInstrument, .role = 201}), 0);
         NameHead rating = text("Rating");
         ASSERT_EQ(rskclsv(con, bond, &rating), 0);
         ASSERT_EQ(rskclbi(con), 0);
       },
       [] {}, 2, Decoded::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct Outcome {
      std::vector<ReadBytes> read;
      int rc = 0;
      std::vector<std::pair<int, int>> messages;
      std::size_t decoded = 0;
    } outcomes[2];
    RSKTRA handles[2] = {};
    for (RSKTRA& h : handles) open_book(&h);
    ASSERT_EQ(rsktra_ahead(con, &handles[1], 64), 0);
    c.change();
    for (int ahead : {1, 0}) {
      platform::clear_message_events();
      // Each reading counts its instruments from the first.
      const double none = 0;
      std::memcpy(sys(kSysInstNumber)->value, &none, 8);
      Outcome& o = outcomes[ahead];
      o.read = read_bytes(&handles[ahead], &o.rc);
      o.messages = testing::message_ids();
      o.decoded = handles[ahead].reading ? handles[ahead].reading->taken_decoded : 0;
      rsktrac(con, &handles[ahead]);
    }
    c.undo();
    EXPECT_EQ(outcomes[0].rc, c.rc);
    EXPECT_EQ(outcomes[1].rc, c.rc);
    ASSERT_EQ(outcomes[1].read.size(), outcomes[0].read.size());
    for (std::size_t k = 0; k < outcomes[0].read.size(); ++k)
      ASSERT_TRUE(outcomes[1].read[k] == outcomes[0].read[k]) << "instrument " << k + 1;
    EXPECT_EQ(outcomes[1].messages, outcomes[0].messages);
    EXPECT_EQ(outcomes[0].decoded, 0u);
    switch (c.decoded) {
      case Decoded::All: EXPECT_EQ(outcomes[1].decoded, book.size()); break;
      case Decoded::Some:
        EXPECT_GT(outcomes[1].decoded, 0u);
        EXPECT_LT(outcomes[1].decoded, book.size());
        break;
      case Decoded::None: EXPECT_EQ(outcomes[1].decoded, 0u); break;
    }
  }
}

// For an instrument the helper decoded, rsktra_written gives the stretches of the instrument
// variables outside which every byte holds its initial value: in order, apart, inside the
// variables and fewer than all of them. None are given for an instrument rsktra1 decoded
// itself (no helper, a filter, a plan it did not accept), at the end, or after a rewind.
TEST_F(PortfolioReadAhead, WrittenSpansHoldEveryByteThatDiffersFromTheInitialValues) {
  write_mixed_book();
  use_instrument_variables();
  RSKVAR* notional = find_var(con, "Notional");
  RSKVAR* factor = find_var(con, "EUR_1Y");
  NameListNode filter{};
  rskname(con, &filter.name, "Positive", 8);
  enum class Given { Always, Sometimes, Never };
  struct Case {
    const char* what;
    int ahead;  // the batch of the helper, or 0 for none
    bool filtered, moved;
    Given given;
  } cases[] = {
      {"read ahead", 64, false, false, Given::Always},
      {"read ahead one at a time", 1, false, false, Given::Always},
      {"a variable moved after reading ahead started", 64, false, true, Given::Sometimes},
      {"read by rsktra1 itself", 0, false, false, Given::Never},
      {"with a filter", 64, true, false, Given::Never},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RSKTRA h{};
    open_book(&h);
    if (c.filtered) {
      ASSERT_EQ(rsktraf(con, &h, &filter), 0);
    }
    if (c.ahead) {
      ASSERT_EQ(rsktra_ahead(con, &h, c.ahead), 0);
    }
    if (c.moved) std::swap(notional->value, factor->value);
    RSKCLS* type = nullptr;
    std::size_t given = 0, read = 0;
    int count = -1;
    while (rsktra1(con, &h, &type) == 0) {
      ++read;
      const InstrumentSpan* spans = rsktra_written(&h, &count);
      if (!spans) {
        EXPECT_EQ(count, 0);
        continue;
      }
      ++given;
      std::vector<bool> inside(area.size());
      std::int32_t end = -1, bytes = 0;
      for (int i = 0; i < count; ++i) {
        EXPECT_GT(spans[i].at, end) << "instrument " << read;
        end = spans[i].at + spans[i].size;
        ASSERT_LE(static_cast<std::size_t>(end), area.size());
        bytes += spans[i].size;
        for (std::int32_t k = spans[i].at; k < end; ++k) inside[static_cast<std::size_t>(k)] = true;
      }
      EXPECT_LT(static_cast<std::size_t>(bytes), area.size());
      for (std::size_t k = 0; k < area.size(); ++k) {
        if (!inside[k]) {
          ASSERT_EQ(area[k], initial[k]) << "instrument " << read << ", byte " << k;
        }
      }
    }
    EXPECT_EQ(rsktra_written(&h, &count), nullptr);
    EXPECT_EQ(count, 0);
    switch (c.given) {
      case Given::Always: EXPECT_EQ(given, read); break;
      case Given::Sometimes:
        EXPECT_GT(given, 0u);
        EXPECT_LT(given, read);
        break;
      case Given::Never: EXPECT_EQ(given, 0u); break;
    }
    if (c.moved) std::swap(notional->value, factor->value);
    if (c.ahead) {
      // After a rewind nothing is read yet.
      ASSERT_EQ(rsktra0(con, &h, 0), 0);
      ASSERT_EQ(rsktra_ahead(con, &h, c.ahead), 0);
      EXPECT_EQ(rsktra_written(&h, &count), nullptr);
    }
    rsktrac(con, &h);
  }
}

// A block of the member whose bytes changed is refused at the instrument where it is met, with
// the same messages, whether the instruments are read ahead or not; and closing a handle with
// a helper still reading waits for it.
TEST_F(PortfolioReadAhead, ADamagedBlockIsRefusedAtTheSameInstrument) {
  RSKTRA w{};
  write_numbered(&w, 600);
  ASSERT_EQ(rsktriw(con, &w), 0);
  rsktrac(con, &w);
  fs::path data = root / "out" / member("book");
  std::string bytes;
  {
    std::ifstream in(data, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(bytes.size(), 3u << 16);
  bytes[(2u << 16) + 100] ^= 0x10;  // in the third block
  std::ofstream(data, std::ios::binary | std::ios::trunc) << bytes;
  struct Outcome {
    std::size_t read;
    int rc;
    std::vector<std::pair<int, int>> messages;
  } outcomes[2];
  for (int ahead : {0, 1}) {
    RSKTRA h{};
    open_book(&h);
    platform::clear_message_events();
    if (ahead) {
      ASSERT_EQ(rsktra_ahead(con, &h, 7), 0);
    }
    int rc = 0;
    outcomes[ahead].read = read_rest(&h, &rc).size();
    outcomes[ahead].rc = rc;
    outcomes[ahead].messages = testing::message_ids();
    rsktrac(con, &h);
  }
  EXPECT_GT(outcomes[0].read, 0u);
  EXPECT_LT(outcomes[0].read, 600u);
  EXPECT_EQ(outcomes[0].rc, 2);
  EXPECT_FALSE(outcomes[0].messages.empty());
  EXPECT_EQ(outcomes[1].read, outcomes[0].read);
  EXPECT_EQ(outcomes[1].rc, outcomes[0].rc);
  EXPECT_EQ(outcomes[1].messages, outcomes[0].messages);

  // Closed while the helper reads the next batch.
  std::string whole = bytes;
  whole[(2u << 16) + 100] ^= 0x10;
  std::ofstream(data, std::ios::binary | std::ios::trunc) << whole;
  RSKTRA h{};
  open_book(&h);
  ASSERT_EQ(rsktra_ahead(con, &h, 50), 0);
  int rc = 0;
  EXPECT_EQ(read_rest(&h, &rc, 60).size(), 60u);
  rsktrac(con, &h);
  EXPECT_EQ(h.open, 0);
}

TEST_F(PortfolioAccess, NullAndClosedHandlesAreInternalErrors) {
  RSKTRA h{};
  RSKCLS* type = nullptr;
  EXPECT_EQ(rsktra1(con, nullptr, &type), 1);
  h.file = static_cast<RSKTDF*>(entry->record);
  EXPECT_EQ(rsktra1(con, &h, &type), 1);
  NameListNode filter{};
  rskname(con, &filter.name, "Positive", 8);
  EXPECT_EQ(rsktraf(con, &h, &filter), 1);
  EXPECT_EQ(rsktraf(con, &h, nullptr), 0);
  rsktrac(con, nullptr);
  EXPECT_EQ(exec.internal_errors, 4);
  NameHead missing = text("Nothing");
  EXPECT_EQ(rsktrao(con, &h, &missing, 'I'), 1);
  EXPECT_EQ(rsktrao(con, &h, &missing, 'X'), 99);
}

// A member that cannot be put back at its first byte is not read from where it stands: the
// step that asked for it fails with 598/9753.
TEST_F(PortfolioAccess, AMemberThatCannotGoBackToItsStartIsNotRead) {
  enum Step { kOpen, kReadInfo, kRewindData, kRewindInfo };
  struct Case {
    const char* what;
    Step step;
    int rc;
  };
  const Case cases[] = {{"opening for input", kOpen, 2},
                        {"reading the information member", kReadInfo, 1},
                        {"rewinding the data member", kRewindData, 2},
                        {"rewinding the information member", kRewindInfo, 2}};
  write_book();
  for (const Case& c : cases) {
    RSKTRA h{};
    NameHead n = text("Book");
    if (c.step != kOpen) open_book(&h);
    platform::clear_message_events();
    platform::library::fail_next(platform::library::Fault::Position);
    int rc = c.step == kOpen       ? rsktrao(con, &h, &n, 'I')
             : c.step == kReadInfo ? rsktrir(con, &h, 0)
                                   : rsktra0(con, &h, c.step == kRewindData ? 0 : 1);
    platform::library::clear_faults();
    EXPECT_EQ(rc, c.rc) << c.what;
    EXPECT_EQ(count_message(598, 9753), 1) << c.what;
    if (h.open) rsktrac(con, &h);
  }
}

TEST_F(PortfolioAccess, DeletionRemovesOrMovesTheMembers) {
  write_book();
  // In the current environment's output directory: removed.
  EXPECT_EQ(rsktrad(con, entry), 0);
  EXPECT_TRUE(member_files(root / "out").empty());
  NameHead n = text("Book");
  EXPECT_EQ(rsktdf(con, &n), nullptr);

  // In the object's own directory: moved to the garbage directory.
  std::string own = (root / "own").string();
  NameHead name = text("Other"), path = text(own.c_str());
  RSKOBJF* other = nullptr;
  ASSERT_EQ(rsktdfd(con, &other, &name, nullptr, nullptr, &path, nullptr), 0);
  RSKTRA h{};
  h.full = 1;
  ASSERT_EQ(rsktrao(con, &h, &name, 'O'), 0);
  ASSERT_EQ(write(&h, kBook[0]), 0);
  ASSERT_EQ(rsktriw(con, &h), 0);
  rsktrac(con, &h);
  EXPECT_EQ(member_files(own), (std::vector<std::string>{member("other"), member("otherinfo")}));
  EXPECT_EQ(rsktrad(con, other), 0);
  EXPECT_TRUE(member_files(own).empty());
  fs::path bin(std::string(con->work_directory_path.text, con->work_directory_path.length));
  EXPECT_EQ(member_files(bin), (std::vector<std::string>{member("other"), member("otherinfo")}));
  EXPECT_EQ(count_message(598, 3600), 0);
}

TEST_F(PortfolioAccess, PrintedListing) {
  write_book();
  RSKTRA h{};
  open_book(&h);
  std::string listing = testing::capture_listing([&] {
    rsktrip(con, &h);
    RSKCLS* type = nullptr;
    while (rsktra1(con, &h, &type) == 0) rsktrap(con, &h, type);
  });
  rsktrac(con, &h);
  testing::compare_golden("portfolio_listing.lst", listing, "run");
}

TEST_F(PortfolioAccess, PrintingTheObjectReadsItsMembers) {
  write_book();
  rskmemf(con);
  auto* file = static_cast<RSKTDF*>(entry->record);
  std::string listing = testing::capture_listing([&] { EXPECT_EQ(rsktdfp(con, file, nullptr, 2, 2), 0); });
  EXPECT_NE(listing.find("Instruments of portfolio file Book"), std::string::npos);
  EXPECT_NE(listing.find("Instrument 2\n"), std::string::npos);
  EXPECT_EQ(listing.find("Instrument 3\n"), std::string::npos);
  EXPECT_NE(listing.find("The first 2 of 5 instruments"), std::string::npos);
  listing = testing::capture_listing([&] { EXPECT_EQ(rsktdfp(con, file, nullptr, 1, 0), 0); });
  EXPECT_NE(listing.find("Levels of Issuer"), std::string::npos);
  // Without its members the object cannot be printed beyond its description.
  fs::remove(root / "out" / member("bookinfo"));
  EXPECT_EQ(rsktdfp(con, file, nullptr, 3, 10), 1);
  EXPECT_EQ(count_message(598, 1751), 1);
}

}  // namespace
}  // namespace qor
