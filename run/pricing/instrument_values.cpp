// The instrument variables an instrument in flight keeps, as spans that differ from the
// template: found 64 bytes at a time, as a mask of the eight-byte words that differ, with the
// widest vector compare the processor has (picked once); the spans are the same whichever finds
// them.
#include "run/pricing/instrument_values.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// Writes, for each of the `stretches` stretches of kStretch bytes at a and b, the mask of its
// eight words that differ (bit k: word k) into masks.
void portable_masks(const unsigned char* a, const unsigned char* b, std::size_t stretches,
                    unsigned char* masks) {
  for (std::size_t s = 0; s < stretches; ++s, a += kStretch, b += kStretch) {
    unsigned mask = 0;
    if (!same_stretch(a, b))
      for (std::size_t k = 0; k < kStretch / kWord; ++k)
        if (word_at(a + k * kWord) != word_at(b + k * kWord)) mask |= 1u << k;
    masks[s] = static_cast<unsigned char>(mask);
  }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void avx2_masks(const unsigned char* a, const unsigned char* b,
                                                std::size_t stretches, unsigned char* masks) {
  for (std::size_t s = 0; s < stretches; ++s, a += kStretch, b += kStretch) {
    const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
    const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 32));
    const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
    const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 32));
    const int same0 = _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(a0, b0)));
    const int same1 = _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(a1, b1)));
    masks[s] = static_cast<unsigned char>(~(same0 | same1 << 4));
  }
}

__attribute__((target("avx512f"))) void avx512_masks(const unsigned char* a, const unsigned char* b,
                                                     std::size_t stretches, unsigned char* masks) {
  for (std::size_t s = 0; s < stretches; ++s, a += kStretch, b += kStretch)
    masks[s] = static_cast<unsigned char>(
        _mm512_cmpneq_epi64_mask(_mm512_loadu_si512(a), _mm512_loadu_si512(b)));
}
#endif

using MaskScan = void (*)(const unsigned char*, const unsigned char*, std::size_t, unsigned char*);

MaskScan widest_scan() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return avx512_masks;
  if (__builtin_cpu_supports("avx2")) return avx2_masks;
#endif
  return portable_masks;
}

MaskScan scan_of(InstrumentValues::Scan scan) {
  static const MaskScan widest = widest_scan();
  return scan == InstrumentValues::Scan::kPortable ? portable_masks : widest;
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
                            std::size_t bytes, Scan scan) {
  base_ = base;
  bytes_ = current ? bytes : 0;
  whole_ = false;
  spans_ = 0;
  held_ = 0;
  if (bytes_ == 0) return;
  // Spans hold offsets of 16 bits.
  bool fits = base && bytes_ <= 0xFFFF;
  const std::size_t words = bytes_ - bytes_ % kWord;
  const std::size_t stretches = fits ? words / kStretch : 0;
  // A mask a stretch: at most 0xFFFF / 64 of them.
  unsigned char masks[0x10000 / kStretch];
  if (stretches > 0) scan_of(scan)(current, base, stretches, masks);
  // Each run of words that differ side by side is one span (add joins a run that goes on
  // into the next stretch).
  for (std::size_t s = 0; fits && s < stretches; ++s)
    for (unsigned mask = masks[s]; fits && mask != 0;) {
      const unsigned first = static_cast<unsigned>(__builtin_ctz(mask));
      const unsigned run = static_cast<unsigned>(__builtin_ctz(~(mask >> first)));
      fits = add(current, s * kStretch + kWord * first, kWord * run);
      mask &= ~(((1u << run) - 1) << first);
    }
  for (std::size_t at = stretches * kStretch; fits && at < words; at += kWord)
    if (word_at(current + at) != word_at(base + at)) fits = add(current, at, kWord);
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
