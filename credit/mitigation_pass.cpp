// The credit side of a pricing pass with mitigation: the position file and table of the pass,
// the filing of every priced instrument, the run's mitigation output and the clean-up.
#include "credit/mitigation_pass.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "credit/mitigation_input.h"
#include "credit/mitigation_run.h"
#include "credit/partitions.h"
#include "credit/scoring_pass.h"
#include "credit/source_input.h"
#include "engine/options.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/log.h"
#include "host/status.h"
#include "records/execution_block.h"
#include "records/run_options.h"
#include "results/output_objects.h"
#include "support/hash_table.h"
#include "support/memory_dataset.h"
#include "support/utility_file.h"

namespace qor {
namespace {

// Carries mitigation through one pricing pass. initialize_mit_stuff opens a scratch position file
// and a table keyed by instrument id, write_position_pdv files each priced instrument in both, and
// find_position gets it back by id. The mitigation output is opened and closed separately. The
// container holds all of this state, and cleanup_mit_stuff releases the pass's part of it, also
// after a set-up that stopped halfway.
constexpr int kEngineSet = 598;
constexpr int kMemberMax = 32;

RunOptionsRecord* run_options(RSKCON* con) {
  return con->exec ? static_cast<RunOptionsRecord*>(con->exec->run_options) : nullptr;
}

RSKOUT* result_output(RSKEXEC* x) {
  // Roles count from 1, hence the shift; the block's general output serves when the result role
  // has none.
  if (RSKOUT* o = x->run.outputs[kRoleResult - 1]) return o;
  return static_cast<RSKOUT*>(x->output);
}

}  // namespace

std::string mitigation_dataset_name(const RunOptionsRecord* r) {
  return run_part_dataset_name("ALLMITIGATION", r);
}

std::string position_file_name(const RunOptionsRecord* r, int length, const char* portfolio) {
  std::string name(portfolio ? portfolio : "", portfolio ? static_cast<std::size_t>(length) : 0);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  name += "_POS";
  // The part and the number of parts keep parallel parts from sharing a file: portfolio BOOK in
  // part 2 of 4 gives BOOK_POS24, and an undivided run gives BOOK_POS.
  if (r && r->analysis_parts >= 2)
    name += std::to_string(r->analysis_part) + std::to_string(r->analysis_parts);
  if (name.size() > static_cast<std::size_t>(kMemberMax)) name.resize(kMemberMax);
  return name;
}

int mitigation_applies(RSKCON* con, int portfolio_length, const char* portfolio) {
  mitcon* m = mitigation_container(con);
  if (!m || !m->types || get_num_items(m->types) == 0 || !m->input_sources || !portfolio)
    return 0;
  // Upper-cased and stripped of trailing blanks, so a blank-padded portfolio value can match a
  // table key.
  std::string key = credit::upper(portfolio, portfolio_length);
  while (!key.empty() && key.back() == ' ') key.pop_back();
  return hash_query(m->input_sources, key.c_str()) ? 1 : 0;
}

int initialize_mit_stuff(RSKCON* con, int portfolio_length, const char* portfolio,
                         std::int64_t instruments) {
  mitcon* m = mitigation_container(con);
  if (!m || !con->exec) return 1;
  QORPOOL* pool = con->env_pool;
  const std::string name = position_file_name(run_options(con), portfolio_length, portfolio);
  utilfile* file = new_utilfile(pool, "WORK    ", name.c_str(), 3);
  positionfile* positions = file ? new_position_file(pool, name.c_str(), file) : nullptr;
  if (!positions || open_position_file(positions) != 0) {
    xpmlog(kEngineSet, 9703, static_cast<int>(name.size()), name.c_str(), portfolio_length,
           portfolio);
    // A position file made around the utility file is deleted through its own routine; the utility
    // file is deleted directly only when no position file was made.
    if (positions)
      delete_position_file(pool, positions);
    else if (file)
      delete_utilfile(pool, file);
    return 1;
  }
  // Stored before the table is made, so that cleanup_mit_stuff can release the file if the table
  // fails.
  m->position_file = positions;
  m->next_position = 0;
  m->position_lost = 0;
  if (!m->positions) {
    const int depth = con->mitigation_depth > 0 ? con->mitigation_depth : kDefaultMitigationDepth;
    if (depth != kDefaultMitigationDepth) xpmlog(kEngineSet, 9704, static_cast<long>(depth));
    // Sized by expected instruments per bucket: 1000 instruments at a depth of 5 ask for 200,
    // while 3 instruments would give 0 and are raised to 1.
    m->positions = new_hash_table(pool, static_cast<int>(std::max<std::int64_t>(
                                            instruments / depth, 1)));
    if (!m->positions) {
      xpmlog(kEngineSet, 9703, static_cast<int>(name.size()), name.c_str(), portfolio_length,
             portfolio);
      cleanup_mit_stuff(con);
      return 1;
    }
  }
  return 0;
}

int write_position_pdv(RSKCON* con, long sequence) {
  mitcon* m = mitigation_container(con);
  RSKEXEC* x = con->exec;
  RSKVAR* v = con->system_vars[kSysInstID];
  if (!m || !x || !m->positions || !m->position_file || !v || !v->value || !x->results) return 1;
  // After one lost position the later ones are not tried: the mitigated results are incomplete.
  if (m->position_lost) return 1;
  char id[kMitIdMax + 1];
  // partition_id returns the length it wrote, which places the terminator; the array has one byte
  // beyond kMitIdMax for it.
  id[partition_id(static_cast<const char*>(v->value), variable_text_length(v), id)] = '\0';
  // Shared exit for the failures below. Setting position_lost makes later calls return early, so
  // the message appears once per pass.
  auto lost = [&] {
    xpmlog(kEngineSet, 9777, id);
    m->position_lost = 1;
    return 1;
  };
  mitposition* p = new_position(con->env_pool, id, m->position_file);
  if (!p) return lost();
  p->number = sequence;
  p->record = m->exposure_record;
  p->all_states = x->results;
  // Pricing leaves no per-state value: a mitigant's value is taken from its adjusted value.
  std::fill(m->exposure_values, m->exposure_values + m->state_count + 1, 0.0);
  // Points at the container's single buffer, not at a copy; the next instrument's call fills the
  // same buffer again.
  p->values = m->exposure_values;
  hash_item* item = nullptr;
  // The order matters: the position is written first, and it enters the table only if that worked,
  // so find_position cannot return an unwritten one. Any insert result other than inserted counts
  // as lost.
  if (write_position(m, p) != 0 || !(item = create_hash_item(con->env_pool, p->name, p)) ||
      hash_insert(m->positions, item) != kHashInserted) {
    // Not entered: the mitigation pass stops at this instrument rather than use stale values.
    if (item) del_hash_item(con->env_pool, item);
    delete_position(con->env_pool, p);
    return lost();
  }
  // Advanced only after the position is both in the file and in the table.
  m->next_position = sequence;
  return 0;
}

mitposition* find_position(RSKCON* con, const char* id, int length) {
  mitcon* m = mitigation_container(con);
  if (!m || !m->positions) return nullptr;
  char key[kMitIdMax + 1];
  // The id goes through the same partition_id step as when it was filed, otherwise the keys would
  // not match.
  key[partition_id(id, length, key)] = '\0';
  hash_item* item = hash_query(m->positions, key);
  return item ? static_cast<mitposition*>(item->value) : nullptr;
}

void open_mitigation_output(RSKCON* con, VariableListNode* variables) {
  mitcon* m = mitigation_container(con);
  RSKEXEC* x = con->exec;
  const RSKOPT* options = x && x->options ? x->options : con->options;
  // An output that is already open is kept, so a repeated call changes nothing.
  if (!m || !x || m->output || !options || !options->records[1].mitigation) return;
  RSKOUT* out = result_output(x);
  if (!out) return;
  QORPOOL* pool = con->env_pool;
  const std::string name = mitigation_dataset_name(run_options(con));
  dataset* d = new_dataset(pool, out->libref, name.c_str(), kDatasetOutput);
  mitoutds* o = d ? new_mit_out_ds(pool, d) : nullptr;
  if (!o) {
    if (d) delete_dataset(pool, d);
    return;
  }
  // The description keeps the name for as long as the output lives (the close names it).
  name.copy(o->name, sizeof o->name - 1);
  // Repointed because the local name string ends with this function, while the description is
  // still used at the close.
  d->member = o->name;
  o->obs = build_output_obs(con, variables);
  if (!o->obs || open_mit_out_dataset(o) != 0) {
    xpslog("ERROR: Opening Dataset %.8s:%s.  File may be locked by another process", out->libref,
           name.c_str());
    delete_mit_out_ds(pool, o);
    return;
  }
  // Set only after a successful open, so close_mitigation_output does not meet a half-made output.
  m->output = o;
}

int close_mitigation_output(RSKCON* con) {
  mitcon* m = mitigation_container(con);
  if (!m || !m->output) return 0;
  const int rc = close_mit_out_dataset(m->output);
  if (rc == kRcFailure) xpmlog(kEngineSet, 301);
  // Deleted and cleared whatever the close returned; a second call then finds no output and gives
  // 0.
  delete_mit_out_ds(con->env_pool, m->output);
  m->output = nullptr;
  return rc == 0 ? 0 : kRcWrite;
}

void cleanup_mit_stuff(RSKCON* con) {
  mitcon* m = mitigation_container(con);
  if (!m) return;
  QORPOOL* pool = con->env_pool;
  for (hash_item* it = enumerate_table(m->datasets); it; it = it->next)
    if (auto* ds = static_cast<mitdataset*>(it->value); ds && ds->input && ds->input->open)
      (void)close_mitigation_input(ds);  // read only: nothing to store
  if (m->positions) {
    // The positions are deleted while the table can still be walked, since deleting the table
    // takes away the items that lead to them.
    for (hash_item* it = enumerate_table(m->positions); it; it = it->next)
      delete_position(pool, static_cast<mitposition*>(it->value));
    del_hash_table(pool, m->positions);  // and its items
    m->positions = nullptr;
  }
  if (m->position_file) {
    (void)close_position_file(m->position_file);  // a scratch file of the pass, dropped with it
    // Follows the positions, which were made with a pointer to this file.
    delete_position_file(pool, m->position_file);
    m->position_file = nullptr;
  }
  // The current record stays after the pass, so its links are cleared rather than left on
  // positions that no longer exist.
  if (m->current) m->current->exposure = m->current->mitigant = nullptr;
}

}  // namespace qor
