// What an instrument in flight keeps of its variables and of its output identity comes back byte
// for byte: the variables as spans that differ from the template (or whole, when they differ in
// too many places or there is no template), the identifier without its padding.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "run/driver/kept_identity.h"
#include "run/pricing/instrument_values.h"

namespace qor {
namespace {

// A template of n bytes that is no simple pattern.
std::vector<unsigned char> template_of(std::size_t n) {
  std::vector<unsigned char> t(n);
  for (std::size_t i = 0; i < n; ++i) t[i] = static_cast<unsigned char>(i * 37 + 11);
  return t;
}

TEST(InstrumentValues, WhatIsKeptIsWrittenBackByteForByte) {
  struct Case {
    const char* what;
    std::size_t size;
    std::vector<std::size_t> changed;  // bytes that differ from the template
    bool with_template;
    bool whole;  // kept whole rather than as spans
  };
  std::vector<std::size_t> scattered, run;
  for (std::size_t i = 0; i < 13; ++i) scattered.push_back(100 * i + 3);
  for (std::size_t i = 0; i < 200; ++i) run.push_back(500 + i);
  const Case cases[] = {
      {"the template itself", 1752, {}, true, false},
      {"one byte in a word", 1752, {401}, true, false},
      {"the first and the last byte", 1752, {0, 1751}, true, false},
      {"a tail shorter than a word", 1003, {1001, 1002}, true, false},
      {"words side by side", 1752, {56, 64, 72, 80, 700}, true, false},
      {"an area shorter than a word", 5, {2}, true, false},
      {"an area of one stretch", 64, {63}, true, false},
      {"every word of one stretch", 1752, {128, 136, 144, 152, 160, 168, 176, 184}, true, false},
      {"the words after the last whole stretch", 1752, {1728, 1744}, true, false},
      {"a word before and after a stretch boundary", 1752, {1207, 1216}, true, false},
      {"more places than the spans held", 1752, scattered, true, true},
      {"more bytes than held in place", 1752, run, true, true},
      {"no template", 300, {7}, false, true},
  };
  // The widest vector compare the processor has and the portable one find the same bytes.
  for (InstrumentValues::Scan scan :
       {InstrumentValues::Scan::kWidest, InstrumentValues::Scan::kPortable})
    for (const Case& c : cases) {
      const std::vector<unsigned char> base = template_of(c.size);
      std::vector<unsigned char> current = base;
      for (std::size_t at : c.changed) current[at] = static_cast<unsigned char>(~current[at]);
      InstrumentValues kept;
      // A keeping before leaves nothing behind.
      std::vector<unsigned char> other = base;
      for (std::size_t i = 0; i < c.size; i += 3) other[i] = 0;
      kept.keep(other.data(), c.with_template ? base.data() : nullptr, c.size, scan);
      kept.keep(current.data(), c.with_template ? base.data() : nullptr, c.size, scan);
      EXPECT_EQ(kept.size(), c.size) << c.what;
      EXPECT_EQ(kept.whole(), c.whole) << c.what;
      // Over an area that holds something else entirely, and over another instrument's values.
      for (unsigned char fill : {0x00, 0xEE}) {
        std::vector<unsigned char> area(c.size, fill);
        kept.write_into(area.data());
        EXPECT_EQ(area, current) << c.what << ", over " << int(fill);
      }
      std::vector<unsigned char> area = other;
      kept.write_into(area.data());
      EXPECT_EQ(area, current) << c.what << ", over other values";
    }
}

TEST(InstrumentValues, NothingKeptWritesNothing) {
  const std::vector<unsigned char> base = template_of(16);
  InstrumentValues kept;
  kept.keep(nullptr, base.data(), 16);
  std::vector<unsigned char> area(16, 0x5A);
  kept.write_into(area.data());
  EXPECT_EQ(area, std::vector<unsigned char>(16, 0x5A));
  EXPECT_EQ(kept.size(), 0u);
}

TEST(KeptIdentity, TheIdentityComesBackWithItsPaddingAndEveryField) {
  struct Case {
    const char* what;
    std::string id;  // the bytes before the padding (blanks inside stay)
  };
  const Case cases[] = {
      {"no identifier", ""},
      {"a short identifier", "I17_3"},
      {"blanks inside", "A B  C"},
      {"forty bytes", std::string(40, 'x')},
      {"forty-one bytes", std::string(41, 'y')},
      {"the whole field", std::string(256, 'z')},
      {"a zero byte at the end", std::string("Q\0", 2)},
  };
  KeptIdentity kept;
  for (const Case& c : cases) {
    OutputInstrument in{};
    in.number = 12345;
    std::memset(in.id, ' ', sizeof in.id);
    std::memcpy(in.id, c.id.data(), c.id.size());
    in.id_length = static_cast<std::int32_t>(c.id.size());
    std::memcpy(in.type, "FWD", 3);
    std::memcpy(in.source, "SRC", 3);
    in.value = 1.5;
    in.native_value = -2.25;
    in.al_position = 7;
    in.pricing_failed = 1;
    std::memcpy(in.currency, "EUR", 3);
    kept.keep(in);
    OutputInstrument out;
    std::memset(&out, 0xA5, sizeof out);
    kept.put(&out);
    EXPECT_EQ(std::memcmp(&out, &in, sizeof in), 0) << c.what;
  }
}

TEST(KeptIdentity, TheUnpaddedLengthOfATextIsWhereItsTrailingBlanksStart) {
  // Text lengths on each side of the strides the blanks are passed over in (32 and 8 bytes), in
  // fields of whole strides and of odd sizes; a blank inside the text stays.
  for (int field : {0, 5, 12, 45, 64, 100, 256})
    for (int length : {0, 1, 7, 8, 9, 24, 31, 32, 33, 63, 64, 65, 99, 100, 224, 225, 255, 256}) {
      if (length > field) continue;
      std::string text(static_cast<std::size_t>(field), ' ');
      for (int i = 0; i < length; ++i) text[static_cast<std::size_t>(i)] = i % 5 == 2 ? ' ' : 'k';
      if (length > 0) text[static_cast<std::size_t>(length) - 1] = 'e';
      EXPECT_EQ(unpadded_length(text.data(), field), length)
          << "a text of " << length << " in a field of " << field;
    }
}

}  // namespace
}  // namespace qor
