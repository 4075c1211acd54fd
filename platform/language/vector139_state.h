// The platform's state behind a compile session of routine vector 139: the QOR compile session,
// the pending source text, symbols per copy, installed functions, structures and the frames
// that are the program copies.
#pragma once
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/compiler.h"
#include "platform/language/compiler.h"
#include "platform/language/runtime.h"

namespace qor {

struct CMPSTRUCTDEF {
  std::string name;
  int size = 0;
  std::vector<platform::language::ExternalField> members;
};

struct CMPINSTALL {
  std::string name;
  int nargs = 0;
  std::vector<CMPTYPE> args;
  CMPTYPE result{};
  void* user = nullptr;
  CMPCHECK check = nullptr;
  CMPRUN run = nullptr;
  int option = 0;
  std::vector<void*> sites;  // call-site blocks left by the check, one per call in order
};

// One program copy's own state: its symbols by name, its frame and its bound slots.
struct CMPCOPYSTATE {
  std::unique_ptr<CMPPGM> pgm;
  std::unordered_map<std::string, CMPSYM*> by_name;
  CMPSYM* tail = nullptr;
  std::unique_ptr<platform::language::Frame> frame;
  std::vector<CMPSYM*> slot_syms;  // symbol whose data is the base of each external slot
  std::vector<int> struct_slots;   // slot of the STRUCT instance per bound instance symbol
  void* pdv_area = nullptr;
  CMPMUSE muse{};
};

struct CMPSTATE {
  CMPSESS* params = nullptr;
  std::unique_ptr<platform::language::CompileSession> cs;
  std::string pending;
  int statement_no = 0;
  int line = 0;
  bool ended = false, compiled = false, failed = false;
  int nested = 0;  // inside FUNCTION ... ENDSUB
  std::vector<std::string> source;             // every statement taken, as pushed
  std::shared_ptr<const platform::language::Program> program;
  std::vector<std::unique_ptr<CMPCOPYSTATE>> copies;
  std::deque<CMPSYM> symbols;                  // every symbol record (stable addresses)
  std::deque<CMPMAT> matrices;
  std::deque<CMPARAY> arrays;
  std::deque<CMPPDV> vectors;
  std::vector<std::unique_ptr<CMPINSTALL>> installs;
  std::vector<CMPSTRUCTDEF> structs;
  std::map<std::string, std::vector<std::string>> deps;  // symbol -> names it depends on
  std::deque<CMPDEP> dep_nodes;
  std::deque<std::string> dep_names;
  std::vector<std::string> libraries;
  char name_buffer[64] = {};
  int units = 0;       // FUNCTION/SUBROUTINE definitions taken
  int statements = 0;  // statements taken
};

CMPSTATE* cmp_state(CMPPGM* program);
CMPCOPYSTATE* cmp_copy_state(CMPPGM* program);
std::string cmp_upper(const char* text, int len);

}  // namespace qor
