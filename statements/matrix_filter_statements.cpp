// PARAMETER and FILTER: a parameter matrix with the names of its rows and columns, and a named
// filter whose WHERE text is made of the quoted strings of the statement joined by blanks.
// Both are defined through the engine's define service and stored in the current environment.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "engine/environment_routines.h"
#include "engine/filters.h"
#include "engine/parameter_matrices.h"
#include "engine/rskcon.h"
#include "envstore/object_catalog.h"
#include "host/log.h"
#include "host/pool.h"
#include "statements/definition_slots.h"
#include "statements/statement_slots.h"
#include "statements/statements.h"

namespace qor {

using stmt::name_of;

namespace {

// Statement slots and flags.
constexpr int kMatrixSource = 3, kMatrixColumns = 4, kMatrixRows = 6;
constexpr int kFlagLinTrans = 1;
constexpr int kFilterWhere = 3;

constexpr int kNoRequest = 0;

// Gives a row or column name index the names of a slot, in order; without the slot the index
// is marked as not given. 0, or 1 when the index cannot be made (the service reports).
int fill_names(RSKCON* con, RSKSTMT* s, int slot, RSKPID* index) {
  const RSKSLOT* names = stmt::given(s, slot);
  if (!names || names->list_kind != kPsListTexts) {
    index->given = 0;
    return 0;
  }
  index->given = 1;
  int count = 0;
  for (const char* t = rsknext(&names->list, nullptr); t; t = rsknext(&names->list, t)) ++count;
  if (rskpidm(con, index, count, 0) != 0) return 1;
  int position = 0;
  // The index was made for count names: every position is stored.
  for (const char* t = rsknext(&names->list, nullptr); t; t = rsknext(&names->list, t)) {
    [[maybe_unused]] int stored = rskpida(con, index, t, stmt::text_length(t), position++);
    assert(stored == 0);
  }
  return 0;
}

// Blocks of the environment pool that the filter owns once they are handed to it.
struct PoolBlock {
  RSKCON* con;
  void* block = nullptr;
  std::size_t size = 0;
  bool take(std::size_t n) {
    QORPOOL* pool = con->env_pool;
    block = pool ? pool->allocate(pool, n, kPoolPlain) : nullptr;
    size = block ? n : 0;
    return block != nullptr;
  }
  void give_back() {
    if (block) con->env_pool->free(con->env_pool, block, size, 0);
    block = nullptr;
  }
};

}  // namespace

int parameter_stmt(RSKCON* con, RSKSTMT* s) {
  NameHead source = stmt::name_value(s, kMatrixSource);
  int transform = rskflag(s, kFlagLinTrans) ? 1 : 0;
  auto define = [&](RSKCON* c, RSKOBJF** entry, const NameHead* name, const NameHead* desc) {
    return rskpmxd(c, entry, name, desc, &source, transform, nullptr);
  };
  RSKOBJF* entry = nullptr;
  int rc = 0;
  auto* matrix = stmt::define_object<RSKPMX>(con, s, define, "parameter matrix", &entry, &rc);
  if (!matrix) return rc;
  // An index that cannot be made leaves the matrix without those names; it is stored all the
  // same, and the statement fails.
  rc = fill_names(con, s, kMatrixColumns, &matrix->cols);
  rc = std::max(rc, fill_names(con, s, kMatrixRows, &matrix->rows));
  return std::max(rc, stmt::store_object(con, s, entry, "parameter matrix"));
}

int filter_stmt(RSKCON* con, RSKSTMT* s) {
  con->statement_access = get_security_access(con, s, false);
  NameHead name = stmt::object_name(s), description = stmt::object_description(s);
  const RSKSLOT* where = stmt::given(s, kFilterWhere);
  long total = where && where->list_kind == kPsListTexts ? where->list.used : 0;
  if (total <= 0) {
    xpmlog(670, 1110, name.length, name.text);
    return 1;
  }
  // The joined text is counted in 16 bits.
  if (total - 1 > kFilterTextMax) {
    report_long_filter(total - 1);
    return 1;
  }
  auto length = static_cast<std::size_t>(total);
  PoolBlock text{con}, breaks{con};
  if (!text.take(length)) {
    report_alloc_failure(con, length, "filter string");
    return 1;
  }
  auto* joined = static_cast<char*>(text.block);
  std::memcpy(joined, where->list.buffer, length);
  int pieces = 1 + static_cast<int>(std::count(joined, joined + length - 1, '\0'));
  if (!breaks.take(sizeof(std::int32_t) * static_cast<std::size_t>(pieces))) {
    report_alloc_failure(con, sizeof(std::int32_t) * static_cast<std::size_t>(pieces),
                         "line breaks");
    text.give_back();
    return 1;
  }
  // Each terminator but the last becomes a blank; the offsets of the joints, then the length.
  auto* positions = static_cast<std::int32_t*>(breaks.block);
  int count = 0;
  for (std::size_t i = 0; i + 1 < length; ++i) {
    if (joined[i] != '\0') continue;
    joined[i] = ' ';
    positions[count++] = static_cast<std::int32_t>(i);
  }
  positions[count++] = static_cast<std::int32_t>(length - 1);
  NameHead where_text{static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(length - 1),
                      joined};
  // The condition is checked before the filter is defined: a refused WHERE defines no filter,
  // and a filter of that name keeps what it had.
  RSKWHR probe{};
  probe.text = where_text;
  if (rskwhrv(con, &probe) != 0) {
    xpmlog(670, 1083, name.length, name.text, joined);
    text.give_back();
    breaks.give_back();
    return 1;
  }

  RSKOBJF* entry = nullptr;
  if (rskwhrd(con, &entry, &name, &description, nullptr) != 0 || !entry) {
    xpmlog(670, 1082, name.length, name.text);
    text.give_back();
    breaks.give_back();
    return 1;
  }
  auto* filter = static_cast<RSKWHR*>(rssofiq(con, entry, kNoRequest));
  if (!filter) {
    xebug("filter_stmt: Cannot get WHERE clause structure for %*s.", name.length, name.text);
    text.give_back();
    breaks.give_back();
    return 1;
  }
  rskwhru(con, filter, &where_text, positions, count);  // the filter owns both blocks now
  if (rssofis(con, entry, nullptr) != 0) {
    xpmlog(670, 1084, name.length, name.text);
    return 1;
  }
  return 0;
}

}  // namespace qor
