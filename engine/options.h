// The engine's numbered options: the option record with its defaults, setting with the
// clamp rules, reading, printing, and the format options' parsing.
#pragma once
#include <cstdint>

#include "engine/names.h"
#include "engine/type_names.h"

namespace qor {

// A format option: the text as given, the host's parsed description, the format name
// alone, its width and decimals.
struct FormatRecord {
  RSKNAME text;
  std::int32_t parsed[8];  // the host's description (code + decimals, ranges), width in force
  char name[32];
  int width;
  int decimals;
};

// One option record. Flags are one byte, 1 on and 0 off.
struct OptionRecord {
  double alpha;                                      // 101 ALPHA
  double epsilon;                                    // 102 EPSILON
  double hlwbnd;                                     // 103 HLWBND
  double bandwidth;                                  // 104 BANDWIDTH
  double varoptdrop;                                 // 114 VAROPTDROP
  int ndensity;                                      // 105 NDENSITY
  unsigned char psdmethod, kernel, vardef, pctldef;  // 116, 106, 107, 108
  unsigned char curconv;                             // 109
  int nboot;                                         // 110
  int evtcutoff;                                     // 111
  unsigned char simadjust, brutevaropt;              // 112, 115
  unsigned char hcubs, hcubstyle, cube;              // 201, 204, 205
  unsigned char datasets, runsummary, outall, mitigation, allscore,
      outerror;                                         // 202 203 200 335 336 210
  unsigned char instvals, instcfs, mktrates, combined;  // 211 228 212 213
  unsigned char out214, out215, out217, out218, out216;
  unsigned char simstats, evtstats, simdens, simrfim, simrfstats, simstates,
      simvalues;                        // 219 227 220-224
  unsigned char optsummary, optvalues;  // 235 236
  unsigned char allstates, allprice, allcashflow, compduration, shocks,
      modcov;  // 268 269 272 273 270 271
  unsigned char out226;
  unsigned char states, values, ags;                      // 231 232 233
  unsigned char detailed, posneg, senstrans;              // 250 253 251
  unsigned char fixed, cholesky, valuestats, instarrays;  // 256 255 254 206
  RSKPNAME archive;                                       // 207
  FormatRecord formats[7];                                // 241 FMTVALUE ... 247 FMTCFNOTE
  RSKPNAME format_path;                                   // 248 FORMATS
  RSKPNAME im_folder;                                     // 285
  RSKPNAME cube_path;                                     // 284
  RSKNAME olap_schema, olap_host;                         // 281 282
  RSKNAME cube_metalib;                                   // 287
  RSKLNAME cube_metaref;                                  // 288
  RSKNAME auth_domain;                                    // 283
  RSKLNAME cube_datalib;                                  // 286
  RSKNAME cube_name;                                      // 289
  unsigned char keeplib, autosave, autores, search, envcopy, backsave, precise, optimize;
  int counter321, counter322;
  int prgsnote;        // 326
  int maxthreads;      // 350
  int counters331[4];  // 331 to 334
};

// The options block of the run context.
struct RSKOPT {
  OptionRecord records[3];  // 0 defaults, 1 current, 2 front-end working record
  double percentiles[21];
  TypeNamesVector type_names;
};

// Fills the default option record and makes it current; 0, or 1 when a default format
// cannot be parsed.
[[nodiscard]] int default_options(RSKCON* con);
// Points the name records of a record at its own buffers: every copy of a record needs it,
// since a name record's text pointer is its own buffer.
void rebind_option_names(OptionRecord* rec);
// Sets one option of a record: a number is clamped into the option's range, a flag always set,
// a name or path taken as given (an empty one clears it, a long one is stored cut and the cut
// reported, 598/97). kOptionSet, or kOptionRefused when the option keeps what it held: a
// missing number, an ARCHIVE= that is no directory or a format that does not parse (each
// reported), or a code that names no option.
constexpr int kOptionSet = 0;
constexpr int kOptionRefused = 1;
[[nodiscard]] int rskopts(RSKCON* con, int code, OptionRecord* rec, long ivalue, double dvalue,
                          const char* text, int length);
// Reads an option through the out-parameter of its type; 0, or 1 for a code not read here.
[[nodiscard]] int rskoptg(RSKCON* con, int code, const OptionRecord* rec, long* ivalue,
                          double* dvalue, NameHead* text);
// Prints the options of a group to the listing: 0 system, 1 analysis, 2 output, 3 all. 0, so
// it is not nodiscard.
int rskoptp(RSKCON* con, const OptionRecord* rec, int group);
[[nodiscard]] int rskfmt(RSKCON* con, FormatRecord* fmt, const char* text, int length, int message);

// The one rule of option limits: the clamp range of an option code (also what its code-table
// entry shows). False for options that are not clamped.
struct OptionLimits {
  double lower, upper;
};
bool option_limits(int code, OptionLimits* limits);

}  // namespace qor
