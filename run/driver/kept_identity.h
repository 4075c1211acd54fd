// An instrument's output identity as an instrument in flight keeps it until its later steps:
// the identifier without the blanks that pad it to its field, every other field as it is.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "results/output_datasets.h"

namespace qor {

// The length of a text without its trailing blanks. An identifier is most often a short text in
// a wide field: the blanks are passed over 32 at a time, then eight at a time.
inline int unpadded_length(const char* text, int n) {
  constexpr std::uint64_t kBlanks = 0x2020202020202020ULL;
  for (std::uint64_t words[4]; n >= 32; n -= 32) {
    std::memcpy(words, text + n - 32, 32);
    if (((words[0] ^ kBlanks) | (words[1] ^ kBlanks) | (words[2] ^ kBlanks) |
         (words[3] ^ kBlanks)) != 0)
      break;
  }
  for (std::uint64_t word = 0; n >= 8; n -= 8) {
    std::memcpy(&word, text + n - 8, 8);
    if (word != kBlanks) break;
  }
  while (n > 0 && text[n - 1] == ' ') --n;
  return n;
}

// The identifier is most often a few bytes at the head of its 256-byte field: only the bytes
// before the padding are kept (the states of a block are written once and read once, and the
// padding was most of what they moved).
class KeptIdentity {
 public:
  void keep(const OutputInstrument& from) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&from);
    std::memcpy(fields_, bytes, kIdAt);
    std::memcpy(fields_ + kIdAt, bytes + kIdAt + kIdSize, kAfterId);
    extent_ = unpadded_length(from.id, static_cast<int>(kIdSize));
    if (extent_ > kShortId && !long_id_) long_id_ = std::make_unique<char[]>(kIdSize);
    std::memcpy(extent_ > kShortId ? long_id_.get() : short_id_, from.id,
                static_cast<std::size_t>(extent_));
  }
  void put(OutputInstrument* into) const {
    auto* bytes = reinterpret_cast<unsigned char*>(into);
    std::memcpy(bytes, fields_, kIdAt);
    std::memcpy(bytes + kIdAt + kIdSize, fields_ + kIdAt, kAfterId);
    std::memcpy(into->id, extent_ > kShortId ? long_id_.get() : short_id_,
                static_cast<std::size_t>(extent_));
    std::memset(into->id + extent_, ' ', kIdSize - static_cast<std::size_t>(extent_));
  }

 private:
  static constexpr std::size_t kIdAt = offsetof(OutputInstrument, id);
  static constexpr std::size_t kIdSize = sizeof(OutputInstrument::id);
  static constexpr std::size_t kAfterId = sizeof(OutputInstrument) - kIdAt - kIdSize;
  static constexpr int kShortId = 40;
  unsigned char fields_[kIdAt + kAfterId];
  std::int32_t extent_ = 0;
  char short_id_[kShortId];
  std::unique_ptr<char[]> long_id_;  // an identifier longer than kShortId, made once
};

}  // namespace qor
