// The function library of the QOR language: one table of functions with their argument
// conventions. Each implementation reads its arguments and writes a numeric or character
// result; faults (invalid arguments) are flagged in the context, never thrown.
#pragma once
#include <cmath>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <unordered_map>

namespace qor::platform::language {

// Per-frame random number state (RANUNI/RANNOR streams and RAND).
struct RandomState {
  std::int64_t seed = 0;  // RANUNI stream; 0 until first use
  bool have_spare = false;
  double spare = 0;
  std::mt19937 mt{20140101u};
  bool mt_seeded = false;
};

// Per-frame queues of the LAG and DIF functions, one per call site.
struct LagQueues {
  std::unordered_map<int, std::deque<double>> by_site;
  std::unordered_map<int, std::deque<std::string>> texts;
};

struct FnArg {
  bool is_char = false;
  double num = 0;
  const char* str = nullptr;
  int len = 0;
};

struct FnContext {
  RandomState* random = nullptr;
  bool invalid = false;           // an argument was invalid: the result is missing, note issued
  bool missing_generated = false; // a missing argument made the result missing
  LagQueues* lags = nullptr;      // the frame's LAG/DIF queues
  int site = 0;                   // the call site (LAG/DIF keep one queue per site)
  const char* name = nullptr;     // the function called
};

struct FnCall {
  const FnArg* args = nullptr;
  int n = 0;
  double num = 0;          // numeric result
  std::string* str = nullptr;  // character result (cleared before the call)
  FnContext* ctx = nullptr;
  double arg(int i) const { return args[i].num; }
};

using FnImpl = void (*)(FnCall& call);

// Result length rules for character functions.
constexpr int kLengthOfFirstArg = -1;
constexpr int kLengthOfFormat = -2;
constexpr int kLengthSum = -3;

// What a function does besides computing its result from its arguments. A function that reads
// or writes files, submits code or reaches host state or the system must say so: WHERE
// conditions, which only look at bound values, refuse every function with such effects. A
// function whose result its arguments alone do not give (random numbers, the clock) says so
// too: WHERE conditions take it, the batch engine, which runs only functions without any of
// these bits, does not.
constexpr unsigned char kFnKeepsState = 1;    // a queue or stream kept between calls (LAG)
constexpr unsigned char kFnReachesHost = 2;   // host state: macro variables, options
constexpr unsigned char kFnReachesFiles = 4;  // files, libraries, catalogs
constexpr unsigned char kFnSubmitsCode = 8;   // runs code
constexpr unsigned char kFnNotFromArguments = 16;  // a random stream or the clock

struct LibraryFunction {
  const char* name;
  int min_args, max_args;  // max -1: any number
  const char* arg_types;   // per argument 'n' numeric, 'c' character, 'a' either; the last repeats
  char result;             // 'n' numeric, 'c' character
  int result_length;       // character results: a length or one of the rules above
  FnImpl impl;
  unsigned char effects = 0;  // kFn... bits
};

// The function named (upper case), or null.
const LibraryFunction* find_function(const std::string& name, int* index = nullptr);
const LibraryFunction& library_function(int index);

// CALL routines implemented by the library (upper case name); -1 when unknown.
int find_call_routine(const std::string& name);
// The publishing routines store their result in one argument (rc), PACKAGE_BEGIN also the new
// package's number (pkgId): the place of rc for a call of count arguments, with pkgId's place
// (or -1) in *id_place; -1 when the count is wrong; -2 when name is no publishing routine.
int publish_result_place(const std::string& name, int count, int* id_place);

// Helpers the implementations share: an invalid argument (missing result, note), a missing
// numeric argument from `from` on (missing result, counted), an argument as upper-case text.
void fn_invalid(FnCall& c);
bool fn_any_missing(FnCall& c, int from = 0);
std::string fn_upper_text(const FnArg& a);
std::string best_text(double v, int width);     // BESTw. without leading blanks
double normal_cdf(double x);
// MOD(x, y) for numbers (y nonzero): the remainder with the sign of x, exact; a remainder
// within rounding of the divisor is zero, and zero is never negative.
inline double mod_remainder(double x, double y) {
  double r;
  if (std::fabs(x) < 0x1p53 && std::fabs(y) < 0x1p53 && x == std::trunc(x) &&
      y == std::trunc(y)) {
    // whole numbers: the integer remainder is fmod's exact result, at a fraction of its cost
    r = static_cast<double>(static_cast<std::int64_t>(x) % static_cast<std::int64_t>(y));
  } else {
    r = std::fmod(x, y);
  }
  if (std::fabs(std::fabs(r) - std::fabs(y)) <= 1e-12 * std::fabs(y)) r = 0;
  return r == 0 ? 0 : r;
}
// The sum statement's SUM(a, b): missing operands are skipped; both missing give missing.
double sum_of_two(double a, double b);
double normal_quantile(double p);
double next_ranuni(RandomState& r, double seed);
double next_rannor(RandomState& r, double seed);

// Registration of each family's functions into the one table (called once).
void add_math_functions();
void add_probability_functions();
void add_date_functions();
void add_character_functions();
void add_data_step_functions();
void add_publish_functions();  // PACKAGE_BEGIN, INSERT_REF, PACKAGE_PUBLISH, PACKAGE_END
void add_where_functions();
void register_function(const LibraryFunction& f);

}  // namespace qor::platform::language
