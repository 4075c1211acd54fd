// Cross-classifications and statistics sets as object lists (CROSSCLASS, TRANSTATS): the two
// ways a run rolls its results up. A class variable or statistic that cannot be added is
// reported and the object keeps the others.
#include "engine/code_tables.h"
#include "engine/cross_classes.h"
#include "engine/statistics_sets.h"
#include "envstore/kind_lists.h"
#include "envstore/object_lists.h"
#include "records/object_record.h"

namespace qor {

int rssccsg(RSKCON*, RSKCCS* ccs, SLIST* list, SLPOOL* pool, const char* caller) {
  const char* c = caller_of(caller);
  SLIST* hierarchies = begin_with_items(list, pool, "CROSSCLASS", ccs->name, "HIERARCHIES", c);
  if (!hierarchies) return 1;
  for (HierarchyNode* h = ccs->head; h; h = h->next) {
    // A hierarchy or class variable whose sublist cannot be made is left out.
    SLIST* hierarchy = new_item_sublist(hierarchies, pool, c);
    if (!hierarchy) continue;
    for (ClassVariableNode* v = h->head; v; v = v->next) {
      SLIST* var = new_item_sublist(hierarchy, pool, c);
      if (!var) continue;
      // An insertion into a list it holds cannot fail.
      if (put_name(var, v->name, "NAME", c) == 0) (void)rsoinsd(var, v->crossed, "CROSS", -1, c);
    }
  }
  return 0;
}

int rssccss(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller, RSKOBJF** result,
            RSKOBJF* owner) {
  const char* c = caller_of(caller);
  NameHead name{};
  SLIST* hierarchies = nullptr;
  auto* ccs = define_with_items<RSKCCS>(con, list, c, &rskccsd, result, owner, 3080, &name,
                                        "HIERARCHIES", &hierarchies);
  if (!ccs) return 1;
  for (int i = 1; i <= slnitm(hierarchies); ++i) {
    SLIST* hierarchy = nullptr;
    if (rsoitml(hierarchies, i, pool, &hierarchy, c) != 0) continue;
    HierarchyNode* node = nullptr;
    if (rskccsa(con, ccs, &node) != 0 || !node) {
      // No memory for a hierarchy: the cross-classification is incomplete, and says so.
      xpmlog(598, 3081, name.length, name.text);
      return 1;
    }
    for (int j = 1; j <= slnitm(hierarchy); ++j) {
      SLIST* var = nullptr;
      ListText var_name{};
      double cross = 0;
      if (rsoitml(hierarchy, j, pool, &var, c) != 0 ||
          rsogetc(var, "NAME", -1, &var_name, c) != 0 || rsogetd(var, "CROSS", -1, &cross, c) != 0)
        continue;
      NameHead v = head_of(var_name);
      if (rskhier(con, ccs, node, &v, cross == 1 ? 1 : 0) != 0) {
        xpmlog(598, 3082, v.length, v.text, name.length, name.text);
        break;
      }
    }
  }
  return 0;
}

int rsstsgg(RSKCON* con, RSKTSG* set, SLIST* list, SLPOOL* pool, const char* caller) {
  const char* c = caller_of(caller);
  SLIST* statistics = begin_with_items(list, pool, "TRANSTATS", set->name, "STATISTICS", c);
  if (!statistics) return 1;
  for (StatisticEntry* e = set->head; e; e = e->next) {
    SLIST* statistic = new_item_sublist(statistics, pool, c);
    if (!statistic) return 1;
    const char* label = nullptr;
    int length = rskcsts(con, e->statistic, &label);
    // An item that cannot be added ends that statistic.
    if (rsoinsc(statistic, label, length, "STATNAME", -1, c) == 0 &&
        put_name(statistic, e->variable, "NAME", c) == 0)
      // An insertion into a list it holds cannot fail.
      (void)put_name(statistic, e->result, "OUTNAME", c);
  }
  return 0;
}

int rsstsgs(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller, RSKOBJF** result,
            RSKOBJF* owner) {
  const char* c = caller_of(caller);
  NameHead name{};
  SLIST* statistics = nullptr;
  auto* set = define_with_items<RSKTSG>(con, list, c, &rsktsgd, result, owner, 3080, &name,
                                        "STATISTICS", &statistics);
  if (!set) return 1;
  for (int i = 1; i <= slnitm(statistics); ++i) {
    SLIST* statistic = nullptr;
    ListText label{}, variable{}, out{};
    if (rsoitml(statistics, i, pool, &statistic, c) != 0 ||
        rsogetc(statistic, "STATNAME", -1, &label, c) != 0)
      continue;
    int code = rskcdds(con, label.text, label.length);
    if (code == 0 || rsogetc(statistic, "NAME", -1, &variable, c) != 0 ||
        rsogetc(statistic, "OUTNAME", -1, &out, c) != 0)
      continue;
    NameHead v = head_of(variable), r = head_of(out);
    if (rsktsga(con, set, code, &v, &r) != 0)
      xpmlog(598, 3211, v.length, v.text, name.length, name.text);
  }
  return 0;
}

}  // namespace qor
