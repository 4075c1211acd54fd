// The engine's built-in self-tests that the UNITTEST statement runs: the string hash table at
// several sizes, the in-memory data set on library TLIB, and the counterparty structures; one
// result record per test and a summary of NOTE lines in the log.
#pragma once

namespace qor {

struct RSKCON;

// Test results.
constexpr int kTestSuccess = 0, kTestMinorFailure = 1, kTestSeriousFailure = 2;

struct unit_test {
  unit_test* link;
  unit_test* next;
  char* name;
  char* notes;
  int result;
};

struct unit_tests {
  unit_test* first;
  unit_test* last;
  int total;
  int failures;
  int minor_failures;
  int serious_failures;
};

unit_tests* new_unit_tests(RSKCON* con);
unit_test* new_unit_test(RSKCON* con, const char* name);
void add_notes(RSKCON* con, unit_test* test, const char* text);
void MINOR_FAILURE(unit_test* test);
void SERIOUS_FAILURE(unit_test* test);
void add_unit_test(unit_tests* list, unit_test* test);

// Each adds exactly one record to the list; 1 only when its record cannot be made.
[[nodiscard]] int test_hashtable(RSKCON* con, unit_tests* list, int size);
[[nodiscard]] int test_dataset(RSKCON* con, unit_tests* list);
[[nodiscard]] int test_cpty(RSKCON* con, unit_tests* list);

// Runs every test and writes the summary; 0, or 1 when the tests' list (598/9770) or a test's
// record (598/9771) could not be made.
[[nodiscard]] int unittest_stmt(RSKCON* con);

}  // namespace qor
