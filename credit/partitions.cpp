// Exposure partitions: the connected groups of instruments that mitigation rows link, built on
// the bucket routines with one id table for exposures and mitigants (an instrument that is a
// mitigant in one row and an exposure in another is one node), and the two partition data
// sets that carry every instrument's partition number from READ to the runs.
#include "credit/partitions.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "credit/mitigation_config.h"
#include "credit/mitigation_input.h"
#include "engine/names.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/dataset.h"
#include "host/log.h"
#include "host/pool.h"
#include "host/status.h"
#include "engine/file_naming.h"
#include "support/hash_table.h"
#include "support/memory_dataset.h"

namespace qor {
namespace {

constexpr std::size_t kPartitionPoolSize = 1048576;
constexpr int kNameMax = 255;

PartitionState* state_of(RSKCON* con, bool make) {
  if (!con->partitions && make)
    con->partitions = static_cast<PartitionState*>(xmtaska(sizeof(PartitionState), kPoolCleared));
  return con->partitions;
}

// The pool of the state, made when it has none; null when it cannot be made.
QORPOOL* pool_of(PartitionState* st) {
  if (!st->pool) st->pool = xmpoolc(kPartitionPoolSize, kPartitionPoolSize, 2);
  return st->pool;
}

void close_set(PartitionDataset* p, bool discard) {
  dataset* d = p->data;
  if (d && d->open && discard && d->mode == kDatasetOutput) {
    // The new member is dropped: the data set stored before stays as it was.
    if (d->write_bound && d->write_binding) xvputt(d->write_binding);
    (void)xoclose(d->handle, 1);  // dropped: nothing to keep
    d->open = 0;
    d->handle = nullptr;
    d->write_bound = 0;
    d->write_binding = nullptr;
  } else if (d && d->open) {
    (void)close_dataset(d);  // only read, or dropped: nothing to keep
  }
  *p = {};
}

// Drops the id tables and buckets; the state record stays while a target is known.
void clear_partitions(PartitionState* st) {
  st->ids = nullptr;
  st->head = nullptr;
  st->next_partition = 0;
}

void free_state(RSKCON* con) {
  PartitionState* st = con->partitions;
  if (!st) return;
  if (st->pool) xmpoold(st->pool);
  xmtaskf(st, sizeof(PartitionState));
  con->partitions = nullptr;
}

// Closes the data set and destroys the pool after a failing partitioning: 1.
int fail_partitioning(RSKCON* con, mitdataset* open) {
  if (open) (void)close_mitigation_input(open);  // read only: nothing to store
  PartitionState* st = con->partitions;
  if (st) {
    clear_partitions(st);
    if (st->pool) xmpoold(st->pool);
    st->pool = nullptr;
  }
  return 1;
}

// One row's link: the two ids end up in one bucket.
bool link_ids(QORPOOL* pool, PartitionState* st, bucketnode* e, bucketnode* m, long* counter) {
  if (link_bucket_nodes(pool, &st->head, counter, e, m)) return true;
  xpslog("%1zUnable to allocate %li bytes of memory in create_bucket for bucket number %li",
         static_cast<long>(sizeof(partbucket)), *counter);
  return false;
}

// Partitions the rows of one open data source; false after a message.
bool bucket_rows(RSKCON* con, PartitionState* st, mitdataset* ds, dataset_obs* obs,
                 long* counter) {
  char exposure[kPartitionIdMax], mitigant[kPartitionIdMax];
  for (std::int64_t n = 1; n <= ds->observations; ++n) {
    obs->number = n;
    char *e = nullptr, *m = nullptr;
    int e_length = 0, m_length = 0;
    if (!get_mit_dependancy(con, ds, obs, &e, &e_length, &m, &m_length)) return false;
    int el = partition_id(e, e_length, exposure);
    int ml = partition_id(m, m_length, mitigant);
    bucketnode* en = lookup(st->pool, st->ids, exposure, el);
    bucketnode* mn = en ? lookup(st->pool, st->ids, mitigant, ml) : nullptr;
    if (!mn || !link_ids(st->pool, st, en, mn, counter)) return false;
  }
  return true;
}

// ---- The partition data sets ----

const char* set_routine(int which) {
  return which == 0 ? "open_bucket_dataset1" : "open_bucket_dataset2";
}

// The row record of a partition data set: EXPOSUREID and _partition_.
bool make_row(QORPOOL* pool, PartitionDataset* p, int id_length) {
  p->id = static_cast<char*>(pool->allocate(pool, static_cast<std::size_t>(id_length) + 8,
                                            kPoolCleared));
  if (!p->id) return false;
  p->number = reinterpret_cast<double*>(
      pool->allocate(pool, sizeof(double), kPoolCleared));
  static char id_name[] = "EXPOSUREID";
  static char number_name[] = "_partition_";
  dataset_var* id = p->number ? new_dataset_var(pool, id_name, p->id, id_length, 3, nullptr)
                              : nullptr;
  dataset_var* number = id ? new_dataset_var(pool, number_name, p->number, 8, 1, id) : nullptr;
  p->row = number ? new_dataset_obs(pool, id, 1) : nullptr;
  return p->row != nullptr;
}

// The length of the EXPOSUREID column of an open data set; 0 when it has none.
int id_column_length(dataset* d) {
  int number = 0;
  XVDESC desc{};
  if (xvfind(d->handle, "EXPOSUREID", 10, &number, 0) != 0 || xvname(d->handle, number, &desc))
    return 0;
  return desc.length;
}

// The id column of a new data set: as long as the instrument id can be.
int new_id_length(RSKCON* con) {
  RSKVAR* id = con->system_vars[kSysInstID];
  int n = id && id->value_length > 0 ? id->value_length : 32;
  return n > kPartitionIdMax ? kPartitionIdMax : n;
}

int open_set(RSKCON* con, int which, int mode) {
  PartitionState* st = con->partitions;
  QORPOOL* pool = st && st->member[0] ? pool_of(st) : nullptr;
  const bool output = mode == 2;
  if (!pool) {
    xpslog("%1zUnable to open output dataset in %s.", set_routine(which));
    return 1;
  }
  PartitionDataset* p = &st->sets[which];
  close_set(p, false);
  std::string member = st->member;
  if (which == 1) member += '_';
  auto* member_copy = static_cast<char*>(pool->allocate(pool, member.size() + 1, kPoolCleared));
  if (member_copy) std::memcpy(member_copy, member.data(), member.size());
  p->data = member_copy ? new_dataset(pool, st->libref, member_copy,
                                      output ? kDatasetOutput : kDatasetInput)
                        : nullptr;
  if (!p->data || open_dataset(p->data) != 0) {
    xpslog("%1zUnable to open output dataset in %s.", set_routine(which));
    *p = {};
    return 1;
  }
  int id_length = output ? new_id_length(con) : id_column_length(p->data);
  // A data set that READ wrote no row to has no columns: it is read as empty.
  if (!output && id_length < 1 && p->data->count == 0) id_length = 1;
  if (id_length < 1 || !make_row(pool, p, id_length)) {
    if (output)
      xpslog("%2zUnable to allocate %li bytes of memory for buffer in %s.",
             static_cast<long>(id_length + 8), set_routine(which));
    else
      xpslog("%1zUnable to open output dataset in %s.", set_routine(which));
    close_set(p, true);
    return 1;
  }
  st->id_length = id_length;
  p->next = 1;
  return 0;
}

int write_set(RSKCON* con, int which, const char* id, int length, int partition) {
  PartitionState* st = con->partitions;
  PartitionDataset* p = st ? &st->sets[which] : nullptr;
  if (!p || !p->data || !p->data->open || p->data->mode != kDatasetOutput) return 0;
  char normal[kPartitionIdMax];
  int n = partition_id(id, length, normal);
  int room = p->row->first->length;
  std::memset(p->id, ' ', static_cast<std::size_t>(room));
  std::memcpy(p->id, normal, static_cast<std::size_t>(n < room ? n : room));
  *p->number = partition;
  p->row->number = p->data->count + 1;
  // write_obs reports a row it cannot write; the instrument is then not kept.
  return write_obs(p->data, p->row) != 0 ? kRcWrite : kRcOk;
}

int read_set(RSKCON* con, int which, const char* id, int length) {
  PartitionState* st = con->partitions;
  PartitionDataset* p = st ? &st->sets[which] : nullptr;
  if (!p || !p->data || !p->data->open || p->data->mode != kDatasetInput) return -1;
  char normal[kPartitionIdMax + 1] = {};
  int n = partition_id(id, length, normal);
  int room = p->row->first->length;
  if (n > room) n = room;
  p->row->number = p->next++;
  if (read_obs(p->data, p->row) == 0) {
    char stored[kPartitionIdMax];
    int s = partition_id(p->id, room, stored);
    double number = *p->number;
    if (s == n && std::memcmp(stored, normal, static_cast<std::size_t>(n)) == 0 &&
        std::isfinite(number))
      return static_cast<int>(number);
  }
  xpslog("Error finding partition for %s", normal);
  return -1;
}

}  // namespace

int partition_id(const char* id, int length, char* out) {
  if (!id || length < 0) length = 0;
  if (length > kPartitionIdMax) length = kPartitionIdMax;
  while (length > 0 && (id[length - 1] == ' ' || id[length - 1] == '\0')) --length;
  for (int i = 0; i < length; ++i)
    out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(id[i])));
  return length;
}

bucketnode* lookup(QORPOOL* pool, bucketnode** table, const char* id, int length) {
  if (!table) return nullptr;
  std::size_t failed = 0;
  bucketnode* node = find_bucket_node(pool, table, id, length, nullptr, &failed);
  if (!node && pool) {
    if (failed == sizeof(bucketnode))
      xpslog("%1zUnable to allocate %li bytes of memory for mit in lookup.",
             static_cast<long>(failed));
    else
      xpslog("%1zUnable to allocate %li bytes of memory for mit->name in lookup.",
             static_cast<long>(failed));
  }
  return node;
}

int set_partition_target(RSKCON* con, const char* libref, const char* member, int length) {
  while (length > 0 && member[length - 1] == ' ') --length;
  if (!con || !libref || length < 1 || length > 31) return 1;
  PartitionState* st = state_of(con, true);
  if (!st) return 1;
  std::memcpy(st->libref, libref, 8);
  st->libref[8] = '\0';
  std::memcpy(st->member, member, static_cast<std::size_t>(length));
  st->member[length] = '\0';
  return 0;
}

int bucket_mitigants(RSKCON* con, const NameHead* name) {
  if (PartitionState* st = con->partitions) {
    for (PartitionDataset& p : st->sets) close_set(&p, true);
    clear_partitions(st);
    if (st->pool) xmpoold(st->pool);
    st->pool = nullptr;
  }
  mitcon* m = con->mitigation;
  if (!m || !m->input_sources || !name) return 0;
  if (name->length > kNameMax) {
    xpslog("%1zInvalid portfolio name:%*s", static_cast<int>(name->length), name->text);
    return 1;
  }
  std::string key(name->text, name->length);
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  hash_item* item = hash_query(m->input_sources, key.c_str());
  auto* in = item ? static_cast<inputsource*>(item->value) : nullptr;
  if (!in) {
    // A portfolio the mitigation data does not name is the common case (a second book, say),
    // not a fault the user can act on: a note, not a warning.
    xpslog("%3zThe mitigation data names no portfolio %s: it is read without mitigation buckets.",
           key.c_str());
    return 0;
  }
  if (!in->datasets || get_num_items(in->datasets) == 0) {
    xpslog("%2zSkipping portfolio source \"%s\" as it contains no data sources.", key.c_str());
    return 0;
  }
  if (create_mit_buffer2(con) != 0) return 1;
  PartitionState* st = state_of(con, true);
  if (!st || !pool_of(st)) {
    xpslog("%1zCould not create mitigation memory pool.");
    return 1;
  }
  std::size_t table_size = sizeof(bucketnode*) * kBucketSlots;
  st->ids = static_cast<bucketnode**>(st->pool->allocate(st->pool, table_size, kPoolCleared));
  if (!st->ids) {
    xpslog("%1zUnable to allocate %li bytes of memory for hash tables in bucket_mitiangants.",
           static_cast<long>(table_size));
    return fail_partitioning(con, nullptr);
  }
  long counter = 0;
  for (hash_item* it = enumerate_table(in->datasets); it; it = it->next) {
    auto* ds = static_cast<mitdataset*>(it->value);
    if (!ds) continue;
    if (open_mitigation_dataset(con, ds) != 0) {
      xpmlog(598, 305, ds->name.length, ds->name.text);
      return fail_partitioning(con, nullptr);
    }
    dataset_obs* obs = build_input_obs(con, ds);
    if (!obs) {
      (void)close_mitigation_input(ds);  // read only: nothing to store
      continue;
    }
    if (!bucket_rows(con, st, ds, obs, &counter)) return fail_partitioning(con, ds);
    (void)close_mitigation_input(ds);  // read only: nothing to store
  }
  st->next_partition = number_buckets(st->head) + 1;
  return 0;
}

int partitions_made(const RSKCON* con) {
  return con && con->partitions && con->partitions->ids ? 1 : 0;
}

int get_bucket(RSKCON* con, const char* id, int length) {
  PartitionState* st = con ? con->partitions : nullptr;
  if (!st || !st->ids) return -1;
  char normal[kPartitionIdMax];
  int n = partition_id(id, length, normal);
  if (bucketnode* node = lookup(nullptr, st->ids, normal, n); node && node->bucket)
    return static_cast<int>(node->bucket->number);
  return static_cast<int>(st->next_partition++);
}

void release_buckets(RSKCON* con, int discard) {
  if (!con || !con->partitions) return;
  for (PartitionDataset& p : con->partitions->sets) close_set(&p, discard != 0);
  free_state(con);
}

void close_bucket_datasets(RSKCON* con) {
  if (!partitions_made(con)) {
    release_buckets(con, 0);
    return;
  }
  // A READ is partitioning: only what was opened for reading closes.
  for (PartitionDataset& p : con->partitions->sets)
    if (p.data && p.data->mode == kDatasetInput) close_set(&p, false);
}

int bucket_datasets_exist(RSKCON* con) {
  PartitionState* st = con ? con->partitions : nullptr;
  if (!st || !st->member[0]) return 0;
  std::string second = std::string(st->member) + "_";
  auto exists = [st](const std::string& member) {
    return zdfxst(st->libref, member.data(), static_cast<int>(member.size()), "DATA    ") == 0;
  };
  return exists(st->member) && exists(second) ? 1 : 0;
}

void rewind_bucket_datasets(RSKCON* con) {
  if (PartitionState* st = con ? con->partitions : nullptr)
    for (PartitionDataset& p : st->sets)
      if (p.data && p.data->mode == kDatasetInput) p.next = 1;
}

int open_bucket_dataset1(RSKCON* con, int mode) { return open_set(con, 0, mode); }
int open_bucket_dataset2(RSKCON* con, int mode) { return open_set(con, 1, mode); }
int write_bucket_dataset1(RSKCON* con, const char* id, int length, int partition) {
  return write_set(con, 0, id, length, partition);
}
int write_bucket_dataset2(RSKCON* con, const char* id, int length, int partition) {
  return write_set(con, 1, id, length, partition);
}
int read_bucket_dataset1(RSKCON* con, const char* id, int length) {
  return read_set(con, 0, id, length);
}
int read_bucket_dataset2(RSKCON* con, const char* id, int length) {
  return read_set(con, 1, id, length);
}

int get_mit_dependancy(RSKCON* con, mitdataset* ds, dataset_obs* obs, char** exposure,
                       int* exposure_length, char** mitigant, int* mitigant_length) {
  mitcon* m = con ? con->mitigation : nullptr;
  if (!m) {
    xpmlog(598, 316);
    return 0;
  }
  if (!ds || !obs || read_obs(ds->input, obs) != 0) {
    xpmlog(598, 314, static_cast<long>(obs ? obs->number : 0), ds ? ds->name.length : 0,
           ds ? ds->name.text : "");
    return 0;
  }
  const char* names[2] = {"EXPOSUREID", "MITIGANTID"};
  char** outs[2] = {exposure, mitigant};
  int* lengths[2] = {exposure_length, mitigant_length};
  for (int i = 0; i < 2; ++i) {
    hash_item* item = m->variables ? hash_query(m->variables, names[i]) : nullptr;
    auto* v = item ? static_cast<mitvar*>(item->value) : nullptr;
    if (!v || !v->var || !v->var->value) {
      xpmlog(598, 315, names[i]);
      return 0;
    }
    *outs[i] = static_cast<char*>(v->var->value);
    *lengths[i] = variable_text_length(v->var);
  }
  return 1;
}

}  // namespace qor
