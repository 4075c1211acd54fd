// RUN_SCORE: the score model of the current counterparty's type, loaded through the host
// compiler's model functions and called with its arguments pointing at the risk variables of
// the same names. Each program copy has its own argument block, so workers may call it at once.
#include "credit/score_models.h"

#include <cstring>

#include "credit/counterparty_scoring.h"
#include "credit/source_input.h"
#include "credit/compiler_routines.h"
#include "engine/higher_routines.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/variables.h"
#include "host/log.h"
#include "host/missing.h"
#include "records/rskcmp.h"

namespace qor {
namespace {

// RUN_SCORE is installed with a compile-time check and a run-time routine that share one record
// list hung on the session block. The first check made during action generation builds that list
// from the counterparty types, loads the models and binds each argument to a risk variable by
// name. At run time the current counterparty's type selects the record, the argument slots of the
// calling program copy are pointed at live values, and the model is called. Binding must therefore
// come before any run, and the records last as long as the block's pool.
constexpr int kEngineSet = 598;
constexpr char kCounterpartyKind = 'S';

// Memory comes zeroed from the block's pool, or null without a pool. The zeroing matters: unset
// links, functions and variable pointers are later tested as null.
void* take(RSKCMP* block, std::size_t size) {
  return block->pool ? vmalcp_handler(block->pool, size, kPoolCleared) : nullptr;
}

ScoreModels* models_of(const RSKCMP* block) {
  return block ? static_cast<ScoreModels*>(block->score_models) : nullptr;
}

// Types match by address, not by name, so the scored counterparty must point at the same type
// record that the table held when the list was chained.
ScoreModel* model_of_type(const RSKCMP* block, const cptytype* type) {
  ScoreModels* models = models_of(block);
  for (ScoreModel* m = models ? models->head : nullptr; m; m = m->next)
    if (m->type == type) return m;
  return nullptr;
}

// The list of every type's model record (the table's order), chained for the model-list
// service; null when memory is short.
ScoreModels* chain_models(RSKCMP* block, cptycon* c) {
  auto* models = static_cast<ScoreModels*>(take(block, sizeof(ScoreModels)));
  if (!models) return nullptr;
  for (hash_item* it = enumerate_table(c->types); it; it = it->next) {
    auto* type = static_cast<cptytype*>(it->value);
    if (!type || !type->model) continue;
    auto* m = static_cast<ScoreModel*>(take(block, sizeof(ScoreModel)));
    if (!m) return nullptr;
    const CountedText& name = type->model->model;
    // A missing text or non-positive length gives length 0, which later keeps the record in the
    // list but without a function.
    auto length = static_cast<std::uint16_t>(name.text && name.length > 0 ? name.length : 0);
    // The name text is shared with the type's model, not copied, so it must outlive this list.
    m->model.name = CMPTEXT{length, length, name.text};
    m->type = type;
    if (models->tail) {
      models->tail->next = m;
      // Two chains run in parallel: one links the records here, the other links the embedded model
      // entries that the host loader follows from the head.
      models->tail->model.next = &m->model;
    } else {
      models->head = m;
    }
    models->tail = m;
  }
  return models;
}

bool is_numeric(const RSKVAR* v) { return v->type_class == 1; }

}  // namespace

int install_scorefunc(RSKCMP* block, CMPPGM* program) {
  // A new session starts without the models of an earlier one (their records were in its pool).
  if (block) block->score_models = nullptr;
  CMPTYPE result{2, 0, 0, 0, 0};
  int rc = cmpinst("RUN_SCORE", 0, nullptr, &result, block, &rskscr0, &rskgscr, 0, program);
  if (rc != 0) xpmlog(kEngineSet, 3410, "RUN_SCORE");
  return rc;
}

int rskscr0(CMPCALL* call, CMPSYM**, int) {
  auto* block = static_cast<RSKCMP*>(call->user);
  if (!block) return 0;
  if (block->generation.in_action) {
    // Models that cannot be loaded are said by the load; the type then has no model, and its
    // RUN_SCORE fails the scoring when it runs ("needs model").
    if (!models_of(block)) (void)initializeScoreModels(block);
    return 0;
  }
  char kind = higher.compiling_method_kind(call, block);
  // A kind of zero passes the check; only a known kind other than the counterparty one is refused.
  if (kind && kind != kCounterpartyKind) {
    xpslog("%1z%s can only be called inside a Counter Party Method.", "RUN_SCORE");
    return 1;
  }
  return 0;
}

int initializeScoreModels(RSKCMP* block) {
  cptycon* c = block ? scoring_container(block->owner) : nullptr;
  if (!c || !c->types) return 0;
  ScoreModels* models = chain_models(block, c);
  if (!models) {
    xpslog("%1zNot enough memory to load functions for scoring models.");
    return 1;
  }
  // The list is attached before loading, so a failed load is not tried again by the next
  // RUN_SCORE, while a failed allocation leaves it null and is.
  block->score_models = models;
  if (models->head && cmpmodl(&block->session, &models->head->model) == 0) {
    xpslog("%1zUnable to load scoring models.");
    return 1;
  }
  models->loaded = 1;
  for (ScoreModel* m = models->head; m; m = m->next) {
    if (m->model.name.length == 0) continue;
    m->function = cmpfnc(&block->session, m->model.name.text, m->model.name.length);
    if (m->function && getScoreVariables(block, m) != 0) {
      // A model whose arguments cannot be bound is not run: RUN_SCORE reports it missing.
      m->function = nullptr;
      xpslog("%1zUnable to link Risk variables to scoring model %*s.",
             static_cast<int>(m->model.name.length), m->model.name.text);
      return 1;
    }
  }
  return 0;
}

int getScoreVariables(RSKCMP* block, ScoreModel* model) {
  CMPFUNC* f = model->function;
  const int n = f->nargs;
  const int copies = f->block_count > 0 ? f->block_count : 1;
  model->variables = static_cast<RSKVAR**>(take(block, sizeof(RSKVAR*) * (n > 0 ? n : 1)));
  // Each program copy gets its own row of text descriptors. With 3 arguments and 4 copies there
  // are 12, and copy 2, argument 1 uses index 2 * 3 + 1 = 7.
  model->texts = static_cast<CMPTEXT*>(take(block, sizeof(CMPTEXT) * copies * (n > 0 ? n : 1)));
  if (!model->variables || !model->texts) {
    xpslog("%1zNot enough memory to load functions for scoring models.");
    return 1;
  }
  const int model_length = model->model.name.length;
  const char* model_name = model->model.name.text;
  for (int i = 0; i < n; ++i) {
    const CMPFNARG& arg = f->args[i];
    NameHead name{0, arg.name.length, arg.name.text};
    RSKVAR* v = rskvar(block->owner, &name);
    if (!v) {
      xpslog("%2zVariable %*s not found for scoring model %*s.", static_cast<int>(arg.name.length),
             arg.name.text, model_length, model_name);
      // The entry stays null, so the run passes a default or a null slot instead of failing the
      // binding.
      continue;
    }
    if (arg.type == 'n' && !is_numeric(v)) {
      xpslog("%1zThe risk variable %*s should be numeric for scoring model %*s.",
             static_cast<int>(arg.name.length), arg.name.text, model_length, model_name);
      return 1;
    }
    if (arg.type != 'n' && is_numeric(v)) {
      xpslog("%1zThe risk variable %*s should be character for scoring model %*s.",
             static_cast<int>(arg.name.length), arg.name.text, model_length, model_name);
      return 1;
    }
    model->variables[i] = v;
  }
  return 0;
}

int rskgscr(CMPCALL* call, CMPARGS* args, CMPPGM*, void*, void*) {
  auto* block = static_cast<RSKCMP*>(call->user);
  cptycon* c = block ? scoring_container(block->owner) : nullptr;
  if (!c || !c->current) {
    xpslog("ERROR: Counterparty environment not initialized properly to use run_score");
    return 1;
  }
  ScoreModel* model = model_of_type(block, c->current->type);
  CMPFUNC* f = model ? model->function : nullptr;
  if (!f) {
    xpslog("ERROR: Counterparty needs model associated with it in order to use run_score");
    return 1;
  }
  const int copy = call->copy;
  // This bound protects both the block array and the text row computed from the copy number.
  if (copy < 0 || copy >= f->block_count) return 1;
  CMPFNBLK& b = f->blocks[copy];
  for (int i = 0; i < f->nargs; ++i) {
    RSKVAR* v = model->variables[i];
    const bool numeric = b.types[i] == 1;
    CMPTEXT& text = model->texts[copy * f->nargs + i];
    if (v && v->value) {
      if (numeric) {
        // The slot points at the variable's own storage, so the model sees its value at the time
        // of the call.
        b.slots[i] = v->value;
      } else {
        // Text length is taken anew on every call, since the bound variable's content can change
        // between calls.
        auto length = static_cast<std::uint16_t>(variable_text_length(v));
        text = CMPTEXT{length, length, static_cast<char*>(v->value)};
        b.slots[i] = &text;
      }
    } else if (!f->args[i].option) {
      // An unbound argument with no option set gets a null slot; with one set, it takes the
      // container's numeric or text default.
      b.slots[i] = nullptr;
    } else if (numeric) {
      b.slots[i] = &c->default_number;
    } else {
      const char* d = c->default_text ? c->default_text : "";
      auto length = static_cast<std::uint16_t>(std::strlen(d));
      text = CMPTEXT{length, length, const_cast<char*>(d)};
      b.slots[i] = &text;
    }
  }
  double result = missing_value();
  int rc = cmpfncn(f, copy, &result, missing_value());
  // The result is stored even when the call returns an error, and it starts as missing. The
  // earlier error returns leave the caller's result untouched.
  if (args && args->result.addr) std::memcpy(args->result.addr, &result, sizeof result);
  return rc;
}

}  // namespace qor
