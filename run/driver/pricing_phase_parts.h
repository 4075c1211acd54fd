// The small routines that the files of the pricing phase share: the run's failure flag and
// project, variables' values and sizes, the growing of pass blocks from the working pool and the
// run options' mode. Only run/driver's pricing-phase files include it.
#pragma once
#include <cstdint>

namespace qor {

struct RSKCON;
struct RSKEXEC;
struct RSKPRJ;
struct RSKVAR;
struct RSKCLS;
struct RunOptionsRecord;

namespace pricing_phase_parts {

// The run has failed.
bool failed(RSKCON* con);
const RSKPRJ* run_project(RSKCON* con);
bool counterparty_loaded(RSKCON* con);
// The value bytes of a variable (8 for a number, its stored length for a character value).
int value_size(const RSKVAR* v);
// A numeric variable's value; missing for a character one or one without a value.
double number_of(const RSKVAR* v);
// The type's name into a 32-byte field, blank padded.
void type_name_into(const RSKCLS* type, char* field);
// Grows a pool block to at least need bytes (content kept); false after 598/2797.
bool grow(RSKCON* con, void** block, std::int32_t* capacity, std::int32_t need,
          const char* label);
RunOptionsRecord* options_record(RSKEXEC* x);
// The run part's mode (what the run goes up to).
int run_part_mode(RSKCON* con);
// Record 0 of the run's pricing records: the base case.
double* base_record(RSKEXEC* x);

}  // namespace pricing_phase_parts
}  // namespace qor
