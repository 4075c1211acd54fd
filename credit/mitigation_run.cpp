// Mitigation in runs: method set-up and actions, the exposure and mitigant buffers, positions
// in the position file, the rows of an input source applied state by state, and the output.
#include "credit/mitigation_run.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "credit/compiler_routines.h"
#include "credit/config_common.h"
#include "credit/credit_methods.h"
#include "credit/mitigation_input.h"
#include "credit/partitions.h"
#include "credit/source_input.h"
#include "engine/environment_routines.h"
#include "engine/methods.h"
#include "engine/option_limits.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/variables.h"
#include "engine/higher_routines.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/status.h"
#include "records/actions.h"
#include "records/execution_block.h"
#include "records/program_blocks.h"
#include "records/run_options.h"
#include "records/properties.h"
#include "support/hash_table.h"
#include "support/memory_dataset.h"
#include "support/utility_file.h"

namespace qor {
namespace {

// Message set of the xpmlog calls here; the second argument is the number within the set, so
// 598/301 in the header's notes is xpmlog(kEngineSet, 301).
constexpr int kEngineSet = 598;
// Rows that fail with a warning before the warnings stop.
constexpr int kMitWarnings = 20;
// Characters of a mitigation type name.
constexpr int kTypeNameBytes = 32;

// A null table gives null just as an unknown name does, so callers can look in tables that were
// not built. Names are compared as passed; callers with user text convert it to upper case first.
mitvar* find_var(const hash_table* table, const char* name) {
  hash_item* item = table ? hash_query(table, name) : nullptr;
  return item ? static_cast<mitvar*>(item->value) : nullptr;
}

// A system variable of the container: from the system-variable table, else the variables.
mitvar* system_var(const mitcon* m, const char* name) {
  if (mitvar* v = find_var(m->system_variables, name)) return v;
  return find_var(m->variables, name);
}

// Records are plain byte buffers, so doubles are copied in and out with memcpy instead of through
// a cast pointer, which would assume alignment and type.
double read_double(const unsigned char* at) {
  double d;
  std::memcpy(&d, at, sizeof d);
  return d;
}

void write_double(unsigned char* at, double d) { std::memcpy(at, &d, sizeof d); }

// Runs one block of the row's method in program copy 0 over the worker's market state.
int run_block(RSKCON* con, mitrecord* record, int kind, RSKWORKER* worker, int state) {
  return credit::run_action_block(con, record->type->action, kind, worker, state);
}

// Moves the position's block between the file and the buffers: records first, then the
// per-state values right behind them.
int transfer(mitcon* m, mitposition* p, bool write) {
  // The buffers must already be bound to the position, which read_role and write_role do, and
  // numbers start at 1. An unbound or unnumbered position counts as a failed transfer, not as an
  // empty one.
  if (!p || !p->file || !p->file->file || !p->all_states || !p->values || p->number < 1)
    return 1;
  // With 3 states and 16-byte records, n is 4: 64 bytes of records and 32 bytes of values make a
  // 96-byte block. Position 2 then starts at byte 96 and its values at byte 160. The same state
  // count and record length must hold for the whole pass, or offsets no longer match what was
  // written.
  const long n = m->state_count + 1;
  const long records = n * m->record_length;
  const double at = position_block_bytes(m) * static_cast<double>(p->number - 1);
  utilfile* f = p->file->file;
  if (write)
    return utility_write(f, p->all_states, records, at) != 0 ||
                   utility_write(f, p->values, 8 * n, at + static_cast<double>(records)) != 0
               ? 1
               : 0;
  return utility_read(f, p->all_states, records, at) != 0 ||
                 utility_read(f, p->values, 8 * n, at + static_cast<double>(records)) != 0
             ? 1
             : 0;
}

// The row's position of an id, read into the buffers of its role in the row (exposure or
// mitigant); null when the id has no position or it cannot be read.
mitposition* read_role(mitcon* m, const char* id, bool exposure) {
  // Looks the position up first to point it at the buffers of its role, then lets read_position
  // fill them. An empty id finds nothing. The buffers are shared by all positions, so reading
  // another position in the same role replaces the contents of this one.
  hash_item* item = m->positions && id[0] ? hash_query(m->positions, id) : nullptr;
  auto* p = item ? static_cast<mitposition*>(item->value) : nullptr;
  if (!p) return nullptr;
  p->record = exposure ? m->exposure_record : m->mitigant_record;
  p->all_states = exposure ? m->exposure_states : m->mitigant_states;
  p->values = exposure ? m->exposure_values : m->state_values;
  return read_position(m, id);
}

// Writes a position of the row back from the buffers of its role.
int write_role(mitcon* m, mitposition* p, bool exposure) {
  if (!p) return 0;
  // The buffers are bound again because a position keeps the pointers of the role it was last read
  // in, and it may be an exposure in one row and a mitigant in another.
  p->record = exposure ? m->exposure_record : m->mitigant_record;
  p->all_states = exposure ? m->exposure_states : m->mitigant_states;
  p->values = exposure ? m->exposure_values : m->state_values;
  return write_position(m, p);
}

// The warning of a row whose exposure (or collateral) has no position, while warnings last. A
// portfolio part holds only its share of the instruments: its warning names the part and says
// who applies the row.
void absent_warning(RSKCON* con, mitcon* m, mitdataset* ds, long row, bool exposure,
                    const char* id) {
  // The limit counts failed rows, not messages: the caller raises m->failed after both checks, so
  // a row that lacks both positions gives two warnings and counts once.
  if (m->failed >= kMitWarnings) return;
  const auto* r = con->exec ? static_cast<const RunOptionsRecord*>(con->exec->run_options)
                            : nullptr;
  if (r && r->portfolio_parts > 1) {
    xpmlog(kEngineSet, exposure ? 9706 : 9707, row, ds->name.length, ds->name.text,
           r->portfolio_part, r->portfolio_parts, id);
    return;
  }
  xpmlog(kEngineSet, exposure ? 9700 : 9701, row, ds->name.length, ds->name.text, id);
}

}  // namespace

// ---- Run records ----------------------------------------------------------------------------

mitrecord* new_mit(QORPOOL* pool, mittype* type) {
  auto* r = pool ? credit::take<mitrecord>(pool) : nullptr;
  if (r) r->type = type;
  return r;
}

// The type is left alone: the record just points at it and it belongs to the configuration.
int delete_mit(QORPOOL* pool, mitrecord* record) {
  if (pool && record) credit::give(pool, record);
  return 0;
}

mitoutds* new_mit_out_ds(QORPOOL* pool, dataset* output) {
  if (!pool || !output) return nullptr;
  auto* out = credit::take<mitoutds>(pool);
  if (out) out->output = output;
  return out;
}

// The observation record goes before the data set, and the output record that points at both goes
// last.
int delete_mit_out_ds(QORPOOL* pool, mitoutds* out) {
  if (!pool || !out) return 0;
  if (out->obs) delete_dataset_obs(pool, out->obs);
  if (out->output) delete_dataset(pool, out->output);
  credit::give(pool, out);
  return 0;
}

mitposition* new_position(QORPOOL* pool, const char* name, positionfile* file) {
  if (!pool || !name || !file) return nullptr;
  auto* p = credit::take<mitposition>(pool);
  const std::size_t n = std::strlen(name);
  // The pool clears the n + 1 bytes, which supplies the terminator that the memcpy of n characters
  // below leaves out. If this allocation fails, the position record taken just before is given
  // back.
  char* copy = p ? static_cast<char*>(vmalcp_handler(pool, n + 1, kPoolCleared)) : nullptr;
  if (!copy) {
    if (p) credit::give(pool, p);
    return nullptr;
  }
  std::memcpy(copy, name, n);
  p->name = copy;
  p->file = file;
  return p;
}

int delete_position(QORPOOL* pool, mitposition* position) {
  if (!pool || !position) return 0;
  // The size given back is worked out from the text, so the name must keep its length for as long
  // as the position lives.
  if (position->name) vmfree_handler(pool, position->name, std::strlen(position->name) + 1, 0);
  credit::give(pool, position);
  return 0;
}

positionfile* new_position_file(QORPOOL* pool, const char* name, utilfile* file) {
  if (!pool || !file) return nullptr;
  auto* f = credit::take<positionfile>(pool);
  // A null name is accepted and becomes an empty string with its own one-byte allocation.
  const std::size_t n = name ? std::strlen(name) : 0;
  char* copy = f ? static_cast<char*>(vmalcp_handler(pool, n + 1, kPoolCleared)) : nullptr;
  if (!copy) {
    if (f) credit::give(pool, f);
    return nullptr;
  }
  if (n) std::memcpy(copy, name, n);
  // The counted length is 16 bits and is capped at 32767, while the copied text stays whole. That
  // is why delete_position_file takes the size from strlen and not from this length.
  f->name = CountedText{static_cast<std::int16_t>(std::min<std::size_t>(n, 32767)), copy};
  f->file = file;
  return f;
}

int delete_position_file(QORPOOL* pool, positionfile* file) {
  if (!pool || !file) return 0;
  if (file->file) delete_utilfile(pool, file->file);
  if (file->name.text)
    vmfree_handler(pool, file->name.text, std::strlen(file->name.text) + 1, 0);
  credit::give(pool, file);
  return 0;
}

// ---- Set-up, buffers and actions ------------------------------------------------------------

mitcon* mitigation_container(RSKCON* con) { return con ? con->mitigation : nullptr; }

// A configuration without types gives message 302 but still returns 0, so it does not stop the
// run; rskgenmitigation does the same.
int rskrsvmitigation(RSKCON* con) {
  mitcon* m = mitigation_container(con);
  if (!m) return 0;
  if (!m->types) {
    xpmlog(kEngineSet, 302);
    return 0;
  }
  return credit::prepare_type_actions<mittype>(con, m->types, 303, "mitigation actions",
                                               kKindMitigation);
}

int rskgenmitigation(RSKCON* con) {
  mitcon* m = mitigation_container(con);
  if (!m) return 0;
  if (!m->types) {
    xpmlog(kEngineSet, 302);
    return 0;
  }
  // Buffers come before the actions are generated, so that the container's variables have storage
  // and are marked defined by then.
  if (create_mit_buffer(con) != 0) {
    xpmlog(kEngineSet, 304);
    return 1;
  }
  return credit::generate_type_actions<mittype>(con, m->types, 303);
}

int create_mit_buffer(RSKCON* con) {
  mitcon* m = mitigation_container(con);
  RSKEXEC* x = con ? con->exec : nullptr;
  if (!m || !x) return 1;
  // The base case plus the larger of the two state counts. With 4 market states and no more priced
  // states, state_count is 5: state 1 is the base case and states 2 to 5 are market states 1 to 4.
  m->state_count = std::max({x->priced_states, x->market_states, 0}) + 1;
  // At least 16 bytes, because the value at offset 0 and the adjusted value at offset 8 are read
  // and written whatever the run's record size is.
  m->record_length = std::max(x->record_size, 16);
  // One slot more than there are states: state_record_index skips slot 1, so state 5 of 5 uses
  // slot 5 and six slots are needed.
  const std::size_t n = static_cast<std::size_t>(m->state_count) + 1;
  const std::size_t length = static_cast<std::size_t>(m->record_length);
  auto bytes = [&](std::size_t size, const char* label) {
    return static_cast<unsigned char*>(higher.run_allocate(con, size, kMemMitigation, label));
  };
  m->mitigant_record = bytes(length, "mitigant record");
  m->mitigant_states = bytes(n * length, "mitigant states");
  m->exposure_record = bytes(length, "exposure record");
  m->state_values = reinterpret_cast<double*>(bytes(8 * n, "mitigant values"));
  m->exposure_values = reinterpret_cast<double*>(bytes(8 * n, "exposure values"));
  // The exposure's states are the run's value buffer when its records are long enough.
  m->exposure_states = x->results && x->record_size >= 16 ? x->results
                                                          : bytes(n * length, "exposure states");
  // One check covers all the allocations above, and nothing is released here on failure; the
  // caller reports 304.
  if (!m->mitigant_record || !m->mitigant_states || !m->exposure_record || !m->state_values ||
      !m->exposure_values || !m->exposure_states)
    return 1;
  // Whatever built the container, the run reads the four system variables by name.
  m->exposure = system_var(m, "_EXPOSURE_");
  m->adj_exposure = system_var(m, "_ADJEXPOSURE_");
  m->mitigant_value = system_var(m, "_MITIGANT_VAL_");
  m->mitigant_adjvalue = system_var(m, "_MITIGANT_ADJVAL_");
  // Binds scored variables to the memory the methods work on. The system variables are tested
  // before the offset, so they get their fixed places: both exposure amounts and the mitigant's
  // adjusted value in the current records, and _MITIGANT_VAL_ in a cell of its own. Another
  // variable uses its offset in the exposure record if 8 bytes fit there; otherwise it keeps the
  // storage it has or gets a cleared 8-byte cell.
  for (hash_item* it = enumerate_table(m->variables); it; it = it->next) {
    auto* v = static_cast<mitvar*>(it->value);
    RSKVAR* var = v ? v->var : nullptr;
    if (!var || v->role != kCptyRoleScored) continue;
    if (v == m->exposure)
      var->value = m->exposure_record;
    else if (v == m->adj_exposure)
      var->value = m->exposure_record + 8;
    else if (v == m->mitigant_adjvalue)
      var->value = m->mitigant_record + 8;
    else if (v == m->mitigant_value)
      var->value = &m->mitigant_val_cell;
    else if (v->offset >= 0 && v->offset + 8 <= m->record_length)
      var->value = m->exposure_record + v->offset;
    else if (!var->value && !(var->value = vmalcp_handler(con->env_pool, 8, kPoolCleared))) {
      xpslog("%1zUnable to allocate %li bytes of memory for %*s in create_mit_buffer2.", 8L,
             static_cast<int>(var->name.length), var->name.text);
      return 1;
    }
  }
  if (create_mit_buffer2(con) != 0) return 1;
  // Runs over the variables of all roles, not just the scored ones bound above.
  for (hash_item* it = enumerate_table(m->variables); it; it = it->next)
    if (auto* v = static_cast<mitvar*>(it->value); v && v->var) v->var->defined = 1;
  return 0;
}

// ---- Positions --------------------------------------------------------------------------------

double position_block_bytes(const mitcon* m) {
  // Computed in double, so that large state counts, and the product with the position number in
  // transfer, do not overflow an integer. Whole numbers stay exact up to 2^53.
  const double n = static_cast<double>(m->state_count) + 1;
  return n * m->record_length + 8 * n;
}

mitposition* read_position(mitcon* m, const char* id) {
  hash_item* item = m && m->positions && id ? hash_query(m->positions, id) : nullptr;
  auto* p = item ? static_cast<mitposition*>(item->value) : nullptr;
  if (!p) return nullptr;
  // A failed read gives null like an unknown id does; message 301 is the one sign that tells them
  // apart.
  if (transfer(m, p, false) != 0) {
    xpmlog(kEngineSet, 301);
    return nullptr;
  }
  return p;
}

int write_position(mitcon* m, mitposition* position) {
  if (!m || transfer(m, position, true) != 0) {
    xpmlog(kEngineSet, 301);
    return 1;
  }
  return 0;
}

int open_position_file(positionfile* file) {
  if (!file || !file->file) return 2;
  file->file->mode = 3;
  return open_utilfile(file->file) != 0 ? 2 : 0;
}

int close_position_file(positionfile* file) {
  if (!file || !file->file) return 2;
  return close_utilfile(file->file) != 0 ? 2 : 0;
}

// ---- Applying the rows of an input source -----------------------------------------------------

int rskrunmitigation(RSKCON* con, const char* input_source) {
  mitcon* m = mitigation_container(con);
  if (!m || !m->input_sources || !input_source) return 0;
  // Input sources are keyed in upper case. A name that is not found, or a source without data
  // sets, is not an error: there is just nothing to apply.
  std::string key = credit::upper(input_source, static_cast<int>(std::strlen(input_source)));
  hash_item* item = hash_query(m->input_sources, key.c_str());
  auto* in = item ? static_cast<inputsource*>(item->value) : nullptr;
  if (!in || !in->datasets || get_num_items(in->datasets) == 0) return 0;
  // Without a type whose method is in the run no row can be applied: the data sources are not
  // used (a configuration may serve only to link instruments into partitions), so they are
  // neither opened nor reported.
  bool applies = false;
  for (hash_item* t = enumerate_table(m->types); t && !applies; t = t->next)
    applies = credit::type_method(static_cast<mittype*>(t->value)) != nullptr;
  if (!applies) return 0;
  // Counts applied rows over all data sets of this input source, whereas m->failed starts again
  // with each data set.
  m->applied = 0;
  for (hash_item* it = enumerate_table(in->datasets); it; it = it->next) {
    auto* ds = static_cast<mitdataset*>(it->value);
    if (!ds) continue;
    // The first data set that cannot be opened or applied ends the source. Positions written back
    // by earlier rows keep their new values.
    if (open_mitigation_dataset(con, ds) != 0) {
      xpmlog(kEngineSet, 305, ds->name.length, ds->name.text);
      return 1;
    }
    if (exec_mits_in_dataset(con, ds) != 0) {
      xpmlog(kEngineSet, 306, ds->name.length, ds->name.text);
      return 1;
    }
  }
  return 0;
}

// For each row, get_mit loads the exposure's and mitigant's blocks of all states, the init block
// runs once, the states run in order, the term block runs once, and both positions are written
// back. Later rows therefore start from what earlier rows left, and row order matters. A row with
// missing data is skipped; a failing method run or write ends the data set with 1.
int exec_mits_in_dataset(RSKCON* con, mitdataset* ds) {
  mitcon* m = mitigation_container(con);
  if (!m || !ds) return 1;
  dataset_obs* obs = build_input_obs(con, ds);
  if (!obs) return 1;
  // Rows stop at the first that cannot be written: the output is dropped at its close.
  bool rows = m->output && m->output->output && m->output->output->open;
  // Restarting the count also gives each data set its own allowance of absent-position warnings.
  m->failed = 0;
  const std::int64_t n = ds->observations;
  for (std::int64_t i = 1; i <= n; ++i) {
    // The row number and the cleared variables must be in place before get_mit, which takes the
    // row's ids and type from them.
    obs->number = i;
    ds->current = i;
    mitigation_zero_vars(m);
    mitrecord* r = get_mit(con, ds, obs);
    if (!r) {
      xpmlog(kEngineSet, 307, static_cast<long>(i), ds->name.length, ds->name.text);
      // A row without usable ids or a known type gets message 307 but is not added to m->failed,
      // so neither the warning limit nor the closing 9702 count includes it.
      continue;
    }
    if (!r->exposure || !r->mitigant) {
      // With skip_absent set, a row passes silently just when both positions are missing. If one
      // of them is there, the other is still warned about and the row counts as failed.
      if (m->skip_absent && !r->exposure && !r->mitigant) continue;
      if (!r->exposure) absent_warning(con, m, ds, static_cast<long>(i), true, r->exposure_id);
      if (!r->mitigant) absent_warning(con, m, ds, static_cast<long>(i), false, r->mitigant_id);
      ++m->failed;
      continue;
    }
    RSKTRN* method = credit::type_method(r->type);
    if (!method) {
      xpmlog(kEngineSet, 308, r->type->name.length, r->type->name.text);
      continue;
    }
    // A variable the type lacks is warned about (598/317); the method reads it missing.
    (void)mitigation_compare_vars_args(method, r, m);
    // Counted before the method runs, so a row whose method then fails is included.
    ++m->applied;
    if (runmitigationinit(con, r) != 0) return 1;
    for (int s = 1; s <= m->state_count; ++s) {
      if (mitigatestate(con, r, s) != 0) {
        xpmlog(kEngineSet, 310, static_cast<long>(i), ds->name.length, ds->name.text, s);
        return 1;
      }
      // Written inside the state loop because the output columns point at the current records,
      // which the next state overwrites. A lost row stops the output but not the mitigation.
      if (rows && write_mitigation_output(m) != 0) rows = false;
    }
    if (runmitigationterm(con, r) != 0) return 1;
    // A position that cannot be written back would leave later rows and the roll-in with
    // stale values: the data source ends.
    if (write_role(m, r->exposure, true) != 0 || write_role(m, r->mitigant, false) != 0)
      return 1;
  }
  if (m->failed > 0) xpmlog(kEngineSet, 9702, m->failed);
  return 0;
}

mitrecord* get_mit(RSKCON* con, mitdataset* ds, dataset_obs* obs) {
  mitcon* m = mitigation_container(con);
  if (!m) {
    xpmlog(kEngineSet, 316);
    return nullptr;
  }
  // One record, made at the first row, is reused for all later ones; the pointer returned is
  // overwritten by the next call and must not be kept.
  if (!m->current && !(m->current = new_mit(con->env_pool, nullptr))) {
    xpmlog(kEngineSet, 316);
    return nullptr;
  }
  mitrecord* r = m->current;
  char *exposure = nullptr, *mitigant = nullptr;
  int exposure_length = 0, mitigant_length = 0;
  if (!get_mit_dependancy(con, ds, obs, &exposure, &exposure_length, &mitigant,
                          &mitigant_length))
    return nullptr;
  // Ids compare in full (up to 256 characters), as positions are keyed.
  r->exposure_id[partition_id(exposure, exposure_length, r->exposure_id)] = '\0';
  r->mitigant_id[partition_id(mitigant, mitigant_length, r->mitigant_id)] = '\0';
  mitvar* type_var = system_var(m, "MITIGATIONTYPE");
  if (!type_var || !type_var->var || !type_var->var->value) {
    xpmlog(kEngineSet, 315, "MITIGATIONTYPE");
    return nullptr;
  }
  // Type names are looked up by at most 32 characters; the extra byte holds the terminator placed
  // at the length partition_id returns.
  char type_name[kTypeNameBytes + 1] = {};
  const int length = std::min(kTypeNameBytes, variable_text_length(type_var->var));
  type_name[partition_id(static_cast<const char*>(type_var->var->value), length, type_name)] =
      '\0';
  hash_item* found = m->types ? hash_query(m->types, type_name) : nullptr;
  r->type = found ? static_cast<mittype*>(found->value) : nullptr;
  if (!r->type) {
    xpmlog(kEngineSet, 315, "MITIGATIONTYPE");
    return nullptr;
  }
  // Null here is not an error of get_mit: the caller tests both pointers. A block that cannot be
  // read also leaves null, so after message 301 the row is treated like one whose id has no
  // position.
  r->exposure = read_role(m, r->exposure_id, true);
  r->mitigant = read_role(m, r->mitigant_id, false);
  return r;
}

int mitigation_compare_vars_args(RSKTRN* method, mitrecord* record, mitcon* container) {
  if (!method || !container) return 0;
  int result = 0;
  // Walks the method's references and passes over names that are no mitigation variables, system
  // variables, and variables the record's type has. What remains sets the result to 1. The walk
  // goes on after a hit so that further names are reported too; without a record the result is set
  // but nothing is logged.
  for (RSKREF* ref = method->parse.head; ref; ref = ref->next) {
    if (!ref->var) continue;
    std::string name = credit::upper(ref->var->name.text, ref->var->name.length);
    if (!find_var(container->variables, name.c_str())) continue;
    if (find_var(container->system_variables, name.c_str())) continue;
    if (record && record->type && find_var(record->type->variables, name.c_str())) continue;
    result = 1;
    if (record) {
      const char* type = record->type ? record->type->name.text : "NA";
      int type_length = record->type ? record->type->name.length : 2;
      xpmlog(kEngineSet, 317, static_cast<int>(name.size()), name.c_str(), type_length, type,
             method->name.length, method->name.text);
    }
  }
  return result;
}

int runmitigationinit(RSKCON* con, mitrecord* record) {
  // The block runs once per row, outside any state, hence no worker and state 0; the term block is
  // run the same way.
  if (run_block(con, record, kBlockInstInit, nullptr, 0) == 0) return 0;
  xpmlog(kEngineSet, 309, record->type->name.length, record->type->name.text);
  return 1;
}

int runmitigationterm(RSKCON* con, mitrecord* record) {
  if (run_block(con, record, kBlockInstTerm, nullptr, 0) == 0) return 0;
  xpmlog(kEngineSet, 311, record->type->name.length, record->type->name.text);
  return 1;
}

// States 1, 2 and 3 give slots 0, 2 and 3. Slot 1 is never selected here, but it is still part of
// a position's block in the file.
int state_record_index(int state) { return state <= 1 ? 0 : state; }

void mitigation_begin_state(mitcon* m, int state) {
  const std::size_t length = static_cast<std::size_t>(m->record_length);
  const int index = state_record_index(state);
  const std::size_t at = static_cast<std::size_t>(index) * length;
  std::memcpy(m->exposure_record, m->exposure_states + at, length);
  // Just the two amounts of the mitigant are loaded; the method's other record variables are bound
  // to the exposure's record.
  std::memcpy(m->mitigant_record, m->mitigant_states + at, 16);
  double& cell = m->mitigant_val_cell;
  cell = m->state_values[index];
  // The mitigant's adjusted value is stored negated: the method gets the positive amount P.
  double p = read_double(m->mitigant_record + 8);
  // A stored -250 is handed over as 250. Zero or a positive stored amount becomes negative zero,
  // which compares equal to 0, so the method finds nothing left to use. A missing value is passed
  // on unchanged.
  if (!is_missing(p)) p = p < 0 ? -p : -0.0;
  write_double(m->mitigant_record + 8, p);
  // Kept because the method reduces the amount in the record, while the output row shows what was
  // available at the start of the state.
  m->positive_adjval = p;
  // With P = 250, a cell of 0 becomes 250 and a cell of 180 stays 180. The cell is saved at the
  // end of the state, so a value set by an earlier row is kept for later rows.
  if (cell == 0) cell = p;
  // A copy taken before the method runs: the output column points here, so changes the method
  // makes to the cell do not show in the row.
  m->mitigant_val = cell;
}

void mitigation_end_state(mitcon* m, int state) {
  const std::size_t length = static_cast<std::size_t>(m->record_length);
  const int index = state_record_index(state);
  const std::size_t at = static_cast<std::size_t>(index) * length;
  // The exposure never ends below 0; the mitigant's remaining amount is stored negated.
  double adj = read_double(m->exposure_record + 8);
  if (!is_missing(adj) && (adj < 0 || std::isnan(adj))) write_double(m->exposure_record + 8, 0.0);
  // If the method leaves 70 of 250, -70 is stored and the next row with this mitigant is handed
  // 70. An overdrawn amount such as -5 is stored as negative zero, so nothing remains. Begin and
  // end must stay paired, as the sign would otherwise be turned the wrong way.
  double left = read_double(m->mitigant_record + 8);
  if (!is_missing(left))
    write_double(m->mitigant_record + 8, left < 0 || std::isnan(left) ? -0.0 : -left);
  std::memcpy(m->exposure_states + at, m->exposure_record, length);
  std::memcpy(m->mitigant_states + at, m->mitigant_record, 16);
  m->state_values[index] = m->mitigant_val_cell;
}

int mitigatestate(RSKCON* con, mitrecord* record, int state) {
  mitcon* m = mitigation_container(con);
  RSKEXEC* x = con ? con->exec : nullptr;
  if (!m || !x || !record || !record->type || state < 1 || state > m->state_count) return 1;
  // The market state: the base case, or market state s - 1.
  void* market = nullptr;
  if (state == 1) {
    // The base case first restores pdv0 from pdv1 and uses the current area, while the later
    // states take their own market vector.
    if (x->pdv0 && x->pdv1 && x->xpdvsize > 0)
      std::memcpy(x->pdv0, x->pdv1, static_cast<std::size_t>(x->xpdvsize));
    market = x->current_area;
  } else if (!(market = credit::market_state_vector(x, state - 1))) {
    return 1;
  }
  mitigation_begin_state(m, state);
  credit::set_base_indicator(con, 0.0);
  RSKWORKER worker{0, nullptr, market, m->exposure_record};
  int rc = run_block(con, record, kBlockMain, &worker, state - 1);
  // Set back before the return code is tested, so that a failed method run does not leave the
  // indicator at 0.
  credit::set_base_indicator(con, 1.0);
  // On failure mitigation_end_state is skipped, so the state's stored records keep their values
  // from before the run.
  if (rc != 0) return 1;
  mitigation_end_state(m, state);
  return 0;
}

// ---- Output ---------------------------------------------------------------------------------

dataset_obs* build_output_obs(RSKCON* con, VariableListNode* variables) {
  mitcon* m = mitigation_container(con);
  QORPOOL* pool = con ? con->env_pool : nullptr;
  if (!m || !pool || !m->exposure_record || !m->mitigant_record) return nullptr;
  // The id columns hold the instruments' ids whole: as long as the environment's id length or
  // the instrument ids of the run, whichever is longer, and no longer than a row's ids.
  const RSKVAR* inst_id = con->system_vars[kSysInstID];
  const int id_length =
      std::min(std::max(std::clamp(con->instrument_id_length, kIdLengthMin, kIdLengthMax),
                        inst_id ? variable_text_length(inst_id) : 0),
               kMitIdMax);
  // One allocation serves both id columns: the exposure's id fills the first half and the
  // mitigant's id the second.
  auto* ids = static_cast<char*>(
      vmalcp_handler(pool, 2 * static_cast<std::size_t>(id_length), kPoolCleared));
  if (!ids) return nullptr;
  static char exposure_id[] = "EXPOSUREID", mitigant_id[] = "MITIGANTID",
              exposure[] = "EXPOSURE", adj_exposure[] = "ADJEXPOSURE",
              mitigant_val[] = "MITIGANT_VAL", mitigant_adjval[] = "MITIGANT_ADJVAL";
  // The two id columns must stay first and in this order, since write_mitigation_output finds them
  // as the first variable and its successor. Once a column cannot be made, last is null, the
  // remaining steps are skipped and the function returns null.
  dataset_var* first = new_dataset_var(pool, exposure_id, ids, id_length, 3, nullptr);
  dataset_var* last = first;
  if (last) last = new_dataset_var(pool, mitigant_id, ids + id_length, id_length, 3, last);
  // The amount columns are given the addresses of the run's buffers, so create_mit_buffer must
  // have run before, and the buffers must stay where they are while the output is in use.
  if (last) last = new_dataset_var(pool, exposure, m->exposure_record, 8, 1, last);
  if (last) last = new_dataset_var(pool, adj_exposure, m->exposure_record + 8, 8, 1, last);
  if (last) last = new_dataset_var(pool, mitigant_val, &m->mitigant_val, 8, 1, last);
  if (last) last = new_dataset_var(pool, mitigant_adjval, m->mitigant_record + 8, 8, 1, last);
  for (VariableListNode* node = variables; node && last; node = node->next) {
    RSKVAR* v = node->var;
    // Takes computed variables that have storage and are used or read back; others in the list get
    // no column.
    if (!v || !v->value || v->role != kRoleComputed || !(v->used || v->res_read)) continue;
    const bool number = v->storage_type.code != kStoreChar;
    last = new_dataset_var(pool, const_cast<char*>(v->name.text), v->value,
                           number ? 8 : std::max(v->storage_size, 1), number ? 1 : 3, last);
  }
  return last ? new_dataset_obs(pool, first, 1) : nullptr;
}

int open_mit_out_dataset(mitoutds* out) {
  if (!out || !out->output) return 2;
  out->rows = 0;
  out->lost_row = 0;
  if (open_dataset(out->output) != 0) return 2;
  // Rows already in the data set are counted so that new ones follow them: with 100 present, the
  // third row written gets number 100 + 2 + 1 = 103.
  out->observations = out->output->count;
  return 0;
}

int write_mitigation_output(mitcon* m) {
  mitoutds* out = m ? m->output : nullptr;
  // No output, or one that is not open, counts as success: there is nothing to write.
  if (!out || !out->obs || !out->output || !out->output->open || !m->current) return 0;
  // Once a row is lost, later ones are refused, so the data set is never continued past a gap.
  if (out->lost_row) return kRcWrite;
  // The ids, blank padded to the columns' length.
  for (auto [var, id] : {std::pair{out->obs->first, m->current->exposure_id},
                         std::pair{out->obs->first->next, m->current->mitigant_id}}) {
    auto* field = static_cast<char*>(var->buffer);
    std::memset(field, ' ', static_cast<std::size_t>(var->length));
    std::memcpy(field, id, std::min<std::size_t>(std::strlen(id), var->length));
  }
  // By now mitigation_end_state has put the negated remainder in this field and copied it to the
  // mitigant's states. The column's field is lent to the starting amount P for the write and then
  // set to 0; the stored copy, and so the position, is not touched. The call must therefore come
  // after mitigatestate.
  write_double(m->mitigant_record + 8, m->positive_adjval);
  out->obs->number = out->observations + out->rows + 1;
  if (write_obs(out->output, out->obs) != 0) {
    xpmlog(kEngineSet, 301);
    out->lost_row = 1;
    write_double(m->mitigant_record + 8, 0.0);
    return kRcWrite;
  }
  ++out->rows;
  write_double(m->mitigant_record + 8, 0.0);
  return 0;
}

int close_mit_out_dataset(mitoutds* out) {
  if (!out || !out->output || !out->output->open) return 0;
  // Tested before the normal close, since closing would store the data set with its row missing.
  if (out->lost_row) {
    drop_dataset(out->output);
    const char* name = out->output->member;
    xpmlog(kEngineSet, 2528, static_cast<int>(std::strlen(name)), name);
    return kRcWrite;
  }
  return close_dataset(out->output) != 0 ? kRcFailure : 0;
}

}  // namespace qor
