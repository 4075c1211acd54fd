// The one range of every numbered option that has one: the range the option setter clamps to,
// the limits the option code tables show and the range the statement grammar accepts. Plain
// constants, so the grammar (another module) reads the same numbers without linking the engine.
#pragma once
#include <climits>

namespace qor {

struct OptionRange {
  int code;
  double lower, upper;
  bool clamped;  // false: stored as given, the range is only shown and checked by the grammar
};

inline constexpr OptionRange kOptionRanges[] = {
    {101, 0.0001, 0.9999, true},  // ALPHA
    {102, 1e-12, 1, true},        // EPSILON
    {103, 1e-15, 1, true},        // HLWBND
    {104, 0.01, 10, true},        // BANDWIDTH
    {114, 0, 1, true},            // VAROPTDROP
    {105, 8, 1024, true},         // NDENSITY (then rounded up to a power of two)
    {106, 1, 3, true},            // KERNEL
    {107, 1, 2, true},            // VARDEF
    {108, 1, 5, true},            // PCTLDEF
    {116, 1, 3, true},            // PSDMETHOD
    {204, 1, 2, true},            // HCUBSTYLE
    {205, 0, 2, true},            // CUBE
    {110, 0, 35565, true},        // NBOOT
    {111, INT_MIN, 50, true},     // EVTCUTOFF: no lower bound
    {350, 0, 256, true},          // MAXTHREADS: 0 means no limit
    {326, 0, 100000, false}};     // PRGSNOTE

// The range of an option code; {0, 0, 0, false} when the option has none (flags are 0 to 1,
// texts have no range).
constexpr OptionRange option_range(int code) {
  for (const OptionRange& r : kOptionRanges)
    if (r.code == code) return r;
  return {0, 0, 0, false};
}

// PRECISE (308) is a flag like the others; option lists saved while the session record held
// this value for "never set" still carry it, and restoring them leaves the option as it is.
constexpr int kPreciseNeverSet = 255;

// The identifier length of an environment (ID_LENGTH, CPTYID_LENGTH): what the statement
// accepts and what the environment's stored field keeps.
constexpr int kIdLengthMin = 8;
constexpr int kIdLengthMax = 255;

}  // namespace qor
