// Models: the engine's record of each model specification and model parameter set, kept in
// two catalogue tables by name, and their listing with the contents that the host's model
// services print from the catalog entries.
#include "engine/models.h"

#include <cstring>
#include <string>

#include "engine/environment_routines.h"
#include "engine/free_list.h"
#include "engine/higher_routines.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/model_services.h"
#include "host/log.h"
#include "records/object_kinds.h"
#include "support/runtime.h"

namespace qor {
namespace {

constexpr int kRefill = 10;
constexpr int kEntryNameMax = 84;

RSKTBL* table_of(RSKCON* con, int kind) {
  return catalogue_table(con, kind == kModelSpecification ? kCatModelSpecs : kCatModels);
}

// "libref.catalog.model.type" of a model's catalog entry, at most 84 characters: the catalog
// of the defining environment as the environment names it (its key), which holds the libref.
std::string entry_name(const RSKMOD* model) {
  std::string entry;
  if (model->env && model->env->key)
    entry = model->env->key;
  else if (model->env)
    entry.assign(model->env->catalog, wzstrip(model->env->catalog, 32));
  entry += '.';
  entry.append(model->name.text, model->name.length);
  entry += model->kind == kModelSpecification ? ".MODSPEC" : ".MODPARMS";
  if (entry.size() > kEntryNameMax) entry.resize(kEntryNameMax);
  return entry;
}

}  // namespace

RSKMOD* rskmsp(RSKCON* con, const NameHead* name) {
  return static_cast<RSKMOD*>(rsksym(con, table_of(con, kModelSpecification), name));
}

RSKMOD* rskmod(RSKCON* con, const NameHead* name) {
  return static_cast<RSKMOD*>(rsksym(con, table_of(con, 0), name));
}

int rskmodd(RSKCON* con, const char* name, int length, int kind, const NameHead* description,
            RSKMOD** out) {
  *out = nullptr;
  auto* model = take_context_record<RSKMOD>(con, &con->env_state.object_free, con->env_pool,
                                            kRefill, "add elements to a list");
  if (!model) return 1;
  rskname(con, &model->name, name, length);
  RSKTBL* table = table_of(con, kind);
  if (auto* existing = static_cast<RSKMOD*>(rsksym(con, table, &model->name))) {
    give_free_record(&con->env_state.object_free, model);
    model = existing;
    if (model->level == kLevelInherited) {
      model->level = kLevelRebound;
      model->env = con->environment;
      // Found through a parent table: the current environment lists it from now on.
      if (rsksymd(con, table, &model->name, model) == 2) return 1;
    }
  } else {
    if (rsksymd(con, table, &model->name, model) == 2) {
      give_free_record(&con->env_state.object_free, model);
      return 1;
    }
    model->kind = kind == kModelSpecification ? kObjModelSpec : kObjModelParameters;
    model->level = kLevelCurrent;
    model->env = con->environment;
  }
  if (higher.rssptyd(con, &model->properties, description, nullptr) != 0) return 1;
  *out = model;
  return 0;
}

void rskmodp(RSKCON* con, int kind) {
  RSKTBL* table = table_of(con, kind);
  bool specs = kind == kModelSpecification;
  if (table->count)
    xpmout(598, specs ? 2278 : 2277, table->count);
  else
    xpmout(598, specs ? 2276 : 2275);
  for (RSKSYM* s = table->head; s; s = s->list) {
    auto* model = static_cast<RSKMOD*>(s->value);
    if (!model) continue;
    const NameHead& d = model->properties.description;
    xpmout(598, 2279, model->name.length, model->name.text, static_cast<int>(d.length),
           d.text ? d.text : "");
    std::string entry = entry_name(model);
    // An entry that cannot be printed is reported (an ERROR, which fails the PRINT statement);
    // the other models are still printed.
    (void)moddprn(entry.data(), static_cast<int>(entry.size()), con->output_manager);
  }
}

}  // namespace qor
