// Parameter matrices: their name indexes, definition with the matrix's variable, clearing,
// printing, loading the values of a run from a parameters or linear-transformation data set
// through a market data reader, and the preparation of a linear transformation.
#include "engine/parameter_matrices.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/environment_routines.h"
#include "engine/free_list.h"
#include "engine/higher_routines.h"
#include "engine/market_data_readers.h"
#include "engine/market_data_registry.h"
#include "engine/object_define.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/variables.h"
#include "engine/working_allocation.h"
#include "host/dataset.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/text.h"
#include "records/execution_block.h"
#include "support/hash_table.h"
#include "support/runtime.h"

namespace qor {
namespace {

// Keeps hashed name indexes and uses them to place data set observations into row-by-row matrices
// of doubles. A definition records only the source and the transform flag; rskpmx1 later opens a
// reader for each needed matrix and hands it to read_data or read_lintrans_data. Both resolve
// names to column numbers, bind those columns to one row buffer through MatrixRead, and copy each
// observation to its row. Names given by the definition are looked up, while other names are built
// from the data. A linear transformation whose names were not defined needs rskpmxi before its
// values can load, because that call fetches the names and marks them as given.
constexpr int kRefill = 10;
constexpr int kNameMax = 32;

// ---- Name indexes --------------------------------------------------------------------------

int text_length(const char* name, int length) {
  return length < 0 ? static_cast<int>(std::strlen(name)) : length;
}

// Expects a name already upper-cased and cut to 32 characters. The lengths are compared first, so
// memcmp reads only the stored part of an entry. An index of rows numbered without names has no
// heads and finds nothing.
RSKPIDE* look_up(const RSKPID* index, const char* upper, int length) {
  if (!index->heads || index->nbuckets <= 0) return nullptr;
  RSKPIDE* e = index->heads[rskhash(upper, length, static_cast<std::uint32_t>(index->nbuckets))];
  for (; e; e = e->chain)
    if (e->length == length && std::memcmp(e->upper, upper, static_cast<std::size_t>(length)) == 0)
      return e;
  return nullptr;
}

// Takes an entry out of its bucket when it is linked there.
void unlink(RSKPID* index, RSKPIDE* entry) {
  // The bucket is computed from the name still stored in the entry, so this must run before that
  // name is overwritten.
  if (!index->heads || entry->length == 0) return;
  // Walking the address of each link lets the bucket head and a chain field be changed in the same
  // way. An entry that lost its name to a duplicate is in no chain, and the walk then ends without
  // a change.
  RSKPIDE** at = &index->heads[rskhash(entry->upper, entry->length,
                                       static_cast<std::uint32_t>(index->nbuckets))];
  for (; *at; at = &(*at)->chain) {
    if (*at != entry) continue;
    *at = entry->chain;
    entry->chain = nullptr;
    return;
  }
}

// Null means failure only when size is above zero, so callers have to tell an empty request apart
// themselves.
void* take(RSKCON* con, std::size_t size, int working) {
  if (size == 0) return nullptr;
  if (working) return working_allocate(con, size);
  QORPOOL* pool = con->env_pool;
  return pool ? pool->allocate(pool, size, kPoolCleared) : nullptr;
}

// Returns the arrays of an index that the environment pool holds.
void release(RSKCON* con, RSKPID* index) {
  QORPOOL* pool = con->env_pool;
  // Working-pool arrays are not freed here, only forgotten. The entries are returned by capacity
  // because count may have fallen: an index made for 10 observations with 2 blank names has count
  // 8 but still holds 10 entries.
  if (!index->working && pool) {
    if (index->entries) pool->free(pool, index->entries, sizeof(RSKPIDE) * index->capacity, 0);
    if (index->heads) pool->free(pool, index->heads, sizeof(RSKPIDE*) * index->nbuckets, 0);
  }
  // This clears given too, so names that came from the definition are dropped along with those
  // read from data.
  std::memset(index, 0, sizeof *index);
}

// countd is the same count as a double; changing both here keeps them in step.
void set_count(RSKPID* index, int count) {
  index->count = count;
  index->countd = count;
}

void memory_failure(RSKCON* con, std::size_t size) {
  con->out_of_memory = 1;
  xpmlog(598, 2797, static_cast<long>(size), "parameter matrix");
}

// Working-pool doubles; null after 598/2797.
double* working_doubles(RSKCON* con, std::size_t count) {
  // A count of zero still asks for one double, so a null result can only mean that memory ran out.
  std::size_t size = sizeof(double) * (count ? count : 1);
  auto* block = static_cast<double*>(working_allocate(con, size));
  if (!block) memory_failure(con, size);
  return block;
}

void fill(double* v, std::size_t n, double value) {
  for (std::size_t i = 0; i < n; ++i) v[i] = value;
}

// ---- Reading the data ----------------------------------------------------------------------

// What one read of a matrix's data set works with.
struct MatrixRead {
  MatrixRead(RSKCON* c, RSKPMX* p, RSKMDS* m) : con(c), pmx(p), mds(m) {}
  RSKCON* con;
  RSKPMX* pmx;
  RSKMDS* mds;
  int rowcol = 0;            // the row-name column, 0 when absent
  // Element c belongs to matrix column c and to rowbuf[c]. The readers rely on it having
  // cols.count elements.
  std::vector<int> colnums;  // data set column of each matrix column, 0 when unbound
  double* rowbuf = nullptr;  // the bound values of one observation
  // select_columns binds rowname and type by address, so the MatrixRead must stay in place until
  // the last observation has been read.
  char rowname[32] = {};
  char type[32] = {};
  bool no_columns_reported = false;
  // Indexes built from the data: in the working pool for this run's values, in the environment
  // pool when they become the matrix's names (the preparation keeps them beyond the run).
  int working = 1;
};

// Valid only after the reader has opened, since it follows inputds without a check.
const RSKNAME& source_of(const MatrixRead& r) { return r.mds->inputds->name; }

int memlen(const MatrixRead& r) { return r.mds->memlen; }

void column_message(const MatrixRead& r, int number, const char* name, int length) {
  xpmlog(598, number, length, name, memlen(r), r.mds->memname, source_of(r).length,
         source_of(r).text);
}

// A character column of that name: its number, 0 when absent or not character (598/2414), or
// -1 after a host fault.
int character_column(const MatrixRead& r, const char* name, int length) {
  int number = 0;
  int rc = xvfind(r.mds->dsid, name, length, &number, 0);
  // A missing column is an ordinary answer, not a fault. Zero can stand for it because data set
  // columns are numbered from 1.
  if (rc == kXoNoSuchVariable) return 0;
  if (rc != 0) {
    xprrlog(rc);
    return -1;
  }
  XVDESC desc;
  if ((rc = xvname(r.mds->dsid, number, &desc)) != 0) {
    xprrlog(rc);
    return -1;
  }
  if (desc.type == kXoCharacter) return number;
  column_message(r, 2414, name, length);
  return 0;
}

// The source's row-name column; 1 after a host fault.
int find_row_column(MatrixRead& r) {
  const RSKIDS* ids = r.mds->inputds;
  // The name of the row-name column is a setting of the market data source. Absence is accepted
  // here, and each caller decides whether it can go on without row names.
  int c = character_column(r, ids->name_column, ids->name_column_length);
  if (c < 0) return 1;
  r.rowcol = c;
  return 0;
}

void report_no_row_column(const MatrixRead& r) {
  const RSKIDS* ids = r.mds->inputds;
  xpmlog(598, 2417, r.pmx->name.length, r.pmx->name.text, memlen(r), r.mds->memname,
         source_of(r).length, source_of(r).text, static_cast<int>(ids->name_column_length),
         ids->name_column);
}

// The data set columns of the given column names; unknown and non-numeric ones stay unbound.
void set_column_vars(MatrixRead& r) {
  RSKPID& cols = r.pmx->cols;
  // Starting all columns at 0 lets each failed lookup below simply move on. An unbound column
  // later shows missing values, or its defaults in a MEAN or STD row.
  r.colnums.assign(static_cast<std::size_t>(cols.count), 0);
  for (int c = 0; c < cols.count && cols.entries; ++c) {
    const RSKPIDE& e = cols.entries[c];
    int number = 0;
    int rc = xvfind(r.mds->dsid, e.name, e.length, &number, 0);
    if (rc == kXoNoSuchVariable) {
      xpmlog(598, 2419, static_cast<int>(e.length), e.name, r.pmx->name.length, r.pmx->name.text,
             memlen(r), r.mds->memname, source_of(r).length, source_of(r).text);
      continue;
    }
    XVDESC desc;
    // Even a host fault only leaves this one column unbound; the read itself goes on.
    if (rc != 0 || (rc = xvname(r.mds->dsid, number, &desc)) != 0) {
      xprrlog(rc);
      continue;
    }
    if (desc.type != kXoNumeric) {
      column_message(r, 2413, e.name, e.length);
      continue;
    }
    r.colnums[static_cast<std::size_t>(c)] = number;
  }
}

// The columns taken from the data: every numeric column but the row-name column. 0, or 1.
int define_column_vars(MatrixRead& r) {
  RSKPID& cols = r.pmx->cols;
  // With count at 0, each early return below leaves a matrix without columns, which
  // take_row_buffer then refuses.
  std::memset(&cols, 0, sizeof cols);
  int total = 0;
  if (int rc = xvallvr(r.mds->dsid, &total)) {
    xprrlog(rc);
    return 1;
  }
  std::vector<int> numbers;
  std::vector<XVDESC> descs;
  for (int number = 1; number <= total; ++number) {
    XVDESC desc;
    // A column that cannot be described is passed over without a message. With columns 1
    // character, 2 numeric, 3 character and 4 numeric, numbers becomes 2 and 4, which turn into
    // matrix columns 0 and 1.
    if (number == r.rowcol || xvname(r.mds->dsid, number, &desc) != 0) continue;
    if (desc.type != kXoNumeric) continue;
    numbers.push_back(number);
    descs.push_back(desc);
  }
  if (numbers.empty()) {
    xpmlog(598, 1984, r.pmx->name.length, r.pmx->name.text);
    // Keeps take_row_buffer from logging message 1984 a second time for the same matrix.
    r.no_columns_reported = true;
    return 1;
  }
  if (rskpidm(r.con, &cols, static_cast<int>(numbers.size()), r.working) != 0) {
    std::memset(&cols, 0, sizeof cols);
    return 1;
  }
  for (std::size_t c = 0; c < numbers.size(); ++c) {
    // The index was made for these positions: an entry is always stored (a name taken twice is
    // reported and kept at its first position).
    [[maybe_unused]] int stored =
        rskpida(r.con, &cols, descs[c].name, descs[c].name_length, static_cast<int>(c));
    assert(stored == 0);
  }
  r.colnums = numbers;
  return 0;
}

// The row buffer of the bound columns, filled with missing values; 1 without columns.
int take_row_buffer(MatrixRead& r) {
  int n = r.pmx->cols.count;
  if (n == 0) {
    if (!r.no_columns_reported) xpmlog(598, 1984, r.pmx->name.length, r.pmx->name.text);
    return 1;
  }
  r.rowbuf = working_doubles(r.con, static_cast<std::size_t>(n));
  if (!r.rowbuf) return 1;
  // Nothing is ever bound to the element of an unbound column, so the missing value set here
  // survives each observation and is copied into every row.
  fill(r.rowbuf, static_cast<std::size_t>(n), missing_value());
  return 0;
}

// Binds the row name, the _TYPE_ column (when typecol) and, with values set, the columns.
int select_columns(MatrixRead& r, bool values, int typecol) {
  int bound = 0;
  if (values)
    for (int c : r.colnums) bound += c > 0;
  // The selection is created for an exact number of items, so this count has to follow the same
  // conditions as the bind calls below.
  int k = bound + (r.rowcol > 0) + (typecol > 0);
  XVSEL* sel = nullptr;
  int rc = xvgeti(r.mds->dsid, k, &sel);
  if (rc != 0) {
    xprrlog(rc);
    xpmlog(598, 2415, memlen(r), r.mds->memname, source_of(r).length, source_of(r).text);
    return 1;
  }
  // next_row fetches through this pointer, so without it the bound buffers would never be filled.
  r.mds->vsel = sel;
  auto bind = [&](int column, void* dest, int length) {
    if (xvgetd(sel, column, 0, dest, length) == 0) return true;
    XVDESC desc;
    if (xvname(r.mds->dsid, column, &desc) == 0)
      column_message(r, 2416, desc.name, desc.name_length);
    return false;
  };
  if (r.rowcol > 0 && !bind(r.rowcol, r.rowname, sizeof r.rowname)) return 1;
  if (typecol > 0 && !bind(typecol, r.type, sizeof r.type)) return 1;
  if (values)
    for (std::size_t c = 0; c < r.colnums.size(); ++c)
      if (r.colnums[c] > 0 && !bind(r.colnums[c], &r.rowbuf[c], 8)) return 1;
  (void)xvsele(r.mds->dsid);  // the handle has just been read: it is open
  xvgete(sel);
  return 0;
}

// The number of observations, read through and rewound; -1 after a fault.
long count_observations(const MatrixRead& r) {
  long count = 0;
  for (;;) {
    int rc = xoget(r.mds->dsid);
    if (rc == kXoEndOfData) break;
    if (rc != 0) {
      xprrlog(rc);
      xebug("rskpmx0: read_data: i/o error.");
      return -1;
    }
    ++count;
  }
  // The counting pass ends at the end of the data. Without the rewind the next xoget would not
  // start from the first observation, and the rows would be lost.
  if (int rc = xopnt(r.mds->dsid, kXoPointRewind, nullptr)) {
    xprrlog(rc);
    xpmlog(598, 9751, memlen(r), r.mds->memname, source_of(r).length, source_of(r).text);
    return -1;
  }
  return count;
}

// Lays out the run's working block of a matrix: one double per column, the row flags, the
// values and extra vectors of cols.count doubles. 1 after 598/2797.
int take_block(MatrixRead& r, int extra) {
  RSKPMX* pmx = r.pmx;
  std::size_t rows = static_cast<std::size_t>(pmx->rows.count);
  std::size_t cols = static_cast<std::size_t>(pmx->cols.count);
  // With 3 rows, 2 columns and extra 2 this gives (3 + 2) * 2 + 3 + 2 = 15 doubles: 0-1 per
  // column, 2-4 row flags, 5-10 values, 11-12 MEAN and 13-14 STD.
  std::size_t total = (rows + extra) * cols + rows + cols;
  pmx->block = working_doubles(r.con, total);
  if (!pmx->block) return 1;
  pmx->rowflags = pmx->block + cols;
  pmx->values = pmx->rowflags + rows;
  // Rows and cells that the data never fills therefore read as missing. The leading doubles, one
  // per column, are not set here.
  fill(pmx->values, (rows + extra) * cols, missing_value());
  fill(pmx->rowflags, rows, 0.0);
  return 0;
}

// Reads the next observation into the bound buffers: 0, 1 at the end, -1 after a fault.
int next_row(MatrixRead& r, const char* fault) {
  // Blanking both fields first keeps text of the previous observation from being taken for part of
  // this one.
  std::memset(r.rowname, ' ', sizeof r.rowname);
  std::memset(r.type, ' ', sizeof r.type);
  int rc = xoget(r.mds->dsid);
  if (rc == kXoEndOfData) return 1;
  if (rc != 0) {
    xprrlog(rc);
    xebug("%s", fault);
    return -1;
  }
  if (r.mds->vsel) (void)xyvget(r.mds->vsel, 0);  // a made selection cannot fail
  return 0;
}

// Copies unbound columns as well, so the target must have room for a full matrix row.
void copy_row(const MatrixRead& r, double* to) {
  std::memcpy(to, r.rowbuf, sizeof(double) * r.colnums.size());
}

// The field is blank-padded and not terminated, so the scan is limited to the 32 characters of the
// buffer.
int stripped(const char* field) { return wzstrip(field, kNameMax); }

// The rows of a parameters data set (or only the names of rows and columns).
int read_data(RSKCON* con, RSKPMX* pmx, RSKMDS* mds, bool names_only) {
  MatrixRead r(con, pmx, mds);
  // With names_only set, the new indexes go to the environment pool, because rskpmxi keeps them as
  // the matrix's names after the run.
  r.working = names_only ? 0 : 1;
  if (find_row_column(r)) return 1;
  if (pmx->transform && !r.rowcol) {
    report_no_row_column(r);
    return 1;
  }
  int result = 0;
  // A failure to define columns is remembered rather than returned at once. A names-only read
  // still goes on to collect the row names, while a read of values stops in take_row_buffer
  // because there are no columns.
  if (pmx->cols.given)
    set_column_vars(r);
  else if (define_column_vars(r))
    result = 1;
  if (!names_only && take_row_buffer(r)) return 1;
  if (select_columns(r, !names_only, 0)) return 1;
  RSKPID& rows = pmx->rows;
  if (rows.given && !r.rowcol) {
    const RSKIDS* ids = mds->inputds;
    xpmlog(598, 1985, pmx->name.length, pmx->name.text, static_cast<int>(ids->name_column_length),
           ids->name_column, ids->name.length, ids->name.text);
    return result;
  }
  if (!rows.given) {
    // The row index and the value block need their size before the first row is stored, hence a
    // separate pass over the data.
    long count = count_observations(r);
    if (count < 0) return 1;
    std::memset(&rows, 0, sizeof rows);
    if (r.rowcol) {
      if (rskpidm(con, &rows, static_cast<int>(count), r.working) != 0) return 1;
    } else {
      // Without a row-name column the rows only have numbers: count is set, but entries and heads
      // stay null.
      set_count(&rows, static_cast<int>(count));
    }
  }
  // Must come after rows.count is known, since the block is sized from it.
  if (!names_only && take_block(r, 0)) return 1;
  std::size_t ncols = static_cast<std::size_t>(pmx->cols.count);
  int next = 0;
  for (;;) {
    int rc = next_row(r, "rskpmx0: read_data: i/o error.");
    if (rc > 0) break;
    if (rc < 0) return 1;
    int row = 0;
    if (rows.given) {
      RSKPIDE* e = rskpid(con, &rows, r.rowname, stripped(r.rowname));
      // Observations whose name is not among the given rows are ignored. If a name occurs twice in
      // the data, the later observation overwrites the earlier one.
      if (!e) continue;
      row = e->position;
      if (!names_only) pmx->rowflags[row] = 1.0;
    } else if (r.rowcol) {
      int length = stripped(r.rowname);
      if (length == 0) {
        // A blank name takes no position. With 5 observations and the third one blank, count falls
        // from 5 to 4 and the named rows get positions 0 to 3 without a gap. The value block keeps
        // its larger size, which leaves unused room after the last row.
        set_count(&rows, rows.count - 1);
        continue;
      }
      row = next++;
      // Named rows are fewer than the observations the index was made for.
      [[maybe_unused]] int stored = rskpida(con, &rows, r.rowname, length, row);
      assert(stored == 0);
    } else {
      // The block holds only as many rows as were counted, so reading stops there even if more
      // observations arrive.
      if (next >= rows.count) break;
      row = next++;
    }
    if (!names_only) copy_row(r, pmx->values + static_cast<std::size_t>(row) * ncols);
  }
  if (rows.given && !names_only && rows.entries)
    for (int i = 0; i < rows.count; ++i) {
      // A given row that no observation matched is reported and keeps its missing values, but this
      // does not fail the load.
      if (pmx->rowflags[i] > 0) continue;
      const RSKPIDE& e = rows.entries[i];
      xpmlog(598, 2409, static_cast<int>(e.length), e.name, pmx->name.length, pmx->name.text,
             static_cast<int>(mds->memlen), mds->memname, mds->inputds->name.length,
             mds->inputds->name.text);
    }
  return result;
}

// The matrix rows, MEAN and STD of a linear transformation's data set.
int read_lintrans_data(RSKCON* con, RSKPMX* pmx, RSKMDS* mds) {
  MatrixRead r(con, pmx, mds);
  if (find_row_column(r)) return 1;
  if (!r.rowcol) {
    report_no_row_column(r);
    return 1;
  }
  // The rows are found by name and the columns bound by name, so both indexes must exist already,
  // either from the definition or from rskpmxi.
  if (!pmx->rows.given || !pmx->cols.given) {
    xpmlog(598, 1986, pmx->name.length, pmx->name.text);
    return 1;
  }
  set_column_vars(r);
  if (take_row_buffer(r)) return 1;
  // The column is optional. Without it, each observation is treated as a matrix row and MEAN and
  // STD keep their defaults.
  int typecol = character_column(r, "_TYPE_", 6);
  if (typecol < 0) return 1;
  if (select_columns(r, true, typecol)) return 1;
  if (take_block(r, 2)) return 1;
  std::size_t ncols = static_cast<std::size_t>(pmx->cols.count);
  // The two vectors lie directly behind the last matrix row, in the room that take_block added for
  // extra 2.
  double* mean = pmx->values + static_cast<std::size_t>(pmx->rows.count) * ncols;
  double* std_vector = mean + ncols;
  // Replaces the missing values from take_block, so a column without a MEAN or STD in the data
  // gets 0 and 1.
  fill(mean, ncols, 0.0);
  fill(std_vector, ncols, 1.0);
  for (;;) {
    int rc = next_row(r, "rskpmx0: read_lintrans_data: i/o error.");
    if (rc > 0) break;
    if (rc < 0) return 1;
    double* to = nullptr;
    // The comparisons are case-sensitive and look only at the start of the field, so trailing
    // blanks do not matter. For MEAN and STD the row name is not used, and observations of other
    // types are skipped.
    if (typecol && std::memcmp(r.type, "MEAN", 4) == 0) {
      to = mean;
    } else if (typecol && std::memcmp(r.type, "STD", 3) == 0) {
      to = std_vector;
    } else if (!typecol || std::memcmp(r.type, "PATTERN", 7) == 0) {
      RSKPIDE* e = rskpid(con, &pmx->rows, r.rowname, stripped(r.rowname));
      if (e) to = pmx->values + static_cast<std::size_t>(e->position) * ncols;
    }
    if (!to) continue;
    // Columns the data set does not have keep their defaults.
    for (std::size_t c = 0; c < ncols; ++c)
      if (r.colnums[c] > 0) to[c] = r.rowbuf[c];
  }
  return 0;
}

// Opens the reader of a matrix's source: 0, or 1 after 598/1982 or 598/1983.
int open_matrix_reader(RSKCON* con, RSKPMX* pmx, RSKMDS* mds) {
  // The source name is wrapped in a one-element list because the reader takes its sources as a
  // list.
  NameListNode node{};
  rskname(con, &node.name, pmx->inputds.text, pmx->inputds.length);
  int rc = rskmdso(con, mds, pmx->transform ? kOpenLinTrans : kOpenParameters, nullptr, &node,
                   nullptr, nullptr);
  if (rc == 0) return 0;
  if (rc == 2 || !mds->inputds)
    xpmlog(598, 1982, pmx->name.length, pmx->name.text);
  else
    xpmlog(598, 1983, pmx->inputds.length, pmx->inputds.text, pmx->name.length, pmx->name.text);
  // A failed open is cleaned up here, so callers close the reader only after a return of 0.
  rskmdsc(con, mds);
  return 1;
}

// Once opened, the reader is closed whether or not the read succeeds.
int load_parameter(RSKCON* con, RSKPMX* pmx) {
  RSKMDS mds;
  if (open_matrix_reader(con, pmx, &mds)) return 1;
  int rc = pmx->transform ? read_lintrans_data(con, pmx, &mds) : read_data(con, pmx, &mds, false);
  rskmdsc(con, &mds);
  return rc;
}

// The run's variables of the names of an index; 1 when one is not a variable of the run.
int check_risk_factors(RSKCON* con, const RSKPMX* pmx, const RSKPID& index, VariableListNode** vars,
                       int message) {
  int failed = 0;
  // The loop goes on after an unknown name, so one call reports all of them. vars must have room
  // for index.count pointers.
  for (int i = 0; i < index.count; ++i) {
    // Rows that are only numbered have a count but no names, and so cannot be matched to
    // variables.
    if (!index.entries) return 1;
    const RSKPIDE& e = index.entries[i];
    // The stored name need not be terminated when it fills all 32 characters, so its length is
    // passed with it.
    NameHead name{0, static_cast<std::uint16_t>(e.length), const_cast<char*>(e.name)};
    vars[i] = rskvf(con, &name);
    if (vars[i]) continue;
    xpmlog(598, message, static_cast<int>(e.length), e.name, pmx->name.length, pmx->name.text);
    failed = 1;
  }
  return failed;
}

VariableListNode** take_variable_entries(RSKCON* con, int count, bool* failed) {
  // Null is also the normal answer for an empty index; only failed tells the two cases apart. The
  // flag is never reset here, so several calls can share it.
  if (count <= 0) return nullptr;
  std::size_t size = sizeof(VariableListNode*) * count;
  auto* vars = static_cast<VariableListNode**>(working_allocate(con, size));
  if (!vars) {
    memory_failure(con, size);
    *failed = true;
  }
  return vars;
}

// var->used counts only when pricing is set; the other two conditions hold in either kind of run.
bool needed(const RSKPMX* pmx, const RSKVAR* var, int pricing) {
  return has_attr(var, kAttrUsed) || pmx->prepared || (pricing && var->used);
}

}  // namespace

RSKPIDE* rskpid(RSKCON*, RSKPID* index, const char* name, int length) {
  int n = text_length(name, length);
  // Cuts the name just as rskpida does when storing, so a 35-character name still finds the entry
  // kept under its first 32 characters.
  if (n > kNameMax) n = kNameMax;
  char upper[kNameMax];
  std::memcpy(upper, name, static_cast<std::size_t>(n));
  wzstrup(upper, n);
  return look_up(index, upper, n);
}

int rskpida(RSKCON*, RSKPID* index, const char* name, int length, int position) {
  // The index must have been made by rskpidm with a count above position. A violation returns 1
  // without a message.
  if (!index->entries || position < 0 || position >= index->count) return 1;
  int n = text_length(name, length);
  if (n > kNameMax) {
    xpmlog(598, 1980, n, n, name);
    n = kNameMax;
  }
  RSKPIDE* entry = &index->entries[position];
  // The position may already hold a name, which has to leave its old bucket before the new text
  // replaces the one it was hashed by.
  unlink(index, entry);
  std::memcpy(entry->name, name, static_cast<std::size_t>(n));
  std::memcpy(entry->upper, name, static_cast<std::size_t>(n));
  wzstrup(entry->upper, n);
  entry->length = static_cast<std::int16_t>(n);
  entry->position = position;
  RSKPIDE* existing = look_up(index, entry->upper, n);
  if (existing && existing != entry) {
    // The entry keeps its name but is not linked, so a lookup leads to the first holder. With
    // "Usd" at position 0 and "USD" stored at 3, the message shows 1 and 4, and both spellings
    // find position 0. This still counts as success.
    xpmlog(598, 1981, existing->position + 1, position + 1, n, entry->name);
    return 0;
  }
  if (!existing && index->heads) {
    RSKPIDE** head =
        &index->heads[rskhash(entry->upper, n, static_cast<std::uint32_t>(index->nbuckets))];
    entry->chain = *head;
    *head = entry;
  }
  return 0;
}

int rskpidm(RSKCON* con, RSKPID* index, int count, int working) {
  if (count < 0) count = 0;
  // Asks for about one bucket per 10 names, or per 20 above 10000: 500 names request 50 buckets
  // and 20000 request 1000.
  int buckets = zhashsz(count > 10000 ? count / 20 : count / 10);
  std::size_t entry_size = sizeof(RSKPIDE) * static_cast<std::size_t>(count);
  std::size_t head_size = sizeof(RSKPIDE*) * static_cast<std::size_t>(buckets);
  auto* heads = static_cast<RSKPIDE**>(take(con, head_size, working));
  // An empty index gets no entries but still has heads, so null entries are a failure only when
  // count is above zero.
  auto* entries = count ? static_cast<RSKPIDE*>(take(con, entry_size, working)) : nullptr;
  if (!heads || (count && !entries)) {
    QORPOOL* pool = con->env_pool;
    // Either allocation may have succeeded alone. Only environment-pool memory is handed back; a
    // working block stays with its pool.
    if (!working && pool && heads) pool->free(pool, heads, head_size, 0);
    if (!working && pool && entries) pool->free(pool, entries, entry_size, 0);
    memory_failure(con, entry_size + head_size);
    return 1;
  }
  // The index is changed only after both allocations succeeded, so a failure leaves it as it was.
  // The given flag is not touched and remains up to the caller.
  index->heads = heads;
  index->nbuckets = buckets;
  index->entries = entries;
  index->allocated = 1;
  index->working = working ? 1 : 0;
  index->capacity = count;
  set_count(index, count);
  return 0;
}

RSKOBJF* rskpmx(RSKCON* con, const NameHead* name) {
  return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, kCatParameterMatrices), name));
}

int rskpmxd(RSKCON* con, RSKOBJF** out, const NameHead* name, const NameHead* description,
            const NameHead* source, int transform, RSKOBJF* existing) {
  *out = nullptr;
  RSKVAR* var = rskvar(con, name);
  // Matrices share their names with the run's variables, so a name already held by a variable of
  // another kind is refused before anything is created.
  if (var && var->kind != kKindParameterMatrix) {
    CodeText has = kind_label(con, var->kind), wanted = kind_label(con, kKindParameterMatrix);
    xpmlog(598, 1175, static_cast<int>(name->length), name->text, has.length, has.text,
           wanted.length, wanted.text);
    return 1;
  }
  if (!var) {
    var = new_variable(con, name);
    if (!var) return 1;
    var->kind = kKindParameterMatrix;
    var->data_type = kTypeParameter;
    var->env = con->environment;
    var->origin = kOriginCurrent;
  }
  RSKOBJF* entry = nullptr;
  // Wraps rskpmxc to drop its int result, and the plus sign turns the lambda into a plain function
  // pointer for define_object.
  auto clear = +[](RSKCON* c, RSKPMX* m) { rskpmxc(c, m); };
  if (define_object<RSKPMX>(con, &entry, name, description, existing, kObjParameterMatrix,
                            &con->free->parameter_matrices, kRefill, clear) != 0)
    return 1;
  auto* pmx = static_cast<RSKPMX*>(entry->record);
  bool has_source = source && source->text && source->length;
  rskname(con, &pmx->inputds, has_source ? source->text : "", has_source ? source->length : 0);
  // An unknown source is only reported and the definition still succeeds. While definitions are
  // being loaded the check is left out.
  if (!con->loading && has_source && !rskids(con, source))
    xpmlog(598, 2418, source->length, source->text, pmx->name.length, pmx->name.text);
  pmx->transform = transform ? 1 : 0;
  // The variable points straight at the matrix record, which is how an expression's variable leads
  // to its values.
  var->value = pmx;
  *out = entry;
  return 0;
}

int rskpmxc(RSKCON* con, RSKPMX* matrix) {
  release(con, &matrix->rows);
  release(con, &matrix->cols);
  // These arrays all come from the working pool, so the pointers are dropped without freeing. The
  // name, source and transform flag stay, and the matrix can be loaded again.
  matrix->values = matrix->block = matrix->rowflags = nullptr;
  matrix->rowvars = matrix->colvars = nullptr;
  matrix->prepared = 0;
  return 0;
}

void rskpmxf(RSKCON* con, RSKPMX* matrix) {
  // Environment-pool arrays must be returned first, since the free list takes back only the record
  // itself.
  rskpmxc(con, matrix);
  give_free_record(&con->free->parameter_matrices, matrix);
}

void rskpmxp(RSKCON*, RSKPMX* matrix) {
  xpmout(598, 2270, matrix->name.length, matrix->name.text, matrix->inputds.length,
         matrix->inputds.text);
  if (matrix->transform) xpmout(598, 2274);
  const RSKPID* indexes[2] = {&matrix->rows, &matrix->cols};
  for (int k = 0; k < 2; ++k) {
    const RSKPID& index = *indexes[k];
    // Only given names are printed. Names that rskpmxi took from the data count as given from then
    // on.
    if (!index.given) continue;
    xpmout(598, k == 0 ? 2271 : 2272);
    for (int i = 0; i < index.count && index.entries; ++i)
      xpmout(598, 2273, i + 1, static_cast<int>(index.entries[i].length), index.entries[i].name);
  }
}

int rskpmx0(RSKCON* con) {
  int result = 0;
  // Goes through the whole table even after a failure, so each matrix gets its delivery attempt.
  for (RSKSYM* s = catalogue_table(con, kCatParameterMatrices)->head; s; s = s->list)
    if (!higher.rssofiq(con, static_cast<RSKOBJF*>(s->value), 0)) result = 1;
  return result;
}

int rskpmx1(RSKCON* con, int pricing) {
  int result = 0;
  for (RSKSYM* s = catalogue_table(con, kCatParameterMatrices)->head; s; s = s->list) {
    auto* entry = static_cast<RSKOBJF*>(s->value);
    auto* pmx = static_cast<RSKPMX*>(higher.rssofiq(con, entry, 0));
    // A matrix that is not delivered is skipped here without failing the call; rskpmx0 is the one
    // that returns 1 for it.
    if (!pmx) continue;
    RSKVAR* var = rskvar(con, &pmx->name);
    if (!var || !needed(pmx, var, pricing)) continue;
    // Read access is checked only for matrices this run needs. A refusal fails the call, but the
    // remaining matrices are still loaded.
    if (!higher.rsssec(con, &entry->properties.security, kAccessRead, entry->env, pmx->name.text,
                pmx->name.length, kObjParameterMatrix, 2)) {
      char kind[48] = "parameter matrix";
      xpmlog(598, 3804, "read", static_cast<int>(std::strlen(kind)), kind, pmx->name.length,
             pmx->name.text);
      result = 1;
    } else if (load_parameter(con, pmx) != 0) {
      result = 1;
    }
  }
  return result;
}

int rskpmxi(RSKCON* con, RSKPMX* matrix) {
  if (!matrix->rows.given || !matrix->cols.given) {
    RSKMDS mds;
    int rc = open_matrix_reader(con, matrix, &mds);
    if (rc == 0) {
      // If only one side was given, read_data keeps it and builds just the other from the data.
      rc = read_data(con, matrix, &mds, true);
      rskmdsc(con, &mds);
    }
    if (rc != 0) {
      xpmlog(598, 1986, matrix->name.length, matrix->name.text);
      return 1;
    }
    // From here on, loading looks rows and columns up by these names instead of rebuilding them,
    // and read_lintrans_data accepts the matrix.
    matrix->rows.given = matrix->cols.given = 1;
  }
  bool failed = false;
  matrix->rowvars = take_variable_entries(con, matrix->rows.count, &failed);
  matrix->colvars = take_variable_entries(con, matrix->cols.count, &failed);
  if (failed) return 1;
  // Each check gives 0 or 1, so the result is 0 to 2; a matrix with unknown names on both sides
  // returns 2.
  return check_risk_factors(con, matrix, matrix->rows, matrix->rowvars, 1988) +
         check_risk_factors(con, matrix, matrix->cols, matrix->colvars, 1987);
}

}  // namespace qor
