// Compile-time checks of the curve, cash-flow, FX and analysis built-ins: argument counts and
// forms, the usage bits of the generation context, argument marks, the work records of a call
// and the reference-name list of the method being generated.
#include <cctype>
#include <cstring>
#include <string_view>

#include "compiler/builtins.h"
#include "compiler/method_session.h"
#include "credit/compiler_routines.h"
#include "records/rskcmp.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/variables.h"
#include "host/log.h"

namespace qor {
namespace {

constexpr int kEngineSet = 598;
constexpr int kStatementSet = 670;
constexpr std::int32_t kCodeNamed = 53;

// Bits gather over all calls in the generation context. The cast is needed because the OR is
// carried out as int.
void use(RSKCMP* block, std::uint16_t bits) {
  block->generation.builtin_flags =
      static_cast<std::uint16_t>(block->generation.builtin_flags | bits);
}

// Logs the message itself, so a caller only has to return its failure code.
bool nested(const CMPCALL* call) {
  if (!call->nested) return false;
  xpmlog(kEngineSet, 3430, call->name);
  return true;
}

// Wider than is_char_literal: any literal passes, even a numeric one, and so does a character
// variable whose value is known only at run time.
bool is_text(const CMPSYM* s) { return s && (s->cls == 'l' || s->type == 'c'); }
bool is_char_literal(const CMPSYM* s) { return s && s->cls == 'l' && s->type == 'c'; }

// In an engine session while a method is generated.
bool generating_method(const RSKCMP* block) {
  return block->mode == kCmpModeEngine && block->generation.method;
}

// Copies a name into a 32-character blank-padded field.
void pad32(char* field, const char* text, int length) {
  // The field gets no terminator. A three-letter name is followed by 29 blanks, and a name over 32
  // characters is cut.
  std::memset(field, ' ', 32);
  std::memcpy(field, text, length < 32 ? length : 32);
}

// The work records of a call that names a curve or rate variable: code 53 with the name.
int named_records(CMPCALL* call, const CMPSYM* arg, RSKVAR* var, int is_reference) {
  // Outside an action no records are needed, so this is success and the call site stays untouched.
  if (!call_block(call)->generation.in_action) return 0;
  RSKLPARGH* records = make_lpargh(call);
  if (!records) return 1;
  for (int c = 0; c < program_copies(call_context(call)); ++c) {
    records[c].code = kCodeNamed;
    // For a reference the object stays null, as the reference variable is not itself the curve;
    // the variable field and the is_reference mark still lead to it.
    records[c].object = is_reference ? nullptr : var;
    pad32(records[c].name1, arg->name, arg->name_len);
    records[c].variable = var;
    records[c].is_reference = static_cast<unsigned char>(is_reference);
  }
  return 0;
}

// A curve argument given by name: a risk factor of the role, or a numeric or ARRAY reference.
// 0, or 1 after 670/3604 (another role) or 670/3602.
int curve_by_name(CMPCALL* call, CMPSYM* arg, int position, int role, const char* what,
                  RSKVAR** var, int* is_reference) {
  RSKCON* con = call_context(call);
  RSKVAR* v = arg && arg->cls != 'l' ? named_variable(con, arg) : nullptr;
  *var = v;
  *is_reference = 0;
  if (v && v->kind == kKindFactor) {
    // A risk factor of the wrong role ends here with its own message instead of falling through to
    // the general one below.
    if (v->role == role) return 0;
    xpmlog(kStatementSet, 3604, static_cast<int>(v->name.length), v->name.text, call->name, what);
    return 1;
  }
  if (v && v->kind == kKindReference && (v->data_type == kTypeNum || v->data_type == kTypeArray)) {
    *is_reference = 1;
    return 0;
  }
  xpmlog(kStatementSet, 3602, position, call->name, what);
  return 1;
}

// A reference name that joins the method's reference-name list (engine session, method being
// generated), marking the method as using named curves when asked.
int join_curve_names(RSKCMP* block, const CMPSYM* arg, unsigned char flag, bool named) {
  // Outside method generation there is no list to join, so the check succeeds without recording
  // anything.
  if (!generating_method(block)) return 0;
  if (add_curve_name(block, arg->name, arg->name_len, flag) != 0) return 1;
  // The lookup passes make 0 because add_curve_name has just found or created the method's record.
  if (named)
    if (MethodCurves* m = method_curves(block, block->generation.method, 0)) m->named_curves = 1;
  return 0;
}

bool same_word(const CMPSYM* s, const char* word) {
  return same_name(s->name, s->name_len, word, static_cast<int>(std::strlen(word)));
}

// The kind letter of the method being compiled: that of the method a METHOD statement has
// opened, in the block's method-statement session or in the one of the program the call is
// compiled into (procedure COMPILE's); else the generation context's.
char method_kind(const CMPCALL* call, const RSKCMP* block) {
  return compiling_method_kind(call, block);
}

}  // namespace

// The block's own session is asked before the program's, and a session counts only while a method
// is open in it. The generation context comes last. With no method anywhere the result is 0, which
// rskoutv0 rejects like any other unsuitable kind.
char compiling_method_kind(const CMPCALL* call, const RSKCMP* block) {
  const MethodSession* own = block->methods;
  const MethodSession* program_session =
      call->program ? static_cast<const MethodSession*>(call->program->method_session) : nullptr;
  for (const MethodSession* s : {own, program_session})
    if (s && s->method_open && s->current) return s->current->kind;
  return block->generation.method ? block->generation.method_kind : 0;
}

// As in the other checks here, 0 accepts the call and 1 rejects it after a message. The first
// argument must name a numeric risk factor or a numeric reference, never a literal. The lag bits
// are set only once that is settled, and the second argument is not examined.
int rsklgn0(CMPCALL* call, CMPSYM** args, int n) {
  if (n != 2) {
    xpmlog(kEngineSet, 3331, "RLAG");
    return 1;
  }
  mark(args[0], kMarkRead);
  if (args[0]->cls == 'l') {
    xpmlog(kEngineSet, 3332, "RLAG");
    return 1;
  }
  RSKVAR* var = nullptr;
  int is_reference = 0;
  // A direct risk factor must be named without a dot suffix here, unlike in curve_by_name, which
  // cuts the suffix off first.
  if (checkArg(call_context(call), args[0]->name, args[0]->name_len, kKindFactor, kTypeNum, &var,
               &is_reference, 0) != 0)
    return 1;
  args[0]->flags[3] |= 0x60;
  args[0]->flags[kSymOwnerByte] |= kSymLag;
  return named_records(call, args[0], var, is_reference);
}

// One check serves several built-ins and branches on the called name: CASHFLOW and CASH_FLOW share
// the long form, N_CASH_FLOWS takes no argument checks, and any other name gets the six-argument
// form.
int cshflw0(CMPCALL* call, CMPSYM** args, int n) {
  RSKCMP* block = call_block(call);
  RSKCON* con = call_context(call);
  std::string_view name(call->name, call->name_len);
  bool cashflow = name == "CASHFLOW" || name == "CASH_FLOW";
  // The usage bit is set before the nesting test, so even a rejected call leaves it in the
  // generation context.
  use(block, cashflow ? kUsesCashflow : name == "N_CASH_FLOWS" ? kUsesNCashFlows : kUsesCfVertices);
  if (nested(call)) return 1;
  if (name == "N_CASH_FLOWS") return 0;
  if (!cashflow) {
    if (n != 6) {
      xpmlog(kStatementSet, 3601, call->name);
      return 1;
    }
    // In this form argument 1 is input, argument 2 is a literal naming an ARRAY reference, and
    // arguments 3 to 6 are outputs.
    mark(args[0], kMarkRead);
    mark(args[1], kMarkRead);
    if (checkRefArg(con, args[1], call, 2) != 0) return 1;
    args[2]->length = args[3]->length = 32;
    for (int i = 2; i < 6; ++i) mark(args[i], kMarkOutputArray);
    return 0;
  }
  if (n < 4) {
    xpmlog(kStatementSet, 3601, call->name);
    return 1;
  }
  // k is the zero-based index of the optional numeric argument, and the outputs lie between the
  // first argument and it. A CASHFLOW call with seven arguments has outputs at 1 to 3, the numeric
  // one at 4, the reference name at 5 and a curve at 6. CASH_FLOW has one more output, which moves
  // the rest up by one.
  int k = name == "CASHFLOW" ? 4 : 5;
  mark(args[0], kMarkRead);
  // The bound on n matters for CASH_FLOW with four arguments, where k is 5 but the last index is
  // 3.
  for (int i = 1; i < k && i < n; ++i) mark(args[i], kMarkOutputArray);
  // An empty character literal may hold this place, so a reference name can follow without a
  // numeric argument.
  if (n > k && !omitted(args[k])) {
    use(block, kUsesCashflowOptional);
    if (args[k]->type != 'n') {
      xpmlog(kEngineSet, 3432, call->name, k + 1, "numeric");
      return 1;
    }
    mark(args[k], kMarkWritten);
  }
  if (n > k + 1) {
    if (checkRefArg(con, args[k + 1], call, k + 2) != 0) return 1;
    mark(args[k + 1], kMarkRead);
    if (join_curve_names(block, args[k + 1], kCurveCashflow, false) != 0) return 1;
  }
  // Everything after the reference name is a curve result and needs a header in each program copy
  // before the code runs.
  for (int i = k + 2; i < n; ++i)
    if (setup_curve(call->program, args[i], con) != 0) return 1;
  return 0;
}

// Nesting is tested before the usage bit is set, the reverse of cshflw0, so a nested call leaves
// no bit behind. Only the optional sixth argument has its type checked.
int rskder0(CMPCALL* call, CMPSYM** args, int n) {
  if (nested(call)) return 1;
  use(call_block(call), kUsesSetDer);
  if (n != 5 && n != 6) {
    xpmlog(kStatementSet, 3601, call->name);
    return 1;
  }
  for (int i = 0; i < n; ++i) mark(args[i], kMarkRead);
  if (n == 6 && args[5]->type != 'n') {
    xpmlog(kEngineSet, 3927, "SET_DER");
    return 1;
  }
  return 0;
}

// The argument count selects the form. With four, the last argument is the yield curve itself.
// With five, the fourth is a literal naming an ARRAY reference and the fifth is a text that picks
// by name.
int rskpvcf0(CMPCALL* call, CMPSYM** args, int n) {
  RSKCMP* block = call_block(call);
  use(block, kUsesPvCashflow);
  if (n < 4) {
    xpmlog(kStatementSet, 3601, "PV_CASHFLOW");
    return 1;
  }
  if (args[0]->cls != 'v' && args[0]->type != 'n') {
    xpmlog(kStatementSet, 3617, "PV_CASHFLOW", 1);
    return 1;
  }
  // The second and third arguments may be left out; when given, each must be a matrix or an array.
  for (int i = 1; i < 3; ++i)
    if (!omitted(args[i]) && args[i]->cls != 'm' && args[i]->cls != 'a') {
      xpmlog(kStatementSet, 3617, "PV_CASHFLOW", i + 1);
      return 1;
    }
  if (n > 5) {
    xpmlog(kStatementSet, 3601, "PV_CASHFLOW");
    return 1;
  }
  if (n == 4) {
    RSKVAR* var = nullptr;
    int is_reference = 0;
    if (curve_by_name(call, args[3], 4, kRoleIr, "yield curve", &var, &is_reference) != 0) return 1;
    args[3]->flags[3] |= 0x50;
    return named_records(call, args[3], var, is_reference);
  }
  if (checkRefArg(call_context(call), args[3], call, 4) != 0) return 1;
  mark(args[3], kMarkRead);
  // The true flag marks the whole method as using named curves, which the CASHFLOW check does not
  // do.
  if (join_curve_names(block, args[3], kCurvePvCashflow, true) != 0) return 1;
  if (!is_text(args[4])) {
    xpmlog(kStatementSet, 3613, "PV_CASHFLOW");
    return 1;
  }
  mark(args[4], kMarkNameArgument);
  return 0;
}

// Splits like PV_CASHFLOW: one argument is an FX factor or reference given directly, while two are
// a literal naming an ARRAY reference and a text. Only the direct form makes work records; the
// other joins the method's list of reference names.
int rskregfx0(CMPCALL* call, CMPSYM** args, int n) {
  RSKCMP* block = call_block(call);
  use(block, kUsesRegisterFx);
  if (n != 1 && n != 2) {
    xpmlog(kStatementSet, 3601, "REGISTER_FX");
    return 1;
  }
  if (n == 1) {
    RSKVAR* var = nullptr;
    int is_reference = 0;
    if (curve_by_name(call, args[0], 1, kRoleFxRole, "fx curve", &var, &is_reference) != 0)
      return 1;
    mark(args[0], kMarkByName);
    return named_records(call, args[0], var, is_reference);
  }
  if (checkRefArg(call_context(call), args[0], call, 1) != 0) return 1;
  if (join_curve_names(block, args[0], kCurveRegisterFx, true) != 0) return 1;
  if (!is_text(args[1])) {
    xpmlog(kStatementSet, 3613, "REGISTER_FX");
    return 1;
  }
  mark(args[1], kMarkNameArgument);
  return 0;
}

// Only the form of the name is checked, not whether such a rate exists, since a character variable
// is accepted too.
int rskgetfx0(CMPCALL* call, CMPSYM** args, int n) {
  use(call_block(call), kUsesGetFxSpot);
  if (n != 1) {
    xpmlog(kStatementSet, 3601, call->name);
    return 1;
  }
  if (!is_text(args[0])) {
    xpmlog(kStatementSet, 3613, call->name);
    return 1;
  }
  mark(args[0], kMarkNameArgument);
  return 0;
}

// Allowed only in methods of kind V or R. The first two arguments must be character literals
// because the statistic and the variable are resolved while compiling; the third is not examined.
int rskoutv0(CMPCALL* call, CMPSYM** args, int n) {
  RSKCMP* block = call_block(call);
  char kind = method_kind(call, block);
  if (kind != 'V' && kind != 'R') {
    xpmlog(kEngineSet, 3925);
    return 1;
  }
  if (n != 3) {
    xpmlog(kEngineSet, 3926);
    return 1;
  }
  for (int i = 0; i < 2; ++i)
    if (!is_char_literal(args[i])) {
      xpmlog(kStatementSet, 3617, call->name, i + 1);
      return 1;
    }
  mark(args[0], kMarkRead);
  static const char* const kBoth[] = {"MTM", "VALUE", "MEDIAN"};
  static const char* const kPostVar[] = {"MIN", "MAX", "VAR", "STD", "MEAN", "VAR_L", "VAR_U"};
  bool known = false;
  for (const char* w : kBoth) known |= same_word(args[0], w);
  // The extra statistics count only for kind V. "MEDIAN" passes in both kinds, but "STD" in a kind
  // R method ends with the unknown-word message.
  if (kind == 'V')
    for (const char* w : kPostVar) known |= same_word(args[0], w);
  if (!known) {
    xpmlog(kStatementSet, 3619, args[0]->name_len, args[0]->name,
           kind == 'V' ? "postvar" : "postprice");
    return 1;
  }
  mark(args[1], kMarkRead);
  RSKCON* con = call_context(call);
  NameHead name{0, static_cast<std::uint16_t>(args[1]->name_len), args[1]->name};
  RSKVAR* var = rskvar(con, &name);
  // The order of the tests matters: the null case must come first because the others read the
  // variable. Next its kind must be system or output, then its type must be ARRAY. The two bucket
  // variables are let through without being arrays, and 0 means no message.
  int message = !var                                                   ? 3621
                : var->kind != kKindSystem && var->kind != kKindOutput ? 3618
                : var->data_type != kTypeArray && var != con->system_vars[kSysCFBucket] &&
                        var != con->system_vars[kSysCumBucket]
                    ? 3622
                    : 0;
  if (message) {
    xpmlog(kStatementSet, message, args[1]->name_len, args[1]->name);
    return 1;
  }
  // Set on the shared engine variable only after every check has passed, so a rejected call leaves
  // it unchanged.
  var->outv_used = 1;
  return 0;
}

// Accepts any number of arguments, including none, and marks at most the first two.
int rskant0(CMPCALL*, CMPSYM** args, int n) {
  for (int i = 0; i < n && i < 2; ++i) mark(args[i], kMarkInfo);
  return 0;
}

// Accepts every call and marks nothing.
int rskmlvl0(CMPCALL*, CMPSYM**, int) { return 0; }

}  // namespace qor
