// The environment's methods, their kinds and the function packages through the Risk component:
// the method names, a method's list (with its variables when it is loaded), the methods of one
// kind, storing and deleting a method, the method types, the packages and each package's
// entries by group.
#include <algorithm>
#include <cctype>
#include <string>

#include "components/method_kinds.h"
#include "components/object_lists.h"
#include "components/package_entries.h"
#include "components/risk_bodies.h"
#include "components/variable_lists.h"
#include "engine/code_tables.h"
#include "engine/methods.h"
#include "engine/rskcon.h"
#include "engine/symbol_table.h"
#include "envstore/method_lists.h"
#include "envstore/object_catalog.h"
#include "envstore/package_lists.h"
#include "records/env_record.h"
#include "records/object_record.h"
#include "host/lists.h"
#include "host/log.h"

namespace qor {

namespace {

constexpr int kEntryNameRoom = 40;  // a function class's entry name is cut to this
constexpr int kItemNameRoom = 84;   // catalog.package.type item names

// The cast to unsigned char matters because toupper is undefined for a negative char value, which
// a letter outside ASCII can have where char is signed.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The catalog (LIBREF.CATALOG) of the environment that holds the object.
std::string environment_catalog(const RSKOBJF* object) {
  // Without an object or an environment the result is an empty text, so an item name that
  // add_names builds from it starts with the dot that follows the catalog.
  if (!object || !object->env) return "";
  return rsk_trimmed(object->env->libref, 8) + "." +
         rsk_trimmed(object->env->catalog, object->env->catalog_length);
}

// Only raises a flag on the connection; nothing is rebuilt here. Storing and deleting a method
// call it after they have succeeded, so a refused request leaves the flag as it was.
void raise_method_rebuild(RSKCON* con) { con->method_rebuild_pending = 1; }

const std::string* gen_transform_list(rskdox_state* s, CLSCALL*, int* length) {
  initMethod(s, length);
  if (add_object_names(s->con, kCatMethods, s->request) != 0)
    rsk_fail(s, "%1zOne or more objects are not in the list.");
  return rsk_answer(s, s->request_id, length);
}

// Answers from one of two sources. A method whose record is in memory is written out by rsstrng
// and gets an ARGUMENTS sublist; otherwise rssofil fills the request list and this method adds no
// ARGUMENTS.
const std::string* gen_transform_info(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  Counted name(rsk_strip(c->args[0].text));
  if (!rsk_name_fits(s, name.value)) return rsk_answer(s, 0, length);
  RSKOBJF* object = rsktrn(s->con, &name);
  if (!object) {
    rsk_fail(s, "%1zCannot find trn %*s.", static_cast<int>(name.length), name.text);
    return rsk_answer(s, 0, length);
  }
  bool failed = false;
  if (auto* method = static_cast<RSKTRN*>(object->record)) {
    failed = rsstrng(s->con, method, s->request, rsk_list_pool(s)) != 0;
    if (!failed) {
      SLIST* arguments = nullptr;
      // The order counts: the sublist is created first, then the source is parsed, and only then
      // does rsstrna list the method's variables. An id of zero or less means no list was made;
      // the parse is then skipped and the test below stops before it uses the null pointer.
      int id = rsk_slnewl(s, &arguments, rsk_list_pool(s), 0);
      // The variables come from a fresh parse of the source; its result does not matter here.
      if (id > 0) (void)rsktrns(s->con, method, 0);
      failed = id <= 0 || rsstrna(method, rsk_list_pool(s), "GetGenTransformInfo", arguments) < 0 ||
               slinsl(s->request, id, "ARGUMENTS", 9, kSlAppend) != 0;
    }
  } else {
    failed = rssofil(s->con, object, s->request) != 0;
  }
  if (failed)
    rsk_fail(s, "ERROR: cannot get info for trn %*s.", static_cast<int>(name.length), name.text);
  return rsk_answer(s, s->request_id, length);
}

// An empty type gives one sublist per kind, with the method names filed under them. A given type
// gives a flat list, straight in the request list, of the methods of that one kind.
const std::string* gen_transform_by_types(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  const std::string& type = c->args[0].text;
  // The sublists of the kinds in answer order; any letter not listed counts as UNKNOWN.
  static const char kLetters[] = {0, kMethodInput, kMethodTrans, kMethodPrice, kMethodProject,
                                  kMethodPostPrice, kMethodPostVar};
  // Runs parallel to kLetters, and kinds below uses the same index, so a new kind needs its entry
  // at the same place in both tables and a larger count of 7. For example, kMethodPrice is letter
  // 3, so its methods go to kinds[3], which is inserted as PRICE.
  static const char* const kNames[] = {"UNKNOWN", "INPUT", "TRANS", "PRICE",
                                       "PROJECT", "POSTPRICE", "POSTVAR"};
  SLIST* kinds[7] = {};
  if (type.empty()) {
    // The sublists are all made before the walk, so a kind without methods still answers with an
    // empty list.
    for (int i = 0; i < 7; ++i) {
      int id = rsk_slnewl(s, &kinds[i], rsk_list_pool(s), 0);
      if (id <= 0) {
        xpmlog(598, 113, 26, "_GET_GEN_TRANSORM_BY_TYPE_");
        rsk_fail(s, "Error in creating list");
        return rsk_answer(s, 0, length);
      }
      if (slinsl(s->request, id, kNames[i], -1, kSlAppend) != 0) {
        rsk_fail(s, "Error in inserting list");
        return rsk_answer(s, 0, length);
      }
    }
  }
  char chosen = type.empty() ? 0 : method_kind_of_text(type);
  bool failed = false;
  for (RSKSYM* sym = catalogue_table(s->con, kCatMethods)->head; sym; sym = sym->list) {
    auto* object = static_cast<RSKOBJF*>(sym->value);
    // The kind is known only from the loaded record, so each method is loaded here. One that
    // yields no record is left out of the list without setting the failure flag.
    auto* method = object ? static_cast<RSKTRN*>(rssofiq(s->con, object, kAccessRead)) : nullptr;
    if (!method) continue;
    SLIST* into = nullptr;
    if (type.empty()) {
      // UNKNOWN is the starting choice and a matching letter replaces it, which is why the loop
      // starts at 1 and the zero letter of entry 0 is not compared.
      into = kinds[0];
      for (int i = 1; i < 7; ++i)
        if (method->kind == kLetters[i]) into = kinds[i];
    } else if (method->kind == chosen) {
      into = s->request;
    }
    // A null target means the method is not of the chosen kind. A failed insert is remembered and
    // the walk goes on, so one bad name does not cost the rest.
    if (into && slinsc(into, object->name.text, object->name.length, nullptr, 0, kSlAppend) != 0)
      failed = true;
  }
  if (failed) rsk_fail(s, "%1zOne or more objects are not in the list.");
  return rsk_answer(s, s->request_id, length);
}

// The request list brings the definition in and is not sent back: each path answers 0, and a
// failure shows only through the recorded message. The steps are check the name, build the record,
// compile it, store it, and undo a new method if any of the later steps fails.
const std::string* set_gen_transform(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  if (rsk_read_request(s, c->args[0]) != 0) return rsk_answer(s, 0, length);
  char text[256];
  int text_length = 0;
  // This read only tests that NAME can be had as text. The buffer is not used again; the name
  // itself is fetched by rsk_text_item below.
  if (slgnc(s->request, "NAME", 4, text, sizeof text, &text_length) != 0) {
    rsk_fail(s, "%1zAction name not defined.");
    return rsk_answer(s, 0, length);
  }
  std::string name = rsk_text_item(s->request, "NAME");
  if (!rsk_name_fits(s, name)) return rsk_answer(s, 0, length);
  Counted counted(name);
  // Must be asked before rsstrns, which can enter the method in the session. Afterwards a method
  // that was there before could not be told from a new one, and the cleanup at the end removes
  // only new ones.
  bool existed = rsktrn(s->con, &counted) != nullptr;
  void* record = nullptr;
  RSKOBJF* object = nullptr;
  // The object is looked up under the name in the built record. If rsstrns fails or gives no
  // record, object stays null, the compile step is skipped and the failed-to-set message is given.
  if (rsstrns(s->con, s->request, rsk_list_pool(s), "SetGenTransformInfo", &record, nullptr) ==
          0 &&
      record)
    object = rsktrn(s->con, &static_cast<RSKTRN*>(record)->name);
  // The source is compiled before it is stored: a method that does not compile is refused
  // now, with the compiler's first message (its line and column in the source), not at the
  // run that uses it.
  char compiler_message[512] = {};
  if (object && rsktrnk(s->con, static_cast<RSKTRN*>(record), compiler_message,
                        sizeof compiler_message) != 0) {
    rsk_fail_message(s, kSlxmlMessageSet, kRiskMethodSyntax, {name, compiler_message});
  } else if (!object || rssofis(s->con, object, s->request) != 0) {
    rsk_fail(s, "%1zFailed to set Action %*s.", static_cast<int>(name.size()), name.data());
  } else {
    // Success returns here, ahead of the cleanup below; falling through would remove a newly
    // stored method again.
    raise_method_rebuild(s->con);
    return rsk_answer(s, 0, length);
  }
  // A refused definition leaves no new method behind in the session.
  if (!existed) rssofdx(s->con, rsktrn(s->con, &counted));
  return rsk_answer(s, 0, length);
}

// A method that could not be removed is reported, as the other families' deletions are.
const std::string* delete_gen_transform(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  Counted name(rsk_strip(c->args[0].text));
  if (!rsk_name_fits(s, name.value)) return rsk_answer(s, 0, length);
  RSKOBJF* object = rsktrn(s->con, &name);
  if (!object) {
    rsk_fail(s, "%1zAction %*s cannot be found. Failed delete attempt.",
             static_cast<int>(name.length), name.text);
    return rsk_answer(s, 0, length);
  }
  // The users are collected while the method still exists, but the note about them is made only
  // once the deletion has succeeded.
  const std::string users = rsk_users_of(s, kObjMethod, name.value);
  if (rssofif(s->con, object) != 0) {
    rsk_fail(s, "ERROR: Cannot delete Action %*s.", static_cast<int>(name.length), name.text);
  } else {
    raise_method_rebuild(s->con);
    rsk_note_deleted_in_use(s, "method", name.value, users);
  }
  return rsk_answer(s, 0, length);
}

const std::string* method_types(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  const std::string& flag = c->args[0].text;
  // An empty or blank flag counts as A, and only the first character is used, in either case:
  // "input" selects by the letter I.
  char letter = flag.empty() || flag[0] == ' ' ? 'A' : flag[0];
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  const CodeTable<CodeEntry>& table = s->con->codes.actions;
  bool failed = false;
  // Entry 0 of the code table is skipped and listed is the exclusive upper bound. Each item has
  // the label as its value and the keyword as its name.
  for (int i = 1; i < table.listed; ++i) {
    const CodeEntry& e = table.entries[i];
    if (!method_type_listed(letter, e.code)) continue;
    std::string label = rsk_trimmed(e.label, e.label_length);
    std::string keyword = rsk_trimmed(e.keyword, e.keyword_length);
    if (slinsc(s->request, label.data(), static_cast<int>(label.size()), keyword.data(),
               static_cast<int>(keyword.size()), kSlAppend) != 0)
      failed = true;
  }
  if (failed) rsk_fail(s, "Error: cannot get complete list of method types.");
  return rsk_answer(s, s->request_id, length);
}

// Ties a package type to its catalogue table and to the lookup that finds one package by name. The
// type text also serves as the sublist name, the last part of item names and the entry type when a
// package is read.
struct PackageKind {
  const char* type;
  int table;
  RSKOBJF* (*lookup)(RSKCON*, const NameHead*);
};
// Two rules hold for this table: the first row is the fallback for an unknown type in
// entries_in_package, and each type has at least six characters, because exactly six are copied
// there.
const PackageKind kPackageKinds[] = {{"RISK32", kCatRisk32Packages, &rsspkg},
                                     {"RISK31", kCatRisk31Packages, &rssfud},
                                     {"FUNDCL", kCatFunctionPackages, &rssfdc}};

// The packages of one kind into list; 0, or 1 when an item could not be added.
int add_names(rskdox_state* s, const PackageKind& kind, SLIST* list, bool formatted) {
  int failed = 0;
  for (RSKSYM* sym = catalogue_table(s->con, kind.table)->head; sym; sym = sym->list) {
    const auto* object = static_cast<const RSKOBJF*>(sym->value);
    if (!object) continue;
    std::string name(object->name.text, static_cast<std::size_t>(object->name.length));
    int rc;
    // Formatted items show name and description as the value and carry the package name as item
    // name. Plain items show the package name and carry a full path, such as LIB.CAT.PKG.RISK32,
    // cut at its end to 84 characters.
    if (formatted) {
      const NameHead& d = object->properties.description;
      std::string value = label_column_text(name, d.text ? std::string(d.text, d.length) : "");
      rc = slinsc(list, value.data(), static_cast<int>(value.size()), name.data(),
                  static_cast<int>(name.size()), kSlAppend);
    } else {
      std::string item = environment_catalog(object) + "." + name + "." + kind.type;
      if (item.size() > kItemNameRoom) item.resize(kItemNameRoom);
      rc = slinsc(list, name.data(), static_cast<int>(name.size()), item.data(),
                  static_cast<int>(item.size()), kSlAppend);
    }
    if (rc != 0) failed = 1;
  }
  return failed;
}

const std::string* package_list(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  std::string type = upper(c->args[0].text);
  // Any text in the second argument, even a single blank, asks for the formatted form.
  bool formatted = !c->args[1].text.empty();
  int failed = 0;
  if (type == "ALL") {
    // ALL gives one sublist per kind, named by its type, while a single type fills the request
    // list directly. A failure in one kind does not stop the others, but the final answer is then
    // 0 and not a partial list.
    for (const PackageKind& kind : kPackageKinds) {
      SLIST* list = nullptr;
      int id = rsk_slnewl(s, &list, rsk_list_pool(s), 0);
      if (id <= 0 || add_names(s, kind, list, formatted) != 0 ||
          slinsl(s->request, id, kind.type, -1, kSlAppend) != 0)
        failed = 1;
    }
  } else {
    const PackageKind* kind = nullptr;
    for (const PackageKind& k : kPackageKinds)
      if (type == k.type) kind = &k;
    // The null test comes first, so an unknown type counts as a failure and the missing kind is
    // not dereferenced.
    failed = !kind || add_names(s, *kind, s->request, formatted) != 0;
  }
  if (failed) {
    rsk_fail(s, "Error: in creating packages list.");
    return rsk_answer(s, 0, length);
  }
  return rsk_answer(s, s->request_id, length);
}

const std::string* entries_in_package(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  std::string type = upper(c->args[1].text);
  const PackageKind* kind = &kPackageKinds[0];
  for (const PackageKind& k : kPackageKinds)
    if (type == k.type) kind = &k;
  Counted name(rsk_strip(c->args[0].text));
  RSKOBJF* object = kind->lookup(s->con, &name);
  if (!object) {
    rsk_fail(s, "ERROR: Package %*s cannot be found.", static_cast<int>(name.length), name.text);
    return rsk_answer(s, 0, length);
  }
  SLIST* package = nullptr;
  SLIST* types = nullptr;
  int package_id = rsk_slnewl(s, &package, rsk_list_pool(s), 0);
  int types_id = rsk_slnewl(s, &types, rsk_list_pool(s), 0);
  if (package_id <= 0 || types_id <= 0) {
    rsk_fail(s, "ERROR: cannot create list.");
    return rsk_answer(s, 0, length);
  }
  // A package may be stored under an entry name that differs from its own name; an empty entry
  // name means that the two are the same.
  const NameHead& entry = object->entry_name.length ? object->entry_name : object->name;
  std::string entry_name(entry.text, static_cast<std::size_t>(entry.length));
  // The entry type is passed padded to eight columns: RISK32 becomes RISK32 and two blanks, and
  // the ninth character stays the terminator.
  char padded[9] = "        ";
  std::copy(kind->type, kind->type + 6, padded);
  if (slofile('R', environment_catalog(object).c_str(), entry_name.c_str(), padded, package_id,
              nullptr) != 0) {
    rsk_fail(s, "ERROR: cannot read list.");
    return rsk_answer(s, 0, length);
  }
  // An insertion into a list it holds cannot fail.
  (void)slinsl(s->request, types_id, "TYPES", 5, kSlAppend);
  int funcs_id = 0;
  // A package without a FUNCS list leaves funcs null, so the loop does not run and the answer
  // holds just the empty TYPES list.
  SLIST* funcs = slgnl(package, "FUNCS", 5, &funcs_id) == 0 ? slistp(nullptr, funcs_id) : nullptr;
  bool fundcl = kind->table == kCatFunctionPackages;
  for (int i = 1; funcs && i <= slnitm(funcs); ++i) {
    int sub = 0;
    SLIST* function = slitml(funcs, i, &sub) == 0 ? slistp(nullptr, sub) : nullptr;
    std::string entry_shown;
    // In a function class the item's own name is the entry name. A negative length from slitmn
    // counts as 0, the name is cut to 40 characters, and its case is normalized, so MYFUNC becomes
    // Myfunc. The other kinds take FNCNAME from the item's sublist.
    if (fundcl) {
      char text[257] = {};
      int n = std::max(slitmn(funcs, i, text, sizeof text), 0);
      entry_shown.assign(text, static_cast<std::size_t>(std::min(n, kEntryNameRoom)));
      for (std::size_t k = 0; k < entry_shown.size(); ++k)
        entry_shown[k] = static_cast<char>(
            k == 0 ? std::toupper(static_cast<unsigned char>(entry_shown[k]))
                   : std::tolower(static_cast<unsigned char>(entry_shown[k])));
    } else if (function) {
      entry_shown = rsk_text_item(function, "FNCNAME");
    }
    // An item that is not a sublist still gets an entry, with empty group and label.
    std::string group = function ? rsk_text_item(function, "FNCGROUP") : "";
    std::string label = function ? rsk_text_item(function, "LABEL") : "";
    // The callback lets the grouping code create its lists in this component's pool, in the same
    // way as the lists made above.
    add_entry_by_type(
        s->request, types,
        [s](SLIST** list) { return rsk_slnewl(s, list, rsk_list_pool(s), 0); }, entry_shown,
        group, label);
  }
  return rsk_answer(s, s->request_id, length);
}

}  // namespace

// Maps a slot number to its method and gives null for a slot outside this group. The matrix, model
// and name list functions do the same with other numbers, and no slot appears in two of them.
RskBody risk_method_body(int slot) {
  switch (slot) {
    case 82: return &package_list;
    case 83: return &entries_in_package;
    case 84: return &method_types;
    case 85: return &gen_transform_by_types;
    case 86: return &gen_transform_list;
    case 87: return &gen_transform_info;
    case 103: return &set_gen_transform;
    case 104: return &delete_gen_transform;
    default: return nullptr;
  }
}

}  // namespace qor
