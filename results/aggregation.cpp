// Building the aggregation structure of a run from its cross-classification (class variables
// in key order, the key layout, the crossings and base crossings, the hash table) and adding
// instruments to the cells of the base crossings.
#include "results/aggregation.h"

#include <cstring>
#include <vector>

#include "engine/cross_classes.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/variables.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/pool.h"
#include "records/execution_block.h"

namespace qor {
namespace {

// Limits the first table only, whose size is then at most 16381, the largest prime not above
// 16384; rehash may grow the table past it.
constexpr std::uint32_t kTableCap = 16384;
// Keys up to this many bytes are built on the stack in aggregation_access; a longer key takes a
// pool block for the length of the call.
constexpr std::uint32_t kScratchKey = 1024;
constexpr int kMaxClassVariables = 24;  // the page array has room for 2^n crossings
constexpr int kUserDataFlags = static_cast<int>(0x80000000u);

std::uint32_t bit(int index) { return 1u << index; }

int popcount(std::uint32_t m) {
  // m & (m - 1) clears the lowest set bit, so the loop turns once per set bit: 12 (1100) becomes
  // 8, then 0, which gives 2.
  int n = 0;
  for (; m; m &= m - 1) ++n;
  return n;
}

bool debug_listing(RSKCON* con) { return con->debug && con->debug_groups; }

// The result area of a cell, from the run's thread-kernel pool (the host pool when the run
// has none).
unsigned char* allocate_user_data(RSKCON* con, std::size_t size) {
  ProjectPoolObject* kernel = con->exec ? con->exec->kernel_pool : nullptr;
  void* block = nullptr;
  if (kernel && kernel->allocate) {
    block = kernel->allocate(kernel, size, kUserDataFlags);
    // Cleared here so that a new cell's results start from zeros on both paths; the host pool path
    // asks for cleared memory itself.
    if (block) std::memset(block, 0, size);
    else {
      xpmlog(598, 2797, static_cast<long>(size), "crossclassification user data");
      con->out_of_memory = 1;
    }
  } else {
    block = aggregation_allocate(con, size, "crossclassification user data");
  }
  return static_cast<unsigned char*>(block);
}

int find_node(const std::vector<RSKVAR*>& vars, RSKVAR* v) {
  for (std::size_t i = 0; i < vars.size(); ++i)
    if (vars[i] == v) return static_cast<int>(i);
  return -1;
}

// Returns the index of a variable, adding it on first sight. The index is also its bit number in
// the page masks and its place in the key order, so a variable named by two hierarchies keeps one
// bit.
int append_node(std::vector<RSKVAR*>& vars, RSKVAR* v) {
  int i = find_node(vars, v);
  if (i >= 0) return i;
  vars.push_back(v);
  return static_cast<int>(vars.size()) - 1;
}

bool is_prime(std::uint32_t x) {
  if (x % 2 == 0 && x != 2) return false;
  if (x < 9) return true;
  for (std::uint32_t d = 3; static_cast<std::uint64_t>(d) * d <= x; d += 2)
    if (d != x && x % d == 0) return false;
  return true;
}

// Builds the node array and the key layout; 0 or 1.
int create_nodes(RSKCON* con, RSKGRP* c, const std::vector<RSKVAR*>& vars) {
  int n = static_cast<int>(vars.size());
  c->variable_count = n;
  c->nodes = static_cast<AggregationClassNode*>(aggregation_allocate(
      con, sizeof(AggregationClassNode) * static_cast<std::size_t>(n),
      "crossclassification variables"));
  if (!c->nodes) return 1;
  int offset = 0;
  for (int i = 0; i < n; ++i) {
    AggregationClassNode& node = c->nodes[i];
    RSKVAR* v = vars[static_cast<std::size_t>(i)];
    // The array is also linked, so that a caller of rskgrpz can walk it as a list while the code
    // here indexes it by bit number.
    node.next = i + 1 < n ? &c->nodes[i + 1] : nullptr;
    node.variable = v;
    node.storage = v->storage_type.code;
    node.width = node.storage == kStoreDouble ? 8 : v->value_length;
    // Keeps the address and not the value: rskgrp0 reads the variable's current value through it
    // on each call, so the value storage must stay where it is while the structure is in use.
    node.value = v->value;
    // Alignment can leave gaps between the parts. Hashing and comparing run over the whole key, so
    // gap bytes must be equal in all keys; rskgrp0 and aggregation_access zero their buffers for
    // this reason.
    offset = rskalgn(offset, &v->storage_type);
    node.key_position = offset;
    offset += node.width;
  }
  c->class_variables = n > 0 ? c->nodes : nullptr;
  c->key_length = static_cast<std::uint32_t>(offset);
  c->key = static_cast<unsigned char*>(
      aggregation_allocate(con, c->key_length > 0 ? c->key_length : 1, "variable key"));
  return c->key ? 0 : 1;
}

int add_page(RSKCON* con, RSKGRP* c, std::uint32_t mask) {
  // Hierarchies can share crossings, and the bits of s beyond a short hierarchy repeat masks.
  // Dropping the duplicates also keeps page_count within the 2^n entries of the page array.
  if (rskgrpp(c, mask)) return 0;
  auto* page = static_cast<AggregationPage*>(
      aggregation_allocate(con, sizeof(AggregationPage), "crossclassification pages"));
  if (!page) return 1;
  page->control = c;
  page->mask = mask;
  page->count = popcount(mask);
  c->pages[c->page_count++] = page;
  return 0;
}

// Every admissible crossing of every hierarchy, then ordered by class variables, most first.
int create_pages(RSKCON* con, RSKGRP* c, const std::vector<std::vector<int>>& hierarchy_nodes,
                 const std::vector<std::vector<int>>& crossed) {
  int n = c->variable_count;
  c->pages = static_cast<AggregationPage**>(aggregation_allocate(
      con, sizeof(AggregationPage*) << n, "crossclassification pages"));
  if (!c->pages) return 1;
  // A netting variable that is last in key order and not a dimension is left out of the
  // enumeration. It then appears only in the page of all class variables, which is added after the
  // loops.
  bool netting_last = c->netting && c->netting_mask == bit(n - 1);
  int w = netting_last ? n - 1 : n;
  for (std::size_t h = 0; h < hierarchy_nodes.size(); ++h) {
    const std::vector<int>& idx = hierarchy_nodes[h];
    int m = static_cast<int>(idx.size());
    for (std::uint32_t s = 0; s < (1u << w); ++s) {
      bool admissible = true;
      // A variable that is not marked crossed needs its predecessor in the hierarchy. For A, B
      // with B not crossed, s = 0, 1 and 3 pass and give the total, A and AB, while s = 2 (B
      // alone) is refused.
      for (int j = 1; j < m && admissible; ++j)
        if (!((s >> (j - 1)) & 1) && ((s >> j) & 1) && !crossed[h][static_cast<std::size_t>(j)])
          admissible = false;
      if (!admissible) continue;
      std::uint32_t mask = 0;
      int b = 0;
      for (int j = 0; j < m; ++j, ++b)
        if ((s >> b) & 1) mask |= bit(idx[static_cast<std::size_t>(j)]);
      if (c->al_position && ((s >> b) & 1)) {
        mask |= bit(c->al_position - 1);
        ++b;
      }
      if (c->netting_position && ((s >> b) & 1)) mask |= bit(c->netting_position - 1);
      if (add_page(con, c, mask) != 0) return 1;
    }
  }
  // bit(n) - 1 sets the n lowest bits: 7 for three variables. This mask contains all the others,
  // so create_base_pages then finds it as the single base crossing.
  if (netting_last && add_page(con, c, (n >= 32 ? 0u : bit(n)) - 1u) != 0) return 1;
  for (int i = 0; i + 1 < c->page_count; ++i)
    for (int j = i + 1; j < c->page_count; ++j)
      if (c->pages[i]->count < c->pages[j]->count) std::swap(c->pages[i], c->pages[j]);
  return 0;
}

// Keeps the masks that no other mask contains. Of the pages AB, A, C and the total, AB and C are
// base: A lies within AB, and the total (mask 0) within both. Masks are unique, so q != m skips
// just the page itself.
int create_base_pages(RSKCON* con, RSKGRP* c) {
  c->base_masks = static_cast<std::uint32_t*>(aggregation_allocate(
      con, sizeof(std::uint32_t) * static_cast<std::size_t>(c->page_count),
      "crossclassification pages"));
  if (!c->base_masks) return 1;
  for (int i = 0; i < c->page_count; ++i) {
    std::uint32_t m = c->pages[i]->mask;
    bool contained = false;
    for (int j = 0; j < c->page_count && !contained; ++j) {
      std::uint32_t q = c->pages[j]->mask;
      contained = q != m && (q & m) == m;
    }
    if (!contained) c->base_masks[c->base_count++] = m;
  }
  return 0;
}

int create_hash_table(RSKCON* con, RSKGRP* c) {
  // The estimate assumes five values per class variable. The total, A and AB give 1 + 5 + 25 = 31
  // cells; doubled to 62, the table gets 61 buckets.
  std::uint32_t e = 0;
  for (int i = 0; i < c->page_count; ++i) {
    std::uint32_t p = 1;
    for (int k = 0; k < c->pages[i]->count; ++k) p *= 5;
    e += p;
  }
  c->estimate = e;
  std::uint32_t t = 2 * e;
  c->table_size = aggregation_largest_prime(t <= kTableCap ? t : kTableCap);
  c->buckets = static_cast<AggregationCell**>(aggregation_allocate(
      con, sizeof(AggregationCell*) * c->table_size, "aggregation hash table"));
  if (!c->buckets) return 1;
  c->cell_count = 0;
  c->tables_built = 1;
  return 0;
}

// Writes the total marker over every class variable the mask does not hold.
void totalize_key(const RSKGRP* c, unsigned char* key, std::uint32_t mask) {
  for (int i = 0; i < c->variable_count; ++i) {
    if (mask & bit(i)) continue;
    const AggregationClassNode& node = c->nodes[i];
    unsigned char* part = key + node.key_position;
    // One fixed marker replaces the value of a variable outside the crossing, so instruments that
    // differ only in such variables get equal keys and share a cell.
    if (node.storage == kStoreDouble) {
      double m = missing_value();
      std::memcpy(part, &m, 8);
    } else if (node.width > 0) {
      std::memset(part, ' ', static_cast<std::size_t>(node.width));
      part[0] = '+';
    }
  }
}

void rehash(RSKCON* con, RSKGRP* c, std::uint32_t size) {
  auto* buckets = static_cast<AggregationCell**>(
      aggregation_allocate(con, sizeof(AggregationCell*) * size, "hash table"));
  if (!buckets) return;  // the run goes on with the smaller table
  for (std::uint32_t b = 0; b < c->table_size; ++b) {
    AggregationCell* cell = c->buckets[b];
    while (cell) {
      // Read before the chain field is overwritten. Cells are relinked and not copied, so pointers
      // to cells and their result areas stay valid across a rehash.
      AggregationCell* next = cell->chain;
      std::uint32_t at = aggregation_hash(cell->key, c->key_length, cell->mask, size);
      cell->chain = buckets[at];
      buckets[at] = cell;
      cell = next;
    }
  }
  // The old array is released by its old size, so this must come before table_size changes.
  aggregation_release(con, c->buckets, sizeof(AggregationCell*) * c->table_size);
  c->buckets = buckets;
  c->table_size = size;
  ++c->tables_built;
}

AggregationCell* make_cell(RSKCON* con, AggregationPage* page, const unsigned char* key,
                           std::uint32_t bucket) {
  RSKGRP* c = page->control;
  auto* cell = static_cast<AggregationCell*>(
      aggregation_allocate(con, sizeof(AggregationCell), "crossclassification cell"));
  if (!cell) return nullptr;
  cell->key = static_cast<unsigned char*>(
      aggregation_allocate(con, c->key_length > 0 ? c->key_length : 1, "crossclassification key"));
  cell->result = cell->key ? allocate_user_data(con, c->result_length > 0 ? c->result_length : 1)
                           : nullptr;
  // Covers a failed key as well as a failed result area. The cell is not yet linked anywhere, so
  // releasing the blocks undoes everything.
  if (!cell->result) {
    if (cell->key) aggregation_release(con, cell->key, c->key_length > 0 ? c->key_length : 1);
    aggregation_release(con, cell, sizeof(AggregationCell));
    return nullptr;
  }
  std::memcpy(cell->key, key, c->key_length);
  cell->control = c;
  cell->mask = page->mask;
  // A cell is in two lists: the bucket's chain, for lookups, and its page's list, through which
  // cells are counted and released.
  cell->chain = c->buckets[bucket];
  c->buckets[bucket] = cell;
  cell->next = page->cells;
  page->cells = cell;
  cell->number = ++c->cell_count;
  // Comes after the linking because bucket was computed for the old table size. With 61 buckets
  // the 62nd cell triggers it, and the new size is the largest prime not above 122, which is 113.
  if (c->cell_count > c->table_size)
    rehash(con, c, aggregation_largest_prime(2 * c->table_size));
  return cell;
}

// Collects the class variables, then builds nodes, pages, base masks and hash table in that order,
// as each step reads the one before. Returns 0, 1 when memory is short or there are too many
// variables, or 2 when a class variable is unknown or none is defined.
int build(RSKCON* con, RSKCCS* ccs, RSKVAR* netting, int netting_dimension, RSKGRP* c) {
  std::vector<RSKVAR*> vars;
  std::vector<std::vector<int>> hierarchy_nodes;
  std::vector<std::vector<int>> crossed;
  for (HierarchyNode* h = ccs->head; h; h = h->next) {
    hierarchy_nodes.emplace_back();
    crossed.emplace_back();
    for (ClassVariableNode* v = h->head; v; v = v->next) {
      RSKVAR* var = rskvar(con, &v->name);
      if (!var) return 2;
      hierarchy_nodes.back().push_back(append_node(vars, var));
      crossed.back().push_back(v->crossed);
    }
  }
  // Positions are stored as index plus 1, so the cleared value 0 means that the variable is not
  // used.
  if (ccs->uses_altype && con->system_vars[kSysALtype])
    c->al_position = append_node(vars, con->system_vars[kSysALtype]) + 1;
  int netting_index = -1;
  if (netting) {
    // A netting variable that is already a class variable keeps its index and bit. Otherwise it is
    // appended last, as a dimension with a position of its own or as a mask bit that create_pages
    // treats apart.
    int existing = find_node(vars, netting);
    if (existing >= 0) {
      netting_index = existing;
      c->netting_mask = bit(existing);
    } else {
      netting_index = append_node(vars, netting);
      if (netting_dimension) c->netting_position = netting_index + 1;
      else c->netting_mask = bit(netting_index);
    }
  }
  // Checked before anything is sized by 2^n: 24 variables already need room for 16,777,216 page
  // pointers.
  if (vars.size() > static_cast<std::size_t>(kMaxClassVariables)) {
    xpmlog(598, 2797, static_cast<long>(sizeof(AggregationPage*) << vars.size()),
           "crossclassification pages");
    con->out_of_memory = 1;
    return 1;
  }
  if (create_nodes(con, c, vars) != 0) return 1;
  // Points into the node array, so it follows create_nodes; create_pages tests it, so it comes
  // before that call.
  if (netting_index >= 0) c->netting = &c->nodes[netting_index];
  if (vars.empty()) {
    if (debug_listing(con)) xpsout("rskgrpc: No variables defined");
    return 2;
  }
  if (create_pages(con, c, hierarchy_nodes, crossed) != 0 || create_base_pages(con, c) != 0 ||
      create_hash_table(con, c) != 0)
    return 1;
  // Set after create_pages, whose test for a netting variable kept out of the enumeration would
  // otherwise match this dimension too.
  if (c->netting_position) c->netting_mask = bit(c->netting_position - 1);
  return 0;
}

// A missing number or an all-blank text means no netting set; storage types other than these two
// count as having none.
bool has_netting_set(const AggregationClassNode* node) {
  if (node->storage == kStoreDouble) {
    double v;
    std::memcpy(&v, node->value, 8);
    return !is_missing(v);
  }
  if (node->storage == kStoreChar) {
    const auto* p = static_cast<const unsigned char*>(node->value);
    for (int i = 0; i < node->width; ++i)
      if (p[i] != ' ') return true;
  }
  return false;
}

}  // namespace

// Takes cleared memory from the run's host pool. The builders rely on the zeros: page and base
// counts, positions and cell lists are not initialized elsewhere. Without a pool it fails as when
// memory is short, with the message and the flag.
void* aggregation_allocate(RSKCON* con, std::size_t size, const char* label) {
  QORPOOL* pool = con && con->exec ? con->exec->host_pool : nullptr;
  void* block = pool ? pool->allocate(pool, size, kPoolCleared) : nullptr;
  if (!block) {
    xpmlog(598, 2797, static_cast<long>(size), label);
    if (con) con->out_of_memory = 1;
  }
  return block;
}

void aggregation_release(RSKCON* con, void* block, std::size_t size) {
  QORPOOL* pool = con && con->exec ? con->exec->host_pool : nullptr;
  if (pool && block && pool->free) pool->free(pool, block, size, 0);
}

std::uint32_t aggregation_largest_prime(std::uint32_t x) {
  while (x > 1 && !is_prime(x)) --x;
  // The result is at least 1, because aggregation_hash divides by it.
  return x > 0 ? x : 1;
}

// The second pass goes on from the first one's result, with unsigned wraparound. Key bytes 1, 2
// give 243, then 8865076; with mask 1 and 61 buckets the cell goes to bucket 8. Adding the mask
// spreads equal keys of different crossings.
std::uint32_t aggregation_hash(const unsigned char* key, std::uint32_t length, std::uint32_t mask,
                               std::uint32_t table_size) {
  std::uint32_t h = 0;
  for (std::uint32_t i = 0; i < length; ++i) h = h * 241u + key[i];
  for (std::uint32_t i = 0; i < length; ++i) h = h * 191u + key[i];
  return (h + mask) % table_size;
}

int rskgrpd(RSKCON* con, RSKCCS* ccs, RSKVAR* netting, RSKGRP** out,
            std::uint32_t result_length) {
  return rskgrpd_run(con, ccs, netting, 0, nullptr, out, result_length);
}

int rskgrpd_run(RSKCON* con, RSKCCS* ccs, RSKVAR* netting, int netting_dimension,
                AggregationRun* run, RSKGRP** out, std::uint32_t result_length) {
  if (out) *out = nullptr;
  if (!ccs) {
    if (debug_listing(con)) xpsout("rskgrpc: No cross-classification structure");
    return 1;
  }
  auto* c = static_cast<RSKGRP*>(aggregation_allocate(con, sizeof(RSKGRP), "aggregation control"));
  if (!c) return 1;
  // Handed out before the build, so the caller holds the control even when a later step fails;
  // success shows in the return code alone.
  if (out) *out = c;
  c->run = run ? run
               : static_cast<AggregationRun*>(
                     aggregation_allocate(con, sizeof(AggregationRun), "aggregation control"));
  if (!c->run) return 1;
  c->result_length = result_length;
  // A run passed in by the caller has its result length overwritten here.
  c->run->result_length = result_length;
  return build(con, ccs, netting, netting_dimension, c);
}

AggregationPage* rskgrpp(RSKGRP* c, std::uint32_t mask) {
  for (int i = 0; c && i < c->page_count; ++i)
    if (c->pages[i]->mask == mask) return c->pages[i];
  return nullptr;
}

// Finds the cell of a key in one crossing, or makes it; null when memory is short. The key is
// copied first, because the totals overwrite parts of it and rskgrp0 passes the same key for the
// next crossing.
AggregationCell* aggregation_access(RSKCON* con, AggregationPage* page, const unsigned char* key,
                                    std::uint32_t key_length) {
  RSKGRP* c = page->control;
  unsigned char fixed[kScratchKey];
  unsigned char* scratch = fixed;
  std::size_t room = c->key_length > 0 ? c->key_length : 1;
  if (c->key_length > kScratchKey) {
    scratch = static_cast<unsigned char*>(aggregation_allocate(con, room, "key"));
    if (!scratch) return nullptr;
  }
  std::memset(scratch, 0, room);
  // A longer key is cut to the key length; a shorter one leaves zeros at the end.
  std::memcpy(scratch, key, key_length < c->key_length ? key_length : c->key_length);
  totalize_key(c, scratch, page->mask);
  std::uint32_t bucket = aggregation_hash(scratch, c->key_length, page->mask, c->table_size);
  AggregationCell* found = nullptr;
  // The mask is compared too: a missing value observed in one crossing and the total marker of
  // another can give identical key bytes.
  for (AggregationCell* cell = c->buckets[bucket]; cell && !found; cell = cell->chain)
    if (cell->mask == page->mask && std::memcmp(cell->key, scratch, c->key_length) == 0)
      found = cell;
  if (!found) found = make_cell(con, page, scratch, bucket);
  if (scratch != fixed) aggregation_release(con, scratch, room);
  return found;
}

std::uint32_t aggregation_count_cells(const AggregationPage* page) {
  std::uint32_t n = 0;
  for (const AggregationCell* c = page ? page->cells : nullptr; c; c = c->next) ++n;
  return n;
}

// Copies the key as the last rskgrp0 call left it, without total markers. The destination needs
// room for key_length bytes.
void aggregation_concatenate_key(const RSKGRP* c, unsigned char* destination) {
  std::memcpy(destination, c->key, c->key_length);
}

// Builds the key from the variables' current values and hands the result area of one cell per base
// crossing to the routine. A nonzero routine result ends the loop and is returned, with earlier
// crossings already updated. *cell_number ends as the number of the last cell reached.
int rskgrp0(RSKCON* con, RSKGRP* c, AggregationCellFn routine, void* argument,
            std::int32_t* cell_number) {
  std::memset(c->key, 0, c->key_length);
  for (int i = 0; i < c->variable_count; ++i) {
    const AggregationClassNode& node = c->nodes[i];
    if (node.value)
      std::memcpy(c->key + node.key_position, node.value, static_cast<std::size_t>(node.width));
  }
  std::uint32_t netting_bit = c->netting ? bit(static_cast<int>(c->netting - c->nodes)) : 0;
  for (int b = 0; b < c->base_count; ++b) {
    AggregationPage* page = rskgrpp(c, c->base_masks[b]);
    // Reset for each crossing and set before the routine runs, so it tells whether the current
    // cell belongs to an actual netting set.
    c->run->netting_present = 0;
    if (c->netting && (page->mask & netting_bit) && has_netting_set(c->netting))
      c->run->netting_present = 1;
    AggregationCell* cell = aggregation_access(con, page, c->key, c->key_length);
    if (!cell) {
      c->run->failure = 1;
      if (con->exec) con->exec->failure = 1;
      return 1;
    }
    if (cell_number) *cell_number = static_cast<std::int32_t>(cell->number);
    if (routine) {
      int rc = routine(con, argument, cell->result);
      if (rc != 0) return rc;
    }
  }
  return 0;
}

std::uint32_t rskgrp3(RSKCON*, RSKGRP* c) { return c ? c->cell_count : 0; }

// Bytes that one cell takes: its key, its result area and the cell record.
std::uint32_t rskgrp4(RSKCON*, RSKGRP* c) {
  return c ? c->key_length + c->result_length + static_cast<std::uint32_t>(sizeof(AggregationCell))
           : 0;
}

std::uint32_t rskgrp5(RSKCON*, RSKGRP* c) { return c ? c->estimate : 0; }

int rskgrpf(RSKCON*, RSKGRP*) { return 0; }

// Empties the structure for another filling. Nodes, pages, base masks and the table at its grown
// size stay, and cell numbers start from 1 again.
int rskgrpi(RSKCON* con, RSKGRP* c) {
  if (!c) return 0;
  for (int i = 0; i < c->page_count; ++i) {
    AggregationCell* cell = c->pages[i]->cells;
    while (cell) {
      AggregationCell* next = cell->next;
      // The result area stays with the run's thread-kernel pool, which frees whole.
      aggregation_release(con, cell->key, c->key_length > 0 ? c->key_length : 1);
      aggregation_release(con, cell, sizeof(AggregationCell));
      --c->cell_count;
      cell = next;
    }
    c->pages[i]->cells = nullptr;
  }
  // The buckets still point at released cells, so they must be cleared before the next lookup.
  std::memset(c->buckets, 0, sizeof(AggregationCell*) * c->table_size);
  c->cell_count = 0;
  return 0;
}

AggregationClassNode* rskgrpz(RSKCON*, RSKGRP* aggregation) {
  return aggregation ? aggregation->class_variables : nullptr;
}

}  // namespace qor
