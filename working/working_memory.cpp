#include "working/working_memory.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "compiler/resolution.h"
#include "records/run_structures.h"
#include "credit/counterparty_config.h"
#include "engine/context_blocks.h"
#include "engine/currencies.h"
#include "engine/free_list.h"
#include "engine/higher_routines.h"
#include "engine/instrument_types.h"
#include "engine/options.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/symbol_table.h"
#include "engine/value_nodes.h"
#include "host/generic.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/module.h"
#include "host/options.h"
#include "host/pool.h"

namespace qor {

namespace {

constexpr std::size_t kPoolSize = 2097152;  // initial size and increment of the host pool
constexpr std::uint32_t kLayoutModulus = 1664407;
constexpr int kKernelPoolSlot = 6;
constexpr const char* kKernelPoolName = "RADA PROJECT WORKING POOL";
constexpr int kReferenceTableSize = 11;

// Without a thread kernel the project pool object is built over a host pool of its own.
struct LocalPoolObject {
  ProjectPoolObject object;
  QORPOOL* pool;
};

void local_destroy(ProjectPoolObject* object) {
  auto* local = reinterpret_cast<LocalPoolObject*>(object);
  QORPOOL* pool = local->pool;
  local->pool = nullptr;
  if (pool) xmpoold(pool);  // the object itself lives in the pool
}

void* local_allocate(ProjectPoolObject* object, std::size_t size, int) {
  auto* local = reinterpret_cast<LocalPoolObject*>(object);
  return local->pool ? local->pool->allocate(local->pool, size, kPoolCleared) : nullptr;
}

ProjectPoolObject* create_local_pool() {
  QORPOOL* pool = xmpoolc(kPoolSize, kPoolSize, 0);
  if (!pool) return nullptr;
  auto* local =
      static_cast<LocalPoolObject*>(pool->allocate(pool, sizeof(LocalPoolObject), kPoolCleared));
  if (!local) {
    xmpoold(pool);
    return nullptr;
  }
  local->object.destroy = &local_destroy;
  local->object.allocate = &local_allocate;
  local->pool = pool;
  return &local->object;
}

using KernelPoolCreate = ProjectPoolObject* (*)(QXKERNEL* kernel, void* attributes, int flags,
                                                const char* name);

// The thread-kernel pool of the run, from the kernel's pool service when one is exported.
ProjectPoolObject* create_kernel_pool() {
  QXKERNEL* kernel = Exported_QXHandle;
  if (kernel && kernel->routines && kernel->routines[kKernelPoolSlot]) {
    void* attributes[3] = {};
    auto create = reinterpret_cast<KernelPoolCreate>(kernel->routines[kKernelPoolSlot]);
    return create(kernel, attributes, 0, kKernelPoolName);
  }
  return create_local_pool();
}

void destroy_pools(RSKCON* con, RSKEXEC* x) {
  // The driver's cash-flow work records own row buffers: they end before their pool.
  higher.release_run_setup(x);
  if (x->host_pool) {
    rskcmpf(con);
    if (con->project_pool == x->host_pool) con->project_pool = nullptr;
    xmpoold(x->host_pool);
    x->host_pool = nullptr;
  }
  if (x->kernel_pool) {
    if (con->project_pool_object == x->kernel_pool) con->project_pool_object = nullptr;
    x->kernel_pool->destroy(x->kernel_pool);
    x->kernel_pool = nullptr;
  }
}

void report_short(RSKCON* con, std::size_t size, const char* label) {
  xpmlog(598, 2797, static_cast<long>(size), label);
  con->out_of_memory = 1;
}

// The engine option MAXTHREADS in force; below 1 it sets no limit.
int max_threads(const RSKCON* con) {
  int limit = con->options ? con->options->records[1].maxthreads : 0;
  return limit < 1 ? INT_MAX : limit;
}

bool has_room(const RSKVAR* v) {
  return v->kind != kKindReference && v->role != kRoleInstValue && v->role != kRoleComputed;
}

}  // namespace

std::uint32_t variable_name_hash(const char* name, int length) {
  std::uint32_t g = 1;
  int n = std::min(length, 32);
  for (int i = 0; i < n; ++i) g = g * 1021u + static_cast<unsigned char>(name[i]);
  return g;
}

std::uint32_t layout_checksum_step(std::uint32_t h, std::uint32_t add) {
  return (h * 1289u + add) % kLayoutModulus;
}

int get_class_size(RSKCON* con, RSKCLS* type, TypeLayout* layout) {
  std::uint32_t h = 0;
  int end = 0;
  for (VariableListNode* n = type->members_head; n; n = n->next) {
    RSKVAR* v = n->var;
    if (!v) continue;
    bool room = has_room(v);
    end = rskalgn(end, &v->storage_type) + (room ? v->storage_size : 0);
    if (room)
      h = layout_checksum_step(
          h, variable_name_hash(v->name.text, v->name.length) + static_cast<std::uint32_t>(end));
  }
  if (type->price.set && type->pricing_state == 0 && con) {
    if (int rc = prepare_if_defined(con, type)) return rc;
  }
  if (type->quadratic) h = layout_checksum_step(h, 1013);
  if (type->cash_flows) h = layout_checksum_step(h, 1019);
  if (layout->third_flag) h = layout_checksum_step(h, 1021);
  layout->size = end;
  layout->checksum = h;
  return 0;
}

namespace {

// The system variables that the instrument variables hold (all but the quadratic value and the
// cash flows, which have buffers of their own), then the run's instrument-variable list.
template <class F>
void for_each_instrument_variable(RSKCON* con, F f) {
  for (VariableListNode* n = con->lists.system.head; n; n = n->next)
    if (n->var && n->var->storage_type.code != kStoreQuadratic &&
        n->var->storage_type.code != kStoreCashFlows)
      f(n->var);
  for (VariableListNode* n = con->lists.instruments.head; n; n = n->next)
    if (n->var) f(n->var);
}

RSKCLS* first_type(RSKCON* con) {
  return con->instrument_block ? static_cast<RSKCLS*>(con->instrument_block->types_head) : nullptr;
}

// The declared element count of the quadratic value or the cash flows.
int declared_count(const RSKVAR* v) {
  return v->dimension > 0 ? static_cast<int>(v->dimension) : 0;
}

}  // namespace

int assign_trans_addrs(RSKCON* con, RSKCLS* type) {
  RSKEXEC* x = con->exec;
  int offset = 0;
  for (VariableListNode* n = type->members_head; n; n = n->next) {
    RSKVAR* v = n->var;
    if (!v) continue;
    bool room = has_room(v);
    offset = rskalgn(offset, &v->storage_type);
    bool in_buffer = room && v->kind != kKindProject && v->kind != kKindState;
    if (!n->work[kEntryValue]) n->work[kEntryValue] = reinterpret_cast<std::intptr_t>(v->value);
    if (!n->work[kEntryBuffer] && in_buffer && x->instruments)
      n->work[kEntryBuffer] = reinterpret_cast<std::intptr_t>(x->instruments + offset);
    n->work[kEntrySize] = room ? v->storage_size : 0;
    if (room) offset += v->storage_size;
  }
  return 0;
}

int allocate_trans(RSKCON* con) {
  RSKEXEC* x = con->exec;
  // 1. The two copies of the instrument variables.
  int size = 0;
  for_each_instrument_variable(
      con, [&](RSKVAR* v) { size = rskalgn(size, &v->storage_type) + v->storage_size; });
  x->instvar_size = size;
  if (size > 0) {
    for (unsigned char** copy : {&x->instvar_current, &x->instvar_initial}) {
      *copy = static_cast<unsigned char*>(run_allocate(
          con, static_cast<std::size_t>(size), kMemInstrumentBuffers, "instrument variables"));
      if (!*copy) return 1;
    }
  }
  // 2-4. The instrument types: numbers, layouts, the instruments buffer and the timing records.
  int count = 0;
  for (RSKCLS* t = first_type(con); t; t = t->next) ++count;
  x->type_count = count;
  if (count > 0) {
    x->type_layouts = static_cast<TypeLayout*>(
        run_allocate(con, sizeof(TypeLayout) * static_cast<std::size_t>(count),
                     kMemInstrumentBuffers, "instruments buffer"));
    if (!x->type_layouts) return 1;
  }
  int largest = 0, number = 0;
  for (RSKCLS* t = first_type(con); t; t = t->next, ++number) {
    TypeLayout* layout = &x->type_layouts[number];
    layout->number = number;
    if (int rc = get_class_size(con, t, layout)) return rc;
    largest = std::max(largest, layout->size);
  }
  if (largest > 0) {
    x->instruments = static_cast<unsigned char*>(run_allocate(
        con, static_cast<std::size_t>(largest), kMemInstrumentBuffers, "instruments buffer"));
    if (!x->instruments) return 1;
    x->instruments_size = largest;
  }
  if (x->instrument_timing && count > 0) {
    x->timings = static_cast<TypeTiming*>(
        run_allocate(con, sizeof(TypeTiming) * static_cast<std::size_t>(count),
                     kMemInstrumentBuffers, "instruments timing counts"));
    if (!x->timings) return 1;
    number = 0;
    for (RSKCLS* t = first_type(con); t; t = t->next) x->timings[number++].type = t;
  }
  // 5. Offsets and addresses of the instrument variables, their initial values, and the
  // initial-values copy as a byte copy of the current values.
  int offset = 0;
  if (size > 0)
    for_each_instrument_variable(con, [&](RSKVAR* v) {
      offset = rskalgn(offset, &v->storage_type);
      v->instvar_offset = offset;
      v->value = x->instvar_current + offset;
      v->instvar_initial = x->instvar_initial + offset;
      rskvali(v);
      offset += v->storage_size;
    });
  if (size > 0) std::memcpy(x->instvar_initial, x->instvar_current, static_cast<std::size_t>(size));
  // Compiled position filters read the current instrument variables at their offsets.
  x->filter_area = x->instvar_current;
  // 6. The delta gamma and cash flow buffers at their declared counts.
  if (RSKVAR* quad = con->system_vars[kSysQuadValue])
    if (rskmedg(con, quad, declared_count(quad), 0)) return 1;
  if (RSKVAR* cash = con->system_vars[kSysCashFlows])
    if (rskmecf(con, cash, declared_count(cash), 0)) return 1;
  // 7. The date and the base date live in the execution block.
  if (RSKVAR* date = con->system_vars[kSysDate]) date->value = &x->date_value;
  if (RSKVAR* base = con->system_vars[kSysBaseDate]) base->value = &x->base_date_value;
  // 8. Every type's entry addresses.
  for (RSKCLS* t = first_type(con); t; t = t->next) assign_trans_addrs(con, t);
  return 0;
}

int rskmem1(RSKCON* con) { return allocate_trans(con); }

static_assert(sizeof(ResultSlotNode) == sizeof(VariableListNode),
              "result slot nodes share the run context's list-node free list");

DeltaGammaLayout delta_gamma_layout(std::int64_t n) {
  DeltaGammaLayout d;
  d.entries = 4;
  d.centres = 4 + 40 * n;
  d.base = 4 + 48 * n;
  d.first = 12 + 48 * n;
  d.second = 12 + 56 * n;
  d.work = d.second + 8 * (n * (n + 1) / 2);
  d.size = d.work + 8 * n;
  return d;
}

CashFlowLayout cash_flow_layout(std::int64_t n) {
  CashFlowLayout c;
  c.currencies = 4;
  c.dates = (3 * n + 7) / 4 * 4;
  c.amounts = c.dates + 8 * n;
  c.work = c.amounts + 8 * n;
  c.size = c.work + 4 * n;
  return c;
}

void* run_allocate(RSKCON* con, std::size_t size, MemoryCounter counter, const char* label) {
  RSKEXEC* x = con->exec;
  QORPOOL* pool = x ? x->host_pool : nullptr;
  void* block = pool && size ? pool->allocate(pool, size, kPoolCleared) : nullptr;
  if (!block) {
    report_short(con, size, label);
    return nullptr;
  }
  x->memory[counter] += static_cast<std::int32_t>(size);
  return block;
}

int allocate_threads(RSKCON* con) {
  RSKEXEC* x = con->exec;
  long papc = con->processors;
  int workers = static_cast<int>(std::max<long>(1, std::min<long>(papc, max_threads(con))));
  std::size_t size = sizeof(ThreadControlBlock) * (static_cast<std::size_t>(workers) + 1);
  auto* blocks = static_cast<ThreadControlBlock*>(
      x->host_pool ? x->host_pool->allocate(x->host_pool, size, kPoolCleared) : nullptr);
  if (!blocks) {
    report_short(con, size, "thread control vector");
    x->worker_count = 0;
    x->failure = 1;
    return 1;
  }
  x->memory[kMemMarketStates] +=
      static_cast<std::int32_t>(generic_output() ? 2 * sizeof(ThreadControlBlock) : size);
  x->main_block = blocks;
  x->worker_blocks = blocks + 1;
  x->worker_count = workers;
  blocks[0].ordinal = -1;
  blocks[0].slice_states = 1;
  blocks[0].slice_first = 0;
  for (int i = 1; i <= workers; ++i) blocks[i].ordinal = i;
  return 0;
}

namespace {

// The run fields of a variable as a run starts: no value set, no change-mask index, no run
// index or position, and the output mark and the other positions cleared.
void reset_run_fields(RSKVAR* v) {
  v->value_set = nullptr;
  v->level_count = 0;
  v->level_size = 0;
  v->levels = nullptr;
  v->change_bit = -1;
  v->run_index2 = -1;
  v->run_position = 0xFFFF;
  v->output_mark = 0;
  v->run_positions[0] = v->run_positions[1] = 0;
  v->unused_note = 0;
  v->delta_result = missing_value();
  v->market_data = 0;
  v->model_code = 0;
}

template <class F>
void for_each_environment_variable(RSKCON* con, F f) {
  for (RSKVAR* v = con->variables_head; v; v = v->next) f(v);
  for (RSKVAR* v : con->system_vars)
    if (v) f(v);
}

// The result slot list goes back to the run context's list-node free list.
void release_slot_list(RSKCON* con, RSKEXEC* x) {
  if (x->slots_head && con->free)
    give_free_list(&con->free->variable_list_nodes, x->slots_head, x->slots_tail);
  x->slots_head = x->slots_tail = nullptr;
}

}  // namespace

int rskmem0(RSKCON* con) {
  RSKEXEC* x = con->exec;
  // Every run (READ, PRICE, GETRATES, a project) starts here: it shows the first internal errors
  // of its own, also after another run in the same step used up the ten.
  xebugnew();
  release_slot_list(con, x);
  // The pools of the previous run go first: their structures die with them.
  destroy_pools(con, x);
  // The timer record and the project and run names belong to the run context.
  RSKTIMER timer = x->timer;
  RSKNAME project = x->project_name, run = x->run_name;
  std::memset(static_cast<void*>(x), 0, sizeof *x);
  x->timer = timer;
  x->project_name = project;
  x->run_name = run;
  x->project_name.text = x->project_name.buffer;
  x->run_name.text = x->run_name.buffer;
  x->options = con->options;
  x->active_transformations = &x->transformations[0];
  // The analysis risk-factor entries of the previous run are gone.
  if (con->free) con->free->run_factors = nullptr;
  for_each_environment_variable(con, reset_run_fields);
  if (RSKVAR* date = con->system_vars[kSysDate]) {
    date->change_bit = -1;
    date->buffer_offset = -1;
  }
  if (con->market)
    for (RSKFX* e = con->market->currencies.rates_head; e; e = e->next) {
      e->reported = 0;
      e->change_bit = -1;
      e->block_offset = -1;
      e->value_cell = nullptr;
      e->run_link = nullptr;
    }
  x->host_pool = xmpoolc(kPoolSize, kPoolSize, 0);
  x->kernel_pool = create_kernel_pool();
  if (!x->host_pool || !x->kernel_pool) {
    xpmlog(598, 2795);
    destroy_pools(con, x);
    return 1;
  }
  con->project_pool = x->host_pool;
  con->project_pool_object = x->kernel_pool;
  for (RSKCLS* t = first_type(con); t; t = t->next) {
    t->in_use = 0;
    t->pricing_state = 0;
    t->reference_table = RSKTBL{};
    if (rsktbla(con, &t->reference_table, kReferenceTableSize, nullptr, x->host_pool,
                &x->reference_free[0], 1) != 0)
      return 1;
  }
  (void)rskrsv0(con);           // without a resolution there is nothing to reset
  (void)allocate_threads(con);  // a failure leaves the failure flag set
  return 0;
}

void rskmemf(RSKCON* con) {
  RSKEXEC* x = con->exec;
  if (!x) return;
  higher.end_instrument_setup(con);
  release_slot_list(con, x);
  destroy_pools(con, x);
  x->main_block = x->worker_blocks = nullptr;
  x->worker_count = 0;
  x->results = x->result_record1 = nullptr;
  x->first_state_record = x->first_state_value = nullptr;
  std::memset(x->post_flags, 0, sizeof x->post_flags);
  std::memset(x->dg_copies, 0, sizeof x->dg_copies);
  std::memset(x->cf_copies, 0, sizeof x->cf_copies);
  x->dg_allocated = x->cf_allocated = 0;
  x->work_vector = nullptr;
  x->instvar_current = x->instvar_initial = x->instruments = nullptr;
  x->type_layouts = nullptr;
  x->change_masks = nullptr;
  x->change_flags = nullptr;
  x->change_flag_bytes = 0;
  x->pdv0 = x->pdv1 = x->pdv2 = x->pdv3 = x->pdv4 = x->pdv5 = nullptr;
  x->descriptor = x->header_area = x->first_slot = nullptr;
  x->pair_area = nullptr;
  x->date_address = nullptr;
  x->constant = nullptr;
  x->project_variables = nullptr;
  x->state_buffer = nullptr;
  x->timings = x->current_timing = nullptr;
  x->reference_free[0] = x->reference_free[1] = nullptr;
  x->action_list = nullptr;
  x->action_count = 0;
  // What pointed into the pools: the types' entry addresses, reference tables and run words,
  // and the storage of every variable that is neither a parameter matrix nor a reference.
  for (RSKCLS* t = first_type(con); t; t = t->next) {
    for (VariableListNode* n = t->members_head; n; n = n->next)
      n->work[kEntryBuffer] = n->work[kEntryValue] = 0;
    t->reference_table = RSKTBL{};
    t->in_use = 0;
    t->pricing_state = 0;
  }
  for_each_environment_variable(con, [](RSKVAR* v) {
    if (v->kind == kKindParameterMatrix || v->kind == kKindReference) return;
    v->value = v->copy = nullptr;
    v->instvar_initial = nullptr;
    std::memset(v->state_cells, 0, sizeof v->state_cells);
    v->pair_cells[0] = v->pair_cells[1] = nullptr;
    v->result_cells[0] = v->result_cells[1] = nullptr;
  });
  if (con->free) con->free->run_factors = nullptr;
  con->out_of_memory = 0;
}

int rskmedg(RSKCON* con, RSKVAR* quad, int n, int mode) {
  RSKEXEC* x = con->exec;
  n = std::max(n, 0);
  DeltaGammaLayout d = delta_gamma_layout(n);
  if (x->dg_copies[0] && d.size <= x->dg_allocated && mode != 0) {
    x->dg_factors = n;
  } else {
    unsigned char* copies[2] = {};
    for (auto& c : copies) {
      c = static_cast<unsigned char*>(run_allocate(con, static_cast<std::size_t>(d.size),
                                                   kMemInstrumentBuffers, "delta gamma buffer"));
      if (!c) return 1;
    }
    // The old copies stay in the pool until it ends; their content is not kept.
    x->dg_copies[0] = copies[0];
    x->dg_copies[1] = copies[1];
    x->dg_allocated = static_cast<std::int32_t>(d.size);
    x->dg_factors = n;
    if (n > 0) {
      int workers = std::max(x->worker_count, 1);
      std::size_t size = sizeof(double) * static_cast<std::size_t>(n) * workers;
      x->work_vector = static_cast<double*>(
          run_allocate(con, size, kMemInstrumentBuffers, "pricing work vector"));
      if (!x->work_vector) return 1;
      x->work_factors = n;
    }
  }
  if (quad) {
    quad->value = x->dg_copies[0];
    quad->copy = x->dg_copies[1];
  }
  return 0;
}

int rskmecf(RSKCON* con, RSKVAR* cash, int n, int mode) {
  RSKEXEC* x = con->exec;
  n = std::max(n, 0);
  CashFlowLayout c = cash_flow_layout(n);
  unsigned char* copies[2] = {};
  for (auto& copy : copies) {
    copy = static_cast<unsigned char*>(run_allocate(con, static_cast<std::size_t>(c.size),
                                                    kMemInstrumentBuffers, "cash flow buffer"));
    if (!copy) return 1;
  }
  if (mode == 2 && x->cf_copies[0]) {
    // Carry the count and, part by part, the entries that fit.
    CashFlowLayout old = cash_flow_layout(x->cf_count);
    int keep = std::min(x->cf_count, n);
    for (int i = 0; i < 2; ++i) {
      const unsigned char* from = x->cf_copies[i];
      unsigned char* to = copies[i];
      // The count in use never exceeds the entries the new buffer holds.
      std::int32_t in_use = 0;
      std::memcpy(&in_use, from, 4);
      in_use = std::clamp(in_use, 0, n);
      std::memcpy(to, &in_use, 4);
      std::memcpy(to + c.currencies, from + old.currencies, 3 * static_cast<std::size_t>(keep));
      std::memcpy(to + c.dates, from + old.dates, 8 * static_cast<std::size_t>(keep));
      std::memcpy(to + c.amounts, from + old.amounts, 8 * static_cast<std::size_t>(keep));
    }
  }
  x->cf_copies[0] = copies[0];
  x->cf_copies[1] = copies[1];
  x->cf_allocated = static_cast<std::int32_t>(c.size);
  x->cf_count = n;
  if (cash) {
    cash->value = copies[0];
    cash->copy = copies[1];
  }
  return 0;
}

namespace {

// One part of a pricing record: its owning variable (null when the run has none) and its
// doubles.
struct RecordPart {
  RSKVAR* owner;
  int doubles;
};

// The parts of a pricing record after _Value_ and Exposure, in record order: the measures the
// run asks for, _cash_ when it is needed, then the output variables that get a result slot.
// The output variables left out get result state 0.
// The cash-flow measures in slot order, and whether the run's settings want each.
constexpr SystemVariable kCashFlowMeasures[] = {kSysMacaulayDur,  kSysMacaulayCnvx, kSysModifiedDur,
                                                kSysModifiedCnvx, kSysIntIncome,    kSysCFBucket,
                                                kSysCumBucket};
bool measure_wanted(const RSKEXEC* x, SystemVariable which) {
  switch (which) {
    case kSysMacaulayDur:
    case kSysMacaulayCnvx:
      return x->macaulay;
    case kSysModifiedDur:
    case kSysModifiedCnvx:
      return x->modified;
    case kSysIntIncome:
      return x->income;
    case kSysCFBucket:
      return x->bucket_mode & 1;
    case kSysCumBucket:
      return x->bucket_mode & 2;
    default:
      return false;
  }
}

std::vector<RecordPart> slot_parts(RSKCON* con) {
  RSKEXEC* x = con->exec;
  std::vector<RecordPart> parts;
  // A bucket variable made an array over the bucket grid takes one double per bucket.
  for (SystemVariable which : kCashFlowMeasures) {
    RSKVAR* v = con->system_vars[which];
    const bool array = v && v->data_type == kTypeArray && v->storage_size > 8;
    if (measure_wanted(x, which)) {
      parts.push_back({v, array ? v->storage_size / 8 : 1});
    } else if (v) {
      // No slot in this run, whatever an earlier run gave it.
      v->slot_state = 0;
      v->result_offset = -1;
      v->result_cells[0] = v->result_cells[1] = nullptr;
    }
  }
  if (RSKVAR* cash = con->system_vars[kSysCash]; cash && (cash->needed || x->full_state)) {
    cash->role = kRoleComputed;
    if (cash->output_mark == 0) {
      cash->output_mark = 1;
      ++x->output_variables;
    }
    parts.push_back({cash, std::max(cash->storage_size, 8) / 8});
  }
  for (VariableListNode* n = con->lists.instruments.head; n; n = n->next) {
    RSKVAR* v = n->var;
    if (!v || v->role != kRoleComputed) continue;
    if (v->needed || v->evaluation || x->full_state) {
      parts.push_back({v, std::max(v->storage_size, 8) / 8});
    } else {
      v->slot_state = 0;
      v->result_offset = -1;
      v->result_cells[0] = v->result_cells[1] = nullptr;
    }
  }
  return parts;
}

void place_result(RSKEXEC* x, RSKVAR* v, int offset) {
  if (!v) return;
  v->slot_state = 2;
  v->result_offset = offset;
  v->result_cells[0] = reinterpret_cast<double*>(x->results + offset);
  v->result_cells[1] = reinterpret_cast<double*>(x->result_record1 + offset);
}

// Block 0 of the thread control vector walks nothing: it points at copy 0 of the market state
// vector, the first state record, the action codes, the status bytes and the two-double area.
// The worker blocks get the steps of their walks; their slices are set by the state phase.
void set_walked_vectors(RSKEXEC* x) {
  if (!x->main_block) return;
  auto fixed = [](WalkedVector& w, void* at) {
    w.start = w.cursor = static_cast<unsigned char*>(at);
    w.step = 0;
  };
  ThreadControlBlock& main = *x->main_block;
  fixed(main.states, x->pdv0);
  fixed(main.results, x->first_state_record);
  fixed(main.actions, x->action_codes);
  fixed(main.statuses, x->status_bytes);
  fixed(main.pairs, x->pair_area);
  for (int i = 0; i < x->worker_count; ++i) {
    ThreadControlBlock& b = x->worker_blocks[i];
    b.states.step = x->pdvsize;
    b.results.step = x->record_size;
    b.actions.step = sizeof(std::int32_t);
    b.statuses.step = 1;
  }
}

}  // namespace

bool cash_flow_slot(RSKCON* con, const RSKVAR* v) {
  const RSKEXEC* x = con ? con->exec : nullptr;
  if (!x || !v) return false;
  for (SystemVariable which : kCashFlowMeasures)
    if (con->system_vars[which] == v) return measure_wanted(x, which);
  return false;
}

bool computed_slot(RSKCON* con, RSKVAR* v) {
  // A post-variable or post-price output is computed on the cells, not by pricing.
  if (!con || !con->exec || !v || v->role != kRoleComputed || v->post_pricing != 0) return false;
  for (VariableListNode* n = con->lists.instruments.head; n; n = n->next)
    if (n->var == v) {
      // An output of the run: its base value is kept in the result cells as well.
      v->needed = 1;
      if (v->output_mark == 0) {
        v->output_mark = 1;
        ++con->exec->output_variables;
      }
      return true;
    }
  return false;
}

int rskmem3(RSKCON* con) {
  RSKEXEC* x = con->exec;
  release_slot_list(con, x);
  // The doubles of one record: _Value_ and Exposure, then the slots that own flags.
  int fixed = 1 + (x->exposure ? 1 : 0);
  std::vector<RecordPart> parts = slot_parts(con);
  int slots = 0;
  for (const RecordPart& p : parts) slots += p.doubles;
  int extra = x->keep_unadjusted ? 1 : 0;
  x->record_doubles = fixed + slots + extra;
  x->record_size = 8 * x->record_doubles;
  std::size_t size = static_cast<std::size_t>(x->record_size) *
                     (static_cast<std::size_t>(std::max(x->priced_states, 0)) + 2);
  ProjectPoolObject* pool = x->kernel_pool;
  auto* vector = static_cast<unsigned char*>(pool ? pool->allocate(pool, size, 0) : nullptr);
  if (!vector) {
    report_short(con, size, "pricing results vector");
    x->failure = 1;
    return 99;
  }
  x->memory[kMemMarketStates] += static_cast<std::int32_t>(size);
  x->results = vector;
  x->result_record1 = vector + x->record_size;
  int flag_count = slots + extra;
  x->slot_count = slots;
  for (auto& flags : x->post_flags) {
    flags = nullptr;
    if (flag_count == 0) continue;
    flags = static_cast<unsigned char*>(run_allocate(con, static_cast<std::size_t>(flag_count),
                                                     kMemMarketStates, "post-processing flags"));
    if (!flags) return 1;
  }
  // Offsets: _Value_, Exposure, then the parts; one list node per double of a part.
  place_result(x, con->system_vars[kSysValue], 0);
  if (x->exposure) place_result(x, con->system_vars[kSysExposure], 8);
  int offset = 8 * fixed;
  for (const RecordPart& p : parts) {
    place_result(x, p.owner, offset);
    offset += 8 * p.doubles;
    for (int d = 0; d < p.doubles; ++d) {
      auto* node = take_cleared_record<ResultSlotNode>(&con->free->variable_list_nodes,
                                                       con->env_pool, std::max(slots, 1));
      if (!node) {
        report_alloc_failure(con, sizeof(ResultSlotNode) * static_cast<std::size_t>(slots),
                             "add elements to a list");
        return 1;
      }
      node->owner = p.owner;
      if (x->slots_tail)
        x->slots_tail->next = node;
      else
        x->slots_head = node;
      x->slots_tail = node;
    }
  }
  x->first_state_record = reinterpret_cast<double*>(vector + 2 * x->record_size);
  x->first_state_value = x->first_state_record + (x->exposure ? 1 : 0);
  auto* doubles = reinterpret_cast<double*>(vector);
  std::fill(doubles, doubles + size / sizeof(double), 0.0);
  set_walked_vectors(x);
  // Byte i of each flag array is the matching flag byte of the variable that owns double i.
  int index = 0;
  for (const RecordPart& p : parts)
    for (int d = 0; d < p.doubles; ++d, ++index)
      for (int f = 0; f < 5; ++f) x->post_flags[f][index] = p.owner ? p.owner->post_flags[f] : 0;
  return 0;
}

namespace {

// Kilobytes rounded half up: 1535 bytes are 1 KB, 1536 bytes 2 KB.
std::int64_t kilobytes(std::int64_t bytes) { return (bytes + 512) / 1024; }

}  // namespace

void print_mem(int message, std::int64_t bytes) {
  if (bytes <= 0) return;
  if (bytes < 1024) {
    xpmlog(598, message + 50);
    return;
  }
  xpmlog(598, message, static_cast<long long>(kilobytes(bytes)));
}

void rskmemp(RSKCON* con, int message, int value16, int value32) {
  if (message != 4100 && message != 4112 && message != 4114) return;
  int notes = 0;
  if (generic_output() || xoptbgt("NOTES", &notes) != 0 || !notes) return;
  RSKEXEC* x = con->exec;
  if (!x) return;
  static const int kMessages[kMemCounterCount] = {4101, 4102, 4103, 4104, 4115, 4116, 4111,
                                                  4105, 4110, 4106, 4107, 4108, 4109, 4120};
  xpmlog(598, message, value16, value32);
  // The counterparty buffers: one record of the configuration per market state and one more;
  // the mitigation buffers: the market-states counter again.
  bool counterparty = con->counterparty && con->counterparty_marker == kCounterpartyMarker;
  x->memory[kMemCounterparty] =
      counterparty ? (x->market_states + 1) * con->counterparty->state_length : 0;
  x->memory[kMemMitigation] = con->mitigation ? x->memory[kMemMarketStates] : 0;
  std::int64_t total = 0;
  for (int i = 0; i < kMemCounterCount; ++i) {
    std::int64_t bytes = x->memory[i];
    int number = kMessages[i];
    // With an aggregation active its cell size stands in place of the result cells.
    if (i == kMemResultCells && x->aggregation_cell > 0) {
      bytes = x->aggregation_cell;
      number = 4121;
    }
    print_mem(number, bytes);
    total += bytes;
  }
  xpmlog(598, 4113, static_cast<long long>(kilobytes(total)));
}

}  // namespace qor
