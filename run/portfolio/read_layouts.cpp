// The Sparse, Cash_Flow and Quadratic layouts of READ (see read_layouts.h). Rows of one
// instrument follow each other: a change of identifier finishes the pending instrument.
#include "run/portfolio/read_layouts.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "engine/code_tables.h"
#include "engine/currencies.h"
#include "engine/data_sources.h"
#include "engine/instrument_types.h"
#include "engine/rskcon.h"
#include "engine/variables.h"
#include "host/log.h"
#include "host/missing.h"
#include "records/execution_block.h"
#include "run/portfolio/portfolio_access.h"
#include "run/portfolio/read_statement.h"
#include "working/working_memory.h"

namespace qor {
namespace {

// Turns runs of consecutive rows into single instruments for three layouts. A reader binds the
// columns it needs to variables, then loops over the rows: the identifier and type are read
// straight from the data set, while the other values reach the bound variables when fetch_row is
// called. Values gather in storage shared by successive instruments (the type's variables, the
// cash-flow block or the quadratic block), so the pending instrument goes to write_transaction
// before the next one touches that storage. A change of identifier triggers that write, and the
// code after the loop does the same for the last instrument.
RSKVAR* sys(RSKCON* con, SystemVariable slot) { return con->system_vars[slot]; }

const RSKNAME& source_name(const ReadSource* s) { return s->source->name; }

// A character variable's current text, stripped and upper-cased when asked.
std::string var_text(const RSKVAR* v, bool upper) {
  // An unset variable gives an empty string, which the callers then treat like a blank cell: an
  // unknown name, kind or currency.
  if (!v || !v->value || v->value_length <= 0) return {};
  const auto* text = static_cast<const char*>(v->value);
  // The storage is a fixed-width padded field, so the length comes from text_length, which drops
  // trailing blanks and zero bytes. Leading blanks stay.
  std::string out(text, static_cast<std::size_t>(text_length(text, v->value_length)));
  if (upper)
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

int length_of(const std::string& s) { return static_cast<int>(s.size()); }

// Binds the columns a layout reads: the mapping, then the lists in order; every required
// variable must be bound. 0, or the largest code.
int bind_columns(RSKCON* con, ReadSource* s, int count, std::initializer_list<VariableListNode*> lists,
                 std::initializer_list<SystemVariable> required) {
  // The selection made here is what get_var adds columns to, so it has to exist before the mapping
  // and lookups run; finish_binding completes it at the end.
  if (start_binding(s, count) != 0) return 1;
  // No type is passed because rows of several types may share the source, so mapped variables are
  // not checked against one type's members.
  int rc = map_variable_names(con, s, nullptr);
  if (rc != 0) return rc;
  // lookup_variables skips a variable that is already found, so a column named by the mapping wins
  // over one with the variable's own name. A variable without a column is not an error here; the
  // required list below decides that.
  for (VariableListNode* list : lists) lookup_variables(con, s, list);
  // The loop does not stop at the first failure, so one run reports the missing required columns
  // together.
  for (SystemVariable slot : required) rc = std::max(rc, check_var(s, sys(con, slot)));
  if (rc != 0) return rc;
  return finish_binding(s);
}

// The instrument in hand while its rows are read.
struct Pending {
  ReadText id{};
  // Tells "no row read yet" from an instrument whose identifier is blank, since both have an id of
  // length 0.
  bool started = false;
  RSKCLS* type = nullptr;
  // Set by the Sparse and Cash_Flow readers once the type is known and fits the layout. Rows of an
  // instrument that is not accepted are passed over. The Quadratic reader uses
  // QuadInstrument::phase instead.
  bool accepted = false;
};

// A row's identifier: 0 the same instrument, 1 a new one (pending->id takes it), -1 unreadable.
int take_identifier(RSKCON* con, ReadSource* s, Pending* p) {
  ReadText id;
  // Returning before *p is touched lets later rows with the old identifier carry on the same
  // instrument.
  if (read_id_value(con, s, &id) != 0) return -1;
  if (p->started && same_id(id, p->id)) return 0;
  p->id = id;
  p->started = true;
  // The new instrument starts without a type and unaccepted, so if its type cannot be read its
  // remaining rows are skipped and it is not written.
  p->type = nullptr;
  p->accepted = false;
  return 1;
}

// The next row and its identifier: 2 at the end of the data, -1 an unreadable identifier (the
// instrument in hand stays), 0 a row of the instrument in hand, 1 the first row of a new one
// (*before keeps the instrument it finishes).
int next_identified_row(RSKCON* con, ReadSource* s, Pending* p, Pending* before) {
  check_message_limit(s);
  // next_row gives the same answer for the end of the data and for a read error, which it has
  // logged; both end the caller's loop.
  if (next_row(s) != 0) return 2;
  *before = *p;
  // The copy above must come first, because take_identifier overwrites *p when the identifier
  // changes.
  return take_identifier(con, s, p);
}

// ---- Sparse ----

// The Sparse columns: the six system variables that carry one value a row.
constexpr SystemVariable kSparseColumns[] = {kSysInstType, kSysInstID, kSysType,
                                             kSysName,     kSysNValue, kSysCValue};

// Stores one Sparse row's value in its variable; 0 or 1 after a counted message.
int store_sparse_value(RSKCON* con, ReadSource* s, const Pending& p) {
  RSKCLS* type = p.type;
  std::string name = var_text(sys(con, kSysName), false);
  // The head points into name, so name must outlive it. Names are looked up by at most their first
  // 32 characters.
  NameHead head{0, static_cast<std::uint16_t>(std::min<std::size_t>(name.size(), 32)), name.data()};
  // The lookup is made for the instrument's type. A blank name skips it and is reported like an
  // unknown one.
  RSKVAR* v = head.length ? rskvc(con, type, &head) : nullptr;
  if (!v) {
    if (counted_message(s))
      xpmlog(598, 1842, length_of(name), name.data(), source_name(s).length, source_name(s).text,
             p.id.length, p.id.text, type->name.length, type->name.text);
    return 1;
  }
  std::string kind_text = var_text(sys(con, kSysType), true);
  // The codes 1 and 2 are those of type_class, which lets the check further down compare the two
  // directly.
  int kind = kind_text == "NUM" ? 1 : kind_text == "CHAR" ? 2 : 0;
  if (kind == 0) {
    if (counted_message(s))
      xpmlog(598, 1843, length_of(kind_text), kind_text.data(), length_of(name), name.data(),
             source_name(s).length, source_name(s).text, p.id.length, p.id.text);
    return 1;
  }
  const char* label = "";
  int label_length = rskcsdt(con, v->data_type, &label);
  if (!label) label_length = 0;
  auto wrong_kind = [&](const char* given) {
    if (counted_message(s))
      xpmlog(598, 1844, length_of(name), name.data(), source_name(s).length, source_name(s).text,
             p.id.length, p.id.text, given, length_of(name), name.data(), label_length,
             label ? label : "");
    return 1;
  };
  double number = var_number(sys(con, kSysNValue));
  if (v->data_type == kTypeArray) {
    if (kind != 1) return wrong_kind("character");
    // The element count is kept in the first slot, the elements after it.
    auto* slots = static_cast<double*>(v->value);
    int dimension = v->dimension > 0 ? static_cast<int>(v->dimension) : 0;
    // Room for elements in the storage: its 8-byte slots less the one holding the count. With a
    // storage_size of 88 there are 11 slots, so 10 elements; without a size the dimension is the
    // limit.
    int room = v->storage_size > 0 ? v->storage_size / 8 - 1 : dimension;
    // A missing count means nothing has been stored yet, so filling starts at the first element.
    double count = slots && !is_missing(slots[0]) ? slots[0] : 0;
    // Refuses the row before anything is written. With dimension 3, counts 0, 1 and 2 pass and a
    // fourth value is reported.
    if (!slots || count >= dimension || count >= room) {
      if (counted_message(s))
        xpmlog(598, 1865, dimension, v->name.length, v->name.text, type->name.length,
               type->name.text, p.id.length, p.id.text, source_name(s).length,
               source_name(s).text, dimension, v->name.length, v->name.text);
      return 1;
    }
    slots[0] = count + 1;
    // With a count of 2, slot 0 becomes 3 and the value goes into slot 3. Elements therefore keep
    // the order of their rows.
    slots[static_cast<int>(count) + 1] = number;
    return 0;
  }
  if (kind != v->type_class) return wrong_kind(kind == 1 ? "numeric" : "character");
  if (kind == 1) {
    set_var_number(v, number);
  } else {
    // The case of the text is kept here, unlike that of the kind. set_var_text pads it with blanks
    // or cuts it to the variable's length.
    std::string text = var_text(sys(con, kSysCValue), false);
    set_var_text(v, text.data(), length_of(text));
  }
  return 0;
}

}  // namespace

int read_sparse_dataset(ReadRun* run, ReadSource* s) {
  RSKCON* con = run->con;
  // Marking the variables as found makes the mapping and the lookups pass them by, so the six
  // columns cleared below are the ones that get bound. read_pos clears these marks again before
  // the next source.
  for (RSKVAR* v = con->variables_head; v; v = v->next) v->found = 1;
  for (SystemVariable slot : kSparseColumns)
    if (RSKVAR* v = sys(con, slot)) v->found = 0;
  int rc = bind_columns(con, s, 6, {con->lists.system.head, con->lists.instruments.head},
                        {kSysInstType, kSysInstID, kSysType, kSysName, kSysNValue, kSysCValue});
  if (rc != 0) return rc;

  int result = 0;
  Pending p;
  Pending before;
  for (;;) {
    int fresh = next_identified_row(con, s, &p, &before);
    if (fresh == 2) break;
    if (fresh < 0) continue;
    if (fresh == 1) {
      // The finished instrument's values still sit in its type's variables, so it is written
      // before rsktrai and the new rows change them.
      if (before.accepted)
        result = std::max(result, write_transaction(run, s, before.type, &before.id));
      ReadText type_text;
      RSKCLS* type = nullptr;
      if (read_insttype_value(con, s, &type_text, &p.id, &type) != 0) {
        result = std::max(result, 1);
        continue;
      }
      // Types that need another layout are reported once per run, and their rows are skipped
      // without raising the result.
      if (type->cash_flows || type->quadratic) {
        report_layout(run, type, type->cash_flows ? 1 : 2);
        continue;
      }
      p.type = type;
      p.accepted = true;
      rsktrai(con, type);
    }
    if (!p.accepted) continue;
    // Fetched after the acceptance test, since the identifier and type did not need it and skipped
    // rows have no use for the values.
    fetch_row(s);
    // A row that cannot be stored raises the result but does not drop the instrument; its other
    // rows are still read.
    if (store_sparse_value(con, s, p) != 0) result = std::max(result, 1);
  }
  // No change of identifier follows the last instrument, so it is written here. With no rows at
  // all, accepted is still false.
  if (p.accepted) result = std::max(result, write_transaction(run, s, p.type, &p.id));
  return result;
}

// ---- Cash_Flow ----

int grown_flow_capacity(int capacity) {
  // Doubles small capacities and adds 1024 to larger ones: 0 gives 1, 100 gives 200, 5000 gives
  // 6024.
  return capacity + std::max(1, std::min(capacity, 1024));
}

namespace {

// Rows of the pending instrument left out for a missing value. A row lacking both counts as a
// missing date, because the date is tested first.
struct FlowCounts {
  int missing_dates = 0;
  int missing_amounts = 0;
};

// The number of flows is kept in the first four bytes of the flow storage itself; without storage
// it reads as 0.
std::int32_t flow_count(const RSKEXEC* x) {
  std::int32_t n = 0;
  if (x->cf_copies[0]) std::memcpy(&n, x->cf_copies[0], 4);
  return n;
}
void set_flow_count(RSKEXEC* x, std::int32_t n) {
  if (x->cf_copies[0]) std::memcpy(x->cf_copies[0], &n, 4);
}

// Writes the pending instrument when it has a flow; its missing dates and amounts are reported.
int finish_flows(ReadRun* run, ReadSource* s, const Pending& p, const FlowCounts& c) {
  RSKCLS* type = p.type;
  if ((c.missing_dates || c.missing_amounts) && counted_message(s))
    xpmlog(598, 1873, type->name.length, type->name.text, p.id.length, p.id.text,
           source_name(s).length, source_name(s).text, c.missing_dates, c.missing_amounts);
  // The count still belongs to the pending instrument, so this has to run before set_flow_count
  // clears it for the next one.
  if (flow_count(run->con->exec) >= 1) return write_transaction(run, s, type, &p.id);
  if (counted_message(s))
    xpmlog(598, 1874, type->name.length, type->name.text, p.id.length, p.id.text,
           source_name(s).length, source_name(s).text);
  return 0;
}

}  // namespace

int read_cashflows_dataset(ReadRun* run, ReadSource* s) {
  RSKCON* con = run->con;
  RSKEXEC* x = con->exec;
  int rc = bind_columns(con, s, con->lists.instruments.count + con->lists.system.count,
                        {con->lists.system.head, con->lists.instruments.head},
                        {kSysInstType, kSysInstID, kSysCFCur, kSysCFDate, kSysCFAmount});
  if (rc != 0) return rc;
  // The flows are gathered in the execution block, so nothing can be read without one.
  if (!x) return 1;

  int result = 0;
  Pending p;
  FlowCounts counts;
  Pending before;
  for (;;) {
    int fresh = next_identified_row(con, s, &p, &before);
    if (fresh == 2) break;
    if (fresh < 0) {
      result = std::max(result, 1);
      continue;
    }
    if (fresh == 1) {
      if (before.accepted) result = std::max(result, finish_flows(run, s, before, counts));
      // Cleared after finish_flows has reported the previous instrument's counts, and also when
      // the new one turns out to be refused.
      counts = FlowCounts{};
      ReadText type_text;
      RSKCLS* type = nullptr;
      if (read_insttype_value(con, s, &type_text, &p.id, &type) != 0) {
        result = std::max(result, 1);
        continue;
      }
      if (!type->cash_flows) {
        if (counted_message(s))
          xpmlog(598, 1870, type->name.length, type->name.text, p.id.length, p.id.text,
                 source_name(s).length, source_name(s).text, type->name.length, type->name.text);
        continue;
      }
      p.type = type;
      p.accepted = true;
      rsktrai(con, type);
      // The storage is reused between instruments. Setting the count to 0 makes the new flows
      // overwrite the old from the first slot.
      set_flow_count(x, 0);
    }
    if (!p.accepted) continue;
    std::int32_t count = flow_count(x);
    // Slot number count must lie below cf_count before it is written. With 4 slots and 4 flows the
    // storage is asked to grow to 8; if that fails the read stops and the pending instrument is
    // not written.
    if (count >= x->cf_count) {
      if (rskmecf(con, sys(con, kSysCashFlows), grown_flow_capacity(x->cf_count), 2) != 0)
        return std::max(result, 1);
    }
    fetch_row(s);
    std::string code = var_text(sys(con, kSysCFCur), true);
    // The layout gives a currency exactly three bytes, so a code of another length is refused
    // along with an unknown one.
    if (code.size() != 3 || !rskcur(con, code.c_str())) {
      if (counted_message(s))
        xpmlog(598, 1872, length_of(code), code.data(), p.type->name.length, p.type->name.text,
               p.id.length, p.id.text, source_name(s).length, source_name(s).text);
      result = std::max(result, 1);
      continue;
    }
    double date = var_number(sys(con, kSysCFDate));
    double amount = var_number(sys(con, kSysCFAmount));
    // A missing date or amount takes no slot and leaves the result alone; finish_flows reports the
    // totals.
    if (is_missing(date)) {
      ++counts.missing_dates;
      continue;
    }
    if (is_missing(amount)) {
      ++counts.missing_amounts;
      continue;
    }
    // Worked out after any growth, because the offsets depend on the capacity and the buffer
    // pointer is taken afresh with them.
    CashFlowLayout layout = cash_flow_layout(x->cf_count);
    unsigned char* b = x->cf_copies[0];
    // The three arrays run in parallel: flow 2 has its currency 6 bytes and its date and amount 16
    // bytes into their arrays. The code has no terminating zero.
    std::memcpy(b + layout.currencies + 3 * count, code.data(), 3);
    std::memcpy(b + layout.dates + 8 * count, &date, 8);
    std::memcpy(b + layout.amounts + 8 * count, &amount, 8);
    // Raised once the three parts are in place, so a counted flow is complete.
    set_flow_count(x, count + 1);
  }
  if (p.accepted) result = std::max(result, finish_flows(run, s, p, counts));
  return result;
}

// ---- Quadratic ----

namespace {

// The instrument being read: its phase (0 nothing accepted, 1 VALUE row read, 2 DELTA row
// read), its factors in index order and the counters of its rows.
struct QuadInstrument {
  int phase = 0;
  // Fixed by the VALUE row. A factor's position here is its index in the entries, centres, deltas
  // and gammas, so the order must not change while the instrument is read.
  std::vector<RSKVAR*> factors;
  int gamma_rows = 0;
  int missing_deltas = 0;
  int missing_gammas = 0;
};

unsigned char* quad_buffer(RSKCON* con) { return con->exec->dg_copies[0]; }

void put_double(unsigned char* at, double value) { std::memcpy(at, &value, 8); }

// A factor's value on the current row: 0 when missing (counted in *missing).
double factor_value(const RSKVAR* v, int* missing) {
  double d = var_number(v);
  if (is_missing(d)) {
    ++*missing;
    return 0;
  }
  return d;
}

void finish_quad(ReadRun* run, ReadSource* s, const Pending& p, const QuadInstrument& q) {
  RSKCLS* type = p.type;
  int n = static_cast<int>(q.factors.size());
  // An instrument with too few GAMMA rows is reported but still written, with zeros where no row
  // gave a value. This message takes precedence over the one on missing values.
  if (q.gamma_rows < n) {
    if (counted_message(s))
      xpmlog(598, 1850, type->name.length, type->name.text, p.id.length, p.id.text,
             source_name(s).length, source_name(s).text, n, q.phase == 2 ? 1 : 0, q.gamma_rows);
  } else if ((q.missing_deltas || q.missing_gammas) && counted_message(s)) {
    xpmlog(598, 1859, type->name.length, type->name.text, p.id.length, p.id.text,
           source_name(s).length, source_name(s).text, q.missing_deltas, q.missing_gammas, n,
           n * (n + 1) / 2);
  }
  // The result is not used: write_transaction returns 0 even for a refused instrument and counts
  // the refusal in the run.
  write_transaction(run, s, type, &p.id);
}

// The VALUE row: the factors with a value on it, their base values and the instrument value.
// 0, 1 after a message (the instrument is not read), 2 when the storage cannot grow.
int read_value_row(RSKCON* con, ReadSource* s, const Pending& p, QuadInstrument* q) {
  q->factors.clear();
  for (VariableListNode* node = con->lists.risk_factors.head; node; node = node->next) {
    RSKVAR* v = node->var;
    // A factor takes part when it is numeric, bound to a column and not missing on this row.
    // Values are tested, so the row must have been fetched already.
    if (v && v->found && v->column > 0 && v->type_class == 1 && !is_missing(var_number(v)))
      q->factors.push_back(v);
  }
  int n = static_cast<int>(q->factors.size());
  // The storage is sized for n factors before its address is taken below.
  if (rskmedg(con, sys(con, kSysQuadValue), n, 1) != 0) return 2;
  DeltaGammaLayout d = delta_gamma_layout(n);
  unsigned char* b = quad_buffer(con);
  // Clears the previous instrument's numbers, and leaves 0 for deltas and gammas that no later row
  // supplies.
  std::memset(b, 0, static_cast<std::size_t>(d.size));
  std::int32_t count = n;
  std::memcpy(b, &count, 4);
  for (int i = 0; i < n; ++i) {
    RSKVAR* v = q->factors[static_cast<std::size_t>(i)];
    // An entry is 40 bytes: the name padded with blanks to 32, then the address of the variable.
    // Factor 2 starts at byte 80 of the entries, with its address at byte 112.
    unsigned char* entry = b + d.entries + 40 * i;
    std::memset(entry, ' ', 32);
    std::memcpy(entry, v->name.text, static_cast<std::size_t>(std::min<int>(v->name.length, 32)));
    std::memcpy(entry + 32, &v, sizeof v);
    put_double(b + d.centres + 8 * i, var_number(v));
  }
  double value = var_number(sys(con, kSysNValue));
  // Returning with phase still 0 makes the caller skip the instrument's other rows and not write
  // it.
  if (is_missing(value)) {
    if (counted_message(s))
      xpmlog(598, 1860, p.id.length, p.id.text, source_name(s).length, source_name(s).text);
    return 1;
  }
  put_double(b + d.base, value);
  // Set last, so phase 1 means the factors, centres and base value are all in the buffer.
  q->phase = 1;
  return 0;
}

// A DELTA or GAMMA row (or another _Type_) of an instrument in phase 1 or 2; 0 or 1.
int read_factor_row(RSKCON* con, ReadSource* s, const Pending& p, QuadInstrument* q) {
  RSKCLS* type = p.type;
  std::string kind = var_text(sys(con, kSysType), true);
  int n = static_cast<int>(q->factors.size());
  // Uses the factor count of the VALUE row, so the offsets match those the buffer was laid out
  // with.
  DeltaGammaLayout d = delta_gamma_layout(n);
  unsigned char* b = quad_buffer(con);
  auto report = [&](int number) {
    if (counted_message(s))
      xpmlog(598, number, type->name.length, type->name.text, p.id.length, p.id.text,
             source_name(s).length, source_name(s).text);
    return 1;
  };
  if (kind == "DELTA") {
    // A second DELTA row abandons the instrument: with phase 0 its remaining rows are skipped and
    // finish_quad is not called.
    if (q->phase == 2) {
      q->phase = 0;
      return report(1855);
    }
    for (int i = 0; i < n; ++i)
      put_double(b + d.first + 8 * i,
                 factor_value(q->factors[static_cast<std::size_t>(i)], &q->missing_deltas));
    q->phase = 2;
    return 0;
  }
  if (kind == "GAMMA") {
    // The deltas must come first; a GAMMA row straight after the VALUE row abandons the instrument
    // in the same way.
    if (q->phase == 1) {
      q->phase = 0;
      return report(1857);
    }
    std::string name = var_text(sys(con, kSysName), false);
    NameHead head{0, static_cast<std::uint16_t>(std::min<std::size_t>(name.size(), 32)),
                  name.data()};
    VariableListNode* node = head.length ? rskvf(con, &head) : nullptr;
    RSKVAR* v = node ? node->var : nullptr;
    // Until a GAMMA row has been accepted, one whose name is not a known factor is passed over
    // silently; later it gets the message below.
    if (!v && q->gamma_rows == 0) return 0;
    auto at = std::find(q->factors.begin(), q->factors.end(), v);
    if (!v || at == q->factors.end()) {
      if (counted_message(s))
        xpmlog(598, 1861, type->name.length, type->name.text, p.id.length, p.id.text,
               source_name(s).length, source_name(s).text, length_of(name), name.data());
      return 1;
    }
    // There is one GAMMA row to a factor, so with 2 factors a third one abandons the instrument.
    if (q->gamma_rows >= n) {
      if (counted_message(s))
        xpmlog(598, 1856, n, type->name.length, type->name.text, p.id.length, p.id.text,
               source_name(s).length, source_name(s).text, type->name.length, type->name.text);
      q->phase = 0;
      return 1;
    }
    // The row's place in the matrix comes from the factor it names, not from the order of the
    // rows.
    int k = static_cast<int>(at - q->factors.begin());
    // Stores the lower triangle row by row, reading columns up to the diagonal. For k = 2 and j =
    // 1 the index is 3 + 1 = 4, which is byte 32 of the second-order block.
    for (int j = 0; j <= k; ++j)
      put_double(b + d.second + 8 * (k * (k + 1) / 2 + j),
                 factor_value(q->factors[static_cast<std::size_t>(j)], &q->missing_gammas));
    ++q->gamma_rows;
    return 0;
  }
  // Another kind, a repeated VALUE row included, is reported and skipped; the phase is unchanged,
  // so the instrument carries on.
  if (counted_message(s))
    xpmlog(598, 1858, length_of(kind), kind.data(), type->name.length, type->name.text,
           p.id.length, p.id.text, source_name(s).length, source_name(s).text);
  return 1;
}

}  // namespace

int read_quad_value_dataset(ReadRun* run, ReadSource* s) {
  RSKCON* con = run->con;
  // quad_buffer uses the execution block without testing it, so its absence is caught here.
  if (!con->exec) return 1;
  int rc = bind_columns(
      con, s,
      con->lists.instruments.count + con->lists.system.count + con->lists.risk_factors.count,
      {con->lists.risk_factors.head, con->lists.system.head, con->lists.instruments.head},
      {kSysInstType, kSysInstID, kSysType, kSysName, kSysNValue});
  if (rc != 0) return rc;

  int result = 0;
  Pending p;
  QuadInstrument q;
  Pending before;
  for (;;) {
    int fresh = next_identified_row(con, s, &p, &before);
    if (fresh == 2) break;
    if (fresh < 0) continue;
    if (fresh == 0) {
      // Phase 0 covers an instrument refused at its first row and one abandoned later; their rows
      // are skipped without further messages.
      if (q.phase == 0) continue;
      fetch_row(s);
      if (read_factor_row(con, s, p, &q) != 0) result = std::max(result, 1);
      continue;
    }
    // Uses before, since p already names the new instrument, and runs before read_value_row clears
    // the shared buffer.
    if (q.phase != 0) finish_quad(run, s, before, q);
    q = QuadInstrument{};
    ReadText type_text;
    RSKCLS* type = nullptr;
    if (read_insttype_value(con, s, &type_text, &p.id, &type) != 0) {
      result = std::max(result, 1);
      continue;
    }
    if (!type->quadratic) {
      if (counted_message(s))
        xpmlog(598, 1852, type_text.length, type_text.text, p.id.length, p.id.text,
               source_name(s).length, source_name(s).text);
      continue;
    }
    p.type = type;
    rsktrai(con, type);
    fetch_row(s);
    std::string kind = var_text(sys(con, kSysType), true);
    // The kind decides how the row is read, and the factor list comes from the VALUE row, so an
    // instrument that starts with another kind is skipped whole.
    if (kind != "VALUE") {
      if (counted_message(s))
        xpmlog(598, 1853, length_of(kind), kind.data(), type->name.length, type->name.text,
               p.id.length, p.id.text, source_name(s).length, source_name(s).text);
      result = std::max(result, 1);
      continue;
    }
    int value = read_value_row(con, s, p, &q);
    // Without storage no later instrument could be read either, so the source is given up; a
    // missing value costs just this instrument.
    if (value == 2) return std::max(result, 1);
    if (value != 0) result = std::max(result, 1);
  }
  if (q.phase != 0) finish_quad(run, s, p, q);
  return result;
}

}  // namespace qor
