// The PROC COMPILE statement: options with values, listing flags and their negations, read in
// any order. The flag pairs apply in a fixed order whatever the order they were written in, so
// that LISTALL always wins over LIST/NOLIST and the single listings.
#include "proccompile/compile_options.h"

#include <cctype>
#include <cstdlib>
#include <map>

#include "engine/file_naming.h"
#include "host/log.h"

namespace qor {
namespace {

constexpr int kCompileSet = 672;
constexpr std::size_t kPackageMax = 32;
constexpr std::size_t kEnvironmentMax = 1024;

// The size test keeps a lone quote character from counting as both the opening and the closing
// quote.
bool is_quoted(const std::string& w) {
  return w.size() >= 2 && (w[0] == '\'' || w[0] == '"') && w.back() == w[0];
}

std::string unquote(const std::string& w) {
  return is_quoted(w) ? w.substr(1, w.size() - 2) : w;
}

// Flags in the order they are applied: each pair sets (1) or clears (0) its listings.
enum Flag { kList, kXref, kListCode, kListDep, kHide, kListSource, kListProg, kDetails,
            kListMeth, kListAll, kFlagCount };

// One word of the statement and what it does to its flag; several words may share a flag, as LISTS
// and LISTSOURCE do.
struct FlagWord {
  const char* word;
  Flag flag;
  bool on;
};
constexpr FlagWord kFlagWords[] = {
    {"LIST", kList, true},           {"NOLIST", kList, false},
    {"XREF", kXref, true},           {"NOXREF", kXref, false},
    {"LISTCODE", kListCode, true},   {"NOLISTCODE", kListCode, false},
    {"LISTDEP", kListDep, true},     {"NOLISTDEP", kListDep, false},
    {"HIDE", kHide, true},           {"NOHIDE", kHide, false},
    {"LISTSOURCE", kListSource, true}, {"LISTS", kListSource, true},
    {"NOLISTSOURCE", kListSource, false}, {"LISTPROG", kListProg, true},
    {"LISTP", kListProg, true},      {"NOLISTPROG", kListProg, false},
    {"DETAILS", kDetails, true},     {"NODETAILS", kDetails, false},
    {"LISTMETH", kListMeth, true},   {"NOLISTMETH", kListMeth, false},
    {"LISTALL", kListAll, true},     {"NOLISTALL", kListAll, false}};

// Host compiler debug options: taken and passed over (the platform's compiler has no such
// switches).
bool is_debug_word(const std::string& w) {
  static const char* const kWords[] = {"FLOW", "PRINT", "PRINTALL", "TRACE", "DEBUG", "DEBUGD",
                                       "DEBUGP", "MEMTRACE", "DEBUGXG"};
  // A leading NO is dropped before the comparison, so NOTRACE is recognised through TRACE. DEBUG
  // and NODEBUG do not get this far, since read_compile_options handles them before it asks here.
  std::string base = w.rfind("NO", 0) == 0 ? w.substr(2) : w;
  for (const char* k : kWords)
    if (base == k || w == k) return true;
  return false;
}

// A state of 0 means the flag was not written and leaves its listing alone; 1 sets it and -1
// clears it. LIST comes before the single listings so that they can refine it: LIST with
// NOLISTSOURCE, in either order, lists only the program.
void apply_flags(const int (&state)[kFlagCount], CompileOptions* o) {
  CompileListing& l = o->listing;
  auto set = [&](Flag f, bool* target) {
    if (state[f] != 0) *target = state[f] > 0;
  };
  if (state[kList] != 0) l.source = l.program = state[kList] > 0;
  set(kXref, &l.xref);
  set(kListCode, &l.code);
  set(kListDep, &l.dependencies);
  set(kHide, &o->hide);
  set(kListSource, &l.source);
  set(kListProg, &l.program);
  set(kDetails, &l.details);
  set(kListMeth, &l.methods);
  // Applied last, so it overrides the flags above: NOLISTALL with LIST ends with both listings
  // off. The methods listing and hide are not part of it.
  if (state[kListAll] != 0) {
    bool on = state[kListAll] > 0;
    l.source = l.program = l.dependencies = l.code = l.xref = l.details = on;
  }
}

// The value after "=": a word, or the words of a parenthesised list.
std::vector<std::string> option_values(const std::vector<std::string>& w, std::size_t* i) {
  std::vector<std::string> values;
  // The index moves only when "=" follows, and then ends on the last word used, so that the
  // caller's loop steps to the next option. For LIBRARY = ( A , B ) it goes from 0 to 6, the
  // closing parenthesis, and returns A and B.
  if (*i + 1 >= w.size() || w[*i + 1] != "=") return values;
  *i += 2;
  if (*i >= w.size()) return values;
  if (w[*i] != "(") {
    values.push_back(w[*i]);
    return values;
  }
  for (++*i; *i < w.size() && w[*i] != ")"; ++*i)
    if (w[*i] != ",") values.push_back(w[*i]);
  return values;
}

void set_package(const std::string& name, CompileOptions* o) {
  o->package = name;
  // Too long a name is reported in full and then cut to 32 characters; the statement is still
  // accepted.
  if (o->package.size() > kPackageMax) {
    xpmlog(kCompileSet, 16, static_cast<int>(name.size()), name.c_str());
    o->package.resize(kPackageMax);
  }
  // PACKAGE= alone sends the methods to WORK.CMPSUBS. A catalog named earlier by OUTLIB= is kept,
  // and one named later replaces this default.
  if (!o->catalog_output) {
    o->catalog_output = true;
    o->out_libref = "WORK";
    o->out_member = "CMPSUBS";
  }
}

}  // namespace

// Points do not split a word, and quoted text stays whole with its quotes, which later tell a path
// from a name: out=a.b label='x y' gives out, =, a.b, label, =, 'x y'.
std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '\'' || c == '"') {
      std::size_t end = text.find(c, i + 1);
      // Without a closing quote the rest of the text becomes one word, and the index below then
      // reaches the end of the text.
      if (end == std::string::npos) end = text.size() - 1;
      words.push_back(text.substr(i, end - i + 1));
      i = end + 1;
    } else if (std::string("=(),/{}[]*").find(c) != std::string::npos) {
      words.emplace_back(1, c);
      ++i;
    } else {
      std::size_t start = i;
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) &&
             std::string("=(),/{}[]*'\"").find(text[i]) == std::string::npos)
        ++i;
      words.push_back(text.substr(start, i - start));
    }
  }
  return words;
}

std::string upper(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF, which a plain char may hold.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

CompileDataset dataset_of(const std::string& word) {
  std::string name = upper(unquote(word));
  std::size_t point = name.find('.');
  if (point == std::string::npos) return {"WORK", name};
  return {name.substr(0, point), name.substr(point + 1)};
}

// Options are stored as they are met, so after a return of 1 those before the refused word are
// already in the result. Only the listing flags wait until the whole text is read.
int read_compile_options(const std::string& text, CompileOptions* o) {
  std::vector<std::string> w = split_words(text);
  int flags[kFlagCount] = {};
  for (std::size_t i = 0; i < w.size(); ++i) {
    std::string key = upper(w[i]);
    bool flag_word = false;
    for (const FlagWord& f : kFlagWords)
      if (key == f.word) {
        // Of a flag and its negation the one written last counts: LIST NOLIST leaves -1.
        flags[f.flag] = f.on ? 1 : -1;
        flag_word = true;
      }
    if (flag_word) continue;
    if (key == "PURGE") {
      o->purge = true;
      continue;
    }
    if (key == "DEBUG" || key == "NODEBUG") {
      // DEBUG or DEBUG=n: the debug value is the low byte of n (1 without a value).
      std::vector<std::string> values = key == "DEBUG" ? option_values(w, &i) : std::vector<std::string>{};
      // DEBUG alone gives 1, NODEBUG gives 0, and DEBUG=259 gives 259 & 0xFF = 3.
      long n = key == "NODEBUG" ? 0 : values.empty() ? 1 : std::strtol(values.front().c_str(), nullptr, 10);
      o->debug = static_cast<int>(n & 0xFF);
      continue;
    }
    if (is_debug_word(key)) continue;
    // Copied before option_values moves the index, so that the messages below name the option and
    // not its value.
    const std::string word = w[i];
    std::vector<std::string> values = option_values(w, &i);
    if (values.empty()) {
      xpmlog(kCompileSet, 25, static_cast<int>(word.size()), word.c_str());
      return 1;
    }
    const std::string& v = values.front();
    if (key == "DATA") {
      o->data = dataset_of(v);
    } else if (key == "OUT") {
      o->out = dataset_of(v);
    } else if (key == "LIBRARY" || key == "INLIB" || key == "CATNAME" || key == "LIBNAME") {
      for (const std::string& name : values) o->libraries.push_back(unquote(name));
    } else if (key == "OUTLIB" || key == "OUTCAT") {
      o->catalog_output = true;
      // Drops the path of an earlier OUTLIB=, which would otherwise stay beside a catalog now
      // given by name.
      o->out_path.clear();
      std::string name = unquote(v);
      // Both tests are needed: v differs from name only if quotes were removed, and a quoted name
      // without a slash is still read as lib.member. An unquoted path would not arrive whole,
      // because split_words breaks it at each slash.
      if (v != name && name.find('/') != std::string::npos) {
        // The path form: a directory and the catalog's name; the directory gets a libref.
        char ref[8];
        MEMBERNAME member{};
        char path[4096] = {};
        int newly = 0;
        if (zoutfil(name.c_str(), static_cast<int>(name.size()), "CATALOG ", ref, &member, path,
                    sizeof path, &newly, 1) != 0)
          return 1;  // zoutfil said why
        // The libref fills eight characters without a terminator, hence the explicit length; the
        // padding blanks are then cut off.
        std::string libref(ref, 8);
        libref.erase(libref.find_last_not_of(' ') + 1);
        o->out_libref = upper(libref);
        o->out_member = upper(std::string(member.text, static_cast<std::size_t>(member.len)));
        o->out_path = path;
        continue;
      }
      CompileDataset catalog = dataset_of(v);
      o->out_libref = catalog.libref;
      o->out_member = catalog.member;
    } else if (key == "PACKAGE" || key == "PKG") {
      set_package(unquote(v), o);
    } else if (key == "ENV" || key == "ENVIRONMENT") {
      o->environment = unquote(v).substr(0, kEnvironmentMax);
    } else if (key == "LABEL") {
      o->label = unquote(v);
    } else if (key == "MODEL") {
      o->model = upper(unquote(v));
    } else {
      xpmlog(kCompileSet, 25, static_cast<int>(word.size()), word.c_str());
      return 1;
    }
  }
  if (o->debug) o->listing.details = true;  // the flags below may turn it off again
  apply_flags(flags, o);
  return 0;
}

}  // namespace qor
