// The member records that only one of the configurations has, or that differ between them:
// scoring models, counterparty and mitigation data sources, counterparty entries, and what
// inheritance does with a counterparty type's model.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "credit/counterparty_config.h"
#include "credit/mitigation_config.h"
#include "tests/unit/containers/counting_pool.h"

namespace qor {
namespace {

using testing::CountingPool;

// Each test makes its records from its own CountingPool and then reads that pool's live blocks and
// bad_frees to tell what was kept, given back or left behind. Setting fail_after makes a chosen
// allocation fail, which drives the constructors down their clean-up paths. Deletion is first
// tried without a pool where that refusal matters, then done properly, so the refused call must
// leave the record intact. Names are compared through text_of, which turns a null text into an
// empty string, so an absent name and an empty one compare alike.
std::string text_of(const CountedText& t) { return t.text ? std::string(t.text, t.length) : ""; }

TEST(ScoringModels, NamesAreCopiedWhenGivenWithALength) {
  CountingPool cp;
  struct Case {
    const char* what;
    int model_length;
    const char* model;
    int function_length;
    const char* function;
    std::string expect_model, expect_function;
  };
  // The given length decides how much is copied, not the terminator: 3 of "MERTON" gives "MER". A
  // zero or negative length, or a null text with a positive length, reads back as empty and does
  // not make the constructor fail.
  const Case cases[] = {
      {"both", 6, "MERTON", 5, "SCORE", "MERTON", "SCORE"},
      {"zero-length model name", 0, "MERTON", 5, "SCORE", "", "SCORE"},
      {"no texts", 6, nullptr, 5, nullptr, "", ""},
      {"negative lengths", -1, "MERTON", -3, "SCORE", "", ""},
      {"part of a longer text", 3, "MERTON", 2, "SCORE", "MER", "SC"},
  };
  for (const Case& c : cases) {
    cptymodel* m =
        new_cpty_model(cp.pool(), 7, c.model_length, c.model, c.function_length, c.function);
    ASSERT_NE(m, nullptr) << c.what;
    EXPECT_EQ(m->kind, 7);
    EXPECT_EQ(text_of(m->model), c.expect_model) << c.what;
    EXPECT_EQ(text_of(m->function), c.expect_function) << c.what;
    for (const CountedText* t : {&m->model, &m->function}) {
      // A name that was not stored may have a null text, which has no terminator to look at.
      if (!t->text) continue;
      EXPECT_EQ(t->text[t->length], '\0') << c.what;  // terminated own copies
      EXPECT_TRUE(t->text != c.model && t->text != c.function) << c.what;
    }
    // Deleting inside the loop lets the empty pool after it prove that the copied names go with
    // their record in every case.
    EXPECT_EQ(delete_cpty_model(cp.pool(), m), 0);
  }
  EXPECT_TRUE(cp.live.empty());
  EXPECT_EQ(cp.bad_frees, 0);
}

TEST(ScoringModels, RefusalsKeepNothing) {
  EXPECT_EQ(new_cpty_model(nullptr, 0, 1, "M", 1, "F"), nullptr);
  // The constructor needs at least three allocations for two names, so k = 0, 1 and 2 each stop it
  // at a different point. A fresh pool per k keeps the counts independent.
  for (int k = 0; k < 3; ++k) {
    CountingPool cp;
    cp.fail_after = k;
    EXPECT_EQ(new_cpty_model(cp.pool(), 0, 1, "M", 1, "F"), nullptr) << k;
    EXPECT_TRUE(cp.live.empty()) << k;
    EXPECT_EQ(cp.bad_frees, 0);
  }
  CountingPool cp;
  // The function name is left out, so only the 40000-character model name can cause the refusal.
  EXPECT_EQ(new_cpty_model(cp.pool(), 0, 40000, std::string(40000, 'M').c_str(), 0, nullptr),
            nullptr);
  EXPECT_TRUE(cp.live.empty());
}

TEST(CounterpartyInheritance, TheModelIsTakenOnlyWhenTheTypeHasNone) {
  CountingPool cp;
  char base_name[] = "BASE", type_name[] = "T";
  // Both models are shared by all the cases and compared by address, so a type that inherits must
  // end up with the base's own model record, not a copy of it.
  cptymodel* base_model = new_cpty_model(cp.pool(), 0, 1, "B", 0, nullptr);
  cptymodel* own_model = new_cpty_model(cp.pool(), 0, 1, "O", 0, nullptr);
  struct Case {
    cptymodel* own;
    cptymodel* base;
    cptymodel* expected;
  };
  const Case cases[] = {{nullptr, base_model, base_model},
                        {own_model, base_model, own_model},
                        {nullptr, nullptr, nullptr}};
  for (const Case& c : cases) {
    cptytype* base = new_cpty_type(cp.pool(), base_name, nullptr, c.base, nullptr, 1);
    cptytype* type = new_cpty_type(cp.pool(), type_name, nullptr, c.own, nullptr, 1);
    EXPECT_EQ(cpty_add_super(cp.pool(), base, type), 0);
    EXPECT_EQ(type->model, c.expected);
  }
}

TEST(CounterpartyDataSources, MadeWithAnEmptyMappingSizedForTheCount) {
  CountingPool cp;
  char name[] = "CPTYS", libref[] = "WORK    ", member[] = "CPTYS";
  dataset* input = new_dataset(cp.pool(), libref, member, kDatasetInput);
  utilfile* scores = new_utilfile(cp.pool(), libref, member, kDatasetOutput);
  cptydataset* ds = new_cpty_ds(cp.pool(), name, input, scores, 50);
  ASSERT_NE(ds, nullptr);
  EXPECT_EQ(text_of(ds->name), "CPTYS");
  EXPECT_EQ(ds->input, input);
  EXPECT_EQ(ds->score_file, scores);
  EXPECT_EQ(ds->variable_count, 0);
  EXPECT_EQ(get_num_items(ds->variables), 0);
  // The expected size is asked of qorhashsz for 50 entries, so the check follows the sizing rule
  // instead of fixing a number.
  int size = 0;
  EXPECT_EQ(qorhashsz(50, &size), 0);
  EXPECT_EQ(get_table_size(ds->variables), size);
  EXPECT_EQ(ds->type, nullptr);
  EXPECT_EQ(ds->mapping_used, 0);

  // Deleting frees the descriptions and the record; the mapping table stays in the pool.
  hash_table* mapped = ds->variables;
  EXPECT_EQ(delete_cpty_ds(nullptr, ds), 1);
  EXPECT_EQ(delete_cpty_ds(cp.pool(), ds), 0);
  // Two live blocks, the table and its buckets, mean that the input and score file descriptions
  // made above were freed too: the data source owns them once it is built.
  EXPECT_EQ(cp.live.size(), 2u);
  EXPECT_EQ(cp.live.count(mapped), 1u);
  EXPECT_EQ(cp.live.count(mapped->buckets), 1u);
  EXPECT_EQ(cp.bad_frees, 0);
}

TEST(CounterpartyDataSources, Refusals) {
  CountingPool cp;
  char name[] = "CPTYS", libref[] = "WORK    ", member[] = "CPTYS";
  dataset* input = new_dataset(cp.pool(), libref, member, kDatasetInput);
  utilfile* scores = new_utilfile(cp.pool(), libref, member, kDatasetOutput);
  EXPECT_EQ(new_cpty_ds(nullptr, name, input, scores, 1), nullptr);
  EXPECT_EQ(new_cpty_ds(cp.pool(), name, nullptr, scores, 1), nullptr);
  EXPECT_EQ(new_cpty_ds(cp.pool(), name, input, nullptr, 1), nullptr);
  // The two descriptions are already live here, so the failures below are measured against this
  // count and not against an empty pool.
  const auto before = cp.live.size();
  for (int k = 0; k < 3; ++k) {
    // The limit counts from the pool's creation, so allocations already made are added: k = 0
    // refuses the very next one.
    cp.fail_after = cp.allocations + k;
    EXPECT_EQ(new_cpty_ds(cp.pool(), name, input, scores, 1), nullptr) << k;
    // An unchanged count means the failed constructor gave back its own blocks and left the
    // caller's descriptions alone, which the next pass uses again.
    EXPECT_EQ(cp.live.size(), before) << k;
  }
  EXPECT_EQ(cp.bad_frees, 0);
}

// A mitigation data source starts with the expected count as its mapped-variable count and
// the description's observation count; it has no score file.
TEST(MitigationDataSources, StartWithTheExpectedCountAndTheDescriptionsObservations) {
  CountingPool cp;
  char name[] = "COLLAT", libref[] = "WORK    ", member[] = "COLLAT";
  dataset* input = new_dataset(cp.pool(), libref, member, kDatasetInput);
  // This must be set before the data source is made, since the constructor takes the observation
  // count from it.
  input->count = 1234;
  mitdataset* ds = new_mit_ds(cp.pool(), name, input, 5);
  ASSERT_NE(ds, nullptr);
  // Until variables are mapped, this count cannot stand for the number of table entries: it is 5
  // while the table holds none.
  EXPECT_EQ(ds->variable_count, 5);
  EXPECT_EQ(get_num_items(ds->variables), 0);
  EXPECT_EQ(ds->observations, 1234);
  EXPECT_EQ(text_of(ds->name), "COLLAT");
  hash_table* mapped = ds->variables;
  EXPECT_EQ(delete_mit_ds(cp.pool(), ds), 0);
  EXPECT_EQ(cp.live.size(), 2u);  // the mapping table stays in the pool
  EXPECT_EQ(cp.live.count(mapped), 1u);

  EXPECT_EQ(new_mit_ds(nullptr, name, input, 5), nullptr);
  EXPECT_EQ(new_mit_ds(cp.pool(), name, nullptr, 5), nullptr);
  // A missing pool is refused even when there is no record to delete, unlike the containers, whose
  // delete returns 0 for a null container without a pool.
  EXPECT_EQ(delete_mit_ds(nullptr, nullptr), 1);
  EXPECT_EQ(cp.bad_frees, 0);
}

TEST(MitigationContainer, StartsWithoutReferencesToItsSystemVariables) {
  CountingPool cp;
  mitcon* con = new_mit_con(cp.pool());
  ASSERT_NE(con, nullptr);
  EXPECT_EQ(con->exposure, nullptr);
  EXPECT_EQ(con->mitigant_value, nullptr);
  EXPECT_EQ(con->adj_exposure, nullptr);
  EXPECT_EQ(con->mitigant_adjvalue, nullptr);
}

TEST(CounterpartyEntries, AreNeverMadeHereAndFreedWithTheirPool) {
  CountingPool cp;
  EXPECT_EQ(new_cpty(), nullptr);
  // With no constructor to supply an entry, the test takes the block straight from the pool so
  // that delete_cpty has something to free.
  auto* entry = static_cast<cptyentry*>(cp.pool()->allocate(cp.pool(), sizeof(cptyentry), 0));
  EXPECT_EQ(delete_cpty(nullptr, entry), 1);
  EXPECT_EQ(delete_cpty(cp.pool(), entry), 0);
  EXPECT_TRUE(cp.live.empty());
  EXPECT_EQ(cp.bad_frees, 0);
}

}  // namespace
}  // namespace qor
