// The credit side of a pricing pass with mitigation: whether the portfolio is mitigated, the
// position file and position table of the pass, the filing of each priced instrument, the
// mitigation output data set of the run and the clean-up of the pass. The run driver rolls the
// mitigated instruments in (run/driver/mitigation_pass.h).
#pragma once
#include <cstdint>
#include <string>

namespace qor {

struct RSKCON;
struct RunOptionsRecord;
struct VariableListNode;
struct mitposition;

// The mitigation depth that needs no note.
constexpr int kDefaultMitigationDepth = 20;

// ALLMITIGATION, or ALLMITIGATION_a_b_c_d (analysis part and parts, portfolio part and parts)
// in a run split into parts, at most 32 characters.
std::string mitigation_dataset_name(const RunOptionsRecord* r);
// The position file's member: the portfolio name with "_POS", and the analysis part and
// parts ("%i%i") in a run split into analysis parts; at most 32 characters.
std::string position_file_name(const RunOptionsRecord* r, int length, const char* portfolio);

// 1 when the run has a mitigation configuration with types whose input sources name the
// portfolio.
int mitigation_applies(RSKCON* con, int portfolio_length, const char* portfolio);
// Opens the pass's position file in WORK and makes the position table (instruments ÷ depth
// buckets, a note for a depth other than 20); 0, or 1 after 598/9703 (the portfolio is then
// priced without mitigation).
[[nodiscard]] int initialize_mit_stuff(RSKCON* con, int portfolio_length, const char* portfolio,
                         std::int64_t instruments);
// Files the current instrument (its values of every state, from the run's value buffer) as
// position number sequence under its upper-case id; 0, or 1 when it cannot be written (598/9777
// for the first), the instrument then having no position and no value in the mitigated results;
// after one lost position no later one is filed.
[[nodiscard]] int write_position_pdv(RSKCON* con, long sequence);
// The position of an instrument id (upper case, without trailing blanks), or null.
mitposition* find_position(RSKCON* con, const char* id, int length);
// Opens the run's mitigation output for the instrument type's variables when the MITIGATION
// output is asked for and it is not open yet; an open failure is reported and the pass goes
// on without it.
void open_mitigation_output(RSKCON* con, VariableListNode* variables);
// Stores and frees the run's mitigation output; 0, or 3 when it is not stored: a row was lost
// (598/2528, the data set stored before stays) or the close failed (598/301).
[[nodiscard]] int close_mitigation_output(RSKCON* con);
// Closes every mitigation input, deletes the positions, their table and the position file.
void cleanup_mit_stuff(RSKCON* con);

}  // namespace qor
