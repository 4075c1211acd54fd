// The scoring pass of a pricing pass: the score output opened around the scoring of the
// portfolio's input source, the counterparty of each instrument found before it is priced, and
// the clean-up that closes the data sources and drops the scored tables.
#include "credit/scoring_pass.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "credit/counterparty_scoring.h"
#include "credit/score_output.h"
#include "credit/source_input.h"
#include "engine/instrument_types.h"
#include "engine/options.h"
#include "host/dates.h"
#include "records/execution_block.h"
#include "records/run_options.h"
#include "results/output_objects.h"
#include "support/utility_file.h"

namespace qor {
namespace {

constexpr int kEngineSet = 598;
constexpr int kNameMax = 32;

RSKOUT* result_output(RSKEXEC* x) {
  if (RSKOUT* o = x->run.outputs[kRoleResult - 1]) return o;
  return static_cast<RSKOUT*>(x->output);
}

// Opens the score output in the library of the run's result output; the pass goes on without
// it when it cannot be opened.
void open_score_output(RSKCON* con, cptycon* c) {
  RSKEXEC* x = con->exec;
  RSKOUT* out = result_output(x);
  if (!out) return;
  std::string name = score_dataset_name(static_cast<RunOptionsRecord*>(x->run_options));
  QORPOOL* pool = scoring_pool(con);
  if (!pool) return;
  dataset* d = new_dataset(pool, out->libref, name.c_str(), kDatasetOutput);
  cptyoutds* o = d ? new_cpty_out_ds(pool, c, d) : nullptr;
  if (!o) {
    if (d) delete_dataset(pool, d);
    return;
  }
  // The description keeps the name for as long as the output lives (the close names it).
  name.copy(o->name, sizeof o->name - 1);
  d->member = o->name;
  if (open_cpty_out_dataset(o) != 0) {
    xpslog("ERROR: Opening Dataset %.8s:%s.  File may be locked by another process", out->libref,
           name.c_str());
    delete_cpty_out_ds(pool, o);
    return;
  }
  c->output = o;
}

// Stores the score output and frees it; 0, or 3 when it is not stored (said by the close).
int close_score_output(RSKCON* con, cptycon* c) {
  if (!c->output) return 0;
  const int rc = close_cpty_out_dataset(c->output);
  delete_cpty_out_ds(con->scoring_pool, c->output);
  c->output = nullptr;
  return rc;
}

// The instrument's counterparty id, blank padded to the id length and upper-cased, into id;
// false when the type has no CounterpartyID variable or its value is empty.
bool instrument_cpty_id(const RSKCLS* type, int id_length, std::string* id) {
  const RSKVAR* v = type ? type->counterparty_id : nullptr;
  if (!v || !v->value) return false;
  int n = variable_text_length(v);
  const auto* text = static_cast<const char*>(v->value);
  int start = 0, end = 0;
  for (int i = 0; i < n && text[i]; ++i) end = i + 1;
  while (start < end && text[start] == ' ') ++start;
  while (end > start && text[end - 1] == ' ') --end;
  if (end == start) return false;
  *id = credit::upper(text + start, end - start);
  id->resize(static_cast<std::size_t>(id_length), ' ');
  return true;
}

}  // namespace

std::string run_part_dataset_name(const char* base, const RunOptionsRecord* r) {
  if (!r || (r->analysis_parts < 2 && r->portfolio_parts < 2)) return base;
  char name[64];
  std::snprintf(name, sizeof name, "%s_%i_%i_%i_%i", base, r->analysis_part,
                r->analysis_parts, r->portfolio_part, r->portfolio_parts);
  name[kNameMax] = 0;
  return name;
}

std::string score_dataset_name(const RunOptionsRecord* r) {
  return run_part_dataset_name("ALLSCORE", r);
}

int run_cpty_methods(RSKCON* con, int portfolio_length, const char* portfolio) {
  cptycon* c = scoring_container(con);
  RSKEXEC* x = con ? con->exec : nullptr;
  if (!c || !x) return 0;
  const double start = wzdttme();
  const RSKOPT* options = x->options ? x->options : con->options;
  if (options && options->records[1].allscore) open_score_output(con, c);
  std::string name(portfolio ? portfolio : "", portfolio ? portfolio_length : 0);
  if (rskruncpty(con, name.c_str()) != 0)
    xpmlog(kEngineSet, 7705, static_cast<int>(name.size()), name.c_str());
  const bool stored = close_score_output(con, c) == 0;
  c->current = nullptr;
  if (x->failure) {
    xpmlog(kEngineSet, 7756);
    return kScoringFailed;
  }
  if (!con->no_timer) {
    const double elapsed = std::max(0.0, wzdttme() - start);
    const long minutes = static_cast<long>(elapsed / 60);
    xpmlog(kEngineSet, 2518, static_cast<long long>(c->scored_count), c->state_count, minutes,
           elapsed - 60.0 * minutes);
  }
  return stored ? kScoringDone : kScoresNotStored;
}

int read_class_cpty(RSKCON* con) {
  cptycon* c = scoring_container(con);
  RSKEXEC* x = con ? con->exec : nullptr;
  if (!c || !x) return 0;
  RSKCLS* type = x->current_type;
  auto* method = type ? static_cast<RSKTRN*>(type->price_action.object) : nullptr;
  std::string id;
  c->current = nullptr;
  if (c->scored && instrument_cpty_id(type, c->id_length, &id))
    c->current = read_cpty(con, id.c_str());
  if (c->current) {
    // The instrument sees its counterparty's base case until its states are priced.
    int length = 0;
    if (const void* base = scoring_state_record(con, 0, &length))
      std::memcpy(c->state_record, base, static_cast<std::size_t>(length));
  } else {
    // No values of an earlier instrument's counterparty show in this one's.
    cpty_zero_vars(c);
  }
  // A variable the type lacks is warned about (598/7754); the method reads it missing.
  (void)cpty_compare_cptyvars_args(method, c->current, c);
  return 0;
}

int cleanup_cpty_stuff(RSKCON* con) {
  cptycon* c = scoring_container(con);
  if (!c) return 0;
  for (hash_item* it = enumerate_table(c->datasets); it; it = it->next)
    // an input and its scratch score file: nothing to store
    if (auto* ds = static_cast<cptydataset*>(it->value)) (void)close_cpty_ds(ds);
  // Open here only when the pass stopped inside the scoring, which has failed the run already.
  (void)close_score_output(con, c);
  c->current = nullptr;
  c->scored = nullptr;
  if (con->scoring_pool) xmpoold(con->scoring_pool);
  con->scoring_pool = nullptr;
  return 0;
}

}  // namespace qor
