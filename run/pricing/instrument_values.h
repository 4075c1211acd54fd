// An instrument's variables as an instrument in flight keeps them: most often only the bytes
// that differ from the template every instrument is read into (a few spans of a wide area),
// held in place; written back over the template into the calling task's area or a worker's
// program copy.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qor {

class InstrumentValues {
 public:
  // How keep finds the bytes that differ: with the widest vector compare the processor has,
  // or eight bytes at a time on any processor. Both keep the same spans.
  enum class Scan { kWidest, kPortable };
  // Keeps the bytes of current (bytes long) that differ from base, a template of the same
  // length that stays as it is while anything writes the values back. Without a template, or
  // when they differ in more places than the spans held in place, every byte is kept.
  void keep(const unsigned char* current, const unsigned char* base, std::size_t bytes,
            Scan scan = Scan::kWidest);
  // Writes the kept variables into area (as many bytes as were kept).
  void write_into(unsigned char* area) const;
  std::size_t size() const { return bytes_; }
  // Whether every byte is kept (not the spans that differ from the template).
  bool whole() const { return whole_; }

 private:
  static constexpr int kSpans = 12;
  static constexpr std::size_t kHeld = 192;
  struct Span {
    std::uint16_t at, length;
  };
  // Adds bytes [at, at + length) of current; false when they do not fit in place.
  bool add(const unsigned char* current, std::size_t at, std::size_t length);

  const unsigned char* base_ = nullptr;
  std::size_t bytes_ = 0;
  bool whole_ = false;
  int spans_ = 0;
  std::size_t held_ = 0;
  Span span_[kSpans];
  unsigned char held_bytes_[kHeld];
  std::vector<unsigned char> all_;  // every byte, when they are kept whole
};

}  // namespace qor
