// Component classes of the object-model runtime: a class is a name, a class id, the module that
// offers it and a table of methods in slot order; a call record carries one call of a method
// with its typed arguments, its text result, its status and what it issued. A module's entry
// routine registers its classes with clsregister.
#pragma once
#include <string>
#include <vector>

namespace qor {

struct CLSCALL;
struct DOXCTX;

// Kinds of parameters and arguments: text, integer, number, single character, list (an slist
// document in text form), and an argument left out.
constexpr char kClsText = 'S';
constexpr char kClsInteger = 'I';
constexpr char kClsNumber = 'N';
constexpr char kClsChar = 'C';
constexpr char kClsList = 'L';
constexpr char kClsNone = '-';

struct CLSPARM {
  const char* name;
  char kind;
};

// A method's routine: the instance's state and the call. Its result is the call status (0 when
// the call ran; the operation's own failure goes into the answer, not the status).
using CLSROUTINE = int (*)(void* state, CLSCALL* call);

struct CLSMETHOD {
  std::string name;
  std::vector<CLSPARM> parms;  // in argument order
  CLSROUTINE routine = nullptr;
};

// The metadata entry kind that describes a class's interface.
constexpr int kClsMetadataKind = 10;

struct CLSCLASS {
  std::string name;                // "Risk"
  std::string class_id;            // the class id, as text
  std::string module;              // the module that offers it ("qorsvr")
  std::vector<CLSMETHOD> methods;  // slot order
  // Makes the state of a new instance; parent is the state of the instance whose method makes
  // it (null for New). Null when the instance cannot be made (ctx's error says why).
  void* (*construct)(DOXCTX* ctx, void* parent) = nullptr;
  void (*destruct)(void* state) = nullptr;  // ends a state (AUTOSAVE and the like included)
  std::string description;                  // metadata kind 10: the interface description
};

// Registers a class (taken by copy); 0, or 1 when its name or class id is registered already.
int clsregister(const CLSCLASS& cls);
// The class of a name (case ignored) or class id; a class not registered yet has its module
// loaded first. Null when there is none; *why (when given) then says why.
const CLSCLASS* clsfind(const std::string& name_or_id, std::string* why = nullptr);
// The interface description: the class's own, or one line per method "slot name(arg kind,...)".
std::string clsdescribe(const CLSCLASS& cls);

// One argument of a call; it holds its value after the call too.
struct CLSARG {
  char kind = kClsNone;
  std::string text;  // text, single character, list
  double number = 0;
  long integer = 0;
};

struct CLSCALL {
  std::string cls;       // class name
  std::string instance;  // instance id
  std::string method;    // method name, or empty when slot is given
  int slot = -1;
  std::vector<CLSARG> args;
  std::string result;               // the text result
  int status = 0;                   // the call status: 0 ran, 1 failed or ended by xexit, 3, 8 ...
  std::string message;              // the message of a status other than 0
  std::vector<std::string> events;  // "set/number args" of each numbered message issued
  std::string made;                 // an instance the method made (its id)
  // The status item of the RESULT document is the method's answer (a yes or no), not a
  // failure: the answer carries no failure reasons for it.
  bool status_answers = false;
  DOXCTX* ctx = nullptr;
};

// A number or a text written into argument position (1-based) of the call; 0, or 1 when there
// is no such argument.
int posretd(CLSCALL* call, int position, double value);
int posretc(CLSCALL* call, int position, const char* text, int length);

// The call context of a running call: the calling instance, a status and error text of the
// runtime's own routines, two user words of the component reference.
struct DOXCTX {
  CLSCALL* call = nullptr;
  std::string instance;  // the instance whose method runs
  int status = 0;
  std::string error;
  void* user[2] = {nullptr, nullptr};
};

// The class factory of a context: makes an instance of a class (name or id) bound to the
// calling instance (it ends with it and runs in its process); its id into *id. 0, or 1 with
// ctx->error set.
int doxnew(DOXCTX* ctx, const std::string& cls, void* parent_state, std::string* id);
// A routine run when the calling instance ends (an end notification); 0.
int doxonend(DOXCTX* ctx, void (*notify)(void* user), void* user);
// Calls a method without arguments of an instance (its id) on behalf of another (the caller's
// id, for the trace); the call status, or -1 when the instance or its method is not there.
int doxsend(const std::string& caller, const std::string& instance, const std::string& method);

}  // namespace qor
