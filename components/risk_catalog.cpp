// Object properties and catalog entries through the Risk component: GetProperty over the type
// keys, the commands of SetCatalogEntryInfo, the stored list of any catalog entry, and
// DeleteCatalogEntry's fixed failure.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "components/property_lists.h"
#include "components/risk_bodies.h"
#include "engine/calendars.h"
#include "engine/cross_classes.h"
#include "engine/data_sources.h"
#include "engine/environment_routines.h"
#include "engine/filters.h"
#include "engine/instrument_types.h"
#include "engine/market_data_registry.h"
#include "engine/methods.h"
#include "engine/parameter_matrices.h"
#include "engine/portfolio_objects.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/run_routines.h"
#include "engine/statistics_sets.h"
#include "engine/symbol_table.h"
#include "engine/time_grids.h"
#include "engine/transformation_sets.h"
#include "engine/variables.h"
#include "envstore/package_lists.h"
#include "host/library.h"
#include "host/lists.h"
#include "host/log.h"
#include "records/analysis_define.h"
#include "records/object_record.h"
#include "results/output_objects.h"
#include "results/reports.h"

namespace qor {

namespace {

// The room in bytes that rsk_failn gives the messages of the two calls answered as not
// implemented.
constexpr int kNotImplementedRoom = 200;

using Lookup = RSKOBJF* (*)(RSKCON*, const NameHead*);

// Gives the search in the table of model specifications the signature of Lookup, so that it can
// stand in kPropertyKeys beside the engine's own lookups. A name that is not found gives null.
RSKOBJF* model_spec(RSKCON* con, const NameHead* name) {
  return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, kCatModelSpecs), name));
}
RSKOBJF* model_fit(RSKCON* con, const NameHead* name) {
  return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, kCatModels), name));
}

// The type keys of GetProperty with their lookups; VARIABLE and TRANSTYP have their own
// records and ENVIRONM has no lookup.
struct PropertyKey {
  // At most eight characters, upper-cased, as type_key makes them; a longer key could never match.
  const char* key;
  Lookup lookup;
};

// Longer type names appear cut to eight characters, as PARAMETE does. Two keys may share a lookup,
// as CROSSCS and CROSSCLA do.
constexpr PropertyKey kPropertyKeys[] = {
    {"PROJECT", &rskprj},  {"ANALYSIS", &rskanl}, {"CROSSCS", &rskccs},     {"CROSSCLA", &rskccs},
    {"PRS", &rskprs},      {"TFILE", &rsktdf},    {"INPUTDS", &rskids},     {"OUTPUT", &rskout},
    {"RISKREPO", &rskrep}, {"WEBREPOR", &rskweb}, {"TSOURCE", &rskpos},     {"FILTER", &rskwhr},
    {"TRANSDS", &rskdat},  {"REPORT", &rssrpt},   {"MODSPEC", &model_spec}, {"MODFIT", &model_fit},
    {"TIMEGRID", &rsktgd}, {"PARAMETE", &rskpmx}, {"CALENDAR", &rskcal},    {"TRANSTAT", &rsktsg},
    {"ACTION", &rsktrn},   {"RISK32", &rsspkg},   {"FUNDCL", &rssfdc},      {"RISK31", &rssfud},
};

// The first eight characters of a type, upper-cased, without trailing blanks.
std::string type_key(const std::string& type) {
  // The cut comes before the blanks are dropped: "webreport" gives WEBREPOR and "filter  " gives
  // FILTER. Leading blanks stay and count towards the eight.
  std::string key = type.substr(0, 8);
  for (char& ch : key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  while (!key.empty() && key.back() == ' ') key.pop_back();
  return key;
}

const std::string* get_property(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  RSKCON* con = s->con;
  // Holds its own copy of the characters that the engine lookups and the failure message point to,
  // so it has to outlive them all.
  Counted name(rsk_strip(c->args[0].text));
  std::string key = type_key(c->args[1].text);
  // Starts as failed, so an object that is not found, an unknown type and ENVIRONM all reach the
  // failure below without a branch of their own.
  int rc = 1;
  if (key == "VARIABLE") {
    if (RSKVAR* variable = rskvar(con, &name)) rc = get_var_property(con, variable, s->request);
  } else if (key == "TRANSTYP") {
    auto* type =
        static_cast<RSKCLS*>(rsksym(con, catalogue_table(con, kCatInstrumentTypes), &name));
    if (type) rc = get_cls_property(con, type, s->request, rsk_list_pool(s));
  } else if (key != "ENVIRONM") {
    const PropertyKey* found = nullptr;
    for (const PropertyKey& k : kPropertyKeys)
      if (key == k.key) found = &k;
    // An unknown type is logged besides the general failure, which names only the object. A known
    // type whose object is missing gets the general failure alone.
    if (!found) {
      std::string given = c->args[1].text;
      xpslog("%1zUnknown type: %*s", static_cast<int>(given.size()), given.data());
    } else if (RSKOBJF* object = found->lookup(con, &name)) {
      rc = get_objf_property(con, object, s->request, rsk_list_pool(s));
    }
  }
  // The request list may already hold some items when a later one fails, so a failure answers 0
  // instead of the list's id.
  if (rc != 0) {
    rsk_fail(s, "ERROR: fail to get properties of %*s", static_cast<int>(name.length), name.text);
    return rsk_answer(s, 0, length);
  }
  return rsk_answer(s, s->request_id, length);
}

// The commands of SetCatalogEntryInfo: the name compared exactly, trailing blanks ignored.
const std::string* set_catalog_entry_info(rskdox_state* s, CLSCALL* c, int* length) {
  // Case counts here, unlike in the type keys of get_property: "newtransactiontype" ends as not
  // implemented.
  std::string command = c->args[0].text;
  while (!command.empty() && command.back() == ' ') command.pop_back();
  const CLSARG& xml = c->args[1];
  if (command == "newTransactionType") return rskdox_NewTransactionType(s, length);
  if (command == "deleteTransactionType") return rskdox_DeleteTransactionType(s, xml, length);
  if (command == "setTransactionType") return rskdox_SetTransactionType(s, xml, length);
  if (command == "newRiskreportInfo") return newRiskreportInfo(s, length);
  if (command == "setRiskreportInfo") return setRiskreportInfo(s, xml, length);
  if (command == "deleteRiskreport") return deleteRiskreport(s, xml, length);
  if (command == "getFxForCurpair") return getFxForCurpair(s, xml, length);
  // Reached only when no command matched.
  initMethod(s, length);
  rsk_failn(s, kNotImplementedRoom, "Error SetCatalogEntryInfo not implemented.");
  return rsk_answer(s, 0, length);
}

// The levels of a host name divided at its periods.
std::vector<std::string> name_levels(const std::string& name) {
  // Every level is stripped of blanks and empty ones are kept, so positions hold: "lib. cat
  // .entry" gives lib, cat, entry, and "a..b" gives a, an empty level and b. The result always has
  // at least one level, even for an empty name.
  std::vector<std::string> levels;
  std::size_t from = 0;
  while (true) {
    std::size_t dot = name.find('.', from);
    levels.push_back(rsk_strip(name.substr(from, dot == std::string::npos ? dot : dot - from)));
    if (dot == std::string::npos) break;
    // After a final period this equals the length of the name, where substr still gives an empty
    // text, so "a.b." has an empty third level.
    from = dot + 1;
  }
  return levels;
}

}  // namespace

const std::string* rskdox_GetCatalogEntryInfo(rskdox_state* s, const std::string& name,
                                              const std::string& type, int* length) {
  initMethod(s, length);
  std::vector<std::string> levels = name_levels(name);
  // The count is tested before the levels are indexed. Levels after the third are accepted and
  // ignored.
  if (levels.size() < 3 || levels[0].empty() || levels[1].empty() || levels[2].empty()) {
    rsk_fail(s, "%1zOpenCatalogEntry called with '%s', requires a 3-level qorname.", name.c_str());
    return rsk_answer(s, 0, length);
  }
  // Exactly eight bytes, padded with blanks and without a terminator: "risk" becomes RISK and four
  // blanks, and a longer name is cut. It must only be passed on as a fixed-width text, as the %8b
  // of the messages does.
  char libref[8];
  std::memset(libref, ' ', sizeof libref);
  std::string lib = levels[0].substr(0, 8);
  for (std::size_t i = 0; i < lib.size(); ++i)
    libref[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(lib[i])));
  // The catalog name keeps the case it was given, while the libref and the entry name are
  // upper-cased.
  const std::string& catalog = levels[1];
  std::string entry = levels[2];
  for (char& ch : entry) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  char entry_type[9];
  std::memset(entry_type, ' ', 8);
  entry_type[8] = '\0';
  // Blanks are stripped before the cut, so leading ones do not use up the eight characters. The
  // cut also keeps the loop off the terminator at index 8.
  std::string given_type = rsk_strip(type).substr(0, 8);
  for (std::size_t i = 0; i < given_type.size(); ++i)
    entry_type[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(given_type[i])));
  const int catalog_length = static_cast<int>(catalog.size());
  const int entry_length = static_cast<int>(entry.size());

  XLHANDLE* handle = nullptr;
  // A failure here leaves nothing to close.
  if (int rc = xlopen(libref, catalog.data(), catalog_length, kXlInput, &handle); rc != 0) {
    xprrlog(rc);
    rsk_fail(s, "%1zUnable to open catalog %8b.%*s for input.", libref, catalog_length,
             catalog.data());
    return rsk_answer(s, 0, length);
  }
  XLMEMBER* member = nullptr;
  if (int rc = xlmopen(handle, entry.data(), entry_length, entry_type, kXlInput, nullptr, &member);
      rc != 0) {
    xprrlog(rc);
    // The catalog is already open at this point, so this early return has to close it itself.
    xlclose(handle);
    rsk_fail(s, "%1zUnable to open entry %*s in catalog %8b.%*s for input.", entry_length,
             entry.data(), libref, catalog_length, catalog.data());
    return rsk_answer(s, 0, length);
  }
  long size = 0;
  (void)xlminfo(member, kXlmSize, &size, nullptr, 0);  // an open entry always has a size
  // From here on both the entry and the catalog are open. Failures set this flag instead of
  // returning, so that each path reaches the two closes below.
  bool failed = false;
  // The work buffer only grows: with 1000 bytes, an entry of 4000 enlarges it to 4000 and one of
  // 500 leaves it alone. Testing size > 0 first keeps a negative size from turning into a huge
  // unsigned one.
  if (!s->work) {
    rsk_fail(s, "%1zNot enough memory to load entry %*s in catalog %8b.%*s for input.",
             entry_length, entry.data(), libref, catalog_length, catalog.data());
    failed = true;
  } else if (size > 0 && s->work->size() < static_cast<std::size_t>(size)) {
    s->work->resize(static_cast<std::size_t>(size));
  }
  SLIST* loaded = nullptr;
  int loaded_id = 0;
  if (!failed) {
    loaded_id = rsk_slnewl(s, &loaded, rsk_list_pool(s), 0);
    if (loaded_id <= 0) {
      rsk_fail(s, "%1zNot enough memory to load entry %*s in library %8b.%*s for input.",
               entry_length, entry.data(), libref, catalog_length, catalog.data());
      failed = true;
    }
  }
  if (!failed) {
    char label[257];
    // Fills the new list, which is not part of the answer yet, so a failed read leaves no
    // half-loaded list in the request.
    if (int rc = afrdlst(member, loaded, label, sizeof label); rc != 0) {
      xprrlog(rc);
      rsk_fail(s, "%1zError loading entry %*s in catalog %8b.%*s for input.", entry_length,
               entry.data(), libref, catalog_length, catalog.data());
      failed = true;
    }
  }
  (void)xlmclos(member, 0);  // only read: nothing to keep
  // The entry was opened through this handle, so it is closed first.
  xlclose(handle);
  if (failed) return rsk_answer(s, 0, length);
  // The loaded list joins the answer only now, after the read succeeded and both handles are
  // closed. 12 is the length of the item name.
  if (slinsl(s->request, loaded_id, "CATALOGENTRY", 12, kSlAppend) != 0) {
    rsk_fail(s, "Error: cannot insert Catalog Entry into return list.");
    return rsk_answer(s, 0, length);
  }
  return rsk_answer(s, s->request_id, length);
}

namespace {

const std::string* get_catalog_entry_info(rskdox_state* s, CLSCALL* c, int* length) {
  return rskdox_GetCatalogEntryInfo(s, c->args[0].text, c->args[1].text, length);
}

// The arguments are not looked at: every call fails with the same message and answers 0, and
// nothing is deleted.
const std::string* delete_catalog_entry(rskdox_state* s, CLSCALL*, int* length) {
  initMethod(s, length);
  rsk_failn(s, kNotImplementedRoom, "Error DeleteCatalogEntry not implemented.");
  return rsk_answer(s, 0, length);
}

}  // namespace

RskBody risk_catalog_body(int slot) {
  // Each slot number leads to one body, for example 154 to get_catalog_entry_info. A slot of
  // another group must give null, because that is how risk_body knows to ask the next group.
  switch (slot) {
    case 88:
      return &get_property;
    case 153:
      return &set_catalog_entry_info;
    case 154:
      return &get_catalog_entry_info;
    case 155:
      return &delete_catalog_entry;
    default:
      return nullptr;
  }
}

}  // namespace qor
