// The instrument variables an instrument in flight keeps, as spans that differ from the
// template: found eight bytes at a time, a 64-byte stretch that matches passed over whole.
#include "run/pricing/instrument_values.h"

#include <cstring>

namespace qor {

namespace {

constexpr std::size_t kWord = 8;
constexpr std::size_t kStretch = 64;

std::uint64_t word_at(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, kWord);
  return w;
}

// Sixteen bytes as two lanes: the compiler compares them a vector register at a time.
typedef std::uint64_t Lanes __attribute__((vector_size(16)));

Lanes lanes_at(const unsigned char* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The stretch of kStretch bytes at a and b matches.
bool same_stretch(const unsigned char* a, const unsigned char* b) {
  const Lanes differ = (lanes_at(a) ^ lanes_at(b)) | (lanes_at(a + 16) ^ lanes_at(b + 16)) |
                       (lanes_at(a + 32) ^ lanes_at(b + 32)) |
                       (lanes_at(a + 48) ^ lanes_at(b + 48));
  return (differ[0] | differ[1]) == 0;
}

}  // namespace

bool InstrumentValues::add(const unsigned char* current, std::size_t at, std::size_t length) {
  if (held_ + length > kHeld) return false;
  if (spans_ > 0 && span_[spans_ - 1].at + span_[spans_ - 1].length == at) {
    span_[spans_ - 1].length = static_cast<std::uint16_t>(span_[spans_ - 1].length + length);
  } else {
    if (spans_ == kSpans) return false;
    span_[spans_++] = Span{static_cast<std::uint16_t>(at), static_cast<std::uint16_t>(length)};
  }
  std::memcpy(held_bytes_ + held_, current + at, length);
  held_ += length;
  return true;
}

void InstrumentValues::keep(const unsigned char* current, const unsigned char* base,
                            std::size_t bytes) {
  base_ = base;
  bytes_ = current ? bytes : 0;
  whole_ = false;
  spans_ = 0;
  held_ = 0;
  if (bytes_ == 0) return;
  // Spans hold offsets of 16 bits.
  bool fits = base && bytes_ <= 0xFFFF;
  const std::size_t words = bytes_ - bytes_ % kWord;
  for (std::size_t at = 0; fits && at < words;) {
    if (at + kStretch <= words && same_stretch(current + at, base + at)) {
      at += kStretch;
      continue;
    }
    if (word_at(current + at) != word_at(base + at)) fits = add(current, at, kWord);
    at += kWord;
  }
  if (fits && words < bytes_ && std::memcmp(current + words, base + words, bytes_ - words) != 0)
    fits = add(current, words, bytes_ - words);
  if (fits) return;
  whole_ = true;
  all_.assign(current, current + bytes_);
}

void InstrumentValues::write_into(unsigned char* area) const {
  if (!area || bytes_ == 0) return;
  if (whole_) {
    std::memcpy(area, all_.data(), bytes_);
    return;
  }
  std::memcpy(area, base_, bytes_);
  const unsigned char* from = held_bytes_;
  for (int i = 0; i < spans_; ++i) {
    std::memcpy(area + span_[i].at, from, span_[i].length);
    from += span_[i].length;
  }
}

}  // namespace qor
