// Instrument data sources as TDATA lists, written from the engine's record and read back
// through its define and mapping services.
#include "envstore/instrument_data_lists.h"

#include <cstring>

#include "engine/code_tables.h"
#include "engine/data_sources.h"
#include "envstore/list_items.h"
#include "envstore/object_internal.h"
#include "records/object_record.h"
#include "host/log.h"

namespace qor {
namespace {

// Converts an instrument data source between the engine's record and a TDATA list. Writing puts
// the texts first and then one sublist per column mapping. Reading defines the source first, then
// adds the mappings to the record which that step gave. The format travels as its name, not its
// code, and a name without an exact match is read as code 1.
constexpr int kUnknownFormat = 1;

int put_mapping(SLIST* variables, SLPOOL* pool, const ColumnMapping& m, const char* caller) {
  SLIST* one = nullptr;
  if (!slnewl(pool, 0, &one)) {
    xpmlog(598, 113, static_cast<int>(std::strlen(caller)), caller);
    return 1;
  }
  // NAME takes the variable and VARNAME the column; rssdats reads them the same way, so swapping
  // them here would cross every mapping.
  if (put_name(one, m.variable, "NAME", caller) ||
      rsoinsc(one, m.column, m.column_length, "VARNAME", -1, caller) ||
      rsoinsl(variables, slid(one), "", 0, caller)) {
    // Until the last insertion succeeds nothing else refers to the new list, so it is deleted
    // here.
    sldel(one, 0);
    return 1;
  }
  return 0;
}

}  // namespace

int rssdtgs(RSKCON* con, int code, const char** name) { return rskcspd(con, code, name); }

int rssdtgt(RSKCON* con, const char* name, int length) {
  int code = rskcdpd(con, name, length);
  const char* text = nullptr;
  int n = code > 0 ? rskcspd(con, code, &text) : 0;
  // The code's own name must match in length and bytes. When no code was found the first test
  // fails, which keeps memcmp away from a null text.
  return code > 0 && n == length && std::memcmp(text, name, length) == 0 ? code : kUnknownFormat;
}

int rssdatg(RSKCON* con, RSKDAT* source, SLIST* list, SLPOOL* pool, const char* caller) {
  const char* c = caller ? caller : "";
  const char* format = nullptr;
  int format_length = rssdtgs(con, source->format, &format);
  // A failure leaves the items already added in the caller's list.
  if (rsoinsc(list, "TDATA", -1, "OBJTYPE", -1, c) || put_name(list, source->name, "NAME", c) ||
      rsoinsc(list, format, format_length, "FORMAT", -1, c) ||
      put_name(list, source->type_name, "CLASSNAME", c) ||
      put_name(list, source->dataset, "MEMNAME", c))
    return 1;
  SLIST* variables = new_named_sublist(list, pool, "VARIABLES", c);
  if (!variables) return 1;
  for (const ColumnMapping* m = source->mappings_head; m; m = m->next)
    if (put_mapping(variables, pool, *m, c) != 0) return 1;
  return 0;
}

int rssdats(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller, RSKOBJF** out,
            RSKOBJF* existing) {
  const char* c = caller ? caller : "";
  ListText name{}, format{}, type{}, dataset{};
  // All four texts are read before the define call, so a missing one leaves nothing defined.
  if (rsogetc(list, "NAME", -1, &name, c) || rsogetc(list, "FORMAT", -1, &format, c) ||
      rsogetc(list, "CLASSNAME", -1, &type, c) || rsogetc(list, "MEMNAME", -1, &dataset, c))
    return 1;
  NameHead n = head_of(name.text, name.length), t = head_of(type.text, type.length),
           d = head_of(dataset.text, dataset.length);
  RSKOBJF* object = nullptr;
  if (rskdatd(con, &object, &n, nullptr, rssdtgt(con, format.text, format.length), &t, &d,
              existing) != 0 ||
      !object)
    return 1;
  // Set before the mappings are read: a later return of 1 still leaves the defined object in *out.
  if (out) *out = object;
  auto* source = static_cast<RSKDAT*>(object->record);

  SLIST* variables = nullptr;
  if (rsogetl(list, "VARIABLES", -1, &variables, c) != 0) return 1;
  // A refused mapping is reported and the others are still added: the object stands with the
  // mappings the engine accepted, whichever position the refused one had.
  for (int i = 1; i <= slnitm(variables); ++i) {
    SLIST* one = nullptr;
    ListText variable{}, column{};
    // An unreadable mapping ends the loop, unlike a refused one: if the second of three lacks
    // VARNAME, the first stays added and the third is not read.
    if (rsoitml(variables, i, nullptr, &one, c) || rsogetc(one, "VARNAME", -1, &column, c) ||
        rsogetc(one, "NAME", -1, &variable, c))
      return 1;
    NameHead v = head_of(variable.text, variable.length), k = head_of(column.text, column.length);
    if (rskdata(con, source, &v, &k) != 0)
      xpmlog(598, 3191, v.length, v.text, source->name.length, source->name.text);
  }
  return 0;
}

}  // namespace qor
