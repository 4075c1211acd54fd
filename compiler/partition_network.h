// The function partition_network of procedure COMPILE: every node of a data set of links
// between two kinds of nodes is written with the number of the connected group it belongs to.
#pragma once

namespace qor {

struct CMPPGM;
struct CMPCALL;
struct CMPARGS;

constexpr const char* kPartitionFunction = "partition_network";

// Installs partition_network in the program's compile session; 0, or the host's result after
// message 166/309.
[[nodiscard]] int install_bucket_function(CMPPGM* program);

// The host compiler's call: the five character arguments, trailing blanks removed, go to
// bucket(); 0 in every case (failures are in the log).
[[nodiscard]] int cmp_bucket(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv,
                             void* second);

// One call of the function: links read from input (columns first and second) into groups,
// every node written to output with its group number in column name and _partition_.
// 0, or 1 after the failure was logged.
[[nodiscard]] int bucket(int input_length, const char* input, int first_length, const char* first,
                         int second_length, const char* second, int output_length,
                         const char* output, int name_length, const char* name);

// Splits a one- or two-level data set name into libref (8 characters, blank padded) and member
// (NUL-terminated, room kXoNameMax + 1); one level gives WORK. Any other form leaves WORK and
// no member: false.
bool parse_dataset_name(const char* name, int length, char* libref, char* member);

}  // namespace qor
