// Exposure partitions: while READ writes a portfolio file, the instruments that the mitigation
// data sets of its input source link (exposure to mitigant) are grouped into connected
// partitions, and every instrument written gets a partition number, kept in two partition
// data sets beside the portfolio file (one for simple positions, one for stored instruments)
// and read back in the same order when the file is read, so that a run split into parts
// keeps every group of linked instruments in one part.
#pragma once
#include <cstdint>

#include "credit/buckets.h"

namespace qor {

struct RSKCON;
struct QORPOOL;
struct NameHead;
struct mitdataset;
struct dataset;
struct dataset_obs;

// Longest id kept (characters; longer ids are cut).
constexpr int kPartitionIdMax = 256;

// One partition data set: its description, row record and the row's storage.
struct PartitionDataset {
  dataset* data;
  dataset_obs* row;
  char* id;       // id_length bytes, blank-padded
  double* number;  // _partition_
  std::int64_t next;  // the next row to read
};

// The partition state of a run context (RSKCON::partitions).
struct PartitionState {
  QORPOOL* pool;     // ids, nodes, buckets and the write rows; null when nothing was partitioned
  bucketnode** ids;  // one id table for exposures and mitigants alike
  partbucket* head;
  long next_partition;
  int id_length;      // characters of the EXPOSUREID column
  char libref[9];     // where the portfolio file's members are (blank-padded, terminated)
  char member[33];    // the portfolio file's member name
  PartitionDataset sets[2];
};

// Tells the partition routines where the portfolio file's members are (libref: 8 characters,
// blank-padded): its partition data sets are member and member + "_" there. 0, or 1 when the
// name leaves no room for the second data set's "_" or memory is short.
[[nodiscard]] int set_partition_target(RSKCON* con, const char* libref, const char* member, int length);

// Partitions the mitigants of the input source of that portfolio file name: 0 (also when
// there is nothing to partition), or 1 on failure, the partition state then cleared.
[[nodiscard]] int bucket_mitigants(RSKCON* con, const NameHead* name);
// 1 when the last bucket_mitigants made partitions.
int partitions_made(const RSKCON* con);
// The partition number of an instrument id: its bucket's, or for an id no row names the next
// free number; -1 when nothing was partitioned. Ids compare upper-cased without trailing
// blanks.
int get_bucket(RSKCON* con, const char* id, int length);
// Closes both partition data sets (an output one is discarded when discard is set, so that a
// failed READ keeps the old ones) and destroys the partition pool.
void release_buckets(RSKCON* con, int discard = 0);
// Mode 2 creates the data set for writing, any other mode opens it for reading: 0, or 1 after
// a message.
[[nodiscard]] int open_bucket_dataset1(RSKCON* con, int mode);
[[nodiscard]] int open_bucket_dataset2(RSKCON* con, int mode);
// Appends (id, partition) to the data set: 0, also when it is not open (nothing is written);
// kRcWrite when the row could not be written (reported).
[[nodiscard]] int write_bucket_dataset1(RSKCON* con, const char* id, int length, int partition);
[[nodiscard]] int write_bucket_dataset2(RSKCON* con, const char* id, int length, int partition);
// The partition number of the data set's next row when its id is the given one; -1 otherwise
// (logged) and when the data set is not open. A value, which every caller reads.
int read_bucket_dataset1(RSKCON* con, const char* id, int length);
int read_bucket_dataset2(RSKCON* con, const char* id, int length);
// Closes the partition data sets opened for reading; they stay on disk. While a READ is
// partitioning, its partitions and output data sets stay.
void close_bucket_datasets(RSKCON* con);
// 1 when both partition data sets of the target exist.
int bucket_datasets_exist(RSKCON* con);
// The partition data sets open for reading start again at their first row.
void rewind_bucket_datasets(RSKCON* con);

// Reads observation obs->number of the data source and points the outs at the storage of
// EXPOSUREID and MITIGANTID with their lengths: 1, or 0 after 598/314 (the row cannot be
// read), 598/315 (a system variable is missing) or 598/316 (no mitigation container).
[[nodiscard]] int get_mit_dependancy(RSKCON* con, mitdataset* ds, dataset_obs* obs, char** exposure,
                       int* exposure_length, char** mitigant, int* mitigant_length);
// The node of an id in a table; with a pool, made when missing (null after a message when
// memory is short); without one only searched.
bucketnode* lookup(QORPOOL* pool, bucketnode** table, const char* id, int length);
// The id as partitions compare it: at most kPartitionIdMax characters, trailing blanks
// removed, upper case; its length.
int partition_id(const char* id, int length, char* out);

}  // namespace qor
