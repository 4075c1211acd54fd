// A run context with a compiler block for the method compiler's tests, and helpers: an action
// registered in the block list (as the action generator does when it labels a block), and a
// program variable bound to test storage.
#pragma once
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "records/actions.h"
#include "compiler/method_session.h"
#include "records/program_blocks.h"
#include "records/rskcmp.h"
#include "tests/unit/engine/engine_context.h"

namespace qor::testing {

struct CompilerContext : EngineContext {
  std::deque<RSKACT> actions;
  CompilerContext() { con->compiler = rskxcmp(); }
  RSKCMP* block() { return con->compiler; }
  CMPPGM* program() { return con->compiler->session.program; }

  // An action named "_ACT<n>" whose MAIN block gets the next block label number.
  RSKACT* add_action(const char* method = "M") {
    RSKCMP* b = block();
    if (b->block_count == b->block_capacity) {
      int grown = b->block_capacity + 10;
      b->blocks = static_cast<RSKACT**>(grow_pool_block(
          b->pool, b->blocks, sizeof(RSKACT*) * b->block_capacity, sizeof(RSKACT*) * grown));
      b->block_capacity = grown;
    }
    RSKACT& a = actions.emplace_back();
    std::memset(&a, 0, sizeof a);
    int k = ++b->block_count;
    b->blocks[k - 1] = &a;
    a.number = k;
    a.labels[kBlockMain] = k;
    std::snprintf(a.label, sizeof a.label, "_ACT%i", k);
    rskname(con, &a.method_name, method, -1);
    return &a;
  }

  // A new action of a method, without labels yet.
  RSKACT* new_action(const char* method = "M") {
    RSKACT& a = actions.emplace_back();
    std::memset(&a, 0, sizeof a);
    rskname(con, &a.method_name, method, -1);
    return &a;
  }

  // Labels the action's MAIN block, pushes body and a return, compiles the session and switches
  // the block on in every program copy; 0, or 1 when a step fails.
  int compile_main(RSKACT* action, const std::string& body) {
    if (rsksact(con, action, kBlockMain) != 0 || push(body + " return;") != 0 || rskgcmp(con) != 0)
      return 1;
    for (int c = 0; c < program_copies(con); ++c) rskmact(con, action, kBlockMain, 1, c);
    return 0;
  }

  // Binds the program variable name to storage.
  void bind(const char* name, double* storage) {
    CMPSYM* s = cmpsymd(name, static_cast<int>(std::strlen(name)), 'v', 'n', program());
    s->data = storage;
    s->binding = 'a';
  }

  int push(const std::string& text, int capture = kCaptureReport) {
    return rskpush(block(), text.c_str(), 0, capture);
  }
};

}  // namespace qor::testing
