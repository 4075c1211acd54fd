// Method lists: KIND and METHODBLOCK written beside the source that the host compiler's
// stored-program writer puts into the list, and read back when an environment loads the
// method; the variable list of a method for the editors; the type-code display texts.
#include "envstore/method_lists.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "records/rskcmp.h"
#include "engine/higher_routines.h"
#include "engine/methods.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "envstore/kind_lists.h"
#include "records/object_record.h"
#include "host/compiler.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/pool.h"

namespace qor {
namespace {

// Type and label are padded to exactly 8 characters because method_place copies 8 bytes of each,
// without a terminator.
constexpr const char* kMethodType = "RISK24  ";
constexpr const char* kMethodLabel = "GENTRANS";
constexpr const char* kCaller = "rsstrng";
constexpr int kBlockItems = 3;  // STMTSTART, STMTEND and BLOCKTYPE of one block

CMPTEXT counted(const NameHead& n) {
  // The empty literal stands in for a null text and must not be written through, although the cast
  // removes its const.
  return CMPTEXT{n.length, n.length, n.text ? n.text : const_cast<char*>("")};
}

// The stored-program name of a method: member = its name, type RISK24, label GENTRANS.
CMPSLNAME method_place(const NameHead& name) {
  CMPSLNAME place{};
  std::memcpy(place.libref, "WORK    ", 8);
  // A name longer than the member field is cut to it, so two methods that differ only beyond that
  // room get the same member name.
  place.member_len = std::min<int>(name.length, static_cast<int>(sizeof place.member));
  std::memcpy(place.member, name.text, static_cast<std::size_t>(place.member_len));
  std::memcpy(place.type, kMethodType, 8);
  std::memcpy(place.label, kMethodLabel, 8);
  return place;
}

// The method's source lines (each ended by a NUL byte) joined by new-line characters.
std::string joined_source(const RSKTRN* m) {
  std::string text;
  for (int i = 0; i < m->line_count; ++i) {
    // The separator goes in before every line but the first, even when the line is empty, so line
    // numbers hold: lines a, empty and c give "a\n\nc". Nothing follows the last line.
    if (i) text += '\n';
    if (m->lines && m->lines[i].length > 0) text.append(m->lines[i].text, m->lines[i].length);
  }
  return text;
}

// The source as cmpisl gives it (lines joined by new-lines) in the form the method keeps:
// every line followed by a NUL byte. The copy comes from the pool; null when it has no room.
char* nul_separated(QORPOOL* pool, const CMPSRC& source, int* length) {
  *length = source.length + 1;
  // One byte more than the source, for the NUL that ends the last line: "a\nc" has 3 characters
  // and becomes 4 bytes. The caller frees the copy with this same length.
  auto* text =
      static_cast<char*>(pool->allocate(pool, static_cast<std::size_t>(*length), kPoolPlain));
  if (!text) return nullptr;
  for (int i = 0; i < source.length; ++i) text[i] = source.text[i] == '\n' ? 0 : source.text[i];
  text[source.length] = 0;
  return text;
}

const char* yes_no(bool yes) { return yes ? "Y" : "N"; }

}  // namespace

int write_blocks(CMPPGM*, SLPOOL* pool, SLIST* list, RSKTRN* m) {
  // Without blocks no METHODBLOCK item is written, and read_blocks takes its absence as no blocks.
  if (!m->blocks || m->block_count <= 0) return 0;
  SLIST* blocks = nullptr;
  int id = slnewl(pool, 0, &blocks);
  if (!id || !blocks) {
    xpmlog(598, 112, "METHODBLOCK", kCaller);
    return 1;
  }
  // A failed item does not stop the loop, so each failure is logged and the code of the last one
  // is returned at the end.
  int last = 0;
  const auto* b = static_cast<const RSKTRNBLK*>(m->blocks);
  for (int i = 0; i < m->block_count; ++i) {
    // read_blocks finds the values by position and not by name, so this order must stay the same
    // in both routines.
    const struct {
      const char* name;
      long value;
    } items[] = {{"STMTSTART", b[i].start}, {"STMTEND", b[i].end}, {"BLOCKTYPE", b[i].type}};
    for (const auto& item : items)
      if (int rc = slinsi(blocks, item.value, item.name, -1, kSlAppend); rc != 0) {
        xpmlog(598, 111, item.name, kCaller);
        last = rc;
      }
  }
  if (int rc = slinsl(list, id, "METHODBLOCK", -1, kSlAppend); rc != 0) {
    xpmlog(598, 112, "METHODBLOCK", kCaller);
    // The sublist did not get into the list, so nothing else would release it. Once inserted it is
    // not freed here, even when some of its items failed.
    slfree(pool, id, kSlWithSublists);
    return rc;
  }
  return last;
}

int read_blocks(CMPPGM*, SLIST* list, RSKTRNBLK** blocks, QORPOOL* pool) {
  *blocks = nullptr;
  int id = 0;
  if (slgnl(list, "METHODBLOCK", -1, &id) != 0) return 0;
  int items = 0;
  SLIST* sub = slistp(nullptr, id, &items);
  // The division drops an incomplete last group: 7 items make 2 blocks.
  int count = sub ? items / kBlockItems : 0;
  if (count <= 0) return 0;
  auto* array = static_cast<RSKTRNBLK*>(
      pool->allocate(pool, sizeof(RSKTRNBLK) * static_cast<std::size_t>(count), kPoolCleared));
  if (!array) return 0;
  for (int i = 0; i < count; ++i) {
    long values[kBlockItems] = {};
    for (int k = 0; k < kBlockItems; ++k)
      if (slitmi(sub, i * kBlockItems + k + 1, &values[k]) != 0) {
        xpmlog(598, 142, i * kBlockItems + k + 1, "read_blocks");
        pool->free(pool, array, sizeof(RSKTRNBLK) * static_cast<std::size_t>(count), 0);
        // The partly filled array is released and the answer is 0, the same as for a list without
        // blocks; the log message is what tells them apart.
        return 0;
      }
    // The items lie as start, end, type, but the record is initialised with the type first, hence
    // the indexes 2, 0, 1.
    array[i] = RSKTRNBLK{static_cast<std::int32_t>(values[2]), static_cast<std::int32_t>(values[0]),
                         static_cast<std::int32_t>(values[1])};
  }
  *blocks = array;
  return count;
}

int rsstrng(RSKCON* con, RSKTRN* m, SLIST* list, SLPOOL* pool) {
  // The kind is a single character without a terminator, so its length is given as 1. Should a
  // later step fail, KIND stays in the list.
  if (int rc = slinsc(list, &m->kind, 1, "KIND", -1, kSlAppend); rc != 0) {
    xpmlog(598, 110, "KIND", kCaller);
    return rc;
  }
  // The program may still be null at this point. write_blocks does not use it, so the compiler is
  // started further down, after the blocks are stored.
  CMPPGM* program = higher.rskcmpg(con, 0);
  // A method stored without its blocks would lose them: the failure is the method's.
  if (int rc = write_blocks(program, pool, list, m); rc != 0) return rc;
  if (!program) {
    if (higher.rskicmp(0, 0, con, 0) != 0 || !(program = higher.rskcmpg(con, 0))) return 1;
  }
  CMPSLNAME place = method_place(m->name);
  CMPTEXT description = counted(m->description);
  std::string source = joined_source(m);
  // The program is shared with other work of this environment, so its flag is borrowed for the one
  // call and put back before the result is examined.
  unsigned char kept = program->program_flag;
  if (m->program_flag) program->program_flag = 1;
  int rc = cmposl(program, &place, &description, nullptr, nullptr, source.data(),
                  static_cast<int>(source.size()), list, kCmpOslList);
  program->program_flag = kept;
  // The lines' places in the program that stored the method go with them.
  if (rc == 0 && m->places) cmpcspw(list, m->places, m->line_count);
  return rc;
}

int rsstrns(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller, void** result,
            RSKOBJF* owner) {
  if (result) *result = nullptr;
  CMPPGM* program = higher.rskcmpg(con, 0);
  if (!program) {
    if (int rc = higher.rskicmp(0, 0, con, 0); rc != 0) return rc;
    if (!(program = higher.rskcmpg(con, 0))) return 1;
  }
  ListText name{}, kind{};
  if (rsogetc(list, "NAME", -1, &name, caller_of(caller)) != 0) return 1;
  ListText description = optional_text(list, "DESC", caller);
  // A missing or empty description becomes a single blank: length 1, capacity 2.
  if (description.length == 0) description = ListText{2, 1, " "};
  if (rsogetc(list, "KIND", -1, &kind, caller_of(caller)) != 0 || kind.length < 1) return 1;
  // Both heads point into the list's own storage, so the list must not change until rsktrnd has
  // used them.
  NameHead n = head_of(name), d = head_of(description);
  RSKOBJF* object = nullptr;
  if (rsktrnd(con, &object, &n, &d, kind.text[0], owner) != 0 || !object || !object->record) {
    xpmlog(598, 3135, static_cast<int>(n.length), n.text);
    return 1;
  }
  auto* m = static_cast<RSKTRN*>(object->record);
  // The result is set before the source is loaded, so a failure further down returns 1 with the
  // pointer already handed out. The return code has to be tested first.
  if (result) *result = m;
  unsigned char kept = program->program_flag;
  // The flag is cleared so that what it holds after cmpisl comes from this load. That value goes
  // to the method, and the program gets its former one back.
  program->program_flag = 0;
  CMPSRC source{};
  int rc = cmpisl(program, nullptr, list, &source);
  m->program_flag = program->program_flag;
  program->program_flag = kept;
  QORPOOL* memory = con->current_pool ? con->current_pool : con->env_pool;
  int length = 0;
  // A failed cmpisl and a pool without room both end as a null text and share one message.
  char* text = rc == 0 ? nul_separated(memory, source, &length) : nullptr;
  if (!text) {
    xpmlog(598, 3135, static_cast<int>(n.length), n.text);
    return 1;
  }
  RSKTRNBLK* blocks = nullptr;
  int block_count = read_blocks(program, list, &blocks, memory);
  // The loading mark is raised just around rsktrni and then put back to its former value, not to
  // 0, so that a load within a load keeps its mark.
  unsigned char loading = con->loading;
  con->loading = 1;
  // A source without lines skips the install and counts as success, leaving the method empty.
  rc =
      source.lines > 0 ? rsktrni(con, m, text, length, source.lines, 0, blocks, block_count, 0) : 0;
  con->loading = loading;
  memory->free(memory, text, static_cast<std::size_t>(length), 0);
  if (rc != 0) {
    xpmlog(598, 3136, static_cast<int>(n.length), n.text);
    return 1;
  }
  // A method PROC COMPILE stored keeps where its lines stood in the program, so that its
  // run-time errors name the program's lines; one stored without them, or changed since, not.
  std::vector<int> places(3 * static_cast<std::size_t>(std::max(m->line_count, 0)));
  // There are three integers to a line, sized by the line count the install left. The && keeps
  // cmpcspr from being called for a method without lines. The vector is local, so the pointer
  // holds for this call only.
  rsktrnpl(con, m,
           m->line_count > 0 && cmpcspr(list, places.data(), m->line_count) == 0 ? places.data()
                                                                                 : nullptr);
  return 0;
}

int rsstrna(RSKTRN* m, SLPOOL* pool, const char* caller, SLIST* list) {
  // Earlier contents go, sublists included, so the numbering starts again at 1.
  slclear(list, kSlWithSublists);
  int count = 0;
  for (RSKREF* ref = m->parse.head; ref; ref = ref->next) {
    ++count;
    SLIST* item = nullptr;
    int id = slnewl(pool, 0, &item);
    std::string position = std::to_string(count);
    // The sublist joins the list under its number, "1", "2" and so on, before its own items are
    // added. A failure after that returns -1 and leaves a partly filled entry in the list.
    if (!id || !item || rsoinsl(list, id, position.c_str(), -1, caller_of(caller)) != 0) return -1;
    char type[64];
    int type_length = rsstrnt(ref->access_code, type, sizeof type);
    const NameHead* label = ref->var ? &ref->var->properties.description : nullptr;
    bool labelled = label && label->length > 0 && label->text;
    // A reference without a variable record gives N for both INPUT and OUTPUT and Y for INTER,
    // whatever its own marks say. A variable that is both read and set gives Y for both.
    bool input = ref->var && ref->referenced;
    bool output = ref->var && ref->assigned;
    if (put_name(item, ref->full, "NAME", caller_of(caller)) ||
        rsoinsc(item, type, type_length, "TYPE", -1, caller_of(caller)) ||
        rsoinsc(item, labelled ? label->text : " ", labelled ? label->length : 1, "LABEL", -1,
                caller_of(caller)) ||
        rsoinsc(item, yes_no(input), 1, "INPUT", -1, caller_of(caller)) ||
        rsoinsc(item, yes_no(output), 1, "OUTPUT", -1, caller_of(caller)) ||
        rsoinsc(item, yes_no(!ref->var), 1, "INTER", -1, caller_of(caller)))
      return -1;
  }
  return count;
}

int rsstrnt(int code, char* buf, int room) {
  struct Row {
    int first, last, message;
  };
  // The rows do not overlap, so their order does not matter. In a row that spans several codes the
  // message rises with the code: 243 falls in 242 to 245 and gives 6842 + 1 = 6843.
  static const Row kRows[] = {
      {1, 1, 6802},     {2, 2, 6803},     {3, 3, 6804},     {4, 4, 6805},     {5, 5, 6806},
      {6, 6, 6807},     {7, 7, 6808},     {8, 8, 6809},     {9, 9, 6810},     {10, 10, 6811},
      {11, 11, 6814},   {60, 60, 6812},   {70, 70, 6841},   {102, 102, 6821}, {104, 104, 6824},
      {221, 221, 6831}, {222, 222, 6832}, {223, 223, 6833}, {225, 225, 6834}, {226, 226, 6846},
      {231, 231, 6826}, {232, 232, 6827}, {233, 233, 6829}, {234, 234, 6830}, {241, 241, 6841},
      {242, 245, 6842}};
  // Stays in force for a code that no row covers.
  int message = 6801;
  for (const Row& r : kRows)
    if (code >= r.first && code <= r.last) message = r.message + (code - r.first);
  int n = wkread(598, message, buf, room);
  if (n < 0) {
    if (room > 0) buf[0] = 0;
    return 0;
  }
  // The length is held below the room, so a message that fills or exceeds the buffer is reported
  // as room - 1 characters.
  return n < room ? n : room - 1;
}

}  // namespace qor
