// The procedure COMPILE steps of the written program: one step per function package of the
// environment catalog (FUNDCL entries), holding the stored source of every compiled
// subroutine the package lists, read back through the host compiler; then one step holding the
// source of every method program (RISK24 entries). The package steps are written whenever the
// catalog holds packages, also when it holds no method program, so that compiled subroutines
// are recreated with the environment.
#include <algorithm>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "host/compiler.h"
#include "host/library.h"
#include "host/log.h"
#include "host/module.h"
#include "proccode/writer.h"

namespace qor {
namespace {

std::string libref_of(const SRCCTX* ctx) {
  return std::string(trimmed(std::string_view(ctx->libref, 8)));
}
std::string member_of(const SRCCTX* ctx) {
  return std::string(ctx->member, static_cast<std::size_t>(ctx->member_length));
}
std::string text_of(JwText t) {
  return t.text ? std::string(t.text, static_cast<std::size_t>(t.length)) : std::string();
}

// The source lines of a method program: the STMTTEXT items of its CODESEGMENT, or, in the
// older layout, its SOURCE items in order.
std::vector<std::string> method_lines(const SLIST* list) {
  std::vector<std::string> out;
  SLIST* lines = nullptr;
  int n = 0;
  if (cmpcsgr(list, &lines, &n) == 0 && lines) {
    for (int i = 1; i <= n; ++i) {
      SLITEM it{};
      if (slitem(lines, i, &it) == 0 && it.type == kSlChar)
        out.emplace_back(trimmed(std::string_view(it.text, static_cast<std::size_t>(it.text_len))));
    }
    return out;
  }
  for (int i = 1; i <= slnitm(list); ++i) {
    SLITEM it{};
    if (slitem(list, i, &it) == 0 && it.type == kSlChar && it.name_len == 6 &&
        strncasecmp(it.name, "SOURCE", 6) == 0)
      out.emplace_back(trimmed(std::string_view(it.text, static_cast<std::size_t>(it.text_len))));
  }
  return out;
}

}  // namespace

int RISKENV_striplen(const char* text, int length) {
  while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0')) --length;
  return length;
}

int writeSubroutine(SRCCTX* ctx, CMPSESS* session, std::string_view entry, const char* type) {
  std::string full = libref_of(ctx) + "." + member_of(ctx) + "." + std::string(entry) + "." +
                     std::string(type, static_cast<std::size_t>(RISKENV_striplen(type, 8)));
  if (full.size() > 255) full.resize(255);
  if (cmpinct(session, full.c_str(), static_cast<int>(full.size())) != 0) {
    xpslog("Unable to read %s.", full.c_str());
    return 1;
  }
  int length = 0;
  for (const char* line; (line = cmpgsrc(session, &length)) != nullptr;)
    if (put_line(ctx, std::string_view(line, static_cast<std::size_t>(std::max(length, 0)))) != 0)
      return 1;
  return 0;
}

int RISKENV_readFunctionMap(SRCCTX* ctx, CMPSESS* session, const SLIST* package) {
  int funcs_id = 0;
  if (slgnl(package, "funcs", -1, &funcs_id) != 0) return 1;
  SLIST* funcs = slistp(nullptr, funcs_id);
  int largest = 0;
  for (int i = 1; funcs && i <= slnitm(funcs); ++i) {
    SLIST* f = sublist_at(funcs, i);
    std::string entry;
    if (!f || !char_item(f, "EntryNme", &entry)) return 1;
    largest = std::max(largest, writeSubroutine(ctx, session, entry, "CMPSUB  "));
  }
  return largest;
}

// The step header's output options: the new environment twice, or the catalog itself; a
// method step without a new environment names the catalog as its LIBRARY too, so that the
// methods find the packaged functions they call.
std::string compile_target(const SRCCTX* ctx, JwText newenv, bool package) {
  if (newenv.length > 0)
    return "    ENV=" + text_of(newenv) + " OUTLIB=" + text_of(newenv) + ";\n";
  std::string catalog = libref_of(ctx) + "." + member_of(ctx);
  return std::string(package ? "    " : "") + "OUTLIB=" + catalog +
         (package ? std::string() : " LIBRARY=" + catalog) + ";\n";
}

int compileProcSubs(SRCCTX* ctx, JwText newenv) {
  std::vector<std::string> packages = entries_of(ctx, "FUNDCL  ");
  if (packages.empty()) return 0;
  SLIST* list = nullptr;
  if (!slnewl(ctx->pool, 84, &list)) {
    xpmlog(670, 2004);
    return 1;
  }
  CMPSESS session{};
  int result = 0;
  bool started = false;
  for (const std::string& name : packages) {
    if (read_entry(ctx, list, name.c_str(), "FUNDCL  ") != 0) continue;
    if (!started) {
      if (wiinstl(kCompilerKey, kCompilerModule, 1) != 0) {
        xpslog("%1zUnable to load a QORCMPA appendage.");
        result = 1;
        break;
      }
      session = CMPSESS{};
      session.list_pool = ctx->pool;
      if (cmpints(&session) != 0) {
        xpslog("%1zUnable to initialize CMP parsing module.");
        result = 1;
        break;
      }
      started = true;
    } else if (put_line(ctx, "RUN;\n") != 0) {
      result = 1;
    }
    std::string head = "PROC COMPILE PACKAGE=" + name + "\n" + compile_target(ctx, newenv, true);
    if (put_line(ctx, head) != 0) result = 1;
    int rc = RISKENV_readFunctionMap(ctx, &session, list);
    if (rc != 0) {
      result = std::max(result, rc);
      break;
    }
  }
  if (started) {
    cmpends(&session);
    if (put_line(ctx, "RUN;\n") != 0) result = 1;
  }
  sldel(list, kSlWithSublists);
  return result;
}

int compileProc(RSKCON*, SRCCTX* ctx, bool dump, JwText newenv) {
  if (compileProcSubs(ctx, newenv) != 0) {
    xpslog("%1zUnable to generate PROC COMPILE SUBROUTINE declarations.");
    return 1;
  }
  std::vector<std::string> methods = entries_of(ctx, "RISK24  ");
  if (methods.empty()) return 0;
  SLIST* list = nullptr;
  if (!slnewl(ctx->pool, 84, &list)) {
    xpmlog(670, 2004);
    return 1;
  }
  int largest = 0;
  bool header = false;
  for (const std::string& entry : methods) {
    if (read_entry(ctx, list, entry.c_str(), "RISK24  ") != 0) continue;
    std::string name;
    if (!char_item(list, "NAME", &name)) {
      largest = std::max(largest, 1);
      continue;
    }
    if (dump) {
      xpslog("\n/* slist for %s */ ", "PROC COMPILE");
      slput(list, name.c_str(), static_cast<int>(name.size()));
    }
    if (!header) {
      std::string head = newenv.length > 0 ? "PROC COMPILE\n" + compile_target(ctx, newenv, false)
                                            : "PROC COMPILE " + compile_target(ctx, newenv, false);
      largest = std::max(largest, put_line(ctx, head));
      header = true;
    }
    for (const std::string& line : method_lines(list))
      largest = std::max(largest, put_line(ctx, line));
    largest = std::max(largest, put_line(ctx, "    \n"));
  }
  if (header) largest = std::max(largest, put_line(ctx, "RUN;\n"));
  sldel(list, kSlWithSublists);
  return largest;
}

}  // namespace qor
