// The list-method class: one object per window, its instance block with its own run context,
// the call record of one method call (its arguments, the status and message sent into
// arguments 1 and 2, the frame sends), the class-method protocol on the shared object layer
// (posargs, pscpsnd, pscpscd, posend, afsend) and the descriptor table that gives each of the
// 250 slots its method, family, no-instance status, argument counts and kinds and the labels
// of its required arguments.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/classes.h"

namespace qor {

struct RSKCON;
struct SLIST;
struct SLPOOL;

// The instance block of one object: its run context and a second word that nothing sets.
struct RSOINST {
  RSKCON* con;
  void* second;
};

// Bit of the object's status word that marks a failed init.
constexpr unsigned kRsoInitFailed = 0x400;

// The calling object: its instance word, its status word and the frame it belongs to, whose
// list pool holds the lists of every call (one pool per object).
struct RSOOBJECT {
  RSOINST* instance = nullptr;
  unsigned status = 0;
  SLPOOL* pool = nullptr;
  int init_result = 0;
  unsigned char logged_in = 0;
};

// The method descriptor: the method's name.
struct RSOMDESC {
  const char* name;
  int length;
};

// One argument as posargs hands it out. Texts keep a 16-bit length.
struct RSOARG {
  bool given = false;
  const char* text = nullptr;
  std::int16_t length = 0;
  SLIST* list = nullptr;
  int list_id = 0;
  char ch = ' ';
  long integer = 0;
  double number = 0;
};

// The call record: the transport's call (its arguments are arguments 3 and on), the frame's
// list pool, the lists made from list arguments, what was sent into arguments 1 and 2 and the
// methods sent to the frame.
struct RSOCALL {
  CLSCALL* call = nullptr;
  SLPOOL* pool = nullptr;
  std::vector<SLIST*> lists;  // by argument from 3; null for a text or one left out
  std::vector<int> list_ids;
  bool status_sent = false;
  double status = 0;
  bool message_sent = false;
  std::string message;
  std::vector<std::string> sends;
};

using RsoEntry = int (*)(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void* word);

// Argument kinds of posargs descriptors.
constexpr char kRsoText = 'S';     // character: text with 16-bit length
constexpr char kRsoList = 'L';     // list, or none
constexpr char kRsoChar = 'C';     // single character
constexpr char kRsoInteger = 'I';  // integer
constexpr char kRsoNumber = 'N';   // numeric

// The largest text an argument may hold.
constexpr int kRsoTextMax = 32767;

// Reads arguments 3 to max of the call by kinds (one letter per argument from 3) into args
// (max - 2 entries). An argument left out, or given as none, is not given. 0, or 1 after a
// numbered message when a text exceeds kRsoTextMax bytes or an argument of a required
// position (up to min) is missing from the call.
[[nodiscard]] int posargs(RSOCALL* call, RSOOBJECT* object, int min, int max, const char* kinds,
                          RSOARG* args);
// Sends a number into an argument (1: the status); 0, or 1 when there is no such argument.
[[nodiscard]] int pscpsnd(RSOCALL* call, int position, double value);
// Sends a text into an argument (2: the message); 0, or 1.
[[nodiscard]] int pscpscd(RSOCALL* call, int position, const char* text, int length);
// Passes init or term on to the layer's base class, which keeps nothing: 0.
int posend(RSOOBJECT* object, const char* method, int length, RSOCALL* call, unsigned flags);
// Asks the calling frame to run one of its methods; the send is recorded in the call record
// and the frame answers 0.
int afsend(RSOCALL* call, const char* method, int length);

// Hands out the object's instance block (and its second word when asked). 0, or 1 after
// message 598/119 (no object), 598/99 (no instance block) or 598/100 (no second word).
[[nodiscard]] int rsoself(RSOOBJECT* object, RSOINST** block, void** second, const char* name,
                          int length);
// 0 when the names are equal (blank padded) or the length is not positive; 1 after 598/101.
[[nodiscard]] int rsomnam(const char* name, int length, const char* expected);
// Sends "_HANDLE_ERROR_" to the call's frame with message (set, number) formatted into a
// counted text and the value; the send's result (message logged when it failed).
[[nodiscard]] int rsoherr(RSOOBJECT* object, RSOCALL* call, int set, int number, long value);

// The host's class request: the caller's method-table record and status word.
struct RSOTABLE {
  int count = 0;
  RsoEntry* entries = nullptr;
};
struct RSOREQUEST {
  RSOTABLE* table;
  int* status;
};
// Converts a method table in place into host-callable vectors; 0 or the host's code.
using RsoConvert = int (*)(RsoEntry* block, int count);
// Builds a class's method table from count entry points (slot 1 first) and hands it to the
// caller. 0 (also when handle is null or request is null: nothing to register), or 1 after
// 598/102 (no memory) or a refused conversion (its code in the caller's status word).
[[nodiscard]] int rsofptr(const void* handle, RSOREQUEST* request, int count,
                          const RsoEntry* entries, RsoConvert convert = nullptr);

// Families of the descriptor table.
enum RsoFamily {
  kFamFrame,
  kFamEnvironment,
  kFamAnalysis,
  // Variables, variable roles and types, instrument types and arrays.
  kFamVariables,
  kFamRoles,
  kFamInstrumentTypes,
  kFamArrays,
  kFamLater,  // a family not built yet: the not-implemented method
  kFamEmpty,  // returns 0 at once
  // Cross-classifications and categories, data sources, parameter matrices, and time grids,
  // statistics sets and filters.
  kFamCrossClass,
  kFamDataSources,
  kFamMatrices,
  kFamTimeGrids,
  // Projects, pricing sets and transaction files.
  kFamProject,
  kFamPricingSet,
  kFamTfile,
  // Options and debug flags, paths, files and libraries, currencies and exchange rates,
  // function packages.
  kFamOptions,
  kFamPaths,
  kFamCurrencies,
  kFamPackages,
  // Object properties, output objects and reports.
  kFamProperties,
  kFamOutputs,
  kFamReports,
  // Models, model specifications and compiled subroutines.
  kFamModels,
  // Actions.
  kFamActions,
};

// One slot of the class. no_instance is -1 for a method that does not use rsoself. kinds has
// one letter per argument from 3 (max - 2 letters); labels[i] is the label of argument i + 3
// when it is required (null otherwise).
struct RsoSlot {
  int slot;
  const char* name;
  RsoFamily family;
  int no_instance;
  int min, max;
  const char* kinds;
  std::vector<const char*> labels;
  RsoEntry entry;
};

constexpr int kRsoSlots = 250;
// The descriptor table, slot 1 first (element n - 1 is slot n).
const std::vector<RsoSlot>& rso_slots();
// The descriptor of a method name (case ignored; the last slot of that name) or null.
const RsoSlot* rso_slot_named(const std::string& name);
// The entry points of the descriptor table in slot order.
std::vector<RsoEntry> rso_entries();

// Runs a class method (init or term) on the object outside any call of the transport.
[[nodiscard]] int rso_run_class_method(RSOOBJECT* object, RsoEntry entry, const char* name);
// Makes an object with its list pool and runs init on it; an object whose init failed is kept
// (its methods answer their no-instance status) after message (598, message) with init's
// result. Null, with ctx's error, when no object can be made.
RSOOBJECT* rso_make_object(DOXCTX* ctx, RsoEntry init, const char* init_name, const char* what,
                           int message);
// Runs term on the object and ends it with its list pool.
void rso_end_object(RSOOBJECT* object, RsoEntry term, const char* term_name);
// The answer document of a call: status and message as sent into arguments 1 and 2, RETURN
// (the value returned to the host), SENT (1 when a status was sent) and SENDS; with info, a
// copy of that list as INFO. A text XML cannot carry leaves the message and INFO out and puts
// the writer's numbered message in their place: the answer always reads as a document.
std::string rso_answer(const RSOCALL& call, int returned, const SLIST* info = nullptr);
// The list arguments of a call as lists of the object's pool (call->lists, call->list_ids): 0, or
// 2 with the transport's message set when a document cannot be read (nothing is kept then).
// rso_return_lists writes each back into its argument as a document and frees it.
[[nodiscard]] int rso_take_lists(RSOOBJECT* object, CLSCALL* c, RSOCALL* call);
void rso_return_lists(RSOOBJECT* object, CLSCALL* c, RSOCALL* call);

// The class on the shared object layer (module qorlst1): creating an instance makes the
// object and runs init, deleting it runs term; a method call runs the slot's entry.
CLSCLASS list_method_class();
constexpr const char* kListMethodsClass = "ListMethods";
constexpr const char* kListMethodsClsid = "5C0E7A43-2B61-4E7D-9F1A-3D51A0B7C284";

// The skeleton of a list method, steps 1 to 4: the instance block, the trace note, the
// arguments and the required-argument checks of the slot's descriptor.
struct RsoFrame {
  RSOCALL* call;
  RSOOBJECT* object;
  const RsoSlot* slot;
  RSKCON* con = nullptr;
  SLPOOL* pool = nullptr;
  RSOARG args[8];
  // Argument n (from 3).
  RSOARG& arg(int n) { return args[n - 3]; }
};
// -1 when the method goes on, else the value it returns.
[[nodiscard]] int rso_enter(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method,
                            RsoFrame* frame);
// Sends status and the formatted failure text (200 characters at most); returns 0.
int rso_fail(RsoFrame& frame, int status, const char* format, ...);
// Logs the numbered message (set, number) with one text argument and answers status with its
// text (rso_fail): 0.
int rso_fail_message(RsoFrame& frame, int status, int set, int number, const char* argument);
// Sends status (no text); returns 0.
int rso_status(RsoFrame& frame, int status);
// The method's name as the descriptor gives it.
std::string rso_name(const RsoFrame& frame);
// The text of an argument (empty when not given), with trailing blanks stripped when asked.
std::string rso_text(const RSOARG& arg, bool strip = false);

// The method bodies of each family. Each answers what the host's call of the method returns
// (the status goes into argument 1), so they are nodiscard, as the family helpers that answer
// for them are.
[[nodiscard]] int rsoinit(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoterm(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsodebg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoerr(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsopwth(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsolgin(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsombir(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoempty(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);

[[nodiscard]] int rsoenvn(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoenvo(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoensa(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoenvc(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoenvl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoenvp(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoenvw(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoenvg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoenvs(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoenvv(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoencw(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoench(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);

[[nodiscard]] int rsoanlf(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoanll(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoanls(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoanlg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoanln(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoanpt(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoanlt(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoanrf(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoange(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoanem(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);

// Variables; variable roles, groups and types; instrument types; arrays.
[[nodiscard]] int rsovabg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsovard(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsovarg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsovarf(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsovarl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsovarn(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsovarc(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsovanl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsovntd(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsovndl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsovrtv(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsovart(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsovara(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsovark(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsovarr(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsovaro(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsovrol(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsovrof(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsovrov(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsovtyf(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsovars(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsovarx(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsovgrl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoclbd(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoclbg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoclbf(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoclbp(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoclsd(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoclsg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoclsf(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoclsp(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoclgv(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoclbv(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoclvd(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoclcv(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoclvv(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoclsn(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoclsl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoclsc(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoclsv(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoaryd(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoaryp(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoarya(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoaryg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoaryn(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoaryu(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoaryc(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);

// Options and debug flags; paths, files and libraries; currencies and exchange rates;
// function packages. rsoopts and rsoopsg are in no slot: the class offers them by name only.
[[nodiscard]] int rsoopto(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoopta(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoopts(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoopeg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoopes(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoopar(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoopor(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsooppg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsooprs(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoopdg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoopds(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoopss(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoopsg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoopsr(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsootrg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsootrs(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsootsg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsootss(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsopthe(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsopthm(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsofile(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsofsrh(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoglib(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoshpg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoshps(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsogcds(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoenla(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsosfch(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsofill(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsosavl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsoxyif(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsosbst(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsocurl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsocurg(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsocurt(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsocurd(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsocurs(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsofxmt(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsofxcp(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsopkgl(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsopken(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsopkga(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
[[nodiscard]] int rsopkgf(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*);
// The methods in no slot, callable by name (slot 0 in their descriptors).
const std::vector<RsoSlot>& rso_unslotted();

// The information of the current (or hold) environment appended to list (what slots 163
// and 194 share); inherit is the caller's inherit list id or 0. 0, or 1 after 598/113.
[[nodiscard]] int get_env_info(RSKCON* con, SLPOOL* pool, SLIST* list, int inherit);
// Appends env's inherit tree depth first and env last as two-level names (CURRENT_ENV for the
// run context's current environment, else INHERIT_ENV); 0, or 1 when an insert fails.
struct RSKENV;
[[nodiscard]] int add_twolevel(RSKCON* con, const RSKENV* env, SLIST* list);

}  // namespace qor
