// The listings of the counterparty and mitigation configurations: types with their variables
// and method, and data sources with their mapped columns, through numbered messages of set 598.
#include "credit/config_print.h"

#include <cstring>

#include "credit/counterparty_config.h"
#include "credit/mitigation_config.h"
#include "engine/code_tables.h"
#include "engine/methods.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/log.h"
#include "support/hash_table.h"

namespace qor {
namespace {

// Prints the counterparty and mitigation configurations through shared templates, which take the
// record types as parameters and the message numbers from a Numbers constant. Each public routine
// first fetches its configuration through counterparty_of or mitigation_of. Without one, the type
// listings and single-source listings print nothing, while the listings of all sources print a
// line saying there are none. Counted names are passed to the messages as a length followed by the
// text.
constexpr int kMarkerValid = 55;

// Message numbers of one configuration's listings.
struct Numbers {
  int type, counts, variable, method, source, input;
};
// The values follow the field order of Numbers, so 2237 is the source message and 2238 the input
// message. A field added or moved there has to be matched in both constants.
constexpr Numbers kCpty{2051, 2052, 2053, 2054, 2237, 2238};
constexpr Numbers kMit{2056, 2057, 2058, 2059, 2257, 2258};
// Both configurations use this number for mapped columns, which is why it is not a field of
// Numbers.
constexpr int kMappedVariable = 2239;

// The pointer alone is not enough here: a counterparty configuration counts as present only while
// its marker equals kMarkerValid. The mitigation side has no such marker to test.
cptycon* counterparty_of(RSKCON* con) {
  return con && con->counterparty && con->counterparty_marker == kMarkerValid ? con->counterparty
                                                                               : nullptr;
}
mitcon* mitigation_of(RSKCON* con) { return con ? con->mitigation : nullptr; }

template <class Var>
void print_variable(RSKCON* con, const Numbers& n, int position, const Var* v) {
  const RSKVAR* var = v->var;
  // The caller has already advanced the position, so a skipped variable leaves a gap: if the
  // second of three has no engine variable, positions 0 and 2 are printed.
  if (!var) return;
  const char *type = "", *storage = "", *role = "";
  // These lookups return the length and set the text pointer; the texts start as empty strings so
  // that the pointers are valid beforehand.
  int type_length = rskcsdt(con, var->data_type, &type);
  int storage_length = rskcsst(con, var->storage_type.code, var->storage_type.flags, &storage);
  int role_length = rskcsva(con, var->role, &role);
  xpmout(598, n.variable, position, static_cast<int>(var->name.length), var->name.text,
         type_length, type, storage_length, storage, role_length, role, var->storage_size,
         v->label ? v->label : "");
}

// The method's kind and name. A reference that holds only the name shows the kind of the
// environment's method of that name, or none while there is no such method.
void print_method(RSKCON* con, const Numbers& n, const RSKTRN* method) {
  // A type without a method still gets its method line, with both texts empty.
  if (!method) {
    xpmout(598, n.method, 0, "", 0, "");
    return;
  }
  // A kind stored in the method record wins; the environment is asked by name only when the record
  // has none.
  char kind = method->kind ? method->kind : method_kind(con, &method->name);
  // Score and mitigation methods are worded here, other kinds by method_kind_text, and a kind of 0
  // gives an empty keyword.
  const char* keyword = kind == kMethodScore        ? "score"
                        : kind == kMethodMitigation ? "mitigation"
                        : kind                      ? method_kind_text(kind)
                                                    : "";
  xpmout(598, n.method, static_cast<int>(std::strlen(keyword)), keyword,
         static_cast<int>(method->name.length), method->name.text);
}

template <class Type, class Var>
void print_types(RSKCON* con, const hash_table* types, const Numbers& n) {
  if (!types) return;
  for (hash_item* t = enumerate_table(types); t; t = t->next) {
    const auto* type = static_cast<const Type*>(t->value);
    if (!type) continue;
    const Type* super = type->super;
    // A type without a super type passes length 0 and a single blank, so the message still
    // receives all its arguments.
    xpmout(598, n.type, static_cast<int>(type->name.length), type->name.text,
           super ? static_cast<int>(super->name.length) : 0, super ? super->name.text : " ");
    // The two numbers can differ: variable_count is the record's own tally, which add_super also
    // raises for inherited names the type already has, while the other comes from the hash table.
    xpmout(598, n.counts, type->variable_count, get_table_size(type->variables));
    // Positions start at 0 again for each type.
    int position = 0;
    for (hash_item* v = enumerate_table(type->variables); v; v = v->next)
      print_variable(con, n, position++, static_cast<const Var*>(v->value));
    print_method(con, n, type->method);
  }
}

template <class Source, class Var>
void print_source(const hash_table* sources, const char* name, const Numbers& n) {
  // A null name or one that is not in the table ends in a silent return, with no message about the
  // unknown source.
  hash_item* item = name ? hash_query(sources, name) : nullptr;
  const auto* ds = item ? static_cast<const Source*>(item->value) : nullptr;
  if (!ds) return;
  xpmout(598, n.source, static_cast<int>(ds->name.length), ds->name.text);
  // A source without an input, or whose input has no libref, still prints its input line, with an
  // empty text.
  const char* input = ds->input && ds->input->libref ? ds->input->libref : "";
  xpmout(598, n.input, static_cast<int>(std::strlen(input)), input);
  int position = 0;
  for (hash_item* v = enumerate_table(ds->variables); v; v = v->next) {
    const auto* var = static_cast<const Var*>(v->value);
    // The alias comes before the name. new_var gives both the same text, so they differ only where
    // one was changed later.
    xpmout(598, kMappedVariable, position++, static_cast<int>(var->alias.length), var->alias.text,
           static_cast<int>(var->name.length), var->name.text);
  }
  xpsout(" ");
}

template <class Source, class Var>
void print_sources(const hash_table* sources, const Numbers& n, const char* heading,
                   const char* none) {
  if (!sources) {
    xpsout(none);
    return;
  }
  // A table that exists but holds nothing still gets this heading, with a count of 0; the other
  // text is for a missing table.
  xpsout(heading, get_num_items(sources));
  for (hash_item* item = enumerate_table(sources); item; item = item->next)
    print_source<Source, Var>(sources, item->key, n);
}

}  // namespace

void rskcptytypep(RSKCON* con) {
  if (cptycon* c = counterparty_of(con)) print_types<cptytype, cptyvar>(con, c->types, kCpty);
}

void rskmittypep(RSKCON* con) {
  if (mitcon* m = mitigation_of(con)) print_types<mittype, mitvar>(con, m->types, kMit);
}

void rskcptydatasetp(RSKCON* con, const char* name) {
  if (cptycon* c = counterparty_of(con)) print_source<cptydataset, cptyvar>(c->datasets, name, kCpty);
}

void rskmitdatasetp(RSKCON* con, const char* name) {
  if (mitcon* m = mitigation_of(con)) print_source<mitdataset, mitvar>(m->datasets, name, kMit);
}

void rskcptydatasetsp(RSKCON* con) {
  cptycon* c = counterparty_of(con);
  // A missing configuration is passed on as a null table, so that the line for no sources is
  // printed instead of nothing.
  print_sources<cptydataset, cptyvar>(c ? c->datasets : nullptr, kCpty,
                                      "%n  Listing of the %i Counterparty Data Sources.",
                                      "%n  No Counterparty Data Sources Defined.");
}

void rskmitdatasetsp(RSKCON* con) {
  mitcon* m = mitigation_of(con);
  print_sources<mitdataset, mitvar>(m ? m->datasets : nullptr, kMit,
                                    "%n  Listing of the %i Mitigation Data Sources.",
                                    "%n  No Mitigation Data Source Defined.");
}

}  // namespace qor
