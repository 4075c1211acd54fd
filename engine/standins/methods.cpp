// Stand-in for the environment's methods: a method is found in the methods' catalogue table
// and read through the environment services; its kind is the letter after the record's name.
// Replaced by the methods of the environment (the method record and rsktrn).
#include "engine/standins/methods.h"

#include "engine/properties.h"
#include "engine/rskcon.h"
#include "engine/standins/envstore.h"

namespace qor {

char method_kind(RSKCON* con, const NameHead* name) {
  auto* entry = static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, kCatMethods), name));
  auto* method = static_cast<const MethodHead*>(rssofiq(con, entry, kAccessRead));
  return method ? method->kind : 0;
}

}  // namespace qor
