// Variables as VARIABLE lists, and their batches in the environment catalog.
#include "envstore/variable_lists.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "engine/arrays.h"
#include "engine/code_tables.h"
#include "engine/rskcon.h"
#include "engine/variables.h"
#include "envstore/env_internal.h"
#include "envstore/env_save.h"
#include "records/env_record.h"
#include "envstore/list_access.h"
#include "engine/list_pool.h"
#include "envstore/object_catalog.h"
#include "envstore/object_internal.h"
#include "envstore/object_properties.h"
#include "records/object_record.h"
#include "host/library.h"
#include "host/log.h"
#include "host/missing.h"

namespace qor {
namespace {

// Blank-padded to eight characters; the same constant serves writing, listing, reading and
// deleting, so all four address one entry type.
constexpr char kEntryType[] = "RISK13  ";
constexpr char kEntryDescription[] = "Variable Definitions List";
// Counts variables actually stored, not those passed over: 250 of env's own variables give three
// entries of 100, 100 and 50.
constexpr int kVariablesPerEntry = 100;

// The time unit that a variable without MUNIT is measured in (YEAR).
constexpr int kDefaultMaturityUnit = 4;

// Appends a text item, a number item; 0 or 1 (the access routine has reported).
int put_text(SLIST* list, const char* name, const char* text, int length, const char* caller) {
  // A null text still adds an item, with length 0. The item has to exist, because rssvars refuses
  // a list that lacks, for example, FORMAT or CURRENCY.
  return rsoinsc(list, text ? text : "", text ? length : 0, name, -1, caller);
}
int put_number(SLIST* list, const char* name, double value, const char* caller) {
  return rsoinsd(list, value, name, -1, caller);
}

// The head points into the list's own text and copies nothing, so it may be used only while the
// list lives. Lengths above 65535 are cut to fit the 16-bit field.
NameHead head_of(const ListText& t) {
  return NameHead{0, static_cast<std::uint16_t>(std::min(t.length, 0xFFFF)),
                  const_cast<char*>(t.text)};
}

// A text item read quietly: empty when absent or not text.
NameHead quiet_text(const SLIST* list, const char* name) {
  // The position found here only bounds the scan below, which walks from item 1 and stops at the
  // first item whose name matches without regard to case.
  int at = slsrchn(list, name, -1);
  SLITEM item{};
  // The first item of the name, as the access routines read it.
  for (int i = 1; at > 0 && i <= at; ++i)
    if (slitem(list, i, &item) == 0 && item.name_len == static_cast<int>(std::strlen(name)) &&
        strncasecmp(item.name, name, item.name_len) == 0) {
      // The first item of the name decides: if it is not text the result is empty, even when a
      // later item of the same name holds text.
      if (item.type != kSlChar) return NameHead{};
      return NameHead{0, static_cast<std::uint16_t>(std::min(item.text_len, 0xFFFF)),
                      const_cast<char*>(item.text)};
    }
  return NameHead{};
}

// A number item: the default when absent or missing.
double number_or(const SLIST* list, const char* name, double dflt, const char* caller) {
  // Reads through the reporting access routine, so an absent item leaves a message;
  // optional_number is the quiet counterpart.
  double value = 0;
  if (rsogetd(list, name, -1, &value, caller) != 0 || is_missing(value)) return dflt;
  return value;
}

// An optional number: absent, not a number or missing gives dflt, without a message (the
// template of a new variable leaves the flags and codes out; they default to 0).
double optional_number(const SLIST* list, const char* name, double dflt) {
  double value = 0;
  if (slgnd(list, name, -1, &value, missing_value()) != 0 || is_missing(value)) return dflt;
  return value;
}

// A 0/1 flag: absent or missing 0, any other nonzero value 1.
int flag_of(const SLIST* list, const char* name) {
  return optional_number(list, name, 0) != 0 ? 1 : 0;
}

// An unsigned 32-bit item, truncated; absent or missing 0.
int unsigned_of(const SLIST* list, const char* name) {
  // Values outside 0 to 4294967295 become 0 before the cast, which would be undefined for them.
  // 3000000000 is kept bit for bit and ends up as the int -1294967296; rssvarg casts back to
  // unsigned when it writes, so the number survives a save and load.
  double v = optional_number(list, name, 0);
  if (v < 0 || v > 4294967295.0) v = 0;
  return static_cast<int>(static_cast<std::uint32_t>(v));
}

// Decides in both directions whether ELEMENTS and TIMEGRID apply: rssvarg writes them and rssvars
// reads them under this same test.
bool is_factor_array(const RSKVAR* v) {
  return v->kind == kKindFactor && v->data_type == kTypeArray;
}

// An empty chain still yields an empty sublist. rssvars depends on that for ELEMENTS, which it
// requires when an array factor has no time grid. On failure the sublist may be partly filled, and
// the caller discards the whole list.
int put_name_list(SLIST* list, SLPOOL* pool, const char* name, const NameListNode* head,
                  const char* caller) {
  SLIST* sub = new_named_sublist(list, pool, name, caller);
  if (!sub) return 1;
  for (const NameListNode* n = head; n; n = n->next)
    if (rsoinsc(sub, n->name.text, n->name.length, "", 0, caller) != 0) return 1;
  return 0;
}

// Writes the list through the open catalog or, without one, as LIBREF.CATALOG.entry.RISK13.
int write_entry(RSKCON* con, XLHANDLE* library, RSKENV* env, SLIST* list, const char* entry) {
  // Writing through the open handle is what makes the entry part of the batch that rssvarx began;
  // the other path names the catalog itself and uses no handle.
  if (library)
    return rssoflw(env_list_pool(con), library, list, entry, -1, kEntryType, kEntryDescription);
  return slofile('W', two_level_name(env).c_str(), entry, kEntryType, slid(list),
                 const_cast<char*>(kEntryDescription)) == 0
             ? 0
             : 1;
}

// Defines one variable of a loaded entry for env; its properties come from the list too.
void load_one(RSKCON* con, SLIST* list, const char* caller, RSKENV* env, const NameHead* name) {
  // Entries written by earlier saves may hold the system variables, which the open has
  // defined already: they are passed over.
  NameHead saved = quiet_text(list, "NAME");
  // The lookup may find nothing; is_engine_variable answers false for null, so a new name simply
  // goes on to be defined.
  if (saved.length > 0)
    if (RSKVAR* defined = rskvar(con, &saved); is_engine_variable(con, defined)) return;
  // So may a parameter matrix's own variable, which loading the matrix defines.
  NameHead kind = quiet_text(list, "KIND");
  // An absent KIND is not judged here: it falls through to rssvars, which requires the item and
  // refuses the variable.
  if (kind.length && rskcddk(con, kind.text, kind.length) == kKindParameterMatrix) return;
  // A temporary owner that carries nothing but the environment, the one field rssvars reads from
  // it.
  RSKOBJF owner{};
  owner.env = env;
  RSKVAR* var = nullptr;
  if (rssvars(con, list, env_list_pool(con), caller, &var, &owner) != 0 || !var) {
    // The function returns nothing, so a variable that fails costs only itself and the rest of the
    // batch is still loaded. The message names the object being loaded, not the variable.
    xpmlog(598, 3144, static_cast<int>(name->length), name->text);
    return;
  }
  // The definition stamped the record; the saved description and time take over.
  var->properties.stamp = kPropertiesSet;
  rssptya(con, &var->properties, list);
}

// The names of env's RISK13 entries; false when the catalog cannot be listed.
bool list_entries(XLHANDLE* library, std::vector<std::string>* names) {
  // The names are copied into strings because the one entry record is refilled by each read.
  XLDIR* dir = nullptr;
  if (xldopen(library, kEntryType, &dir) != 0) return false;
  XLENTRY e;
  while (xldread(dir, &e) == 0) names->emplace_back(e.name);
  xldclos(dir);
  return true;
}

}  // namespace

// Compares record addresses, not names. Null is turned away before the search, where it could
// otherwise match an unset slot.
bool is_engine_variable(const RSKCON* con, const RSKVAR* var) {
  return var && std::find(std::begin(con->system_vars), std::end(con->system_vars), var) !=
                    std::end(con->system_vars);
}

// Eight characters of prefix, eight digits and the terminator fill the 17 bytes exactly: 42 gives
// _VARLIST00000042. Numbers up to 99999999 fit this form.
void varlist_entry_name(int number, char out[17]) {
  std::snprintf(out, 17, "_VARLIST%08d", number);
}

// Kind, type and role are written as their label texts, which rssvars translates back to codes.
// The puts are chained so that the first failure stops the rest; the items already added stay in
// the list, and the caller has to drop it.
int rssvarg(RSKCON* con, RSKVAR* v, SLIST* list, SLPOOL* pool, const char* caller) {
  CodeText kind = kind_label(con, v->kind), type = type_label(con, v->data_type),
           role = role_label(con, v->role);
  const NameHead& label = v->properties.description;
  if (put_text(list, "OBJTYPE", "VARIABLE", 8, caller) ||
      put_text(list, "KIND", kind.text, kind.length, caller) ||
      put_text(list, "NAME", v->name.text, v->name.length, caller) ||
      put_text(list, "LABEL", label.text, label.length, caller) ||
      put_text(list, "TYPE", type.text, type.length, caller) ||
      put_text(list, "ROLE", role.text, role.length, caller))
    return 1;
  // An insertion into a list it holds cannot fail.
  if (v->group_length > 0) (void)slinsc(list, v->group, v->group_length, "GROUP", -1, kSlAppend);
  // Stays null if no unit text is supplied; MUNIT is then written empty, and rssvars reads an
  // empty unit as kDefaultMaturityUnit.
  const char* unit = nullptr;
  int unit_length = rskcstu(con, v->maturity_unit, &unit);
  // rssvars maps these words back to 1, 2 and 0, so any other measurement code returns as 0.
  const char* level = v->measurement == 1   ? "Ratio"
                      : v->measurement == 2 ? "Interval"
                                            : "Undefined";
  // FORMAT, CURRENCY and FROMCUR must be present even when empty, since rssvars gives up without
  // them. The two currency codes are written at a fixed three characters.
  if (put_text(list, "FORMAT", v->format.text, v->format.length, caller) ||
      put_number(list, "LENGTH", v->value_length, caller) ||
      put_number(list, "DIMENSION", v->dimension, caller) ||
      put_number(list, "DROP", v->drop ? 1 : 0, caller) ||
      put_number(list, "NOFX", v->no_fx ? 1 : 0, caller) ||
      put_number(list, "NOHOLDING", v->no_holding ? 1 : 0, caller) ||
      put_number(list, "NOSHORTPOS", v->no_short ? 1 : 0, caller) ||
      put_number(list, "VARPOST", static_cast<std::uint32_t>(v->post_pricing), caller) ||
      put_text(list, "CURRENCY", v->currency, 3, caller) ||
      put_text(list, "FROMCUR", v->from_currency, 3, caller) ||
      put_number(list, "MATURITY", v->maturity, caller) ||
      put_text(list, "MUNIT", unit, unit_length, caller) ||
      put_text(list, "REFNAME1", v->ref_name1.text, v->ref_name1.length, caller) ||
      put_text(list, "REFNAME2", v->ref_name2.text, v->ref_name2.length, caller))
    return 1;
  // The lag grid name shares its field with the time grid of an array factor, written below as
  // TIMEGRID; the attribute decides whether it also goes out as LAGGRID.
  if (has_attr(v, kAttrLagged) &&
      put_text(list, "LAGGRID", v->lag_grid_name.text, v->lag_grid_name.length, caller))
    return 1;
  if (put_number(list, "SCALE", v->scale, caller) ||
      put_text(list, "MLEVEL", level, static_cast<int>(std::strlen(level)), caller))
    return 1;
  if (is_factor_array(v)) {
    if (put_name_list(list, pool, "ELEMENTS", v->elements_head, caller) != 0) return 1;
    // ELEMENTS is written in either case; TIMEGRID is added when the array is laid out on a grid,
    // and on reading a nonempty TIMEGRID takes precedence.
    if (v->array_flag &&
        put_text(list, "TIMEGRID", v->lag_grid_name.text, v->lag_grid_name.length, caller))
      return 1;
  }
  if (v->pairs_head) {
    SLIST* maps = new_named_sublist(list, pool, "REFMAPS", caller);
    if (!maps) return 1;
    // The chain is flat and alternates map and key: nodes A, B, C, D become the pairs A/B and C/D.
    // The test on n->next keeps the step of two from running off the end, so a last node without a
    // partner is not written.
    for (const NameListNode* n = v->pairs_head; n && n->next; n = n->next->next) {
      SLIST* pair = new_named_sublist(maps, pool, "", caller);
      if (!pair || put_text(pair, "MAP", n->name.text, n->name.length, caller) ||
          put_text(pair, "KEY", n->next->name.text, n->next->name.length, caller))
        return 1;
    }
  }
  // Left out when there are none, which rssvars accepts because it looks for CATEGORIES quietly.
  if (v->categories_head &&
      put_name_list(list, pool, "CATEGORIES", v->categories_head, caller) != 0)
    return 1;
  // The casts write the bit pattern as a nonnegative number: -1 goes out as 4294967295 and comes
  // back as -1, whereas a negative number would be read as 0 by unsigned_of.
  return put_number(list, "ROLLUP", static_cast<std::uint32_t>(v->rollup), caller) ||
                 put_number(list, "COMPTYPE", static_cast<std::uint32_t>(v->comptype), caller)
             ? 1
             : 0;
}

// Works in two stages. The items are first gathered into a request and rskvard makes the record
// from it; then reference maps, categories and array elements are attached to that record one at a
// time. A return of 1 before rskvard means nothing was defined, while a later one leaves the
// record in place.
int rssvars(RSKCON* con, SLIST* list, SLPOOL*, const char* caller, RSKVAR** result,
            RSKOBJF* owner) {
  ListText name{}, label{}, kind_text{}, type_text{}, role_text{};
  if (rsogetc(list, "NAME", -1, &name, caller) != 0 ||
      rsogetc(list, "LABEL", -1, &label, caller) != 0 ||
      rsogetc(list, "KIND", -1, &kind_text, caller) != 0)
    return 1;
  RSKVARDEF def = empty_request();
  def.name = head_of(name);
  def.label = head_of(label);
  // The code tables answer 999 for a text they do not know. KIND has to be decoded before ROLE,
  // because the role lookup takes the kind as an argument.
  def.kind = rskcddk(con, kind_text.text, kind_text.length);
  if (def.kind == 999) {
    xpmlog(598, 3140, kind_text.length, kind_text.text, name.length, name.text);
    return 1;
  }
  if (rsogetc(list, "TYPE", -1, &type_text, caller) != 0) return 1;
  def.data_type = rskcddd(con, 1234, type_text.text, type_text.length);
  if (def.data_type == 999) {
    xpmlog(598, 3141, type_text.length, type_text.text, name.length, name.text);
    return 1;
  }
  if (rsogetc(list, "ROLE", -1, &role_text, caller) != 0) return 1;
  def.role = rskcdda(con, def.kind, role_text.text, role_text.length);
  if (def.role == 999) {
    xpmlog(598, 3168, role_text.length, role_text.text, name.length, name.text);
    return 1;
  }
  def.group = quiet_text(list, "GROUP");
  // An absent or missing LENGTH counts as 0, and a fraction is dropped by the narrowing to 16
  // bits.
  double length = number_or(list, "LENGTH", 0, caller);
  def.length = static_cast<std::int16_t>(length);
  ListText format{}, currency{}, from{}, ref1{}, ref2{};
  if (rsogetc(list, "FORMAT", -1, &format, caller) != 0 ||
      rsogetc(list, "CURRENCY", -1, &currency, caller) != 0 ||
      rsogetc(list, "FROMCUR", -1, &from, caller) != 0)
    return 1;
  def.format = head_of(format);
  def.currency = head_of(currency);
  def.from_currency = head_of(from);
  // Absent: reported, the default stands.
  (void)rsogetc(list, "REFNAME1", -1, &ref1, caller);
  (void)rsogetc(list, "REFNAME2", -1, &ref2, caller);
  def.ref_name1 = head_of(ref1);
  def.ref_name2 = head_of(ref2);
  // An unreadable maturity does not refuse the variable; it is passed on as a missing value, as
  // SCALE is below.
  if (rsogetd(list, "MATURITY", -1, &def.maturity, caller) != 0) def.maturity = missing_value();
  NameHead unit = quiet_text(list, "MUNIT");
  def.maturity_unit = unit.length ? rskcdtu(con, unit.text, unit.length) : kDefaultMaturityUnit;
  def.drop = flag_of(list, "DROP");
  def.no_fx = flag_of(list, "NOFX");
  def.no_holding = flag_of(list, "NOHOLDING");
  def.no_short = flag_of(list, "NOSHORTPOS");
  def.post_pricing = unsigned_of(list, "VARPOST");
  if (rsogetd(list, "SCALE", -1, &def.scale, caller) != 0) def.scale = missing_value();
  def.lag_grid = quiet_text(list, "LAGGRID");
  NameHead level = quiet_text(list, "MLEVEL");
  // The empty literal stands in for the null text of an absent item, from which a string must not
  // be built. Upper-casing makes the match ignore case: "Interval" becomes "INTERVAL" and gives 2.
  std::string upper(level.text ? level.text : "", level.length);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  def.measurement = upper == "RATIO" ? 1 : upper == "INTERVAL" ? 2 : 0;
  def.rollup = unsigned_of(list, "ROLLUP");
  def.comptype = unsigned_of(list, "COMPTYPE");
  // Without an owner the variable belongs to the current environment.
  def.env = owner ? owner->env : con->environment;

  RSKVAR* var = nullptr;
  if (rskvard(con, &var, &def) != 0 || !var) return 1;
  // Handed over before the maps, categories and elements are read, so *result can be set although
  // 1 is returned later. Callers must test the return code as well as the pointer.
  if (result) *result = var;

  SLIST* maps = nullptr;
  // Searching first keeps a list without REFMAPS from causing a message. The loop undoes the
  // pairing of rssvarg; a pair that cannot be read or added ends it, but the earlier pairs stay
  // and the definition goes on.
  if (slsrchn(list, "REFMAPS", -1) > 0 && rsogetl(list, "REFMAPS", -1, &maps, caller) == 0) {
    for (int i = 1; i <= slnitm(maps); ++i) {
      SLIST* pair = nullptr;
      ListText map{}, key{};
      if (rsoitml(maps, i, nullptr, &pair, caller) != 0 ||
          rsogetc(pair, "MAP", -1, &map, caller) != 0 ||
          rsogetc(pair, "KEY", -1, &key, caller) != 0)
        break;
      NameHead m = head_of(map), k = head_of(key);
      if (rskvara(con, var, &m, &k) != 0) break;
    }
  }
  // Categories may come as a single CATEGORY text, as a CATEGORIES list or both. A refused single
  // category fails the call, while a refused one in the list merely ends that list.
  NameHead category = quiet_text(list, "CATEGORY");
  if (category.length && rskvarb(con, var, &category) != 0) return 1;
  int id = 0;
  if (slgnl(list, "CATEGORIES", -1, &id) == 0)
    if (SLIST* categories = slistp(nullptr, id))
      for (int i = 1; i <= slnitm(categories); ++i) {
        ListText c{};
        if (rsoitmc(categories, i, nullptr, &c, caller) != 0) break;
        NameHead n = head_of(c);
        if (rskvarb(con, var, &n) != 0) break;
      }
  if (is_factor_array(var)) {
    // A nonempty TIMEGRID wins: the grid name is stored, the flag set and ELEMENTS not looked at.
    // With an empty or absent TIMEGRID, the ELEMENTS list is required, though it may be empty.
    NameHead grid = quiet_text(list, "TIMEGRID");
    if (grid.length) {
      rskname(con, &var->lag_grid_name, grid.text, grid.length);
      var->array_flag = 1;
    } else {
      SLIST* elements = nullptr;
      if (rsogetl(list, "ELEMENTS", -1, &elements, caller) != 0) return 1;
      for (int i = 1; i <= slnitm(elements); ++i) {
        SLITEM item{};
        // An item that is not text ends the reading; the elements before it are kept.
        if (slitem(elements, i, &item) != 0 || item.type != kSlChar) break;
        NameHead e{0, static_cast<std::uint16_t>(std::min(item.text_len, 0xFFFF)),
                   const_cast<char*>(item.text)};
        // A refused element is reported and left out, as a definition leaves it out.
        (void)rskarya(con, var, &e);
      }
      var->array_flag = 0;
    }
  }
  return 0;
}

int rssvara(RSKCON* con, RSKVAR* var, SLIST* list) {
  if (!con->environment) return 1;
  // Without a list there is nothing to replace, which counts as success; the environment is
  // checked before that.
  if (!list) return 0;
  SLIST* properties = properties_sublist(list, env_list_pool(con));
  if (!properties) {
    xpmlog(598, 113, 11, "SAVE_OBJECT");
    return 1;
  }
  // An insertion into a list it holds cannot fail.
  if (var->properties.stamp != kStampNone) (void)rssptyg(con, &var->properties, properties);
  // The sublist exists by now even if the properties were never stamped; it then stays empty.
  return 0;
}

int rssvarl(RSKCON* con, const NameHead* name, const NameHead* entry, RSKENV* env) {
  SLIST* list = read_env_entry(con, env, entry, kEntryType, "LOAD_VAR", 3143, name);
  if (!list) {
    // Read from the stored environment itself (no work copy): a process storing it is named.
    if (!con->second_environment) name_storing_process(con, env);
    return 1;
  }
  // The previous value is kept and put back rather than cleared, so a load within another load
  // leaves the outer one still marked as loading. Each exit below this point has to restore it.
  unsigned char loading = con->loading;
  con->loading = 1;
  int id = 0;
  if (slgnl(list, "_VARLIST", -1, &id) != 0) {
    // An entry of one variable, as older versions wrote them.
    load_one(con, list, "Loading_One_Variable", env, name);
  } else {
    // A batch must carry its number; without it none of its variables are loaded.
    long number = 0;
    if (slgni(list, "_LISTNO_", -1, &number, 0) != 0) {
      xpmlog(598, 105, 8, "_LISTNO_", 15, "Loading_VARLIST");
      con->loading = loading;
      sldel(list, kSlWithSublists);
      return 1;
    }
    EnvironmentState& state = con->env_state;
    // Raised to the highest number seen and never lowered here, so new entries get fresh names:
    // after loading batches 9 and 7 the counter is 9 and the next save starts at _VARLIST00000010.
    if (number > state.varlist_counter) state.varlist_counter = static_cast<std::int32_t>(number);
    if (SLIST* variables = slistp(nullptr, id))
      for (int i = 1; i <= slnitm(variables); ++i) {
        int sub = 0;
        // Items that are not sublists are skipped without ending the batch.
        SLIST* one = slitml(variables, i, &sub) == 0 ? slistp(nullptr, sub) : nullptr;
        if (one) load_one(con, one, "Loading_VARLIST", env, name);
      }
  }
  con->loading = loading;
  // Deleted last, because the name heads used while defining the variables point into this list's
  // text.
  sldel(list, kSlWithSublists);
  return 0;
}

// Rebuilds the whole set of batches rather than updating single variables, then removes the
// batches that stood before. The change flag makes a call without changes cost nothing.
int rssvarx(RSKCON* con, RSKENV* env) {
  if (!con->vardefs_changed) return 0;
  if (!env) {
    xebug("rskvarx: con->current_env == NULL");
    return 1;
  }
  SLPOOL* pool = env_list_pool(con);
  if (!pool) return 1;
  const std::string catalog = two_level_name(env);
  XLHANDLE* library = nullptr;
  std::vector<std::string> old_entries;
  // Each step runs only if the one before succeeded, so one test below handles them all. The old
  // names are collected before any write and therefore cannot include the new entries.
  int host = xlopen(env->libref, env->catalog, env->catalog_length, kXlUpdate, &library);
  if (host == 0 && !list_entries(library, &old_entries)) host = kHostIoError;
  if (host == 0) host = xlbatch(library, kXlBatchBegin);
  if (host != 0) {
    xpmlog(598, 3170, static_cast<int>(catalog.size()), catalog.data());
    xprrlog(host);
    if (library) xlclose(library);
    return 1;
  }

  // Every entry is written inside the batch; the first failure rolls all of them back.
  std::vector<std::string> written;
  bool failed = false;
  RSKVAR* cursor = con->variables_head;
  // Each pass builds one entry; the inner loop moves the same cursor, so the next pass carries on
  // where the batch became full.
  while (cursor && !failed) {
    SLIST* entry = new_work_list(con, "Storing_VARLIST");
    SLIST* variables =
        entry ? new_named_sublist(entry, pool, "_VARLIST", "Storing_VARLIST") : nullptr;
    char name[17];
    // The number is used up even if this entry is never written, so gaps in the numbering are
    // normal.
    varlist_entry_name(++con->env_state.varlist_counter, name);
    if (!variables ||
        rsoinsd(entry, con->env_state.varlist_counter, "_LISTNO_", -1, "Storing_VARLIST") != 0) {
      if (entry) sldel(entry, kSlWithSublists);
      failed = true;
      break;
    }
    int added = 0;
    for (; cursor && added < kVariablesPerEntry; cursor = cursor->next) {
      if (cursor->env != env) continue;  // variables of inherited environments stay there
      if (is_engine_variable(con, cursor)) continue;  // defined afresh at every open
      // A parameter matrix's own variable is defined again when the matrix is loaded.
      if (cursor->kind == kKindParameterMatrix) continue;
      SLIST* one = nullptr;
      if (!slnewl(pool, 0, &one)) {
        xpmlog(598, 113, 15, "Storing_VARLIST");
        failed = true;
        break;
      }
      // Until rsoinsl succeeds, the variable's list belongs to this loop and must be deleted here;
      // afterwards it goes with the entry. Unstamped properties are not written, so such a
      // variable has no PROPERTIES sublist.
      if (rssvarg(con, cursor, one, pool, "Storing_VARLIST") != 0 ||
          (cursor->properties.stamp != kStampNone && rssvara(con, cursor, one) != 0) ||
          rsoinsl(variables, slid(one), cursor->name.text, cursor->name.length,
                  "Storing_VARLIST") != 0) {
        sldel(one, kSlWithSublists);
        failed = true;
        break;
      }
      ++added;
    }
    // The last pass may meet only variables that are passed over, for example when exactly 100
    // were stored and an inherited one follows; no empty entry is written then. If env has no
    // variables of its own, nothing is written and the old entries are still removed.
    if (!failed && added > 0) {
      if (write_entry(con, library, env, entry, name) != 0) {
        xpmlog(598, 3145, name);
        failed = true;
      } else {
        // Remembered for the deletion pass, which must not remove an entry just written.
        written.emplace_back(name);
      }
    }
    // Frees the entry and the variable lists inserted in it, whether or not the write succeeded.
    sldel(entry, kSlWithSublists);
  }

  // The old entries go in the same transaction; one that a new entry replaced stays.
  for (const std::string& old : old_entries) {
    if (failed) break;
    // A name can recur when the counter started below the number of an existing entry; deleting it
    // now would remove the new contents.
    if (std::find(written.begin(), written.end(), old) != written.end()) continue;
    int rc = xlmdel(library, old.data(), static_cast<int>(old.size()), kEntryType);
    // An entry that is already gone counts as deleted.
    if (rc != 0 && rc != kHostNotFound) {
      xpmlog(598, 3169, static_cast<int>(old.size()), old.data(), static_cast<int>(catalog.size()),
             catalog.data());
      xprrlog(rc);
      failed = true;
    }
  }
  // The batch is ended one way or the other before the catalog is closed. A rollback that succeeds
  // still returns 1, because failed is tested along with the result.
  int committed = xlbatch(library, failed ? kXlBatchRollback : kXlBatchCommit);
  xlclose(library);
  if (failed || committed != 0) {
    xpmlog(598, 3171, static_cast<int>(catalog.size()), catalog.data());
    return 1;
  }
  // Cleared only after the commit, so that after a failed save the next call tries again instead
  // of returning at once.
  con->vardefs_changed = 0;
  con->env_changed = 1;
  return 0;
}

}  // namespace qor
