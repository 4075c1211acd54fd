// Procedure JWCODE's step: the grammar of its three statements, the run order around the
// writer driver (engine appendage, parse, run context, output title, option checks, writer,
// closing message) and the small text routine vzsnbl.
#include <cstring>

#include "engine/rskcon.h"
#include "engine/run_context_startup.h"
#include "records/routine_vectors.h"
#include "records/routine_vectors.h"
#include "host/exit.h"
#include "host/log.h"
#include "host/module.h"
#include "host/objects.h"
#include "proccode/jwcode.h"
#include "support/runtime.h"

namespace qor {
namespace {

constexpr int kSet = 670;

// ENVIRONMENT OPEN= | CATALOG= | CAT= name.
constexpr PSOPTION kEnvironment[] = {
    {.words = "OPEN CATALOG CAT", .form = kPsValue,
     .accepts = kPsTokName | kPsTokTwoLevel | kPsTokQuoted, .kind = kPsText,
     .slot = kJwEnvironment},
    {}};

constexpr PSOPTION data_set(const char* words, int slot) {
  return {.words = words, .form = kPsValue,
          .accepts = kPsTokName | kPsTokTwoLevel | kPsTokQuoted, .kind = kPsText,
          .slot = static_cast<std::int16_t>(slot)};
}

// LIST OUT= | QORFILE= | FILE= name or quoted path, then the options in any order.
constexpr PSOPTION kListOptions[] = {
    data_set("NEWENV NEWENVIRONMENT NEWCATALOG NEWCAT", kJwNewEnv),
    data_set("ARRAYS", kJwArrays),
    data_set("CATEGORIES CATEGORY RFCATEGORIES RFCATEGORY", kJwCategories),
    data_set("REFS", kJwRefs),
    data_set("TYPES", kJwTypes),
    data_set("VARIABLES VARS", kJwVariables),
    {.words = "DUMP", .form = kPsFlag, .slot = kJwFlagDump},
    {.words = "INCLUDE", .form = kPsFlag, .slot = kJwFlagInclude},
    {}};
constexpr PSOPTION kList[] = {
    {.words = "OUT QORFILE FILE", .form = kPsValue, .accepts = kPsTokName | kPsTokQuoted,
     .kind = kPsText, .slot = kJwOut, .bits = kPsLead, .items = kListOptions},
    {}};

constexpr PSSTATEMENT kStatements[] = {
    {"JWCODE RISKENV", kJwSlots, kPsProcedure, nullptr},
    {"ENVIRONMENT", kJwSlots, kPsOrdinary, kEnvironment},
    {"LIST", kJwSlots, kPsOrdinary, kList},
    {}};

// Output-manager methods and argument identifiers of the procedure title.
constexpr int kManagerSetTitle = 439, kManagerShowTitle = 435;
constexpr int kArgTitleLevel = 440, kArgTitleIndex = 148, kArgTitleLabel = 577;
constexpr int kWobInteger = 1;

// The output manager of the object system, or null; a negative result ends the step.
WOBOBJECT* output_manager() {
  WOBOBJECT* root = xobinit(nullptr);
  WOBOBJECT* manager = nullptr;
  WOBARG args[3] = {{kArgClassName, kWobText, "kpw", 3},
                    {kArgObjectName, kWobText, "manager", 7},
                    {kArgResult, kWobObjectSlot, &manager, 0}};
  void* argv[3] = {&args[0], &args[1], &args[2]};
  int rc = static_cast<int>(wobmth(root, nullptr, kRootGetObject, 3, argv));
  if (rc < 0) xexit(rc);
  return manager;
}

// The procedure title "JWCODE Procedure" through the output manager; a manager without the
// title methods leaves the listing as it is.
void set_title(WOBOBJECT* manager) {
  if (!manager) return;
  static const int level = 1, index = -1;
  static const char kTitle[] = "JWCODE Procedure";
  WOBARG args[3] = {{kArgTitleLevel, kWobInteger, &level, 0},
                    {kArgTitleIndex, kWobInteger, &index, 0},
                    {kArgTitleLabel, kWobText, kTitle, 16}};
  void* argv[3] = {&args[0], &args[1], &args[2]};
  wobmth(manager, nullptr, kManagerSetTitle, 3, argv);
  wobmth(manager, nullptr, kManagerShowTitle, 0, nullptr);
}

JwText slot_text(const RSKSLOT* s) {
  JwText t;
  if (s->value_kind == kPsText && s->value.text) {
    t.text = s->value.text;
    t.length = static_cast<std::int16_t>(std::strlen(s->value.text));
  }
  return t;
}

}  // namespace

const PSGRAMMAR* jwcodeg() {
  static const PSGRAMMAR grammar = {"JWCODE", kStatements};
  return &grammar;
}

int vzsnbl(const char* buf, int length, int value) {
  for (int i = 0; i < length; ++i)
    if (static_cast<unsigned char>(buf[i]) != static_cast<unsigned char>(value)) return i;
  return -1;
}

JwRequest jwcollect(const RSKSTMT* statements) {
  JwRequest r;
  for (const RSKSTMT* s = statements; s; s = s->next) {
    for (int n = 1; n <= kJwSlots; ++n) {
      const RSKSLOT* slot = rskslot(s, n);
      if (!slot || !slot->given) continue;
      JwText t = slot_text(slot);
      if (t.length == 0) {
        xpmlog(kSet, 3000 + n);
        r.empty_slot = n;
        break;
      }
      r.slot[n] = t;
    }
    if (rskflag(s, kJwFlagDump)) r.dump = true;
    if (rskflag(s, kJwFlagInclude)) r.include = true;
  }
  return r;
}

void qorgencd() {
  if (wiinstl(kEngineKey, "QORENGIN", 1) != 0) {
    xebug("RADA cannot load QORENGIN appendage.");
    xexit(kJwExitNoEngine);
  }
  if (wiinstl(kEnvironmentKey, "QORENVSV", 1) != 0) {
    xebug("JWCODE cannot load QORENVSV appendage.");
    xexit(kJwExitNoEngine);
  }
  PSCB control{};
  int parse = xsparse(jwcodeg(), nullptr, &control);
  if (control.error != 0 || parse != 0 || !control.statements) {
    xsfree(&control);
    xexit(kJwExitParse);
  }
  WOBOBJECT* manager = output_manager();
  RSKCON* con = nullptr;
  // A context only partly built (its failure reported) is ended: the step cannot run on it.
  if (rskinit(&con, 0, nullptr, manager) != 0 || !con) {
    rskterm(con);
    xsfree(&control);
    xexit(kJwExitParse);
  }
  set_title(manager);

  // A step that wrote nothing or an incomplete program ends with kJwExitFailed.
  int exit_code = kJwExitFailed;
  JwRequest r = jwcollect(control.statements);
  if (r.empty_slot == 0) {
    if (r.slot[kJwEnvironment].length == 0) {
      xpmlog(kSet, 3001);
    } else if (r.slot[kJwOut].length == 0) {
      xpmlog(kSet, 3002);
    } else {
      const JwText* s = r.slot;
      int rc = jwsrc(con, s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], r.dump,
                     r.include);
      if (rc == 1) {
        xpmlog(kSet, 2002, s[kJwOut].length, s[kJwOut].text, s[kJwEnvironment].length,
               s[kJwEnvironment].text);
      } else if (rc == 0) {
        xpmlog(kSet, 2009, s[kJwNewEnv].length, s[kJwNewEnv].text ? s[kJwNewEnv].text : "",
               s[kJwEnvironment].length, s[kJwEnvironment].text, s[kJwOut].length,
               s[kJwOut].text);
        exit_code = 0;
      }
    }
  }
  rskterm(con);
  xsfree(&control);
  xexit(exit_code);
}

}  // namespace qor
