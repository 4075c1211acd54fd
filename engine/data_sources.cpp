// Instrument data sources and portfolio sources: definition through the environment store,
// the column mappings with their variable checks, the portfolio's list of data sources, and
// printing.
#include "engine/data_sources.h"

#include <cstring>

#include "engine/code_tables.h"
#include "engine/environment_routines.h"
#include "engine/free_list.h"
#include "engine/higher_routines.h"
#include "engine/instrument_types.h"
#include "engine/linked_list.h"
#include "engine/object_define.h"
#include "engine/rskcon.h"
#include "engine/search_path.h"
#include "engine/variables.h"
#include "host/log.h"
#include "support/runtime.h"

namespace qor {
namespace {

// Defines, edits, prints and releases two kinds of catalogue objects: data sources, whose column
// mappings feed variables, and portfolios, which are lists of data source names. Definition goes
// through define_object; mappings or names are then appended to the record one at a time. A
// portfolio stores names rather than pointers, so rskpdsp looks its sources up again when it
// prints them. Records and list nodes are recycled through free lists of the context, which is why
// a record's list is given back before the record itself.
constexpr int kRefill = 10;

// Unlinks the first node that match accepts from the list (head, tail); that node, or null.
template <class T, class Match>
T* unlink_first(T*& head, T*& tail, Match match) {
  // prev trails n so that the link into the matched node can be redirected. Removing C from A, B,
  // C ends the list at B and moves tail to B; removing a sole node leaves prev null, so head and
  // tail both become null.
  T* prev = nullptr;
  for (T* n = head; n; prev = n, n = n->next) {
    if (!match(n)) continue;
    (prev ? prev->next : head) = n->next;
    if (tail == n) tail = prev;
    // The node still carries its old next pointer. It belongs to the caller now, which hands it to
    // a free list.
    return n;
  }
  return nullptr;
}

// A null head, a null text and a zero length all count as "not given", so callers may pass an
// optional name in whichever form they have.
bool empty(const NameHead* n) { return !n || !n->text || n->length == 0; }

// The instrument type of that name, or null.
RSKCLS* find_type(RSKCON* con, const NameHead* name) {
  return static_cast<RSKCLS*>(rsksym(con, catalogue_table(con, kCatInstrumentTypes), name));
}

// The data set path name of a source: the data set name, or the source's name when none is
// given. 0 when the search path finds it as a data set.
int set_dataset(RSKCON* con, RSKPNAME* dataset, const NameHead* given, const NameHead* name) {
  // When given is empty, name must be a real name, because from is dereferenced without another
  // test.
  const NameHead* from = empty(given) ? name : given;
  rskpnam(con, dataset, from->text, from->length);
  char path[kPathRoom];
  return rskpthg(con, dataset, "DATASET ", 1, nullptr, nullptr, path, 0);
}

// 1 when the variable may not be fed from a column of the source, after its message.
int refuse_variable(RSKCON* con, const RSKDAT* source, RSKCLS* type, const NameHead* name) {
  // The first check that fails gives the message and ends the function. Existence comes first
  // because the later checks read v.
  RSKVAR* v = rskvar(con, name);
  if (!v) {
    xpmlog(598, 1016, name->length, name->text, source->name.length, source->name.text);
    return 1;
  }
  if (!has_attr(v, kAttrMethodVisible)) {
    xpmlog(598, 1017, name->length, name->text, source->name.length, source->name.text);
    return 1;
  }
  // The instrument identifier is recognised either as the system variable itself or by its
  // six-character name, and is exempt from the type check below.
  bool inst_id = v == con->system_vars[kSysInstID] ||
                 (v->name.length == 6 && wzstcmn(v->name.text, 6, "InstID", 6) == 0);
  // A source without a type passes null here, so its variables are not held against a type's
  // variable list.
  if (type && !inst_id && !rskvc(con, type, name)) {
    xpmlog(598, 1011, name->length, name->text, source->type_name.length, source->type_name.text,
           source->name.length, source->name.text);
    return 1;
  }
  // This applies to the identifier too, since only the type check makes an exception for it.
  if (v->data_type == kTypeArray) {
    xpmlog(598, 1019, name->length, name->text, source->name.length, source->name.text);
    return 1;
  }
  return 0;
}

}  // namespace

ColumnMapping* take_mapping(RSKCON* con, const NameHead* variable) {
  auto* node = take_context_record<ColumnMapping>(con, &con->free->source_elements, con->env_pool,
                                                  kRefill, "add elements to a list");
  // The node is returned unlinked and uncounted. The caller must either append it with
  // append_mapping or give it back to source_elements.
  if (node) rskname(con, &node->variable, variable->text, variable->length);
  return node;
}

void append_mapping(ColumnMapping** head, ColumnMapping** tail, std::int32_t* count,
                    ColumnMapping* node, const NameHead* column) {
  // A null column or null text gives an empty column name, and a longer one is cut to the field:
  // 40 characters are stored as 32.
  int n = column && column->text ? column->length : 0;
  if (n > static_cast<int>(sizeof node->column)) n = sizeof node->column;
  if (n) std::memcpy(node->column, column->text, n);
  // A name of 32 characters fills the field with no terminator, so readers must go by
  // column_length, as print_mappings does.
  node->column_length = static_cast<std::int16_t>(n);
  append_node(*head, *tail, node);
  ++*count;
}

void free_mappings(RSKCON* con, ColumnMapping** head, ColumnMapping** tail, std::int32_t* count) {
  // The nodes go back as one chain. Head, tail and count must then be cleared, or the list would
  // still reach nodes that another list may take.
  give_free_list(&con->free->source_elements, *head, *tail);
  *head = *tail = nullptr;
  *count = 0;
}

void print_mappings(const ColumnMapping* head, int number) {
  int i = 0;
  for (const ColumnMapping* m = head; m; m = m->next)
    xpmout(598, number, ++i, static_cast<int>(m->column_length), m->column, m->variable.length,
           m->variable.text);
}

RSKOBJF* rskdat(RSKCON* con, const NameHead* name) {
  return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, kCatInstrumentSources), name));
}

int rskdatd(RSKCON* con, RSKOBJF** out, const NameHead* name, const NameHead* description,
            int format, const NameHead* type_name, const NameHead* dataset, RSKOBJF* existing) {
  if (define_object<RSKDAT>(con, out, name, description, existing, kObjInstrumentSource,
                            &con->free->instrument_sources, kRefill, &rskdatc) != 0)
    return 1;
  auto* source = static_cast<RSKDAT*>((*out)->record);
  source->format = format;
  // A data set that is not found only causes a message; the source is still defined and the result
  // stays 0.
  if (set_dataset(con, &source->dataset, dataset, name) != 0)
    xpmlog(598, 1015, source->dataset.length, source->dataset.text, source->name.length,
           source->name.text);
  bool keep_type = !empty(type_name);
  // While the context is loading, a given type name is stored without either of the checks below.
  if (keep_type && !con->loading) {
    // An unknown type is reported but its name is kept. rskdata looks it up again and refuses
    // mappings for as long as it does not exist.
    if (!find_type(con, type_name))
      xpmlog(598, 1010, type_name->length, type_name->text, source->name.length, source->name.text);
    // Only the simple format may carry a type. With kFormatSparse, for example, the name is
    // reported and then dropped.
    if (format != kFormatSimple) {
      const char* label = nullptr;
      int length = rskcspd(con, format, &label);
      xpmlog(598, 1018, source->name.length, source->name.text, length, label, type_name->length,
             type_name->text);
      keep_type = false;
    }
  }
  if (keep_type)
    rskname(con, &source->type_name, type_name->text, type_name->length);
  else
    rskname(con, &source->type_name, "", 0);
  return 0;
}

int rskdata(RSKCON* con, RSKDAT* source, const NameHead* variable, const NameHead* column) {
  RSKCLS* type = nullptr;
  // The type is resolved at each call because the source holds only its name. This lookup also
  // applies during an import, unlike the variable checks below.
  if (source->type_name.length) {
    type = find_type(con, &source->type_name);
    if (!type) {
      xpmlog(598, 1010, source->type_name.length, source->type_name.text, source->name.length,
             source->name.text);
      return 1;
    }
  }
  ColumnMapping* node = take_mapping(con, variable);
  if (!node) return 1;
  // The variable checks are skipped when con->import is not empty. A refused node has not been
  // linked yet, so returning it leaves the list and its count as they were.
  if (!con->import[0] && refuse_variable(con, source, type, variable) != 0) {
    give_free_record(&con->free->source_elements, node);
    return 1;
  }
  append_mapping(&source->mappings_head, &source->mappings_tail, &source->mapping_count, node,
                 column);
  return 0;
}

int rskdatr(RSKCON* con, RSKDAT* source, const NameHead* variable) {
  // Only the first mapping of the variable is removed. With no match the result is 1 and the count
  // is unchanged.
  ColumnMapping* m = unlink_first(
      source->mappings_head, source->mappings_tail,
      [&](const ColumnMapping* n) { return rsknamc(con, &n->variable, variable) == 0; });
  if (!m) return 1;
  --source->mapping_count;
  give_free_record(&con->free->source_elements, m);
  return 0;
}

void rskdatc(RSKCON* con, RSKDAT* source) {
  free_mappings(con, &source->mappings_head, &source->mappings_tail, &source->mapping_count);
}

void rskdatf(RSKCON* con, RSKDAT* source) {
  // The mappings go back before the memset, which would otherwise wipe the only pointers to them.
  // The record is zeroed before it is given back because its link field is in use once it is free.
  rskdatc(con, source);
  std::memset(static_cast<void*>(source), 0, sizeof *source);
  give_free_record(&con->free->instrument_sources, source);
}

void rskdatp(RSKCON* con, RSKDAT* source) {
  xpmout(598, 2231, source->name.length, source->name.text);
  const char* label = nullptr;
  int length = rskcspd(con, source->format, &label);
  xpmout(598, 2232, length, label);
  if (source->type_name.length) xpmout(598, 2233, source->type_name.length, source->type_name.text);
  xpmout(598, 2234, source->dataset.length, source->dataset.text);
  print_mappings(source->mappings_head, 2236);
  xpsout(" ");
}

RSKOBJF* rskpos(RSKCON* con, const NameHead* name) {
  return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, kCatPortfolioSources), name));
}

int rskposd(RSKCON* con, RSKOBJF** out, const NameHead* name, const NameHead* description,
            RSKOBJF* existing) {
  // Passes rskposc as the family's routine for clearing a record, in the way rskdatd passes
  // rskdatc.
  return define_object<RSKPOS>(con, out, name, description, existing, kObjPortfolioSource,
                               &con->free->portfolio_sources, kRefill, &rskposc);
}

int rskpdsd(RSKCON* con, RSKPOS* portfolio, const NameHead* source) {
  // Only the name is added; whether a source of that name exists is not checked here. The count
  // rises only after the append has succeeded.
  if (append_name_node(con, &portfolio->sources_head, &portfolio->sources_tail, source->text,
                       source->length, kRefill) != 0)
    return 1;
  ++portfolio->source_count;
  return 0;
}

int rskpdsr(RSKCON* con, RSKPOS* portfolio, const NameHead* source) {
  // Takes out the first node whose name matches; the source object itself is not touched.
  NameListNode* n = unlink_first(
      portfolio->sources_head, portfolio->sources_tail,
      [&](const NameListNode* node) { return rsknamc(con, &node->name, source) == 0; });
  if (!n) return 1;
  --portfolio->source_count;
  give_free_record(&con->free->name_list_nodes, n);
  return 0;
}

void rskposc(RSKCON* con, RSKPOS* portfolio) {
  rsklstf(con, &portfolio->sources_head, &portfolio->sources_tail);
  portfolio->source_count = 0;
}

void rskposf(RSKCON* con, RSKPOS* portfolio) {
  // The name nodes are given back first, while the record still holds the pointers to them.
  rskposc(con, portfolio);
  give_free_record(&con->free->portfolio_sources, portfolio);
}

void rskposp(RSKCON*, RSKPOS* portfolio) {
  xpmout(598, 62, portfolio->source_count, portfolio->name.length, portfolio->name.text);
  int i = 0;
  for (NameListNode* n = portfolio->sources_head; n; n = n->next)
    xpsout("      %3i. %*s", ++i, n->name.length, n->name.text);
  xpsout(" ");
}

void rskpdsp(RSKCON* con, RSKPOS* portfolio) {
  xpmout(598, 63);
  for (NameListNode* n = portfolio->sources_head; n; n = n->next) {
    // The stored name is resolved to an object and then, with read access, to its record. When no
    // record comes back, the source is passed over and the loop goes on.
    auto* source = static_cast<RSKDAT*>(higher.rssofiq(con, rskdat(con, &n->name), kAccessRead));
    if (source) rskdatp(con, source);
  }
}

}  // namespace qor
