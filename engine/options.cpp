// The engine's numbered options: defaults, setting with clamping (one rule, shared with the
// limits that the option code tables show), reading, printing and format parsing.
#include "engine/options.h"

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <system_error>

#include "engine/code_tables.h"
#include "engine/option_limits.h"
#include "engine/option_rows.h"
#include "engine/print_line.h"
#include "engine/rskcon.h"
#include "host/formats.h"
#include "host/log.h"
#include "host/missing.h"
#include "support/runtime.h"

namespace qor {
namespace {

// Bit of con->trace_flags that follows option 250: rskopts sets it when DETAILED goes on and
// clears it when it goes off, leaving the other bits alone.
constexpr int kDetailTrace = 8;

// How an option is kept in the record.
enum FieldKind { kNone, kDouble, kInt, kByte, kFlag, kPath, kName, kLib, kFormat };
// p has lost its type, so every cast of it must go by kind. kByte and kFlag both mean one unsigned
// char and differ only in how a value is set: clamped, or reduced to 0 or 1.
struct Field {
  FieldKind kind;
  void* p;
};

// Turns a code into the address of its member in this record, so that rskopts and rskoptg need no
// case per option. The pointer is good only while the record stays where it is.
Field field_of(OptionRecord* r, int code) {
  switch (code) {
// Each row becomes one case label, so a code listed twice, even in two different lists, does not
// compile. The member may be an array element: 243 yields &r->formats[2].
#define QOR_OPTION_FIELD(code, type, keyword, message, kind, member) \
  case code:                                                      \
    return {kind, &r->member};
    QOR_ANALYSIS_OPTIONS(QOR_OPTION_FIELD)
    QOR_OUTPUT_OPTIONS(QOR_OPTION_FIELD)
    QOR_SYSTEM_OPTIONS(QOR_OPTION_FIELD)
    QOR_INTERNAL_OPTIONS(QOR_OPTION_FIELD)
#undef QOR_OPTION_FIELD
    default:
      // A code in none of the lists ends here; callers test for kNone before they touch p.
      return {kNone, nullptr};
  }
}

// Indexed by code - 101, so the order must follow codes 101 to 104: 103 gives index 2,
// anal_hlwbnd. Code 114 is out of that run and is named separately in rskopts.
const char* const kMissingNames[] = {"anal_alpha", "anal_epsilon", "anal_hlwbnd", "anal_bandwidth"};

double clamp(double v, const OptionLimits& l) {
  if (v < l.lower) return l.lower;
  if (v >= l.upper) return l.upper;
  return v;
}

// The comparison is made in double and the bound is then truncated to long, so the range of an
// integer option should have whole-number ends.
long clamp_integer(long v, const OptionLimits& l) {
  if (v < l.lower) return static_cast<long>(l.lower);
  if (v >= l.upper) return static_cast<long>(l.upper);
  return v;
}

// NDENSITY: clamped, then the smallest power of two from 2 up that is at least the value.
int set_ndensity(OptionRecord* rec, long value) {
  OptionLimits l;
  option_limits(105, &l);
  long v = clamp_integer(value, l);
  // With 100 in range, p runs 2, 4, 8 and on to 128, which is stored.
  long p = 2;
  while (p < v) p *= 2;
  // Compared with the value asked for, not the clamped one, so both clamping and rounding up are
  // reported: 100 stored as 128 logs the message, 64 kept as 64 does not.
  if (p != value)
    xpmlog(598, 1424, static_cast<int>(l.lower), static_cast<int>(l.upper), static_cast<int>(p),
           static_cast<int>(value));
  rec->ndensity = static_cast<int>(p);
  return kOptionSet;
}

// Overwrites the listed switches in both directions, so the order of calls matters: an output
// option set before OUTALL is lost, one set after it holds.
void set_outall(OptionRecord* r, bool on) {
  unsigned char v = on ? 1 : 0;
  r->outall = v;
  for (unsigned char* f :
       {&r->hcubs,      &r->datasets,  &r->valuestats,  &r->mktrates,   &r->out214,
        &r->combined,   &r->simstats,  &r->evtstats,    &r->simdens,    &r->simrfim,
        &r->simrfstats, &r->simstates, &r->simvalues,   &r->optsummary, &r->optvalues,
        &r->allstates,  &r->allprice,  &r->allcashflow, &r->shocks,     &r->modcov,
        &r->instvals,   &r->senstrans, &r->outerror})
    *f = v;
  if (on) r->mitigation = r->allscore = 1;  // turned off only by their own options
}

// The name setters answer 1 for an empty or cut text, which they have set all the same (a cut
// reported): for an option that is no refusal.
int set_text(int) { return kOptionSet; }

int set_archive(RSKCON* con, OptionRecord* rec, const char* text, int length) {
  // A negative length means the text ends at its null character; a null text then counts as empty.
  if (length < 0) length = text ? static_cast<int>(std::strlen(text)) : 0;
  std::error_code ec;
  // The error_code overload makes a failed lookup answer false instead of throwing, so an
  // unreadable path is refused like a missing one. The record is not touched before this test
  // passes.
  if (!text || length <= 0 ||
      !std::filesystem::is_directory(std::filesystem::path(std::string(text, length)), ec)) {
    xpmlog(598, 1421, length, text ? text : "");
    return kOptionRefused;
  }
  return set_text(rskpnam(con, &rec->archive, text, length));
}

}  // namespace

bool option_limits(int code, OptionLimits* limits) {
  OptionRange r = option_range(code);
  // On false, limits is left as the caller had it.
  if (!r.clamped) return false;
  *limits = {r.lower, r.upper};
  return true;
}

// Parses first and writes afterwards: a text that zldfmt rejects leaves fmt exactly as it was,
// which is what lets rskopts report the option as refused. The caller supplies the message number,
// one for each format option.
int rskfmt(RSKCON* con, FormatRecord* fmt, const char* text, int length, int message) {
  if (length < 0) length = text ? static_cast<int>(std::strlen(text)) : 0;
  if (length > 32) length = 32;
  // One byte more than the longest text taken, and zero-filled, so the copy always ends in a null
  // character.
  char given[33] = {};
  if (text && length > 0) std::memcpy(given, text, length);
  XFRINFO parsed{};
  int parsed_width = 0;
  if (zldfmt(given, &parsed, &parsed_width) != 0) {
    xpmlog(598, message, length, given);
    return 1;
  }
  char name[33] = {};
  int width = 0, decimals = 0;
  zspltfm(given, 0, name, &width, &decimals);
  rskname(con, &fmt->text, given, length);
  // The description: the format's code with its decimals and its ranges, then the width in force.
  static_assert(sizeof parsed < sizeof fmt->parsed);
  // Cleared first because parsed is shorter than the array. The assertion above keeps it from
  // filling the array, whose last element takes the width.
  std::memset(fmt->parsed, 0, sizeof fmt->parsed);
  std::memcpy(fmt->parsed, &parsed, sizeof parsed);
  fmt->parsed[7] = parsed_width;
  // The name is padded with blanks to its full 32 bytes and has no terminating null, so it can't
  // be read as a C string.
  std::memset(fmt->name, ' ', sizeof fmt->name);
  std::memcpy(fmt->name, name, std::strlen(name));
  // A width or decimals above 65534 is stored as 0.
  fmt->width = width > 65534 ? 0 : width;
  fmt->decimals = decimals > 65534 ? 0 : decimals;
  return 0;
}

int rskopts(RSKCON* con, int code, OptionRecord* rec, long ivalue, double dvalue, const char* text,
            int length) {
  // The field's kind decides which of ivalue, dvalue and text is read; the others are ignored.
  Field f = field_of(rec, code);
  OptionLimits l{};
  switch (f.kind) {
    case kDouble:
      if (is_missing(dvalue)) {
        int i = code == 114 ? -1 : code - 101;
        xebug("rskopts: missing value for %s.", i < 0 ? "anal_varoptdrop" : kMissingNames[i]);
        return kOptionRefused;
      }
      // The result is not checked, so every kDouble option needs a clamped range: without one, l
      // stays {0, 0} and clamp turns any value into 0.
      option_limits(code, &l);
      *static_cast<double*>(f.p) = clamp(dvalue, l);
      return kOptionSet;
    case kInt:
      if (code == 105) return set_ndensity(rec, ivalue);
      // Here a range is optional: a kInt code without one is stored as given.
      if (option_limits(code, &l)) ivalue = clamp_integer(ivalue, l);
      *static_cast<int*>(f.p) = static_cast<int>(ivalue);
      return kOptionSet;
    case kByte:
      // As with kDouble, a range is required, and it must lie within 0 to 255 for the cast to keep
      // the value.
      option_limits(code, &l);
      *static_cast<unsigned char*>(f.p) = static_cast<unsigned char>(clamp_integer(ivalue, l));
      return kOptionSet;
    case kFlag:
      if (code == 200) {
        set_outall(rec, ivalue != 0);
        return kOptionSet;
      }
      *static_cast<unsigned char*>(f.p) = ivalue != 0;
      // DETAILED also acts on the run context, whichever record is being set. Copying a record
      // does not carry this effect along.
      if (code == 250)
        con->trace_flags =
            ivalue ? con->trace_flags | kDetailTrace : con->trace_flags & ~kDetailTrace;
      return kOptionSet;
    case kPath:
      if (code == 207) return set_archive(con, rec, text, length);
      return set_text(rskpnam(con, static_cast<RSKPNAME*>(f.p), text, length));
    case kName:
      if (code == 289) return set_text(rskname(con, static_cast<RSKNAME*>(f.p), text, length));
      return set_text(copy_gqtname(con, static_cast<RSKNAME*>(f.p), text, length));
    case kLib:
      return set_text(copy_libname(con, static_cast<RSKLNAME*>(f.p), text, length));
    case kFormat:
      // The message number follows the code: 243 gives 1443. default_options counts the same way
      // from 1441.
      return rskfmt(con, static_cast<FormatRecord*>(f.p), text, length, 1441 + (code - 241)) == 0
                 ? kOptionSet
                 : kOptionRefused;
    case kNone:
      break;
  }
  xebug("rskopts: invalid option code %i.", code);
  return kOptionRefused;
}

// Writes only the out-parameter that fits the field's kind, and none when it answers 1. A text is
// handed out as a pointer into the record, not as a copy, so it lasts only as long as the record
// and its present value.
int rskoptg(RSKCON*, int code, const OptionRecord* rec, long* ivalue, double* dvalue,
            NameHead* text) {
  // 218 has a field and can be set, but is not read through here.
  if (code == 218 || code == 225) return 1;
  Field f = field_of(const_cast<OptionRecord*>(rec), code);
  switch (f.kind) {
    case kDouble:
      *dvalue = *static_cast<double*>(f.p);
      return 0;
    case kInt:
      *ivalue = *static_cast<int*>(f.p);
      return 0;
    case kByte:
    case kFlag:
      *ivalue = *static_cast<unsigned char*>(f.p);
      return 0;
    case kPath:
    case kName:
    case kLib:
    case kFormat: {
      // The cast starts from void*, so each path, name and library record must begin with its
      // NameHead.
      const NameHead* h =
          f.kind == kFormat ? &static_cast<FormatRecord*>(f.p)->text : static_cast<NameHead*>(f.p);
      text->length = h->length;
      text->text = h->text;
      return 0;
    }
    case kNone:
      break;
  }
  return 1;
}

// Builds records[0], then copies it to records[1]; records[2] is not filled here. The values are
// assigned directly, without the clamping of rskopts, so a changed default must be checked against
// its range by hand.
int default_options(RSKCON* con) {
  RSKOPT* o = con->options;
  OptionRecord* r = &o->records[0];
  // Whatever is not assigned below stays 0: flags off, NBOOT 0, texts empty.
  std::memset(static_cast<void*>(r), 0, sizeof *r);
  r->alpha = 0.05;
  r->epsilon = 0.0001;
  r->hlwbnd = 0.000001;
  r->bandwidth = 0.5;
  r->varoptdrop = 0.5;
  r->ndensity = 32;
  r->psdmethod = 3;
  r->kernel = 1;
  r->vardef = 2;
  r->pctldef = 1;
  r->curconv = 1;
  r->evtcutoff = 5;
  r->hcubstyle = 1;
  r->datasets = r->outerror = r->simstats = r->simdens = r->optsummary = r->optvalues = 1;
  r->out214 = r->out215 = r->out216 = r->out217 = r->out218 = 1;
  r->out226 = 1;
  static const char* const kFormats[] = {"COMMA16.2",   "D10.3", "COMMA10.2", "DATE9.",
                                         "DATETIME18.", "TOD8.", "D10.3"};
  int failed = 0;
  // A format that fails does not stop the loop; the remaining defaults are still set and the
  // failure is returned at the end.
  for (int i = 0; i < 7; ++i) failed |= rskfmt(con, &r->formats[i], kFormats[i], -1, 1441 + i);
  r->envcopy = r->backsave = r->optimize = 1;
  r->precise = 0;
  r->prgsnote = 250;
  r->maxthreads = 256;
  // Every name record points at its own buffer even while empty.
  for (RSKPNAME* p : {&r->archive, &r->format_path, &r->im_folder, &r->cube_path}) {
    p->text = p->buffer;
    p->capacity = sizeof p->buffer;
  }
  for (RSKNAME* n :
       {&r->olap_schema, &r->olap_host, &r->cube_metalib, &r->auth_domain, &r->cube_name}) {
    n->text = n->buffer;
    n->capacity = sizeof n->buffer;
  }
  for (RSKLNAME* n : {&r->cube_metaref, &r->cube_datalib}) {
    n->text = n->buffer;
    n->capacity = sizeof n->buffer;
  }
  o->records[1] = *r;
  // The plain copy left the text pointers of records[1] aimed at the buffers of records[0];
  // without this call, reading the current names would show the defaults.
  rebind_option_names(&o->records[1]);
  static const double kPercentiles[21] = {0,    0.005, 0.01, 0.025, 0.05, 0.1,   0.2,
                                          0.25, 0.3,   0.4,  0.5,   0.6,  0.7,   0.75,
                                          0.8,  0.9,   0.95, 0.975, 0.99, 0.995, 1};
  std::memcpy(o->percentiles, kPercentiles, sizeof kPercentiles);
  return failed ? 1 : 0;
}

// Lengths and capacities are right after a copy, so only the pointers are reset. A new path, name
// or library member must be added to these lists and to those in default_options.
void rebind_option_names(OptionRecord* r) {
  for (RSKPNAME* p : {&r->archive, &r->format_path, &r->im_folder, &r->cube_path})
    p->text = p->buffer;
  for (RSKNAME* n :
       {&r->olap_schema, &r->olap_host, &r->cube_metalib, &r->auth_domain, &r->cube_name})
    n->text = n->buffer;
  for (RSKLNAME* n : {&r->cube_metaref, &r->cube_datalib}) n->text = n->buffer;
  for (FormatRecord& f : r->formats) f.text.text = f.text.buffer;
}

// ---- Printing -------------------------------------------------------------------------

namespace {

// Null makes print_option show the number instead. For 106, 116, 205 and 204 the last name also
// covers every value not tested: PSDMETHOD 3, the default, prints SPECTRAL.
const char* named_value(int code, long v) {
  switch (code) {
    case 106:
      return v == 1 ? "NORMAL" : v == 2 ? "TRIANGULAR" : "QUADRATIC";
    case 107:
      return v == 1 ? "N" : v == 2 ? "DF" : nullptr;
    case 116:
      return v == 1 ? "OLDSPECTRAL" : v == 2 ? "DOWNWEIGHT" : "SPECTRAL";
    case 205:
      return v == 0 ? "NONE" : v == 2 ? "POSTREPORT" : "PREREPORT";
    case 204:
      return v == 2 ? "SIMPLE" : "NORMAL";
    default:
      return nullptr;
  }
}

// rskoptg fills a variable by the field's kind, while the switch below picks one by the entry's
// type, so the two columns of an option's row must agree.
void print_option(RSKCON* con, const OptionRecord* rec, const OptionEntry& e) {
  if (e.code == 204 && !rec->hcubs) return;  // the cube style shows only with cube output
  long iv = 0;
  double dv = 0;
  NameHead text{};
  if (rskoptg(con, e.code, rec, &iv, &dv, &text) != 0) return;
  PrintLine line;
  line.add("%+*t%*.*s: ", 11, static_cast<int>(e.label_length), 44, e.label);
  switch (e.type) {
    case kOptInteger:
      if (const char* name = named_value(e.code, iv))
        line.add("%*.-10s", -1, name);
      else
        line.add("%10li", iv);
      break;
    case kOptFlag:
      line.add("%*.-10s", -1, iv ? "YES" : "NO");
      break;
    case kOptText:
      line.add("\"%*s\"", static_cast<int>(text.length), text.text ? text.text : "");
      break;
    case kOptReal:
      line.add("%10.98f", dv);
      break;
    default:
      break;
  }
  line.flush();
}

// The heading is left out when its message can't be read, but the options still print. Entry 0 of
// the table is passed over.
void print_group(RSKCON* con, const OptionRecord* rec, const CodeTable<OptionEntry>& t, int heading,
                 bool skip_precise) {
  char text[128];
  if (wkread(598, heading, text, sizeof text) >= 0) xpsout("%+*t%s", 7, text);
  for (int i = 1; i < t.accepted; ++i) {
    if (skip_precise && t.entries[i].code == 308) continue;
    print_option(con, rec, t.entries[i]);
  }
}

}  // namespace

// Group 3 prints system, analysis and output options in that order. Any other unknown number
// prints just the title. PRECISE is held back from the system group.
int rskoptp(RSKCON* con, const OptionRecord* rec, int group) {
  xpmout(598, 6510);
  if (group == 0 || group == 3) print_group(con, rec, con->codes.system_options, 6503, true);
  if (group == 1 || group == 3) print_group(con, rec, con->codes.analysis_options, 6501, false);
  if (group == 2 || group == 3) print_group(con, rec, con->codes.output_options, 6502, false);
  return 0;
}

}  // namespace qor
