// The in-order walk of a height-balanced tree, one node per call. The walk keeps its state in a
// block hung on the root: the root's balance field holds a mark and its left link the block, whose
// head carries the root's own links until the walk ends.
#include <cstddef>

#include "graphs/by_navigator.h"
#include "host/log.h"

namespace qor {
namespace {

constexpr short kWalkMark = 17;
constexpr int kWalkLevels = 480;

struct WalkBlock {
  ZTRENODE head;  // the root's left link, right link and balance while the walk runs
  ZTRENODE* stack[kWalkLevels + 1];  // stack[0] is the bottom sentinel
  int top;
};

// Gives the root its own fields back and frees the walk block.
void ztreofx(ZTRENODE* root, WalkBlock* block) {
  root->left = block->head.left;
  root->balance = block->head.balance;
  xmtaskf(block, sizeof(WalkBlock));
}

// Pushes node and its chain of left links; false when the stack is full.
bool push_leftmost(WalkBlock* block, ZTRENODE* node) {
  for (; node; node = node->left) {
    if (block->top >= kWalkLevels) return false;
    block->stack[++block->top] = node;
  }
  return true;
}

}  // namespace

ZTRENODE* ztreord(ZTRENODE* root) {
  if (!root) return nullptr;
  WalkBlock* block;
  if (root->balance != kWalkMark) {
    block = static_cast<WalkBlock*>(xmtaska(sizeof(WalkBlock), kPoolCleared));
    if (!block) return nullptr;
    block->head = *root;
    block->stack[0] = nullptr;
    block->top = 0;
    root->balance = kWalkMark;
    root->left = reinterpret_cast<ZTRENODE*>(block);
    // The block stands for the root on the stack, since it holds the root's real links.
    if (!push_leftmost(block, &block->head)) {
      xebug("ZTREORD: overflow stack");
      ztreofx(root, block);
      return nullptr;
    }
  } else {
    block = reinterpret_cast<WalkBlock*>(root->left);
    ZTRENODE* done = block->stack[block->top--];
    if (!push_leftmost(block, done->right)) {
      xebug("ZTREORD: overflow stack");
      ztreofx(root, block);
      return nullptr;
    }
  }
  if (block->top == 0) {
    ztreofx(root, block);
    return nullptr;
  }
  ZTRENODE* node = block->stack[block->top];
  return node == &block->head ? root : node;
}

}  // namespace qor
