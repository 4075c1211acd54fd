// Instrument data sources (TDATA), portfolio sources (TSOURCE) and market data sources
// (INPUTDS) through the family steps: their templates, lists, information, setting and
// deletion; the variables a portfolio data set of a format carries; the check of a file,
// catalog or data set name.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "components/object_lists.h"
#include "components/portfolio_lists.h"
#include "components/risk_bodies.h"
#include "components/risk_families.h"
#include "engine/code_tables.h"
#include "engine/data_sources.h"
#include "engine/file_naming.h"
#include "engine/instrument_types.h"
#include "engine/market_data_registry.h"
#include "engine/options.h"
#include "engine/rskcon.h"
#include "engine/search_path.h"
#include "engine/symbol_table.h"
#include "envstore/instrument_data_lists.h"
#include "envstore/object_lists.h"
#include "host/library.h"
#include "host/lists.h"

namespace qor {

namespace {

// Serves the methods on three kinds of data source through one set of family steps, each kind
// described by a constant RskFamily that holds its lookup, its template and its messages.
// risk_source_body maps a slot to a body: most slots bind a family to a shared step, while a few
// methods with extra work have bodies of their own. Apart from these calls, assign_source_librefs
// walks the stored instrument and market data sources and assigns the library references they
// name, using the search path to find the directory. The file check sets the environment's SEARCH
// option for its own duration only.
constexpr const char* kNewList = "Error in creating list.";

const RskTemplateItem kTdataTemplate[] = {
    {"NAME", 'C', kNewList, nullptr},      {"DESC", 'C', kNewList, nullptr},
    {"FORMAT", 'C', kNewList, nullptr},    {"CLASSNAME", 'C', kNewList, nullptr},
    {"LIBNAME", 'C', kNewList, nullptr},   {"MEMNAME", 'C', kNewList, nullptr},
    {"VARIABLES", 'L', kNewList, nullptr},
};

const RskTemplateItem kTsourceTemplate[] = {
    {"NAME", 'C', kNewList, nullptr},
    {"DESC", 'C', kNewList, nullptr},
    {"DATASETS", 'L', kNewList, nullptr},
};

const RskTemplateItem kInputdsTemplate[] = {
    {"NAME", 'C', kNewList, nullptr},     {"DESC", 'C', kNewList, nullptr},
    {"TYPE", 'C', kNewList, nullptr},     {"INTERVAL", 'C', kNewList, nullptr},
    {"MEMNAME", 'C', kNewList, nullptr},  {"VARIABLES", 'L', kNewList, nullptr},
};

// The 7 after the template is the number of its rows, as 3 and 6 are in the two families below; a
// row added to or taken from a template needs its count changed with it.
const RskFamily kTdata = {
    kObjInstrumentSource,
    &rskdat,
    &rssdats,
    "transaction data",
    kNewList,
    kTdataTemplate,
    7,
    "%1zCan't find tdata %*s.",
    "%1zCan't find transaction data %*s.",
    "%1zError in creating list for tdat %*s.",
    "%1zError in input.",
    "%1zError in setting tdata %*s.",
    "ERROR: Error: One or more existing tdata are not in the returned list.",
    0,
    false,
    false,
    nullptr,
};

const RskFamily kTsource = {
    kObjPortfolioSource,
    &rskpos,
    &rssposs,
    "tsource",
    kNewList,
    kTsourceTemplate,
    3,
    "%1zCan't find tsource %*s.",
    "Can't find tsource %*s.",
    "%1zError in creating list for tsource %*s.",
    "%1zError in input.",
    "%1zError in setting tsource %*s.",
    "%1zEERROR: One or more existing tsources are not in the returned list.",
    0,
    false,
    false,
    nullptr,
};

// The slots below reach this family for its template, setting and deletion only;
// assign_source_librefs also uses its kind and its lookup.
const RskFamily kInputds = {
    kObjMarketSource,
    &rskids,
    &rssidss,
    "input data",
    kNewList,
    kInputdsTemplate,
    6,
    "Can't find input data %*s.",
    "Can't find input data %*s.",
    "Error in creating list for input data %*s.",
    "Error in input.",
    "Error in setting input data %*s.",
    nullptr,
    0,
    false,
    false,
    nullptr,
};

// The library reference a data source names (its LIBNAME, or the first level of its MEMNAME),
// upper case, with the member; empty when it names none.
std::string named_libref(const SLIST* info, std::string* member) {
  // With no LIBNAME, a MEMNAME of "mkt.rates" gives the reference "MKT" and the member "rates".
  // With LIBNAME "lib2" the same MEMNAME gives "LIB2" and "rates": LIBNAME wins, and the first
  // level is dropped either way. The member keeps its case.
  std::string libref = rsk_strip(rsk_text_item(info, "LIBNAME"));
  *member = rsk_strip(rsk_text_item(info, "MEMNAME"));
  if (std::size_t dot = member->find('.'); dot != std::string::npos) {
    if (libref.empty()) libref = member->substr(0, dot);
    member->erase(0, dot + 1);
  }
  for (char& ch : libref) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return libref;
}

}  // namespace

// Returns, once each, the references for which a directory was looked for and not found or could
// not be assigned. Sources that cannot be loaded, name no library or member, or have a reference
// too long are passed over and do not appear in the result.
std::vector<std::string> assign_source_librefs(rskdox_state* s) {
  std::vector<std::string> unassigned;
  RSKCON* con = s->con;
  SLPOOL* pool = rsk_list_pool(s);
  // Portfolio sources are left out: their template carries a list of DATASETS, not the LIBNAME and
  // MEMNAME that named_libref reads.
  for (const RskFamily* f : {&kTdata, &kInputds}) {
    SLIST* names = nullptr;
    if (rsk_slnewl(s, &names, pool, 0) <= 0) continue;
    // A name the list cannot take (its memory short, said by the list service) is not
    // assigned; the others are.
    (void)add_object_names(con, object_table_of_kind(f->kind), names);
    // List items are numbered from 1, so the last one is slnitm itself.
    for (int i = 1; i <= slnitm(names); ++i) {
      char text[256];
      int n = 0;
      if (slitmc(names, i, text, sizeof text, &n) != 0) continue;
      Counted name(std::string(text, static_cast<std::size_t>(n)));
      RSKOBJF* object = f->lookup(con, &name);
      SLIST* info = nullptr;
      // Each object gets a new list, so a LIBNAME or MEMNAME of the source before it cannot be
      // taken for its own.
      if (!object || rsk_slnewl(s, &info, pool, 0) <= 0 ||
          object_info_list(con, object, info, pool) != 0)
        continue;
      std::string member;
      std::string libref = named_libref(info, &member);
      // The limit of 8 also protects the copy below, which writes into a buffer of 8 blanks and a
      // terminator.
      if (libref.empty() || libref.size() > 8 || member.empty()) continue;
      char padded[9] = "        ";
      // The host takes the reference blank-padded: "MKT" becomes "MKT" and five blanks.
      std::memcpy(padded, libref.data(), libref.size());
      XHLINFO assigned{};
      // Only a reference the host reports as not assigned goes on, so an assignment already made
      // is never replaced. When two sources share a reference, the first whose member is found
      // decides its directory.
      if (xhlinf2(padded, &assigned) != kHostNotAssigned) continue;
      char member_type[9] = "DATASET ";
      RSKPNAME path{};
      // The member, not the reference, is searched for: the directory on the search path that
      // holds it becomes the library.
      RSKPTH* holder =
          rskpth(con, member.data(), static_cast<int>(member.size()), member_type, &path);
      if (!holder ||
          xhlasn2(padded, holder->directory.text, holder->directory.length, nullptr) != 0) {
        if (std::find(unassigned.begin(), unassigned.end(), libref) == unassigned.end())
          unassigned.push_back(libref);
        continue;
      }
      // The run context's libraries, de-assigned at its end; one that cannot be recorded
      // (reported) stays assigned, which loses nothing.
      (void)rskpths(con, padded);
    }
  }
  return unassigned;
}

namespace {

// The saved list of an object not loaded yet, else the list of its engine record, with
// DATASET and LOCATION from its MEMNAME.
const std::string* tdata_info(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  Counted name(rsk_strip(c->args[0].text));
  // A name that does not fit ends the call before any lookup.
  if (!rsk_name_fits(s, name.value)) return rsk_answer(s, 0, length);
  RSKOBJF* object = rskdat(s->con, &name);
  if (!object)
    rsk_fail(s, kTdata.info_not_found, static_cast<int>(name.length), name.text);
  else if (object_info_list(s->con, object, s->request, rsk_list_pool(s)) != 0 ||
           set_dataset_location(s->request) != 0)
    rsk_fail(s, kTdata.no_info, static_cast<int>(name.length), name.text);
  return rsk_answer(s, s->request_id, length);
}

// The names listed so far are answered even when one could not be added.
const std::string* tsources_list(rskdox_state* s, CLSCALL*, int* length) {
  initMethod(s, length);
  if (add_object_names(s->con, kCatPortfolioSources, s->request) != 0)
    rsk_fail(s, kTsource.list_failed);
  return rsk_answer_with(s, s->request_id, length);
}

// An empty text gives the null character, not a blank, and check_file relies on this to take a
// missing kind as 'E'. The cast to unsigned char is needed because toupper is undefined for
// negative values.
char first_upper(const std::string& text) {
  return text.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
}

// Answers with three sublists, NUM, CHAR and ALL, of the variables for a format. The format must
// be known and give a code from 1 to 4; the instrument type is optional, but one that is named
// must exist.
const std::string* vars_in_pds(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  std::string format = rsk_strip(c->args[0].text);
  int code = rskcdpd(s->con, format.data(), static_cast<int>(format.size()));
  if (code < 1 || code > 4) {
    rsk_fail(s, "Unknown format: %*s.", static_cast<int>(format.size()), format.data());
    return rsk_answer(s, 0, length);
  }
  Counted type_name(rsk_strip(c->args[2].text));
  RSKCLS* type = nullptr;
  // With an empty name, type stays null and the lookup is skipped, so only a name actually given
  // can fail here.
  if (type_name.length > 0 && !(type = rskcls(s->con, &type_name))) {
    rsk_fail(s, "Cannot find instrument type %*s.", static_cast<int>(type_name.length),
             type_name.text);
    return rsk_answer(s, 0, length);
  }
  char flag = first_upper(c->args[1].text);
  // Only the first letter counts, in either case: "required" selects the required variables and
  // "o" the optional ones. Any other text, or none, selects both.
  int selection = flag == 'R' ? kPdsRequired : flag == 'O' ? kPdsOptional : kPdsBoth;
  PdsLists lists{};
  // places and names run in parallel, so the list created through places[i] is attached under
  // names[i]; reordering one array alone would mislabel the lists.
  SLIST** places[3] = {&lists.num, &lists.chr, &lists.all};
  const char* names[3] = {"NUM", "CHAR", "ALL"};
  for (int i = 0; i < 3; ++i) {
    int id = rsk_slnewl(s, places[i], rsk_list_pool(s), 0);
    // Each list is attached to the request list while still empty; pds_format_vars then fills it
    // through the pointers in lists.
    if (id <= 0 || slinsl(s->request, id, names[i], -1, kSlAppend) != 0) {
      rsk_fail(s, "ERROR: Unable to construct return list.");
      return rsk_answer(s, 0, length);
    }
  }
  // Lists that lack a variable they could not take would answer in part.
  if (pds_format_vars(s->con, code, type, selection, lists) != 0) {
    rsk_fail(s, "ERROR: Unable to construct return list.");
    return rsk_answer(s, 0, length);
  }
  return rsk_answer(s, s->request_id, length);
}

// The option SEARCH of the environment, set for one call and put back at its end.
class SearchFor {
 public:
  // 'D' sets the option to 0 and 'E' sets it to 1; any other flag leaves it as it is. Without
  // options in the context there is nothing to set or to put back.
  SearchFor(RSKCON* con, char flag)
      : word_(con->options ? &con->options->records[1].search : nullptr) {
    if (!word_) return;
    saved_ = *word_;
    if (flag == 'D') *word_ = 0;
    if (flag == 'E') *word_ = 1;
  }
  ~SearchFor() {
    if (word_) *word_ = saved_;
  }
  // A copy would restore the saved value a second time, perhaps over a later change.
  SearchFor(const SearchFor&) = delete;
  SearchFor& operator=(const SearchFor&) = delete;

 private:
  unsigned char* word_;
  unsigned char saved_ = 0;
};

// A member to write: resolved (its status and "Invalid filename" when it cannot be), then
// looked for in its library (2 with missing when it is not there).
int check_output_member(rskdox_state* s, const Counted& name, const char* member_type,
                        const char* missing) {
  char libref[8];
  std::memset(libref, ' ', sizeof libref);
  MEMBERNAME member{};
  char path[kPathRoom] = {};
  // Fills libref and member, which the existence test below needs; the path is not used
  // afterwards.
  int rc = rskpthw(s->con, &name, member_type, libref, &member, path, 0);
  if (rc != 0) {
    rsk_note(s, "Invalid filename");
    return rc;
  }
  if (zdfxst(libref, member.text, member.len, member_type) != 0) {
    // The text goes in as an argument, so a percent sign in it would not be read as a format.
    rsk_note(s, "%s", missing);
    return 2;
  }
  return 0;
}

// Returns 0 when the file is found and 1 when it is not. A name with a directory is tested exactly
// as given, while a bare name is looked for along the search path.
int check_external_file(rskdox_state* s, const Counted& name) {
  const char* directory = nullptr;
  const char* base = nullptr;
  const char* ext = nullptr;
  int directory_length = 0, base_length = 0, ext_length = 0;
  zchopst(name.text, name.length, &directory, &directory_length, &base, &base_length, &ext,
          &ext_length);
  if (directory_length == 0) {
    std::string file(base ? base : "", static_cast<std::size_t>(base ? base_length : 0));
    // The name is put together again from its parts, which come with lengths: base "trades" and
    // extension "csv" give "trades.csv".
    if (ext_length > 0) file += "." + std::string(ext, static_cast<std::size_t>(ext_length));
    Counted searched(file);
    if (!rskpthz(s->con, &searched, nullptr)) {
      rsk_note(s, "ERROR: cannot find file %*s. in search path", static_cast<int>(name.length),
               name.text);
      return 1;
    }
    return 0;
  }
  if (zfexist(name.text, name.length) != 0) {
    rsk_note(s, "ERROR: cannot find file %*s.", static_cast<int>(name.length), name.text);
    return 1;
  }
  return 0;
}

// The arguments are the name, the kind ('E' or empty for a catalog, 'D' for a data set, anything
// else for a plain file), 'O' for a file to be written, and the SEARCH flag. The result goes back
// as the method's status with a note.
const std::string* check_file(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  Counted name(rsk_strip(c->args[0].text));
  char kind = first_upper(c->args[1].text);
  bool output = first_upper(c->args[2].text) == 'O';
  int status = 0;
  {
    // The block ends the life of search, so the option is back to its former value before the
    // answer is built.
    SearchFor search(s->con, first_upper(c->args[3].text));
    if (kind == '\0' || kind == 'E') {
      if (output) {
        status = check_output_member(s, name, "CATALOG ",
                                     "valid filename but the file doesn't exist");
      } else {
        // Only the status is wanted here, so no place is given for the library, member or path.
        // Status 2 means a valid name without a file, and 1 an invalid name.
        status = rskpthg(s->con, &name, "CATALOG ", 1, nullptr, nullptr, nullptr, 0);
        if (status == 2) rsk_note(s, "valid filename but the file doesn't exist.");
        if (status == 1) rsk_note(s, "Invalid filename.");
      }
    } else if (kind == 'D') {
      status = output ? check_output_member(s, name, "DATASET ",
                                            "valid filename but the file doesn't exist")
                      : rskpthg(s->con, &name, "DATASET ", 1, nullptr, nullptr, nullptr, 0);
    } else {
      // The output flag plays no part for a plain file: it has to exist in either case.
      status = check_external_file(s, name);
    }
  }
  if (status == 0) rsk_note(s, " valid name and file exist.");
  s->status = status;
  return rsk_answer(s, 0, length);
}

}  // namespace

// The lambdas capture nothing, so they convert to plain function pointers; each only supplies its
// family, which a slot's body has no argument for. The setting steps take the second argument of
// the call, while deletion and information take the whole call. Null is returned for a slot not
// handled here.
RskBody risk_source_body(int slot) {
  switch (slot) {
    case 15: return &check_file;
    case 33:
      return [](rskdox_state* s, CLSCALL* c, int* n) { return family_set(kTdata, s, c->args[1], n); };
    case 34:
      return [](rskdox_state* s, CLSCALL* c, int* n) { return family_delete(kTdata, s, c, n); };
    case 35:
      return [](rskdox_state* s, CLSCALL*, int* n) { return family_list(kTdata, s, n); };
    case 36: return &tdata_info;
    case 37:
      return [](rskdox_state* s, CLSCALL* c, int* n) { return family_delete(kTsource, s, c, n); };
    case 38: return &tsources_list;
    case 39:
      return [](rskdox_state* s, CLSCALL* c, int* n) { return family_info(kTsource, s, c, n); };
    case 40:
      return [](rskdox_state* s, CLSCALL* c, int* n) {
        return family_set(kTsource, s, c->args[1], n);
      };
    case 99:
      return [](rskdox_state* s, CLSCALL*, int* n) { return family_template(kInputds, s, n); };
    case 100:
      return [](rskdox_state* s, CLSCALL* c, int* n) {
        return family_set(kInputds, s, c->args[1], n);
      };
    case 101:
      return [](rskdox_state* s, CLSCALL* c, int* n) { return family_delete(kInputds, s, c, n); };
    case 110:
      return [](rskdox_state* s, CLSCALL*, int* n) { return family_template(kTdata, s, n); };
    case 111: return &vars_in_pds;
    case 113:
      return [](rskdox_state* s, CLSCALL*, int* n) { return family_template(kTsource, s, n); };
    default: return nullptr;
  }
}

}  // namespace qor
