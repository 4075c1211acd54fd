// The BY-group navigator: building the groups of a data set, moving between them by group or by
// one BY variable's value, reading a group's X values, and the BY line that names the group.
#include "graphs/by_navigator.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/formats.h"
#include "host/library.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/text.h"

namespace qor {
namespace {

constexpr int kGroupsPerBlock = 50;
constexpr int kStateOk = 0, kNotFound = 1, kAtFirst = 2, kAtLast = 3, kNoTotal = 5, kNoBy = 9;
constexpr int kNotPositioned = 110, kNoX = 120, kWrongType = 130, kNotUsable = 150,
              kOpenFailed = 160, kNoMemory = 170, kBadArgument = 180;

void* take(ZBYNAV* nav, std::size_t size) {
  return nav->pool->allocate(nav->pool, size ? size : 1, kPoolCleared);
}

char* key_of(const ZBYNAV* nav, ZBYGROUP* g) { return reinterpret_cast<char*>(g) + nav->Offset; }

ZBYGROUP* new_group(ZBYNAV* nav) {
  if (nav->nfree == 0) {
    nav->nextfree =
        static_cast<char*>(take(nav, static_cast<std::size_t>(nav->BySize) * kGroupsPerBlock));
    if (!nav->nextfree) return nullptr;
    nav->nfree = kGroupsPerBlock;
  }
  auto* g = reinterpret_cast<ZBYGROUP*>(nav->nextfree);
  nav->nextfree += nav->BySize;
  --nav->nfree;
  return g;
}

// Sets every BY variable's current index from the key of group g.
void set_indexes(ZBYNAV* nav, ZBYGROUP* g) {
  std::memcpy(nav->BYValue, key_of(nav, g), static_cast<std::size_t>(nav->Size));
  for (int i = 0; i < nav->Nby; ++i) {
    ZBYVAR& v = nav->by[i];
    v.prev = v.current;
    v.current = -1;
    // The values of a set are distinct, so the search may start anywhere: right after the
    // previous value, where a walk through the groups in order finds the next one at once.
    const int start = v.prev >= 0 && v.prev < v.NValues ? v.prev + 1 : 0;
    for (int j = 0; j < v.NValues; ++j) {
      const int k = (start + j) % v.NValues;
      if (std::memcmp(v.values + k * v.Size, v.keypos, static_cast<std::size_t>(v.Size)) == 0) {
        v.current = static_cast<short>(k);
        break;
      }
    }
    nav->info[i].Index = v.current;
  }
}

// The BY line of the current indexes: one item per variable not standing on its total value.
void build_by_line(ZBYNAV* nav) {
  nav->BYLine[0] = '\0';
  nav->BYLineLen = 0;
  int len = 0;
  for (int i = 0; i < nav->Nby; ++i) {
    const ZBYVAR& v = nav->by[i];
    if (v.current == v.total) continue;
    if (v.current < 0 || v.current >= v.NValues) {
      xebug("zbynav: get_by_line: bad value index %i.", v.current);
      nav->ErrorFlag = 1;
      nav->BYLine[0] = '\0';
      nav->BYLineLen = 0;
      return;
    }
    const char* val = v.values + v.current * v.Size;
    char item[kZbyLineMax + 1];
    int n;
    if (v.Type == kXoNumeric) {
      n = xpsstr(item, sizeof item, "%u=%*b", v.name, static_cast<int>(v.Size), val);
    } else {
      int t = v.Size;
      while (t > 0 && val[t - 1] == ' ') --t;
      n = xpsstr(item, sizeof item, "%u=\"%*s\"", v.name, t, val);
    }
    n = std::min(n, static_cast<int>(std::strlen(item)));
    int sep = len > 0 ? 1 : 0;
    int room = kZbyLineMax - len - sep;
    if (room <= 0) break;
    if (sep) nav->BYLine[len++] = ' ';
    n = character_cut(item, n, room);
    std::memcpy(nav->BYLine + len, item, static_cast<std::size_t>(n));
    len += n;
  }
  nav->BYLine[len] = '\0';
  nav->BYLineLen = len;
}

void make_current(ZBYNAV* nav, ZBYGROUP* g) {
  nav->curgroup = g;
  nav->CurNObs = g->nobs;
  std::memcpy(nav->rid, g->rid, sizeof nav->rid);
}

// Finds the group with the current indexes of all BY variables: 0 found, 1 none, 9999.
int get_by_group(ZBYNAV* nav) {
  for (int i = 0; i < nav->Nby; ++i) {
    ZBYVAR& v = nav->by[i];
    if (v.current < 0 || v.current >= v.NValues) {
      xebug("zbynav: get_by_group: bad value index %i.", v.current);
      nav->ErrorFlag = 1;
      return kZbyInternal;
    }
    std::memcpy(v.keypos, v.values + v.current * v.Size, static_cast<std::size_t>(v.Size));
  }
  std::memcpy(key_of(nav, nav->probe), nav->BYValue, static_cast<std::size_t>(nav->Size));
  ZTRENODE* found =
      ztrefdf(&nav->root, reinterpret_cast<ZTRENODE*>(nav->probe), nav->Size, nav->Offset, ztrecc);
  if (!found) return kNotFound;
  nav->prevgroup = nav->curgroup;
  make_current(nav, reinterpret_cast<ZBYGROUP*>(found));
  nav->PosFlag = 1;
  return kStateOk;
}

// Searches forward (step +1) or backward (step -1) from index start for a value of v that has a
// group, skipping the total value; 0 found, 1 none (the index is put back), 9999.
int search(ZBYNAV* nav, ZBYVAR& v, int start, int step) {
  short saved = v.current;
  int idx = start;
  int bound = step > 0 ? v.last : 0;
  auto advance = [&](int k) { return step > 0 ? std::min(k + 1, bound) : std::max(k - 1, 0); };
  do {
    idx = advance(idx);
    if (idx == v.total) idx = advance(idx);
    v.current = static_cast<short>(idx);
    int rc = get_by_group(nav);
    if (rc != kNotFound) return rc;
  } while (step > 0 ? idx < bound : idx > bound);
  v.current = saved;
  return kNotFound;
}

int fail_internal(ZBYNAV* nav, int code) {
  nav->ErrorFlag = 1;
  return code;
}

// Positions the data set for the next read, or notes the observation just read (kXoPointNote).
// 0, else kZbyInternal after 598/9752: reading on from there would take the wrong observations.
int position(ZBYNAV* nav, int operation, void* arg) {
  int rc = xopnt(nav->ds, operation, arg);
  if (rc == 0) return kStateOk;
  xprrlog(rc);
  xpmlog(598, 9752);
  return kZbyInternal;
}

int first_last_code(const ZBYNAV* nav, const ZBYGROUP* g) {
  if (g == nav->lastgroup) return kAtLast;
  if (g == nav->firstgroup) return kAtFirst;
  return kStateOk;
}

// A run writes the standard missing value both for a numeric class variable on its total and
// for a cell whose own value of it is missing, and writes the coarser crossings after the finer
// ones. So a key met again whose numeric values include the standard missing value is a total
// of some of those variables: the later group g takes, for them, the text that the special
// missing value "._" prints as, which marks a total, choosing the first combination (fewest
// variables, the last variables first, as the coarser crossings follow) that no group has yet.
// g then stands in the tree; false when the key has no such value or every combination is
// taken.
bool insert_as_total(ZBYNAV* nav, ZBYGROUP* g, std::vector<char>* split) {
  constexpr int kMostMissing = 12;  // 4,096 combinations at most
  char* key = key_of(nav, g);
  std::vector<char> original(key, key + nav->Size);
  std::vector<int> missing;  // the numeric variables at the standard missing value, last first
  std::vector<std::string> totals;
  for (int i = nav->Nby - 1; i >= 0 && static_cast<int>(missing.size()) < kMostMissing; --i) {
    const ZBYVAR& v = nav->by[i];
    if (v.Type != kXoNumeric) continue;
    char dot[kZbyNumericSize], underscore[kZbyNumericSize];
    xpfs(missing_value(kMissingDot), v.format, kZbyNumericSize, dot);
    xpfs(missing_value(kMissingUnderscore), v.format, kZbyNumericSize, underscore);
    if (std::memcmp(key + v.Offset, dot, sizeof dot) != 0) continue;
    missing.push_back(i);
    totals.emplace_back(underscore, sizeof underscore);
  }
  const unsigned combinations = 1u << missing.size();
  auto* node = reinterpret_cast<ZTRENODE*>(g);
  for (int count = 1; count <= static_cast<int>(missing.size()); ++count)
    for (unsigned mask = 1; mask < combinations; ++mask) {
      if (std::popcount(mask) != count) continue;
      std::memcpy(key, original.data(), original.size());
      for (std::size_t b = 0; b < missing.size(); ++b)
        if (mask & (1u << b))
          std::memcpy(key + nav->by[missing[b]].Offset, totals[b].data(), kZbyNumericSize);
      if (ztrebdf(&nav->root, node, nav->Size, nav->Offset, ztrecc) == node) {
        for (std::size_t b = 0; b < missing.size(); ++b)
          if (mask & (1u << b)) (*split)[static_cast<std::size_t>(missing[b])] = 1;
        return true;
      }
    }
  std::memcpy(key, original.data(), original.size());
  return false;
}

// The totals of a variable that insert_as_total has split from its cells, completed: the run
// writes the coarser totals after the finer cells, so every group past the last one with a
// value of the variable's own that still holds "." for it is a total of it too (a total that
// met no cell of the same values). Its key takes the total's text, the tree is built again
// over the new keys and the variable's values get the total's; when two keys would then be
// alike, every key stays as it was. 0, or kNoMemory.
int complete_totals(ZBYNAV* nav, const std::vector<char>& split) {
  std::vector<std::pair<ZBYGROUP*, std::vector<char>>> before;
  for (ZBYGROUP* g = nav->firstgroup; g; g = g->next)
    before.emplace_back(g, std::vector<char>(key_of(nav, g), key_of(nav, g) + nav->Size));
  bool changed = false;
  for (int i = 0; i < nav->Nby; ++i) {
    if (!split[static_cast<std::size_t>(i)]) continue;
    const ZBYVAR& v = nav->by[i];
    char dot[kZbyNumericSize], underscore[kZbyNumericSize];
    xpfs(missing_value(kMissingDot), v.format, kZbyNumericSize, dot);
    xpfs(missing_value(kMissingUnderscore), v.format, kZbyNumericSize, underscore);
    ZBYGROUP* last_value = nullptr;
    for (ZBYGROUP* g = nav->firstgroup; g; g = g->next) {
      const char* text = key_of(nav, g) + v.Offset;
      if (std::memcmp(text, dot, sizeof dot) != 0 &&
          std::memcmp(text, underscore, sizeof underscore) != 0)
        last_value = g;
    }
    for (ZBYGROUP* g = last_value ? last_value->next : nav->firstgroup; g; g = g->next) {
      char* text = key_of(nav, g) + v.Offset;
      if (std::memcmp(text, dot, sizeof dot) != 0) continue;
      std::memcpy(text, underscore, sizeof underscore);
      changed = true;
    }
    int a = zvadd(v.valset, underscore);
    if (a != kZvAdded && a != kZvPresent) return kNoMemory;
  }
  if (!changed) return 0;
  auto rebuild = [nav] {
    nav->root = nullptr;
    for (ZBYGROUP* g = nav->firstgroup; g; g = g->next) {
      auto* node = reinterpret_cast<ZTRENODE*>(g);
      node->left = node->right = nullptr;
      node->balance = 0;
      if (ztrebdf(&nav->root, node, nav->Size, nav->Offset, ztrecc) != node) return false;
    }
    return true;
  };
  if (rebuild()) return 0;
  for (auto& [g, key] : before) std::memcpy(key_of(nav, g), key.data(), key.size());
  rebuild();
  return 0;
}

// The key variables (the BY variables in their order), their places in a key, the key
// buffers and the group layout. 0, or kNoMemory.
int describe_keys(ZBYNAV* nav) {
  nav->by = static_cast<ZBYVAR*>(take(nav, sizeof(ZBYVAR) * nav->Nby));
  nav->info = static_cast<BYNAV_INFO*>(take(nav, sizeof(BYNAV_INFO) * nav->Nby));
  if (!nav->by || !nav->info) return kNoMemory;
  int b = 0;
  for (int i = 0; i < nav->NVar; ++i) {
    const ZBYDSVAR& d = nav->vars[i];
    if (d.role != 0) continue;
    ZBYVAR& v = nav->by[b++];
    v.name_length = static_cast<short>(std::min(d.desc.name_length, kZbyNameMax));
    std::memcpy(v.name, d.desc.name, static_cast<std::size_t>(v.name_length));
    v.desc = d.desc;
    v.number = static_cast<short>(d.desc.number);
    v.Type = static_cast<short>(d.desc.type);
    v.Size = static_cast<short>(v.Type == kXoNumeric ? kZbyNumericSize : d.desc.length);
    v.Offset = nav->Size;
    nav->Size += v.Size;
    v.format = kZbyNoFormat;
    if (v.Type == kXoNumeric) {
      ++nav->NNumBy;
      if (d.desc.format_length > 0) {
        int code = xfrname(d.desc.format, d.desc.format_length, kXfNumericFormat, 0, nullptr);
        if (code != 0) v.format = code + std::max(d.desc.format_decimals, 0);
      }
    }
  }
  nav->lastkey = static_cast<char*>(take(nav, static_cast<std::size_t>(nav->Size)));
  nav->BYValue = static_cast<char*>(take(nav, static_cast<std::size_t>(nav->Size)));
  if (!nav->lastkey || !nav->BYValue) return kNoMemory;
  std::memset(nav->lastkey, ' ', static_cast<std::size_t>(nav->Size));
  std::memset(nav->BYValue, ' ', static_cast<std::size_t>(nav->Size));
  nav->Offset = static_cast<int>(sizeof(ZBYGROUP));
  // Groups lie end to end in blocks: each one's size is a multiple of the record's alignment,
  // so that every group's pointers and counts stay aligned.
  constexpr int kGroupAlign = static_cast<int>(alignof(ZBYGROUP));
  nav->BySize = (nav->Offset + nav->Size + kGroupAlign - 1) / kGroupAlign * kGroupAlign;
  nav->probe = new_group(nav);
  if (!nav->probe) return kNoMemory;
  return 0;
}

// Opens the reading of the key variables into the key buffer and their value sets. 0,
// kOpenFailed or kNoMemory.
int open_key_reader(ZBYNAV* nav) {
  int rc = xvgeti(nav->ds, nav->Nby, &nav->byget);
  if (rc) {
    xprrlog(rc);
    return kOpenFailed;
  }
  for (int i = 0; i < nav->Nby; ++i) {
    ZBYVAR& v = nav->by[i];
    v.keypos = nav->BYValue + v.Offset;
    rc = v.Type == kXoNumeric ? xvgetd(nav->byget, v.number, 0, &v.numvalue, 8)
                              : xvgetd(nav->byget, v.number, 0, v.keypos, v.Size);
    if (rc) {
      xprrlog(rc);
      return kOpenFailed;
    }
    if (zvinit(&v.valset, nav->pool, kZvCharacter, v.Size, 0)) return kNoMemory;
  }
  rc = xvgete(nav->byget);
  if (rc) {
    xprrlog(rc);
    return kOpenFailed;
  }

  return 0;
}

// Reads every observation, forming a group of each run of equal keys. 0, or the failure.
int read_groups(ZBYNAV* nav) {
  int rc = 0;
  // The first observation always opens a group, so that leading blank keys form one too.
  auto close_group = [nav] {
    if (!nav->lastgroup) return;
    nav->lastgroup->nobs = nav->CurNObs;
    nav->MaxObs = std::max(nav->MaxObs, nav->CurNObs);
  };
  // A numeric key is formatted only when its value changes: equal values print alike, and
  // formatting every observation would dominate the pass.
  std::vector<std::uint64_t> formatted_bits(static_cast<std::size_t>(nav->Nby));
  std::vector<char> formatted(static_cast<std::size_t>(nav->Nby), 0);
  // The numeric variables some of whose totals insert_as_total has told from their cells.
  std::vector<char> split(static_cast<std::size_t>(nav->Nby), 0);
  // With numeric keys only, an observation whose values are those of the one before has its key.
  bool all_numeric = true;
  for (int i = 0; i < nav->Nby; ++i) all_numeric = all_numeric && nav->by[i].Type == kXoNumeric;
  if ((rc = position(nav, kXoPointRewind, nullptr)) != 0) return rc;
  for (;;) {
    rc = xoget(nav->ds);
    if (rc == kXoEndOfData) break;
    if (rc) {
      xprrlog(rc);
      xebug("xbynavb: get_obs_count: IO Error.");
      return kZbyInternal;
    }
    ++nav->TotObs;
    rc = xyvget(nav->byget, 0);
    if (rc) {
      xprrlog(rc);
      xebug("xbynavb: get_obs_count: xvget IO Error.");
      return kZbyInternal;
    }
    bool changed = !all_numeric;
    for (int i = 0; i < nav->Nby; ++i) {
      ZBYVAR& v = nav->by[i];
      if (v.Type != kXoNumeric) continue;
      std::uint64_t bits;
      std::memcpy(&bits, &v.numvalue, sizeof bits);
      const auto k = static_cast<std::size_t>(i);
      if (formatted[k] && formatted_bits[k] == bits) continue;
      xpfs(v.numvalue, v.format, kZbyNumericSize, v.keypos);
      formatted_bits[k] = bits;
      formatted[k] = 1;
      changed = true;
    }
    if (nav->lastgroup && (!changed || std::memcmp(nav->BYValue, nav->lastkey,
                                                   static_cast<std::size_t>(nav->Size)) == 0)) {
      ++nav->CurNObs;
      continue;
    }
    close_group();
    ZBYGROUP* g = new_group(nav);
    if (!g) return kNoMemory;
    std::memcpy(nav->lastkey, nav->BYValue, static_cast<std::size_t>(nav->Size));
    std::memcpy(key_of(nav, g), nav->BYValue, static_cast<std::size_t>(nav->Size));
    auto* node = reinterpret_cast<ZTRENODE*>(g);
    // A key met in an earlier run: the data are not grouped, unless the key is a total that
    // prints as a cell does. Ungrouped data are a fault of the data, not of the navigator, so
    // they are answered with 150 alone and the caller names it.
    if (ztrebdf(&nav->root, node, nav->Size, nav->Offset, ztrecc) != node &&
        !insert_as_total(nav, g, &split))
      return kNotUsable;
    if ((rc = position(nav, kXoPointNote, g->rid)) != 0) return rc;
    g->number = ++nav->NBYGroups;
    g->first_obs = nav->TotObs;
    g->prev = nav->lastgroup;
    if (nav->lastgroup)
      nav->lastgroup->next = g;
    else
      nav->firstgroup = g;
    nav->lastgroup = g;
    nav->CurNObs = 1;
    for (int i = 0; i < nav->Nby; ++i) {
      int a = zvadd(nav->by[i].valset, key_of(nav, g) + nav->by[i].Offset);
      if (a != kZvAdded && a != kZvPresent) return kNoMemory;
    }
  }
  close_group();
  if (std::find(split.begin(), split.end(), 1) != split.end()) {
    int rc = complete_totals(nav, split);
    if (rc) return rc;
  }
  return 0;
}

// The key table in ascending key order, and the first group made current. 0, or the
// failure.
int order_keys(ZBYNAV* nav) {
  // The key table, in ascending key order.
  nav->keys.ngroups = nav->NBYGroups;
  nav->keys.key_length = static_cast<short>(nav->Size);
  nav->keys.sizes = static_cast<short*>(take(nav, sizeof(short) * nav->Nby));
  nav->keys.keys = static_cast<char**>(take(nav, sizeof(char*) * (nav->NBYGroups + 1)));
  if (!nav->keys.sizes || !nav->keys.keys) return kNoMemory;
  for (int i = 0; i < nav->Nby; ++i) nav->keys.sizes[i] = nav->by[i].Size;
  int nk = 0;
  for (ZTRENODE* n = ztreord(nav->root); n; n = ztreord(nav->root))
    if (nk < nav->NBYGroups) nav->keys.keys[nk++] = key_of(nav, reinterpret_cast<ZBYGROUP*>(n));

  if (!nav->firstgroup) {
    xebug("zbynavb: get_by_groups: bygroups list is null.");
    return kZbyInternal;
  }
  make_current(nav, nav->firstgroup);
  nav->prevgroup = nav->firstgroup;
  std::memcpy(nav->BYValue, key_of(nav, nav->firstgroup), static_cast<std::size_t>(nav->Size));
  return 0;
}

// A key variable's levels from its value set: their count, the total's place among them and
// the first and last levels that are not the total. 0, or the failure.
int settle_levels(ZBYVAR& v) {
  if (zvbuild(v.valset, 1, &v.values)) return kNoMemory;
  v.NValues = static_cast<short>(zvcount(v.valset));
  if (zvsize(v.valset) != v.Size) {
    xebug("zbynavb: %u zvsize=%i ^= by->size=%i", v.name, zvsize(v.valset), v.Size);
    return kZbyInternal;
  }
  // The total of a class variable: "+" for a character one; for a numeric one the standard
  // missing value, which the run writes for it, or the special missing value "._", each as
  // the variable's format prints it.
  char dot[kZbyNumericSize], underscore[kZbyNumericSize];
  if (v.Type == kXoNumeric) {
    xpfs(missing_value(kMissingDot), v.format, kZbyNumericSize, dot);
    xpfs(missing_value(kMissingUnderscore), v.format, kZbyNumericSize, underscore);
  }
  // A numeric variable with both is a variable some of whose cells have a missing value of
  // their own: "._" is then its total, and "." a value like any other.
  v.total = -1;
  short underscored = -1;
  for (int k = 0; k < v.NValues; ++k) {
    const char* val = v.values + k * v.Size;
    bool is_underscore = v.Type == kXoNumeric &&
                         (val[v.Size - 1] == '_' ||
                          std::memcmp(val, underscore, sizeof underscore) == 0);
    bool is_total = v.Type == kXoNumeric
                        ? is_underscore || std::memcmp(val, dot, sizeof dot) == 0
                        : val[0] == '+' &&
                              std::all_of(val + 1, val + v.Size, [](char c) { return c == ' '; });
    if (is_total && v.total < 0) v.total = static_cast<short>(k);
    if (is_underscore && underscored < 0) underscored = static_cast<short>(k);
  }
  if (underscored >= 0) v.total = underscored;
  v.last = static_cast<short>(v.NValues - 1);
  if (v.last == v.total) v.last = static_cast<short>(std::max(0, v.NValues - 2));
  v.first = 0;
  if (v.total == 0) v.first = static_cast<short>(std::min<int>(1, v.last));
  v.current = -1;
  return 0;
}

// Reads every observation, forming a group of each run of equal keys, then orders the keys
// and settles each key variable's levels.
int build_groups(ZBYNAV* nav) {
  for (auto step : {describe_keys, open_key_reader, read_groups, order_keys})
    if (int rc = step(nav)) return rc;
  for (int i = 0; i < nav->Nby; ++i)
    if (int rc = settle_levels(nav->by[i])) return rc;
  set_indexes(nav, nav->firstgroup);
  build_by_line(nav);
  for (int i = 0; i < nav->Nby; ++i) {
    ZBYVAR& v = nav->by[i];
    BYNAV_INFO& f = nav->info[i];
    f.name_length = v.name_length;
    std::memcpy(f.name, v.name, sizeof f.name);
    f.values = v.values;
    f.Type = v.Type;
    f.NValues = v.NValues;
    f.ValSize = v.Size;
    f.total = v.total;
    f.Index = v.current;
    v.prev = v.current;
  }
  return kStateOk;
}

// Counts the observations when there is no BY variable: the data set is one group.
int count_all(ZBYNAV* nav) {
  if (int rc = position(nav, kXoPointRewind, nullptr)) return rc;
  int n = 0;
  for (;;) {
    int rc = xoget(nav->ds);
    if (rc == kXoEndOfData) break;
    if (rc) {
      xprrlog(rc);
      xebug("xbynavb: get_obs_count: IO Error.");
      return kZbyInternal;
    }
    ++n;
  }
  if (int rc = position(nav, kXoPointRewind, nullptr)) return rc;
  nav->TotObs = nav->MaxObs = nav->CurNObs = n;
  return kStateOk;
}

// Binds the X variables to read buffers and allocates one output array per X variable.
int prepare_x(ZBYNAV* nav) {
  if (nav->NX == 0) return kStateOk;
  nav->xvarnums = static_cast<short*>(take(nav, sizeof(short) * nav->NX));
  if (!nav->xvarnums) return kNoMemory;
  std::size_t charwidth = 0;
  for (int i = 0; i < nav->NVar; ++i) {
    const ZBYDSVAR& d = nav->vars[i];
    if (d.role != 1) continue;
    nav->xvarnums[d.xindex] = static_cast<short>(d.desc.number);
    if (d.desc.type == kXoNumeric)
      ++nav->NNumX;
    else {
      ++nav->NCharX;
      charwidth += static_cast<std::size_t>(d.desc.length);
    }
  }
  std::size_t rows = static_cast<std::size_t>(std::max(nav->MaxObs, 1));
  nav->numbuf = static_cast<double*>(take(nav, sizeof(double) * nav->NNumX));
  nav->charbuf = static_cast<char*>(take(nav, charwidth));
  nav->numstore = static_cast<double*>(take(nav, sizeof(double) * nav->NNumX * rows));
  nav->charstore = static_cast<char*>(take(nav, charwidth * rows));
  nav->numout = static_cast<double**>(take(nav, sizeof(double*) * nav->NNumX));
  nav->charout = static_cast<char**>(take(nav, sizeof(char*) * nav->NCharX));
  nav->charlen = static_cast<short*>(take(nav, sizeof(short) * nav->NCharX));
  if (!nav->numbuf || !nav->charbuf || !nav->numstore || !nav->charstore || !nav->numout ||
      !nav->charout || !nav->charlen)
    return kNoMemory;

  int rc = xvgeti(nav->ds, nav->NX, &nav->xget);
  int in = 0, ic = 0;
  std::size_t coff = 0;
  for (int x = 0; rc == 0 && x < nav->NX; ++x) {
    const ZBYDSVAR& d = nav->vars[nav->xvarnums[x] - 1];
    if (d.desc.type == kXoNumeric) {
      rc = xvgetd(nav->xget, d.desc.number, 0, nav->numbuf + in, 8);
      nav->numout[in] = nav->numstore + in * rows;
      ++in;
    } else {
      rc = xvgetd(nav->xget, d.desc.number, 0, nav->charbuf + coff, d.desc.length);
      nav->charout[ic] = nav->charstore + coff * rows;
      nav->charlen[ic] = static_cast<short>(d.desc.length);
      coff += static_cast<std::size_t>(d.desc.length);
      ++ic;
    }
  }
  if (rc == 0) rc = xvgete(nav->xget);
  if (rc) {
    xprrlog(rc);
    return kOpenFailed;
  }
  return kStateOk;
}

void preset(ZBYNAV* nav, int* nobs, int* group, char** byline, int* len) {
  if (nobs) *nobs = 0;
  if (group) *group = -1;
  if (byline) *byline = nav->BYLine;
  if (len) *len = 0;
}

void report(ZBYNAV* nav, int* nobs, int* group, int* len) {
  if (nobs) *nobs = nav->PosFlag ? nav->CurNObs : 0;
  if (group) *group = nav->PosFlag && nav->curgroup ? nav->curgroup->number : 0;
  if (len) *len = nav->BYLineLen;
}

}  // namespace

namespace {
thread_local int t_open_cause = kZbyOpenOk;
thread_local int t_open_status = 0;

int open_cause_of(int status) {
  switch (status) {
    case kXoNoLibrary:
      return kZbyOpenNoLibrary;
    case kXoNoSuchMember:
      return kZbyOpenNoMember;
    case kXoBadMemberType:
      return kZbyOpenNotData;
    case kXoDamaged:
    case kXoIoError:
      return kZbyOpenDamaged;
    default:
      return kZbyOpenOther;
  }
}
}  // namespace

int zbynav_open_cause() { return t_open_cause; }
void zbynav_forget_open_cause() {
  t_open_cause = kZbyOpenOk;
  t_open_status = 0;
}
int zbynav_open_status() { return t_open_status; }

int zbynavo(ZBYNAV** result, const char* libref, short member_length, const char* member,
            int exclusion, char* label) {
  zbynav_forget_open_cause();
  if (!result) return kBadArgument;
  *result = nullptr;
  QORPOOL* pool = xmpoolc(16384, 16384, 0);
  if (!pool) return kNoMemory;
  auto* nav = static_cast<ZBYNAV*>(pool->allocate(pool, sizeof(ZBYNAV), kPoolCleared));
  if (!nav) {
    xmpoold(pool);
    return kNoMemory;
  }
  nav->pool = pool;
  *result = nav;
  nav->ExclFlag = exclusion ? 1 : 0;

  XOOPENREQ req{};
  std::memset(req.libref, ' ', sizeof req.libref);
  std::memset(req.member, ' ', sizeof req.member);
  std::memset(req.memtype, ' ', sizeof req.memtype);
  if (libref)
    for (int i = 0; i < 8 && libref[i]; ++i) req.libref[i] = libref[i];
  int mlen = std::clamp<int>(member_length, 0, kZbyNameMax);
  if (member) std::memcpy(req.member, member, static_cast<std::size_t>(mlen));
  req.member_length = mlen;
  req.mode = kXoModeRandomInput;
  int rc = xoopen(&nav->ds, &req);
  if (rc) {
    t_open_cause = open_cause_of(rc);
    // A member of that name of another type (a catalog, say) is not a missing member.
    if (t_open_cause == kZbyOpenNoMember) {
      std::string lib(req.libref, sizeof req.libref);
      lib.erase(lib.find_last_not_of(' ') + 1);
      for (const char* type : {"CATALOG ", "UTILITY ", "PUTILITY", "HCUB    "})
        if (xdfxst2(lib.c_str(), req.member, mlen, type) == 0) t_open_cause = kZbyOpenNotData;
    }
    if (t_open_cause == kZbyOpenOther) t_open_status = rc;
    nav->ds = nullptr;
    nav->ErrorFlag = 1;
    return kOpenFailed;
  }
  if (label) (void)xoinfo(nav->ds, kXoInfoLabel, label);  // an open data set has a label
  std::int64_t nobs = 0;
  if (xoinfo(nav->ds, kXoInfoObservations, &nobs) || nobs <= 0) {
    t_open_cause = kZbyOpenNoObservations;
    return fail_internal(nav, kNotUsable);
  }
  int ridsize = 0;
  if (xoinfo(nav->ds, kXoInfoRidSize, &ridsize) || ridsize > kZbyRidSize) {
    xebug("zbynavo: XO_RID = %i > sizeof(myrid) = %i.", ridsize, kZbyRidSize);
    return fail_internal(nav, kZbyInternal);
  }
  if (xoinfo(nav->ds, kXoInfoNumVars, &nav->NVar)) {
    xebug("zbynavo: unable to get XO_NUMVARS.");
    return fail_internal(nav, kZbyInternal);
  }
  if (nav->NVar < 2) {
    t_open_cause = kZbyOpenTooFewVariables;
    return fail_internal(nav, kNotUsable);
  }
  nav->vars = static_cast<ZBYDSVAR*>(take(nav, sizeof(ZBYDSVAR) * nav->NVar));
  if (!nav->vars) return fail_internal(nav, kNoMemory);
  for (int i = 0; i < nav->NVar; ++i) {
    if (xvname(nav->ds, i + 1, &nav->vars[i].desc)) {
      xebug("zbynavo: unable to describe variable %i.", i + 1);
      return fail_internal(nav, kZbyInternal);
    }
    nav->vars[i].role = static_cast<short>(nav->ExclFlag ? 0 : -1);
  }
  return kStateOk;
}

int zbynavc(ZBYNAV* nav) {
  if (!nav) return kBadArgument;
  if (nav->ds) (void)xoclose(nav->ds, 0);  // only read: nothing to keep
  QORPOOL* pool = nav->pool;
  std::memset(nav, 0, sizeof *nav);
  xmpoold(pool);
  return kStateOk;
}

int zbynavv(ZBYNAV* nav, short name_length, const char* name, int type, int role, int required,
            XVDESC* desc) {
  if (!nav) return kBadArgument;
  if (nav->ErrorFlag) return kZbyErrorState;
  nav->ErrorFlag = 1;
  if (nav->SetupFlag) {
    xebug("zbynavv: zbynavb was already called.");
    return kZbyInternal;
  }
  if (role < -1 || role > 1 || type < 1 || type > 3 || !name) return kBadArgument;
  int len = std::clamp<int>(name_length, 0, kZbyNameMax);
  while (len > 0 && name[len - 1] == ' ') --len;
  int number = 0;
  if (xvfind(nav->ds, name, len, &number, 0) || number < 1 || number > nav->NVar) {
    if (!(role == 0 && required)) nav->ErrorFlag = 0;
    return kNotFound;
  }
  ZBYDSVAR& v = nav->vars[number - 1];
  if (desc) *desc = v.desc;
  if (type != 3 && type != v.desc.type) return kWrongType;
  if (role == 1 && v.role != 1) {
    v.xindex = static_cast<short>(nav->NX++);
  } else if (role != 1 && v.role == 1) {
    // Leaving the X variables closes the gap in the X order.
    for (int i = 0; i < nav->NVar; ++i)
      if (nav->vars[i].role == 1 && nav->vars[i].xindex > v.xindex) --nav->vars[i].xindex;
    --nav->NX;
    v.xindex = 0;
  }
  v.role = static_cast<short>(role);
  nav->ErrorFlag = 0;
  return kStateOk;
}

int zbynavb(ZBYNAV* nav, int* nby, BYNAV_INFO** info, ZBYKEYS** keys) {
  if (!nav) return kBadArgument;
  if (nav->ErrorFlag) return kZbyErrorState;
  nav->ErrorFlag = 1;
  if (nav->SetupFlag) {
    xebug("zbynavb: cannot call twice.");
    return kZbyInternal;
  }
  int rc = xvsele(nav->ds);
  if (rc) {
    xprrlog(rc);
    return kOpenFailed;
  }
  nav->SetupFlag = 1;
  for (int i = 0; i < nav->NVar; ++i)
    if (nav->vars[i].role == 0) ++nav->Nby;
  rc = nav->Nby ? build_groups(nav) : count_all(nav);
  if (rc) return rc;
  rc = prepare_x(nav);
  if (rc) return rc;
  if (nby) *nby = nav->Nby;
  if (info) *info = nav->info;
  if (keys) *keys = &nav->keys;
  if (nav->NX == 0) return kNoX;
  nav->PosFlag = 1;
  nav->ErrorFlag = 0;
  return nav->Nby ? kStateOk : kNoBy;
}

int zbynav1(ZBYNAV* nav, int index, int action, int value, int* nobs, int* group, char** byline,
            int* byline_length) {
  if (!nav) return kBadArgument;
  preset(nav, nobs, group, byline, byline_length);
  if (nav->ErrorFlag) return kZbyErrorState;
  if (!nav->SetupFlag) {
    xebug("zbynav1: zbynavb not called.");
    return fail_internal(nav, kZbyInternal);
  }
  if (index < 0 || index >= nav->Nby) {
    xebug("zbynav1: invalid BY variable index %i.", index);
    return fail_internal(nav, kZbyInternal);
  }
  if (action < kZbyFirst || action > kZbySet) {
    xebug("zbynav1: invalid action code %i.", action);
    return fail_internal(nav, kZbyInternal);
  }
  ZBYVAR& v = nav->by[index];
  if (action == kZbySet && (value < 0 || value >= v.NValues)) {
    xebug("zbynav1: SET: bad index %i for %u.", value, v.name);
    return fail_internal(nav, kZbyInternal);
  }
  // No total value: nothing moves, and the navigator stays on its group.
  if (action == kZbyTotal && v.total < 0) {
    report(nav, nobs, group, byline_length);
    return kNoTotal;
  }
  nav->PosFlag = 0;
  short saved = v.current;
  int rc;
  int result = kStateOk;
  switch (action) {
    case kZbyFirst:
      rc = search(nav, v, -1, +1);
      result = v.current == v.last ? kAtLast : v.current == v.first ? kAtFirst : kStateOk;
      break;
    case kZbyLast:
      rc = search(nav, v, v.NValues, -1);
      result = v.current == 0 ? kAtFirst : v.current == v.last ? kAtLast : kStateOk;
      break;
    case kZbyNext:
      rc = search(nav, v, v.current, +1);
      result = v.current == v.last ? kAtLast : kStateOk;
      break;
    case kZbyPrev:
      rc = search(nav, v, v.current, -1);
      result = v.current == 0 || v.current == v.first ? kAtFirst : kStateOk;
      break;
    default:
      v.current = action == kZbyTotal   ? v.total
                  : action == kZbyReset ? v.prev
                                        : static_cast<short>(value);
      rc = get_by_group(nav);
      if (action != kZbyTotal)
        result = v.current == v.last ? kAtLast : v.current == v.first ? kAtFirst : kStateOk;
      break;
  }
  if (rc == kStateOk) {
    build_by_line(nav);
    v.prev = saved;
  }
  nav->info[index].Index = v.current;
  report(nav, nobs, group, byline_length);
  return rc == kStateOk ? result : rc;
}

int zbynavp(ZBYNAV* nav, int action, int* nobs, int* group, char** byline, int* byline_length) {
  if (!nav) return kBadArgument;
  preset(nav, nobs, group, byline, byline_length);
  if (nav->ErrorFlag) return kZbyErrorState;
  if (!nav->SetupFlag) {
    xebug("zbynavp: zbynavb not called.");
    return kZbyInternal;
  }
  if (nav->Nby == 0) {
    if (action < kZbyFirst || action > kZbyReset || action == kZbyTotal) {
      xebug("zbynavp: no BY vars but code = %i.", action);
      return kZbyInternal;
    }
    nav->PosFlag = 1;
    nav->CurNObs = nav->TotObs;
    if (nobs) *nobs = nav->TotObs;
    if (group) *group = 1;
    return action == kZbyLast || action == kZbyNext ? kAtLast : kAtFirst;
  }
  if (action < kZbyFirst || action > kZbySet || action == kZbyTotal) {
    xebug("zbynavp: invalid code %i.", action);
    return kZbyInternal;
  }
  nav->PosFlag = 0;
  ZBYGROUP* cur = nav->curgroup;
  ZBYGROUP* g = nullptr;
  int result = kStateOk;
  switch (action) {
    case kZbyFirst:
      g = nav->firstgroup;
      result = kAtFirst;
      break;
    case kZbyLast:
      g = nav->lastgroup;
      result = kAtLast;
      break;
    case kZbyNext:
      g = cur->next ? cur->next : cur;
      result = g == nav->lastgroup ? kAtLast : kStateOk;
      break;
    case kZbyPrev:
      g = cur->prev ? cur->prev : cur;
      result = g == nav->firstgroup ? kAtFirst : kStateOk;
      break;
    case kZbyReset:
      g = nav->prevgroup ? nav->prevgroup : nav->firstgroup;
      result = first_last_code(nav, g);
      break;
    default: {
      for (int i = 0; i < nav->Nby; ++i) nav->by[i].current = nav->info[i].Index;
      int rc = get_by_group(nav);
      if (rc) {
        report(nav, nobs, group, byline_length);
        return rc;
      }
      g = nav->curgroup;
      result = first_last_code(nav, g);
      break;
    }
  }
  make_current(nav, g);
  set_indexes(nav, g);
  build_by_line(nav);
  nav->PosFlag = 1;
  report(nav, nobs, group, byline_length);
  return result;
}

int zbynavg(ZBYNAV* nav, int* nobs, int* group, int nnum, double*** numout, int nchar,
            char*** charout) {
  if (!nav) return kBadArgument;
  if (nav->ErrorFlag) return kZbyErrorState;
  if (!nav->SetupFlag) {
    xebug("zbynavq: zbynavb not called.");
    return kZbyInternal;
  }
  if (nnum > nav->NNumX || nchar > nav->NCharX) {
    bool num = nnum > nav->NNumX;
    xebug("zbynavg: %i outut vars requested by only %i defined.", num ? nnum : nchar,
          num ? nav->NNumX : nav->NCharX);
    return fail_internal(nav, kZbyInternal);
  }
  if (nnum <= 0 && nchar <= 0) {
    xebug("zbynavg: nothing to get.");
    return fail_internal(nav, kZbyInternal);
  }
  if (!nav->PosFlag) {
    xebug("zbynavg: not positioned to any BY group.");
    return fail_internal(nav, kNotPositioned);
  }
  int at = nav->Nby ? position(nav, kXoPointRid, nav->rid) : position(nav, kXoPointRewind, nullptr);
  if (at != 0) return fail_internal(nav, at);
  if (!nav->Nby) nav->CurNObs = nav->TotObs;
  nnum = std::max(nnum, 0);
  nchar = std::max(nchar, 0);
  double* const* out = nav->numout;
  const double* in = nav->numbuf;
  for (int i = 0; i < nav->CurNObs; ++i) {
    int rc = xoget(nav->ds);
    if (rc == kXoEndOfData) {
      xebug("xbynavg: Unexpected end of file.");
      return fail_internal(nav, kZbyInternal);
    }
    if (rc == 0) rc = xyvget(nav->xget, 0);
    if (rc) {
      xprrlog(rc);
      xebug("xbynavg: IO Error.");
      return fail_internal(nav, kZbyInternal);
    }
    if (numout)
      for (int k = 0; k < nnum; ++k) out[k][i] = in[k];
    if (charout) {
      std::size_t off = 0;
      for (int k = 0; k < nchar; ++k) {
        auto len = static_cast<std::size_t>(nav->charlen[k]);
        std::memcpy(nav->charout[k] + i * len, nav->charbuf + off, len);
        off += len;
      }
    }
  }
  if (group) *group = nav->curgroup ? nav->curgroup->number : 1;
  if (nobs) *nobs = nav->CurNObs;
  if (numout) *numout = nav->numout;
  if (charout) *charout = nav->charout;
  return kStateOk;
}

int zbynavt(ZBYNAV* nav, int index) {
  if (!nav) return kBadArgument;
  if (nav->ErrorFlag) return kZbyErrorState;
  if (!nav->SetupFlag) {
    xebug("zbynavt: zbynavb not called.");
    return fail_internal(nav, kZbyInternal);
  }
  if (index < 0 || index >= nav->Nby) {
    xebug("zbynavt: invalid BY variable index %i.", index);
    return fail_internal(nav, kZbyInternal);
  }
  return nav->by[index].total >= 0 ? 1 : 0;
}

}  // namespace qor
