// The scrambling of the owner and group names and the transform of the access code that the
// SECURITIES sublist of a saved object or environment holds. The key words are a setting of
// the installation: option variable RISKSECKEY, defaulting to the words below. Lists saved
// under one set of key words read back only under the same set (docs/access-rights.md).
#pragma once
#include <cstdint>

namespace qor {

// Two key pairs (exponent, modulus) of the modular power, one that scrambles and one that
// unscrambles, and the mask of the saved access code.
struct SecurityKeys {
  std::uint32_t encode_exponent;
  std::uint32_t encode_modulus;
  std::uint32_t decode_exponent;
  std::uint32_t decode_modulus;
  std::uint32_t seccode_mask;
};

constexpr SecurityKeys kDefaultSecurityKeys = {65537u, 39706343u, 5973665u, 39706343u, 0x2D6A53C9u};
constexpr char kSecurityKeysVariable[] = "RISKSECKEY";

// The key words in force: those of option variable RISKSECKEY (five numbers, decimal or 0x
// hexadecimal, separated by blanks or commas: the two pairs, then the mask) when it is set and
// not blank, else the defaults. false after message 598/3810 when the variable holds anything
// else, or pairs that do not undo each other.
bool security_keys(SecurityKeys* keys);

// The product a * b modulo modulus, formed in 64-bit arithmetic.
std::uint32_t zmod4(std::uint32_t a, std::uint32_t b, std::uint32_t modulus);
// base ** exponent modulo modulus by square and multiply.
std::uint32_t zpowmod(std::uint32_t base, std::uint32_t exponent, std::uint32_t modulus);
// One group of three bytes (a value below 2**24) or its scrambled form under one key pair.
std::uint32_t zscode(std::uint32_t value, std::uint32_t exponent, std::uint32_t modulus);

// Characters of the scrambled form of n bytes: four for each group of three bytes of the
// length word, a check byte and the bytes: (n + 5) / 3 * 4, 48 for a 32-byte name.
constexpr int scrambled_length(int n) { return (n + 5) / 3 * 4; }

// Scrambles n bytes into out (room characters, not terminated); the scrambled length, or -1
// when out is shorter than that or n is outside 0..65535.
[[nodiscard]] int encrypt(const char* in, int n, char* out, int room, const SecurityKeys& keys);
// Unscrambles n characters into out (room bytes); the length of the result, or -1 when the
// input is shorter than the length it carries, is not a scrambled text of these key words, or
// the result does not fit room.
[[nodiscard]] int decrypt(const char* in, int n, char* out, int room, const SecurityKeys& keys);

// The saved form of an access code and back; false when the saved word is not one that
// these key words made.
long encode_seccode(int seccode, const SecurityKeys& keys);
bool decode_seccode(long saved, const SecurityKeys& keys, int* seccode);

}  // namespace qor
