// Lookups of program symbols in copy 0 for the post-var and post-price set-up: a symbol's data
// address, and the address of one element "name[index]" of an array, a matrix or a variable.
#include <cctype>
#include <cstring>

#include "records/rskcmp.h"
#include "engine/names.h"
#include "engine/rskcon.h"
#include "host/log.h"

namespace qor {
namespace {

CMPPGM* copy0(RSKCON* con) {
  return con && con->compiler ? con->compiler->session.program : nullptr;
}

// Splits "name[index]": the name's length and the index (from 1); false when the text holds
// no readable index.
bool split_element(const char* text, int length, int* name_length, long* index) {
  const char* open = static_cast<const char*>(std::memchr(text, '[', length));
  if (!open || open == text) return false;
  const char* end = text + length;
  const char* p = open + 1;
  while (p < end && *p == ' ') ++p;
  long value = 0;
  int digits = 0;
  for (; p < end && std::isdigit(static_cast<unsigned char>(*p)) && digits < 9; ++p, ++digits)
    value = value * 10 + (*p - '0');
  while (p < end && *p == ' ') ++p;
  if (digits == 0 || p >= end || *p != ']') return false;
  *name_length = static_cast<int>(open - text);
  *index = value;
  return true;
}

}  // namespace

void* lookup_sym(RSKCON* con, const char* name, int length, const char* qualifier, void** address) {
  *address = nullptr;
  CMPPGM* program = copy0(con);
  if (!program || !name) return nullptr;
  int qualifier_length = qualifier ? static_cast<int>(std::strlen(qualifier)) : 0;
  CMPSYM* sym = cmpsymp(name, length, qualifier, qualifier_length, program);
  if (sym && sym->type == 'n') {
    *address = cmppdva(sym, nullptr, nullptr);
    return *address;
  }
  return sym;
}

void lookup_array(RSKCON* con, const NameHead* element, void** address) {
  *address = nullptr;
  int name_length = 0;
  long index = 0;
  if (!element || !element->text ||
      !split_element(element->text, element->length, &name_length, &index)) {
    xpslog("%2zCannot find %*s in postvar or postprice computation.", element ? element->length : 0,
           element ? element->text : "");
    return;
  }
  CMPPGM* program = copy0(con);
  CMPSYM* sym = program ? cmpsymp(element->text, name_length, nullptr, 0, program) : nullptr;
  if (!sym || sym->type != 'n' || index < 1) return;
  if (sym->cls == 'a') {
    if (sym->array && sym->array->elements && index <= sym->array->count)
      *address = sym->array->elements[index - 1];
  } else if (sym->cls == 'm') {
    double* data = sym->matrix && sym->matrix->data
                       ? sym->matrix->data
                       : static_cast<double*>(cmppdva(sym, nullptr, nullptr));
    long count = sym->matrix ? sym->matrix->count : 1;
    if (data && index <= count) *address = data + (index - 1);
  } else if (sym->cls == 'v') {
    *address = cmppdva(sym, nullptr, nullptr);
  }
}

}  // namespace qor
