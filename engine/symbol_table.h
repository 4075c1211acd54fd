// Symbol tables of the engine: a header embedded in its owner that maps case-insensitive
// names to one pointer each, and the symbol nodes it chains. The run context embeds one
// (the reserved names) and its object catalogue holds 28.
#pragma once
#include <cstdint>

#include "host/pool.h"

namespace qor {

struct RSKCON;
struct NameHead;

struct RSKSYM {
  RSKSYM* chain;          // next symbol of the bucket; the free-list link while free
  RSKSYM* list;           // next symbol of the table's list
  std::int16_t capacity;  // size of the name storage, kept while the node is free
  std::int16_t length;
  char* name;  // upper-cased, trailing blanks dropped, not terminated
  void* value;
};

// Table flags.
constexpr int kTableListed = 1;   // keep a list of the symbols
constexpr int kTableOrdered = 2;  // keep that list in name order (implies kTableListed)

struct RSKTBL {
  RSKTBL* parent;
  std::uint32_t bucket_count;
  RSKSYM** buckets;
  RSKSYM* head;
  RSKSYM* tail;
  std::int32_t count;
  std::int32_t flags;  // kTableListed, kTableOrdered
  QORPOOL* pool;
  void** free_anchor;  // the run context's symbol-node anchor
  std::int16_t work_capacity;
  char* work;
};

// Positions of the object catalogue.
constexpr int kCatalogueTables = 28;
struct RSKCAT {
  RSKTBL tables[kCatalogueTables];
};

enum CataloguePosition {
  kCatEnvironments = 0,
  kCatVariables = 1,
  kCatProjects = 2,
  kCatAnalyses = 3,
  kCatCrossClasses = 4,
  kCatModelSpecs = 5,
  kCatModels = 6,
  kCatRegisteredReports = 7,
  kCatBatchReports = 8,
  kCatWebReports = 9,
  kCatOutputs = 10,
  kCatFilters = 11,
  kCatMarketSources = 12,
  kCatCalendars = 13,
  kCatStatisticsSets = 14,
  kCatInstrumentTypes = 15,
  kCatTransformationSets = 16,
  kCatParameterMatrices = 17,
  kCatTimeGrids = 18,
  kCatCategories = 19,
  kCatRisk32Packages = 21,
  kCatFunctionPackages = 22,
  kCatRisk31Packages = 23,
  kCatPortfolioFiles = 24,
  kCatPortfolioSources = 25,
  kCatInstrumentSources = 26,
  kCatMethods = 27,
};

// The expected size and flags with which each catalogue table is created; size 0 for position
// 20, which is never created. Position 23 (RISK31 packages) takes the size of the other
// package tables, since entries are entered there.
struct CatalogueLayout {
  int size;
  int flags;
};
extern const CatalogueLayout kCatalogueLayout[kCatalogueTables];
constexpr int kPackageTableSize = 59;

// The hash of a key: h = h * 1021 + byte from h = 1; modulo buckets unless buckets is 0.
std::uint32_t rskhash(const char* key, int length, std::uint32_t buckets);

// The value of a name, searched in the table and then its parents; null when absent or empty.
void* rsksym(RSKCON* con, RSKTBL* table, const NameHead* name);
// Enters a name: 0 new, 1 present and given the new value, 2 empty name or no memory.
[[nodiscard]] int rsksymd(RSKCON* con, RSKTBL* table, const NameHead* name, void* value);
// Removes a name from this table (never from a parent).
void rsksymf(RSKCON* con, RSKTBL* table, const NameHead* name);
// Not provided: says so in the debug log and answers 0.
int rsksyml(RSKCON* con);
void rsksymp(RSKCON* con, RSKTBL* table);
// Creates a table for about expected symbols; 0, or 1 when the buckets cannot be had.
[[nodiscard]] int rsktbla(RSKCON* con, RSKTBL* table, int expected, RSKTBL* parent, QORPOOL* pool,
                          void** free_anchor, int flags);
// Empties a table; free_names also frees the name storage of its nodes.
void rsktblc(RSKCON* con, RSKTBL* table, int free_names);
// Empties a table and gives back its storage; 0, so it is not nodiscard.
int rsktblf(RSKCON* con, RSKTBL* table);

}  // namespace qor
