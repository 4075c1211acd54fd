// C structure layouts of function packages: C text generated for the structs of a package (or
// for one struct made of member types) with a routine efn_stroffset that reports the size and
// member offsets, compiled by the toolkit's generator. Every name that goes into the text is
// checked as a C identifier first; numbers are written from integers; no address of this
// process is ever written into the text.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/function_packages.h"
#include "host/log.h"
#include "host/toolkit.h"

namespace qor {
namespace {

constexpr int kPackageSet = 673;
constexpr const char* kLayoutRoutine = "efn_stroffset";

std::string trimmed(const char* text, int length) {
  std::string s(text ? text : "", text ? static_cast<std::size_t>(length) : 0);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::string trimmed(const char* text) {
  return trimmed(text, text ? static_cast<int>(std::strlen(text)) : 0);
}

// The name checked for C text; false after message 673/502.
bool fit(const std::string& name) {
  if (efn_c_identifier(name.data(), static_cast<int>(name.size()))) return true;
  xpmlog(kPackageSet, 502, static_cast<int>(name.size()), name.data());
  return false;
}

// A fresh generator for the context, made on first use; false (reported) when none can be had.
bool start_generator(EFNCTX* c) {
  if (c->cgen.module) {
    qxmfree(c->cgen.module);
    c->cgen.module = nullptr;
  }
  if (c->cgen.generator) {
    qxcgfree(c->cgen.generator);
    c->cgen.generator = nullptr;
    if (!(c->cgen.generator = qxcgnew())) {
      xpmlog(kPackageSet, 487);
      return false;
    }
    return true;
  }
  if (!(c->cgen.generator = qxcgnew())) {
    xpmlog(kPackageSet, 489);
    return false;
  }
  return true;
}

void put(EFNCTX* c, const std::string& text) { qxcgput(c->cgen.generator, text.c_str()); }

// Compiles the text and takes the layout routine from it; null after 673/483 or 673/488.
EfnLayout compile(EFNCTX* c) {
  QXMODULE* module = nullptr;
  if (qxcgcomp(c->cgen.generator, &module) != 0) {
    xpmlog(kPackageSet, 483, qxjournal());
    return nullptr;
  }
  c->cgen.module = module;
  void* routine = qxmsym(module, kLayoutRoutine);
  if (!routine) {
    xpmlog(kPackageSet, 488);
    return nullptr;
  }
  return reinterpret_cast<EfnLayout>(routine);
}

const char* type_name(int type) {
  static const char* const kNames[] = {"void", "double", "char",   "short", "int",
                                       "long", "char *", "struct", "float"};
  return type >= 1 && type <= 9 ? kNames[type - 1] : "";
}

}  // namespace

bool efn_c_identifier(const char* text, int length) {
  if (!text || length <= 0) return false;
  auto c0 = static_cast<unsigned char>(text[0]);
  if (!(std::isalpha(c0) || c0 == '_')) return false;
  for (int i = 1; i < length; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (!(std::isalnum(c) || c == '_')) return false;
  }
  return true;
}

int efnctype(const EFNTYPE* m, const char* name, char* buf, int room, long* size) {
  std::string struct_name;
  if (m->type == kEfnStruct) {
    struct_name = trimmed(m->struct_name, m->struct_name_length);
    if (!fit(struct_name)) return -1;
  }
  if (!fit(name)) return -1;
  std::string stars;
  if ((m->modifier & kEfnPointer1) && m->dim1 == 0) stars += "*";
  if ((m->modifier & kEfnPointer2) && m->dim2 == 0) stars += "*";
  std::string dims;
  char dim_text[64] = {};
  char format[32] = {};
  if (m->dim1 > 0 && m->dim2 > 0) {
    if (wkread(kPackageSet, 9, format, sizeof format) < 0) std::strcpy(format, "[%d][%d]");
    xpsstr(dim_text, sizeof dim_text, format, m->dim1, m->dim2);
  } else if (m->dim1 > 0) {
    if (wkread(kPackageSet, 10, format, sizeof format) < 0) std::strcpy(format, "[%d]");
    xpsstr(dim_text, sizeof dim_text, format, m->dim1);
  }
  dims = dim_text;
  std::string line = std::string(m->modifier & kEfnUnsigned ? "unsigned" : "") + " " +
                     type_name(m->type) + " " + struct_name + stars + name + dims + " ";
  // Sizes as the members take them on this machine (a pointer is a pointer's size).
  long one = 0;
  if (!stars.empty() || m->type == kEfnCharPtr)
    one = static_cast<long>(sizeof(void*));
  else
    switch (m->type) {
      case kEfnDouble:
        one = 8;
        break;
      case kEfnChar:
        one = 1;
        break;
      case kEfnShort:
        one = 2;
        break;
      case kEfnInt:
      case kEfnLong:
      case kEfnFloat:
        one = 4;
        break;
      default:
        one = 0;
    }
  if (m->dim1 > 0) one *= m->dim1;
  if (m->dim2 > 0) one *= m->dim2;
  if (size) *size = one;
  return xpsstr(buf, room, "%s", line.c_str());
}

EfnLayout efnstrf(EFNCTX* c, EFNINFO* list) {
  if (!list) return nullptr;
  // Every name first, so that nothing is written for a package whose names do not fit.
  int count = 0;
  for (EFNINFO* s = list; s && std::memcmp(s->regname, list->regname, 8) == 0; s = s->next) {
    if (!fit(trimmed(s->name))) return nullptr;
    for (EFNARG* a = s->members; a; a = a->next)
      if (!fit(trimmed(a->name))) return nullptr;
    ++count;
  }
  if (!start_generator(c)) return nullptr;
  int k = 0;
  for (EFNINFO* s = list; k < count; s = s->next, ++k)
    for (int i = 0; i < s->line_count; ++i) put(c, std::string(s->lines[i]) + "\n");
  put(c, "\n\n\n\nvoid efn_stroffset(int num, long* size, long* offsets ) {\n  switch(num) {\n");
  k = 0;
  for (EFNINFO* s = list; k < count; s = s->next, ++k) {
    std::string name = trimmed(s->name), t = "t" + std::to_string(k);
    put(c, "    case " + std::to_string(s->struct_number) + ": {\n");
    put(c, "      struct " + name + " " + t + ";\n");
    put(c, "      * size = sizeof( struct " + name + " );\n");
    int i = 0;
    for (EFNARG* a = s->members; a; a = a->next, ++i)
      put(c, "      offsets[" + std::to_string(i) + "] = (long)((char *)&" + t + "." +
                 trimmed(a->name) + " - (char *) &" + t + ");\n");
    put(c, "      break;\n    }\n");
  }
  put(c, "  }\n}\n");
  return compile(c);
}

EfnLayout efn_extrcstrf(EFNCTX* c, const char* name, const EFNTYPE* members, int count) {
  std::string sname = trimmed(name);
  if (!fit(sname)) return nullptr;
  std::string body = "struct " + sname + " {\n";
  for (int i = 0; i < count; ++i) {
    char line[512];
    std::string elem = "elem" + std::to_string(i + 1);
    if (efnctype(&members[i], elem.c_str(), line, sizeof line, nullptr) < 0) return nullptr;
    body += std::string(line) + ";\n";
  }
  body += "};\n";
  if (!start_generator(c)) return nullptr;
  put(c, body);
  put(c, "\n\n\n\nvoid efn_stroffset(int num, long* size, long* offsets ) {\n");
  put(c, "   struct " + sname + " t;\n");
  put(c, "   * size = sizeof( struct " + sname + " );\n");
  for (int i = 0; i < count; ++i)
    put(c, "   offsets[" + std::to_string(i) + "] = (long)((char *)&t.elem" +
               std::to_string(i + 1) + " - (char *) &t);\n");
  put(c, "}\n");
  return compile(c);
}

int efn_enums(EFNINFO* list, QXCGEN* generator) {
  int rc = 0;
  for (EFNINFO* e = list; e; e = e->next) {
    std::string name = trimmed(e->name);
    bool ok = fit(name);
    for (EFNARG* m = e->members; ok && m; m = m->next) ok = fit(trimmed(m->name));
    if (!ok) {
      rc = 1;
      continue;
    }
    std::string text = "\n\nenum " + name + " {\n";
    for (EFNARG* m = e->members; m; m = m->next)
      text +=
          "   " + trimmed(m->name) + "=" + std::to_string(m->enum_value) + (m->next ? ",\n" : "\n");
    text += "};\n";
    qxcgput(generator, text.c_str());
  }
  return rc;
}

int efn_defines(EFNDEFINE* list, QXCGEN* generator) {
  int rc = 0;
  qxcgput(generator, "\n\n");
  for (EFNDEFINE* d = list; d; d = d->next) {
    std::string name = trimmed(d->name);
    if (!fit(name)) {
      rc = 1;
      continue;
    }
    char line[600];
    if (d->type == 1) {
      xpsstr(line, sizeof line, "#define %s %g\n", name.c_str(), d->number);
    } else {
      // A text value is written only when it is a C identifier or a plain decimal number.
      std::string value = trimmed(d->text);
      char* end = nullptr;
      bool number = !value.empty() && value.find_first_of(" \t\n") == std::string::npos &&
                    (std::strtod(value.c_str(), &end), end && *end == 0);
      if (!number && !efn_c_identifier(value.data(), static_cast<int>(value.size()))) {
        xpmlog(kPackageSet, 503, static_cast<int>(value.size()), value.data(),
               static_cast<int>(name.size()), name.data());
        rc = 1;
        continue;
      }
      xpsstr(line, sizeof line, "#define %s %s\n", name.c_str(), value.c_str());
    }
    qxcgput(generator, line);
  }
  return rc;
}

}  // namespace qor
