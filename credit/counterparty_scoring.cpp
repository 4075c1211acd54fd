// Counterparty scoring in runs: method set-up and actions, the state buffers, the scoring of
// every counterparty of an input source per state into the data sources' score files, and the
// look-up by id that brings a counterparty's data and scores back while instruments are priced.
#include "credit/counterparty_scoring.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "credit/compiler_routines.h"
#include "credit/credit_methods.h"
#include "credit/score_output.h"
#include "credit/source_input.h"
#include "engine/environment_routines.h"
#include "engine/methods.h"
#include "engine/option_limits.h"
#include "engine/higher_routines.h"
#include "records/actions.h"
#include "records/execution_block.h"
#include "records/program_blocks.h"
#include "records/rskcmp.h"
#include "records/properties.h"
#include "records/run_options.h"
#include "support/utility_file.h"

namespace qor {
namespace {

constexpr int kEngineSet = 598;
// Divides the number of observations into the size asked for the id table when the run context
// gives no positive depth.
constexpr int kDefaultDepth = 20;
// The bytes of CPTYTYPE that get_cpty reads at most; its buffer has one more for the terminator.
constexpr int kTypeNameBytes = 32;
constexpr std::size_t kScoringPoolSize = 16384;

cptyvar* container_var(cptycon* c, const char* name) {
  hash_item* item = c && c->variables ? hash_query(c->variables, name) : nullptr;
  return item ? static_cast<cptyvar*>(item->value) : nullptr;
}

// The number of market states of the run (0 outside a run).
int market_states(RSKCON* con) {
  return con->exec ? std::max(con->exec->market_states, 0) : 0;
}

// The name of the data source's score file: CPTYUTIL or CPTYUTIL_a_b_c_d in a split run, with
// _k added for the k-th of count data sources.
std::string score_member(RSKCON* con, int position, int count) {
  std::string name = "CPTYUTIL";
  auto* r = con->exec ? static_cast<RunOptionsRecord*>(con->exec->run_options) : nullptr;
  // Part numbers and counts below 1 are written as 1. Part 1 of 2 analysis parts without a
  // portfolio split, second of three data sources, gives CPTYUTIL_1_2_1_1_2.
  if (r && (r->analysis_parts >= 2 || r->portfolio_parts >= 2)) {
    char parts[64];
    std::snprintf(parts, sizeof parts, "_%i_%i_%i_%i", std::max(r->analysis_part, 1),
                  std::max(r->analysis_parts, 1), std::max(r->portfolio_part, 1),
                  std::max(r->portfolio_parts, 1));
    name += parts;
  }
  if (count > 1) name += "_" + std::to_string(position);
  return name;
}

// The id length of the run: the environment's CPTYID_LENGTH when set, else CPTYID's length.
int id_length_of(RSKCON* con, const cptyvar* id) {
  int n = con->instrument_id_length;
  // A length outside the limits counts as not set. The fallback is at least 1, and kIdLengthMin
  // when CPTYID has no variable behind it.
  if (n >= kIdLengthMin && n <= kIdLengthMax) return n;
  return id && id->var ? std::max(variable_text_length(id->var), 1) : kIdLengthMin;
}

// text (n bytes at most, NUL ends it) into field: upper-cased and blank padded to length.
void padded_upper(char* field, int length, const char* text, int n) {
  // The field gets no terminator: "ab1" in a field of 5 becomes "AB1" and two blanks. Ids are
  // compared in this form, so an id to look up needs the same padding and case.
  int i = 0;
  for (; i < length && i < n && text[i]; ++i)
    field[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
  for (; i < length; ++i) field[i] = ' ';
}

// The bytes of a blank-padded id that a message shows: without its trailing blanks.
int shown(const char* id, int length) {
  while (length > 0 && id[length - 1] == ' ') --length;
  // An all-blank id gives 0. The messages take this length beside the pointer because the ids lie
  // end to end without terminators.
  return length;
}

// Runs one block of the entry's method in program copy 0: without a worker over the base case,
// else over the worker's market state.
int run_block(RSKCON* con, cptyentry* entry, int kind, RSKWORKER* worker, int state) {
  return credit::run_action_block(con, entry->type->action, kind, worker, state);
}

void clear_state_record(cptycon* c) {
  // Whole doubles first, then the bytes left over: a record of 20 bytes is cleared as two doubles
  // and the 4 bytes from offset 16.
  auto* d = reinterpret_cast<double*>(c->state_record);
  std::fill(d, d + c->state_length / 8, 0.0);
  std::memset(c->state_record + (c->state_length / 8) * 8, 0, c->state_length % 8);
}

void keep_state(cptycon* c, int state) {
  // State s owns the bytes from s * state_length: with records of 24 bytes, state 3 fills bytes 72
  // to 95. The index is widened before multiplying so that large runs do not overflow an int.
  std::memcpy(c->all_states + static_cast<std::size_t>(state) * c->state_length, c->state_record,
              static_cast<std::size_t>(c->state_length));
}

// A look-up message while the run's counter allows it; the 40th is followed by the note that
// the others are not issued.
template <class... Args>
void lookup_message(cptycon* c, int number, Args... args) {
  // The counter is shared by the not-found and the read-failure messages of read_cpty, and
  // create_cpty_buffer sets it back to 0.
  if (c->lookup_messages >= kCptyLookupMessages) return;
  xpmlog(kEngineSet, number, args...);
  if (++c->lookup_messages == kCptyLookupMessages)
    xpmlog(kEngineSet, 7757, kCptyLookupMessages);
}

// The scored counterparties of the data source, made from the scoring pool for n observations
// and appended to the container's list; null after a message.
cptyscored* new_scored(RSKCON* con, cptycon* c, cptydataset* ds, std::int64_t n) {
  QORPOOL* pool = con->scoring_pool;
  const int depth = con->counterparty_depth > 0 ? con->counterparty_depth : kDefaultDepth;
  if (depth != kDefaultDepth) xpmlog(670, 3681, static_cast<long>(depth));
  auto* s = static_cast<cptyscored*>(vmalcp_handler(pool, sizeof(cptyscored), kPoolCleared));
  // 1000 observations at the default depth of 20 ask for a table of 50.
  hash_table* table = s ? new_hash_table(pool, static_cast<int>(n / depth)) : nullptr;
  // At least one element, so that an empty data source still gets arrays and is not mistaken for a
  // memory failure below.
  const std::size_t count = static_cast<std::size_t>(std::max<std::int64_t>(n, 1));
  const std::size_t bytes =
      count * (sizeof(cptyentry) + sizeof(hash_item) + static_cast<std::size_t>(c->id_length));
  if (table) {
    s->entries = static_cast<cptyentry*>(
        vmalcp_handler(pool, count * sizeof(cptyentry), kPoolCleared));
    s->items = static_cast<hash_item*>(
        vmalcp_handler(pool, count * sizeof(hash_item), kPoolCleared));
    s->ids = static_cast<char*>(
        vmalcp_handler(pool, count * static_cast<std::size_t>(c->id_length), kPoolCleared));
  }
  // Whatever was obtained before the failure stays in the scoring pool; the record is not yet
  // linked into the container, so no look-up meets it half made.
  if (!s || !table || !s->entries || !s->items || !s->ids) {
    xpmlog(kEngineSet, 2797, static_cast<long>(bytes), "counterparty memory");
    return nullptr;
  }
  // Must be set before the first insertion: the keys point into the ids array, where only the
  // fixed length separates one id from the next.
  table->key_length = c->id_length;
  s->table = table;
  s->source = ds;
  // Appending keeps the list in scoring order, and read_cpty searches it in that order.
  cptyscored** tail = &c->scored;
  while (*tail) tail = &(*tail)->next;
  *tail = s;
  return s;
}

cptyscored* scored_of(cptycon* c, const cptydataset* ds) {
  // Matched by the address of the data source record, not by its name.
  for (cptyscored* s = c->scored; s; s = s->next)
    if (s->source == ds) return s;
  return nullptr;
}

}  // namespace

cptycon* scoring_container(RSKCON* con) {
  // The pointer alone is not enough: the marker has to say that the container is valid. The entry
  // points here use this test and treat null as nothing to do or as a failure.
  return con && con->counterparty && con->counterparty_marker == kCounterpartyMarker
             ? con->counterparty
             : nullptr;
}

QORPOOL* scoring_pool(RSKCON* con) {
  // Made on first use and then shared. A failed attempt leaves the pointer null, so the next call
  // tries again.
  if (!con->scoring_pool) {
    con->scoring_pool = xmpoolc(kScoringPoolSize, kScoringPoolSize, 0);
    if (!con->scoring_pool) xpmlog(kEngineSet, 2795);
  }
  return con->scoring_pool;
}

// ---- Set-up, buffers and actions ----------------------------------------------------------

int rskrsvcpty(RSKCON* con) {
  cptycon* c = scoring_container(con);
  if (!c) return 0;
  if (!c->types) {
    xpmlog(kEngineSet, 7700);
    return 0;
  }
  // A failure returns before the cash flow marking, which therefore sees only types whose actions
  // were prepared.
  if (int rc = credit::prepare_type_actions<cptytype>(con, c->types, 7701, "counterparty actions",
                                                      kKindCounterparty))
    return rc;
  mark_cpty_cashflow_methods(con);
  return 0;
}

void mark_cpty_cashflow_methods(RSKCON* con) {
  cptycon* c = scoring_container(con);
  if (!c || !con->exec) return;
  for (hash_item* it = enumerate_table(c->types); it; it = it->next) {
    const RSKTRN* method = credit::type_method(static_cast<cptytype*>(it->value));
    // One such method is enough to set the run's mark; it is not cleared here when none is found.
    if (method && (method->builtin_flags & kUsesCashflow)) con->exec->cpty_cashflow_method = 1;
  }
}

int resolve_cpty_ref_vars(RSKCON* con) {
  cptycon* c = scoring_container(con);
  if (!c || !c->referenced_variables) return 0;
  for (RSKVAR* v = con->variables_head; v; v = v->next) {
    if (v->kind != kKindInstrument) continue;
    for (RSKVAR* target : {v->ref_var1, v->ref_var2}) {
      // The first target that is present and in use decides; the break below then leaves the
      // second unexamined, whether or not the name was found among the referenced variables.
      if (!target || !(target->res_read || target->used)) continue;
      std::string name = credit::upper(target->name.text, target->name.length);
      if (hash_query(c->referenced_variables, name.c_str())) v->res_read = v->used = 1;
      break;
    }
  }
  return 0;
}

int create_cpty_buffer(RSKCON* con) {
  cptycon* c = scoring_container(con);
  if (!c) return 0;
  // One record more than there are market states: 100 states give 101 records, with record 0 for
  // the base case.
  c->state_count = market_states(con) + 1;
  c->current = nullptr;
  c->scored = nullptr;
  c->scored_count = 0;
  c->lookup_messages = c->duplicate_messages = 0;
  // A container without scored variables still gets 8 bytes, so neither buffer is requested with
  // size 0.
  const std::size_t length = static_cast<std::size_t>(std::max(c->state_length, 8));
  c->state_record = static_cast<unsigned char*>(
      higher.run_allocate(con, length, kMemCounterparty, "counterparty state record"));
  c->all_states = static_cast<unsigned char*>(higher.run_allocate(
      con, length * static_cast<std::size_t>(c->state_count), kMemCounterparty,
      "counterparty state buffer"));
  if (!c->state_record || !c->all_states) return 1;
  for (hash_item* it = enumerate_table(c->variables); it; it = it->next) {
    auto* v = static_cast<cptyvar*>(it->value);
    RSKVAR* var = v ? v->var : nullptr;
    if (!var) continue;
    // Scored variables live inside the state record, so what a method assigns to them lands there
    // directly and keep_state can copy all of them at once.
    if (v->role == kCptyRoleScored) {
      // Only a variable that lies whole inside the record gets its storage there.
      if (v->offset < 0 ||
          static_cast<std::int64_t>(v->offset) + std::max(var->storage_size, 0) > c->state_length)
        continue;
      var->value = c->state_record + v->offset;
    } else if (!var->value) {
      // Input variables get storage of their own, once: one that already has a value keeps it. A
      // size that is not positive is taken as 8 bytes.
      std::size_t size = static_cast<std::size_t>(var->storage_size > 0 ? var->storage_size : 8);
      var->value = vmalcp_handler(con->env_pool, size, kPoolCleared);
      if (!var->value) {
        report_alloc_failure(con, size, "counterparty variables");
        return 1;
      }
    }
    var->defined = 1;
  }
  return 0;
}

int rskgencpty(RSKCON* con) {
  cptycon* c = scoring_container(con);
  if (!c) return 0;
  if (!c->types) {
    xpmlog(kEngineSet, 7700);
    return 0;
  }
  // The buffers come first, so that the variables have their storage addresses by the time the
  // actions are generated.
  if (create_cpty_buffer(con) != 0) {
    xpmlog(kEngineSet, 7702);
    return 1;
  }
  return credit::generate_type_actions<cptytype>(con, c->types, 7701);
}

// ---- Scoring an input source --------------------------------------------------------------

int rskruncpty(RSKCON* con, const char* input_source) {
  cptycon* c = scoring_container(con);
  if (!c || !c->input_sources || !input_source) return 0;
  // The input source is looked up by its upper-case name, whatever the case of the argument.
  std::string key = credit::upper(input_source, static_cast<int>(std::strlen(input_source)));
  hash_item* item = hash_query(c->input_sources, key.c_str());
  auto* in = item ? static_cast<inputsource*>(item->value) : nullptr;
  if (!in || !in->datasets || get_num_items(in->datasets) == 0) return 0;
  // Each input source starts a new list: look-ups from here on find only the counterparties of
  // this one. The old records stay in the pool.
  c->scored_count = 0;
  c->scored = nullptr;
  c->current = nullptr;
  if (!scoring_pool(con)) {
    if (con->exec) con->exec->failure = 1;
    return 2;
  }
  const int count = get_num_items(in->datasets);
  int position = 0;
  for (hash_item* it = enumerate_table(in->datasets); it; it = it->next) {
    auto* ds = static_cast<cptydataset*>(it->value);
    // Counted before the null test, so a data source's number in its score file name follows its
    // place in the table.
    ++position;
    if (!ds) continue;
    // Output, input, scoring: the scoring needs both files open. The first failure ends the run
    // over the input source, leaving later data sources unscored.
    if (open_cpty_output(con, ds, position, count) != 0) {
      xpmlog(kEngineSet, 7703, ds->name.length, ds->name.text);
      if (con->exec) con->exec->failure = 1;
      return 1;
    }
    if (open_cpty_input(con, ds) != 0) {
      xpmlog(kEngineSet, 7704, ds->name.length, ds->name.text);
      if (con->exec) con->exec->failure = 1;
      return 1;
    }
    if (score_cptys_in_dataset(con, ds) != 0) return 1;
  }
  return 0;
}

int open_cpty_output(RSKCON* con, cptydataset* ds, int position, int count) {
  if (!ds || !ds->score_file) return 2;
  std::string member = score_member(con, position, count);
  utilfile* file = ds->score_file;
  // The scores written so far are stored only when their file closes.
  if (file->open && close_utilfile(file) != 0) return 2;
  // The replacement is made before the old description is deleted, so a failure here leaves the
  // data source with a description it can still use.
  if (member != file->member) {
    utilfile* named = new_utilfile(con->env_pool, "WORK    ", member.c_str(), 3);
    if (!named) return 2;
    delete_utilfile(con->env_pool, file);
    ds->score_file = file = named;
  }
  file->mode = 3;
  file->length = 0;
  return open_utilfile(file) != 0 ? 2 : 0;
}

int open_cpty_input(RSKCON* con, cptydataset* ds) {
  // Only read, or dropped: nothing to keep.
  if (ds && ds->input && ds->input->open) (void)close_dataset(ds->input);
  return credit::open_source_dataset(con, ds);
}

int close_cpty_ds(cptydataset* ds) {
  if (!ds || !ds->input || !ds->score_file) return 2;
  // A failing input does not keep the score file from being closed; either failure gives 2.
  int rc = ds->input->open && close_dataset(ds->input) != 0 ? 2 : 0;
  if (ds->score_file->open && close_utilfile(ds->score_file) != 0) rc = 2;
  return rc;
}

int score_cptys_in_dataset(RSKCON* con, cptydataset* ds) {
  cptycon* c = scoring_container(con);
  RSKEXEC* x = con->exec;
  if (!c || !ds) return 1;
  auto fail = [&](int rc) {
    if (x) x->failure = 1;
    return rc;
  };
  const std::int64_t n = ds->observations;
  cptyvar* type_var = container_var(c, "CPTYTYPE");
  cptyvar* id_var = container_var(c, "CPTYID");
  // Has to precede new_scored, which sizes the id array and the table's keys by it.
  c->id_length = id_length_of(con, id_var);
  // Both variables need storage already, as create_cpty_buffer provides: get_cpty reads the type
  // and the id from these addresses after each observation.
  if (!type_var || !id_var || !type_var->var || !id_var->var || !type_var->var->value ||
      !id_var->var->value) {
    xpmlog(kEngineSet, 7714);
    return fail(1);
  }
  if (!new_scored(con, c, ds, n)) return fail(2);
  c->type_address = static_cast<char*>(type_var->var->value);
  c->id_address = static_cast<char*>(id_var->var->value);
  dataset_obs* obs = build_input_obs(con, ds);
  if (!obs) return 1;
  // Rows stop at the first that cannot be written: the output is dropped at its close.
  bool rows = c->output && c->output->output && c->output->output->open;
  // The size of one counterparty's scores over all states: 24 bytes for 101 states make 2424.
  // read_cpty computes the same product, so the two must change together.
  const std::size_t block =
      static_cast<std::size_t>(c->state_length) * static_cast<std::size_t>(c->state_count);
  cptyscored* scored = scored_of(c, ds);
  // A counterparty whose scoring failed has no block in the score file: it is not found.
  auto unscored = [&](cptyentry* entry) {
    hash_item* item = hash_query(scored->table, entry->id);
    // The entry is compared as well as the id, because a failing duplicate must not remove the
    // first counterparty of that id. The result of 1 ends the scoring of the data source.
    if (item && item->value == entry) hash_remove(scored->table, entry->id);
    return 1;
  };
  // Observations count from 1, while the arrays and the score file blocks count from 0.
  for (std::int64_t i = 1; i <= n; ++i) {
    obs->number = i;
    ds->current = i;
    // Cleared before the read in get_cpty, so that nothing of the previous row is carried over
    // into a variable this row does not fill.
    cpty_zero_vars(c);
    cptyentry* entry = get_cpty(con, ds, obs);
    if (!entry) return 1;
    // Set before the references are loaded: load_cpty_ref_vars does nothing without a current
    // counterparty.
    c->current = entry;
    if (!credit::type_method(entry->type)) {
      xpmlog(kEngineSet, 7741, entry->type->name.length, entry->type->name.text);
      return unscored(entry);
    }
    // Clears the previous counterparty's scores before the first block of this one's method runs.
    std::memset(c->all_states, 0, block);
    // A variable the type lacks is warned about (598/7754); the method reads it missing.
    (void)cpty_compare_cptyvars_args(credit::type_method(entry->type), entry, c);
    load_cpty_ref_vars(con);
    ++c->scored_count;
    if (runcptyinit(con, entry) != 0) {
      xpmlog(kEngineSet, 7707, shown(entry->id, c->id_length), entry->id);
      return unscored(entry);
    }
    if (scorebasecase(con, entry) != 0) {
      xpmlog(kEngineSet, 7708, shown(entry->id, c->id_length), entry->id, 0);
      return unscored(entry);
    }
    // One row for the base case and one for each state. After a failed write no more rows are
    // tried, but the scoring and the score file go on.
    if (rows && write_cpty_output(c) != 0) rows = false;
    for (int s = 1; s < c->state_count; ++s) {
      if (scorestate(con, entry, s) != 0) {
        xpmlog(kEngineSet, 7708, shown(entry->id, c->id_length), entry->id, s);
        return unscored(entry);
      }
      if (rows && write_cpty_output(c) != 0) rows = false;
    }
    if (runcptyterm(con, entry) != 0) return unscored(entry);
    // The block goes out only after the termination block has succeeded. Its place follows from
    // the observation: with blocks of 2424 bytes, the third starts at 4848. Duplicates get their
    // block too, which keeps the places of later ones regular.
    if (block > 0 && utility_write(ds->score_file, c->all_states, static_cast<long>(block),
                                   static_cast<double>(i - 1) * static_cast<double>(block)) != 0) {
      xpmlog(kEngineSet, 7710, shown(entry->id, c->id_length), entry->id);
      return unscored(entry);
    }
  }
  return 0;
}

int scorebasecase(RSKCON* con, cptyentry* entry) {
  cptycon* c = scoring_container(con);
  RSKEXEC* x = con->exec;
  if (!c || !entry || !x) return 1;
  // The current market state is the base case (copy 1 of the market state vector).
  if (x->pdv0 && x->pdv1 && x->xpdvsize > 0)
    std::memcpy(x->pdv0, x->pdv1, static_cast<std::size_t>(x->xpdvsize));
  // The record is shared by all states, so without this a variable the method leaves unset would
  // keep the score of the state before.
  clear_state_record(c);
  credit::set_base_indicator(con, 1.0);
  int rc = run_block(con, entry, kBlockMain, nullptr, 0);
  // The record is kept even when the block failed; the caller acts on rc and drops the
  // counterparty.
  keep_state(c, 0);
  return rc;
}

int scorestate(RSKCON* con, cptyentry* entry, int state) {
  cptycon* c = scoring_container(con);
  RSKEXEC* x = con->exec;
  if (!c || !entry || !x) return 1;
  void* market = credit::market_state_vector(x, state);
  if (!market) return 1;
  // The values row of a scoring run: nothing an instrument keeps is touched.
  std::size_t doubles = static_cast<std::size_t>(std::max(x->record_doubles, 1)) + 2;
  auto* values = static_cast<double*>(vmalcp_handler(con->scoring_pool, doubles * 8,
                                                     kPoolCleared));
  // Tested before the market area is overwritten, so this return has nothing to restore.
  if (!values) return 1;
  clear_state_record(c);
  credit::set_base_indicator(con, 0.0);
  // A score model reads the risk factors where the variables keep them, not through the
  // worker's state: the state stands in the current market area while it is scored, and the
  // base case comes back after.
  const bool in_area = x->pdv0 && x->pdv1 && x->area_size > 0 && x->area_size <= x->xpdvsize;
  if (in_area) std::memcpy(x->pdv0, market, static_cast<std::size_t>(x->area_size));
  RSKWORKER worker{0, nullptr, market, values};
  int rc = run_block(con, entry, kBlockMain, &worker, state);
  // Restoring does not depend on rc: after a failed state, too, the base case stands in the market
  // area again and the base indicator is back at 1.
  if (in_area) std::memcpy(x->pdv0, x->pdv1, static_cast<std::size_t>(x->area_size));
  vmfree_handler(con->scoring_pool, values, doubles * 8, 0);
  credit::set_base_indicator(con, 1.0);
  keep_state(c, state);
  return rc;
}

int runcptyinit(RSKCON* con, cptyentry* entry) {
  // The initialization runs without a worker, hence over the base case, and once per counterparty
  // before its states.
  if (run_block(con, entry, kBlockInstInit, nullptr, 0) == 0) return 0;
  xpmlog(kEngineSet, 7712, entry->type->name.length, entry->type->name.text);
  return 1;
}

int runcptyterm(RSKCON* con, cptyentry* entry) {
  if (run_block(con, entry, kBlockInstTerm, nullptr, 0) == 0) return 0;
  xpmlog(kEngineSet, 7709, shown(entry->id, scoring_container(con)->id_length), entry->id);
  return 1;
}

cptyentry* get_cpty(RSKCON* con, cptydataset* ds, dataset_obs* obs) {
  cptycon* c = scoring_container(con);
  cptyscored* s = c ? scored_of(c, ds) : nullptr;
  if (!s || !obs) return nullptr;
  const std::int64_t n = obs->number;
  // The read fills the variables, so the id and the type taken below belong to this observation.
  if (read_obs(ds->input, obs) != 0) {
    xpmlog(kEngineSet, 7713, static_cast<long long>(n), ds->name.length, ds->name.text);
    return nullptr;
  }
  // The arrays have one slot per observation, so its number must lie between 1 and the count given
  // to new_scored.
  cptyentry* entry = &s->entries[n - 1];
  entry->observation = n;
  entry->source = ds;
  // Ids lie end to end: with a length of 8, the id of observation 3 starts at byte 16.
  entry->id = s->ids + static_cast<std::size_t>(n - 1) * c->id_length;
  padded_upper(entry->id, c->id_length, c->id_address,
               std::min(c->id_length, variable_text_length(container_var(c, "CPTYID")->var)));
  char type_name[kTypeNameBytes + 1] = {};
  int length = 0;
  // Ends at a NUL or after 32 bytes, so a value that fills its storage needs no terminator. Case
  // and trailing blanks are then removed: "bond" followed by two blanks is looked up as BOND.
  for (int i = 0; i < kTypeNameBytes && c->type_address[i]; ++i) length = i + 1;
  for (int i = 0; i < length; ++i)
    type_name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(c->type_address[i])));
  while (length > 0 && type_name[length - 1] == ' ') type_name[--length] = 0;
  hash_item* found = c->types ? hash_query(c->types, type_name) : nullptr;
  entry->type = found ? static_cast<cptytype*>(found->value) : nullptr;
  // A null entry makes score_cptys_in_dataset stop, so an unknown type ends the data source rather
  // than skipping the row.
  if (!entry->type) {
    xpmlog(kEngineSet, 7715, length, type_name, shown(entry->id, c->id_length), entry->id);
    return nullptr;
  }
  // The table links this item and its key from the scoring arrays, which must therefore outlive
  // the table.
  hash_item* item = &s->items[n - 1];
  item->key = entry->id;
  item->value = entry;
  int rc = hash_insert(s->table, item);
  if (rc == kHashDuplicate) {
    // The first counterparty of the id keeps its scores reachable; this one is scored only.
    if (c->duplicate_messages < kCptyLookupMessages) {
      ++c->duplicate_messages;
      xpmlog(kEngineSet, 7760, shown(entry->id, c->id_length), entry->id, ds->name.length, ds->name.text,
             static_cast<long long>(n));
    }
  } else if (rc != kHashInserted) {
    if (con->exec) con->exec->failure = 1;
    xpmlog(kEngineSet, 7711, shown(entry->id, c->id_length), entry->id);
    return nullptr;
  }
  // Duplicates are counted as well, so this can exceed the number of ids in the table.
  ++s->count;
  return entry;
}

dataset_obs* build_input_obs(RSKCON* con, cptydataset* ds) {
  cptycon* c = scoring_container(con);
  if (!c || !ds || !ds->input || !ds->input->open) return nullptr;
  // The columns are mapped only while mapping_used is not set. Two long column names stand for the
  // short ones: COUNTERPARTYTYPE fills CPTYTYPE and COUNTERPARTYID fills CPTYID.
  if (!ds->mapping_used)
    credit::map_columns<cptyvar>(
        con, c->variables, ds, true,
        [](const std::string& column) -> std::string {
          if (column == "COUNTERPARTYTYPE") return "CPTYTYPE";
          if (column == "COUNTERPARTYID") return "CPTYID";
          return column;
        },
        [](const std::string& column, cptydataset* source) {
          xpmlog(kEngineSet, 7740, static_cast<int>(column.size()), column.c_str(),
                 source->name.length, source->name.text);
        });
  return credit::bind_input_obs<cptyvar>(con, ds);
}

int cpty_zero_vars(cptycon* container) {
  if (container) credit::zero_vars<cptyvar>(container->variables);
  return 0;
}

// ---- Pricing look-up ------------------------------------------------------------------------

cptyentry* read_cpty(RSKCON* con, const char* id) {
  cptycon* c = scoring_container(con);
  // The id must hold at least id_length bytes, upper-cased and blank padded as padded_upper leaves
  // the keys.
  if (!c || !id) return nullptr;
  hash_item* item = nullptr;
  // The search ends at the first data source that has the id, so an id in two of them brings back
  // the one scored earlier.
  for (cptyscored* s = c->scored; s && !item; s = s->next) item = hash_query(s->table, id);
  if (!item) {
    // The warning names the instrument (its InstID) beside the counterparty it asks for.
    const RSKVAR* inst = con->system_vars[kSysInstID];
    const char* inst_id = inst && inst->value ? static_cast<const char*>(inst->value) : "";
    const int inst_length = inst && inst->value ? shown(inst_id, variable_text_length(inst)) : 0;
    lookup_message(c, 7719, shown(id, c->id_length), id, inst_length, inst_id);
    return nullptr;
  }
  auto* entry = static_cast<cptyentry*>(item->value);
  cptydataset* ds = entry->source;
  const std::size_t block =
      static_cast<std::size_t>(c->state_length) * static_cast<std::size_t>(c->state_count);
  // The input must still be open from the scoring, with its observation buffer bound to the
  // variables.
  bool failed = !ds || !ds->obs || !ds->input || !ds->input->open;
  if (!failed) {
    // Reading the row again puts the counterparty's input values back into the variables.
    ds->obs->number = entry->observation;
    failed = read_obs(ds->input, ds->obs) != 0;
  }
  // Overwrites all_states with the scores of every state at once, from the place where the scoring
  // wrote them: observation 3 starts two blocks in.
  if (!failed && block > 0)
    failed = utility_read(ds->score_file, c->all_states, static_cast<long>(block),
                          static_cast<double>(entry->observation - 1) *
                              static_cast<double>(block)) != 0;
  if (failed) {
    lookup_message(c, 7713, static_cast<long long>(entry->observation),
                   ds ? ds->name.length : 0, ds ? ds->name.text : "");
    return nullptr;
  }
  return entry;
}

int cpty_compare_cptyvars_args(RSKTRN* method, cptyentry* entry, cptycon* container) {
  if (!method || !container) return 0;
  int result = 0;
  for (RSKREF* ref = method->parse.head; ref; ref = ref->next) {
    if (!ref->var) continue;
    std::string name = credit::upper(ref->var->name.text, ref->var->name.length);
    // A name the container does not know is no counterparty variable and is passed over.
    if (!container_var(container, name.c_str())) continue;
    if (entry && entry->type && hash_query(entry->type->variables, name.c_str())) continue;
    result = 1;
    // Without an entry the comparison is silent: the result is 1 as soon as the method refers to a
    // variable of the container.
    if (entry) {
      const char* type = entry->type ? entry->type->name.text : "NA";
      int type_length = entry->type ? entry->type->name.length : 2;
      xpmlog(kEngineSet, 7754, static_cast<int>(name.size()), name.c_str(), type_length, type,
             method->name.length, method->name.text);
    }
  }
  return result;
}

int load_cpty_ref_vars(RSKCON* con) {
  cptycon* c = scoring_container(con);
  if (!c || !c->current || !c->method_references || !c->input_sources) return 0;
  // The shared bind routine is called for each reference that has a variable; its outcome does not
  // change the result of 0.
  for (hash_item* it = enumerate_table(c->method_references); it; it = it->next)
    if (auto* r = static_cast<const CptyReference*>(it->value); r && r->var)
      higher.bind_cpty_reference(con, r);
  return 0;
}

// ---- Per-state records ----------------------------------------------------------------------

const void* scoring_state_record(RSKCON* con, long long run_state, int* length) {
  cptycon* c = scoring_container(con);
  // Set first, so that a caller who gets null also sees a length of 0.
  if (length) *length = 0;
  if (!c || !c->current || !c->all_states || !c->state_record || c->state_length <= 0 ||
      run_state < 0 || run_state >= c->state_count)
    return nullptr;
  if (length) *length = c->state_length;
  // Run state 0 is the base case, in step with keep_state: state 2 of records of 24 bytes starts
  // at byte 48. The pointer goes into the shared buffer, whose contents change with the next
  // counterparty scored or looked up.
  return c->all_states + static_cast<std::size_t>(run_state) * c->state_length;
}

void* scoring_current_record(RSKCON* con, int) {
  cptycon* c = scoring_container(con);
  // This is the working record the method writes to, not a kept copy, so it holds the state scored
  // last. The second argument is not used.
  return c && c->current && c->all_states && c->state_length > 0 ? c->state_record : nullptr;
}

}  // namespace qor
