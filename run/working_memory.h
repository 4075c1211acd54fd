// The project working memory of a run: the two pools, the per-type instrument layout and its
// checksum, the delta gamma and cash flow buffers, the pricing results vector with its result
// slots and post-processing flags, the thread control vector and the memory report.
#pragma once
#include <cstddef>
#include <cstdint>

#include "run/execution_block.h"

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
// type for pricing first when it has a pricing action that is not prepared. 0, or the failure
// of the preparation (size and checksum are then left as they were).
int get_class_size(RSKCON* con, RSKCLS* type, TypeLayout* layout);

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

// Lays out the instrument types of the run: numbers them in list order, computes each one's
// layout (exec->type_layouts), allocates the instruments buffer for the largest and, with
// instrument timing on, one timing record per type. 0 or 1.
int allocate_trans(RSKCON* con);

// Starts the working memory of a run: resets the execution block, creates the two pools and
// the thread control vector. 0, or 1 when a pool cannot be created (598/2795).
int rskmem0(RSKCON* con);
// Ends the working memory of a run: destroys both pools and forgets what lived in them.
void rskmemf(RSKCON* con);

// The thread control vector: max(1, min(PAPC, MAXTHREADS)) workers plus the main block. 0, or
// 1 when it cannot be allocated (worker count 0, failure flag set).
int allocate_threads(RSKCON* con);

// Sizes the delta gamma buffer (the Quad_Value variable) for n factors. Mode 0 allocates the
// two copies, mode 1 replaces them (content not kept); a buffer already large enough only
// takes the new layout. 0 or 1.
int rskmedg(RSKCON* con, RSKVAR* quad, int n, int mode);
// Sizes the cash flow buffer (the Cash_Flows variable) for n cash flows: mode 0 allocates,
// mode 1 replaces, mode 2 replaces and carries the old count and entries over. 0 or 1.
int rskmecf(RSKCON* con, RSKVAR* cash, int n, int mode);

// Lays out the pricing results vector for exec->priced_states states: _Value_, then the
// slots the block asks for, then the given output variables (each its storage size), then
// eight bytes when the unadjusted value is kept; builds the result slot list and the five
// post-processing flag arrays. 0, 1 (a list node or flag array missing) or 99 (the vector
// itself missing, failure flag set).
int rskmem3(RSKCON* con, RSKVAR* const* outputs = nullptr, int output_count = 0);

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

// Takes size cleared bytes from the run's working pool and adds them to the execution block's
// working-memory total; null when there is no pool or no room (the caller reports it).
void* working_allocate(RSKCON* con, std::size_t size);

}  // namespace qor
