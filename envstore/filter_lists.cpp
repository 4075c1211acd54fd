// Filters as object lists (FILTER). The WHERE text travels in pieces of at most 200
// characters, cut at blanks; read back, the pieces are joined with single blanks and the end
// offset of each piece is kept, so that a text cut at single blanks comes back as it was.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/filters.h"
#include "engine/rskcon.h"
#include "envstore/kind_lists.h"
#include "envstore/object_lists.h"
#include "records/object_record.h"
#include "host/pool.h"

namespace qor {
namespace {

constexpr int kPieceMax = 200;

// Appends the next numbered piece; the number counts across the whole list.
void put_piece(SLIST* pieces, const char* text, int length, int* number, const char* c) {
  char name[16];
  std::snprintf(name, sizeof name, "%d", ++*number);
  // An insertion into a list it holds cannot fail.
  (void)rsoinsc(pieces, text, length, name, -1, c);
}

// Writes text as pieces of at most 200 characters, each longer stretch cut before the last
// blank among its first 200 characters (the blank itself is dropped). 1 when a stretch holds
// no blank there.
int put_split(SLIST* pieces, const char* text, int length, int* number, const char* c) {
  while (length > kPieceMax) {
    int blank = kPieceMax - 1;
    while (blank >= 0 && text[blank] != ' ') --blank;
    if (blank < 0) return 1;
    put_piece(pieces, text, blank, number, c);
    text += blank + 1;
    length -= blank + 1;
  }
  put_piece(pieces, text, length, number, c);
  return 0;
}

// Memory for a filter's text or piece table from the context's pool; null after 598/500 with
// the out-of-memory flag set.
void* take_block(RSKCON* con, std::size_t size) {
  QORPOOL* pool = con->env_pool;
  void* block = pool ? pool->allocate(pool, size, kPoolPlain) : nullptr;
  if (!block) {
    xpmlog(598, 500);
    con->out_of_memory = 1;
  }
  return block;
}

void give_block(RSKCON* con, void* block, std::size_t size) {
  if (block && con->env_pool) con->env_pool->free(con->env_pool, block, size, 0);
}

}  // namespace

int rsswhrg(RSKCON*, RSKWHR* filter, SLIST* list, SLPOOL* pool, const char* caller) {
  const char* c = caller_of(caller);
  SLIST* pieces = begin_with_items(list, pool, "FILTER", filter->name, "FILTERS", c, "rsswhrg");
  if (!pieces) return 1;
  const char* text = filter->text.text;
  int length = text ? filter->text.length : 0;
  int number = 0;
  if (filter->positions && filter->position_count >= 1) {
    int start = 0;
    for (int i = 0; i < filter->position_count; ++i) {
      int end = filter->positions[i] < length ? filter->positions[i] : length;
      if (end > start && put_split(pieces, text + start, end - start, &number, c) != 0) return 1;
      start = end + 1;
    }
    return 0;
  }
  // An empty text is an empty list.
  return length > 0 ? put_split(pieces, text, length, &number, c) : 0;
}

int rsswhrs(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller, RSKOBJF** result,
            RSKOBJF* owner) {
  const char* c = caller_of(caller);
  NameHead name{};
  RSKOBJF* object = define_named(con, list, c, &rskwhrd, result, owner, 3180, &name);
  if (!object) return 1;
  auto* filter = static_cast<RSKWHR*>(object->record);
  int id = 0;
  SLIST* pieces = slgnl(list, "FILTERS", -1, &id) == 0 ? slistp(nullptr, id) : nullptr;
  if (!pieces) {
    ListText whole{};
    if (rsogetc(list, "FILTER", -1, &whole, c) != 0) return 1;
    if (whole.length > kFilterTextMax) {
      report_long_filter(whole.length);
      return 1;
    }
    auto size = static_cast<std::size_t>(whole.length) + 1;
    auto* text = static_cast<char*>(take_block(con, size));
    auto* ends = text ? static_cast<std::int32_t*>(take_block(con, sizeof(std::int32_t))) : nullptr;
    if (!ends) {
      give_block(con, text, size);
      return 1;
    }
    std::memcpy(text, whole.text, whole.length);
    text[whole.length] = '\0';
    ends[0] = whole.length;
    NameHead t{static_cast<std::uint16_t>(size), static_cast<std::uint16_t>(whole.length), text};
    return rskwhru(con, filter, &t, ends, 1);
  }
  // One pass adds up the pieces and a separator after each, the other joins them.
  int count = slnitm(pieces);
  long total = 0;
  for (int i = 1; i <= count; ++i) {
    ListText piece{};
    if (rsoitmc(pieces, i, pool, &piece, c) != 0) return 1;
    total += piece.length + 1;
  }
  if (count == 0) {
    // An empty list is an empty text without pieces.
    NameHead none{};
    return rskwhru(con, filter, &none, nullptr, 0);
  }
  if (total - 1 > kFilterTextMax) {
    report_long_filter(total - 1);
    return 1;
  }
  auto size = static_cast<std::size_t>(total);
  std::size_t table = sizeof(std::int32_t) * static_cast<std::size_t>(count);
  auto* text = static_cast<char*>(take_block(con, size));
  auto* ends = text ? static_cast<std::int32_t*>(take_block(con, table)) : nullptr;
  if (!ends) {
    give_block(con, text, size);
    return 1;
  }
  int at = 0;
  for (int i = 1; i <= count; ++i) {
    ListText piece{};
    (void)rsoitmc(pieces, i, pool, &piece, c);  // absent: reported, the piece stays empty
    std::memcpy(text + at, piece.text, piece.length);
    at += piece.length;
    ends[i - 1] = at;
    text[at++] = ' ';
  }
  // The last separator becomes the terminator.
  text[size - 1] = '\0';
  NameHead t{static_cast<std::uint16_t>(size), static_cast<std::uint16_t>(size - 1), text};
  return rskwhru(con, filter, &t, ends, count);
}

}  // namespace qor
