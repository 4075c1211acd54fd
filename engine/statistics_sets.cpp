// Statistics sets: definition through the environment store, entries appended in order,
// emptying, freeing and printing. Neither codes nor names are checked here.
#include "engine/statistics_sets.h"

#include "engine/linked_list.h"
#include "engine/object_define.h"
#include "engine/rskcon.h"
#include "host/log.h"
#include "records/object_kinds.h"

namespace qor {
namespace {

constexpr int kSetRefill = 10;
constexpr int kEntryRefill = 40;

}  // namespace

RSKOBJF* rsktsg(RSKCON* con, const NameHead* name) {
  return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, kCatStatisticsSets), name));
}

int rsktsgd(RSKCON* con, RSKOBJF** out, const NameHead* name, const NameHead* description,
            RSKOBJF* existing) {
  return define_object<RSKTSG>(con, out, name, description, existing, kObjStatisticsSet,
                               &con->free->statistics_sets, kSetRefill, &rsktsgc);
}

// The variable name stays as given: it is used as an output column name later, where the
// host's name treatment applies.
int rsktsga(RSKCON* con, RSKTSG* set, int statistic, const NameHead* variable,
            const NameHead* result) {
  auto* e = take_context_record<StatisticEntry>(con, &con->free->statistics_elements, con->env_pool,
                                                kEntryRefill, "add elements to a list");
  if (!e) return 1;
  e->statistic = statistic;
  rskname(con, &e->variable, variable->text, variable->length);
  rskname(con, &e->result, result->text, result->length);
  append_node(set->head, set->tail, e);
  ++set->count;
  return 0;
}

void rsktsgc(RSKCON* con, RSKTSG* set) {
  give_free_list(&con->free->statistics_elements, set->head, set->tail);
  set->head = set->tail = nullptr;
  set->count = 0;
}

void rsktsgf(RSKCON* con, RSKTSG* set) {
  rsktsgc(con, set);
  give_free_record(&con->free->statistics_sets, set);
}

void rsktsgp(RSKCON* con, RSKTSG* set) {
  xpmout(598, 2280, set->name.length, set->name.text);
  xpmout(598, 2281, set->count);
  int number = 0;
  for (StatisticEntry* e = set->head; e; e = e->next) {
    const char* keyword = nullptr;
    int length = rskcsts(con, e->statistic, &keyword);
    xpmout(598, 2282, ++number, e->variable.length, e->variable.text, e->result.length,
           e->result.text, length, keyword);
  }
}

}  // namespace qor
