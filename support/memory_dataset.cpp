// Record-at-a-time data set access over the host's data set routines. Variables bind to the
// data set's columns by name on the first read or write after each opening. Writing an
// existing observation number replaces that observation in output and update mode alike, so
// the observation count always equals the number of observations stored.
#include "support/memory_dataset.h"

#include <cstring>

#include "host/log.h"

namespace qor {
namespace {

// Input opens as random input because read_obs positions by observation number instead of reading
// straight through. Whatever is neither input nor output falls through to update, so new_dataset
// and set_mode check the mode with valid_mode before storing it.
unsigned open_mode_code(int mode) {
  if (mode == kDatasetInput) return kXoModeRandomInput;
  if (mode == kDatasetOutput) return kXoModeOutput;
  return kXoModeUpdate;
}

bool valid_mode(int mode) {
  return mode == kDatasetInput || mode == kDatasetOutput || mode == kDatasetUpdate;
}

// Types 0 and 1 are numeric and transfer as 8 bytes whatever the variable's length says; the other
// types are character and transfer their own length.
bool is_numeric(const dataset_var* v) { return v->type == 0 || v->type == 1; }

// Logs the host's status and folds it into 2, the general failure result here, so the log is the
// one place where the host's code survives.
int fail(int status) {
  xprrlog(status);
  return 2;
}

int variable_count(const dataset_obs* obs) {
  int n = 0;
  for (const dataset_var* v = obs->first; v; v = v->next) ++n;
  return n;
}

// The read binding: each variable of the record bound to its column by name.
int bind_for_read(dataset* ds, dataset_obs* obs) {
  // Two passes: every name is resolved to its column number before the columns are selected and
  // the binding is sized, and the second pass then attaches the buffers.
  for (dataset_var* v = obs->first; v; v = v->next) {
    int number = 0;
    int rc = xvfind(ds->handle, v->name, static_cast<int>(std::strlen(v->name)), &number, 0);
    if (rc != 0) {
      xprrlog(rc);
      xpslog("%1zUnable to find variable %s in dataset %s", v->name, ds->member);
      return 2;
    }
    v->host_slot = number;
  }
  if (int rc = xvsele(ds->handle)) return fail(rc);
  XVSEL* sel = nullptr;
  if (int rc = xvgeti(ds->handle, variable_count(obs), &sel)) return fail(rc);
  for (dataset_var* v = obs->first; v; v = v->next) {
    // The binding holds on to these buffers: later reads pass just the binding, so values keep
    // arriving in the variables of the record that was bound first, whichever record read_obs is
    // given. Those buffers must stay allocated until the binding is released.
    int rc = xvgetd(sel, v->host_slot, 0, v->buffer, is_numeric(v) ? 8 : v->length);
    if (rc != 0) {
      xprrlog(rc);
      xpslog("%1zUnable to find variable %s in dataset %s", v->name, ds->member);
      xvgett(sel);
      return 2;
    }
  }
  if (int rc = xvgete(sel)) {
    xvgett(sel);
    return fail(rc);
  }
  // Stored only once the binding is complete; after a failure read_bound stays 0 and the next read
  // tries again from the start.
  ds->read_binding = sel;
  ds->read_bound = 1;
  return 0;
}

// The write binding: new columns in output mode, the existing columns in update mode.
int bind_for_write(dataset* ds, dataset_obs* obs) {
  XVPUT* list = nullptr;
  if (int rc = xvputi(ds->handle, variable_count(obs), &list)) return fail(rc);
  for (dataset_var* v = obs->first; v; v = v->next) {
    XVDESC d;
    int rc = 0;
    // Update mode starts from the stored column's descriptor, so a name without a column fails the
    // binding; output mode describes a new column from the variable itself, cutting the name at
    // kXoNameMax.
    if (ds->mode == kDatasetUpdate) {
      int number = 0;
      rc = xvfind(ds->handle, v->name, static_cast<int>(std::strlen(v->name)), &number, 0);
      if (rc == 0) rc = xvname(ds->handle, number, &d);
      if (rc == 0) {
        v->host_slot = number;
        d.length = is_numeric(v) ? 8 : v->length;
      }
    } else {
      int length = static_cast<int>(std::strlen(v->name));
      rc = xvnamei(&d, v->name, length > kXoNameMax ? kXoNameMax : length,
                   is_numeric(v) ? kXoNumeric : kXoCharacter, v->length);
    }
    if (rc == 0) rc = xvputd(list, &d, v->buffer);
    if (rc != 0) {
      xvputt(list);
      return fail(rc);
    }
  }
  if (ds->mode == kDatasetUpdate) {
    if (int rc = xvsele(ds->handle)) {
      xvputt(list);
      return fail(rc);
    }
  }
  if (int rc = xvpute(list)) {
    xvputt(list);
    return fail(rc);
  }
  ds->write_binding = list;
  ds->write_bound = 1;
  return 0;
}

// Leaves the handle open and clears both flags, so the next read or write binds afresh.
void release_bindings(dataset* ds) {
  if (ds->read_bound && ds->read_binding) xvgett(ds->read_binding);
  if (ds->write_bound && ds->write_binding) xvputt(ds->write_binding);
  ds->read_bound = ds->write_bound = 0;
  ds->read_binding = nullptr;
  ds->write_binding = nullptr;
}

// Returns the host's raw status, not 2; callers pass it through fail, which logs it.
int refresh_count(dataset* ds) {
  std::int64_t n = 0;
  if (int rc = xoinfo(ds->handle, kXoInfoObservations, &n)) return rc;
  ds->count = n < 0 ? 0 : n;
  return 0;
}

}  // namespace

// Keeps the two name pointers without copying, so the strings must outlive the data set. Nothing
// is opened yet: the cleared allocation supplies the closed state and the null handle.
dataset* new_dataset(QORPOOL* pool, const char* libref, const char* member, int mode) {
  if (!pool || !valid_mode(mode)) return nullptr;
  auto* ds = static_cast<dataset*>(pool->allocate(pool, sizeof(dataset), kPoolCleared));
  if (!ds) return nullptr;
  ds->libref = libref;
  ds->member = member;
  ds->mode = mode;
  return ds;
}

// 0 when opened, 1 when it was open already, 2 on failure.
int open_dataset(dataset* ds) {
  if (!ds || !ds->member) return 2;
  if (ds->open) return 1;
  XOOPENREQ req;
  std::memset(&req, 0, sizeof req);
  std::memset(req.libref, ' ', sizeof req.libref);
  // At most 8 characters are copied over the blanks, without a terminator; a null libref leaves
  // the field blank.
  if (ds->libref) std::memcpy(req.libref, ds->libref, strnlen(ds->libref, 8));
  std::size_t n = std::strlen(ds->member);
  if (n > sizeof req.member) return fail(kXoBadName);
  std::memcpy(req.member, ds->member, n);
  req.member_length = static_cast<int>(n);
  req.mode = open_mode_code(ds->mode);
  req.reserved = -1;
  req.flag = 1;
  XODS* h = nullptr;
  if (int rc = xoopen(&h, &req)) return fail(rc);
  ds->handle = h;
  ds->open = 1;
  // The count must be known before any access, since reads, writes and removals check their
  // observation number against it.
  if (int rc = refresh_count(ds)) {
    (void)xoclose(h, 1);  // dropped: nothing to keep
    ds->handle = nullptr;
    ds->open = 0;
    return fail(rc);
  }
  return 0;
}

int close_dataset(dataset* ds) {
  if (!ds) return 1;
  if (ds->read_bound && ds->read_binding) {
    if (int rc = xvgett(ds->read_binding)) return fail(rc);
  }
  if (ds->write_bound && ds->write_binding) xvputt(ds->write_binding);
  int result = 0;
  if (ds->open && ds->handle) {
    // A failed close of an output data set means nothing was stored: report it.
    if (int rc = xoclose(ds->handle, 0)) result = fail(rc);
  }
  // The state is reset even when xoclose failed, so the handle is never closed a second time.
  ds->open = 0;
  ds->handle = nullptr;
  ds->read_bound = ds->write_bound = 0;
  ds->read_binding = nullptr;
  ds->write_binding = nullptr;
  return result;
}

void drop_dataset(dataset* ds) {
  if (!ds) return;
  release_bindings(ds);
  if (ds->open && ds->handle) (void)xoclose(ds->handle, 1);  // dropped: nothing to keep
  ds->open = 0;
  ds->handle = nullptr;
}

int set_mode(dataset* ds, int mode) {
  if (!ds) return 2;
  if (mode == ds->mode) return 0;
  if (!valid_mode(mode)) return 1;
  ds->mode = mode;
  if (!ds->open) return 0;
  // A write binding is built differently for output and update, so none may survive a change of
  // mode.
  release_bindings(ds);
  if (int rc = xoreopn(ds->handle, open_mode_code(mode))) return fail(rc);
  if (mode != kDatasetOutput) {
    if (int rc = refresh_count(ds)) return fail(rc);
  } else {
    // Output starts from nothing: the first observation written must be number 1.
    ds->count = 0;
  }
  return 0;
}

// A number outside 1 to count gives 1, and this is tested before the mode; other failures give 2.
// With 5 observations, 5 is readable and 6 returns 1.
int read_obs(dataset* ds, dataset_obs* obs) {
  if (!ds || !obs || !ds->open || !ds->handle) return 2;
  if (obs->number > ds->count || obs->number < 1) return 1;
  if (ds->mode == kDatasetOutput) return 2;
  if (!ds->read_bound) {
    if (int rc = bind_for_read(ds, obs)) return rc;
  }
  std::int64_t n = obs->number;
  if (int rc = xopnt(ds->handle, kXoPointObs, &n)) return fail(rc);
  if (int rc = xoget(ds->handle)) return fail(rc);
  if (int rc = xyvget(ds->read_binding, 0)) return fail(rc);
  return 0;
}

// Numbers 1 to count replace and count + 1 appends. With 3 observations, 2 replaces the second, 4
// appends and raises the count to 4, and 5 returns 1, so no gap can be written.
int write_obs(dataset* ds, dataset_obs* obs) {
  if (!obs || !ds || !ds->handle) return 2;
  if (obs->number > ds->count + 1 || obs->number < 1) return 1;
  if (ds->mode == kDatasetInput) return 2;
  if (!ds->write_bound) {
    if (int rc = bind_for_write(ds, obs)) return rc;
  }
  const std::int64_t n = obs->number;
  const bool append = n == ds->count + 1;
  if (ds->mode == kDatasetUpdate) {
    // Load the stored observation (or an empty one past the end) so that columns this
    // record does not carry keep their values.
    std::int64_t at = n;
    if (int rc = xopnt(ds->handle, kXoPointObs, &at)) return fail(rc);
    int rc = xoget(ds->handle);
    // End of data is expected when appending, as there is no stored observation to load; for a
    // replacement it is an error.
    if (rc != 0 && !(append && rc == kXoEndOfData)) return fail(rc);
  }
  // Must follow the load above: the record's values are laid over the loaded ones, and the reverse
  // order would overwrite them.
  if (int rc = xyvput(ds->write_binding, 0)) return fail(rc);
  if (append) {
    int rc = xoput(ds->handle);
    // A nonzero status from xoput counts as failure only if xofprc also returns nonzero; otherwise
    // the observation is counted as written.
    if (rc != 0 && xofprc(ds->handle, rc, kXoOpWrite)) return 2;
    ds->count = n;
    return 0;
  }
  if (int rc = xoupd(ds->handle, n)) return fail(rc);
  return 0;
}

// Works in update mode only, but an out-of-range number returns 1 in every mode because it is
// tested first.
int remove_obs(dataset* ds, dataset_obs* obs) {
  if (!ds || !obs || !ds->open || !ds->handle) return 2;
  if (obs->number > ds->count || obs->number < 1) return 1;
  if (ds->mode != kDatasetUpdate) return 2;
  if (int rc = xodel(ds->handle, obs->number)) return fail(rc);
  --ds->count;
  return 0;
}

// The record starts with owns at 0 from the cleared allocation, so deleting it frees the variable
// nodes but leaves names and buffers to the caller.
dataset_obs* new_dataset_obs(QORPOOL* pool, dataset_var* first, std::int64_t number) {
  if (!pool || number < 1) return nullptr;
  auto* obs = static_cast<dataset_obs*>(pool->allocate(pool, sizeof(dataset_obs), kPoolCleared));
  if (!obs) return nullptr;
  obs->first = first;
  obs->number = number;
  return obs;
}

dataset_var* new_dataset_var(QORPOOL* pool, char* name, void* buffer, std::int32_t length,
                             std::int16_t type, dataset_var* previous) {
  if (!pool || !name || length < 1) return nullptr;
  auto* v = static_cast<dataset_var*>(pool->allocate(pool, sizeof(dataset_var), kPoolCleared));
  if (!v) return nullptr;
  v->name = name;
  v->buffer = buffer;
  v->length = length;
  // A type outside 0 to 17 becomes 3 and is therefore handled as character.
  v->type = (type < 0 || type > 17) ? 3 : type;
  if (previous) previous->next = v;
  return v;
}

dataset_obs* get_obs_from_dataset(QORPOOL* pool, dataset* ds) {
  if (!pool || !ds || !ds->open || !ds->handle) return nullptr;
  int count = 0;
  if (xvallvr(ds->handle, &count) != 0 || count < 1) return nullptr;
  dataset_var* first = nullptr;
  dataset_var* last = nullptr;
  for (int i = 1; i <= count; ++i) {
    XVDESC d;
    char* name = nullptr;
    void* buffer = nullptr;
    dataset_var* v = nullptr;
    if (xvname(ds->handle, i, &d) == 0) {
      // The extra cleared byte terminates the name, which strlen relies on in the bindings and
      // when the name is freed.
      name = static_cast<char*>(pool->allocate(pool, d.name_length + 1u, kPoolCleared));
      buffer = pool->allocate(pool, static_cast<std::size_t>(d.length), kPoolCleared);
    }
    if (name && buffer) {
      std::memcpy(name, d.name, static_cast<std::size_t>(d.name_length));
      v = new_dataset_var(pool, name, buffer, d.length, d.type == kXoNumeric ? 1 : 2, last);
    }
    // The current name and buffer are in no list yet, so they are freed here by hand; the
    // variables already linked go through the list with their names and buffers.
    if (!v) {
      if (name) pool->free(pool, name, d.name_length + 1u, 0);
      if (buffer) pool->free(pool, buffer, static_cast<std::size_t>(d.length), 0);
      if (first) delete_dataset_var(pool, first, 1);
      return nullptr;
    }
    if (!first) first = v;
    last = v;
  }
  dataset_obs* obs = new_dataset_obs(pool, first, 1);
  if (!obs) {
    delete_dataset_var(pool, first, 1);
    return nullptr;
  }
  obs->owns = 1;
  return obs;
}

int delete_dataset(QORPOOL* pool, dataset* ds) {
  if (!pool || !ds) return 1;
  if (ds->open) (void)close_dataset(ds);  // only read, or dropped: nothing to keep
  pool->free(pool, ds, sizeof(dataset), 0);
  return 0;
}

int delete_dataset_obs(QORPOOL* pool, dataset_obs* obs) {
  if (!pool || !obs) return 1;
  if (obs->first) delete_dataset_var(pool, obs->first, obs->owns);
  pool->free(pool, obs, sizeof(dataset_obs), 0);
  return 0;
}

// Deletes var and everything after it, tail first, recursing once per variable. A predecessor's
// next pointer is not touched, so start from the head or unlink first.
int delete_dataset_var(QORPOOL* pool, dataset_var* var, int owns) {
  if (!pool || !var) return 1;
  if (var->next) delete_dataset_var(pool, var->next, owns);
  if (owns) {
    // The sizes given back are recomputed from the name and length, so neither may change after
    // allocation: a name of 3 characters returns 4 bytes.
    pool->free(pool, var->name, std::strlen(var->name) + 1, 0);
    pool->free(pool, var->buffer, static_cast<std::size_t>(var->length), 0);
  }
  pool->free(pool, var, sizeof(dataset_var), 0);
  return 0;
}

}  // namespace qor
