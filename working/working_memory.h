// The project working memory of a run: the two pools, the per-type instrument layout and its
// checksum, the delta gamma and cash flow buffers, the pricing results vector with its result
// slots and post-processing flags, the thread control vector and the memory report.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/working_allocation.h"
#include "records/execution_block.h"

namespace qor {

struct RSKCON;
struct RSKCLS;
struct RSKVAR;

// The name hash of a variable: g = 1, then g = g * 1021 + each byte of the name as defined (at
// most 32, case kept), unsigned 32-bit.
std::uint32_t variable_name_hash(const char* name, int length);

// One step of the layout checksum: (h * 1289 + add) mod 1664407 in unsigned 32-bit arithmetic.
std::uint32_t layout_checksum_step(std::uint32_t h, std::uint32_t add);

// Lays out the type's own variables in list order and computes size and checksum; prepares the
// type for pricing first when it has a pricing action that is not prepared and whose method
// exists. 0, or the failure of the preparation (size and checksum are then left as they were).
[[nodiscard]] int get_class_size(RSKCON* con, RSKCLS* type, TypeLayout* layout);

// Byte offsets of the delta gamma buffer for n risk factors.
struct DeltaGammaLayout {
  std::int64_t entries, centres, base, first, second, work, size;
};
DeltaGammaLayout delta_gamma_layout(std::int64_t n);

// Byte offsets of the cash flow buffer for n cash flows.
struct CashFlowLayout {
  std::int64_t currencies, dates, amounts, work, size;
};
CashFlowLayout cash_flow_layout(std::int64_t n);

// The working words of an entry of an instrument type's variable list: its address in the
// instruments buffer, the address of the variable's value storage and its size there.
constexpr int kEntryBuffer = 0, kEntryValue = 1, kEntrySize = 2;

// Gives each entry of the type's variable list the variable's value address and its address
// in the instruments buffer (none for references, project and state variables, instrument
// values and output variables), in list order at each variable's alignment; an entry that
// has an address keeps it. 0.
int assign_trans_addrs(RSKCON* con, RSKCLS* type);

// Lays out the instrument buffers of the run: the two copies of the instrument variables (the
// system variables other than the quadratic value and the cash flows, then the run's
// instrument variables), each variable initialised; the instrument types numbered in list
// order with their layouts (exec->type_layouts); the instruments buffer for the largest type;
// with instrument timing on, one timing record per type; the delta gamma and cash flow buffers
// at their declared counts; the date and base date in the execution block; every type's entry
// addresses. 0 or 1.
[[nodiscard]] int allocate_trans(RSKCON* con);
[[nodiscard]] int rskmem1(RSKCON* con);

// Lays out the market state vectors: the change-mask indices (exchange rates, resident market
// variables, _date_, resident system variables, BaseCase), the two change masks, six copies of
// xpdvsize bytes (header, mask area, rates, resident variables up to pdvsize, the other market
// variables, the two-double area, the constant 1.0) and the project variables buffer. 0 or 1.
[[nodiscard]] int allocate_pdvs(RSKCON* con);
[[nodiscard]] int rskmem2(RSKCON* con);

// Starts the working memory of a run: resets the execution block, the run fields of every
// variable and exchange-rate entry, creates the two pools, each instrument type's reference
// table and the thread control vector. 0, or 1 when a pool (598/2795) or a reference table
// cannot be created.
[[nodiscard]] int rskmem0(RSKCON* con);
// Ends the working memory of a run: destroys both pools and forgets what lived in them (the
// types' entry addresses and reference tables, the storage of every variable other than
// parameter matrices and references).
void rskmemf(RSKCON* con);

// The thread control vector: max(1, min(PAPC, MAXTHREADS)) workers plus the main block. 0, or
// 1 when it cannot be allocated (worker count 0, failure flag set).
[[nodiscard]] int allocate_threads(RSKCON* con);

// Sizes the delta gamma buffer (the Quad_Value variable) for n factors. Mode 0 allocates the
// two copies, mode 1 replaces them (content not kept); a buffer already large enough only
// takes the new layout. 0 or 1.
[[nodiscard]] int rskmedg(RSKCON* con, RSKVAR* quad, int n, int mode);
// Sizes the cash flow buffer (the Cash_Flows variable) for n cash flows: mode 0 allocates,
// mode 1 replaces, mode 2 replaces and carries the old count and entries over. 0 or 1.
[[nodiscard]] int rskmecf(RSKCON* con, RSKVAR* cash, int n, int mode);

// Lays out the pricing results vector for exec->priced_states states: _Value_, Exposure,
// the measures the block asks for, _cash_ when it is needed (it becomes an output variable),
// the output variables of the instrument-variable list that are needed or evaluated per
// instrument (all of them under the full-state flag), then eight bytes when the unadjusted
// value is kept. Each placed variable records its offset and its addresses in records 0 and
// 1; the result slot list gets one node per double after _Value_ and Exposure, and the five
// post-processing flag arrays one byte per such double. 0, 1 (a list node or flag array
// missing) or 99 (the vector itself missing, failure flag set).
[[nodiscard]] int rskmem3(RSKCON* con);
// Whether v is a cash-flow measure (duration, convexity, interest income, bucket amounts) that
// the run's cash-flow settings give a slot of the pricing results vector (rskmem3 places it).
bool cash_flow_slot(RSKCON* con, const RSKVAR* v);
// A computed variable of the run's instrument variables that an analysis asks for: marked
// needed, so that the pricing results vector, laid out after the analyses, gives it a slot, and
// marked as an output of the run, so that the result cells keep its base value. False for any
// other variable, post-method outputs among them.
bool computed_slot(RSKCON* con, RSKVAR* v);

// Takes size zeroed bytes from the run's host pool, adds them to the counter and reports a
// failure with 598/2797 and the label (the out-of-memory flag is then set). Null on failure.
void* run_allocate(RSKCON* con, std::size_t size, MemoryCounter counter, const char* label);

// The memory report of a run (messages 4100 project run, 4112 READ, 4114 PRICE); nothing for
// any other message, with option GENERIC on or with option NOTES off. value16 and value32 are
// the caller's two arguments.
void rskmemp(RSKCON* con, int message, int value16, int value32);
// One line of the report: nothing for 0 bytes, message + 50 below 1 KB, else the message with
// the rounded kilobytes.
void print_mem(int message, std::int64_t bytes);


}  // namespace qor
