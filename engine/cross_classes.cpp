// Cross-classifications: definition through the environment store, hierarchies and their
// class variables appended in order (each variable checked against the variable table),
// emptying, freeing and printing.
#include "engine/cross_classes.h"

#include "engine/linked_list.h"
#include "engine/object_define.h"
#include "engine/print_line.h"
#include "engine/rskcon.h"
#include "engine/variables.h"
#include "host/log.h"

namespace qor {
namespace {

constexpr int kCrossClassRefill = 10;
constexpr int kHierarchyRefill = 10;
constexpr int kClassVariableRefill = 20;
constexpr const char* kAllocLabel = "add elements to a list";

// 0 when the variable may group results, with a warning for an instrument variable that is
// not a class variable; 1 after a message when it is unknown or not an instrument attribute.
int check_class_variable(RSKCON* con, const RSKCCS* ccs, const NameHead* name, RSKVAR** out) {
  RSKVAR* var = rskvar(con, name);
  *out = var;
  if (!var) {
    xpmlog(598, 1162, name->length, name->text, ccs->name.length, ccs->name.text);
    return 1;
  }
  // This test comes before the one on kind, so a variable with the class attribute passes without
  // a message whatever its kind.
  if (has_attr(var, kAttrClass) || var == con->system_vars[kSysInstID]) return 0;
  if (var->kind != kKindInstrument) {
    xpmlog(598, 1163, name->length, name->text, ccs->name.length, ccs->name.text);
    return 1;
  }
  // Only a warning: the result is 0 and rskhier still adds the variable.
  xpmlog(598, 1164, name->length, name->text, ccs->name.length, ccs->name.text);
  return 0;
}

}  // namespace

RSKOBJF* rskccs(RSKCON* con, const NameHead* name) {
  return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, kCatCrossClasses), name));
}

int rskccsd(RSKCON* con, RSKOBJF** out, const NameHead* name, const NameHead* description,
            RSKOBJF* existing) {
  *out = nullptr;
  return define_object<RSKCCS>(con, out, name, description, existing, kObjCrossClass,
                               &con->free->cross_classifications, kCrossClassRefill, &rskccsc);
}

int rskccsa(RSKCON* con, RSKCCS* ccs, HierarchyNode** out) {
  *out = nullptr;
  // The new hierarchy joins the list only once it has been obtained, so a failure leaves the list
  // and its count as they were.
  auto* h = take_context_record<HierarchyNode>(con, &con->free->hierarchy_nodes, con->env_pool,
                                               kHierarchyRefill, kAllocLabel);
  if (!h) return 1;
  append_node(ccs->head, ccs->tail, h);
  ++ccs->count;
  *out = h;
  return 0;
}

// The node is taken before the variable is checked, because the check and its messages use the
// name stored in the node. A refused variable's node goes back to the free list, and the hierarchy
// is unchanged.
int rskhier(RSKCON* con, RSKCCS* ccs, HierarchyNode* hierarchy, const NameHead* variable,
            int crossed) {
  auto* node = take_context_record<ClassVariableNode>(
      con, &con->free->cross_class_elements, con->env_pool, kClassVariableRefill, kAllocLabel);
  if (!node) return 1;
  rskname(con, &node->name, variable->text, variable->length);
  RSKVAR* var = nullptr;
  if (check_class_variable(con, ccs, &node->name, &var) != 0) {
    give_free_record(&con->free->cross_class_elements, node);
    return 1;
  }
  // Reached only after the check has passed, so a refused variable cannot raise the flag.
  if (var == con->system_vars[kSysALtype]) ccs->uses_altype = 1;
  node->crossed = crossed ? 1 : 0;
  append_node(hierarchy->head, hierarchy->tail, node);
  ++hierarchy->count;
  return 0;
}

// The class variables go back first, while the hierarchies that hold their list heads still belong
// to this record. The hierarchies then go back as one list.
void rskccsc(RSKCON* con, RSKCCS* ccs) {
  for (HierarchyNode* h = ccs->head; h; h = h->next)
    give_free_list(&con->free->cross_class_elements, h->head, h->tail);
  give_free_list(&con->free->hierarchy_nodes, ccs->head, ccs->tail);
  // Without this the record would still point at nodes that now belong to the free list. Cleared,
  // it can take new hierarchies through rskccsa.
  ccs->head = ccs->tail = nullptr;
  ccs->count = 0;
}

// The lists must be given back before the record is reset, as the reset wipes the only pointers to
// them.
void rskccsf(RSKCON* con, RSKCCS* ccs) {
  rskccsc(con, ccs);
  *ccs = RSKCCS{};
  // Comes after the reset, because from here on the link field belongs to the free list.
  give_free_record(&con->free->cross_classifications, ccs);
}

void rskccsp(RSKCON*, RSKCCS* ccs) {
  xpmout(598, 2161, ccs->name.length, ccs->name.text);
  xpmout(598, 2163, ccs->count);
  int number = 0;
  // Each hierarchy gets its own line, numbered from 1. A plain variable A followed by a crossed B
  // prints as " A * B"; a hierarchy without variables shows just its numbered heading.
  for (HierarchyNode* h = ccs->head; h; h = h->next) {
    PrintLine line;
    line.add_message(598, 2164, ++number);
    for (ClassVariableNode* v = h->head; v; v = v->next)
      line.add(v->crossed ? " * %*s" : " %*s", v->name.length, v->name.text);
    line.flush();
  }
}

}  // namespace qor
