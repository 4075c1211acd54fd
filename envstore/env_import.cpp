// Import of objects from a source environment into the current one. The run context's whole
// environment state (records, catalogue, free lists, variables, options, configurations) is
// set aside in a save block of the import pool while the source is open in a fresh state made
// from that pool; each object is read in the source state and written into the target's
// catalog, and the end of the import restores the target and reloads what was written.
#include "envstore/env_import.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/context_blocks.h"
#include "engine/currencies.h"
#include "engine/environment_routines.h"
#include "engine/higher_routines.h"
#include "engine/instrument_types.h"
#include "engine/list_pool.h"
#include "engine/options.h"
#include "engine/parameter_matrices.h"
#include "engine/rskcon.h"
#include "engine/run_context_startup.h"
#include "engine/variables.h"
#include "envstore/access_rights.h"
#include "envstore/env_internal.h"
#include "envstore/environment.h"
#include "envstore/import_internal.h"
#include "envstore/list_access.h"
#include "envstore/model_routines.h"
#include "envstore/object_catalog.h"
#include "envstore/object_internal.h"
#include "envstore/object_kinds.h"
#include "envstore/object_properties.h"
#include "envstore/portfolio_import.h"
#include "envstore/variable_lists.h"
#include "host/log.h"
#include "records/object_kinds.h"
#include "results/generated_views.h"
#include "results/output_objects.h"
#include "results/reports.h"

namespace qor {
namespace {

constexpr std::size_t kImportPoolSize = 16384;
constexpr int kEnvironmentTables = 6;  // the catalogue, instrument and market tables
constexpr int kObjPortfolioFile = 37;
constexpr int kObjMethod = 24;
constexpr char kCaller[] = "IMPORT";

// What an import sets aside of the run context, and what it has done so far.
struct ImportSave {
  RSKENV* environment;
  RSKENV* hold;
  void* inherit_head;
  void* inherit_tail;
  RSKCAT* catalogue;
  RSKCAT* current_catalogue;
  RSKFREE* free;
  InstrumentBlock* instrument_block;
  RSKMKT* market;
  RSKTBL reserved_names;
  QORPOOL* env_pool;
  QORPOOL* current_pool;
  OptionRecord options[2];
  RSKVAR* variables_head;
  RSKVAR* variables_tail;
  int variables_count;
  RunVariableLists lists;
  RSKVAR* system_vars[kSystemVariableSlots];
  void* reference_symbols;
  unsigned char env_changed, vardefs_changed;
  EnvironmentState env_state;
  cptycon* counterparty;
  int counterparty_marker;
  mitcon* mitigation;
  int instrument_id_length;
  int seccode;
  // What the import did: objects written into the target, the definitions of the variables
  // to define there (a list of VARIABLE lists), and the kinds that need a rebuild.
  int imported;
  SLIST* variables;
  unsigned char variables_imported, instruments_imported, parameters_imported;
};

ImportSave* open_save(RSKCON* con) { return static_cast<ImportSave*>(con->import_save); }

void* pool_block(QORPOOL* pool, std::size_t size) {
  return pool->allocate(pool, size, kPoolCleared);
}

NameHead head_of(const char* text, int length) {
  return NameHead{0, static_cast<std::uint16_t>(length), const_cast<char*>(text)};
}

// Exchanges the run context's environment state with the one the save block holds: once to set
// the target's aside and give the context the fresh state, once more to give it back.
void exchange_state(RSKCON* con, ImportSave* save) {
  using std::swap;
  swap(con->environment, save->environment);
  swap(con->second_environment, save->hold);
  swap(con->inherit_head, save->inherit_head);
  swap(con->inherit_tail, save->inherit_tail);
  swap(con->catalogue, save->catalogue);
  swap(con->current_catalogue, save->current_catalogue);
  swap(con->free, save->free);
  swap(con->instrument_block, save->instrument_block);
  swap(con->market, save->market);
  swap(con->reserved_names, save->reserved_names);
  swap(con->env_pool, save->env_pool);
  swap(con->current_pool, save->current_pool);
  swap(con->variables_head, save->variables_head);
  swap(con->variables_tail, save->variables_tail);
  swap(con->variables_count, save->variables_count);
  swap(con->lists, save->lists);
  swap(con->system_vars, save->system_vars);
  swap(con->reference_symbols, save->reference_symbols);
  swap(con->env_changed, save->env_changed);
  swap(con->vardefs_changed, save->vardefs_changed);
  swap(con->env_state, save->env_state);
  swap(con->counterparty, save->counterparty);
  swap(con->counterparty_marker, save->counterparty_marker);
  swap(con->mitigation, save->mitigation);
  swap(con->instrument_id_length, save->instrument_id_length);
  swap(con->default_security.seccode, save->seccode);
}

// Fills save with the fresh state of the source: new blocks and the import pool, the flags and
// lists of the store emptied, no rights asked for (the source is only read); the option values
// are kept to be given back.
void prepare_fresh_state(RSKCON* con, ImportSave* save, RSKCAT* catalogue, RSKFREE* free,
                         InstrumentBlock* instruments, RSKMKT* market) {
  save->catalogue = save->current_catalogue = catalogue;
  save->free = free;
  save->instrument_block = instruments;
  save->market = market;
  save->env_pool = con->import_pool;
  save->current_pool = con->current_pool == con->env_pool ? con->import_pool : con->current_pool;
  save->env_state = con->env_state;
  EnvironmentState& state = save->env_state;
  state.temporary = state.files_pending = 0;
  state.object_free = nullptr;
  state.varlist_counter = 0;
  save->instrument_id_length = con->instrument_id_length;
  save->seccode = con->default_security.seccode & ~kSecCodesSet;
  if (con->options) std::memcpy(save->options, con->options->records, sizeof save->options);
}

// Gives the run context back the target's state; the source's stays in save.
void restore_target_state(RSKCON* con, ImportSave* save) {
  int exit_request = con->env_state.exit_request;
  exchange_state(con, save);
  // A request to end the step made meanwhile stands.
  if (exit_request && !con->env_state.exit_request) con->env_state.exit_request = exit_request;
  if (con->options) {
    std::memcpy(con->options->records, save->options, sizeof save->options);
    for (int i = 0; i < 2; ++i) rebind_option_names(&con->options->records[i]);
  }
}

int out_of_memory(RSKCON* con) {
  xpmlog(598, 500);
  con->out_of_memory = 1;
  return 1;
}

// The import description of one kind: the target, the source and the kind's display name.
struct ImportInfo {
  int kind;
  RSKENV* target;
  RSKENV* source;
  std::string display;
};

ImportInfo setup_import_info(RSKCON* con, int kind) {
  ImportInfo info{kind, open_save(con)->environment, con->environment, {}};
  char text[41] = {};
  info.display = rssobds(kind, text) > 0 ? std::string(text) : kind_display(kind);
  return info;
}

int not_found(const ImportInfo& info, const NameHead& name) {
  std::string source =
      info.source ? trimmed(info.source->catalog, info.source->catalog_length) : std::string();
  xpmlog(598, 3850, static_cast<int>(info.display.size()), info.display.data(),
         static_cast<int>(name.length), name.text, static_cast<int>(source.size()), source.data());
  return 1;
}

int not_stored(const ImportInfo& info, const NameHead& name) {
  xpmlog(598, 3852, static_cast<int>(info.display.size()), info.display.data(),
         static_cast<int>(name.length), name.text);
  return 1;
}

// Runs one call with the target as the current environment.
template <class F>
int as_target(RSKCON* con, const ImportInfo& info, F&& call) {
  RSKENV* source = con->environment;
  con->environment = info.target;
  int rc = call();
  con->environment = source;
  return rc;
}

// Hands every name of the request to one: the NUL-terminated names of a buffer, or the
// character items of a list (any other item gives 1). The largest result.
template <class F>
int each_name(const char* names, int length, int list_id, F&& one) {
  int worst = 0;
  if (names && length > 0) {
    for (int at = 0; at < length;) {
      int n = 0;
      while (at + n < length && names[at + n] != '\0') ++n;
      if (n > 0) {
        int rc = one(head_of(names + at, n));
        if (rc > worst) worst = rc;
      }
      at += n + 1;
    }
    return worst;
  }
  SLIST* list = list_id ? slistp(nullptr, list_id) : nullptr;
  for (int i = 1; list && i <= slnitm(list); ++i) {
    SLITEM item{};
    int rc = 1;
    if (slitem(list, i, &item) == 0 && item.type == kSlChar)
      rc = one(head_of(item.text, item.text_len));
    if (rc > worst) worst = rc;
  }
  return worst;
}

// Every object of a catalogue table, in the table's order.
std::vector<RSKOBJF*> objects_of(RSKTBL* table) {
  std::vector<RSKOBJF*> out;
  for (RSKSYM* s = table && table->buckets ? table->head : nullptr; s; s = s->list)
    if (s->value) out.push_back(static_cast<RSKOBJF*>(s->value));
  return out;
}

// The table of a kind in the source's catalogue when the caller gives none.
RSKTBL* table_or_kind(RSKCON* con, RSKTBL* given, int kind) {
  if (given) return given;
  int position = object_table_of_kind(kind);
  return position >= 0 ? object_table(con, position) : nullptr;
}

// Whether the kind converts its engine records to lists itself; for the others the saved list
// is copied as it stands, since only its own pair knows every item.
bool has_own_pair(const ObjectKind* k) { return k && k->get && k->set; }

// The read right on an object of the source, checked as loading it checks it; false after
// 598/3804.
bool may_read(RSKCON* con, RSKOBJF* object, const SLIST* saved) {
  RSKSEC& security = object->properties.security;
  if (!security.loaded) rsssecr(&security, saved);
  const NameHead* entry = entry_of(object);
  if (rsssec(con, &security, kAccessRead, object->env, entry->text, entry->length, object->kind,
             kSecCheckBlockFirst))
    return true;
  std::string display = kind_display(object->kind);
  xpmlog(598, 3804, "read", static_cast<int>(display.size()), display.data(),
         static_cast<int>(object->name.length), object->name.text);
  return false;
}

// The object list of an object of the source: built from its engine record by its kind's own
// pair, else read as it is saved (with the read right checked); the caller deletes it. Null
// after a message (598/3853 naming the source when it cannot be loaded).
SLIST* source_object_list(RSKCON* con, RSKOBJF* object, const char* source_name) {
  auto cannot = [&](SLIST* list) -> SLIST* {
    if (list) sldel(list, kSlWithSublists);
    std::string display = kind_display(object->kind);
    xpmlog(598, 3853, static_cast<int>(display.size()), display.data(),
           static_cast<int>(object->name.length), object->name.text, source_name);
    return nullptr;
  };
  const ObjectKind* k = object_kind(object->kind);
  SLIST* list = new_work_list(con, "IMPORT_OBJECT");
  if (!list) return nullptr;
  if (!has_own_pair(k)) {
    if (rssofil(con, object, list) != 0 || !may_read(con, object, list)) return cannot(list);
    return list;
  }
  void* record = rssofiq(con, object, kAccessRead);
  if (!record || k->get(con, record, list, env_list_pool(con), "") != 0) return cannot(list);
  return list;
}

// The files of a portfolio file.
int import_portfolio(RSKCON* con, const ImportInfo& info, SLIST* list) {
  bool from_v6 = is_v6_engine(info.source->engine);
  if (from_v6 && build_v6_source(con) != 0) return 1;
  return import_portfolio_files(con, info.source, info.target, list, from_v6 ? 1 : 0);
}

// Copies one object of the source into the target: a portfolio file its files first, an
// output its data; 0 when the object was stored there, else 1 after a message.
int import_objf(RSKCON* con, const ImportInfo& info, RSKOBJF* object) {
  std::string source = two_level_name(info.source);
  SLIST* list = source_object_list(con, object, source.c_str());
  if (!list) return 1;
  int rc = 0;
  if (object->kind == kObjPortfolioFile)
    rc = import_portfolio(con, info, list);
  else if (object->kind == kObjOutput)
    rc = import_output_data(con, info.source, info.target, list);
  if (rc == 0) {
    // The record is the source's: it stays bound there after the store.
    RSKENV* env = object->env;
    int level = object->level;
    rc = as_target(con, info, [&] { return rssofis(con, object, list); });
    object->env = env;
    object->level = level;
    if (rc != 0) not_stored(info, object->name);
  }
  sldel(list, kSlWithSublists);
  if (rc != 0) return 1;
  ++open_save(con)->imported;
  return 0;
}

// The methods that an instrument type's actions name, imported with it when the source has
// them; the largest result.
int import_type_methods(RSKCON* con, const RSKCLS* type) {
  ImportInfo info = setup_import_info(con, kObjMethod);
  RSKTBL* methods = table_or_kind(con, nullptr, kObjMethod);
  std::vector<const TypeAction*> slots;
  for (int i = 0; i < type->input_count && i < kMaxInputActions; ++i)
    slots.push_back(&type->inputs[i]);
  slots.push_back(&type->price);
  slots.push_back(&type->transaction);
  int worst = 0;
  for (const TypeAction* slot : slots) {
    if (!slot->set || slot->method.length == 0 || !methods) continue;
    NameHead name = head_of(slot->method.text, slot->method.length);
    auto* method = static_cast<RSKOBJF*>(rsksym(con, methods, &name));
    if (!method) continue;  // a built-in valuation, or a method the source does not hold
    int rc = import_objf(con, info, method);
    if (rc > worst) worst = rc;
  }
  return worst;
}

int import_instrument(RSKCON* con, const ImportInfo& info, const NameHead& name) {
  RSKCLS* type = rskcls(con, &name);
  if (!type) return not_found(info, name);
  RSKENV* env = type->env;
  int origin = type->origin;
  int rc = as_target(con, info, [&] { return rssclsa(con, type, nullptr); });
  type->env = env;
  type->origin = origin;
  if (rc != 0) return not_stored(info, name);
  ++open_save(con)->imported;
  return import_type_methods(con, type);
}

int import_model(RSKCON* con, const ImportInfo& info, RSKOBJF* model) {
  const NameHead* entry = entry_of(model);
  RSKENV* from = model->env ? model->env : info.source;
  RSKENV* to = info.target;
  EditName from_cat{}, to_cat{}, name{};
  if (!set_edit_name(&from_cat, from->catalog, from->catalog_length) ||
      !set_edit_name(&to_cat, to->catalog, to->catalog_length) ||
      !set_edit_name(&name, entry->text, entry->length) ||
      higher.mdledup(1, from->libref, &from_cat, &name, to->libref, &to_cat, &name) != 0)
    return not_stored(info, model->name);
  ++open_save(con)->imported;
  return 0;
}

// Keeps the definition of a variable of the source for the target; 0, or 1.
int keep_variable(RSKCON* con, ImportSave* save, RSKVAR* var) {
  SLPOOL* pool = env_list_pool(con);
  if (!pool) return 1;
  if (!save->variables && !(save->variables = new_work_list(con, "IMPORT_VARIABLES"))) return 1;
  SLIST* one = nullptr;
  if (!slnewl(pool, 0, &one)) {
    xpmlog(598, 113, 16, "IMPORT_VARIABLES");
    return 1;
  }
  if (rssvarg(con, var, one, pool, kCaller) != 0 ||
      (var->properties.stamp != kStampNone && rssvara(con, var, one) != 0) ||
      rsoinsl(save->variables, slid(one), var->name.text, var->name.length, kCaller) != 0) {
    sldel(one, kSlWithSublists);
    return 1;
  }
  return 0;
}

// A variable that every environment defines itself: of the system kind, or of a reserved name
// (a system variable of another kind keeps its name when it was saved and loaded again).
bool is_system_variable(RSKCON* con, const RSKVAR* var) {
  NameHead name = head_of(var->name.text, var->name.length);
  return var->kind == kKindSystem || has_attr(var, kAttrSystem) ||
         rsksym(con, &con->reserved_names, &name) != nullptr;
}

// Whether the all flag takes a variable: not the system variables, parameter matrices and the
// engine's own reference variables.
bool imported_with_all(RSKCON* con, const RSKVAR* var) {
  if (is_system_variable(con, var) || var->kind == kKindParameterMatrix) return false;
  return !(var->kind == kKindReference && has_attr(var, kAttrInternal));
}

int import_variable(RSKCON* con, const ImportInfo& info, RSKVAR* var, const NameHead& name) {
  if (!var || var->kind == kKindParameterMatrix) return not_found(info, name);
  if (is_system_variable(con, var)) {
    // The target has its own system variables: nothing is copied, and nothing failed.
    xpmlog(598, 3851, static_cast<int>(name.length), name.text);
    return 0;
  }
  ImportSave* save = open_save(con);
  if (keep_variable(con, save, var) != 0) return not_stored(info, name);
  ++save->imported;
  return 0;
}

// Defines the kept variables for the target (restored as the current environment) and writes
// its variables. The number that failed.
int define_imported_variables(RSKCON* con, SLIST* variables) {
  int failed = 0;
  unsigned char loading = con->loading;
  con->loading = 1;  // a variable of the same name is replaced without a warning
  RSKOBJF owner{};
  owner.env = con->environment;
  for (int i = 1; i <= slnitm(variables); ++i) {
    int id = 0;
    SLIST* one = slitml(variables, i, &id) == 0 ? slistp(nullptr, id) : nullptr;
    RSKVAR* var = nullptr;
    if (!one || rssvars(con, one, env_list_pool(con), kCaller, &var, &owner) != 0 || !var) {
      char name[256] = {};
      int n = slitmn(variables, i, name, sizeof name);
      xpmlog(598, 3852, 8, "variable", n > 0 ? n : 0, name);
      ++failed;
      continue;
    }
    var->properties.stamp = kPropertiesSet;
    rssptya(con, &var->properties, one);
  }
  con->loading = loading;
  return failed;
}

}  // namespace

int build_v6_source(RSKCON* con) {
  ImportSave* save = open_save(con);
  if (!save) return 1;
  if (save->instruments_imported >= 2) return 0;
  if (rsk0(con) != 0 || rskclbi(con) != 0) return 1;
  save->instruments_imported = 2;
  return 0;
}

int imported_count(const RSKCON* con) {
  const auto* save = static_cast<const ImportSave*>(con->import_save);
  return save ? save->imported : 0;
}

int rssimp0(RSKCON* con, const NameHead* source) {
  // An import that was never ended gives its state back before the next one begins.
  if (con->import_save) (void)rssimpx(con);  // what it cannot reload was reported
  if (con->import_pool) {
    xmpoold(con->import_pool);
    con->import_pool = nullptr;
  }
  con->import_pool = xmpoolc(kImportPoolSize, kImportPoolSize, 2);
  if (!con->import_pool) return out_of_memory(con);
  QORPOOL* pool = con->import_pool;
  auto* save = static_cast<ImportSave*>(pool_block(pool, sizeof(ImportSave)));
  auto* catalogue = static_cast<RSKCAT*>(pool_block(pool, sizeof(RSKCAT)));
  auto* free = static_cast<RSKFREE*>(pool_block(pool, sizeof(RSKFREE)));
  auto* instruments = static_cast<InstrumentBlock*>(pool_block(pool, sizeof(InstrumentBlock)));
  auto* market = static_cast<RSKMKT*>(pool_block(pool, sizeof(RSKMKT)));
  if (!save || !catalogue || !free || !instruments || !market) {
    xmpoold(con->import_pool);
    con->import_pool = nullptr;
    return out_of_memory(con);
  }
  prepare_fresh_state(con, save, catalogue, free, instruments, market);
  exchange_state(con, save);
  if (con->options)
    for (OptionRecord& record : con->options->records) record.envcopy = 0;
  con->import_save = save;
  con->import[0] = 1;
  if (rskaltb(con, kEnvironmentTables) != 0) return 1;
  if (fill_currency_table(con) != 0) return 1;  // no memory for it, reported
  int rc = rssenvl(con, source, nullptr, nullptr, 0, nullptr, 0, 0, 0, nullptr);
  return rc == 0 && con->environment ? 0 : 1;
}

int rssimpv(RSKCON* con, int all, const char* names, int length, int list) {
  ImportSave* save = open_save(con);
  if (!save || !con->environment) return 1;
  ImportInfo info = setup_import_info(con, kObjVariableList);
  int before = save->imported;
  int worst = 0;
  if (all) {
    for (RSKVAR* var = con->variables_head; var; var = var->next)
      if (imported_with_all(con, var))
        worst = std::max(worst, import_variable(con, info, var, var->name));
  } else {
    worst = each_name(names, length, list, [&](const NameHead& name) {
      return import_variable(con, info, rskvar(con, &name), name);
    });
  }
  if (save->imported > before) save->variables_imported = 1;
  return worst;
}

int rssimpi(RSKCON* con, int all, const char* names, int length, int list) {
  ImportSave* save = open_save(con);
  if (!save || !con->environment) return 1;
  ImportInfo info = setup_import_info(con, kObjInstrumentType);
  int before = save->imported;
  int worst = 0;
  if (all) {
    std::vector<RSKCLS*> types;
    for (auto* t = static_cast<RSKCLS*>(con->instrument_block->types_head); t; t = t->next)
      types.push_back(t);
    for (RSKCLS* t : types) worst = std::max(worst, import_instrument(con, info, t->name));
  } else {
    worst = each_name(names, length, list,
                      [&](const NameHead& name) { return import_instrument(con, info, name); });
  }
  if (save->imported > before && save->instruments_imported == 0) save->instruments_imported = 1;
  return worst;
}

int rssimpr(RSKCON* con, int all, const char* names, int length, int list) {
  if (!open_save(con) || !con->environment) return 1;
  ImportInfo reports = setup_import_info(con, kObjBatchReport);
  ImportInfo web = setup_import_info(con, kObjWebReport);
  RSKTBL* report_table = table_or_kind(con, nullptr, kObjBatchReport);
  RSKTBL* web_table = table_or_kind(con, nullptr, kObjWebReport);
  int worst = 0;
  if (all) {
    for (RSKOBJF* o : objects_of(report_table))
      worst = std::max(worst, import_objf(con, reports, o));
    for (RSKOBJF* o : objects_of(web_table)) worst = std::max(worst, import_objf(con, web, o));
    return worst;
  }
  return each_name(names, length, list, [&](const NameHead& name) {
    if (auto* o = static_cast<RSKOBJF*>(report_table ? rsksym(con, report_table, &name) : nullptr))
      return import_objf(con, reports, o);
    if (auto* o = static_cast<RSKOBJF*>(web_table ? rsksym(con, web_table, &name) : nullptr))
      return import_objf(con, web, o);
    return not_found(reports, name);
  });
}

int rssimpm(RSKCON* con, int all, const char* names, int length, int list, RSKTBL* table,
            int kind) {
  if (!open_save(con) || !con->environment) return 1;
  ImportInfo info = setup_import_info(con, kind);
  table = table_or_kind(con, table, kind);
  int worst = 0;
  if (all) {
    for (RSKOBJF* model : objects_of(table))
      worst = std::max(worst, import_model(con, info, model));
    return worst;
  }
  return each_name(names, length, list, [&](const NameHead& name) {
    auto* model = static_cast<RSKOBJF*>(table ? rsksym(con, table, &name) : nullptr);
    return model ? import_model(con, info, model) : not_found(info, name);
  });
}

int rssimpo(RSKCON* con, int all, const char* names, int length, int list, RSKTBL* table,
            int kind) {
  ImportSave* save = open_save(con);
  if (!save || !con->environment) return 1;
  ImportInfo info = setup_import_info(con, kind);
  table = table_or_kind(con, table, kind);
  int before = save->imported;
  int worst = 0;
  if (all) {
    for (RSKOBJF* object : objects_of(table))
      worst = std::max(worst, import_objf(con, info, object));
  } else {
    worst = each_name(names, length, list, [&](const NameHead& name) {
      auto* object = static_cast<RSKOBJF*>(table ? rsksym(con, table, &name) : nullptr);
      return object ? import_objf(con, info, object) : not_found(info, name);
    });
  }
  if (kind == kObjParameters && save->imported > before) save->parameters_imported = 1;
  return worst;
}

int rssimpx(RSKCON* con) {
  ImportSave* save = open_save(con);
  if (!save) {
    if (con->import_pool) xmpoold(con->import_pool);
    con->import_pool = nullptr;
    return 0;
  }
  // The source's state ends with the pool it lives in; its currency table is task memory.
  free_currency_table(con);
  restore_target_state(con, save);
  con->import[0] = 0;
  con->import_save = nullptr;
  const int imported = save->imported;
  const bool variables = save->variables_imported, instruments = save->instruments_imported,
             parameters = save->parameters_imported;
  SLIST* kept = save->variables;
  xmpoold(con->import_pool);
  con->import_pool = nullptr;

  int result = 0;
  RSKENV* target = con->environment;
  if (imported == 0 || !target) {
    if (kept) sldel(kept, kSlWithSublists);
    return 0;
  }
  EnvironmentState& state = con->env_state;
  unsigned char suppressed = state.audit_suppressed;
  state.audit_suppressed = 1;
  if (kept) {
    result += define_imported_variables(con, kept);
    sldel(kept, kSlWithSublists);
  }
  // The target's variables are written before its catalog is read again, so that the reload
  // brings back the imported definitions and takes back no pending one.
  if (con->vardefs_changed && rssvarx(con, target) != 0) ++result;
  int loaded = rssoflo(con, target);
  if (loaded != 0)
    xpmlog(598, 3101, shown_directory(con, target).c_str(), two_level_name(target).c_str());
  result += loaded;
  if (parameters) result += rskpmx0(con);
  if (variables && rsk0(con) != 0) con->var_rebuild_failed = 1;
  if ((variables || instruments) && rskclbi(con) != 0) con->type_rebuild_failed = 1;
  state.audit_suppressed = suppressed;
  con->env_changed = 1;
  return result;
}

}  // namespace qor
