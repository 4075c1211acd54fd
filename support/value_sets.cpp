// Value sets over height-balanced (AVL) trees, the trees' insertion and search with their key
// comparisons, and a Hoare quicksort over any indexable collection through caller routines.
#include "support/value_sets.h"

#include <cmath>
#include <cstring>

#include "host/formats.h"
#include "host/log.h"
#include "host/missing.h"
#include "support/runtime.h"

namespace qor {
namespace {

constexpr int kNumericWidth = 16;

double key_double(const void* node, int key_offset) {
  double v;
  std::memcpy(&v, static_cast<const char*>(node) + key_offset, sizeof v);
  return v;
}

int byte_compare(const void* a, const void* b, int key_length, int key_offset) {
  int c = std::memcmp(static_cast<const char*>(a) + key_offset,
                      static_cast<const char*>(b) + key_offset, key_length);
  return (c > 0) - (c < 0);
}

// Tree key order: the compare routine when given; else a negative key length means a double
// at the offset (equal only when exactly equal), a positive one unsigned bytes.
int tree_compare(const void* a, const void* b, int key_length, int key_offset, ZTRECMP compare) {
  if (compare) return compare(a, b, key_length, key_offset);
  if (key_length < 0) {
    double x = key_double(a, key_offset), y = key_double(b, key_offset);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  return byte_compare(a, b, key_length, key_offset);
}

// The missing code for ordering: '_' counts as 0, below every other code.
int missing_order(double v) {
  int code = missing_code(v);
  return code == kMissingUnderscore ? 0 : code;
}

std::size_t node_size(const ZVALSET* set) {
  return static_cast<std::size_t>(set->key_offset) +
         (set->type == kZvNumeric ? sizeof(double) : static_cast<std::size_t>(set->width));
}

int key_length_of(const ZVALSET* set) {
  return set->type == kZvNumeric ? static_cast<int>(sizeof(double)) : set->width;
}

// A cleared level node carrying a copy of the value as its key; null when memory is short.
ZVNODE* new_level_node(ZVALSET* set, const void* value) {
  auto* node = static_cast<ZVNODE*>(vmalcp_handler(set->pool, node_size(set), kPoolCleared));
  if (node)
    std::memcpy(reinterpret_cast<char*>(node) + set->key_offset, value,
                static_cast<std::size_t>(key_length_of(set)));
  return node;
}

// Places the node's level text in the array: at its arrival number (mode 0) or at the fill
// position, which becomes its number (mode 1).
void place_level(ZVALSET* set, ZVNODE* node, int mode) {
  int index = node->number;
  if (mode == 1) {
    index = set->fill_position;
    node->number = index;
  }
  ++set->fill_position;
  if (index < 0 || index >= set->count) return;  // a level the count does not cover
  char* slot = set->levels + static_cast<std::size_t>(index) * set->width;
  const char* key = reinterpret_cast<const char*>(node) + set->key_offset;
  if (set->type == kZvNumeric)
    xpfs(key_double(node, set->key_offset), set->format, set->width, slot);
  else
    std::memcpy(slot, key, static_cast<std::size_t>(set->width));
}

void flatten(ZVALSET* set, ZTRENODE* node, int mode) {
  if (!node) return;
  flatten(set, node->left, mode);
  place_level(set, reinterpret_cast<ZVNODE*>(node), mode);
  flatten(set, node->right, mode);
}

void free_nodes(ZVALSET* set, ZTRENODE* node) {
  if (!node) return;
  free_nodes(set, node->left);
  free_nodes(set, node->right);
  vmfree_handler(set->pool, node, node_size(set), 0);
}

// Rotates the rebalancing point s, which leans too far to side a (-1 left, +1 right), with its
// child r on that side; returns the new top of the subtree.
ZTRENODE* rebalance(ZTRENODE* s, ZTRENODE* r, int a) {
  auto child = [](ZTRENODE* n, int side) -> ZTRENODE*& { return side < 0 ? n->left : n->right; };
  if (r->balance == a) {  // single rotation
    child(s, a) = child(r, -a);
    child(r, -a) = s;
    s->balance = 0;
    r->balance = 0;
    return r;
  }
  ZTRENODE* p = child(r, -a);  // double rotation
  child(r, -a) = child(p, a);
  child(p, a) = r;
  child(s, a) = child(p, -a);
  child(p, -a) = s;
  if (p->balance == a) {
    s->balance = static_cast<short>(-a);
    r->balance = 0;
  } else if (p->balance == 0) {
    s->balance = 0;
    r->balance = 0;
  } else {
    s->balance = 0;
    r->balance = static_cast<short>(a);
  }
  p->balance = 0;
  return p;
}

}  // namespace

int CompD(const void* a, const void* b, int key_length, int key_offset) {
  double x = key_double(a, key_offset), y = key_double(b, key_offset);
  bool mx = is_missing(x), my = is_missing(y);
  if (!mx && !my) {
    double fuzz = std::fabs(x + y) * 500.0 * 0x1p-53;
    if (x < y - fuzz) return -1;
    if (!(x <= y + fuzz)) return 1;
    return 0;
  }
  if (!mx) return 1;
  if (!my) return -1;
  int cx = missing_order(x), cy = missing_order(y);
  return (cx > cy) - (cx < cy);
}

int CompC(const void* a, const void* b, int key_length, int key_offset) {
  return byte_compare(a, b, key_length, key_offset);
}

int ztrecc(const void* a, const void* b, int key_length, int key_offset) {
  return byte_compare(a, b, key_length, key_offset);
}

// Height-balanced insertion: an equal key returns the node already in the tree.
ZTRENODE* ztrebdf(ZTRENODE** root, ZTRENODE* node, int key_length, int key_offset,
                  ZTRECMP compare) {
  if (!root || !node) return nullptr;
  node->left = node->right = nullptr;
  node->balance = 0;
  if (!*root) {
    *root = node;
    return node;
  }

  // Walk down, remembering the deepest unbalanced node on the path and its parent.
  ZTRENODE* s = *root;
  ZTRENODE* s_parent = nullptr;
  for (ZTRENODE* p = *root;;) {
    int c = tree_compare(node, p, key_length, key_offset, compare);
    if (c == 0) return p;
    ZTRENODE*& next = c < 0 ? p->left : p->right;
    if (!next) {
      next = node;
      break;
    }
    if (next->balance != 0) {
      s = next;
      s_parent = p;
    }
    p = next;
  }

  // The nodes below the rebalancing point lean towards the new node.
  int a = tree_compare(node, s, key_length, key_offset, compare) < 0 ? -1 : 1;
  ZTRENODE* r = a < 0 ? s->left : s->right;
  for (ZTRENODE* x = r; x != node;) {
    int c = tree_compare(node, x, key_length, key_offset, compare);
    if (c == 0) {
      xebug("ztrebld: invalid compare");
      return nullptr;
    }
    x->balance = static_cast<short>(c < 0 ? -1 : 1);
    x = c < 0 ? x->left : x->right;
  }

  if (s->balance == 0) {
    s->balance = static_cast<short>(a);
  } else if (s->balance == -a) {
    s->balance = 0;
  } else {
    ZTRENODE* top = rebalance(s, r, a);
    if (!s_parent)
      *root = top;
    else if (s_parent->left == s)
      s_parent->left = top;
    else
      s_parent->right = top;
  }
  return node;
}

ZTRENODE* ztrefdf(ZTRENODE** root, const ZTRENODE* key, int key_length, int key_offset,
                  ZTRECMP compare) {
  if (!root || !key) return nullptr;
  for (ZTRENODE* p = *root; p;) {
    int c = tree_compare(key, p, key_length, key_offset, compare);
    if (c == 0) return p;
    p = c < 0 ? p->left : p->right;
  }
  return nullptr;
}

int zvinit(ZVALSET** out, QORPOOL* pool, int type, int width, int format) {
  if (!out || !pool) {
    if (out) *out = nullptr;
    return kZvNullArgument;
  }
  *out = nullptr;
  if (type != kZvNumeric && type != kZvCharacter) return kZvBadType;
  if (type == kZvCharacter && width < 1) return kZvBadWidth;
  auto* set = static_cast<ZVALSET*>(vmalcp_handler(pool, sizeof(ZVALSET), kPoolCleared));
  if (!set) return kZvNoMemory;
  set->pool = pool;
  set->type = type;
  set->width = type == kZvNumeric ? kNumericWidth : width;
  set->key_offset = static_cast<int>(sizeof(ZVNODE));
  set->format = type == kZvNumeric ? (format ? format : kZvDefaultFormat) : 0;
  set->compare = type == kZvNumeric ? CompD : CompC;
  *out = set;
  return 0;
}

ZVNODE* zvfind(ZVALSET* set, const void* value) {
  if (!set || !value) return nullptr;
  ZVNODE* probe = new_level_node(set, value);
  if (!probe) return nullptr;
  ZTRENODE* found = ztrefdf(&set->root, reinterpret_cast<ZTRENODE*>(probe), key_length_of(set),
                            set->key_offset, set->compare);
  vmfree_handler(set->pool, probe, node_size(set), 0);
  return reinterpret_cast<ZVNODE*>(found);
}

int zvadd(ZVALSET* set, const void* value) {
  if (!set || !value) return kZvNullArgument;
  if (zvfind(set, value)) return kZvPresent;
  ZVNODE* node = new_level_node(set, value);
  if (!node) return kZvNoMemory;
  node->number = set->count;
  auto* tree_node = reinterpret_cast<ZTRENODE*>(node);
  ZTRENODE* got =
      ztrebdf(&set->root, tree_node, key_length_of(set), set->key_offset, set->compare);
  if (got != tree_node) {
    // The node is not in the tree: give it back so that count keeps matching the tree.
    vmfree_handler(set->pool, node, node_size(set), 0);
    return got ? kZvTreeMismatch : kZvInsertFailed;
  }
  ++set->count;
  return kZvAdded;
}

int zvseqno(ZVALSET* set, const void* value) {
  ZVNODE* node = zvfind(set, value);
  return node ? node->number : -1;
}

int zvbuild(ZVALSET* set, int mode, char** out) {
  if (!set) return kZvNullArgument;
  if (!out) return kZvNoOut;
  if (set->levels) vmfree_handler(set->pool, set->levels, set->levels_size, 0);
  set->levels = nullptr;
  set->levels_size = 0;
  set->fill_position = 0;
  if (set->count > 0) {
    std::size_t size = static_cast<std::size_t>(set->count) * static_cast<std::size_t>(set->width);
    set->levels = static_cast<char*>(vmalcp_handler(set->pool, size, kPoolCleared));
    if (!set->levels) return kZvNoMemory;
    set->levels_size = size;
  }
  flatten(set, set->root, mode);
  if (set->fill_position != set->count) return kZvFlattenMismatch;
  *out = set->levels;
  return 0;
}

int zvcount(const ZVALSET* set) { return set ? set->count : 0; }

int zvsize(const ZVALSET* set) { return set ? set->width : 0; }

int zvterm(ZVALSET* set) {
  if (!set) return kZvNullArgument;
  free_nodes(set, set->root);
  if (set->levels) vmfree_handler(set->pool, set->levels, set->levels_size, 0);
  vmfree_handler(set->pool, set, sizeof(ZVALSET), 0);
  return 0;
}

// Hoare partitioning around the middle element, whose index follows it through the swaps.
void zqsort(void* collection, int low, int high, int (*compare)(void*, int, int),
            void (*swap)(void*, int, int)) {
  if (!compare || !swap || low >= high) return;
  int pivot = low + (high - low) / 2;
  int i = low, j = high;
  for (;;) {
    while (compare(collection, i, pivot) < 0) ++i;
    while (compare(collection, j, pivot) > 0) --j;
    if (i >= j) break;
    swap(collection, i, j);
    if (pivot == i)
      pivot = j;
    else if (pivot == j)
      pivot = i;
    ++i;
    --j;
  }
  if (j > low) zqsort(collection, low, j, compare, swap);
  if (high > j + 1) zqsort(collection, j + 1, high, compare, swap);
}

}  // namespace qor
