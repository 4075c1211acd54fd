// Output property lists: each is built in a list of the store's pool and written as one
// entry of catalog PROPERS in the output library, named libref.PROPERS.entry.SLIST.
#include "envstore/output_properties.h"

#include <cctype>
#include <cstring>
#include <string>

#include "engine/names.h"
#include "engine/projects.h"
#include "engine/rskvar.h"
#include "engine/variables.h"
#include "envstore/list_access.h"
#include "envstore/list_items.h"
#include "engine/list_pool.h"
#include "envstore/option_lists.h"
#include "envstore/project_lists.h"
#include "host/dates.h"
#include "host/library.h"
#include "host/lists.h"
#include "host/log.h"
#include "results/aggregation.h"
#include "results/generated_views.h"

namespace qor {
namespace {

// libref.PROPERS.entry.SLIST, the libref without its trailing blanks.
std::string entry_path(const char* libref, const char* entry) {
  // The copy stops at eight characters, a blank or a null, so a blank-padded field and a short
  // terminated string both work: "RSK     " with entry BYVARS gives RSK.PROPERS.BYVARS.SLIST.
  std::string name;
  for (int i = 0; i < 8 && libref[i] && libref[i] != ' '; ++i) name.push_back(libref[i]);
  return name + ".PROPERS." + entry + ".SLIST";
}

int write_entry(const char* libref, const char* entry, SLIST* list, const char* description) {
  std::string name = entry_path(libref, entry);
  // The buffer cuts a description beyond 256 characters and keeps it terminated.
  char text[257];
  std::snprintf(text, sizeof text, "%s", description);
  return slfile('W', name.data(), static_cast<int>(name.size()), slid(list), text) == 0 ? 0 : 1;
}

// The PROPERS catalog of a library opened for reading, or null.
XLHANDLE* open_properties(const char* libref) {
  // xlopen is given the libref as an eight-character field padded with blanks, the opposite of
  // entry_path, which drops the blanks.
  char lib8[9] = "        ";
  for (int i = 0; i < 8 && libref[i] && libref[i] != ' '; ++i) lib8[i] = libref[i];
  XLHANDLE* catalog = nullptr;
  // Any failure to open gives null, whatever the reason. A handle that is returned belongs to the
  // caller, who has to close it with xlclose.
  return xlopen(lib8, "PROPERS", -1, kXlInput, &catalog) == 0 ? catalog : nullptr;
}

// True when the library's PROPERS catalog can be opened and holds no entry of that name.
bool entry_absent(const char* libref, const char* entry) {
  XLHANDLE* catalog = open_properties(libref);
  // A catalog that cannot be opened does not count as a missing entry. rssprlb then goes on to the
  // read, which reports the failure, instead of passing off an empty list as a good result.
  if (!catalog) return false;
  // The answer is taken before the catalog is closed, because the search needs the open handle.
  // The entry type is padded to eight characters.
  bool absent = xlmfind(catalog, entry, -1, "SLIST   ") != 0;
  xlclose(catalog);
  return absent;
}

int read_entry(const char* libref, const char* entry, SLIST* list, const char* failure) {
  std::string name = entry_path(libref, entry);
  // A null list skips the read and ends in the same failure line and return code as a read that
  // fails.
  if (list && slfile('R', name.data(), static_cast<int>(name.size()), slid(list), nullptr) == 0)
    return 0;
  xpslog("%s", failure);
  return 1;
}

// A new list of the store's pool, deleted with its sublists when it goes out of scope.
struct WorkList {
  // Stays null when the store has no pool, so users of a WorkList test it before the first insert.
  SLIST* list = nullptr;
  explicit WorkList(RSKCON* con) {
    if (SLPOOL* pool = env_list_pool(con)) slnewl(pool, 0, &list);
  }
  ~WorkList() {
    if (list) sldel(list, kSlWithSublists);
  }
};

// One BYVARS sublist: NAME, LABEL, TYPE and FORMAT of a class variable; the failures added.
int put_by_variable(RSKCON* con, SLIST* byvars, const RSKVAR* v) {
  // The upper-cased copy is only the item name of the sublist within BYVARS; the NAME item below
  // is made from the variable's own name.
  std::string upper(v->name.text, v->name.length);
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  SLIST* sub = nullptr;
  if (!slnewl(env_list_pool(con), 0, &sub)) {
    xpmlog(598, 113, 6, "BYVARS");
    return 1;
  }
  CodeText type = type_label(con, v->data_type);
  const NameHead& label = v->properties.description;
  // The results are added up instead of tested one by one, so a failed item does not keep the
  // others from being tried. Missing texts go in as empty strings.
  int failed = put_name(sub, v->name, "NAME", "BYVARS") +
               rsoinsc(sub, label.text ? label.text : "", label.length, "LABEL", -1, "BYVARS") +
               rsoinsc(sub, type.text ? type.text : "", type.length, "TYPE", -1, "BYVARS") +
               put_name(sub, v->format, "FORMAT", "BYVARS");
  // Until this insert succeeds the sublist belongs to this function, which must delete it on
  // failure. Afterwards it is deleted along with BYVARS by the WorkList of rssprpb.
  if (rsoinsl(byvars, slid(sub), upper.data(), static_cast<int>(upper.size()), "BYVARS") != 0) {
    sldel(sub, kSlWithSublists);
    return failed + 1;
  }
  return failed;
}

// GENERAL: output name and path, the market data sources, currency and dates.
int put_general(SLIST* list, SLPOOL* pool, double effective_date, const char* currency,
                const NameHead* output_name, const NameHead* output_path,
                const NameListNode* sources) {
  const char* c = "GENERAL";
  // An empty name stands in for a missing output name or path, so both items are still attempted.
  NameHead none{};
  int failed = put_name(list, output_name ? *output_name : none, "OUTNAME", c) +
               put_name(list, output_path ? *output_path : none, "OUTPATH", c);
  SLIST* mds = nullptr;
  if (!slnewl(pool, 0, &mds)) {
    xpmlog(598, 113, 7, "MDSLIST");
    // Leaving here skips CURRENCY, EFFDATE and RUNDATE as well; rssprpr still writes the shortened
    // list and returns a nonzero count.
    return failed + 1;
  }
  for (const NameListNode* n = sources; n; n = n->next)
    failed += put_name(mds, n->name, "IDSNAME", c);
  // As with the BYVARS sublists, a list that could not be inserted has no owner and is deleted
  // here. The remaining items are still added.
  if (rsoinsl(list, slid(mds), "MDSLIST", -1, c) != 0) {
    sldel(mds, kSlWithSublists);
    ++failed;
  }
  // The code is a field of exactly three characters without a terminator, hence the explicit
  // length 3 below. "US" is saved with one trailing blank, a null currency as three blanks, and a
  // longer text is cut.
  char code[3] = {' ', ' ', ' '};
  if (currency)
    for (int i = 0; i < 3 && currency[i]; ++i) code[i] = currency[i];
  // RUNDATE is the clock time of this call, while EFFDATE comes from the caller.
  return failed + rsoinsc(list, code, 3, "CURRENCY", -1, c) +
         rsoinsd(list, effective_date, "EFFDATE", -1, c) +
         rsoinsd(list, wzdttme(), "RUNDATE", -1, c);
}

}  // namespace

int rssprpb(RSKCON* con, RSKGRP* aggregation, const char* libref) {
  WorkList byvars(con);
  if (!byvars.list) return 1;
  int failed = 0;
  // Nodes without a variable are passed over and do not count as failures.
  for (AggregationClassNode* n = rskgrpz(con, aggregation); n; n = n->next)
    if (n->variable) failed += put_by_variable(con, byvars.list, n->variable);
  // All class variables are tried before the count is tested. One failure then holds back the
  // whole entry, so no partial BY list is written.
  if (failed) return 1;
  if (write_entry(libref, "BYVARS", byvars.list, "BY variables") != 0) {
    xpslog("Error in writing cross classifications to catalog.");
    return 1;
  }
  return 0;
}

int rssprpr(RSKCON* con, RSKPRJ* project, double effective_date, const char* currency,
            const NameHead* output_name, const NameHead* output_path,
            const OptionRecord* options, const NameListNode* sources, const char* libref) {
  // All three lists are made before the first write, so failing to get one of them leaves the
  // catalog untouched. The destructors free them on every return path.
  WorkList project_list(con), option_list(con), general(con);
  if (!project_list.list || !option_list.list || !general.list) return 1;
  int failed = 0;
  // A failed item is only counted here, unlike in rssprpb: the entry is written with the items
  // that did go in.
  if (project) failed += rssprjg(con, project, project_list.list, env_list_pool(con), "PROJECT");
  if (write_entry(libref, "PROJECT", project_list.list, "Project Information") != 0) {
    xpslog("Error in writing project information to catalog.");
    // Adding 1 keeps the result nonzero even when no item had failed. PROJECT, OPTIONS and GENERAL
    // are written in that order, so a write failure leaves the earlier entries in place and the
    // later ones unwritten.
    return failed + 1;
  }
  // Without options the list stays empty but is still written, so that rssprlr finds an entry to
  // read.
  if (options) failed += rssoptg(con, option_list.list, options);
  if (write_entry(libref, "OPTIONS", option_list.list, "Run Options") != 0) {
    xpslog("Error in writing run options to catalog.");
    return failed + 1;
  }
  failed += put_general(general.list, env_list_pool(con), effective_date, currency, output_name, output_path,
                        sources);
  if (write_entry(libref, "GENERAL", general.list, "General output information") != 0) {
    xpslog("Error in writing general output information to catalog.");
    return failed + 1;
  }
  // Nonzero at this point means that all three entries were written but some items are missing
  // from them.
  return failed;
}

int rssprlb(RSKCON*, const char* libref, SLIST* list) {
  // A run without a cross-classification writes its other property lists but no BYVARS: its
  // output has no BY variables, which is no failure.
  if (list && entry_absent(libref, "BYVARS")) {
    // Clearing removes whatever the caller's list held before, so old BY variables are not taken
    // for those of this output.
    slclear(list, kSlWithSublists);
    return 0;
  }
  return read_entry(libref, "BYVARS", list, "Error in reading cross classifications from catalog.");
}

bool has_output_properties(const char* libref) {
  // Opening the catalog is the whole test; no entry is looked up, so a catalog that lacks BYVARS
  // still gives true.
  XLHANDLE* catalog = open_properties(libref);
  if (!catalog) return false;
  xlclose(catalog);
  return true;
}

int rssprlr(RSKCON*, const char* libref, SLIST* list) {
  // A missing entry is a failure here and in the two readers below; only BYVARS may be absent.
  return read_entry(libref, "OPTIONS", list, "Error in reading the run options from catalog.");
}

int rssprlp(RSKCON*, const char* libref, SLIST* list) {
  return read_entry(libref, "PROJECT", list, "Error in reading project information from catalog.");
}

int rssprlg(RSKCON*, const char* libref, SLIST* list) {
  return read_entry(libref, "GENERAL", list,
                    "Error in reading general output information from catalog.");
}

}  // namespace qor
