// Risk-factor categories: defining (or emptying) a category, appending members, dropping all
// categories with their members back on the free lists, and printing.
#include "engine/categories.h"

#include <cstring>

#include "engine/linked_list.h"
#include "engine/print_line.h"
#include "engine/rskcon.h"
#include "host/log.h"

namespace qor {
namespace {

constexpr int kCategoryRefill = 10;
constexpr int kMemberRefill = 100;

RSKTBL* category_table(RSKCON* con) { return catalogue_table(con, kCatCategories); }

}  // namespace

RiskFactorCategory* rskcat(RSKCON* con, const NameHead* name) {
  return static_cast<RiskFactorCategory*>(rsksym(con, category_table(con), name));
}

// The node is taken before the category is touched, so a failure leaves the list and the count as
// they were. The category holds only a pointer to var, and adding the same variable twice gives
// two members.
int rskcata(RSKCON* con, RiskFactorCategory* c, RSKVAR* var) {
  auto* node = take_context_record<VariableListNode>(
      con, &con->free->variable_list_nodes, con->env_pool, kMemberRefill, "add elements to a list");
  if (!node) return 1;
  node->var = var;
  append_node(c->members_head, c->members_tail, node);
  ++c->member_count;
  return 0;
}

// The members go back first, because the memset wipes the head and tail that lead to them. It also
// wipes the name and the link, so a category that stays in use needs its name set again.
int rskcatc(RSKCON* con, RiskFactorCategory* c) {
  give_free_list(&con->free->variable_list_nodes, c->members_head, c->members_tail);
  std::memset(c, 0, sizeof *c);
  return 0;
}

int rskcatd(RSKCON* con, const NameHead* name, RiskFactorCategory** out) {
  RiskFactorCategory* c = rskcat(con, name);
  // An existing category is emptied and keeps its record, so the table entry needs no change.
  if (c) {
    rskcatc(con, c);
  } else {
    c = take_context_record<RiskFactorCategory>(con, &con->free->categories, con->env_pool,
                                                kCategoryRefill, "add elements to a list");
    if (!c) return 1;
    // The record did not get into the table, so it goes back to the free list here; nothing else
    // refers to it.
    if (rsksymd(con, category_table(con), name, c) == 2) {
      give_free_record(&con->free->categories, c);
      return 1;
    }
  }
  // Both paths need this: a record that was taken over has just lost its name in rskcatc.
  rskname(con, &c->name, name->text, name->length);
  if (out) *out = c;
  return 0;
}

void rskcatf(RSKCON* con) {
  RSKTBL* table = category_table(con);
  if (table->count == 0) return;
  // The loop walks the table's own symbols, so the table is cleared only after the last record has
  // been given back.
  for (RSKSYM* s = table->head; s; s = s->list) {
    auto* c = static_cast<RiskFactorCategory*>(s->value);
    rskcatc(con, c);
    give_free_record(&con->free->categories, c);
  }
  rsktblc(con, table, 0);
}

void rskcatp(RSKCON* con) {
  RSKTBL* table = category_table(con);
  if (table->count == 0) {
    xpmout(598, 2340);
    return;
  }
  xpmout(598, 2341, table->count);
  int number = 0;
  for (RSKSYM* s = table->head; s; s = s->list) {
    auto* c = static_cast<RiskFactorCategory*>(s->value);
    PrintLine line;
    line.add("%+*t%3i. %*.32s", 6, ++number, c->name.length, c->name.text);
    line.add("%+*t The %i Risk Factors: %m", 10, c->member_count);
    for (VariableListNode* m = c->members_head; m; m = m->next)
      line.add("%*s ", m->var->name.length, m->var->name.text);
    line.flush();
  }
}

}  // namespace qor
