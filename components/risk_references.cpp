// The objects a definition names, checked before a Set method defines it: a data source's
// instrument type and format, a market data source's type, a project's portfolio file, market
// data sources, analyses and cross-classification. A statement may name what it defines later
// (the definition then warns); a client's Set that names something that does not exist is
// refused with 690/57 and defines nothing.
#include <iterator>
#include <string>
#include <vector>

#include "components/risk_bodies.h"
#include "components/risk_component.h"
#include "engine/code_tables.h"
#include "engine/cross_classes.h"
#include "engine/data_sources.h"
#include "engine/instrument_types.h"
#include "engine/context_blocks.h"
#include "engine/filters.h"
#include "engine/market_data_registry.h"
#include "engine/methods.h"
#include "engine/portfolio_objects.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "engine/transformation_sets.h"
#include "envstore/object_catalog.h"
#include "envstore/object_kinds.h"
#include "envstore/instrument_data_lists.h"
#include "host/lists.h"
#include "records/analysis_define.h"
#include "records/object_kinds.h"
#include "support/runtime.h"

namespace qor {

namespace {

using Exists = bool (*)(RSKCON* con, const std::string& name);

// An object of a name that a lookup finds.
template <class T, T* (*Find)(RSKCON*, const NameHead*)>
bool found(RSKCON* con, const std::string& name) {
  Counted n(name);
  return Find(con, &n) != nullptr;
}
constexpr Exists instrument_type = &found<RSKCLS, &rskcls>;
constexpr Exists portfolio_file = &found<RSKOBJF, &rsktdf>;
constexpr Exists market_source = &found<RSKOBJF, &rskids>;
constexpr Exists analysis = &found<RSKOBJF, &rskanl>;
constexpr Exists cross_class = &found<RSKOBJF, &rskccs>;

// A format label as GetTdataInfo lists it (case ignored): the name of its code reads back.
bool data_format(RSKCON* con, const std::string& name) {
  const char* known = nullptr;
  int length = rssdtgs(con, rssdtgt(con, name.data(), static_cast<int>(name.size())), &known);
  return length == static_cast<int>(name.size()) && known &&
         wzbcup(known, name.data(), length) == 0;
}
bool market_type(RSKCON* con, const std::string& name) {
  return rskcdmd(con, name.data(), static_cast<int>(name.size())) != 0;
}

struct Reference {
  const char* item;  // a text item, or a list of unnamed texts
  const char* what;  // what the item names, as the message says it
  Exists exists;
};

// The texts of an item: the text itself, or the texts of its list; blank ones left out.
std::vector<std::string> named_by(const SLIST* request, const char* item) {
  std::vector<std::string> names;
  int at = slsrchn(request, item, -1);
  SLITEM it{};
  if (at <= 0 || slitem(request, at, &it) != 0) return names;
  if (it.type == kSlChar) {
    names.push_back(rsk_strip(std::string(it.text, static_cast<std::size_t>(it.text_len))));
  } else if (it.type == kSlList) {
    if (const SLIST* list = slistp(nullptr, it.sublist))
      for (int i = 1; i <= slnitm(list); ++i) {
        SLITEM e{};
        if (slitem(list, i, &e) == 0 && e.type == kSlChar)
          names.push_back(rsk_strip(std::string(e.text, static_cast<std::size_t>(e.text_len))));
      }
  }
  std::erase(names, std::string());
  return names;
}

}  // namespace

bool rsk_references_exist(rskdox_state* s, int kind, const std::string& name) {
  static const Reference kTdata[] = {{"CLASSNAME", "the instrument type", instrument_type},
                                     {"FORMAT", "the data set format", data_format}};
  static const Reference kInputds[] = {{"TYPE", "the market data type", market_type}};
  static const Reference kProject[] = {{"TRANSFILE", "the portfolio file", portfolio_file},
                                       {"INPUTDATA", "the market data source", market_source},
                                       {"ANALYSIS", "the analysis", analysis},
                                       {"CROSSCLASS", "the cross-classification", cross_class}};
  const Reference* first = nullptr;
  std::size_t count = 0;
  const char* word = nullptr;
  switch (kind) {
    case kObjInstrumentSource:
      first = kTdata, count = std::size(kTdata), word = "Instrument data source";
      break;
    case kObjMarketSource:
      first = kInputds, count = std::size(kInputds), word = "Market data source";
      break;
    case kObjProject:
      first = kProject, count = std::size(kProject), word = "Project";
      break;
    default:
      return true;
  }
  for (std::size_t i = 0; i < count; ++i)
    for (const std::string& named : named_by(s->request, first[i].item))
      if (!first[i].exists(s->con, named)) {
        rsk_fail_message(s, kSlxmlMessageSet, kRiskNamesNothing,
                         {word, name, std::string(first[i].what) + " " + named});
        return false;
      }
  return true;
}

namespace {

bool same_name(const std::string& a, const char* text, int length) {
  return length == static_cast<int>(a.size()) && length > 0 && wzbcup(a.data(), text, length) == 0;
}

// The project items that name an object of each kind.
struct NamingItem {
  int kind;
  const char* item;
};
constexpr NamingItem kProjectItems[] = {
    {kObjPortfolioFile, "TRANSFILE"},   {kObjMarketSource, "INPUTDATA"},
    {kObjAnalysis, "ANALYSIS"},         {kObjCrossClass, "CROSSCLASS"},
    {kObjFilter, "FILTERS"},            {kObjStatisticsSet, "STATISTICS"},
    {kObjTransformationSet, "PRSLIST"}, {kObjMethod, "PRMLIST"},
    {kObjMethod, "PVMLIST"},            {kObjMethod, "PPMLIST"},
};

void add_user(std::string& users, const char* word, const char* text, int length) {
  users += (users.empty() ? "" : ", ") + std::string(word) + " " + rsk_trimmed(text, length);
}

// The instrument types whose input, pricing or transaction slot names the method.
void add_types_naming_method(RSKCON* con, const std::string& name, std::string& users) {
  void* head = con->instrument_block ? con->instrument_block->types_head : nullptr;
  for (auto* t = static_cast<RSKCLS*>(head); t; t = t->next) {
    bool names = same_name(name, t->price.method.text, t->price.method.length) ||
                 same_name(name, t->transaction.method.text, t->transaction.method.length);
    for (int i = 0; !names && i < t->input_count && i < kMaxInputActions; ++i)
      names = same_name(name, t->inputs[i].method.text, t->inputs[i].method.length);
    if (names) add_user(users, "instrument type", t->name.text, t->name.length);
  }
}

}  // namespace

std::string rsk_users_of(rskdox_state* s, int kind, const std::string& name) {
  RSKCON* con = s->con;
  std::string users;
  if (kind == kObjMethod) add_types_naming_method(con, name, users);
  bool named_by_projects = false;
  for (const NamingItem& n : kProjectItems) named_by_projects |= n.kind == kind;
  const int table = object_table_of_kind(kObjProject);
  if (!named_by_projects || table < 0) return users;
  for (RSKSYM* sym = catalogue_table(con, table)->head; sym; sym = sym->list) {
    auto* project = static_cast<RSKOBJF*>(sym->value);
    SLIST* saved = nullptr;
    const int id = project ? rsk_slnewl(s, &saved, rsk_list_pool(s), 0) : 0;
    if (id <= 0) continue;
    bool names = false;
    if (rssofil(con, project, saved) == 0)
      for (const NamingItem& n : kProjectItems)
        if (n.kind == kind)
          for (const std::string& named : named_by(saved, n.item))
            names |= same_name(name, named.data(), static_cast<int>(named.size()));
    slfree(rsk_list_pool(s), id, kSlWithSublists);
    if (names) add_user(users, "project", project->name.text, project->name.length);
  }
  return users;
}

void rsk_note_deleted_in_use(rskdox_state* s, const char* kind_word, const std::string& name,
                             const std::string& users) {
  if (!users.empty()) rsk_note_message(s, kSlxmlMessageSet, kRiskDeletedUsed, {kind_word, name, users});
}

}  // namespace qor
