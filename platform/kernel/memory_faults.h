// Test hooks of the memory services: make one allocation fail (task blocks, pools and the
// blocks of pools counted together), and count what is still held, so that a test can show
// that a failed start-up and its clean-up neither crash nor keep memory.
#pragma once

namespace qor {
struct QORPOOL;
}

namespace qor::platform {

// The nth allocation from now fails (1: the next one); 0 disarms the hook.
void fail_allocation(long nth);
// True once the armed allocation has failed (until the hook is armed again).
bool allocation_failed();
// Task blocks (xmtaska) not yet freed, and pools (xmpoolc) not yet destroyed.
long live_task_blocks();
long live_pools();
// The blocks a pool (xmpoolc) holds now.
long pool_blocks(QORPOOL* pool);

}  // namespace qor::platform
