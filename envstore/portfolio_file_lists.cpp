// Portfolio files as object lists (TFILE): where the members of a file read from a portfolio
// source lie, the filters it was read with and the counts its writer kept.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/rskcon.h"
#include "envstore/kind_lists.h"
#include "envstore/object_lists.h"
#include "records/object_record.h"
#include "host/pool.h"
#include "engine/portfolio_objects.h"

namespace qor {
namespace {

constexpr int kMemberMax = 32;

// A number truncated toward zero into the range of an integer type; NaN gives 0.
template <class T>
T truncated(double v) {
  if (!(v == v)) return 0;
  v = std::trunc(v);
  constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
  return static_cast<T>(v < lo ? lo : v > hi ? hi : v);
}

// A required member name cut into its blank-filled 32-character field; 0 or 1.
int read_member(const SLIST* list, const char* item, char* field, std::int16_t* length,
                const char* c) {
  ListText t{};
  if (rsogetc(list, item, -1, &t, c) != 0) return 1;
  int n = t.length > kMemberMax ? kMemberMax : t.length;
  std::memset(field, ' ', kMemberMax);
  std::memcpy(field, t.text, n);
  *length = static_cast<std::int16_t>(n);
  return 0;
}

// The FILTERS names that can be read, in order (up to the first that cannot), none when the
// list has no FILTERS; 1 after a message when a name is longer than a filter node holds.
int filter_names(const SLIST* list, SLPOOL* pool, const NameHead& file,
                 std::vector<ListText>* names, const char* c) {
  int id = 0;
  SLIST* filters = slgnl(list, "FILTERS", -1, &id) == 0 ? slistp(nullptr, id) : nullptr;
  for (int i = 1; filters && i <= slnitm(filters); ++i) {
    ListText t{};
    if (rsoitmc(filters, i, pool, &t, c) != 0) break;
    if (t.length > kMemberMax) {
      xpmlog(598, 1426, "filter name", 7, "FILTERS", file.length, file.text, kMemberMax);
      return 1;
    }
    names->push_back(t);
  }
  return 0;
}

// Links the filter names into nodes of one block of the environment pool; 0, or 1 after
// 598/500 when the block cannot be had.
int set_filters(RSKCON* con, RSKTDF* file, const std::vector<ListText>& names) {
  if (names.empty()) return 0;
  std::size_t size = sizeof(TdfFilterNode) * names.size();
  QORPOOL* pool = con->env_pool;
  auto* nodes =
      pool ? static_cast<TdfFilterNode*>(pool->allocate(pool, size, kPoolCleared)) : nullptr;
  if (!nodes) {
    xpmlog(598, 500);
    con->out_of_memory = 1;
    return 1;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    nodes[i].next = i + 1 < names.size() ? &nodes[i + 1] : nullptr;
    nodes[i].length = static_cast<std::int16_t>(names[i].length);
    std::memcpy(nodes[i].name, names[i].text, names[i].length);
  }
  file->filters = nodes;
  file->filter_block_size = size;
  return 0;
}

}  // namespace

int rsstdfg(RSKCON*, RSKTDF* file, SLIST* list, SLPOOL* pool, const char* caller) {
  const char* c = caller_of(caller);
  if (begin_object_list(list, "TFILE", file->name, c) ||
      rsoinsc(list, file->file_name, file->file_length, "FILENAME", -1, c) ||
      rsoinsc(list, file->info_name, file->info_length, "INFONAME", -1, c))
    return 1;
  SLIST* filters = new_named_sublist(list, pool, "FILTERS", c);
  if (!filters) return 1;
  int position = 0;
  for (const TdfFilterNode* f = file->filters; f; f = f->next)
    // An insertion into a list it holds cannot fail.
    (void)slinsc(filters, f->name, f->length, nullptr, 0, ++position);
  if (rsoinsd(list, file->store_flat ? 1 : 0, "STORE_FLAT_RESULTS", -1, c) ||
      rsoinsd(list, file->instruments, "N", -1, c) || rsoinsd(list, file->types, "NTYPES", -1, c) ||
      rsoinsd(list, file->levels, "NVALLIST", -1, c) ||
      put_name(list, file->source_name, "POSNAME", c) || put_name(list, file->path, "PATH", c))
    return 1;
  return 0;
}

int rsstdfs(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller, RSKOBJF** result,
            RSKOBJF* owner) {
  const char* c = caller_of(caller);
  ListText name{}, path{}, source{};
  if (rsogetc(list, "NAME", -1, &name, c) != 0 || rsogetc(list, "PATH", -1, &path, c) != 0 ||
      rsogetc(list, "POSNAME", -1, &source, c) != 0)
    return 1;
  NameHead n = head_of(name), p = head_of(path), s = head_of(source);
  // A filter name that no node can hold refuses the list before anything is defined.
  std::vector<ListText> filters;
  if (filter_names(list, pool, n, &filters, c) != 0) return 1;
  RSKOBJF* object = nullptr;
  if (rsktdfd(con, &object, &n, &s, nullptr, &p, owner) != 0 || !object) return 1;
  if (result) *result = object;
  auto* file = static_cast<RSKTDF*>(object->record);
  if (read_member(list, "FILENAME", file->file_name, &file->file_length, c) != 0 ||
      read_member(list, "INFONAME", file->info_name, &file->info_length, c) != 0)
    return 1;
  if (set_filters(con, file, filters) != 0) return 1;
  double n_value = 0, types = 0, levels = 0, flat = 1;
  if (rsogetd(list, "N", -1, &n_value, c) != 0 || rsogetd(list, "NTYPES", -1, &types, c) != 0 ||
      rsogetd(list, "NVALLIST", -1, &levels, c) != 0)
    return 1;
  (void)slgnd(list, "STORE_FLAT_RESULTS", -1, &flat, 1);  // absent, the default stands
  file->instruments = n_value;
  file->types = truncated<std::int16_t>(types);
  file->levels = truncated<std::int16_t>(levels);
  file->store_flat = truncated<int>(flat) != 0 ? 1 : 0;
  return 0;
}

}  // namespace qor
