// The UNITTEST statement's self-tests. Every record and text comes from the run context's
// current pool; a failing step records its text as the test's notes and ends that test.
#include "credit/self_tests.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "credit/counterparty_config.h"
#include "engine/linked_list.h"
#include "engine/rskcon.h"
#include "host/log.h"
#include "support/hash_table.h"
#include "support/memory_dataset.h"

namespace qor {
namespace {

// Puts the hash table, the in-memory data set and the counterparty structures through their
// operations and writes the outcome to the log. unittest_stmt makes one result list and runs the
// test functions on it. Each of them first makes its record, then calls an exercise function that
// answers null or a failure text, and hands that answer to finish, which sets the result and notes
// and links the record. The result must be set before the record is linked, because the list's
// counters are updated from it at that moment.
constexpr int kHashItems = 10000;
// Ties the key buffers to kHashItems: with one item more, "key10000" would need 9 bytes, and
// snprintf would cut it to "key1000", a key already in the table.
constexpr int kKeyRoom = 8;  // "key9999" and its NUL
constexpr int kRows = 100;
constexpr int kRemovedRow = 50;
constexpr int kCptyBuckets = 10;
constexpr int kTextRoom = 160;
const char kNoErrors[] = "No Errors!";
const char kTestLibrary[] = "tlib    ";

QORPOOL* pool_of(RSKCON* con) { return con->current_pool; }

// Null when there is no pool or no memory. Records keep that null, and unittest_stmt prints an
// empty text for it.
char* pool_text(RSKCON* con, const char* text) {
  QORPOOL* pool = pool_of(con);
  std::size_t n = std::strlen(text) + 1;
  auto* copy = pool ? static_cast<char*>(pool->allocate(pool, n, kPoolPlain)) : nullptr;
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

// The size must be the one allocated, not the text's length: hash keys are given back with
// kKeyRoom even when the key is as short as "key0".
void give_text(RSKCON* con, char* text, std::size_t size) {
  if (text) pool_of(con)->free(pool_of(con), text, size, 0);
}

// Ends a test: a serious failure with the text as notes, or success; the record joins the list.
int finish(RSKCON* con, unit_tests* list, unit_test* test, const char* failure) {
  // A null failure means success, which new_unit_test has already set as the result, so only the
  // notes are added then. A failed test still answers 0, since its record is in the list.
  if (failure) {
    SERIOUS_FAILURE(test);
    add_notes(con, test, failure);
  } else {
    add_notes(con, test, kNoErrors);
  }
  add_unit_test(list, test);
  return 0;
}

// Frees the keys of the items left in a hash table (the table owns neither keys nor values).
void free_keys(RSKCON* con, hash_table* table) {
  // The items go on pointing to the freed keys, so the table can only be deleted after this, not
  // queried.
  for (hash_item* item = enumerate_table(table); item; item = item->next)
    give_text(con, item->key, kKeyRoom);
}

// The body of the hash table test; null, or the failure text (in buf).
const char* exercise_hashtable(RSKCON* con, int size, char* buf, int room) {
  QORPOOL* pool = pool_of(con);
  hash_table* table = new_hash_table(pool, size);
  if (!table) return "NULL Hashtable";
  // Usable only while the keys of all items in the table are still allocated. The text it passes
  // on is a literal or lies in buf, so it outlives the table.
  auto fail = [&](const char* text) {
    free_keys(con, table);
    del_hash_table(pool, table);
    return text;
  };
  char key[kKeyRoom];
  for (int i = 0; i < kHashItems; ++i) {
    std::snprintf(key, sizeof key, "key%d", i);
    auto* text = static_cast<char*>(pool->allocate(pool, kKeyRoom, kPoolCleared));
    hash_item* item = text ? create_hash_item(pool, text, text) : nullptr;
    if (!item) {
      give_text(con, text, kKeyRoom);
      return fail("NULL Hashitem");
    }
    // The item was made over the still empty text and shares it, so the key has to be filled in
    // before the insert files the item under it.
    std::memcpy(text, key, std::strlen(key) + 1);
    if (hash_insert(table, item) != kHashInserted) {
      // The refused item is not in the table, so free_keys would not reach its key; both are freed
      // here before fail clears the rest.
      give_text(con, text, kKeyRoom);
      del_hash_item(pool, item);
      return fail("Unable to insert Hashitem");
    }
  }
  for (int i = 0; i < kHashItems; ++i) {
    std::snprintf(key, sizeof key, "key%d", i);
    // The query uses the local buffer, not the stored pointer, so a hit shows that keys are
    // matched by content.
    hash_item* item = hash_query(table, key);
    if (!item) return fail("Can't find Hashitem");
    if (std::strcmp(item->key, key) != 0) return fail("Query returned wrong Hashitem");
  }
  // Takes out the even keys, which leaves 5000 items. hash_remove hands the item back, and its key
  // is freed first because it is reached through the item.
  for (int i = 0; i < kHashItems; i += 2) {
    std::snprintf(key, sizeof key, "key%d", i);
    hash_item* item = hash_remove(table, key);
    if (!item) return fail("Error removing Hashitem");
    give_text(con, item->key, kKeyRoom);
    del_hash_item(pool, item);
  }
  // The remaining items must come in the order they were inserted, whatever the table size: key1,
  // key3, up to key9999.
  hash_item* item = enumerate_table(table);
  for (int i = 1; i < kHashItems; i += 2, item = item->next) {
    if (!item) return fail("Unexpected NULL item in enumeration");
    std::snprintf(key, sizeof key, "key%d", i);
    if (std::strcmp(item->key, key) != 0) {
      std::snprintf(buf, room, "Unable to remove item %s from enumeration", item->key);
      return fail(buf);
    }
  }
  // Asks for each key once more: key3 must still be found under its own name, while key4 must be
  // gone.
  for (int i = 0; i < kHashItems; ++i) {
    std::snprintf(key, sizeof key, "key%d", i);
    hash_item* found = hash_query(table, key);
    if (i % 2 && !found) {
      std::snprintf(buf, room, "Incorrectly removed item %s from hashtable", key);
      return fail(buf);
    }
    if (i % 2 && std::strcmp(found->key, key) != 0) {
      std::snprintf(buf, room, "Returned item %s does not match query key %s", found->key, key);
      return fail(buf);
    }
    if (i % 2 == 0 && found) {
      std::snprintf(buf, room, "Should have removed item %s from hashtable, but did not", key);
      return fail(buf);
    }
  }
  free_keys(con, table);
  // Not sent through fail, which would free the keys and the table a second time.
  if (del_hash_table(pool, table) != 0) return "Error deleting hash table";
  return nullptr;
}

// One row of the data set test: one holds the digits of k + 99, two holds k + 199.
void fill_row(int k, char* one, double* two) {
  char digits[8];
  // Rows 1 to 100 give "100" to "199", always three digits, so the three bytes copied fill the
  // column; one has no terminating NUL.
  std::snprintf(digits, sizeof digits, "%3d", k + 99);
  std::memcpy(one, digits, 3);
  *two = k + 199;
}

const char* exercise_dataset(RSKCON* con, char* buf, int room) {
  QORPOOL* pool = pool_of(con);
  dataset* ds = new_dataset(pool, kTestLibrary, "tmem", kDatasetOutput);
  if (!ds) return "Error creating new dataset structure";
  // The column variables are bound to these two locals: a write takes the row from them and a read
  // puts the row into them.
  char one[3];
  double two = 0;
  char one_name[] = "one", two_name[] = "two";
  dataset_var* first = new_dataset_var(pool, one_name, one, 3, 2, nullptr);
  // Passing first as the last variable chains the second behind it, so first stands for the whole
  // row. If first is null, second is too, and one check covers both.
  dataset_var* second = first ? new_dataset_var(pool, two_name, &two, 8, 1, first) : nullptr;
  auto fail = [&](const char* text) {
    if (first) delete_dataset_var(pool, first, 0);
    delete_dataset(pool, ds);
    return text;
  };
  if (!second) return fail("Error creating datasetvar, NULL var");
  if (open_dataset(ds) != 0) return fail("Error opening dataset");
  for (int k = 1; k <= kRows; ++k) {
    fill_row(k, one, &two);
    dataset_obs* obs = new_dataset_obs(pool, first, k);
    if (!obs || write_obs(ds, obs) != 0) {
      std::snprintf(buf, room, "Error writing to dataset obs %d", k);
      // The variables are detached so that deleting the observation leaves them for fail to free.
      if (obs) obs->first = nullptr, delete_dataset_obs(pool, obs);
      return fail(buf);
    }
    obs->first = nullptr;  // the variables serve every row
    if (delete_dataset_obs(pool, obs) != 0) return fail("Error deleting dataset observation");
  }
  if (close_dataset(ds) != 0) return fail("Error closing dataset");
  // One record on the stack serves the read, the removal and the checks below; only its row number
  // changes.
  dataset_obs row{first, kRemovedRow, 0};
  if (set_mode(ds, kDatasetUpdate) != 0 || open_dataset(ds) != 0)
    return fail("Error opening dataset");
  if (read_obs(ds, &row) != 0) {
    std::snprintf(buf, room, "Error reading in next observation %d", kRemovedRow);
    return fail(buf);
  }
  if (remove_obs(ds, &row) != 0) {
    std::snprintf(buf, room, "Error removing observation %d", kRemovedRow);
    return fail(buf);
  }
  // Closing and opening again makes the checks run on the data set as stored after the removal.
  if (close_dataset(ds) != 0 || open_dataset(ds) != 0) return fail("Error opening dataset");
  for (int i = 1; i < kRows; ++i) {
    row.number = i;
    char want_one[3];
    double want_two = 0;
    // Rows behind the removed one move up by one. Row 49 still holds "148" and 248, row 50 now
    // holds what was written as row 51, "150" and 250, and row 99 holds "199" and 299.
    fill_row(i < kRemovedRow ? i : i + 1, want_one, &want_two);
    if (read_obs(ds, &row) != 0 || std::memcmp(one, want_one, 3) != 0 || two != want_two) {
      std::snprintf(buf, room, "Error reading row %d from dataset", i);
      return fail(buf);
    }
  }
  (void)close_dataset(ds);  // only read, or dropped: nothing to keep
  delete_dataset_var(pool, first, 0);
  if (delete_dataset(pool, ds) != 0) return "Error deleting dataset";
  return nullptr;
}

// Adds a variable type to a table under its name.
const char* add_by_name(QORPOOL* pool, hash_table* table, char* name, void* value,
                        const char* failure) {
  // Answers null or a failure text. On failure just the link item is freed; the value stays with
  // the caller.
  hash_item* item = create_hash_item(pool, name, value);
  if (!item) return "NULL Hashitem";
  if (hash_insert(table, item) != kHashInserted) {
    del_hash_item(pool, item);
    return failure;
  }
  return nullptr;
}

const char* exercise_cpty(RSKCON* con) {
  QORPOOL* pool = pool_of(con);
  cptycon* config = new_cpty_con(pool);
  if (!config) return "Error creating new counterparty control structure";
  config->types = new_hash_table(pool, kCptyBuckets);
  config->variables = new_hash_table(pool, kCptyBuckets);
  auto fail = [&](const char* text) {
    delete_cpty_con(pool, config);
    return text;
  };
  if (!config->types || !config->variables)
    return fail("Error creating new counterparty control structure");
  // Static storage keeps the names valid for as long as an item or structure points to them; no
  // pool frees them.
  static char type_name[] = "CptyType1";
  static char var_names[2][13] = {"CptyVarType1", "CptyVarType2"};
  cptytype* type = new_cpty_type(pool, type_name, nullptr, nullptr, nullptr, kCptyBuckets);
  if (!type) return fail("Error creating new counterparty type");
  for (char* name : var_names) {
    cptyvar* var = new_cpty_var(pool, name, nullptr, 0, 0, 0, nullptr);
    if (!var) return fail("Error creating new counterparty var type");
    // The same variable object goes into the type's table and the configuration's table, each
    // through a link item of its own.
    if (const char* e =
            add_by_name(pool, type->variables, name, var, "Error adding cptyvartype to a cptytype"))
      return fail(e);
    if (const char* e = add_by_name(pool, config->variables, name, var,
                                    "Error adding cptyvartype to a cptycon"))
      return fail(e);
  }
  if (const char* e =
          add_by_name(pool, config->types, type_name, type, "Error adding cptytype to a cptycon"))
    return fail(e);
  dataset* input = new_dataset(pool, kTestLibrary, "inpt", kDatasetInput);
  dataset* output = new_dataset(pool, kTestLibrary, "otpt", kDatasetOutput);
  // Noted before the deletes, as the pointers tell nothing afterwards. Neither data set is opened;
  // only making the descriptions is tested.
  bool made = input && output;
  delete_dataset(pool, input);
  delete_dataset(pool, output);
  if (!made) return fail("Error creating new dataset structure");
  // Called directly to get its return code; fail would delete the configuration again.
  if (delete_cpty_con(pool, config) != 0) return "Error deleting counterparty control structure";
  return nullptr;
}

}  // namespace

unit_tests* new_unit_tests(RSKCON* con) {
  QORPOOL* pool = pool_of(con);
  // The cleared memory is the empty list: null ends and zero counters, which add_unit_test builds
  // on.
  return pool ? static_cast<unit_tests*>(pool->allocate(pool, sizeof(unit_tests), kPoolCleared))
              : nullptr;
}

unit_test* new_unit_test(RSKCON* con, const char* name) {
  QORPOOL* pool = pool_of(con);
  auto* test = pool ? static_cast<unit_test*>(pool->allocate(pool, sizeof(unit_test), kPoolCleared))
                    : nullptr;
  if (!test) return nullptr;
  // A name that cannot be copied stays null and does not lose the record.
  test->name = pool_text(con, name);
  test->result = kTestSuccess;
  return test;
}

void add_notes(RSKCON* con, unit_test* test, const char* text) {
  test->notes = pool_text(con, text);
}

void MINOR_FAILURE(unit_test* test) { test->result = kTestMinorFailure; }

void SERIOUS_FAILURE(unit_test* test) { test->result = kTestSeriousFailure; }

void add_unit_test(unit_tests* list, unit_test* test) {
  // Records are linked at the tail, so the summary shows the tests in the order they ran.
  append_node(list->first, list->last, test);
  ++list->total;
  // A failure counts twice, in the total of failures and under its kind, so failures stays the sum
  // of the minor and serious ones. A result changed after this call would not be counted.
  if (test->result == kTestMinorFailure) ++list->failures, ++list->minor_failures;
  if (test->result == kTestSeriousFailure) ++list->failures, ++list->serious_failures;
}

int test_hashtable(RSKCON* con, unit_tests* list, int size) {
  char name[40];
  std::snprintf(name, sizeof name, "HASHTABLESIZE %d", size);
  unit_test* test = new_unit_test(con, name);
  if (!test) return 1;
  char buf[kTextRoom];
  // buf may hold the failure text; finish copies it into the pool before this frame ends.
  return finish(con, list, test, exercise_hashtable(con, size, buf, sizeof buf));
}

int test_dataset(RSKCON* con, unit_tests* list) {
  unit_test* test = new_unit_test(con, "DATASETTEST");
  if (!test) return 1;
  char buf[kTextRoom];
  return finish(con, list, test, exercise_dataset(con, buf, sizeof buf));
}

int test_cpty(RSKCON* con, unit_tests* list) {
  unit_test* test = new_unit_test(con, "COUNTERPARTYTEST");
  if (!test) return 1;
  return finish(con, list, test, exercise_cpty(con));
}

int unittest_stmt(RSKCON* con) {
  unit_tests* list = new_unit_tests(con);
  if (!list) {
    xpmlog(598, 9770);
    return 1;
  }
  // A test whose record cannot be made is left out of the summary: the step then fails.
  int lost = 0;
  // The sizes run from far below the 10000 items each test inserts to far above. lost counts the
  // tests that have no record, not those that failed.
  for (int size : {1, 9, 5000, 10000, 100000, 1000000}) lost += test_hashtable(con, list, size);
  lost += test_dataset(con, list);
  lost += test_cpty(con, list);
  xpslog("NOTE:  UNIT TEST RESULTS FOR RADA");
  xpslog("NOTE:  TOTAL TESTS: %d", list->total);
  xpslog("NOTE:  TOTAL FAILURES: %d", list->failures);
  xpslog("NOTE:  TOTAL TEST_MINOR FAILURES: %d", list->minor_failures);
  xpslog("NOTE:  TOTAL SERIOUS FAILURES: %d", list->serious_failures);
  xpslog("NOTE:  INDIVIDUAL TESTS");
  for (unit_test* t = list->first; t; t = t->next) {
    const char* name = t->name ? t->name : "";
    xpslog("NOTE:  =====================");
    xpslog("NOTE:  TEST NAME %s", name);
    switch (t->result) {
      case kTestSuccess:
        xpslog("NOTE:  TEST %s WAS A SUCCESS", name);
        break;
      case kTestMinorFailure:
        xpslog("NOTE:  TEST %s HAD A MINOR FAILURE", name);
        break;
      case kTestSeriousFailure:
        xpslog("NOTE:  TEST %s HAD A SERIOUS FAILURE", name);
        break;
      default:
        xpslog("NOTE:  TEST %s HAD AN UNRECOGNIZED FAILURE", name);
        break;
    }
    xpslog("NOTE:   %s", t->notes ? t->notes : "");
  }
  xpslog("NOTE:  =====================");
  if (lost > 0) xpmlog(598, 9771, lost);
  // A failed test shows in the NOTE lines alone and leaves the answer 0; only a lost record makes
  // it 1.
  return lost > 0 ? 1 : 0;
}

}  // namespace qor
