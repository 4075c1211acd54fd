// Batch and web report lists. A web report keeps its description, web host, code base and
// addresses in buffers of exactly their length from the context's memory pool; a buffer that
// cannot be had fails the reader with 598/500 and leaves the report undefined.
#include "envstore/report_lists.h"

#include <cstring>

#include "engine/rskcon.h"
#include "envstore/list_access.h"
#include "envstore/list_items.h"
#include "envstore/object_internal.h"
#include "host/log.h"
#include "host/missing.h"

namespace qor {
namespace {

// Turns batch and web report records into object lists and back. A writer appends its items in a
// fixed order and stops at the first that fails, leaving those already added in the list. A reader
// collects all its items first and calls the defining routine last, so a missing required item or
// a failed copy returns 1 with no report defined. The batch reader passes views of the list's
// texts, while the web reader first copies description, host, code base and addresses into pool
// buffers.
constexpr int kTextMax = 0xFFFF;  // a counted text's length field

// A text item, empty when absent.
ListText optional_text(const SLIST* list, const char* name) {
  // The result refers to the text slitem hands out; no copy is made. A numeric item under this
  // name reads as empty, the same as an absent one.
  SLITEM item{};
  int at = slsrchn(list, name, -1);
  if (at > 0 && slitem(list, at, &item) == 0 && item.type == kSlChar)
    return ListText{item.text_len + 1, item.text_len, item.text};
  return ListText{};
}

// A copy of text in a buffer of exactly its length from the context's memory pool. False after
// 598/500 when there is no room, or 598/1426 when the text is too long for a counted text.
bool pool_copy(RSKCON* con, const ListText& text, const char* item, const ListText& report,
               NameHead* out) {
  *out = NameHead{};
  // Empty text succeeds with a zeroed head and takes no pool memory; rsswebs later tests the zero
  // length to tell an absent item.
  if (text.length <= 0) return true;
  // Checked before the casts to 16 bits below: a length of 65536 would otherwise be stored as 0
  // and 65537 as 1.
  if (text.length > kTextMax) {
    xpmlog(598, 1426, "text", -1, item, report.length, report.text, kTextMax);
    return false;
  }
  QORPOOL* pool = con->env_pool;
  auto* buffer = pool ? static_cast<char*>(pool->allocate(pool, text.length, kPoolPlain)) : nullptr;
  if (!buffer) {
    xpmlog(598, 500);
    con->out_of_memory = 1;
    return false;
  }
  // Only the counted characters are copied, with no ending zero, so users of the buffer must go by
  // the head's length.
  std::memcpy(buffer, text.text, text.length);
  *out = NameHead{static_cast<std::uint16_t>(text.length), static_cast<std::uint16_t>(text.length),
                  buffer};
  return true;
}

int truncated(const SLIST* list, const char* name) {
  // A missing value gives 0; otherwise the fraction is dropped toward zero, so 2.9 gives 2 and
  // -2.9 gives -2.
  double v = optional_number(list, name);
  return is_missing(v) ? 0 : static_cast<int>(v);
}

}  // namespace

int rssrepg(RSKCON*, RSKREP* report, SLIST* list, SLPOOL*, const char* caller) {
  const char* c = caller ? caller : "";
  return rsoinsc(list, "RISKREPORT", -1, "OBJTYPE", -1, c) ||
                 put_name(list, report->name, "NAME", c) ||
                 put_name(list, report->file, "FILENAME", c) ||
                 put_name(list, report->type, "TYPE", c) ||
                 put_name(list, report->sample, "SAMPOUT", c)
             ? 1
             : 0;
}

int rssreps(RSKCON* con, SLIST* list, SLPOOL*, const char* caller, RSKOBJF** out,
            RSKOBJF* owner) {
  const char* c = caller ? caller : "";
  // Cleared first, so that every failure below leaves the caller with null and not an old pointer.
  if (out) *out = nullptr;
  ListText name{}, file{};
  // NAME and FILENAME must be there; TYPE and SAMPOUT may be absent and then count as empty texts.
  if (rsogetc(list, "NAME", -1, &name, c) || rsogetc(list, "FILENAME", -1, &file, c)) return 1;
  ListText type = optional_text(list, "TYPE"), sample = optional_text(list, "SAMPOUT");
  NameHead n = head_of(name.text, name.length), f = head_of(file.text, file.length),
           t = head_of(type.text, type.length), s = head_of(sample.text, sample.length);
  RSKOBJF* object = nullptr;
  if (rskrepd(con, &object, &n, nullptr, &f, &t, &s, owner) != 0 || !object) return 1;
  if (out) *out = object;
  return 0;
}

int rsswebg(RSKCON*, RSKWEB* report, SLIST* list, SLPOOL* pool, const char* caller) {
  const char* c = caller ? caller : "";
  if (rsoinsc(list, "RISKWEBREP", -1, "OBJTYPE", -1, c) ||
      put_name(list, report->name, "NAME", c) || put_name(list, report->description, "DESC", c) ||
      put_name(list, report->type, "TYPE", c) || put_name(list, report->host, "WEBHOST", c) ||
      put_name(list, report->code_base, "CODEBASE", c) ||
      rsoinsd(list, report->kind, "KIND", -1, c) ||
      rsoinsd(list, report->bookmark, "BOOKMARK", -1, c))
    return 1;
  SLIST* addresses = new_named_sublist(list, pool, "ADDRLIST", c);
  if (!addresses) return 0;
  for (int i = 0; i < report->address_count; ++i)
    if (put_name(addresses, report->addresses[i], "ADDRESS", c) != 0) return 1;
  return 0;
}

int rsswebs(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller, RSKOBJF** out,
            RSKOBJF* owner) {
  const char* c = caller ? caller : "";
  if (out) *out = nullptr;
  ListText name{}, type{}, host{};
  if (rsogetc(list, "NAME", -1, &name, c)) return 1;
  ListText description = optional_text(list, "DESC");
  if (rsogetc(list, "TYPE", -1, &type, c) || rsogetc(list, "WEBHOST", -1, &host, c)) return 1;
  ListText code_base = optional_text(list, "CODEBASE");
  NameHead d{}, h{}, b{};
  if (!pool_copy(con, description, "DESC", name, &d) || !pool_copy(con, host, "WEBHOST", name, &h) ||
      !pool_copy(con, code_base, "CODEBASE", name, &b))
    return 1;
  int kind = truncated(list, "KIND"), bookmark = truncated(list, "BOOKMARK");
  SLIST* addresses = nullptr;
  // ADDRLIST is required but may be empty; with no items the table stays null and no pool memory
  // is asked for.
  if (rsogetl(list, "ADDRLIST", -1, &addresses, c)) return 1;
  int count = slnitm(addresses);
  NameHead* table = nullptr;
  if (count > 0) {
    QORPOOL* memory = con->env_pool;
    std::size_t size = sizeof(NameHead) * static_cast<std::size_t>(count);
    table = memory ? static_cast<NameHead*>(memory->allocate(memory, size, kPoolCleared)) : nullptr;
    if (!table) {
      xpmlog(598, 500);
      con->out_of_memory = 1;
      return 1;
    }
    // List positions start at 1 and table slots at 0, so item 3 fills table[2]. One address that
    // cannot be read or copied fails the whole report.
    for (int i = 1; i <= count; ++i) {
      ListText address{};
      if (rsoitmc(addresses, i, pool, &address, c) != 0 ||
          !pool_copy(con, address, "ADDRESS", name, &table[i - 1]))
        return 1;
    }
  }
  NameHead n = head_of(name.text, name.length), t = head_of(type.text, type.length);
  RSKOBJF* object = nullptr;
  // Name and type are passed as views of the list, the other texts as pool copies. An empty
  // description or code base goes in as a null pointer, while the host is passed even when empty.
  if (rskwebd(con, &object, &n, nullptr, d.length ? &d : nullptr, &t, &h,
              b.length ? &b : nullptr, kind, table, count, bookmark, owner) != 0 ||
      !object)
    return 1;
  if (out) *out = object;
  return 0;
}

}  // namespace qor
