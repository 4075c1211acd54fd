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
#include "engine/market_data_registry.h"
#include "engine/portfolio_objects.h"
#include "engine/projects.h"
#include "envstore/instrument_data_lists.h"
#include "host/lists.h"
#include "records/analysis_define.h"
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

}  // namespace qor
