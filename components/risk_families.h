// The object-family steps of the Risk component: the template of a new object, the object's
// list, defining and storing an object from a list, deleting it, and the names of the kind.
// A family is one descriptor over the environment store's object kind (its list type, get
// service and catalogue table); the methods of each kind are rows, not copies.
#pragma once
#include "components/risk_component.h"
#include "envstore/object_kinds.h"
#include "host/lists.h"

namespace qor {

struct NameHead;

// An item of a template after OBJTYPE: 'C' empty text, 'L' empty list, 'N' the number 0.
struct RskTemplateItem {
  const char* name;
  char type;
  const char* message;         // when the item (or its list) cannot be made
  const char* insert_message;  // when a made list cannot be appended; null: message
};

struct RskFamily {
  int kind;  // the object kind: list type, get service, catalogue table
  RSKOBJF* (*lookup)(RSKCON* con, const NameHead* name);
  DefiningSet set;        // the list's object defined in the engine, its object record out
  const char* kind_word;  // the kind as a failed deletion names it
  const char* template_message;  // OBJTYPE of the template cannot be added
  const RskTemplateItem* template_items;
  int template_count;
  const char* info_not_found;    // %*s: the name
  const char* delete_not_found;  // %*s: the name
  const char* no_info;           // %*s: the name
  const char* no_name;
  const char* set_failed;   // %*s: NAME
  const char* list_failed;  // null: the kind has no List method here
  int room;                 // the room of the family's messages
  bool set_answers_list;
  bool delete_answers_list;
  void (*after_change)(RSKCON* con);  // after a successful Set or Delete; may be null
};

const std::string* family_template(const RskFamily& f, rskdox_state* s, int* length);
const std::string* family_info(const RskFamily& f, rskdox_state* s, CLSCALL* c, int* length);
const std::string* family_set(const RskFamily& f, rskdox_state* s, const CLSARG& xml,
                              int* length);
const std::string* family_delete(const RskFamily& f, rskdox_state* s, CLSCALL* c, int* length);
const std::string* family_list(const RskFamily& f, rskdox_state* s, int* length);

}  // namespace qor
