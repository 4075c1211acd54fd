// The analyses of a run: the result-cell head and the offsets of the analyses' parts and the
// base-case output-variable slots, building the structures from the project's list, the
// output kinds each analysis kind enables, the dispatch of kinds not built yet, and the
// market-state buffer with its size checks.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/rskvar.h"
#include "run/driver/phase_dispatch.h"
#include "working/processing_structure.h"
#include "records/run_options.h"
#include "tests/unit/run/analysis_run_context.h"

namespace qor {
namespace {

using testing::AnalysisRun;
using testing::count_message;

// The head is two four-byte fields at 0 and 4, then ten eight-byte fields from 8 to 80. The last
// one ends at 80 + 8 = 88, so the struct has no padding at its end.
TEST(ResultCellLayout, HeadFieldsSitAtTheirOffsets) {
  struct Case {
    const char* field;
    std::size_t offset, expected;
  } cases[] = {
      {"instruments", offsetof(ResultCellHead, instruments), 0},
      {"missing", offsetof(ResultCellHead, missing), 4},
      {"value total", offsetof(ResultCellHead, value_total), 8},
      {"exposure total", offsetof(ResultCellHead, exposure_total), 16},
      {"positive exposure", offsetof(ResultCellHead, positive_exposure_total), 24},
      {"mitigation deduction", offsetof(ResultCellHead, mitigation_deduction), 32},
      {"positive value", offsetof(ResultCellHead, positive_value_total), 40},
      {"negative value", offsetof(ResultCellHead, negative_value_total), 48},
      {"minimum", offsetof(ResultCellHead, minimum_value), 56},
      {"maximum", offsetof(ResultCellHead, maximum_value), 64},
      {"value sum", offsetof(ResultCellHead, value_sum), 72},
      {"sum of squares", offsetof(ResultCellHead, value_sum_of_squares), 80},
  };
  for (const auto& c : cases) EXPECT_EQ(c.offset, c.expected) << c.field;
  // The struct size and the constant are checked apart because layouts start their first part at
  // the constant. A field added to the struct alone would overlap that part.
  EXPECT_EQ(sizeof(ResultCellHead), 88u);
  EXPECT_EQ(kCellHeadSize, 88);
}

// A layout routine that gives each structure the part size stored in its label field, and
// fails the structure whose size is negative.
int sized_part(RSKCON*, AnalysisProcessing* aps) {
  // Returns before area_size is set, so a failed structure keeps the size zero it was created with
  // and takes no room in the cell.
  if (aps->label_message < 0) return 1;
  aps->area_size = aps->label_message;
  return 0;
}

// Follows one cell from the head through the parts to the slots. A part starts at the end of the
// one before, rounded up to a multiple of four: 216 + 5 = 221 gives 224, and 224 + 24 = 248 needs
// no rounding. The failing part and the empty one leave the offset at 248, so three parts share
// it.
TEST_F(AnalysisRun, PartsAndSlotsFollowTheHeadAtMultiplesOfFour) {
  AnalysisRunLayout* l = analysis_layout(con);
  ASSERT_NE(l, nullptr);
  // Parts of 5, 24, a failing one, 0 and 3 bytes after a head with two statistics blocks.
  int sizes[] = {5, 24, -1, 0, 3};
  // Sized once and never grown, because the next pointers and the layout's head and tail point
  // into the vector's storage.
  std::vector<AnalysisProcessing> aps(5);
  for (int i = 0; i < 5; ++i) {
    aps[i].label_message = sizes[i];
    aps[i].next = i + 1 < 5 ? &aps[i + 1] : nullptr;
  }
  l->head = &aps[0];
  l->tail = &aps[4];
  l->count = 5;
  l->cell_size = kCellHeadSize + 2 * kStatisticBlockSize;  // 216
  // The result 1 reports the failing third part, but the two parts after it are still laid out, as
  // their offsets and failed marks show.
  EXPECT_EQ(lay_out_parts(con, &sized_part), 1);
  struct Expect {
    int offset, failed;
  } expected[] = {{216, 0}, {224, 0}, {248, 1}, {248, 0}, {248, 0}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(aps[i].area_offset, expected[i].offset) << i;
    EXPECT_EQ(aps[i].failed, expected[i].failed) << i;
  }
  EXPECT_EQ(l->failed_layouts, 1);
  EXPECT_EQ(l->cell_size, 252);  // 248 + 3, rounded up

  // Slots continue from the cell_size that lay_out_parts left, so the order of the two calls
  // matters. Each slot takes eight bytes: 252, 260, 268, and the cell then ends at 276. Like the
  // parts, slots are aligned to four bytes, not eight.
  BaseOutputVariable slots[3] = {};
  slots[0].next = &slots[1];
  slots[1].next = &slots[2];
  l->outvars_head = &slots[0];
  lay_out_slots(l);
  EXPECT_EQ(slots[0].slot_offset, 252);
  EXPECT_EQ(slots[1].slot_offset, 260);
  EXPECT_EQ(slots[2].slot_offset, 268);
  EXPECT_EQ(l->cell_size, 276);
}

// An undefined name makes rskruna return 1 and issue one message, yet the analyses on both sides
// of it are built. The skipped name uses up no number, so MTM2 is 2 and not 3.
TEST_F(AnalysisRun, StructuresFollowTheProjectListAndSkipUndefinedNames) {
  define("MTM", 1);
  name_in_project("NOSUCH");
  define("MTM2", 1);
  EXPECT_EQ(rskruna(con, &project), 1);
  EXPECT_EQ(count_message(598, 1305), 1);
  AnalysisRunLayout* l = layout();
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->count, 2);
  EXPECT_EQ(l->head->number, 1);
  EXPECT_EQ(l->head->next->number, 2);
  EXPECT_EQ(l->tail, l->head->next);
  EXPECT_EQ(l->head->next->next, nullptr);
  EXPECT_EQ(std::string(l->tail->analysis->name.text, l->tail->analysis->name.length), "MTM2");
  EXPECT_EQ(l->tail->project, &project);
  // Four is the length of MTM2. The six letters of NOSUCH do not count, since no structure was
  // built for it.
  EXPECT_EQ(l->widest_analysis_name, 4);
  EXPECT_EQ(exec.analysis_count, 2);
  // The output is already requested here, before rskrun0 has run.
  EXPECT_TRUE(descriptor(kOutSummary)->requested);
}

// A mark-to-market analysis adds a part of size zero at offset 88, so the first slot also starts
// at 88 and the cell grows by eight bytes for each output variable.
TEST_F(AnalysisRun, AProjectOfMarkToMarketAnalysesLaysOutHeadAndSlotsOnly) {
  define("MTM", 1);
  ASSERT_EQ(rskruna(con, &project), 0);
  EXPECT_EQ(rskrun0(con, &project), 0);
  AnalysisRunLayout* l = layout();
  EXPECT_EQ(l->cell_head_size, 88);
  EXPECT_EQ(l->head->area_offset, 88);
  EXPECT_EQ(l->head->area_size, 0);
  EXPECT_EQ(l->head->failed, 0);
  EXPECT_EQ(l->cell_size, 88 + 8 * l->outvar_count);
  EXPECT_NE(l->cell, nullptr);
  EXPECT_NE(exec.state_vectors, nullptr);
  EXPECT_EQ(count_message(598, 2810), 0);
}

// An output variable of the environment: a name, a label, an array dimension.
struct OutputVariable {
  RSKVAR var{};
  OutputVariable(RSKCON* con, const char* name, const char* label, int dimension = 0) {
    rskname(con, &var.name, name, static_cast<int>(std::strlen(name)));
    var.role = kRoleComputed;
    var.output_mark = 1;
    var.properties.description = testing::text_name(label);
    // A dimension of 1 still makes an array, whose single slot gets an element name such as Key_1.
    // Zero leaves a scalar that keeps its own name.
    if (dimension) {
      var.data_type = kTypeArray;
      var.dimension = dimension;
    }
  }
};

// Five variables give four slots: one for Dv01, two for the elements of Bucket and one for Key, so
// the cell ends at 88 + 4 * 8 = 120. Slots follow the order of the variable list.
TEST_F(AnalysisRun, AProjectWithoutAnalysesGetsHeadAndOutputSlotsOnly) {
  OutputVariable value(con, "Dv01", "Basis point value");
  OutputVariable buckets(con, "Bucket", "", 2);
  OutputVariable labelled(con, "Key", "Key rate", 1);
  OutputVariable per_instrument(con, "Own", "");
  per_instrument.var.evaluation = 1;  // evaluated per instrument: no base-case slot
  OutputVariable input(con, "Input", "");
  // The constructor has set output_mark, so it is the role alone that keeps this variable out of
  // the slots.
  input.var.role = kRoleInputVar;
  value.var.next = &buckets.var;
  buckets.var.next = &labelled.var;
  labelled.var.next = &per_instrument.var;
  per_instrument.var.next = &input.var;
  con->variables_head = &value.var;

  EXPECT_EQ(rskrun0(con, &project), 0);
  // The variables are locals of this test, so the environment's list must let go of them before
  // they are destroyed.
  con->variables_head = nullptr;
  AnalysisRunLayout* l = layout();
  struct Slot {
    const char* name;
    const char* label;
    // element_offset is the byte position of the element within its own variable, and slot_offset
    // the position in the cell. The second element of Bucket is at 8 in the one and 104 in the
    // other.
    int element_offset, slot_offset;
  } expected[] = {
      {"Dv01", "Basis point value", 0, 88},
      {"Bucket_1", "Bucket element 1", 0, 96},
      {"Bucket_2", "Bucket element 2", 8, 104},
      {"Key_1", "Key element 1: Key rate", 0, 112},
  };
  ASSERT_EQ(l->outvar_count, 4);
  BaseOutputVariable* v = l->outvars_head;
  for (const auto& e : expected) {
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::string(v->name, v->name_length), e.name);
    EXPECT_EQ(std::string(v->label, v->label_length), e.label);
    EXPECT_EQ(v->element_offset, e.element_offset) << e.name;
    EXPECT_EQ(v->slot_offset, e.slot_offset) << e.name;
    v = v->next;
  }
  EXPECT_EQ(l->cell_size, 120);
  // The longest slot name counts the element suffix: Bucket_1 has eight characters, Bucket six.
  EXPECT_EQ(l->outvar_name_max, 8);
  EXPECT_EQ(exec.weighting_bits, 1u);
  // A project with no analyses must not be taken for one whose analyses have all failed, which is
  // what issues this message in EveryAnalysisFailingTheLayoutStopsThePhase.
  EXPECT_EQ(count_message(598, 2810), 0);
}

// An optimisation needs a cross-classification: without one its layout fails, the other
// analyses go on.
TEST_F(AnalysisRun, ALayoutThatFailsFailsOnlyItsAnalysis) {
  define_optimisation("OPT");
  define("MTM", 1);
  // Building the structures succeeds even for the optimisation; its failure appears in rskrun0,
  // which lays the parts out.
  ASSERT_EQ(rskruna(con, &project), 0);
  EXPECT_EQ(rskrun0(con, &project), 1);
  AnalysisRunLayout* l = layout();
  EXPECT_EQ(count_message(598, 8136), 1);
  EXPECT_EQ(l->head->failed, 1);
  EXPECT_EQ(l->head->next->failed, 0);
  EXPECT_EQ(l->failed_layouts, 1);
  EXPECT_EQ(count_message(598, 2810), 0);
}

// The two analyses fail for different reasons, so message 8136 still appears once. With no
// analysis left, message 2810 is issued as well.
TEST_F(AnalysisRun, EveryAnalysisFailingTheLayoutStopsThePhase) {
  define_optimisation("OPT");
  define("CASHFLOW", 13)->cf_mode = 3;  // partial durations without factors
  ASSERT_EQ(rskruna(con, &project), 0);
  EXPECT_EQ(rskrun0(con, &project), 1);
  EXPECT_EQ(count_message(598, 8136), 1);
  EXPECT_EQ(count_message(598, 2810), 1);
}

TEST_F(AnalysisRun, EachKindEnablesItsOutputs) {
  struct Case {
    int kind;
    int cf_mode;
    bool senstrans;
    std::vector<int> enabled;
    int columns_of;  // kind of output whose column group is checked; 0 none
    // Names the column group to look at inside the output's requests. It is null where columns_of
    // is 0, and the check below is then skipped.
    unsigned char OutputRequests::*group;
    bool simulation;
  } cases[] = {
      {1, 0, false, {kOutSummary}, 0, nullptr, false},
      {2, 0, false, {kOutSens}, 0, nullptr, false},
      {2, 0, true, {kOutSens, kOutSens2}, 0, nullptr, false},
      {3, 0, false, {kOutPlcurve}, 0, nullptr, false},
      {4, 0, false, {kOutPlsurf}, 0, nullptr, false},
      {5, 0, false, {kOutScen}, 0, nullptr, false},
      {8, 0, false, {}, kOutSimvalue, &OutputRequests::pl, true},
      {10, 0, false, {kOutSummary, kOutDvar}, kOutSummary, &OutputRequests::var, false},
      {12, 0, false, {kOutSummary}, kOutSummary, &OutputRequests::position_equivalents, false},
      {13, 1, false, {kOutScen}, 0, nullptr, false},
      {13, 3, false, {kOutPartialdur}, 0, nullptr, false},
      {13, 0, false, {kOutSummary}, 0, nullptr, false},
      {14, 0, false, {kOutSummary}, kOutSummary, &OutputRequests::exposure, false},
  };
  for (const auto& c : cases) {
    *outputs = OutputRunState{};
    options().senstrans = c.senstrans;
    AnalysisRunLayout* l = analysis_layout(con);
    // This mark is held in the layout and not in outputs, so resetting outputs does not clear it.
    // Left over from kind 8, it would fail the cases that follow.
    l->simulation = 0;
    testing::Structure s(c.kind, c.cf_mode);
    EXPECT_EQ(find_analysis_output(con, &s.aps), 0) << c.kind;
    for (int k : c.enabled) EXPECT_TRUE(descriptor(k)->requested) << c.kind << " " << k;
    // The loop above checks that outputs are on, not that others are off, so the second
    // sensitivity output needs its own check when senstrans is off.
    if (!c.senstrans && c.kind == 2) {
      EXPECT_FALSE(descriptor(kOutSens2)->requested);
    }
    if (c.columns_of) {
      EXPECT_TRUE(descriptor(c.columns_of)->requests.*c.group) << c.kind;
    }
    EXPECT_EQ(l->simulation, c.simulation) << c.kind;
    EXPECT_EQ(outputs->simulation, c.simulation) << c.kind;
  }
}

TEST_F(AnalysisRun, EffectiveDurationCashFlowsAndUnknownKindsAreInternalErrors) {
  analysis_layout(con);
  testing::Structure s(13, 2);
  RSKANL& a = s.a;
  AnalysisProcessing& aps = s.aps;
  EXPECT_EQ(find_analysis_output(con, &aps), 1);
  EXPECT_EQ(exec.internal_errors, 1);
  // An unknown kind still gets its structure; it fails in the layout phase.
  a.kind = 11;
  EXPECT_EQ(find_analysis_output(con, &aps), 0);
  EXPECT_EQ(build_result(con, &aps), 1);
  // One error came from the cash-flow mode above; the two calls on kind 11 add two more, although
  // the first of them returns 0.
  EXPECT_EQ(exec.internal_errors, 3);
}

TEST_F(AnalysisRun, SensitivityRowPrefixWidensTheIdentifier) {
  AnalysisRunLayout* l = analysis_layout(con);
  testing::Structure s(2);
  s.a.cross_gamma = 1;
  rskname(con, &s.a.instid, "BOND", 4);
  EXPECT_EQ(find_analysis_output(con, &s.aps), 0);
  EXPECT_TRUE(l->sens_row_identity);
  // BOND has four characters, so a width of 10 has to include more than the bare identifier.
  EXPECT_EQ(l->widest_identifier, 10);
  EXPECT_TRUE(descriptor(kOutSens)->requests.cross_gammas);
}

TEST(PhaseDispatch, EveryKindHasARowAndOtherCodesNone) {
  for (int kind : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 17})
    EXPECT_NE(kind_phases(kind), nullptr) << kind;
  // 11 and 16 are gaps inside the range of kinds; 0, 18 and -1 lie outside it. A caller has to
  // test for null before using the row.
  for (int kind : {0, 11, 16, 18, -1}) EXPECT_EQ(kind_phases(kind), nullptr) << kind;
  // Mark-to-market and current exposure have no state and no per-instrument work.
  for (int kind : {1, 14}) {
    EXPECT_FALSE(kind_phases(kind)->generate.acts) << kind;
    EXPECT_FALSE(kind_phases(kind)->per_instrument.acts) << kind;
  }
  EXPECT_EQ(kind_phases(2)->factor_class, 2);
  EXPECT_EQ(kind_phases(10)->factor_class, 4);
  for (int kind : {6, 7, 8, 9, 15, 17}) EXPECT_EQ(kind_phases(kind)->factor_class, 3) << kind;
}

// The market-state buffer: the fixed overflow check, the limit option (0: no limit, checked
// with GENERIC off) and the allocation.
TEST_F(AnalysisRun, MarketStateBufferChecksItsSize) {
  struct Case {
    // The product of vector size and states must be formed in 64 bits: 1000 * 3000000 is 3e9,
    // above the 2147483647 a signed 32-bit integer can hold. That case fails even with the limit
    // at 0, so the overflow check does not depend on the option.
    std::int64_t vector;
    int states;
    int limit;
    int generic;
    int rc;
    int message;  // 0: allocated
  } cases[] = {
      {1000, 3000000, 0, 0, 1, 2002},   // 3e9 bytes
      {100, 100, 1024, 0, 1, 2003},     // 10000 bytes over a 1 KB limit
      {100, 100, 0, 0, 0, 0},           // no limit
      {100, 100, 20000, 0, 0, 0},       // within the limit
      {100, 100, 1024, 1, 0, 0},        // the limit is not checked with GENERIC on
      {100, 0, 0, 0, 0, 0},             // at least one state
  };
  analysis_layout(con);
  for (const auto& c : cases) {
    // Messages and both failure marks are cleared for each case, because a failing case sets them
    // and the next one would see them. The buffer pointer and state count are not cleared here.
    platform::clear_message_events();
    set_generic(c.generic);
    exec.area_size = c.vector;
    exec.market_states = c.states;
    exec.failure = 0;
    con->out_of_memory = 0;
    options().counter321 = c.limit;
    EXPECT_EQ(allocate_buffer(con, &project), c.rc) << c.vector << " " << c.states;
    if (c.message) {
      EXPECT_EQ(count_message(598, c.message), 1) << c.message;
      EXPECT_EQ(exec.failure, 1);
      EXPECT_EQ(con->out_of_memory, 1);
      EXPECT_EQ(exec.state_vectors, nullptr);
      EXPECT_EQ(exec.state_count, 0);
    } else {
      EXPECT_TRUE(platform::message_events().empty());
      EXPECT_NE(exec.state_vectors, nullptr);
      // A request for zero states still allocates room for one.
      EXPECT_EQ(exec.state_count, std::max(c.states, 1));
    }
  }
}

// The options ask to read states while compute stays 0. rskrun0 answers with a message and drops
// the reading, but the run itself still succeeds.
TEST_F(AnalysisRun, ReadingStatesWithoutComputingIsTurnedOff) {
  RunOptionsRecord r{};
  r.mode = kRunComplete;
  r.read_states = 1;
  // The library name is a field of eight characters padded with blanks, with no terminating zero,
  // so it is copied and compared by length.
  std::memcpy(r.state_library, "STATES  ", 8);
  exec.run_options = &r;
  define("MTM", 1);
  ASSERT_EQ(rskruna(con, &project), 0);
  EXPECT_EQ(rskrun0(con, &project), 0);
  EXPECT_EQ(count_message(670, 1196), 1);
  // The run holds a pointer to r, so the changes it makes to the options show up here. Both the
  // switch and the library name are cleared, and compute is not turned on in exchange.
  EXPECT_EQ(r.read_states, 0);
  EXPECT_EQ(std::string(r.state_library, 8), "        ");
  EXPECT_EQ(r.compute, 0);
  EXPECT_EQ(exec.state_vectors, nullptr);  // no buffer when the run does not compute states
}

}  // namespace
}  // namespace qor
