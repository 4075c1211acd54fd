// Owner and group scrambling: the length word, a check byte and the name's bytes are taken in
// groups of three, each group (a value below 2**24) is raised to a key exponent modulo a key
// modulus and written as four characters of the 94 printable characters '!' to '~'.
#include "envstore/owner_scrambler.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/log.h"
#include "host/options.h"

namespace qor {
namespace {

constexpr std::uint32_t kGroupLimit = 1u << 24;                 // groups are three bytes
constexpr int kDigitBase = 94;                                  // characters '!' to '~'
// 94**4 is 78,074,896, well above the 16,777,216 values of a three-byte group, which leaves room
// for a modulus between the two.
constexpr std::uint32_t kModulusLimit = 94u * 94u * 94u * 94u;  // four characters hold less
// An access code keeps its low ten bits, 0 to 1023.
constexpr int kSeccodeBits = 0x3FF;

unsigned char check_byte(const unsigned char* bytes, int n) {
  unsigned sum = 0x5A;
  // Each byte is weighted by its position, so swapped bytes change the sum: bytes 1, 2 give 90 + 1
  // + 4 = 95, while 2, 1 give 94. encrypt and decrypt must share this formula, or texts already
  // saved are refused.
  for (int i = 0; i < n; ++i) sum += bytes[i] * static_cast<unsigned>(i + 1);
  return static_cast<unsigned char>(sum);
}

bool valid_pair(std::uint32_t exponent, std::uint32_t modulus) {
  // The modulus must exceed every group value, or two groups could reduce to the same number, and
  // must not exceed 94**4, or a result would need a fifth character.
  return modulus > kGroupLimit && modulus <= kModulusLimit && exponent >= 1 && exponent < modulus;
}

// The pairs undo each other on values that reach every byte of a group.
bool pairs_agree(const SecurityKeys& k) {
  static constexpr std::uint32_t kProbes[] = {0,        1,        2,        0xFF,     0x100,
                                              0x123456, 0x7A5B3C, 0xABCDEF, 0xFFFFFE, 0xFFFFFF};
  for (std::uint32_t v : kProbes) {
    std::uint32_t c = zscode(v, k.encode_exponent, k.encode_modulus);
    // The two moduli may differ. A scrambled value at or above the decoding modulus would be
    // reduced before the power is taken, so it is refused here as in decode_group.
    if (c >= k.decode_modulus || zscode(c, k.decode_exponent, k.decode_modulus) != v) return false;
  }
  return true;
}

// The words of the setting: five unsigned 32-bit numbers, decimal or 0x hexadecimal.
bool parse_keys(const char* text, SecurityKeys* keys) {
  std::uint32_t words[5];
  int count = 0;
  const char* p = text;
  for (;;) {
    while (*p == ' ' || *p == ',' || *p == '\t') ++p;
    if (!*p) break;
    if (count == 5) return false;
    // The base is chosen here and not left to strtoull, which would read a leading zero as octal:
    // "010" is ten.
    int base = (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) ? 16 : 10;
    // Requiring a digit first refuses a sign, which strtoull would accept and wrap, and a bare
    // "0x". A decimal word such as "ab" gets past this test but fails below, where strtoull stops
    // at its first character.
    if (!std::isxdigit(static_cast<unsigned char>(p[base == 16 ? 2 : 0]))) return false;
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it, so an old ERANGE would refuse a good
    // number.
    errno = 0;
    unsigned long long v = std::strtoull(p, &end, base);
    if (errno == ERANGE || v > 0xFFFFFFFFull || !end ||
        (*end && *end != ' ' && *end != ',' && *end != '\t'))
      return false;
    words[count++] = static_cast<std::uint32_t>(v);
    p = end;
  }
  if (count != 5) return false;
  *keys = SecurityKeys{words[0], words[1], words[2], words[3], words[4]};
  // *keys has already been overwritten when these checks fail; security_keys puts the defaults
  // back.
  return valid_pair(keys->encode_exponent, keys->encode_modulus) &&
         valid_pair(keys->decode_exponent, keys->decode_modulus) && pairs_agree(*keys);
}

}  // namespace

bool security_keys(SecurityKeys* keys) {
  *keys = kDefaultSecurityKeys;
  char text[256];
  int length = 0;
  // The code below takes 0 as a value read and 1 as not set. Any other result skips the parsing
  // and ends in the message.
  int rc = wzosvar(kSecurityKeysVariable, text, sizeof text, &length);
  if (rc == 1) return true;  // not set
  bool blank = rc == 0;
  // An empty value has nothing to loop over and so counts as blank, which selects the defaults.
  for (int i = 0; blank && i < length; ++i) blank = text[i] == ' ' || text[i] == '\t';
  if (blank && rc == 0) return true;
  if (rc == 0 && parse_keys(text, keys)) return true;
  *keys = kDefaultSecurityKeys;
  xpmlog(598, 3810, kSecurityKeysVariable);
  return false;
}

std::uint32_t zmod4(std::uint32_t a, std::uint32_t b, std::uint32_t modulus) {
  // Widening one factor first makes the product 64-bit; two 32-bit factors always fit. The modulus
  // must not be zero, which zpowmod rules out before calling.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(a) * b % modulus);
}

std::uint32_t zpowmod(std::uint32_t base, std::uint32_t exponent, std::uint32_t modulus) {
  if (modulus <= 1) return 0;
  std::uint32_t result = 1;
  base %= modulus;
  while (exponent) {
    // For 3**5 modulo 7 the bits of 5 are 101: result becomes 3, base goes 3, 2, 4, and the last
    // bit gives 3 * 4 modulo 7 = 5, the same as 243 modulo 7.
    if (exponent & 1) result = zmod4(result, base, modulus);
    base = zmod4(base, base, modulus);
    exponent >>= 1;
  }
  return result;
}

std::uint32_t zscode(std::uint32_t value, std::uint32_t exponent, std::uint32_t modulus) {
  return zpowmod(value, exponent, modulus);
}

int encrypt(const char* in, int n, char* out, int room, const SecurityKeys& keys) {
  // The length has to fit the two bytes that carry it.
  if (n < 0 || n > 0xFFFF || (n > 0 && !in)) return -1;
  int length = scrambled_length(n);
  if (room < length || !out) return -1;
  int groups = length / 4;
  // Zero filling matters because decrypt checks the padding. Four bytes take 3 + 4 = 7 places, so
  // three groups are used and the last two bytes stay zero.
  std::vector<unsigned char> plain(groups * 3, 0);
  plain[0] = static_cast<unsigned char>(n >> 8);
  plain[1] = static_cast<unsigned char>(n);
  if (n) std::memcpy(plain.data() + 3, in, n);
  plain[2] = check_byte(plain.data() + 3, n);
  for (int g = 0; g < groups; ++g) {
    const unsigned char* b = plain.data() + 3 * g;
    std::uint32_t value = zscode(static_cast<std::uint32_t>(b[0]) << 16 | b[1] << 8 | b[2],
                                 keys.encode_exponent, keys.encode_modulus);
    // Digits come out lowest first, so they are stored from the right: 95 is 1 * 94 + 1 and
    // becomes !!"" in the text.
    for (int i = 3; i >= 0; --i) {
      out[4 * g + i] = static_cast<char>('!' + value % kDigitBase);
      value /= kDigitBase;
    }
  }
  return length;
}

namespace {

// The three bytes of group g of a scrambled text; false when it is not one.
bool decode_group(const char* in, int g, const SecurityKeys& keys, unsigned char* bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    unsigned char c = static_cast<unsigned char>(in[4 * g + i]);
    if (c < '!' || c > '~') return false;
    value = value * kDigitBase + (c - '!');
  }
  // Scrambling under matching keys gives no such value, and reducing it would let two different
  // texts decode to the same bytes.
  if (value >= keys.decode_modulus) return false;
  std::uint32_t plain = zscode(value, keys.decode_exponent, keys.decode_modulus);
  // The modulus is larger than 2**24, so a foreign text can decode to a number that does not fit
  // three bytes.
  if (plain >= kGroupLimit) return false;
  bytes[0] = static_cast<unsigned char>(plain >> 16);
  bytes[1] = static_cast<unsigned char>(plain >> 8);
  bytes[2] = static_cast<unsigned char>(plain);
  return true;
}

}  // namespace

int decrypt(const char* in, int n, char* out, int room, const SecurityKeys& keys) {
  if (!in || n < 4) return -1;
  unsigned char head[3];
  // The first group is decoded alone because it holds the length, which tells how many more groups
  // to read.
  if (!decode_group(in, 0, keys, head)) return -1;
  int length = head[0] << 8 | head[1];
  int groups = scrambled_length(length) / 4;
  // Characters beyond the last group are ignored, so a text in a longer field still reads. The
  // room is checked here, before anything is copied to out.
  if (n < groups * 4 || length > room) return -1;
  std::vector<unsigned char> plain(groups * 3);
  std::memcpy(plain.data(), head, 3);
  for (int g = 1; g < groups; ++g)
    if (!decode_group(in, g, keys, plain.data() + 3 * g)) return -1;
  for (int i = 3 + length; i < groups * 3; ++i)
    if (plain[i] != 0) return -1;
  if (plain[2] != check_byte(plain.data() + 3, length)) return -1;
  // out is written only after the padding and the check byte have matched, so a refused text
  // leaves it unchanged. No terminator is added.
  if (length) std::memcpy(out, plain.data() + 3, length);
  return length;
}

long encode_seccode(int seccode, const SecurityKeys& keys) {
  std::uint32_t code = static_cast<std::uint32_t>(seccode & kSeccodeBits);
  // The shift puts the code in bits 2 to 11, so code 5 becomes 20 before the mask is applied.
  return static_cast<long>((code << 2) ^ keys.seccode_mask);
}

bool decode_seccode(long saved, const SecurityKeys& keys, int* seccode) {
  if (saved < 0 || saved > 0xFFFFFFFFL) return false;
  std::uint32_t word = static_cast<std::uint32_t>(saved) ^ keys.seccode_mask;
  // Once the mask is removed, only bits 2 to 11 may be set; a word with any other bit is refused
  // and *seccode keeps its old value.
  if (word & ~static_cast<std::uint32_t>(kSeccodeBits << 2)) return false;
  *seccode = static_cast<int>(word >> 2);
  return true;
}

}  // namespace qor
