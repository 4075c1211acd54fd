// Printing variables to the listing: one variable, or the environment's variables section by
// section (system, instrument, counterparty, mitigation, output, reference, risk factor,
// state, project, and the arrays when the risk factors alone are asked for).
#include "engine/variable_print.h"

#include <cstring>

#include "records/credit_config.h"
#include "engine/arrays.h"
#include "engine/print_line.h"
#include "engine/rskcon.h"
#include "engine/variables.h"
#include "host/log.h"
#include "host/missing.h"
#include "support/hash_table.h"
#include "support/runtime.h"

namespace qor {
namespace {

bool blank(const char* code) { return code[0] == ' ' && code[1] == ' ' && code[2] == ' '; }

// The two variables are recognised by address, not by name. In generic mode print_variable shows
// -1 in place of their storage size.
bool generic_size_hidden(RSKCON* con, const RSKVAR* v) {
  return con->generic &&
         (v == con->system_vars[kSysQuadValue] || v == con->system_vars[kSysCashFlows]);
}

// With pairs set, two neighbouring nodes make one item and count is the number of pairs: four
// nodes with a count of 2 print as two items.
void print_names(PrintLine& line, int heading, int count, int item, const NameListNode* n,
                 bool pairs) {
  line.add_message(598, heading, count);
  for (; n; n = n->next) {
    if (pairs && n->next) {
      line.add_message(598, item, n->name.length, n->name.text, n->next->name.length,
                       n->next->name.text);
      // Steps over the second name of the pair; the loop's own step then moves on to the next
      // pair.
      n = n->next;
    } else {
      line.add_message(598, item, n->name.length, n->name.text);
    }
  }
  line.add(" )");
}

// No flush is needed here because print_variable ends the line it is given.
void print_numbered(RSKCON* con, int number, RSKVAR* v) {
  PrintLine line;
  line.add("%+6t%3i. ", number);
  print_variable(con, line, v);
}

// Also rejects a symbol without a variable, so it has to stay the first test in print_var_table,
// before the variable is read. An entry whose symbol name differs from the variable's name is
// skipped.
bool listed(const RSKSYM* s, const RSKVAR* v) {
  return v && wzstcmn(s->name, s->length, v->name.text, v->name.length) == 0;
}

void print_var_table(RSKCON* con, int kind) {
  RSKTBL* table = catalogue_table(con, kCatVariables);
  int number = 0;
  for (RSKSYM* s = table->head; s; s = s->list) {
    // Arrays of risk factors are left out because rskvarp lists them in a section of their own.
    // Internal variables and parameter matrices are skipped too.
    auto* v = static_cast<RSKVAR*>(s->value);
    if (!listed(s, v) || v->kind != kind || v->kind == kKindParameterMatrix ||
        (v->kind == kKindFactor && v->data_type == kTypeArray) || has_attr(v, kAttrInternal))
      continue;
    // The number rises only for variables that are printed, so the listing runs 1, 2, 3 without
    // gaps whatever was skipped.
    print_numbered(con, ++number, v);
  }
  xpsout(" ");
}

// The variables of a counterparty or mitigation configuration in their table order.
template <class Var>
void print_config_vars(RSKCON* con, const hash_table* variables, int heading) {
  // A null table counts as empty: the heading still appears with 0, and the test of count below
  // keeps the null table from being enumerated.
  int count = variables ? get_num_items(variables) : 0;
  xpmout(598, heading, count);
  int number = 0;
  if (count)
    for (hash_item* item = enumerate_table(variables); item; item = item->next)
      if (auto* v = static_cast<Var*>(item->value); v && v->var)
        print_numbered(con, ++number, v->var);
  xpsout(" ");
}

}  // namespace

void print_variable(RSKCON* con, PrintLine& line, RSKVAR* v) {
  CodeText k = kind_label(con, v->kind), t = type_label(con, v->data_type),
           r = role_label(con, v->role);
  const char* storage = nullptr;
  int storage_length = rskcsst(con, v->storage_type.code, v->storage_type.flags, &storage);
  line.add_message(598, 2021, v->name.length, v->name.text, k.length, k.text, t.length, t.text,
                   storage_length, storage, r.length, r.text);
  // The rate attributes are shown only in debug mode, and the bracketing messages appear only when
  // at least one of the four is set.
  if (con->debug && (has_attr(v, kAttrIr) || has_attr(v, kAttrFx) || has_attr(v, kAttrMaturity) ||
                     has_attr(v, kAttrVolatility))) {
    line.add_message(598, 5503);
    if (has_attr(v, kAttrIr)) line.add(" IR");
    if (has_attr(v, kAttrFx)) line.add(" FX");
    if (has_attr(v, kAttrMaturity)) line.add(" Mat");
    if (has_attr(v, kAttrVolatility)) line.add(" Vol");
    line.add_message(598, 2019);
  }
  line.add("%w");
  line.add_message(598, 2023, static_cast<int>(v->value_length));
  line.add_message(598, 2022, generic_size_hidden(con, v) ? -1 : v->storage_size);
  if (v->dimension != 0) line.add_message(598, 2024, v->dimension);
  // Risk factors show a level even when it is 0, which prints as "Undefined"; other kinds show it
  // only when it is set.
  if (v->measurement != 0 || v->kind == kKindFactor) {
    const char* level = v->measurement == 1   ? "Ratio"
                        : v->measurement == 2 ? "Interval"
                                              : "Undefined";
    line.add_message(598, 2035, level);
  }
  if (v->format.length) {
    line.add_message(598, 2025, v->format.length, v->format.text);
    if (con->debug) {
      // The base name is padded with blanks and need not end in a zero byte, so its stripped
      // length is passed along with it.
      int base = wzstrip(v->format_base, sizeof v->format_base);
      line.add(" (%*s,%i,%i,%li)", base, v->format_base, v->format_width, v->format_decimals,
               static_cast<long>(v->format_precision));
    }
  }
  if (!blank(v->currency)) line.add_message(598, 2028, 3, v->currency);
  if (!blank(v->from_currency)) line.add("<-%3s", v->from_currency);
  // Missing, not zero, means that no maturity was given, so a maturity of 0 is printed. The scale
  // below follows the same rule.
  if (!is_missing(v->maturity)) {
    const char* unit = nullptr;
    int unit_length = rskcstu(con, v->maturity_unit, &unit);
    line.add_message(598, 2029, v->maturity, unit_length, unit);
  }
  if (v->ref_name1.length) line.add_message(598, 2030, v->ref_name1.length, v->ref_name1.text);
  if (v->ref_name2.length) line.add_message(598, 2032, v->ref_name2.length, v->ref_name2.text);
  if (!is_missing(v->scale)) line.add_message(598, 2031, v->scale);
  if (v->category_count)
    print_names(line, 2033, v->category_count, 2039, v->categories_head, false);
  if (v->drop) line.add_message(598, 2027);
  const NameHead& d = v->properties.description;
  if (d.length) line.add_message(598, 2026, static_cast<int>(d.length), d.text);
  if (v->group_length) line.add_message(598, 2036, static_cast<int>(v->group_length), v->group);
  if (v->pair_count) print_names(line, 2037, v->pair_count, 2038, v->pairs_head, true);
  // The line ends here, after the optional parts have been added, so a caller must not flush it
  // again.
  line.flush();
  xpsout(" ");
}

// A given variable is printed alone and the selector is then ignored. Otherwise the sections come
// out in the order of the table below, not in the order of their selector numbers.
void rskvarp(RSKCON* con, RSKVAR* v, int selector) {
  if (v) {
    PrintLine line;
    print_variable(con, line, v);
    return;
  }
  const RunVariableLists& l = con->lists;
  // Sections of the variable table: heading, count, kind, and whether the selector asks for it.
  struct Section {
    int heading, count, kind;
    bool wanted;
  };
  auto any = [selector](int section) { return selector == 0 || selector == section; };
  // Counterparty and mitigation carry a count of 0 because print_config_vars takes the real one
  // from their hash tables. Output differs from the rest: with selector 0 an empty section is left
  // out, while selector 7 prints its heading even at 0.
  const Section tables[] = {
      {2006, l.system.count, kKindSystem, any(1)},
      {2008, l.instrument_count, kKindInstrument, any(3)},
      {2047, 0, kKindCounterparty, any(11)},
      {2048, 0, kKindMitigation, any(12)},
      {2044, l.output_count, kKindOutput, selector == 7 || (selector == 0 && l.output_count > 0)},
      {2007, l.references.count, kKindReference, any(6)},
      {2009, l.factor_count, kKindFactor, any(2)},
      {2045, l.state_count, kKindState, any(9)},
      {2046, l.projects.count, kKindProject, any(8)},
  };
  for (const Section& t : tables) {
    if (!t.wanted) continue;
    if (t.kind == kKindCounterparty) {
      // The marker is compared as well as the pointer; if either test fails, the section prints as
      // empty instead of reading the configuration.
      bool valid = con->counterparty_marker == kCounterpartyMarker && con->counterparty;
      print_config_vars<cptyvar>(con, valid ? con->counterparty->variables : nullptr, t.heading);
    } else if (t.kind == kKindMitigation) {
      mitcon* mit = con->mitigation;
      print_config_vars<mitvar>(con, mit ? mit->variables : nullptr, t.heading);
    } else {
      xpmout(598, t.heading, t.count);
      print_var_table(con, t.kind);
    }
  }
  // Selector 0 does not reach this section, so a full listing has no arrays at all; they appear
  // only for selector 2.
  if (selector == 2 && l.arrays.head) {
    xpmout(598, 2040, l.arrays.count);
    for (VariableListNode* a = l.arrays.head; a; a = a->next) rskaryp(con, a->var);
    xpsout(" ");
  }
}

}  // namespace qor
