// The currency table: filled from the data set RISKSAMP.CURRENCIES when it exists, else from
// the built-in rows; looked up by packed code; shown or hidden for displays; printed.
#include <cctype>
#include <cstring>

#include "engine/context_blocks.h"
#include "engine/rskcon.h"
#include "host/library.h"
#include "host/log.h"
#include "support/memory_dataset.h"

namespace qor {
namespace {

CurrencyTable& table_of(RSKCON* con) { return con->market->currencies; }

std::uint32_t pack_code(const char* code) {
  auto up = [](char c) {
    return static_cast<std::uint32_t>(std::toupper(static_cast<unsigned char>(c)));
  };
  return up(code[0]) << 8 | up(code[1]) << 16 | up(code[2]) << 24;
}

// The bucket of a packed code.
int hash_name(std::uint32_t packed) {
  return static_cast<int>(static_cast<std::uint32_t>(packed * 257u) % kCurrencyBuckets);
}

void link_entry(CurrencyTable& t, RSKCUR* cur) {
  int b = hash_name(cur->packed);
  cur->chain = t.buckets[b];
  t.buckets[b] = cur;
}

// Gives the entry its code and the next index, and links it.
void enter_code(CurrencyTable& t, RSKCUR* cur, const char* code) {
  cur->packed = pack_code(code);
  for (int i = 0; i < 3; ++i)
    cur->code[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(code[i])));
  cur->index = t.count++;
  link_entry(t, cur);
}

// Allocates entries and the rate matrix for n currencies into an emptied table; false when
// task memory is short.
bool allocate_table(CurrencyTable& t, int n) {
  auto* entries = static_cast<RSKCUR*>(xmtaska(sizeof(RSKCUR) * n, kPoolCleared));
  auto* matrix = static_cast<RSKFX**>(xmtaska(sizeof(RSKFX*) * n * n, kPoolCleared));
  if (!entries || !matrix) {
    if (entries) xmtaskf(entries, sizeof(RSKCUR) * n);
    if (matrix) xmtaskf(matrix, sizeof(RSKFX*) * n * n);
    return false;
  }
  std::memset(t.buckets, 0, sizeof t.buckets);
  t.entries = entries;
  t.matrix = matrix;
  t.capacity = n;
  t.count = t.shown = 0;
  return true;
}

void release_table(const CurrencyTable& t) {
  if (t.entries) xmtaskf(t.entries, sizeof(RSKCUR) * t.capacity);
  if (t.matrix) xmtaskf(t.matrix, sizeof(RSKFX*) * t.capacity * t.capacity);
}

// Fills the table from RISKSAMP.CURRENCIES. -1 when the data set does not exist or is empty
// (nothing allocated), 1 when a row cannot be read, else 0.
int load_currency_dataset(RSKCON* con, CurrencyTable& t) {
  if (xdfxst2("RISKSAMP", "currencies", -1, "DATA    ") != 0) return -1;
  QORPOOL* pool = xmpoolc(4096, 4096, 2);
  if (!pool) return -1;
  int result = -1;
  dataset* ds = new_dataset(pool, "RISKSAMP", "currencies", kDatasetInput);
  if (ds && open_dataset(ds) == 0) {
    dataset_obs* obs = ds->count > 0 ? get_obs_from_dataset(pool, ds) : nullptr;
    if (obs && allocate_table(t, static_cast<int>(ds->count))) {
      result = 0;
      for (std::int64_t row = 1; row <= ds->count; ++row) {
        obs->number = row;
        if (read_obs(ds, obs) != 0) {
          result = 1;
          break;
        }
        RSKCUR* cur = &t.entries[t.count];
        std::memset(cur, 0, sizeof *cur);
        cur->hidden = 1;
        for (dataset_var* v = obs->first; v; v = v->next) {
          char name[33];
          int n = static_cast<int>(std::strlen(v->name));
          for (int i = 0; i <= n && i < 33; ++i)
            name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(v->name[i])));
          const char* text = static_cast<const char*>(v->buffer);
          bool character = v->type != 0 && v->type != 1;
          if (std::strcmp(name, "DESCRIPTION") == 0 && character) {
            int len = v->length < 32 ? v->length : 32;
            std::memcpy(cur->name, text, len);
            cur->name_length = static_cast<std::int16_t>(len);
          } else if (std::strcmp(name, "CODE") == 0 && character) {
            char code[3] = {' ', ' ', ' '};
            std::memcpy(code, text, v->length < 3 ? v->length : 3);
            enter_code(t, cur, code);
            cur->hidden = 0;
            ++t.shown;
          } else {
            xpslog("ERROR: Unrecognized column in currency codes data set %s.", v->name);
          }
        }
      }
    }
    (void)close_dataset(ds);  // only read, or dropped: nothing to keep
  }
  xmpoold(pool);
  return result;
}

// Moves every pointer into the old table over to the new one (a code the new table lacks
// loses its entry) and drops the rate entries, whose indexes belong to the old table.
void retire_table(RSKCON* con, const CurrencyTable& old) {
  for (RSKVAR* v = con->variables_head; v; v = v->next) {
    if (v->currency_entry) v->currency_entry = rskcur(con, v->currency_entry->code);
    if (v->from_currency_entry) v->from_currency_entry = rskcur(con, v->from_currency_entry->code);
  }
  release_table(old);
}

}  // namespace

RSKCUR* rskcur(RSKCON* con, const char* code) {
  if (!con->market || !code) return nullptr;
  const CurrencyTable& t = table_of(con);
  std::uint32_t packed = pack_code(code);
  for (RSKCUR* c = t.buckets[hash_name(packed)]; c; c = c->chain)
    if (c->packed == packed) return c;
  return nullptr;
}

void rskcur0(RSKCON* con) {
  CurrencyTable& t = table_of(con);
  for (const CurrencyRow& row : curcodes) {
    RSKCUR* cur = &t.entries[t.count];
    std::memcpy(cur->name, row.name, 26);
    cur->name_length = 26;
    enter_code(t, cur, row.code);
    cur->hidden = row.shown ? 0 : 1;
    if (row.shown) ++t.shown;
  }
}

int fill_currency_table(RSKCON* con) {
  CurrencyTable& t = table_of(con);
  // The rate entries of the old table go first: they index its rows.
  drop_fx_entries(con);
  CurrencyTable old = t;
  t.entries = nullptr;
  t.matrix = nullptr;
  int result = load_currency_dataset(con, t);
  if (result == 0 && t.count == 0) {
    release_table(t);
    result = -1;
  }
  if (result < 0) {
    result = 0;
    if (!allocate_table(t, kBuiltinCurrencies)) {
      report_alloc_failure(con, sizeof(RSKCUR) * kBuiltinCurrencies, "currency table");
      t = old;
      return 1;
    }
    rskcur0(con);
  }
  if (old.entries) retire_table(con, old);
  return result;
}

void free_currency_table(RSKCON* con) {
  if (!con->market) return;
  CurrencyTable& t = table_of(con);
  release_table(t);
  std::memset(&t, 0, sizeof t);
}

int rskcurm(RSKCON* con, const char* code, int mode) {
  CurrencyTable& t = table_of(con);
  auto show = [&t](RSKCUR* c, bool on) {
    if (on && c->hidden) {
      c->hidden = 0;
      ++t.shown;
    } else if (!on && !c->hidden) {
      c->hidden = 1;
      --t.shown;
    }
  };
  if (mode == 1 || mode == -1) {
    RSKCUR* c = rskcur(con, code);
    if (!c) return 1;
    show(c, mode == 1);
    return 0;
  }
  for (int i = 0; i < t.count; ++i)
    show(&t.entries[i], mode == 3 ? t.entries[i].in_use != 0 : mode >= 0);
  return 0;
}

void rskcurp(RSKCON* con, int all) {
  CurrencyTable& t = table_of(con);
  xpmout(598, all ? 2300 : 2301, all ? t.count : t.shown);
  for (int i = 0; i < t.count; ++i) {
    const RSKCUR& c = t.entries[i];
    if (all || !c.hidden) xpmout(598, 2310, i + 1, 3, c.code, c.name_length, c.name);
  }
  xpsout("");
}

}  // namespace qor
