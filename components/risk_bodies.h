// What the Risk method bodies share: counted names made from call arguments, reading list
// items and the request document, failures formatted within a given room, and the bodies of
// each group of methods by slot (risk_body asks each group in turn).
#pragma once
#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "components/risk_component.h"
#include "engine/names.h"
#include "host/lists.h"

namespace qor {

// A text held as a counted name for the engine and environment services.
struct Counted : NameHead {
  std::string value;
  explicit Counted(std::string given) : NameHead{}, value(std::move(given)) {
    capacity = static_cast<std::uint16_t>(std::min<std::size_t>(value.size(), 0xFFFF));
    length = capacity;
    text = value.data();
  }
};

// The text without leading and trailing blanks.
inline std::string rsk_strip(const std::string& s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// A fixed-width text without its trailing blanks and NULs; empty for a null text or a length
// of 0 or less.
inline std::string rsk_trimmed(const char* text, int length) {
  if (!text || length <= 0) return "";
  std::string s(text, static_cast<std::size_t>(length));
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// The first character item of a name; empty when there is none.
inline std::string rsk_text_item(const SLIST* list, const char* name) {
  char buf[2048];
  int length = 0;
  if (slgnc(list, name, -1, buf, sizeof buf, &length) != 0) return "";
  return std::string(buf, static_cast<std::size_t>(std::min<int>(length, sizeof buf - 1)));
}

// Reads the request document of an argument into the request list; 0, or 1 with
// "Invalid inputXML", what is wrong with the document and where logged as its numbered message.
[[nodiscard]] int rsk_read_request(rskdox_state* s, const CLSARG& arg);
// As rsk_read_request with a failure text of the method's own; true when the document is read.
// empty_answer: a failure answers with a new empty request list, not the part read.
bool rsk_read_document(rskdox_state* s, const CLSARG& arg, const char* failure,
                       bool empty_answer = false);
// Whether a name the client gives an object fits an object name; a longer one fails the call
// with a numbered message (names are refused, never cut).
bool rsk_name_fits(rskdox_state* s, const std::string& name);
// Whether every object that the request of a Set of kind names exists (a data source's
// instrument type and format, a market data source's type, a project's portfolio file, market
// data sources, analyses and cross-classification); false after failing the call with 690/57
// naming the first one that does not. Kinds without references: true.
bool rsk_references_exist(rskdox_state* s, int kind, const std::string& name);
// What still names an object of a kind, as a delete tells it: "project A, project B" for the
// projects whose definitions name it and, for a method, "instrument type T" for the types
// whose slots name it; empty when nothing does. Read before the object is deleted.
std::string rsk_users_of(rskdox_state* s, int kind, const std::string& name);
// Adds to the answer of a delete done as asked that users still name the deleted object
// (warning 690/61); nothing when users is empty.
void rsk_note_deleted_in_use(rskdox_state* s, const char* kind_word, const std::string& name,
                             const std::string& users);
// The items of a request that are missing or not of their kind ('C' text, 'N' number, 'L'
// list), blank-separated; empty when all are there.
std::string rsk_missing_items(const SLIST* request,
                              std::initializer_list<std::pair<const char*, char>> items);

// rsk_fail with the message cut to room bytes (the families whose texts are bounded).
void rsk_failn(rskdox_state* s, int room, const char* format, ...);

// The bodies of each group of methods; null for the slots of other groups.
RskBody risk_grid_body(int slot);      // time grids, statistics sets, risk-factor categories
RskBody risk_matrix_body(int slot);    // parameter matrices and price rate sets
RskBody risk_currency_body(int slot);  // cross-classifications and currencies
RskBody risk_market_body(int slot);
RskBody risk_graph_body(int slot);  // graph data sets
RskBody risk_source_body(int slot);       // instrument, portfolio and market data sources
RskBody risk_filter_body(int slot);       // position filters
RskBody risk_transaction_body(int slot);  // transaction (portfolio) files

// Assigns the library references that the environment's instrument and market data sources
// name (LIBNAME, or the first level of MEMNAME) and that are not assigned: each to the
// directory of the search path that holds the member. The ones it could not assign.
std::vector<std::string> assign_source_librefs(rskdox_state* s);

// The command getFxForCurpair of SetCatalogEntryInfo: the request's currency pair ARG[0], ARG[1]
// with the pair's spot variable and exchange-rate risk factors.
const std::string* getFxForCurpair(rskdox_state* s, const CLSARG& xml, int* length);    // market data sets

}  // namespace qor

namespace qor {

// The bodies of the variable methods, the name lists and the search-path methods.
RskBody risk_variable_body(int slot);
RskBody risk_name_list_body(int slot);
RskBody risk_search_body(int slot);
// The methods, method types and packages.
RskBody risk_method_body(int slot);
// The labels of the analysis types as unnamed items (reached by no slot).
const std::string* rskdox_GetAnalysisType(rskdox_state* s, CLSCALL* c, int* length);

}  // namespace qor

namespace qor {

// Instrument types, reports, object properties and catalog entries, and models.
RskBody risk_insttype_body(int slot);
RskBody risk_report_body(int slot);
RskBody risk_catalog_body(int slot);
RskBody risk_model_body(int slot);
// The commands of SetCatalogEntryInfo on instrument types and batch reports (the argument is
// the command's inputXML: a list document, or the name of what is deleted).
const std::string* rskdox_NewTransactionType(rskdox_state* s, int* length);
const std::string* rskdox_DeleteTransactionType(rskdox_state* s, const CLSARG& name, int* length);
const std::string* rskdox_SetTransactionType(rskdox_state* s, const CLSARG& xml, int* length);
const std::string* newRiskreportInfo(rskdox_state* s, int* length);
const std::string* setRiskreportInfo(rskdox_state* s, const CLSARG& xml, int* length);
const std::string* deleteRiskreport(rskdox_state* s, const CLSARG& name, int* length);
// The stored list of the catalog entry name (library.catalog.entry) of entry type type, as
// CATALOGENTRY of the answer (GetCatalogEntryInfo, and GetModelInfo with type MODPARMS).
const std::string* rskdox_GetCatalogEntryInfo(rskdox_state* s, const std::string& name,
                                              const std::string& type, int* length);

}  // namespace qor
