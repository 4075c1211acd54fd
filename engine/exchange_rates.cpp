// Exchange-rate entries of ordered currency pairs: created in the rate matrix and the rate
// list, resolved as identity, inverse or a chain of up to four defined rates, evaluated from
// their rate variables' current values, and printed.
#include <cstring>

#include "engine/context_blocks.h"
#include "engine/linked_list.h"
#include "engine/print_line.h"
#include "engine/rskcon.h"
#include "host/log.h"
#include "host/missing.h"

namespace qor {
namespace {

constexpr int kRateRefill = 100;
constexpr int kChainDepth = 2;  // recursion stops here: chains hold two to four rates

CurrencyTable& table_of(RSKCON* con) { return con->market->currencies; }

// The row is chosen by the second currency and the column by the first, with capacity and not
// count as the row length: with capacity 10, the pair (2, 3) lies at 3 * 10 + 2 = 32.
RSKFX* entry_at(RSKCON* con, int first, int second) {
  CurrencyTable& t = table_of(con);
  return t.matrix[second * t.capacity + first];
}

// Identity and derived entries do not count, so chains are built from defined rates alone and
// never from other chains.
bool defined_entry(const RSKFX* e) { return e && e->state == kFxDefined; }

// The pair's entry, created when it does not exist yet; null on allocation failure.
RSKFX* update_crossrate(RSKCON* con, RSKCUR* first, RSKCUR* second) {
  // An existing entry is reused, because rskfxa would put a second one for the same pair in the
  // list. The old chain is cleared here; the state is left for the caller to set.
  RSKFX* e = *fx_cell(con, first, second);
  if (!e && rskfxa(con, first, second, &e) != 0) return nullptr;
  for (int i = 0; i < kFxChainMax; ++i) {
    e->rates[i] = nullptr;
    e->inverted[i] = 0;
  }
  return e;
}

struct Chain {
  RSKFX* rates[kFxChainMax];
  unsigned char inverted[kFxChainMax];
};

// Declared ahead because it and check_fxentry call each other.
bool find_fxpath(RSKCON* con, int from, int target, int depth, Chain& chain);

// Tries one candidate entry for slot depth of a chain from the currency from towards target
// through currency k; the candidate is (k, target), or (target, k) used inverted.
bool check_fxentry(RSKCON* con, RSKFX* candidate, bool through_inverse, int from, int k, int depth,
                   Chain& chain) {
  // The visited mark keeps a candidate from being taken again deeper in the same search. It stays
  // set on success, and find_fx clears it.
  if (!defined_entry(candidate) || candidate->visited) return false;
  chain.rates[depth] = candidate;
  candidate->visited = 1;
  bool complete = false;
  // A chain is filled from the target back to the start: slot depth holds the rate that touches
  // the target, the next slot the one that reaches k. For A to D through C, slot 0 gets (C, D) and
  // slot 1 gets (A, C).
  if (RSKFX* direct = entry_at(con, from, k); defined_entry(direct)) {
    chain.rates[depth + 1] = direct;
    chain.inverted[depth + 1] = 0;
    complete = true;
  } else if (RSKFX* inverse = entry_at(con, k, from); defined_entry(inverse)) {
    chain.rates[depth + 1] = inverse;
    chain.inverted[depth + 1] = 1;
    complete = true;
  } else if (depth < kChainDepth) {
    // Neither direction links from and k, so k becomes the target one level down, which fills
    // slots from depth + 1 on. At depth 2 the search goes no deeper, so slot 3 is the last one
    // written.
    complete = find_fxpath(con, from, k, depth + 1, chain);
  }
  if (complete) {
    chain.inverted[depth] = through_inverse ? 1 : 0;
    return true;
  }
  // A dead end undoes its mark and slot so that another route may still use this rate.
  candidate->visited = 0;
  chain.rates[depth] = nullptr;
  chain.inverted[depth] = 0;
  return false;
}

// Depth-first search in the order of the currency table: the first complete chain wins, even if a
// later currency would give a shorter one. Skipping k == from loses nothing, since the callers
// have already tried the direct pair both ways.
bool find_fxpath(RSKCON* con, int from, int target, int depth, Chain& chain) {
  CurrencyTable& t = table_of(con);
  for (int k = 0; k < t.count; ++k) {
    if (k == from) continue;
    if (check_fxentry(con, entry_at(con, k, target), false, from, k, depth, chain) ||
        check_fxentry(con, entry_at(con, target, k), true, from, k, depth, chain))
      return true;
  }
  return false;
}

void print_fx(RSKCON* con, const RSKFX* e, int number) {
  CurrencyTable& t = table_of(con);
  xpmout(598, 2322, number, 3, t.entries[e->first].code, 3, t.entries[e->second].code);
  // A pair in another state, such as one without a path, gets only its heading and the blank line.
  if (e->state == kFxDefined && e->rates[0]) {
    xpmout(598, 2323, e->rates[0]->name.length, e->rates[0]->name.text);
  } else if (e->state == kFxIdentity) {
    xpmout(598, 2323, 19, "CONSTANT VALUE OF 1");
  } else if (e->state == kFxDerived) {
    PrintLine line;
    line.add_message(598, 2327);
    for (int i = 0; i < kFxChainMax && e->rates[i]; ++i) {
      if (i) line.add("* ");
      const RSKNAME& n = e->rates[i]->name;
      line.add(e->inverted[i] ? "1/%*s " : "%*s ", n.length, n.text);
    }
    line.flush();
  }
  xpsout("");
}

}  // namespace

RSKFX** fx_cell(RSKCON* con, const RSKCUR* first, const RSKCUR* second) {
  CurrencyTable& t = table_of(con);
  return &t.matrix[second->index * t.capacity + first->index];
}

// Only looks the pair up; unlike rskfx2 it neither creates nor resolves an entry, so the result
// may be null or still unresolved.
RSKFX* rskfx(RSKCON* con, const char* first, const char* second) {
  RSKCUR* f = rskcur(con, first);
  RSKCUR* s = rskcur(con, second);
  return f && s ? *fx_cell(con, f, s) : nullptr;
}

// The cell is overwritten unseen, so callers must first check that the pair has no entry. Matrix
// and list share the one record.
int rskfxa(RSKCON* con, RSKCUR* first, RSKCUR* second, RSKFX** entry) {
  *entry = nullptr;
  auto* e = take_context_record<RSKFX>(con, &con->free->exchange_rates, con->env_pool, kRateRefill,
                                       "add elements to a list");
  if (!e) return 1;
  e->first = first->index;
  e->second = second->index;
  // Exactly 3 + 2 + 3 characters without a terminator, second currency first: first USD and second
  // EUR give EUR->USD.
  char name[8];
  std::memcpy(name, second->code, 3);
  std::memcpy(name + 3, "->", 2);
  std::memcpy(name + 5, first->code, 3);
  rskname(con, &e->name, name, 8);
  *fx_cell(con, first, second) = e;
  CurrencyTable& t = table_of(con);
  append_node(t.rates_head, t.rates_tail, e);
  ++t.rate_count;
  *entry = e;
  return 0;
}

RSKFX* find_fx(RSKCON* con, RSKCUR* first, RSKCUR* second) {
  RSKFX* e = *fx_cell(con, first, second);
  // Earlier results are reused, including a failed search, which is therefore not repeated.
  if (e && e->state != kFxUnresolved) return e;
  if (first == second) {
    if (!(e = update_crossrate(con, first, second))) return nullptr;
    e->state = kFxIdentity;
    return e;
  }
  RSKFX* inverse = *fx_cell(con, second, first);
  if (defined_entry(inverse)) {
    if (!(e = update_crossrate(con, first, second))) return nullptr;
    // The derived entry refers to the rate variable and not to its value, so rskfxv follows later
    // changes without resolving again.
    e->rates[0] = inverse->rates[0];
    e->inverted[0] = 1;
    e->state = kFxDerived;
    return e;
  }
  Chain chain{};
  bool found = find_fxpath(con, first->index, second->index, 0, chain);
  // Done before the entry is created, so that a failed allocation cannot leave marks that would
  // hide these rates from later searches.
  for (RSKFX* c : chain.rates)
    if (c) c->visited = 0;
  if (!(e = update_crossrate(con, first, second))) return nullptr;
  if (!found) {
    e->state = kFxNotFound;
    return e;
  }
  for (int i = 0; i < kFxChainMax; ++i) {
    // The chain links entries, while the result keeps the rate variable of each.
    e->rates[i] = chain.rates[i] ? chain.rates[i]->rates[0] : nullptr;
    e->inverted[i] = chain.inverted[i];
  }
  e->state = kFxDerived;
  return e;
}

RSKFX* rskfx2(RSKCON* con, const char* first, const char* second) {
  RSKCUR* f = rskcur(con, first);
  RSKCUR* s = rskcur(con, second);
  if (!f || !s) return nullptr;
  RSKFX* e = find_fx(con, f, s);
  if (!e) return nullptr;
  // Whoever asks for a pair this way needs its rates, so every variable of the chain is marked.
  for (RSKVAR* v : e->rates) {
    if (v) {
      v->used = 1;
      v->in_states = 1;
    }
  }
  return e;
}

int rskfxv(RSKCON*, const RSKFX* e, double* value) {
  *value = missing_value();
  if (!e) {
    xebug("rskfxv: NULL fx pointer.");
    return 1;
  }
  // No path is not an error: the value stays missing and the return code is 0.
  if (e->state == kFxNotFound) return 0;
  if (e->state == kFxIdentity) {
    *value = 1;
    return 0;
  }
  double result = 1;
  for (int i = 0; i < kFxChainMax && e->rates[i]; ++i) {
    const RSKVAR* v = e->rates[i];
    double x = v->value ? *static_cast<const double*>(v->value) : missing_value();
    // A missing or zero rate makes the whole result missing, which also keeps the division below
    // from dividing by zero.
    if (is_missing(x) || x == 0) return 0;
    // Rates of 2 and an inverted 4 give 1 * 2 = 2, then 2 / 4 = 0.5.
    result = e->inverted[i] ? result / x : result * x;
  }
  *value = result;
  return 0;
}

void rskfxp(RSKCON* con) {
  CurrencyTable& t = table_of(con);
  if (!t.rates_head) {
    xpmout(598, 2320);
    return;
  }
  xpmout(598, 2321, static_cast<int>(t.rate_count));
  int number = 0;
  for (RSKFX* e = t.rates_head; e; e = e->next) print_fx(con, e, ++number);
}

void rskfxp1(RSKCON* con, const char* first, const char* second) {
  if (RSKFX* e = rskfx(con, first, second)) print_fx(con, e, 1);
}

void drop_fx_entries(RSKCON* con) {
  // Variables must let go of their entries before the records return to the free list.
  for (RSKVAR* v = con->variables_head; v; v = v->next) v->fx = nullptr;
  CurrencyTable& t = table_of(con);
  RSKFX* e = t.rates_head;
  while (e) {
    RSKFX* next = e->next;
    give_free_record(&con->free->exchange_rates, e);
    e = next;
  }
  t.rates_head = t.rates_tail = nullptr;
  t.rate_count = 0;
  t.fx_spot_count = 0;
  // The whole capacity is cleared, not just the used part, so no cell still points to a returned
  // record.
  if (t.matrix) std::memset(t.matrix, 0, sizeof(RSKFX*) * t.capacity * t.capacity);
}

}  // namespace qor
