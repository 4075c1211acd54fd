// The buffers of a pricing pass for the tests of pricing execution: n stored market states of
// a fixed size (the state number in the header's second word, a change-mask word at the mask
// offset), pricing records of _Value_ and Exposure, action codes, status bytes and the worker
// blocks, laid into an execution block with the run's position of one unit and no
// exchange-rate conversion.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "records/execution_block.h"

namespace qor::testing {

struct PricingBuffers {
  std::vector<unsigned char> states, statuses;
  std::vector<double> records;
  std::vector<std::int32_t> codes;
  std::vector<ThreadControlBlock> blocks;

  void lay_out_buffers(RSKEXEC& x, int n, int workers, int area, int mask_at) {
    const auto count = static_cast<std::size_t>(n);
    states.assign(count * area, 0);
    // Each block's header keeps its state's number in the run in its second word (when the
    // header is long enough to hold it).
    for (std::size_t s = 0; mask_at >= 16 && s < count; ++s) {
      const auto number = static_cast<std::int64_t>(s);
      std::memcpy(&states[s * area + 8], &number, 8);
    }
    records.assign((count + 2) * 2, 0.0);
    codes.assign(count, -1);
    statuses.assign(count, 0);
    blocks.assign(static_cast<std::size_t>(workers) + 1, ThreadControlBlock{});
    for (int i = 1; i <= workers; ++i) blocks[static_cast<std::size_t>(i)].ordinal = i;
    x.state_vectors = states.data();
    x.area_size = area;
    x.header_length = mask_at;
    x.states_completed = x.priced_states = x.market_states = n;
    x.exposure = 1;
    x.record_doubles = 2;
    x.record_size = 16;
    x.results = reinterpret_cast<unsigned char*>(records.data());
    x.first_state_record = records.data() + 4;
    x.action_codes = codes.data();
    x.status_bytes = statuses.data();
    x.main_block = &blocks[0];
    x.worker_blocks = &blocks[1];
    x.worker_count = workers;
    x.setup.position.quantity = 1;
    x.setup.position.sign = 1;
    x.setup.position.rate_offset = -1;
  }
  // The change-mask word of state s.
  void set_state_mask(int s, int area, int mask_at, std::uint32_t mask) {
    std::memcpy(&states[static_cast<std::size_t>(s) * area + mask_at], &mask, 4);
  }
  // The stored price of state s.
  double value(int s) const { return records[static_cast<std::size_t>(s + 2) * 2]; }
};

}  // namespace qor::testing
