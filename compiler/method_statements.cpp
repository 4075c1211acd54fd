// The method-statement session of a compile context and the semantic actions of the method
// statements: METHOD opens a method, ENDMETHOD closes it, BEGINBLOCK and ENDBLOCK cut it into
// blocks, RUNMETHOD links to a method or one of its blocks. Each action hands back the label
// that the host statement carries, so a method's code is skipped in the program's normal flow
// and runs only through LINK.
#include <cstdio>
#include <cstring>

#include "records/actions.h"
#include "compiler/method_session.h"
#include "records/rskcmp.h"
#include "engine/free_list.h"
#include "engine/rskcon.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/screen.h"
#include "support/runtime.h"

namespace qor {
namespace {

constexpr int kCompileSet = 672;

// The method grammar: the statements the host language gains and their keywords.
struct MethodGrammar {
  const char* method[2];
  const char* end_method;
  const char* begin_block[3];
  const char* end_block[2];
  const char* run_method;
  const char* kind_options[3];
  const char* description_options[2];
};
// NONE maps to kKindNone, the value create_method starts with, so a method given KIND=NONE is
// refused at ENDMETHOD with 1005, just like one with no kind at all.
const MethodGrammar kMethodGrammar = {
    {"METHOD", "STARTMETHOD"}, "ENDMETHOD", {"BEGINBLOCK", "BEGINB", "BEGIN"},
    {"ENDBLOCK", "ENDB"},      "RUNMETHOD", {"KIND", "TYPE", "GROUP"},
    {"DESC", "LABEL"}};

// The kind letter of each KIND= keyword.
struct KindWord {
  const char* word;
  char kind;
};
const KindWord kKindWords[] = {
    {"INPUT", 'I'},   {"TRANS", 'T'},    {"PRICE", 'P'},      {"PRICING", 'P'},
    {"PROJECT", 'J'}, {"POSTVAR", 'V'},  {"POSTPRICE", 'R'},  {"SCORE", 'S'},
    {"SCORING", 'S'}, {"MITIGATE", 'M'}, {"MITIGATING", 'M'}, {"NONE", kKindNone},
};

// Reports a refused statement (message number of set 672 with its arguments, none for 0) and
// sets the context's error word; 1.
template <class... Args>
int refuse(MethodSession* session, int error_word, int number, Args... args) {
  // Number 0 sets the error word without a message, as for an unknown sub-action that xebug has
  // already reported.
  if (number) xpmlog(kCompileSet, number, args...);
  // A nonzero error word also makes method_endcheck return early, so a refused statement is not
  // followed by a message about a missing ENDMETHOD.
  session->context->error_word = error_word;
  return 1;
}

int statement_index(MethodSession* session) { return cmpinf2(session->context, 115); }

// Hands a label back in the action's token; false when the token buffer is too short.
bool put_token(CMPSACT* action, const char* label) {
  // The terminating zero needs room too: "xLBLx10" has 7 characters and takes a capacity of at
  // least 8. A refused token is left as it was.
  int n = static_cast<int>(std::strlen(label));
  if (!action->token || n >= action->token_capacity) return false;
  std::memcpy(action->token, label, n + 1);
  action->token_length = n;
  return true;
}

// `into` must hold room + 1 bytes. Longer text is cut to `room`, and *length receives the cut
// length.
void copy_name(char* into, std::int32_t* length, const char* text, int n, int room) {
  if (n > room) n = room;
  std::memcpy(into, text, n);
  into[n] = 0;
  *length = n;
}

MethodBlock* find_block(MethodRecord* m, int type) {
  for (MethodBlock* b = m ? m->blocks_head : nullptr; b; b = b->next)
    if (b->type == type) return b;
  return nullptr;
}

void skip_label(MethodSession* session, char* into, std::size_t room) {
  std::snprintf(into, room, "xPASTMETHx%i", session->skip_count);
}

// Returns the method and block records of a session to its free lists.
void release_records(MethodSession* session) {
  // The block lists hang from the method records, so they go back while those records are still
  // linked. The counters are left alone.
  for (MethodRecord* m = session->methods_head; m; m = m->next)
    give_free_list(&session->block_free, m->blocks_head, m->blocks_tail);
  give_free_list(&session->method_free, session->methods_head, session->methods_tail);
  // Clearing the tail matters as much as the head: create_method would otherwise append to a
  // record that is already on the free list.
  session->methods_head = session->methods_tail = nullptr;
}

}  // namespace

// Does not look for a duplicate name, so callers try find_method first. The counter moves on only
// once a record is obtained, and each method takes two label numbers: the third one (k = 2) gets
// xLBLx4 and xLBLx5.
MethodRecord* create_method(MethodSession* session, const char* name, int length) {
  auto* m = take_cleared_record<MethodRecord>(&session->method_free, session->pool, kMethodRefill);
  if (!m) return nullptr;
  copy_name(m->name, &m->name_length, name, length, kMethodNameMax);
  m->kind = kKindNone;
  int k = session->method_count++;
  std::snprintf(m->start_label, sizeof m->start_label, "xLBLx%i", 2 * k);
  std::snprintf(m->end_label, sizeof m->end_label, "xLBLx%i", 2 * k + 1);
  (session->methods_tail ? session->methods_tail->next : session->methods_head) = m;
  session->methods_tail = m;
  return m;
}

MethodBlock* create_block(MethodSession* session, MethodRecord* m, int type) {
  auto* b = take_cleared_record<MethodBlock>(&session->block_free, session->pool, kMethodRefill);
  if (!b) return nullptr;
  int j = session->block_count++;
  std::snprintf(b->start_label, sizeof b->start_label, "xBBLx%i", 2 * j);
  std::snprintf(b->end_label, sizeof b->end_label, "xBBLx%i", 2 * j + 1);
  b->type = type;
  (m->blocks_tail ? m->blocks_tail->next : m->blocks_head) = b;
  m->blocks_tail = b;
  // The type is a shift count, so callers check its range first. Type 2 sets 0x20. ENDMETHOD tests
  // this mask for the MAIN block instead of walking the list.
  m->block_bits = static_cast<unsigned char>(m->block_bits | (0x80 >> type));
  return b;
}

// Relies on context->user being either null or a session put there by rskcompi. Null comes back
// for a null context and after rskcompe, and find_method accepts that null.
MethodSession* method_session(CMPSESS* context) {
  return context ? static_cast<MethodSession*>(context->user) : nullptr;
}

MethodRecord* find_method(MethodSession* session, const char* name, int length) {
  for (MethodRecord* m = session ? session->methods_head : nullptr; m; m = m->next)
    if (same_name(m->name, m->name_length, name, length)) return m;
  return nullptr;
}

// Takes one of two paths, then sets the per-parse fields on both. A context that already has a
// session gets it emptied and reused; otherwise a session is built, along with whichever of pool
// and context the caller left null. What is made here is marked as owned, so that rskcompe
// releases that and leaves the caller's pool or context alone.
MethodSession* rskcompi(CMPSESS* context, RSKCON* con, QORPOOL* pool, void* output,
                        CMPSACTCB custom, CMPDECLCB declaration, long caller_word) {
  MethodSession* session = method_session(context);
  if (session) {
    // Re-initialised for another parse on the same program: the label counters go on, so
    // labels made before stay unique.
    release_records(session);
    // These pointers may refer to records that have just gone back to the free lists, so they must
    // not survive the reset.
    session->current = session->run_target = session->loading = nullptr;
    session->current_block = session->run_block = nullptr;
    // If the previous parse stopped inside a method, a flag left set would make the next METHOD
    // statement fail with 1000.
    session->method_open = session->block_open = 0;
  } else {
    // Must be taken before the next line, which overwrites `pool`.
    bool own_pool = !pool;
    if (own_pool && !(pool = xmpoolc(kCmpPoolSize, kCmpPoolSize, 0))) {
      xpmlog(kCompileSet, 3000);
      return nullptr;
    }
    // The record lives in the pool and goes away with it. Cleared memory provides the empty lists,
    // zero counters and null list pool that the rest of the code starts from.
    session =
        static_cast<MethodSession*>(pool->allocate(pool, sizeof(MethodSession), kPoolCleared));
    if (!session) {
      xpmlog(kCompileSet, 3001);
      if (own_pool) xmpoold(pool);
      return nullptr;
    }
    session->pool = pool;
    session->own_pool = own_pool;
    if (!context) {
      context = static_cast<CMPSESS*>(xmtaska(sizeof(CMPSESS), kPoolCleared));
      if (!context) {
        xpmlog(kCompileSet, 3002);
        if (own_pool) xmpoold(pool);
        return nullptr;
      }
      if (con) context->error_callback = &cmpErrCallback;
      if (cmpinit(context) != 0) {
        xpmlog(kCompileSet, 3003);
        // The parser is ended before the context's storage is freed. The pool goes last, and only
        // if it was made here; in a caller's pool the session's memory stays allocated.
        cmpends(context);
        xmtaskf(context, sizeof(CMPSESS));
        if (own_pool) xmpoold(pool);
        return nullptr;
      }
      context->parse_callback = &rskpars;
      // The caller's `custom` is not installed directly: rskcust handles actions 74 and 75 itself
      // and passes the others on to it. A context supplied by the caller keeps the callbacks it
      // came with.
      context->semantic_callback = &rskcust;
      context->declaration_callback = declaration;
      session->own_context = 1;
    }
    session->context = context;
    // Linked only after cmpinit has succeeded, so no failure path leaves a context pointing at a
    // session that is gone.
    context->user = session;
  }
  // Fields not assigned from here on, such as the libraries, the output library and the named-list
  // pool, keep their values when a session is reused.
  session->con = con;
  session->run_mode = con ? 1 : 0;
  session->custom = custom;
  session->declaration = declaration;
  session->output = output;
  session->caller_word = caller_word;
  session->phase = 0;
  session->action_number = 0;
  if (context->program) context->program->method_session = session;
  return session;
}

// Order matters: the list pool is released and the links from context and program are cleared
// while all of them still exist, then the context goes, and last the pool that holds the session
// itself. A context made by rskcompi is freed here and must not be used afterwards; for a caller's
// context a second call finds no session and does nothing.
void rskcompe(CMPSESS* context) {
  MethodSession* session = method_session(context);
  if (!session) return;
  if (session->lists) slpool_free(session->lists);
  context->user = nullptr;
  if (context->program && context->program->method_session == session)
    context->program->method_session = nullptr;
  bool own_context = session->own_context;
  QORPOOL* own_pool = session->own_pool ? session->pool : nullptr;
  if (own_context) {
    cmpends(context);
    xmtaskf(context, sizeof(CMPSESS));
  }
  if (own_pool) xmpoold(own_pool);
}

// A method merely registered from a library, or loaded but not yet pushed, gives 0, because
// `complete` is set by ENDMETHOD.
int rskcompm(CMPSESS* context, const char* name, int length) {
  MethodRecord* m = find_method(method_session(context), name, length);
  return m && m->complete ? 1 : 0;
}

// The cast only drops const for the callback's return type. The table is a constant object and
// must not be written through this pointer.
void* rskpars() { return const_cast<MethodGrammar*>(&kMethodGrammar); }

namespace {

int handle_method_open(MethodSession* session, CMPSACT* a) {
  if (session->method_open) return refuse(session, kErrorStatement, 1000);
  if (a->token_length > kMethodNameMax)
    return refuse(session, kErrorStatement, 1002, a->token_length, a->token, kMethodNameMax);
  // The name becomes a catalog entry's name: a path or a quoted text never does.
  if (znamver(a->token, a->token_length, kMethodNameMax) != 0)
    return refuse(session, kErrorStatement, 1023, a->token_length, a->token);
  MethodRecord* m = find_method(session, a->token, a->token_length);
  // Tested before `complete` and the library case. RUNMETHOD statements read earlier already carry
  // this record's labels, so the pushed source has to be compiled under the same ones.
  if (m && m == session->loading) {
    // A library method's stored source: its record and labels stay.
  } else if (!m) {
    if (!(m = create_method(session, a->token, a->token_length)))
      return refuse(session, kErrorMemory, 1010);
    // Keeps a later RUNMETHOD from trying to load a library copy of this method.
    m->defined_here = 1;
  } else if (m->complete) {
    return refuse(session, kErrorStatement, 1003, m->name_length, m->name);
  } else {
    // Found in a library: this definition wins over the stored one.
    if (!m->referenced)
      xpmlog(kCompileSet, 1018, m->name_length, m->name, m->library_length, m->library);
    m->defined_here = 1;
    // Without a stored source, load_referenced_methods passes the method over, so the library
    // version is not pushed on top of this one.
    m->stored_source = nullptr;
    m->stored_length = 0;
  }
  // For a record that was already known this takes over the spelling of the current statement,
  // since the lookup ignores case. The length was checked above, so nothing is cut.
  copy_name(m->name, &m->name_length, a->token, a->token_length, kMethodNameMax);
  if (!put_token(a, m->start_label)) return refuse(session, kErrorStatement, 1004);
  // add_block_list stores block positions relative to this value: with a method at 10 and a block
  // starting at 13, STMTSTART is 3.
  m->start_statement = statement_index(session);
  session->current = m;
  session->method_open = 1;
  return 0;
}

int handle_method_end(MethodSession* session, CMPSACT* a) {
  MethodRecord* m = session->current;
  if (!session->method_open || !m) return refuse(session, kErrorStatement, 1019);
  if (session->block_open) return refuse(session, kErrorStatement, 2007, m->name_length, m->name);
  // Closed before the remaining checks, so a missing KIND is reported once and does not also make
  // the next METHOD statement fail as nested.
  session->method_open = 0;
  session->current = nullptr;
  if (m->kind == kKindNone) return refuse(session, kErrorStatement, 1005, m->name_length, m->name);
  if (!put_token(a, m->end_label)) return refuse(session, kErrorStatement, 1006);
  m->end_statement = statement_index(session);
  // Besides answering rskcompm, this flag makes a second METHOD of the same name fail with 1003,
  // and load_referenced_methods treats its absence after a push as a failed load.
  m->complete = 1;
  // A method with blocks needs a MAIN block, except a project method.
  if (m->blocks_head && m->kind != 'J' && !(m->block_bits & (0x80 >> kBlockMain)))
    return refuse(session, kErrorStatement, 2008, m->name_length, m->name);
  return 0;
}

// Called several times for one statement, with run_target and run_block carrying the state between
// calls. Value -1 brings the name and sets run_target, a block type optionally sets run_block, and
// the end value 100 hands back the label to link to.
int handle_run_method(MethodSession* session, CMPSACT* a) {
  if (a->value == kRunMethodName) {
    MethodRecord* m = find_method(session, a->token, a->token_length);
    // The method must already be known, either from an earlier METHOD statement or from a
    // registered library; a name defined only further down is refused.
    if (!m) return refuse(session, kErrorStatement, 1008, a->token_length, a->token);
    // Reads the stored list and source when a library method is first named, because its block
    // records are needed for the block check and the label choice below. The source itself is
    // compiled later, from method_endcheck.
    if (!m->complete && !m->defined_here && !m->stored_source && !m->loaded &&
        load_method(session, m) != 0)
      return refuse(session, kErrorStatement, 0);
    session->run_target = m;
    session->run_block = nullptr;
    return 0;
  }
  MethodRecord* m = session->run_target;
  // Also reached when the name was refused, since run_target is then still null.
  if (!m) return refuse(session, kErrorStatement, 1019);
  if (a->value >= kBlockInit && a->value <= kBlockTerm) {
    if (!(session->run_block = find_block(m, a->value)))
      return refuse(session, kErrorStatement, 1020, kBlockKindNames[a->value], m->name_length,
                    m->name);
    return 0;
  }
  // A block named in the statement wins, then the MAIN block, then the method's own start label
  // for a method without blocks.
  MethodBlock* main = find_block(m, kBlockMain);
  const char* label = session->run_block ? session->run_block->start_label
                      : main             ? main->start_label
                                         : m->start_label;
  // Set only at the end of the statement, so a RUNMETHOD refused earlier does not by itself cause
  // the library source to be pushed.
  m->referenced = 1;
  // The label has been picked by now. Clearing both before put_token means that even a refusal
  // leaves nothing behind for the next RUNMETHOD.
  session->run_target = nullptr;
  session->run_block = nullptr;
  if (!put_token(a, label)) return refuse(session, kErrorStatement, 1004);
  // Only a message: the statement is still accepted.
  if (m->provisional) xpmlog(kCompileSet, 1017, m->name_length, m->name);
  return 0;
}

int handle_method(MethodSession* session, CMPSACT* a) {
  MethodRecord* m = session->current;
  // Large enough for any count: "xPASTMETHx" is 10 characters, an int adds at most 11, and the
  // zero makes 22.
  char label[24];
  switch (a->sub) {
    case kSubMethod:
      return handle_method_open(session, a);
    case kSubEndMethod:
      return handle_method_end(session, a);
    case kSubDescription:
      // Description and kind apply to the open method, so they must come after METHOD has been
      // accepted.
      if (!m) return refuse(session, kErrorStatement, 1019);
      if (a->token_length > kMethodDescriptionMax)
        return refuse(session, kErrorStatement, 1007, a->token_length, a->token,
                      kMethodDescriptionMax);
      copy_name(m->description, &m->description_length, a->token, a->token_length,
                kMethodDescriptionMax);
      return 0;
    case kSubKind:
      if (!m) return refuse(session, kErrorStatement, 1019);
      for (const KindWord& k : kKindWords)
        if (same_name(k.word, static_cast<int>(std::strlen(k.word)), a->token, a->token_length)) {
          m->kind = k.kind;
          return 0;
        }
      return refuse(session, kErrorStatement, 1009, a->token_length, a->token);
    case kSubRunMethod:
      return handle_run_method(session, a);
    case kSubSkipGoto:
    case kSubSkipLabel:
      skip_label(session, label, sizeof label);
      if (!put_token(a, label)) return refuse(session, kErrorStatement, 1004);
      // The GOTO is built first and leaves the count alone; the label that follows uses the same
      // number and then moves it on. Both get xPASTMETHx0, and the next pair gets xPASTMETHx1.
      if (a->sub == kSubSkipLabel) ++session->skip_count;
      return 0;
    default:
      xebug("rskcust: unknown method sub-action %i.", a->sub);
      return refuse(session, kErrorStatement, 0);
  }
}

int handle_block(MethodSession* session, CMPSACT* a) {
  MethodRecord* m = session->current;
  if (a->sub == kSubBeginBlock) {
    if (session->block_open) return refuse(session, kErrorStatement, 2000);
    if (!session->method_open || !m) return refuse(session, kErrorStatement, 2001);
    // Guards more than the syntax: the value later indexes kBlockKindNames and is the shift count
    // in create_block.
    if (a->value < kBlockInit || a->value > kBlockTerm)
      return refuse(session, kErrorStatement, 2002, a->token_length, a->token, kMethodNameMax);
    // A block found without defined_here came from a method's stored list. It is reused rather
    // than duplicated, so a label already handed to a RUNMETHOD stays valid.
    MethodBlock* b = find_block(m, a->value);
    if (b && b->defined_here)
      return refuse(session, kErrorStatement, 2003, kBlockKindNames[a->value], m->name_length,
                    m->name);
    if (!b && !(b = create_block(session, m, a->value))) return refuse(session, kErrorMemory, 2004);
    // Blocks met while a library method's own source is being pushed do not count as defined by
    // this compilation.
    if (session->loading != m) b->defined_here = 1;
    if (!put_token(a, b->start_label)) return refuse(session, kErrorStatement, 2005);
    b->start_statement = statement_index(session);
    session->current_block = b;
    session->block_open = 1;
    return 0;
  }
  if (a->sub == kSubEndBlock) {
    MethodBlock* b = session->current_block;
    if (!session->block_open || !b) return refuse(session, kErrorStatement, 2009);
    if (!put_token(a, b->end_label)) return refuse(session, kErrorStatement, 2005);
    b->end_statement = statement_index(session);
    // ENDMETHOD refuses to close a method while a block is open, so this state has to be reset
    // here.
    session->current_block = nullptr;
    session->block_open = 0;
    return 0;
  }
  xebug("rskcust: unknown block sub-action %i.", a->sub);
  return refuse(session, kErrorStatement, 0);
}

}  // namespace

int rskcust(CMPSACT* action) {
  // A null action yields a null session, so the tests below skip it without touching `action` and
  // it ends in the xebug report.
  MethodSession* session = method_session(action ? action->session : nullptr);
  if (session && action->action == kActionMethod) return handle_method(session, action);
  if (session && action->action == kActionBlock) return handle_block(session, action);
  if (session && session->custom) return session->custom(action);
  xebug("rskcust: Unknown semantic action type.");
  return 1;
}

// The return value is 0 in every case; a missing ENDMETHOD shows only in the context's error word.
// After an earlier error nothing is checked or pushed.
int method_endcheck(CMPSESS* context) {
  MethodSession* session = method_session(context);
  if (!session || context->error_word) return 0;
  if (session->method_open) {
    xpslog("%1zENDMETHOD statement missing.");
    context->error_word = kErrorStatement;
    return 0;
  }
  // A method it cannot push fails the compile where it is named.
  (void)load_referenced_methods(session);
  return 0;
}

}  // namespace qor
