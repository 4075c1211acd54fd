// External function packages of a run: the package names recorded once each, the RISK32
// entries of the catalogs they name read once per run, the shared modules of every package
// loaded by base name from the module directories (never from a path that a package names),
// the descriptions read into records for outside callers, and entry points looked up in the
// modules of a package.
#include "engine/function_packages.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "host/library.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/pool.h"
#include "host/toolkit.h"

namespace qor {
namespace {

constexpr int kPackageSet = 673;
constexpr int kOutOfMemory = 1016;
constexpr int kListPoolFailed = 1008;
// Entry types are compared as eight characters, hence the two trailing blanks.
constexpr const char* kPackageType = "RISK32  ";
// Size of the stack buffers for list texts; a text of this length or more is read a second time
// into a string of its exact size.
constexpr int kTextRoom = 4096;

// Fills a fixed field that has no terminating NUL: shorter text is padded with blanks, longer text
// is cut at room. Fields padded this way can be compared with memcmp over their full size.
void pad(char* field, int room, const std::string& text) {
  std::memset(field, ' ', static_cast<std::size_t>(room));
  std::memcpy(field, text.data(),
              std::min<std::size_t>(text.size(), static_cast<std::size_t>(room)));
}

std::string upper(std::string s) {
  // The cast to unsigned char matters because toupper is undefined for negative char values.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Splits a name at its dots and keeps empty levels, so "A..B" gives "A", "" and "B". The result
// has at least one element, even for an empty name.
std::vector<std::string> levels(const std::string& name) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = name.find('.', start);
    out.push_back(name.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return out;
}

// A zeroed record of the context's pool; null when it has no room.
template <class T>
T* take(EFNCTX* c, std::size_t count = 1) {
  // The pool is made on first need and marked as owned, so efnterm deletes it. A context that was
  // given a pool, as efnclib does, keeps own_pool at 0 and leaves that pool alone.
  if (!c->pool) {
    c->pool = xmpoolc(512, 1024, 0);
    c->own_pool = 1;
    if (!c->pool) return nullptr;
  }
  return static_cast<T*>(c->pool->allocate(c->pool, sizeof(T) * count, kPoolCleared));
}

// The extra byte comes cleared from the pool and serves as the terminating NUL. Null means the
// pool is full.
char* copy_text(EFNCTX* c, const std::string& s) {
  char* t = take<char>(c, s.size() + 1);
  if (t) std::memcpy(t, s.data(), s.size());
  return t;
}

// A text item of a list; empty when absent.
std::string text_item(const SLIST* list, const char* name, bool* present = nullptr) {
  char buf[kTextRoom];
  int length = 0;
  bool found = slgnc(list, name, -1, buf, sizeof buf, &length) == 0;
  if (present) *present = found;
  if (!found) return std::string();
  // The length has to leave room for the NUL: 4095 characters fit the buffer, while a text of 5000
  // is fetched again into 5001 bytes and then cut back to 5000.
  if (length < static_cast<int>(sizeof buf))
    return std::string(buf, static_cast<std::size_t>(length));
  std::string big(static_cast<std::size_t>(length) + 1, '\0');
  (void)slgnc(list, name, -1, big.data(), length + 1, &length);  // absent, the default stands
  big.resize(static_cast<std::size_t>(length));
  return big;
}

// An absent item and a stored 0 give the same result, so callers that must tell them apart need a
// separate item, as read_missing does with its SET flags.
long int_item(const SLIST* list, const char* name) {
  long v = 0;
  (void)slgni(list, name, -1, &v, 0);  // absent, the default stands
  return v;
}

// Gets the sublist's id by name and turns the id into a pointer; null when the item is absent or
// is not a list.
SLIST* list_item(const SLIST* list, const char* name) {
  int id = 0;
  if (slgnl(list, name, -1, &id) != 0) return nullptr;
  return slistp(nullptr, id);
}

// The text items of a sublist, in order.
std::vector<std::string> texts_of(const SLIST* list) {
  std::vector<std::string> out;
  // List positions count from 1, and a null list gives no texts.
  for (int i = 1; list && i <= slnitm(list); ++i) {
    char buf[kTextRoom];
    int length = 0;
    // Items that cannot be read as text are skipped, so the result can be shorter than the list
    // and its indexes need not match list positions.
    if (slitmc(list, i, buf, sizeof buf, &length) != 0 || length < 0) continue;
    if (length >= static_cast<int>(sizeof buf)) {
      std::string big(static_cast<std::size_t>(length) + 1, '\0');
      slitmc(list, i, big.data(), length + 1, &length);
      big.resize(static_cast<std::size_t>(length));
      out.push_back(big);
    } else {
      out.emplace_back(buf, static_cast<std::size_t>(length));
    }
  }
  return out;
}

// Returns null both for no lines and for a full pool. Callers therefore set their line count from
// the returned pointer, so that a null array goes with a count of 0.
char** copy_lines(EFNCTX* c, const std::vector<std::string>& lines) {
  if (lines.empty()) return nullptr;
  char** out = take<char*>(c, lines.size());
  for (std::size_t i = 0; out && i < lines.size(); ++i)
    if (!(out[i] = copy_text(c, lines[i]))) return nullptr;
  return out;
}

// An absent or empty label becomes eight blanks, so a null label in a record can only come from a
// failed allocation.
std::string label_or_blanks(const SLIST* list, const char* name) {
  std::string l = text_item(list, name);
  return l.empty() ? std::string(8, ' ') : l;
}

// ---- modules ----

// Loads one module of a package; the handle, null when it cannot be loaded (reported).
QXMODULE* load_module(const std::string& item) {
  char base[kEfnBaseNameRoom];
  if (efnlbn(static_cast<int>(item.size()), item.data(), base) != 0) return nullptr;
  std::string name(base);
  // The name is shorter than the item when a directory part or trailing blanks were dropped, and
  // the log then shows both texts.
  if (item.size() > name.size()) xpmlog(kPackageSet, 492, item.c_str(), name.c_str());
  QXMODULE* module = nullptr;
  // The name is tried exactly as given first; only when that fails is it tried again in the
  // platform mode, and each outcome is logged.
  if (qxmload(name.c_str(), kQxLoadExact, &module) == 0) {
    xpmlog(kPackageSet, 493, name.c_str());
    return module;
  }
  xpmlog(kPackageSet, 482, name.c_str(), qxjournal());
  if (qxmload(name.c_str(), kQxLoadPlatform, &module) == 0) {
    xpmlog(kPackageSet, 496, name.c_str(), name.c_str());
    return module;
  }
  xpmlog(kPackageSet, 495, name.c_str(), qxjournal());
  return nullptr;
}

// Appends the modules of INCLIBS to the context's handles; the first new handle's index.
int load_modules(EFNCTX* c, const SLIST* inclibs, int* first) {
  std::vector<std::string> items = texts_of(inclibs);
  *first = c->module_count;
  if (items.empty()) return 0;
  int total = c->module_count + static_cast<int>(items.size());
  // A larger array is taken for all handles, old and new, so the loop below needs no bounds check.
  // The old array stays in the pool, because function records read earlier still point into it.
  QXMODULE** grown = take<QXMODULE*>(c, static_cast<std::size_t>(total));
  if (!grown) return kOutOfMemory;
  if (c->modules) std::memcpy(grown, c->modules, sizeof(QXMODULE*) * c->module_count);
  c->modules = grown;
  // A module that fails to load still takes a slot, holding null, so loading goes on with the next
  // item. Code that walks the handles has to skip nulls, as efnterm and efnload do.
  for (const std::string& item : items) c->modules[c->module_count++] = load_module(item);
  return 0;
}

// ---- descriptions ----

// The argument records of ARGS, consecutive and linked; null when there are none.
EFNARG* read_args(EFNCTX* c, const SLIST* args, int* count, bool* failed) {
  *count = args ? slnitm(args) : 0;
  if (*count <= 0) {
    *count = 0;
    return nullptr;
  }
  // One block holds all the records, so they can be walked by index or through next.
  EFNARG* records = take<EFNARG>(c, static_cast<std::size_t>(*count));
  if (!records) {
    *failed = true;
    return nullptr;
  }
  for (int i = 0; i < *count; ++i) {
    EFNARG& a = records[i];
    // The last record's next stays null because the block was cleared.
    if (i + 1 < *count) a.next = &records[i + 1];
    int id = 0;
    SLIST* item = slitml(args, i + 1, &id) == 0 ? slistp(nullptr, id) : nullptr;
    char list_name[64] = {};
    slitmn(args, i + 1, list_name, sizeof list_name);
    // An item that is not a list leaves its record zeroed but still counted, so later arguments
    // keep their positions.
    if (!item) continue;
    a.label = copy_text(c, label_or_blanks(item, "LABEL"));
    a.type = static_cast<std::int32_t>(int_item(item, "ARGCODE"));
    a.modifier = static_cast<unsigned char>(int_item(item, "MODIFIER"));
    a.flag1 = static_cast<unsigned char>(int_item(item, "FLAG1"));
    a.flag2 = static_cast<unsigned char>(int_item(item, "FLAG2"));
    a.flag3 = static_cast<unsigned char>(int_item(item, "FLAG3"));
    a.dim1 = static_cast<std::int32_t>(int_item(item, "DIM1"));
    a.dim2 = static_cast<std::int32_t>(int_item(item, "DIM2"));
    bool named = false;
    std::string name = text_item(item, "ARGNAME", &named);
    // The item's own name in the list replaces only an absent ARGNAME; one that is present but
    // empty becomes eight blanks.
    if (!named) name = list_name;
    a.name = copy_text(c, name.empty() ? std::string(8, ' ') : name);
    bool has_struct = false;
    std::string sname = text_item(item, "STRNAME", &has_struct);
    if (has_struct) a.struct_name = copy_text(c, sname);
    a.enum_value = static_cast<std::int32_t>(int_item(item, "ENUMVALUE"));
    // Both texts fall back to blanks, so a null here means the pool is full. The caller checks
    // failed and gives up the record.
    if (!a.label || !a.name) *failed = true;
  }
  return records;
}

// Each kind has a SET item that says whether its value applies, and the flag is kept in the record
// because 0 is itself a possible missing value. For example INTSET 1 with INTMISS -99 sets
// kEfnMissInt and int_missing to -99.
void read_missing(EFNCTX* c, const SLIST* map, const std::string& regname) {
  EFNMISS* m = take<EFNMISS>(c);
  if (!m) return;
  pad(m->regname, 8, regname);
  struct Kind {
    const char* set;
    const char* value;
    std::uint16_t flag;
  };
  const Kind kinds[] = {
      {"INTSET", "INTMISS", kEfnMissInt},     {"UINTSET", "UINTMISS", kEfnMissUint},
      {"LONGSET", "LONGMISS", kEfnMissLong},  {"ULONGSET", "ULONGMISS", kEfnMissUlong},
      {"SHRTSET", "SHRTMISS", kEfnMissShort}, {"USHRTSET", "USHRTMISS", kEfnMissUshort},
      {"DBLSET", "DBLMISS", kEfnMissDouble},  {"PTRSET", nullptr, kEfnMissPtr}};
  for (const Kind& k : kinds) {
    if (int_item(map, k.set) == 0) continue;
    m->flags |= k.flag;
    // The pointer kind has no value item, so only its flag is recorded.
    if (!k.value) continue;
    switch (k.flag) {
      case kEfnMissInt:
        m->int_missing = static_cast<std::int32_t>(int_item(map, k.value));
        break;
      case kEfnMissUint:
        m->uint_missing = static_cast<std::uint32_t>(int_item(map, k.value));
        break;
      case kEfnMissLong:
        m->long_missing = static_cast<std::int32_t>(int_item(map, k.value));
        break;
      case kEfnMissUlong:
        m->ulong_missing = static_cast<std::uint32_t>(int_item(map, k.value));
        break;
      case kEfnMissShort:
      // Both short kinds share one field, so when both are set the value of USHRTMISS, read later,
      // is the one that stays.
      case kEfnMissUshort:
        m->short_missing = static_cast<std::int16_t>(int_item(map, k.value));
        break;
      case kEfnMissDouble:
        (void)slgnd(map, k.value, -1, &m->double_missing, 0);  // absent: 0
        break;
      default:
        break;
    }
  }
  if (c->missing_tail)
    c->missing_tail->next = m;
  else
    c->missing_head = m;
  c->missing_tail = m;
}

int read_functions(EFNCTX* c, const SLIST* package, const SLIST* funcs, int first_module,
                   const std::string& regname) {
  // The presence of VERSION counts, not its value; read_efnlist uses the same test to decide
  // whether modules are loaded.
  bool version = slsrchn(package, "VERSION", -1) > 0;
  long stdcall = int_item(package, "STDCALL");
  long threadsafe = int_item(package, "THREADSAFE");
  std::string package_label = label_or_blanks(package, "LABEL");
  for (int i = 1; funcs && i <= slnitm(funcs); ++i) {
    EFNFUNC* f = take<EFNFUNC>(c);
    if (!f) return kOutOfMemory;
    // The record joins the chain before its name is known. An item without FNCNAME thus leaves a
    // zeroed record in funcs, with a null name and no entry in the names chain.
    if (c->funcs_tail)
      c->funcs_tail->next = f;
    else
      c->funcs_head = f;
    c->funcs_tail = f;
    int id = 0;
    SLIST* item = slitml(funcs, i, &id) == 0 ? slistp(nullptr, id) : nullptr;
    bool named = false;
    std::string name = item ? text_item(item, "FNCNAME", &named) : std::string();
    if (!named) continue;
    f->name = copy_text(c, name);
    // Points at this package's own part of the handle array. With 3 handles held before and 2
    // added by this package, the pointer is to index 3 and module_count is 2.
    f->modules = c->modules ? c->modules + first_module : nullptr;
    f->module_count = c->module_count - first_module;
    f->version = version ? 1 : 0;
    f->stdcall = static_cast<std::int16_t>(stdcall);
    f->label = copy_text(c, label_or_blanks(item, "LABEL"));
    f->return_type = static_cast<std::int32_t>(int_item(item, "RETCODE"));
    f->modifier = static_cast<unsigned char>(int_item(item, "MODIFIER"));
    f->flag1 = static_cast<unsigned char>(int_item(item, "FLAG1"));
    f->flag2 = static_cast<unsigned char>(int_item(item, "FLAG2"));
    f->flag3 = static_cast<unsigned char>(int_item(item, "FLAG3"));
    bool has_struct = false;
    std::string sname = text_item(item, "STRNAME", &has_struct);
    if (has_struct) f->return_struct = copy_text(c, sname);
    f->threadsafe = static_cast<std::int16_t>(threadsafe);
    pad(f->regname, 8, regname);
    // A function list without PROTO has no signature lines.
    std::vector<std::string> proto = texts_of(list_item(item, "PROTO"));
    f->proto = copy_lines(c, proto);
    f->proto_count = f->proto ? static_cast<std::int32_t>(proto.size()) : 0;
    // has_csource is set as soon as one function has an EXTERNCSRC list, even an empty one, and
    // stays set for the whole context.
    if (SLIST* src = list_item(item, "EXTERNCSRC")) {
      std::vector<std::string> lines = texts_of(src);
      f->csource = copy_lines(c, lines);
      f->csource_count = f->csource ? static_cast<std::int32_t>(lines.size()) : 0;
      c->has_csource = 1;
    }
    int count = 0;
    bool failed = false;
    f->args = read_args(c, list_item(item, "ARGS"), &count, &failed);
    if (failed) return kOutOfMemory;
    f->arg_count = static_cast<std::int16_t>(count);
    f->package_label = copy_text(c, package_label);
    EFNFNAME* n = take<EFNFNAME>(c);
    if (!n || !f->name) return kOutOfMemory;
    // The name is shared with the function record, not copied; both live in the same pool. regname
    // is eight bytes without a NUL.
    n->name = f->name;
    std::memcpy(n->regname, f->regname, 8);
    if (c->names_tail)
      c->names_tail->next = n;
    else
      c->names_head = n;
    c->names_tail = n;
  }
  return 0;
}

// The info records of STRUCTS or ENUMS, put in front of *head in the reverse order of the
// lists; the batch's first record (the last list) or null.
EFNINFO* read_infos(EFNCTX* c, const SLIST* infos, bool version, const std::string& regname,
                    EFNINFO** head) {
  // The new records are gathered in a batch of their own and joined to *head only at the end, so a
  // failure on the way leaves the existing chain as it was.
  EFNINFO* batch = nullptr;
  for (int i = 1; infos && i <= slnitm(infos); ++i) {
    int id = 0;
    SLIST* item = slitml(infos, i, &id) == 0 ? slistp(nullptr, id) : nullptr;
    bool named = false;
    std::string name = item ? text_item(item, "FNCNAME", &named) : std::string();
    if (!named) continue;
    EFNINFO* r = take<EFNINFO>(c);
    if (!r) return nullptr;
    r->name = copy_text(c, name);
    std::string label = text_item(item, "LABEL");
    if (!label.empty()) r->label = copy_text(c, label);
    r->version = version ? 1 : 0;
    pad(r->regname, 8, regname);
    r->struct_number = static_cast<std::int32_t>(int_item(item, "STRUCTN"));
    int count = 0;
    bool failed = false;
    r->members = read_args(c, list_item(item, "ARGS"), &count, &failed);
    if (failed) return nullptr;
    r->member_count = static_cast<std::int16_t>(count);
    std::vector<std::string> lines = texts_of(list_item(item, "STRUCTTEXT"));
    r->lines = copy_lines(c, lines);
    r->line_count = r->lines ? static_cast<std::int32_t>(lines.size()) : 0;
    // Each record goes in front of the one before it: lists A and B read with X already at *head
    // give B, A, X, and B is returned.
    r->next = batch;
    batch = r;
  }
  // Null covers both an empty batch and a failed allocation; the caller cannot tell them apart.
  if (!batch) return nullptr;
  EFNINFO* last = batch;
  while (last->next) last = last->next;
  last->next = *head;
  *head = batch;
  return batch;
}

void read_defines(EFNCTX* c, const SLIST* defines) {
  for (int i = 1; defines && i <= slnitm(defines); ++i) {
    int id = 0;
    SLIST* item = slitml(defines, i, &id) == 0 ? slistp(nullptr, id) : nullptr;
    if (!item) continue;
    EFNDEFINE* d = take<EFNDEFINE>(c);
    if (!d) return;
    d->name = copy_text(c, text_item(item, "DEFNAME"));
    d->type = static_cast<std::int32_t>(int_item(item, "DEFINETYPE"));
    // The type decides which field is filled: type 1 reads DEFVALUE as an integer into number, any
    // other type copies it as text. The other field stays zero.
    if (d->type == 1)
      d->number = static_cast<double>(int_item(item, "DEFVALUE"));
    else
      d->text = copy_text(c, text_item(item, "DEFVALUE"));
    if (c->defines_tail)
      c->defines_tail->next = d;
    else
      c->defines_head = d;
    c->defines_tail = d;
  }
}

// Reads one package: its modules, then (unless loading only) its descriptions; 0, or 1016.
int read_efnlist(EFNCTX* c, const SLIST* package) {
  // The order matters: modules come first, since the function records point at their handles and a
  // context that is only loading stops right after them.
  bool version = slsrchn(package, "VERSION", -1) > 0;
  SLIST* inclibs = list_item(package, "INCLIBS");
  int first = c->module_count;
  if (version && inclibs)
    if (int rc = load_modules(c, inclibs, &first); rc != 0) return rc;
  if (c->loading_only) return 0;
  std::string regname = upper(text_item(package, "REGNAME"));
  // A DEMO package has its modules loaded by now, but none of its descriptions are recorded.
  if (int_item(package, "DEMO") != 0) return 0;
  if (SLIST* map = list_item(package, "MAPMISS")) read_missing(c, map, regname);
  // When the functions cannot all be read, the structs, enums and defines of this package are left
  // out, while the loop over the catalog goes on.
  if (read_functions(c, package, list_item(package, "FUNCS"), first, regname) != 0) return 0;
  EFNINFO* batch = read_infos(c, list_item(package, "STRUCTS"), version, regname, &c->structs);
  if (batch && !c->cgen.generator) {
    // Layouts need the system C compiler; without one the package is used without them.
    QXCGEN* probe = qxcgnew();
    if (!probe) xpmlog(kPackageSet, 489);
    qxcgfree(probe);
  }
  if (batch) {
    // The statements of the whole package replace the lines of a single record, the batch's first,
    // which is the last entry of STRUCTS.
    std::vector<std::string> statements = texts_of(list_item(package, "STRUCTSTMT1"));
    if (!statements.empty()) {
      batch->lines = copy_lines(c, statements);
      batch->line_count = batch->lines ? static_cast<std::int32_t>(statements.size()) : 0;
    }
  }
  read_infos(c, list_item(package, "ENUMS"), version, regname, &c->enums);
  read_defines(c, list_item(package, "DEFINES"));
  return 0;
}

// True when the catalog was read for this context already; otherwise it is recorded.
bool catalog_read(EFNCTX* c, const char* libref, const char* member) {
  // Both sides are upper case and blank padded, so comparing the full fields is enough.
  for (EFNCATREAD* r = c->catalogs_head; r; r = r->next)
    if (std::memcmp(r->libref, libref, 8) == 0 && std::memcmp(r->member, member, 32) == 0)
      return true;
  // If no record can be taken, the answer is still false: the catalog is read now, and read again
  // should it be named again.
  if (EFNCATREAD* r = take<EFNCATREAD>(c)) {
    std::memcpy(r->libref, libref, 8);
    std::memcpy(r->member, member, 32);
    if (c->catalogs_tail)
      c->catalogs_tail->next = r;
    else
      c->catalogs_head = r;
    c->catalogs_tail = r;
  }
  return false;
}

// Reads every RISK32 entry of one catalog; 0 or the failure code that stops the loading.
int read_catalog(EFNCTX* c, XLHANDLE* catalog) {
  XLDIR* dir = nullptr;
  // A catalog whose directory cannot be opened counts as one without entries and does not stop the
  // loading.
  if (xldopen(catalog, kPackageType, &dir) != 0) return 0;
  int result = 0;
  XLENTRY entry{};
  // The loop ends with the directory or with the first failure code; an entry that cannot be
  // opened is passed over.
  while (result == 0 && xldread(dir, &entry) == 0) {
    XLMEMBER* member = nullptr;
    if (xlmopen(catalog, entry.name, static_cast<int>(std::strlen(entry.name)), kPackageType,
                kXlInput, nullptr, &member) != 0)
      continue;
    // The list pool is made when the first entry has been opened and then serves all later
    // catalogs of the context; efnterm frees it.
    if (!c->list_pool) {
      c->list_pool = slpool_new(8);
      if (!c->list_pool) {
        (void)xlmclos(member, 0);  // only read: nothing to keep
        result = kListPoolFailed;
        break;
      }
    }
    SLIST* list = nullptr;
    if (!slnewl(c->list_pool, 0, &list) || !list) {
      result = kOutOfMemory;
    } else {
      char label[64];
      if (afrdlst(member, list, label, sizeof label) == 0) result = read_efnlist(c, list);
      // The list goes away with its sublists after each entry, so whatever read_efnlist keeps must
      // have been copied into the context's pool.
      sldel(list, kSlWithSublists);
    }
    (void)xlmclos(member, 0);  // only read: nothing to keep
  }
  xldclos(dir);
  return result;
}

// The libref and member of a package name (one level: WORK and the name).
bool split_name(const std::string& name, char* libref, char* member) {
  std::vector<std::string> parts = levels(name);
  if (parts.empty() || parts.size() > 3) return false;
  std::string lib = parts.size() == 1 ? "WORK" : parts[0];
  std::string mem = parts.size() == 1 ? parts[0] : parts[1];
  // The lengths are checked before padding, since pad would silently cut a longer name to a
  // different one.
  if (lib.empty() || lib.size() > 8 || mem.empty() || mem.size() > 32) return false;
  pad(libref, 8, upper(lib));
  pad(member, 32, upper(mem));
  return true;
}

// Records a descriptor per distinct package name; 0, or 1 when memory is short.
int getlib(EFNLIST* list, const std::string& name) {
  std::vector<std::string> parts = levels(name);
  // The descriptor starts from defaults and the levels given overwrite them: "funcs" becomes WORK
  // and FUNCS with a blank entry, "risk.funcs.a" becomes RISK, FUNCS and A.
  EFNPKG d{};
  pad(d.libref, 8, "WORK");
  pad(d.type, 8, "CMPSUB");
  pad(d.member, 32, "MODELS");
  pad(d.entry, 32, "");
  if (parts.size() == 1) {
    pad(d.member, 32, upper(parts[0]));
  } else if (parts.size() >= 2) {
    pad(d.libref, 8, upper(parts[0]));
    pad(d.member, 32, upper(parts[1]));
    if (parts.size() >= 3) pad(d.entry, 32, upper(parts[2]));
  }
  EFNPKG* tail = nullptr;
  // The search for a duplicate also finds the tail, so a new descriptor is appended and the list
  // keeps the order of first mention.
  for (EFNPKG* p = list->head; p; p = p->next) {
    if (std::memcmp(p->libref, d.libref, 8) == 0 && std::memcmp(p->member, d.member, 32) == 0 &&
        std::memcmp(p->entry, d.entry, 32) == 0)
      return 0;
    tail = p;
  }
  auto* p = static_cast<EFNPKG*>(list->pool->allocate(list->pool, sizeof(EFNPKG), kPoolCleared));
  if (!p) return 1;
  *p = d;
  (tail ? tail->next : list->head) = p;
  return 0;
}

}  // namespace

// Takes what follows the last slash or backslash, without trailing blanks. For "sub/risklib  "
// start is 4, end drops to 11 and the 7 characters "risklib" are copied. The text is read by
// length and needs no NUL.
int efnlbn(int length, const char* text, char* buffer) {
  std::memset(buffer, ' ', kEfnBaseNameRoom);
  // A failed call thus leaves an empty string in the buffer.
  buffer[0] = 0;
  int start = 0;
  for (int i = 0; i < length; ++i)
    if (text[i] == '/' || text[i] == '\\') start = i + 1;
  int end = length;
  while (end > start && text[end - 1] == ' ') --end;
  int n = end - start;
  // A text ending in a separator, such as "sub/", has nothing left and is refused; one byte of the
  // room is kept for the NUL.
  if (n <= 0 || n > kEfnBaseNameRoom - 1) {
    xpmlog(kPackageSet, 501, length, text);
    return 1;
  }
  std::memcpy(buffer, text + start, static_cast<std::size_t>(n));
  buffer[n] = 0;
  return 0;
}

// Names that are null, malformed or whose catalog cannot be opened are skipped without failing the
// call; only a code from read_catalog stops it.
int efninit(EFNCTX* c, const char* const* names, int count) {
  for (int i = 0; i < count; ++i) {
    if (!names[i]) continue;
    char libref[8], member[32];
    if (!split_name(names[i], libref, member)) continue;
    // member has no NUL, so its length is given explicitly and the padding is stripped again for
    // xlopen.
    std::string mem(member, 32);
    mem.erase(mem.find_last_not_of(' ') + 1);
    XLHANDLE* catalog = nullptr;
    if (xlopen(libref, mem.data(), static_cast<int>(mem.size()), kXlInput, &catalog) != 0) continue;
    // The catalog is recorded only after it has been opened, so one that could not be opened is
    // tried again on a later call.
    int rc = catalog_read(c, libref, member) ? 0 : read_catalog(c, catalog);
    xlclose(catalog);
    if (rc != 0) return rc;
  }
  return 0;
}

// The modules go first because the array of their handles lies in the pool deleted further down.
// The final clearing drops all pointers, so the context can be used again or terminated twice.
void efnterm(EFNCTX* c) {
  for (int i = 0; i < c->module_count; ++i)
    if (c->modules && c->modules[i]) {
      qxmfree(c->modules[i]);
      c->modules[i] = nullptr;
    }
  if (c->cgen.module) qxmfree(c->cgen.module);
  if (c->cgen.generator) qxcgfree(c->cgen.generator);
  if (c->list_pool) slpool_free(c->list_pool);
  if (c->own_pool && c->pool) xmpoold(c->pool);
  std::memset(c, 0, sizeof *c);
}

int efnclib(const char* const* names, int count, QORPOOL* pool, EFNLIST** slot) {
  // No names is a success and leaves the slot untouched, so a null slot value stays possible after
  // a return of 0.
  if (!names || count <= 0) return 0;
  if (!*slot) {
    if (!pool) return 1;
    auto* list = static_cast<EFNLIST*>(pool->allocate(pool, sizeof(EFNLIST), kPoolCleared));
    if (!list) return 1;
    list->pool = pool;
    // The context shares the caller's pool, so its records last as long as that pool does and
    // efnterm does not delete it.
    list->context.pool = pool;
    *slot = list;
  }
  EFNLIST* list = *slot;
  // A failure from here on leaves the list in the slot, where efnclbf can release it.
  for (int i = 0; i < count; ++i)
    if (names[i] && getlib(list, names[i]) != 0) return 1;
  // A run needs only the modules; with this flag read_efnlist returns before it reads
  // descriptions.
  list->context.loading_only = 1;
  return efninit(&list->context, names, count) == 0 ? 0 : 1;
}

void efnclbf(EFNLIST** slot) {
  if (!slot || !*slot) return;
  EFNLIST* list = *slot;
  // The context is part of the list record, so it must be ended before the list is freed.
  efnterm(&list->context);
  for (EFNPKG* p = list->head; p;) {
    // The link is saved first because the record is freed before the loop moves on.
    EFNPKG* next = p->next;
    list->pool->free(list->pool, p, sizeof(EFNPKG), 0);
    p = next;
  }
  list->pool->free(list->pool, list, sizeof(EFNLIST), 0);
  *slot = nullptr;
}

// Adds up the argument bytes for the suffix: a double by value and an int by reference give 8 + 4,
// so calc becomes "calc@12".
int efnstd(const EFNHFUNC* f, char* buf, int room) {
  int bytes = 0;
  for (int i = 0; i < f->arg_count; ++i) {
    const EFNTYPE& a = f->args[i];
    // An argument passed by address counts 4 bytes whatever its type, so this test has to come
    // before the switch.
    if (a.modifier & (kEfnByRef | kEfnPointer1)) {
      bytes += 4;
      continue;
    }
    switch (a.type) {
      case kEfnDouble:
        bytes += 8;
        break;
      case kEfnChar:
        bytes += 1;
        break;
      case kEfnShort:
      case kEfnInt:
      case kEfnLong:
        bytes += 4;
        break;
      default:
        xpmlog(kPackageSet, 486, f->name);
        break;
    }
  }
  return xpsstr(buf, room, "%s@%i", f->name, bytes);
}

int efnload(EFNHFUNC* f) {
  EFNPKGREC* p = f ? f->package : nullptr;
  if (!p || !f->name) return 1;
  // Modules are loaded only for packages with VERSION, so without it there is nothing to search.
  if (p->version == 0) {
    xpmlog(kPackageSet, 497, p->name);
    return 1;
  }
  std::vector<std::string> names;
  // For a STDCALL package the decorated name is tried before the plain one.
  if (p->stdcall) {
    char decorated[300];
    efnstd(f, decorated, sizeof decorated);
    names.emplace_back(decorated);
  }
  names.emplace_back(f->name);
  // Modules form the outer loop, so a plain name in an earlier module wins over a decorated one in
  // a later module. entry is written only when a symbol is found.
  for (int m = 0; m < p->module_count; ++m) {
    if (!p->modules || !p->modules[m]) continue;
    for (const std::string& n : names)
      if (void* entry = qxmsym(p->modules[m], n.c_str())) {
        f->entry = entry;
        return 0;
      }
  }
  return 1;
}

}  // namespace qor
