// Reading a portfolio file: the instruments of a run part through the position filter (and,
// once the stored ones are exhausted, the simple positions read again from their source), the
// information member with its level arrays, rewinding, and printing what was read.
#include "run/portfolio/portfolio_access.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "compiler/resolution.h"
#include "credit/partitions.h"
#include "engine/lag_values.h"
#include "engine/portfolio_objects.h"
#include "engine/position_filters.h"
#include "host/generic.h"
#include "host/log.h"
#include "host/missing.h"
#include "records/run_structures.h"
#include "run/portfolio/portfolio_access_parts.h"
#include "run/portfolio/read_statement.h"
#include "working/working_memory.h"

namespace qor {

using namespace pfio;

namespace {

// The system variables that name an instrument: its type, identifier and source.
constexpr SystemVariable kNamedSlots[3] = {kSysInstType, kSysInstID, kSysInstSource};

// The variables point at the level arrays of the file being read (the dependency resolution
// reads them there) while the handle keeps them; forget clears those pointers.
void publish_levels(PortfolioLevels* read, bool forget) {
  if (!read) return;
  for (ReadLevels& l : read->arrays) {
    l.var->levels = forget ? nullptr : reinterpret_cast<unsigned char*>(l.values.data());
    l.var->level_count = forget ? 0 : l.count;
    l.var->level_size = forget ? 0 : l.size;
  }
}

}  // namespace

namespace pfio {

// Drops the level arrays a handle keeps.
void drop_levels(PortfolioLevels** read) {
  publish_levels(*read, true);
  delete *read;
  *read = nullptr;
}

void drop_reading(PortfolioReading** reading) {
  delete *reading;
  *reading = nullptr;
}

void stop_reading_ahead(RSKTRA* h) {
  if (h->reading) h->reading->ahead.reset();
}

int read_header(RSKTRA* h, XCFILE* f, bool data, PFHEADER* header) {
  unsigned char bytes[kPfHeaderSize];
  PfMemberContext ctx = member_context(h, data);
  if (read_bytes(f, bytes, sizeof bytes) != 0) {
    xpmlog(598, 1783, ctx.object.c_str(), path_text(ctx.path).c_str(), 0L);
    return 2;
  }
  return pf_check_header(bytes, h->old_names != 0, ctx, header) ? 2 : 0;
}

// Puts a member back at its first byte; 0, else 2 after 598/9753: a read from where it stands
// would take the wrong records.
int rewind_member(RSKTRA* h, XCFILE* f, bool data) {
  int rc = xcpoint(f, 0);
  if (rc == 0) return 0;
  xprrlog(rc);
  PfMemberContext ctx = member_context(h, data);
  xpmlog(598, 9753, ctx.object.c_str(), path_text(ctx.path).c_str());
  return 2;
}

int open_input(RSKCON* con, RSKTRA* h) {
  RSKTDF* f = h->file;
  if (finish_members(con, h) != 0) return 1;
  if (open_member(h, f->file_name, f->file_length, kXcInput, &h->data) != 0) return 1;
  if (open_member(h, f->info_name, f->info_length, kXcInput, &h->info) != 0) return 1;
  PFHEADER data{}, info{};
  if (int rc = read_header(h, h->data, true, &data)) return rc;
  if (int rc = read_header(h, h->info, false, &info)) return rc;
  if (pf_check_pair(data, info, member_context(h, true)) != 0) return 2;
  f->instruments = info.instruments;
  f->types = info.types;
  f->created = info.created;
  f->levels = info.levels;
  f->type_length = info.type_length;
  f->id_length = info.id_length;
  f->source_length = info.source_length;
  h->instruments = info.instruments;
  h->types = info.types;
  h->levels = info.levels;
  set_number(sys(con, kSysInstTotal), info.instruments);
  drop_reading(&h->reading);
  // Without it the types are looked up for every record.
  h->reading = new (std::nothrow) PortfolioReading();
  // The information member is read from its start by rsktrir.
  return rewind_member(h, h->info, false);
}

}  // namespace pfio

namespace {

int unpack_quad(RSKCON* con, std::string_view bytes) {
  RSKEXEC* x = con->exec;
  std::int32_t n = 0;
  if (bytes.size() < 4) return 1;
  std::memcpy(&n, bytes.data(), 4);
  if (n < 0 || pf_quadratic_size(n) != bytes.size()) return 1;
  if (!x) return 0;
  if (rskmedg(con, sys(con, kSysQuadValue), n, x->dg_copies[0] ? 1 : 0) != 0) return 1;
  std::memcpy(x->dg_copies[0], bytes.data(), bytes.size());
  return 0;
}

int unpack_cash(RSKCON* con, std::string_view bytes) {
  RSKEXEC* x = con->exec;
  PfCashflows c;
  if (!pf_unpack_cashflows(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &c))
    return 1;
  if (!x) return 0;
  auto n = static_cast<std::int32_t>(c.dates.size());
  if (rskmecf(con, sys(con, kSysCashFlows), n, x->cf_copies[0] ? 1 : 0) != 0) return 1;
  CashFlowLayout l = cash_flow_layout(n);
  unsigned char* b = x->cf_copies[0];
  std::memcpy(b, &n, 4);
  for (std::int32_t i = 0; i < n; ++i) {
    std::memcpy(b + l.currencies + 3 * i, c.currencies[static_cast<std::size_t>(i)].data(), 3);
    std::memcpy(b + l.dates + 8 * i, &c.dates[static_cast<std::size_t>(i)], 8);
    std::memcpy(b + l.amounts + 8 * i, &c.amounts[static_cast<std::size_t>(i)], 8);
  }
  x->cf_count = std::max(x->cf_count, n);
  return 0;
}
// ---- Reading ----

// The result of a part that could not be read whole (rc as read_bytes gives it, explained).
int part_failed(RSKCON* con, RSKTRA* h, int rc) {
  if (rc == kHostEnd || rc == 1) {
    internal_error(con);
    xebug("rsktra1: unexpected end of file.");
    h->end = 1;
    return kPfEnd;
  }
  h->end = 1;
  return 2;
}

// Reads a part of length bytes that follows a record. The part grows as its bytes arrive, so
// a damaged length meets the end of the member instead of a huge allocation.
int read_part(RSKCON* con, RSKTRA* h, std::int32_t length, std::string* out) {
  out->clear();
  if (length < 0) length = 0;
  constexpr std::size_t kChunk = 65536;
  int rc = 0;
  while (rc == 0 && out->size() < static_cast<std::size_t>(length)) {
    std::size_t at = out->size();
    std::size_t n = std::min(kChunk, static_cast<std::size_t>(length) - at);
    out->resize(at + n);
    rc = read_bytes(h->data, out->data() + at, n);
  }
  return rc == 0 ? 0 : part_failed(con, h, rc);
}

// ---- Reading ahead ----

std::size_t part_length(std::int32_t length) {
  return length > 0 ? static_cast<std::size_t>(length) : 0;
}

// The plan of the type a record names, when the record carries what it must to pass the
// checks known_type makes; null otherwise (the calling task then checks and decodes it).
const DecodePlan* plan_of(const ReadAhead& ahead, const PFRECORD& r, std::size_t* last) {
  if (r.type != kPfInstrument || r.checksum != get_id_checksum_v300()) return nullptr;
  auto matches = [&r](const DecodePlan& p) { return pf_same_name(p.name, r.name); };
  std::size_t n = ahead.plans.size(), at = *last;
  if (at >= n || !matches(ahead.plans[at])) {
    at = 0;
    while (at < n && !matches(ahead.plans[at])) ++at;
    if (at == n) return nullptr;
    *last = at;
  }
  const DecodePlan& p = ahead.plans[at];
  return p.usable && r.length == p.size && r.type_checksum == p.checksum ? &p : nullptr;
}

// Writes a text into the image as set_text writes it into a variable of that width.
void put_name(char* image, int offset, int width, const char* text, int length) {
  if (offset >= 0) put_text(image + offset, width, text, length);
}

// The helper's decoding of an instrument whose record and parts were read whole: the spans of
// the image of the instrument variables that read_transaction and rsktra1 would leave, when a
// plan knows its type. Nothing here touches the run context: the plans, the image and the
// initial values are the helper's while it runs.
void decode_ahead(ReadAhead* ahead, std::size_t* last, AheadInstrument* a) {
  const PFRECORD& r = a->record;
  const DecodePlan* plan = plan_of(*ahead, r, last);
  if (!plan) return;
  char* image = ahead->image.data();
  for (const DecodePlan::Span& span : plan->spans)
    std::memcpy(image + span.at, ahead->initial.data() + span.at,
                static_cast<std::size_t>(span.size));
  const DecodeNames& names = ahead->names;
  put_name(image, names.offset[0], names.width[0], r.name.text, r.name.length);
  put_name(image, names.offset[1], names.width[1], r.id, r.id_length);
  put_name(image, names.offset[2], names.width[2], r.source.text, r.source.length);
  for (const DecodePlan::Copy& c : plan->copies)
    if (c.from + c.size <= r.length)
      std::memcpy(image + c.to, a->parts.data() + c.from, static_cast<std::size_t>(c.size));
  RSKVAR& text = ahead->text;
  for (const DecodePlan::Text& t : plan->texts) {
    text.value = image + t.at;
    text.value_length = t.value_length;
    text.data_type = t.data_type;
    (void)rskcpdv(&text);
  }
  a->changes.clear();
  for (const DecodePlan::Span& span : plan->spans) {
    const std::int32_t head[2] = {span.at, span.size};
    a->changes.append(reinterpret_cast<const char*>(head), sizeof head);
    a->changes.append(image + span.at, static_cast<std::size_t>(span.size));
  }
  a->decoded = static_cast<int>(*last);
  a->serial = plan->serial;
  a->type = plan->type;
}

// The helper's work: reads instruments of the data member into batch until it is full or an
// instrument cannot be taken whole (a read that fails, or parts past the limit, which are left
// in the member), decoding those of a known type; the count of instruments read. Nothing here
// touches the run context.
std::size_t read_batch(XCFILE* data, bool old_names, ReadAhead* ahead,
                       std::vector<AheadInstrument>* batch) {
  std::size_t last = 0;
  for (std::size_t k = 0; k < batch->size(); ++k) {
    AheadInstrument& a = (*batch)[k];
    unsigned char bytes[kPfRecordSize];
    a.decoded = -1;
    a.parts_rc = kAheadPartsLeft;
    a.rc = read_quietly(data, bytes, sizeof bytes);
    if (a.rc != 0) return k + 1;
    pf_read_record(bytes, old_names, &a.record);
    const std::size_t lengths[3] = {part_length(a.record.length),
                                    part_length(a.record.quad_length),
                                    part_length(a.record.cash_length)};
    const std::size_t total = lengths[0] + lengths[1] + lengths[2];
    if (total > kAheadPartsLimit) return k + 1;
    try {
      a.parts.resize(total);
    } catch (const std::bad_alloc&) {
      return k + 1;  // the parts stay in the member for the calling task
    }
    std::size_t at = 0;
    a.parts_rc = 0;
    for (std::size_t n : lengths) {
      if ((a.parts_rc = read_quietly(data, a.parts.data() + at, n)) != 0) return k + 1;
      at += n;
    }
    // Without memory for the decoded spans the calling task decodes the instrument itself: an
    // exception must not leave the helper's thread.
    if (!ahead->initial.empty()) try {
        decode_ahead(ahead, &last, &a);
      } catch (const std::bad_alloc&) {
        a.decoded = -1;
      }
  }
  return batch->size();
}

// Starts the helper on the next batch; false when no thread could be had (the calling task
// then reads on by itself).
bool start_batch(RSKTRA* h, ReadAhead* ahead) {
  XCFILE* data = h->data;
  bool old_names = h->old_names != 0;
  try {
    ahead->helper = std::thread([ahead, data, old_names] {
      ahead->filling_size = read_batch(data, old_names, ahead, &ahead->filling);
    });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

// The plans the calling task made for types it checked since the helper started: the helper
// decodes with them from its next batch on.
void take_pending_plans(ReadAhead* ahead) {
  for (ReadAhead::PendingPlan& p : ahead->pending) {
    const auto type = static_cast<std::ptrdiff_t>(p.type);
    if (p.replaces >= 0) {
      ahead->plans[static_cast<std::size_t>(p.replaces)] = std::move(p.plan);
      ahead->plan_type[static_cast<std::size_t>(p.replaces)] = type;
    } else {
      ahead->plans.push_back(std::move(p.plan));
      ahead->plan_type.push_back(type);
    }
  }
  ahead->pending.clear();
}

// The next instrument read ahead, or null when the calling task reads the member itself. A
// batch that ended early is the last: the member is read on from where it stopped.
const AheadInstrument* take_ahead(RSKTRA* h) {
  ReadAhead* ahead = h->reading ? h->reading->ahead.get() : nullptr;
  if (!ahead) return nullptr;
  if (ahead->next == ahead->ready_size) {
    if (!ahead->helper.joinable()) {
      stop_reading_ahead(h);
      return nullptr;
    }
    ahead->helper.join();
    take_pending_plans(ahead);
    std::swap(ahead->ready, ahead->filling);
    ahead->ready_size = ahead->filling_size;
    ahead->next = 0;
    const AheadInstrument& last = ahead->ready[ahead->ready_size - 1];
    if (ahead->ready_size == ahead->ready.size() && last.rc == 0 && last.parts_rc == 0)
      (void)start_batch(h, ahead);  // without a helper the member is read on here
  }
  // The next instruments were written by the helper on another core: their first touch waits
  // for the memory. The one after next is fetched now, and the bytes of the next one's parts
  // and spans, whose addresses are at hand once it is.
  if (ahead->next + 2 < ahead->ready_size) {
    const char* after = reinterpret_cast<const char*>(&ahead->ready[ahead->next + 2]);
    for (std::size_t at = 0; at < sizeof(AheadInstrument); at += 64) __builtin_prefetch(after + at);
  }
  if (ahead->next + 1 < ahead->ready_size) {
    const AheadInstrument& next = ahead->ready[ahead->next + 1];
    const char* changes = reinterpret_cast<const char*>(next.changes.data());
    for (std::size_t at = 0; at < next.changes.size(); at += 64) __builtin_prefetch(changes + at);
    __builtin_prefetch(next.parts.data());
  }
  return &ahead->ready[ahead->next++];
}

// The type a record names when it was met before and the record carries what it must to pass
// the checks (the record layout checksum, the type's size and layout checksum); null when it
// must be checked and looked up by name.
const ReadType* known_type(const RSKTRA* h, const PFRECORD& r) {
  PortfolioReading* reading = h->reading;
  if (!reading || r.type != kPfInstrument || r.checksum != get_id_checksum_v300()) return nullptr;
  auto matches = [&r](const ReadType& t) { return pf_same_name(t.name, r.name); };
  std::size_t n = reading->types.size(), at = reading->last;
  if (at >= n || !matches(reading->types[at])) {
    at = 0;
    while (at < n && !matches(reading->types[at])) ++at;
    if (at == n) return nullptr;
    reading->last = at;
  }
  const ReadType& t = reading->types[at];
  return r.length == t.size && r.type_checksum == t.checksum ? &t : nullptr;
}

// The bytes of the instrument variables that hold a variable's value (and those that rskcpdv
// writes after a character value); at -1 when they do not all lie there.
DecodePlan::Span image_span(const RSKEXEC* x, const RSKVAR* v) {
  const auto* at = static_cast<const unsigned char*>(v->value);
  int bytes = v->storage_size;
  if (v->data_type == kTypeChar || v->data_type == kTypeCurcode) {
    int descriptor = v->data_type == kTypeCurcode ? kCurcodeFieldLength : v->value_length + 1;
    bytes = std::max(bytes, ((descriptor + 3) & ~3) + 8);
  }
  if (!at || at < x->instvar_current || bytes < 0 ||
      at + bytes > x->instvar_current + x->instvar_size)
    return {-1, 0};
  return {static_cast<int>(at - x->instvar_current), bytes};
}

// Sorts spans and joins those that overlap or touch.
std::vector<DecodePlan::Span> joined(std::vector<DecodePlan::Span> spans) {
  std::sort(spans.begin(), spans.end(),
            [](const DecodePlan::Span& a, const DecodePlan::Span& b) { return a.at < b.at; });
  std::vector<DecodePlan::Span> out;
  for (const DecodePlan::Span& s : spans) {
    if (!out.empty() && s.at <= out.back().at + out.back().size)
      out.back().size = std::max(out.back().size, s.at + s.size - out.back().at);
    else
      out.push_back(s);
  }
  return out;
}

// The plan that decodes instruments of a checked type as read_transaction places their values
// and names and rsktra1 fixes their character variables; not usable when one of those lies
// outside the instrument variables.
DecodePlan make_plan(RSKCON* con, const ReadType& t) {
  const RSKEXEC* x = con->exec;
  DecodePlan p;
  p.name = t.name;
  p.type = t.type;
  p.size = t.size;
  p.checksum = t.checksum;
  std::vector<DecodePlan::Span> spans;
  for (const ReadType::Placed& placed : t.placed) {
    if (!placed.var->value) continue;
    DecodePlan::Span span = image_span(x, placed.var);
    if (span.at < 0) return p;
    p.copies.push_back({placed.at, span.at, placed.var->storage_size});
    spans.push_back(span);
  }
  auto add_text = [&](RSKVAR* v) {
    if (!v || !v->value || (v->data_type != kTypeChar && v->data_type != kTypeCurcode))
      return true;
    DecodePlan::Span span = image_span(x, v);
    if (span.at < 0) return false;
    p.texts.push_back({span.at, v->value_length, v->data_type});
    spans.push_back(span);
    return true;
  };
  for (VariableListNode* n = t.type->members_head; n; n = n->next)
    if (!add_text(n->var)) return p;
  // add_text's span of a name (its text and what its storage keeps after it) holds every byte
  // decode_ahead writes into it.
  for (SystemVariable slot : kNamedSlots) {
    RSKVAR* v = sys(con, slot);
    if (v && v->value && v->data_type != kTypeChar && v->data_type != kTypeCurcode) return p;
    if (!add_text(v)) return p;
  }
  p.spans = joined(spans);
  // rsktra1 keeps InstTotal and counts InstNumber over the initial values.
  for (SystemVariable slot : {kSysInstNumber, kSysInstTotal})
    if (RSKVAR* v = sys(con, slot); v && v->value)
      if (DecodePlan::Span span = image_span(x, v); span.at >= 0) spans.push_back(span);
  p.written = joined(std::move(spans));
  p.usable = true;
  return p;
}

// The description of a type as the environment has it now, for records that carry its name;
// false when its layout cannot be had. con prepares the type's pricing as the check of a
// record does (get_class_size); null leaves the type as it is.
bool describe_type(RSKCON* con, const PfName& name, RSKCLS* type, ReadType* t) {
  TypeLayout layout{};
  if (!type || get_class_size(con, type, &layout) != 0) return false;
  *t = ReadType{name, type, layout.size, layout.checksum, {}};
  for_each_placed(type, [t](RSKVAR* v, int at) {
    if (!packed_storage(v)) t->placed.push_back({v, at});
  });
  return true;
}

// A plan with the next serial of the reading.
DecodePlan numbered_plan(RSKCON* con, PortfolioReading* reading, const ReadType& t) {
  DecodePlan p = make_plan(con, t);
  p.serial = ++reading->plan_serials;
  return p;
}

// Gives a type whose first record the calling task has just checked (the ReadType of index
// type) the helper's plan: the plan made for it when reading ahead started, when that decodes
// as the type stands now; else a new one, which the helper takes from its next batch on (the
// instruments it decoded with the old one are decoded again here).
void adopt_plan(RSKCON* con, PortfolioReading* reading, std::size_t type) {
  ReadAhead* ahead = reading->ahead.get();
  ReadType& t = reading->types[type];
  DecodePlan plan = make_plan(con, t);
  int at = -1;
  for (std::size_t k = 0; k < ahead->plans.size() && at < 0; ++k)
    if (pf_same_name(ahead->plans[k].name, t.name)) at = static_cast<int>(k);
  if (at >= 0 && ahead->plans[static_cast<std::size_t>(at)].same_decoding(plan)) {
    const DecodePlan& made = ahead->plans[static_cast<std::size_t>(at)];
    t.plan_serial = made.usable ? made.serial : 0;
    ahead->plan_type[static_cast<std::size_t>(at)] = static_cast<std::ptrdiff_t>(type);
    return;
  }
  plan.serial = ++reading->plan_serials;
  t.plan_serial = plan.usable ? plan.serial : 0;
  ahead->pending.push_back({std::move(plan), at, type});
}

// Remembers the type of a record that passed its checks (a type whose layout cannot be had
// again is not remembered: its records go on being checked by name).
const ReadType* remember_type(RSKCON* con, RSKTRA* h, const PFRECORD& r, RSKCLS* type) {
  PortfolioReading* reading = h->reading;
  ReadType t;
  if (!reading || !describe_type(con, r.name, type, &t)) return nullptr;
  reading->types.push_back(std::move(t));
  reading->last = reading->types.size() - 1;
  if (ReadAhead* ahead = reading->ahead.get(); ahead && !ahead->initial.empty())
    adopt_plan(con, reading, reading->last);
  return &reading->types.back();
}

// Copies an instrument's values from its data part into its type's variables.
void place_values(const ReadType& t, std::string_view data, std::int32_t length) {
  for (const ReadType::Placed& p : t.placed) {
    RSKVAR* v = p.var;
    if (v->value && p.at + v->storage_size <= length)
      std::memcpy(v->value, data.data() + p.at, static_cast<std::size_t>(v->storage_size));
  }
}

// The parts read ahead for an instrument: its data, quadratic value and cash flows.
void split_parts(std::string_view parts, const PFRECORD& record, std::string_view* data,
                 std::string_view* quad, std::string_view* cash) {
  *data = parts.substr(0, part_length(record.length));
  *quad = parts.substr(data->size(), part_length(record.quad_length));
  *cash = parts.substr(data->size() + quad->size());
}

// The end of reading an instrument whose values are in place: its quadratic value and cash
// flows unpacked, and the instrument counted.
int finish_instrument(RSKCON* con, RSKTRA* h, RSKCLS* type, std::string_view quad,
                      std::string_view cash, RSKCLS** out) {
  if ((!quad.empty() && unpack_quad(con, quad) != 0) ||
      (!cash.empty() && unpack_cash(con, cash) != 0)) {
    PfMemberContext ctx = member_context(h, true);
    xpmlog(598, 1783, ctx.object.c_str(), path_text(ctx.path).c_str(),
           static_cast<long>(h->presented + 1));
    h->end = 1;
    return 2;
  }
  h->presented += 1;
  set_number(sys(con, kSysInstNumber), number_of(sys(con, kSysInstNumber)) + 1);
  *out = type;
  return 0;
}

// True when the spans decoded ahead for an instrument stand for the bytes read_transaction
// and rsktra1 would write: it was decoded with the plan the calling task accepted for the type
// it checked the record as (known), rsktra1 keeps every instrument it reads (no filter or run
// part looks at the values before rsktra1 fixes the character variables, or leaves them
// unfixed in an instrument it passes over), and the instrument variables are those it was
// decoded for.
bool image_usable(RSKCON* con, const RSKTRA* h, const AheadInstrument& a, const ReadType& known) {
  const ReadAhead* ahead = h->reading->ahead.get();
  const RSKEXEC* x = con->exec;
  return a.decoded >= 0 && known.plan_serial != 0 && known.plan_serial == a.serial &&
         known.type == a.type && !h->filter && !h->run_part && x &&
         x->instvar_current == ahead->current && x->instvar_initial == ahead->initial_at &&
         static_cast<std::size_t>(x->instvar_size) == ahead->initial.size();
}

// The type an instrument decoded ahead was decoded as, when the calling task has checked it
// and accepted the plan: its records need no look-up by name.
const ReadType* decoded_type(const RSKTRA* h, const AheadInstrument& a) {
  const PortfolioReading* reading = h->reading;
  const ReadAhead* ahead = reading->ahead.get();
  if (a.decoded < 0 || static_cast<std::size_t>(a.decoded) >= ahead->plan_type.size())
    return nullptr;
  const std::ptrdiff_t type = ahead->plan_type[static_cast<std::size_t>(a.decoded)];
  if (type < 0 || static_cast<std::size_t>(type) >= reading->types.size()) return nullptr;
  const ReadType& t = reading->types[static_cast<std::size_t>(type)];
  return t.plan_serial == a.serial && t.type == a.type ? &t : nullptr;
}

// Puts the spans decoded ahead over the initial values of the instrument variables.
void take_changes(RSKCON* con, const AheadInstrument& a) {
  reset_current(con);
  unsigned char* current = con->exec->instvar_current;
  for (std::size_t at = 0; at + 8 <= a.changes.size();) {
    std::int32_t head[2];
    std::memcpy(head, a.changes.data() + at, sizeof head);
    at += sizeof head;
    std::memcpy(current + head[0], a.changes.data() + at, static_cast<std::size_t>(head[1]));
    at += static_cast<std::size_t>(head[1]);
  }
}

// Reads the next instrument into the instrument variables; *fixed is set when its character
// variables were fixed already (it was decoded ahead).
int read_transaction(RSKCON* con, RSKTRA* h, RSKCLS** out, bool* fixed) {
  *fixed = false;
  h->partition = -1;
  if (h->reading) h->reading->written = -1;
  // The record as read ahead, or as read here (filled by pf_read_record).
  PFRECORD read_here;
  const PFRECORD* found = &read_here;
  RSKCLS* type = nullptr;
  const ReadType* known = nullptr;
  const AheadInstrument* ahead = nullptr;
  if (!h->flat) {
    unsigned char bytes[kPfRecordSize];
    ahead = take_ahead(h);
    int rc = 0;
    if (ahead) {
      rc = ahead->rc;
      explain_read(rc);
    } else {
      rc = read_bytes(h->data, bytes, sizeof bytes);
    }
    if (rc == kHostEnd) {
      if (h->file->store_flat) return kPfEnd;
      h->flat = 1;
    } else if (rc == 1) {
      internal_error(con);
      xebug("rsktra1: unexpected end of file.");
      h->end = 1;
      return kPfEnd;
    } else if (rc != 0) {
      h->end = 1;
      return 2;
    } else {
      if (ahead) found = &ahead->record;
      else pf_read_record(bytes, h->old_names != 0, &read_here);
      const PFRECORD& record = *found;
      known = ahead ? decoded_type(h, *ahead) : nullptr;
      if (known) h->reading->last = static_cast<std::size_t>(known - h->reading->types.data());
      else known = known_type(h, record);
      if (known) {
        type = known->type;
      } else {
        // The member's file is worked out only for a message, not for every record.
        PfContextSource context([h] { return member_context(h, true); });
        if (record.type != kPfInstrument ||
            pf_check_record(record, true, static_cast<long>(h->presented + 1), type_lookup(con),
                            context) != 0) {
          if (record.type != kPfInstrument) {
            PfMemberContext ctx = context();
            xpmlog(598, 1777, static_cast<long>(h->presented + 1), ctx.object.c_str(),
                   path_text(ctx.path).c_str());
          }
          h->end = 1;
          return 2;
        }
        type = find_type(con, record.name);
        known = remember_type(con, h, record, type);
      }
      // A type met first is decoded ahead from its first record once its check passed here.
      if (ahead && known && image_usable(con, h, *ahead, *known)) {
        *fixed = true;
        ++h->reading->taken_decoded;
        h->reading->written = ahead->decoded;
      }
      h->partition = read_bucket_dataset2(con, record.id, record.id_length);
    }
  }
  if (h->flat) {
    // A simple position read again from the portfolio source's data sets.
    int rc = rskread_flat_position(con, h, &type);
    if (rc != 0) return rc;
    std::string flat_id = full_text_of(sys(con, kSysInstID));
    h->partition = read_bucket_dataset1(con, flat_id.data(), static_cast<int>(flat_id.size()));
    h->presented += 1;
    set_number(sys(con, kSysInstNumber), number_of(sys(con, kSysInstNumber)) + 1);
    *out = type;
    return 0;
  }
  if (!type) return kPfEnd;
  const PFRECORD& record = *found;
  if (*fixed) {
    std::string_view data, quad, cash;
    split_parts(ahead->parts, record, &data, &quad, &cash);
    take_changes(con, *ahead);
    return finish_instrument(con, h, type, quad, cash, out);
  }
  reset_current(con);
  // The parts are read into the handle's buffers, which keep their room from one instrument to
  // the next.
  std::string own_data, own_quad, own_cash;
  PortfolioReading* reading = h->reading;
  std::string_view data, quad, cash;
  if (ahead && ahead->parts_rc != kAheadPartsLeft) {
    if (ahead->parts_rc != 0) {
      explain_read(ahead->parts_rc);
      return part_failed(con, h, ahead->parts_rc);
    }
    split_parts(ahead->parts, record, &data, &quad, &cash);
  } else {
    std::string& d = reading ? reading->data : own_data;
    std::string& q = reading ? reading->quad : own_quad;
    std::string& c = reading ? reading->cash : own_cash;
    if (int rc = read_part(con, h, record.length, &d)) return rc;
    if (int rc = read_part(con, h, record.quad_length, &q)) return rc;
    if (int rc = read_part(con, h, record.cash_length, &c)) return rc;
    data = d;
    quad = q;
    cash = c;
  }
  set_text(sys(con, kSysInstType), record.name.text, record.name.length);
  set_text(sys(con, kSysInstID), record.id, record.id_length);
  set_text(sys(con, kSysInstSource), record.source.text, record.source.length);
  if (known) {
    place_values(*known, data, record.length);
  } else {
    for_each_placed(type, [&](RSKVAR* v, int at) {
      if (v->value && !packed_storage(v) && at + v->storage_size <= record.length)
        std::memcpy(v->value, data.data() + at, static_cast<std::size_t>(v->storage_size));
    });
  }
  return finish_instrument(con, h, type, quad, cash, out);
}

// Reads the whole information member from its start; 0, or 1 after the message.
int load_info(RSKCON* con, RSKTRA* h, PfInfo* info) {
  std::string bytes;
  char buffer[8192];
  if (pfio::rewind_member(h, h->info, false) != 0) return 1;
  for (;;) {
    long got = 0;
    int rc = xcread(h->info, buffer, sizeof buffer, &got);
    if (got > 0) bytes.append(buffer, static_cast<std::size_t>(got));
    if (rc == kHostEnd || (rc == 0 && got == 0)) break;
    if (rc != 0) {
      xprrlog(rc);
      return 1;
    }
  }
  return pf_read_info_member(bytes, h->old_names != 0, member_context(h, false), type_lookup(con),
                             info);
}

// ---- Printing ----

void print_variable(RSKVAR* v) {
  int n = v->name.length;
  const char* name = v->name.text;
  switch (v->storage_type.code) {
    case kStoreDouble: {
      double d = number_of(v);
      if (is_missing(d)) xpmout(598, 1883, n, name);
      else if (v->format_width > 0)
        xpsout("  %*s=%*.*f", n, name, v->format_width, std::max(v->format_decimals, 0), d);
      else xpsout("  %*s=%.96f", n, name, d);
      return;
    }
    case kStoreChar: {
      std::string text = text_of(v);
      if (text.empty()) xpmout(598, 1883, n, name);
      else xpsout("  %*s=\"%*s\"", n, name, static_cast<int>(text.size()), text.data());
      return;
    }
    case kStoreCurString: {
      std::string text = full_text_of(v);
      text.resize(3, ' ');
      if (text == "   ") xpmout(598, 1883, n, name);
      else xpsout("  %*s=%3s", n, name, text.data());
      return;
    }
    default:
      xpmout(598, 1886, n, name, static_cast<int>(v->storage_type.code));
  }
}

void print_quad(RSKCON* con) {
  RSKEXEC* x = con->exec;
  if (!x || !x->dg_copies[0]) return;
  std::int32_t n = quad_count(x);
  DeltaGammaLayout d = delta_gamma_layout(n);
  const unsigned char* b = x->dg_copies[0];
  auto at = [&](std::int64_t offset) {
    double v;
    std::memcpy(&v, b + offset, 8);
    return v;
  };
  xpsout("%n%*tQuadratic %mValue Approximation. N Factors=%i.", 4, n);
  xpsout(" %wBase value=%g.", at(d.base));
  xpsout("%n%+*t   N  Name          Center  Derivative   2nd Deriv %n", 4);
  for (std::int32_t i = 0; i < n; ++i) {
    const char* name = reinterpret_cast<const char*>(b + d.entries + 40 * i);
    char line[1024];
    int k = xpsstr(line, sizeof line, "%+*t%4i  %8s  %10.84f  %10.84f  %m", 4, i + 1, name,
                   at(d.centres + 8 * i), at(d.first + 8 * i));
    std::string text(line, static_cast<std::size_t>(std::max(k, 0)));
    for (std::int32_t j = 0; j <= i; ++j) {
      k = xpsstr(line, sizeof line, "%10.84f  ", at(d.second + 8 * (i * (i + 1) / 2 + j)));
      text.append(line, static_cast<std::size_t>(std::max(k, 0)));
    }
    xpsout("%s", text.c_str());
  }
}

void print_cash(RSKCON* con) {
  RSKEXEC* x = con->exec;
  if (!x || !x->cf_copies[0]) return;
  std::int32_t n = cash_count(x);
  CashFlowLayout l = cash_flow_layout(x->cf_count);
  const unsigned char* b = x->cf_copies[0];
  xpsout("%n%*tCash Flows. N Values=%i.", 4, n);
  xpsout("%n%+*tN  Currency       Date       Value %n", 4);
  for (std::int32_t i = 0; i < n; ++i) {
    char code[4] = {};
    std::memcpy(code, b + l.currencies + 3 * i, 3);
    double date, amount;
    std::memcpy(&date, b + l.dates + 8 * i, 8);
    std::memcpy(&amount, b + l.amounts + 8 * i, 8);
    std::string when = date_text(con, date);
    xpsout("%+*t%4i  %3s       %*s  %10.85f", 4, i + 1, code, static_cast<int>(when.size()),
           when.data(), amount);
  }
}

// Readies the helper to decode instruments into its image of the instrument variables: the
// initial values, the places of the names and the plans of the types checked so far. Nothing
// is decoded (the calling task decodes) without instrument variables, when they take more than
// kAheadImageLimit bytes or when a name lies outside them.
void prepare_decoding(RSKCON* con, RSKTRA* h, ReadAhead* ahead) {
  const RSKEXEC* x = con->exec;
  // With a filter or a run part the calling task decodes every instrument (image_usable).
  if (!x || !x->instvar_current || !x->instvar_initial || x->instvar_size <= 0 ||
      x->instvar_size > kAheadImageLimit || h->filter || h->run_part)
    return;
  for (int k = 0; k < 3; ++k) {
    const RSKVAR* v = sys(con, kNamedSlots[k]);
    ahead->names.offset[k] = -1;
    if (!v || !v->value) continue;
    ahead->names.offset[k] = image_span(x, v).at;
    ahead->names.width[k] = text_width(v);
    if (ahead->names.offset[k] < 0 ||
        ahead->names.offset[k] + ahead->names.width[k] > x->instvar_size)
      return;
  }
  // The plans of the types checked already are accepted as they are; those of the types that
  // only the information member has named so far wait for the check of their first record.
  PortfolioReading* reading = h->reading;
  for (std::size_t k = 0; k < reading->types.size(); ++k) {
    ReadType& t = reading->types[k];
    ahead->plans.push_back(numbered_plan(con, reading, t));
    t.plan_serial = ahead->plans.back().usable ? ahead->plans.back().serial : 0;
    ahead->plan_type.push_back(static_cast<std::ptrdiff_t>(k));
  }
  for (const PfName& name : reading->file_types) {
    auto met = [&name](const ReadType& t) { return pf_same_name(t.name, name); };
    if (std::any_of(reading->types.begin(), reading->types.end(), met)) continue;
    ReadType t;
    // The type is not prepared here: the check of its first record does that in its turn.
    if (!describe_type(nullptr, name, find_type(con, name), &t)) continue;
    ahead->plans.push_back(numbered_plan(con, reading, t));
    ahead->plan_type.push_back(-1);
  }
  ahead->current = x->instvar_current;
  ahead->initial_at = x->instvar_initial;
  ahead->initial.assign(reinterpret_cast<const char*>(x->instvar_initial),
                        static_cast<std::size_t>(x->instvar_size));
  ahead->image = ahead->initial;
}

}  // namespace

bool DecodePlan::same_decoding(const DecodePlan& other) const {
  return pf_same_name(name, other.name) && type == other.type && size == other.size &&
         checksum == other.checksum && usable == other.usable && copies == other.copies &&
         texts == other.texts && spans == other.spans && written == other.written;
}

int rsktra0(RSKCON* con, RSKTRA* h, int mode) {
  if (!h || !h->open || h->end) return 1;
  PFHEADER header{};
  if (!(mode & 1)) {
    // What was read ahead is read again after the rewind.
    stop_reading_ahead(h);
    if (rewind_member(h, h->data, true) != 0 || read_header(h, h->data, true, &header) != 0) {
      h->end = 1;
      return 2;
    }
  }
  if (mode > 0) {
    if (rewind_member(h, h->info, false) != 0 || read_header(h, h->info, false, &header) != 0) {
      h->end = 1;
      return 2;
    }
  }
  rskread_flat_end(h);
  rewind_bucket_datasets(con);
  // The types are looked up again on the next pass: the environment may have changed them.
  if (h->reading) h->reading->types.clear();
  h->flat = 0;
  h->presented = h->kept = 0;
  set_number(sys(con, kSysInstNumber), 0);
  set_number(sys(con, kSysInstTotal), h->instruments);
  return 0;
}

int rsktra_ahead(RSKCON* con, RSKTRA* h, int count) {
  if (null_or_closed(con, h, "rsktra_ahead")) return 1;
  if (!h->data || h->writer) {
    internal_error(con);
    xebug("rsktra_ahead: instruments file not open for input");
    return 1;
  }
  // Nothing is left to read ahead, a helper is reading already, or the handle had no memory for
  // what reading keeps (rsktra1 reads the member itself).
  if (h->end || h->flat || !h->reading || h->reading->ahead) return 0;
  // Without the memory for the batches rsktra1 reads the member itself, as it would anyway.
  std::unique_ptr<ReadAhead> ahead(new (std::nothrow) ReadAhead());
  if (!ahead) return 0;
  ahead->count = std::clamp(count, 1, kAheadMostInstruments);
  try {
    ahead->ready.resize(static_cast<std::size_t>(ahead->count));
    ahead->filling.resize(static_cast<std::size_t>(ahead->count));
    prepare_decoding(con, h, ahead.get());
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (start_batch(h, ahead.get())) h->reading->ahead = std::move(ahead);
  return 0;
}

int rsktra1(RSKCON* con, RSKTRA* h, RSKCLS** out) {
  if (out) *out = nullptr;
  if (null_or_closed(con, h, "rsktra1")) return 1;
  if (h->end) return kPfEnd;
  for (;;) {
    RSKCLS* type = nullptr;
    bool fixed = false;
    if (int rc = read_transaction(con, h, &type, &fixed)) return rc;
    if (h->run_part) {
      if (h->partition >= 0) {
        if (h->parts <= 0 || h->partition % h->parts != h->part - 1) continue;
      } else {
        double number = number_of(sys(con, kSysInstNumber));
        if (number < static_cast<double>(h->first)) continue;
        if (number > static_cast<double>(h->last)) return kPfEnd;
      }
    }
    if (h->filter && !rskpsfe(h->filter)) continue;
    h->kept += 1;
    if (con->exec) con->exec->current_type = type;
    if (!fixed) {
      if (type)
        for (VariableListNode* n = type->members_head; n; n = n->next) rskcpdv(n->var);
      for (SystemVariable slot : kNamedSlots) rskcpdv(sys(con, slot));
    }
    if (out) *out = type;
    return 0;
  }
}

int rsktrir(RSKCON* con, RSKTRA* h, int levels) {
  if (null_or_closed(con, h, "rsktrir")) return 1;
  // The instruments set up from here on come from this file; the set-up messages name it.
  if (RSKEXEC* exec = con->exec) {
    exec->setup.file_name = h->file->name.text;
    exec->setup.file_name_length = h->file->name.length;
  }
  PfInfo info;
  if (load_info(con, h, &info) != 0) {
    h->end = 1;
    return 1;
  }
  int rc = 0;
  // Reading ahead makes its plans for these types before it meets their first records.
  if (PortfolioReading* reading = h->reading) {
    reading->file_types.clear();
    for (const PFRECORD& r : info.types) reading->file_types.push_back(r.name);
  }
  for (const PFRECORD& r : info.types) {
    RSKCLS* type = find_type(con, r.name);
    if (!type) {
      internal_error(con);
      xebug("rsktrir: get_class_name: class %*s not found.", r.name.length, r.name.text);
      rc = std::max(rc, 1);
      continue;
    }
    type->in_use = 1;
    if (type->price.set) rc = std::max(rc, rskrsv4(con, type) ? 1 : 0);
  }
  if (!levels) return rc;
  auto* read = new (std::nothrow) PortfolioLevels();
  if (!read) {
    con->out_of_memory = 1;
    xpmlog(598, 1780, info.buffer_size, h->file->name.length, h->file->name.text);
    return 99;
  }
  drop_levels(&h->read_levels);
  h->read_levels = read;
  for (const PfLevels& l : info.levels) {
    NameHead head{0, static_cast<std::uint16_t>(l.record.name.length),
                  const_cast<char*>(l.record.name.text)};
    RSKVAR* v = rskvar(con, &head);
    if (!v) {
      internal_error(con);
      xebug("rsktrir: get_var_values: variable %*s not found.", l.record.name.length,
            l.record.name.text);
      rc = std::max(rc, 1);
      continue;
    }
    read->arrays.push_back({v, l.record.count, l.record.level_size, l.values});
  }
  publish_levels(read, false);
  return rc;
}

const InstrumentSpan* rsktra_written(const RSKTRA* h, int* count) {
  *count = 0;
  const PortfolioReading* reading = h ? h->reading : nullptr;
  const ReadAhead* ahead = reading ? reading->ahead.get() : nullptr;
  if (!ahead || reading->written < 0 ||
      static_cast<std::size_t>(reading->written) >= ahead->plans.size())
    return nullptr;
  const std::vector<InstrumentSpan>& spans =
      ahead->plans[static_cast<std::size_t>(reading->written)].written;
  *count = static_cast<int>(spans.size());
  return spans.data();
}

const char* rsktra_levels(const RSKTRA* h, const RSKVAR* var, int* count, int* size) {
  if (!h || !h->read_levels) return nullptr;
  for (const ReadLevels& l : h->read_levels->arrays)
    if (l.var == var) {
      *count = l.count;
      *size = l.size;
      return l.values.data();
    }
  return nullptr;
}

void rsktrap(RSKCON* con, RSKTRA* h, RSKCLS* type) {
  if (!h || !type) return;
  std::string id = text_of(sys(con, kSysInstID)), source = text_of(sys(con, kSysInstSource));
  xpmout(598, 1876, static_cast<long>(h->presented));
  xpmout(598, 1877, static_cast<int>(id.size()), id.data());
  xpmout(598, 1878, type->name.length, type->name.text);
  xpmout(598, 1879, static_cast<int>(source.size()), source.data());
  for (VariableListNode* n = type->members_head; n; n = n->next) {
    RSKVAR* v = n->var;
    if (!v || v->kind == kKindReference || packed_storage(v)) continue;
    print_variable(v);
  }
  if (type->quadratic) print_quad(con);
  if (type->cash_flows) print_cash(con);
}

void rsktrip(RSKCON* con, RSKTRA* h) {
  if (null_or_closed(con, h, "rsktrip")) return;
  PfInfo info;
  if (load_info(con, h, &info) != 0) {
    h->end = 1;
    return;
  }
  const RSKTDF* f = h->file;
  xpmout(598, 1831, f->name.length, f->name.text);
  xpmout(598, 1832, info.header.instruments, static_cast<int>(info.header.types),
         static_cast<int>(info.header.levels));
  int number = 0;
  for (const PFRECORD& r : info.types) {
    if (++number > 100) {
      xpmout(598, 1838, 100);
      break;
    }
    xpmout(598, 1837, number, r.name.length, r.name.text);
  }
  xpmout(598, 1833, static_cast<int>(info.buffer_size));
  for (const PfLevels& l : info.levels) {
    xpmout(598, 1834, l.record.name.length, l.record.name.text);
    xpmout(598, 1835, static_cast<int>(l.record.count), static_cast<int>(l.record.level_size));
    for (int i = 0; i < l.record.count; ++i) {
      if (i == 50) {
        xpmout(598, 1838, 50);
        break;
      }
      const char* level = l.values.data() + static_cast<std::size_t>(i) * l.record.level_size;
      int width = l.record.level_size;
      while (width > 0 && level[width - 1] == ' ') --width;
      int lead = 0;
      while (lead < width && level[lead] == ' ') ++lead;
      xpmout(598, 1836, i + 1, width - lead, level + lead);
    }
  }
  xpmout(598, 1839);
}

}  // namespace qor
