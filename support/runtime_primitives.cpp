// Kernel memory and text primitives (the qj family). The T variants work on 32-bit words.
#include <cstring>

#include "host/missing.h"
#include "support/runtime.h"

namespace qor {

// Compares, copies, fills and scans byte buffers, 32-bit word buffers and NUL-terminated text,
// with no state shared between calls. The text lengths, text copies and scans accept a null
// pointer, while the compares read their buffers as soon as n is above 0. Counts in the word
// routines are words, not bytes, and the scans answer a 0-based position or -1.
std::uint32_t qjUnsup() { return kStatusUnsupported; }

std::size_t qjStrLen(const char* text) { return text ? std::strlen(text) : 0; }

std::size_t qjStrTLen(const std::uint32_t* text) {
  std::size_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

void qjStrCpy(const char* source, char* target) {
  if (!target) return;
  if (!source) {
    target[0] = 0;
    return;
  }
  std::memmove(target, source, std::strlen(source) + 1);
}

void qjStrTCpy(const std::uint32_t* source, std::uint32_t* target) {
  if (!target) return;
  if (!source) {
    target[0] = 0;
    return;
  }
  // The terminator is counted before scaling to bytes: a text of 3 words moves 16 bytes.
  std::memmove(target, source, (qjStrTLen(source) + 1) * sizeof *source);
}

// Changes only a to z and does not stop at a NUL, so n must stay within the buffer.
void qjStrUp(char* text, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
}

// No differing byte means 1, so n = 0 also answers 1. Only the low byte of value counts.
int qjMemNot(int value, const void* buffer, std::size_t n) {
  auto p = static_cast<const unsigned char*>(buffer);
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != static_cast<unsigned char>(value)) return 0;
  return 1;
}

int qjMemTNot(std::uint32_t value, const std::uint32_t* buffer, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (buffer[i] != value) return 0;
  return 1;
}

void qjMemSet(void* buffer, int value, std::size_t n) { std::memset(buffer, value, n); }

void qjMemTSet(std::uint32_t* buffer, std::uint32_t value, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) buffer[i] = value;
}

// Bytes compare as unsigned, so 0x80 ranks above 0x7F.
int qjMemCmp(const void* a, const void* b, std::size_t n) {
  auto pa = static_cast<const unsigned char*>(a);
  auto pb = static_cast<const unsigned char*>(b);
  for (std::size_t i = 0; i < n; ++i)
    if (pa[i] != pb[i]) return pa[i] < pb[i] ? -1 : 1;
  return 0;
}

int qjWMemCmp(const std::uint32_t* a, const std::uint32_t* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<std::int32_t>(a[i] - b[i]) < 0 ? -1 : 1;
  return 0;
}

// The direction shows when the buffers overlap: copying 3 bytes of "ABCD" one place up gives
// "AAAA", where qjMemSCpy gives "AABC".
void qjMemCpy(const void* source, void* target, std::size_t n) {
  auto s = static_cast<const unsigned char*>(source);
  auto t = static_cast<unsigned char*>(target);
  for (std::size_t i = 0; i < n; ++i) t[i] = s[i];  // forward, also over an overlap
}

void qjMemSCpy(const void* source, void* target, std::size_t n) {
  std::memmove(target, source, n);
}

// The caller owns the block. Null can mean nothing to copy, no allocator or no memory, and the
// result does not tell which.
void* qjMemDup(const void* data, std::size_t n, QXTOOLKIT* allocator) {
  if (!data || !n || !allocator || !allocator->allocate) return nullptr;
  void* block = allocator->allocate(allocator, n, 0);
  if (block) std::memcpy(block, data, n);
  return block;
}

long qjMemScan(const void* buffer, std::size_t n, int byte) {
  if (!buffer) return -1;
  auto p = static_cast<const unsigned char*>(buffer);
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] == static_cast<unsigned char>(byte)) return static_cast<long>(i);
  return -1;
}

// Finds the first byte that differs, so -1 means that all bytes match, or that the buffer is null
// or empty.
long qjMemNScan(const void* buffer, std::size_t n, int byte) {
  if (!buffer) return -1;
  auto p = static_cast<const unsigned char*>(buffer);
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != static_cast<unsigned char>(byte)) return static_cast<long>(i);
  return -1;
}

long qjMemTNScan(const std::uint32_t* buffer, std::size_t n, std::uint32_t word) {
  if (!buffer) return -1;
  for (std::size_t i = 0; i < n; ++i)
    if (buffer[i] != word) return static_cast<long>(i);
  return -1;
}

int qjMissArray(const double* values, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (is_missing(values[i])) return 1;
  return 0;
}

}  // namespace qor
