// The working memory of a run: instrument-type layout and checksum, buffer layouts, the
// thread control vector, the pricing results vector and the memory report.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/instrument_types.h"
#include "engine/rskvar.h"
#include "host/generic.h"
#include "host/log.h"
#include "host/module.h"
#include "host/options.h"
#include "platform/kernel/log_sink.h"
#include "working/working_memory.h"
#include "tests/unit/engine/engine_context.h"

namespace qor {
namespace {

// A run context with an execution block whose working memory is started.
class WorkingMemory : public ::testing::Test {
 protected:
  // exec has to be attached before rskmem0, which stores the pools it creates in con->exec.
  void SetUp() override {
    con->exec = &exec;
    ASSERT_EQ(rskmem0(con), 0);
  }
  // exec is declared after ctx and so is destroyed before it. Detaching it here keeps the context
  // from holding a pointer to a dead block. Some tests reach this point with the pools already
  // released or never obtained, so rskmemf has to accept a second call.
  void TearDown() override {
    rskmemf(con);
    con->exec = nullptr;
  }
  testing::EngineContext ctx;
  RSKCON* con = ctx.con;
  RSKEXEC exec{};
};

// A variable of the given name, storage type and length.
struct Variable {
  // node.var points into the same object, so a copied or moved Variable would still refer to the
  // original's var. Keep these as named locals and pass them by address.
  RSKVAR var{};
  VariableListNode node{};
  Variable(RSKCON* con, const char* name, int storage, int length, int role = 0, int kind = 3) {
    rskname(con, &var.name, name, static_cast<int>(std::strlen(name)));
    var.storage_type = RSKSTYPE{storage, 0};
    var.storage_size = length;
    var.role = role;
    var.kind = kind;
    node.var = &var;
  }
};

// An instrument type whose member list is the given variables.
RSKCLS make_type(std::vector<Variable*> vars, bool quadratic = false, bool cash_flows = false) {
  // The list is threaded through the callers' own nodes, so the variables must outlive the type,
  // and putting one in a second type relinks the first type's list as well.
  RSKCLS type{};
  for (std::size_t i = 0; i < vars.size(); ++i) {
    vars[i]->node.next = i + 1 < vars.size() ? &vars[i + 1]->node : nullptr;
  }
  type.members_head = vars.empty() ? nullptr : &vars.front()->node;
  type.quadratic = quadratic;
  type.cash_flows = cash_flows;
  return type;
}

TEST(TypeLayoutChecksum, NameHashAndSingleDoubleVariable) {
  EXPECT_EQ(variable_name_hash("abc", 3), 1165549195u);
  // Case is kept and only the first 32 characters count.
  EXPECT_NE(variable_name_hash("ABC", 3), variable_name_hash("abc", 3));
  // Both calls read the same buffer and differ only in the length given, 40 against 32, so equal
  // hashes show that the tail is ignored.
  std::string long_name(40, 'x');
  EXPECT_EQ(variable_name_hash(long_name.data(), 40), variable_name_hash(long_name.data(), 32));

  testing::EngineContext ctx;
  Variable abc(ctx.con, "abc", kStoreDouble, 8);
  RSKCLS type = make_type({&abc});
  TypeLayout layout{};
  ASSERT_EQ(get_class_size(ctx.con, &type, &layout), 0);
  EXPECT_EQ(layout.size, 8);
  // One step from zero: the name hash plus the variable's end offset, 1165549195 + 8, modulo
  // 1664407 leaves 464303.
  EXPECT_EQ(layout.checksum, 464303u);
}

// Each flag that is set folds its constant in as h * 1289 + constant, modulo 1664407, in the order
// quadratic, cash flows, third. A clear flag takes no step at all: quadratic alone stays 1013
// instead of being multiplied on. All three give 1013, then 1306776, then 55401.
TEST(TypeLayoutChecksum, EmptyTypeCarriesOnlyTheFlagConstants) {
  testing::EngineContext ctx;
  struct Case {
    bool quadratic, cash_flows, third;
    std::uint32_t checksum;
  } cases[] = {
      {false, false, false, 0},
      {true, false, false, 1013},
      {false, true, false, 1019},
      {false, false, true, 1021},
      {true, true, true, ((1013u * 1289 + 1019) % 1664407 * 1289 + 1021) % 1664407},
  };
  for (const auto& c : cases) {
    RSKCLS type = make_type({}, c.quadratic, c.cash_flows);
    TypeLayout layout{};
    // The third flag is an input carried in the layout, not in the type, so it must be set before
    // the call and get_class_size must not clear it first.
    layout.third_flag = c.third;
    ASSERT_EQ(get_class_size(ctx.con, &type, &layout), 0);
    EXPECT_EQ(layout.size, 0);
    EXPECT_EQ(layout.checksum, c.checksum) << c.quadratic << c.cash_flows << c.third;
  }
}

TEST(TypeLayoutChecksum, RoomlessVariablesAlignButAddNothing) {
  testing::EngineContext ctx;
  // A SHORT aligns to 2, everything else to 4; a reference and an output variable take no room
  // but still align the running offset.
  Variable a(ctx.con, "a", kStoreChar, 3);
  Variable s(ctx.con, "s", kStoreShort, 2);
  Variable out(ctx.con, "out", kStoreDouble, 8, kRoleComputed);
  Variable ref(ctx.con, "ref", kStoreDouble, 8, 0, kKindReference);
  Variable d(ctx.con, "d", kStoreDouble, 8);
  RSKCLS type = make_type({&a, &s, &out, &ref, &d});
  TypeLayout layout{};
  ASSERT_EQ(get_class_size(ctx.con, &type, &layout), 0);
  // a: 0..3, s: 4..6, out aligns to 8, d: 8..16.
  EXPECT_EQ(layout.size, 16);
  // Rebuilds the checksum by hand: each variable that takes room adds its name hash plus the
  // offset where it ends (3, 6 and 16). The output and the reference take no step, so they show
  // only through the alignment they cause.
  std::uint32_t h = 0;
  h = layout_checksum_step(h, variable_name_hash("a", 1) + 3);
  h = layout_checksum_step(h, variable_name_hash("s", 1) + 6);
  h = layout_checksum_step(h, variable_name_hash("d", 1) + 16);
  EXPECT_EQ(layout.checksum, h);
  // Renaming or reordering a variable changes the checksum.
  Variable d2(ctx.con, "D", kStoreDouble, 8);
  // This relinks the shared nodes, so type's list now ends in d2 too. Its layout was taken
  // beforehand and is not affected.
  RSKCLS renamed = make_type({&a, &s, &out, &ref, &d2});
  TypeLayout other{};
  ASSERT_EQ(get_class_size(ctx.con, &renamed, &other), 0);
  EXPECT_NE(other.checksum, layout.checksum);
}

// With 3 factors the sections follow each other without gaps: 3 doubles of centres (124 to 148),
// one double of base, 3 first-order terms (156 to 180), then 6 second-order terms, one for each
// unordered pair of factors including a factor with itself (3 * 4 / 2), and 3 doubles of work
// space.
TEST(BufferLayouts, DeltaGammaAndCashFlowOffsets) {
  DeltaGammaLayout d = delta_gamma_layout(3);
  EXPECT_EQ(d.entries, 4);
  EXPECT_EQ(d.centres, 124);
  EXPECT_EQ(d.base, 148);
  EXPECT_EQ(d.first, 156);
  EXPECT_EQ(d.second, 180);
  EXPECT_EQ(d.work, 180 + 8 * 6);
  EXPECT_EQ(d.size, 180 + 8 * 6 + 24);
  // The dates start at 4 + 3n rounded up to a multiple of 4: 7 becomes 8 for one entry, 13 becomes
  // 16 for three, and 16 stays 16 for four.
  struct Case {
    int n;
    std::int64_t dates;
  } cases[] = {{0, 4}, {1, 8}, {2, 12}, {3, 16}, {4, 16}, {5, 20}};
  for (const auto& c : cases) {
    CashFlowLayout f = cash_flow_layout(c.n);
    EXPECT_EQ(f.dates, c.dates) << c.n;
    EXPECT_GE(f.dates, 4 + 3 * c.n) << c.n;
    EXPECT_EQ(f.amounts, f.dates + 8 * c.n);
    EXPECT_EQ(f.size, f.amounts + 12 * c.n);
  }
}

TEST_F(WorkingMemory, StartingAgainReplacesThePools) {
  QORPOOL* first = exec.host_pool;
  ASSERT_NE(first, nullptr);
  ASSERT_NE(exec.kernel_pool, nullptr);
  EXPECT_EQ(con->project_pool, first);
  void* block = working_allocate(con, 64);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(exec.working_memory, 64u);
  exec.priced_states = 7;
  // Starts again with no rskmemf in between, as a second run on the same block would. The counters
  // must return to zero and project_pool, which shares the host pool, must follow the new one.
  ASSERT_EQ(rskmem0(con), 0);
  EXPECT_EQ(exec.working_memory, 0u);
  EXPECT_EQ(exec.priced_states, 0);
  EXPECT_EQ(con->project_pool, exec.host_pool);
  EXPECT_NE(exec.main_block, nullptr);
  rskmemf(con);
  EXPECT_EQ(exec.host_pool, nullptr);
  EXPECT_EQ(exec.kernel_pool, nullptr);
  EXPECT_EQ(con->project_pool, nullptr);
  EXPECT_EQ(working_allocate(con, 8), nullptr);
}

// Each run starts its working memory here, so each shows its own first ten internal errors.
TEST_F(WorkingMemory, StartingARunShowsItsOwnFirstInternalErrors) {
  // Twelve faults are numbered 0 to 11, so the tenth and last one shown is "fault 9". The second
  // pass would find no fault in its log if rskmem0 left the count where the first pass ended.
  for (int run_number = 1; run_number <= 2; ++run_number) {
    SCOPED_TRACE(run_number);
    const std::string log = testing::capture_log([&] {
      ASSERT_EQ(rskmem0(con), 0);
      for (int i = 0; i < 12; ++i) xebug("fault %d", i);
    });
    EXPECT_NE(log.find("fault 9"), std::string::npos) << log;
    EXPECT_EQ(log.find("fault 10"), std::string::npos) << log;
  }
}

// A positive maxthreads caps the processors (8 and 2 give 2), zero or a negative value sets no
// cap, and there is at least one worker even with no processors. The main block comes first with
// ordinal -1; the workers follow it, the last one's ordinal equal to their number.
TEST_F(WorkingMemory, ThreadControlVectorHasOneBlockMoreThanTheWorkers) {
  struct Case {
    int papc, maxthreads, workers;
  } cases[] = {{4, 0, 4}, {4, -3, 4}, {0, 0, 1}, {0, 5, 1}, {8, 2, 2}, {3, 3, 3}};
  for (const auto& c : cases) {
    con->processors = c.papc;
    con->options->records[1].maxthreads = c.maxthreads;
    ASSERT_EQ(allocate_threads(con), 0);
    EXPECT_EQ(exec.worker_count, c.workers) << c.papc << " " << c.maxthreads;
    EXPECT_EQ(exec.worker_blocks, exec.main_block + 1);
    EXPECT_EQ(exec.main_block[0].ordinal, -1);
    EXPECT_EQ(exec.main_block[0].slice_states, 1);
    EXPECT_EQ(exec.worker_blocks[c.workers - 1].ordinal, c.workers);
  }
}

TEST_F(WorkingMemory, DeltaGammaBufferGrowsOnlyWhenLarger) {
  RSKVAR quad{};
  ASSERT_EQ(rskmedg(con, &quad, 5, 0), 0);
  void* current = quad.value;
  ASSERT_NE(current, nullptr);
  EXPECT_NE(quad.copy, nullptr);
  EXPECT_NE(exec.work_vector, nullptr);
  // A smaller request keeps the buffer: dg_factors drops to 3 while dg_allocated still gives the
  // size for 5. Only the request for 9 replaces it, after which a pointer taken from quad.value
  // earlier is stale.
  ASSERT_EQ(rskmedg(con, &quad, 3, 1), 0);
  EXPECT_EQ(quad.value, current);
  EXPECT_EQ(exec.dg_factors, 3);
  EXPECT_EQ(exec.dg_allocated, delta_gamma_layout(5).size);
  ASSERT_EQ(rskmedg(con, &quad, 9, 1), 0);
  EXPECT_NE(quad.value, current);
  EXPECT_EQ(exec.dg_allocated, delta_gamma_layout(9).size);
  EXPECT_GT(exec.memory[kMemInstrumentBuffers], 0);
}

// Section offsets depend on the capacity: from 2 to 5 entries the dates move from 12 to 20 and the
// amounts from 28 to 60. Growing in mode 2 therefore has to move each section separately, since
// one flat copy would misplace them. The doubles can start off an 8-byte boundary, hence memcpy
// instead of a cast.
TEST_F(WorkingMemory, CashFlowBufferCarriesEntriesWhileReading) {
  RSKVAR cash{};
  ASSERT_EQ(rskmecf(con, &cash, 2, 0), 0);
  auto* buffer = static_cast<unsigned char*>(cash.value);
  CashFlowLayout two = cash_flow_layout(2);
  std::int32_t count = 2;
  std::memcpy(buffer, &count, 4);
  std::memcpy(buffer + two.currencies, "USDEUR", 6);
  double dates[2] = {100, 200}, amounts[2] = {1.5, -2.5};
  std::memcpy(buffer + two.dates, dates, sizeof dates);
  std::memcpy(buffer + two.amounts, amounts, sizeof amounts);
  ASSERT_EQ(rskmecf(con, &cash, 5, 2), 0);
  auto* grown = static_cast<unsigned char*>(cash.value);
  ASSERT_NE(grown, buffer);
  CashFlowLayout five = cash_flow_layout(5);
  std::int32_t kept = 0;
  std::memcpy(&kept, grown, 4);
  EXPECT_EQ(kept, 2);
  EXPECT_EQ(std::memcmp(grown + five.currencies, "USDEUR", 6), 0);
  double d[2], a[2];
  std::memcpy(d, grown + five.dates, sizeof d);
  std::memcpy(a, grown + five.amounts, sizeof a);
  EXPECT_EQ(d[1], 200);
  EXPECT_EQ(a[1], -2.5);
  // Mode 1 replaces without keeping anything.
  ASSERT_EQ(rskmecf(con, &cash, 6, 1), 0);
  std::memcpy(&kept, cash.value, 4);
  EXPECT_EQ(kept, 0);
}

TEST_F(WorkingMemory, PricingRecordHoldsTheRequestedSlots) {
  exec.priced_states = 3;
  ASSERT_EQ(rskmem3(con), 0);
  EXPECT_EQ(exec.record_doubles, 1);
  EXPECT_EQ(exec.record_size, 8);
  EXPECT_EQ(exec.post_flags[0], nullptr);
  EXPECT_EQ(exec.slots_head, nullptr);
  // Two records come before the first priced state, here 2 * 8 = 16 bytes.
  EXPECT_EQ(exec.first_state_value, reinterpret_cast<double*>(exec.results + 16));

  ASSERT_EQ(rskmem0(con), 0);
  // Set after rskmem0, which puts priced_states back to zero.
  exec.priced_states = 2;
  exec.exposure = 1;
  exec.macaulay = 1;
  exec.bucket_mode = 3;
  Variable out(con, "Spread", kStoreDouble, 16, kRoleComputed);
  out.var.needed = 1;
  out.var.post_flags[0] = 1;
  out.var.post_flags[2] = 1;
  con->lists.instruments = VariableList{&out.node, &out.node, 1};
  ASSERT_EQ(rskmem3(con), 0);
  // The list points at a local node, so it is emptied once the record has been laid out.
  con->lists.instruments = VariableList{};
  // _Value_, Exposure, two Macaulay measures, two buckets, two doubles of the output.
  EXPECT_EQ(exec.record_doubles, 8);
  EXPECT_EQ(exec.slot_count, 6);
  auto* values = reinterpret_cast<double*>(exec.results);
  // Four records of 8 doubles: the two leading ones and one for each of the 2 priced states.
  for (int i = 0; i < 8 * 4; ++i) EXPECT_EQ(values[i], 0.0);
  EXPECT_EQ(exec.first_state_record, values + 16);
  EXPECT_EQ(exec.first_state_value, values + 17);
  std::vector<RSKVAR*> owners;
  for (ResultSlotNode* n = exec.slots_head; n; n = n->next) owners.push_back(n->owner);
  // _Value_ and Exposure have no slot node, which leaves 6 slots for 8 doubles. Slots 0 to 3 have
  // no owner; 4 and 5 are the two doubles of Spread (16 bytes), and both take its post flags.
  EXPECT_EQ(owners, (std::vector<RSKVAR*>{nullptr, nullptr, nullptr, nullptr, &out.var, &out.var}));
  ASSERT_NE(exec.post_flags[4], nullptr);
  EXPECT_EQ(exec.post_flags[0][3], 0);
  EXPECT_EQ(exec.post_flags[0][4], 1);
  EXPECT_EQ(exec.post_flags[2][5], 1);
  EXPECT_EQ(exec.post_flags[1][5], 0);
}

// From 1024 bytes up the size is rounded to the nearest kilobyte, so 1535 gives 1 and 1536 gives
// 2. Anything smaller is not rounded up but goes out under another number, and zero prints
// nothing.
TEST(MemoryReport, KilobytesAreRounded) {
  struct Case {
    std::int64_t bytes;
    int number;
    const char* kb;
  } cases[] = {{0, 0, ""},        {1, 4152, ""},     {1023, 4152, ""},       {1024, 4102, "1"},
               {1535, 4102, "1"}, {1536, 4102, "2"}, {1048576, 4102, "1024"}};
  for (const auto& c : cases) {
    platform::clear_message_events();
    print_mem(4102, c.bytes);
    const auto& events = platform::message_events();
    if (c.number == 0) {
      EXPECT_TRUE(events.empty()) << c.bytes;
      continue;
    }
    ASSERT_EQ(events.size(), 1u) << c.bytes;
    EXPECT_EQ(events[0].number, c.number);
    if (*c.kb) {
      ASSERT_EQ(events[0].args.size(), 1u);
      EXPECT_EQ(events[0].args[0], c.kb);
    }
  }
}

TEST_F(WorkingMemory, ReportListsNonzeroCountersAndTheTotal) {
  std::memset(exec.memory, 0, sizeof exec.memory);
  exec.memory[kMemInstrumentBuffers] = 2048;
  exec.memory[kMemPricing] = 100;
  int notes = 0;
  ASSERT_EQ(xoptbgt("NOTES", &notes), 0);
  // The report is made of notes, so the option is forced on and put back at the end. The checks in
  // between are EXPECTs, so a failing one still reaches the restore.
  ASSERT_EQ(xoptbst("NOTES", 1), 0);
  platform::clear_message_events();
  rskmemp(con, 4999, 1, 2);
  EXPECT_TRUE(platform::message_events().empty());
  rskmemp(con, 4100, 1, 2);
  std::vector<int> numbers;
  for (const auto& e : platform::message_events()) numbers.push_back(e.number);
  if (!generic_output()) {
    EXPECT_EQ(numbers, (std::vector<int>{4100, 4102, 4160, 4113}));
    // The total is taken from the bytes, 2048 + 100 = 2148, and rounds to 2 kilobytes.
    EXPECT_EQ(platform::message_events().back().args[0], "2");
  } else {
    EXPECT_TRUE(numbers.empty());
  }
  EXPECT_EQ(xoptbst("NOTES", notes), 0);
}

// A thread kernel whose pool service has no room.
ProjectPoolObject* no_pool(QXKERNEL*, void*, int, const char*) { return nullptr; }

TEST_F(WorkingMemory, MissingKernelPoolStopsTheRun) {
  // Only entry 6 is filled, so a start that called any other routine of this kernel would jump
  // through a null pointer.
  void* routines[8] = {};
  routines[6] = reinterpret_cast<void*>(&no_pool);
  QXKERNEL kernel{routines, nullptr, nullptr};
  QXKERNEL* saved = Exported_QXHandle;
  Exported_QXHandle = &kernel;
  platform::clear_message_events();
  EXPECT_EQ(rskmem0(con), 1);
  // The handle is global, so it is restored before any check that could leave the test early.
  Exported_QXHandle = saved;
  EXPECT_EQ(testing::count_message(598, 2795), 1);
  EXPECT_EQ(exec.host_pool, nullptr);
  EXPECT_EQ(con->project_pool, nullptr);
}


TEST_F(WorkingMemory, InstrumentTypesAreNumberedAndTheBufferFitsTheLargest) {
  Variable a(con, "a", kStoreDouble, 8), b(con, "b", kStoreChar, 20), c(con, "c", kStoreDouble, 8);
  RSKCLS small = make_type({&a});
  RSKCLS large = make_type({&b, &c});
  small.next = &large;
  con->instrument_block->types_head = &small;
  exec.instrument_timing = 1;
  ASSERT_EQ(allocate_trans(con), 0);
  // The types are locals, so the context lets go of them before the checks.
  con->instrument_block->types_head = nullptr;
  EXPECT_EQ(exec.type_count, 2);
  EXPECT_EQ(exec.type_layouts[0].number, 0);
  EXPECT_EQ(exec.type_layouts[0].size, 8);
  EXPECT_EQ(exec.type_layouts[1].number, 1);
  // b takes 0 to 20 and c follows at once, since a double aligns to 4 here: 28 bytes, not 32. The
  // shared buffer takes this larger size.
  EXPECT_EQ(exec.type_layouts[1].size, 28);
  EXPECT_EQ(exec.instruments_size, 28);
  ASSERT_NE(exec.instruments, nullptr);
  ASSERT_NE(exec.timings, nullptr);
  EXPECT_EQ(exec.timings[1].type, &large);
}

}  // namespace
}  // namespace qor
