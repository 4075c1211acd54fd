// The "JW 3.0" portfolio-file format: member names, header and record codecs, packed parts,
// layout checksums and the reader's refusal checks. Every field is moved byte by byte in
// little-endian order, so the in-memory records never depend on the compiler's layout.
#include "run/portfolio/portfolio_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "host/generic.h"
#include "host/log.h"

namespace qor {

namespace {

// Messages of the portfolio-file reader.
constexpr int kMsgSet = 598;
constexpr int kMsgTypeName = 1702;
constexpr int kMsgTypeUnknown = 1703;
constexpr int kMsgTypeSize = 1704;
constexpr int kMsgTypeLayout = 1705;
constexpr int kMsgHeaderChecksum = 1740;
constexpr int kMsgVersion = 1742;
constexpr int kMsgObjectName = 1746;
constexpr int kMsgRecordChecksum = 1777;
constexpr int kMsgInfoChecksum = 1778;
constexpr int kMsgPair = 1779;
constexpr int kMsgTruncated = 1783;

// The largest factor or cash-flow count a packed part may claim: far more than any
// instrument has, small enough that the sizes below stay in 64 bits.
constexpr std::int32_t kMaxPackedCount = 1 << 20;

// The step depends on order, so the same fields listed in another order give another value. With h
// below 1664407 the product stays under 2145420000, so 32 bits hold the sum without wrapping for
// the small offsets used here.
std::uint32_t checksum_step(std::uint32_t h, std::uint32_t offset, std::uint32_t size) {
  return (h * 1289u + offset * 101u + size) % 1664407u;
}

// Shifting the unsigned copy keeps negative values well defined: -2 is stored as the bytes FE FF,
// and get16 turns them back into -2.
void put16(unsigned char* p, std::int16_t v) {
  auto u = static_cast<std::uint16_t>(v);
  p[0] = static_cast<unsigned char>(u);
  p[1] = static_cast<unsigned char>(u >> 8);
}
void put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
// Copying through memcpy moves the bit pattern of the double without converting the value, so
// get64 returns the same eight bytes that were stored.
void put64(unsigned char* p, double d) {
  std::uint64_t v;
  std::memcpy(&v, &d, 8);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::int16_t get16(const unsigned char* p) {
  // The bytes are joined as unsigned first and made signed last, so a high byte of 80 or more
  // gives a negative number. Callers must therefore expect negative lengths and counts from a
  // file.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}
std::uint32_t get32(const unsigned char* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return v;
}
double get64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  double d;
  std::memcpy(&d, &v, 8);
  return d;
}

// A 40-byte name record: capacity 32, the length, address word 0, the characters.
void put_name(unsigned char* p, const PfName& n) {
  // Only 8 + length bytes are written. The rest of the 40-byte field keeps what it held, so the
  // caller must have cleared the buffer beforehand.
  int length = std::clamp<int>(n.length, 0, 32);
  put16(p, 32);
  put16(p + 2, static_cast<std::int16_t>(length));
  put32(p + 4, 0);
  std::memcpy(p + 8, n.text, static_cast<std::size_t>(length));
}
// The older form holds the address word first, then the length at 4 and the capacity at 6.
void get_name(const unsigned char* p, bool old_names, PfName* n) {
  // The characters start at 8 in both forms; only the place of the length differs. Reading a
  // record made by put_name with old_names set finds the zero address word at 4, and so gives an
  // empty name.
  int length = get16(old_names ? p + 4 : p + 2);
  n->length = static_cast<std::int16_t>(std::clamp(length, 0, 32));
  std::memset(n->text, 0, sizeof n->text);
  std::memcpy(n->text, p + 8, static_cast<std::size_t>(n->length));
}

// A name of 32 characters fills text with no terminating null, so the string must be built from
// the length.
std::string name_text(const PfName& n) { return std::string(n.text, static_cast<std::size_t>(n.length)); }

// Nulls count as blanks. A length of zero or less is returned as it is without touching text,
// which may then be null.
int trimmed(const char* text, int length) {
  while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0')) --length;
  return length;
}

}  // namespace

// Describes the layout and not the contents: each pair is a field's offset and size, starting
// after the checksum's own four bytes. The first step gives 172 * 1289 + 4 * 101 + 8 = 222120.
// Changing a pair or its order changes the result, and pf_check_header then refuses the files
// already written.
std::uint32_t get_checksum_v300() {
  static const std::uint32_t fields[][2] = {{4, 8},   {12, 40}, {52, 1},  {56, 8}, {64, 8},
                                            {72, 8},  {80, 2},  {82, 2},  {84, 2}, {86, 2},
                                            {88, 2},  {92, 40}, {132, 40}};
  std::uint32_t h = kPfHeaderSize;
  for (const auto& f : fields) h = checksum_step(h, f[0], f[1]);
  return h;
}

// Unlike the header's list, this one includes the checksum field itself, at offset 8. It also
// covers the fields from 376 to 427, which pf_write_record leaves zero and pf_read_record ignores;
// they are part of the layout, so dropping them would change the value.
std::uint32_t get_id_checksum_v300() {
  // The same for every record: worked out once.
  static const std::uint32_t checksum = [] {
    static const std::uint32_t fields[][2] = {{0, 4},    {4, 4},    {8, 4},   {12, 4},  {16, 40},
                                              {56, 264}, {320, 40}, {360, 4}, {364, 2}, {368, 4},
                                              {372, 4},  {376, 2},  {378, 1}, {380, 8}, {388, 40}};
    std::uint32_t h = kPfRecordSize;
    for (const auto& f : fields) h = checksum_step(h, f[0], f[1]);
    return h;
  }();
  return checksum;
}

void pf_set_name(PfName* name, const char* text, int length) {
  // Trimming comes before the clamp, which also turns a negative length into 0. The stored length
  // is thus within 0 to 32 whatever the caller passes.
  length = std::clamp(trimmed(text, length), 0, 32);
  std::memset(name->text, 0, sizeof name->text);
  // An empty name copies nothing: its text may be null.
  if (length > 0) std::memcpy(name->text, text, static_cast<std::size_t>(length));
  name->length = static_cast<std::int16_t>(length);
}

void pf_write_header(const PFHEADER& h, unsigned char out[kPfHeaderSize]) {
  // Clearing first gives the gaps at 53 to 55 and 90 to 91, and the unused tails of the names, a
  // fixed value. The checksum is written as the caller set it: unless it equals
  // get_checksum_v300(), pf_check_header refuses the header.
  std::memset(out, 0, kPfHeaderSize);
  put32(out, h.checksum);
  std::memcpy(out + 4, h.version, 8);
  put_name(out + 12, h.name);
  out[52] = static_cast<unsigned char>(h.kind);
  put64(out + 56, h.created);
  put64(out + 64, h.modified);
  put64(out + 72, h.instruments);
  put16(out + 80, h.types);
  put16(out + 82, h.levels);
  put16(out + 84, h.type_length);
  put16(out + 86, h.id_length);
  put16(out + 88, h.source_length);
  put_name(out + 92, h.source);
  put_name(out + 132, h.os_info);
}

// Only decodes, with the same offsets as pf_write_header, and judges nothing; pf_check_header does
// that. An offset changed here must be changed in the writer and in the checksum's field list too.
void pf_read_header(const unsigned char in[kPfHeaderSize], bool old_names, PFHEADER* h) {
  std::memset(h, 0, sizeof *h);
  h->checksum = get32(in);
  std::memcpy(h->version, in + 4, 8);
  get_name(in + 12, old_names, &h->name);
  h->kind = static_cast<char>(in[52]);
  h->created = get64(in + 56);
  h->modified = get64(in + 64);
  h->instruments = get64(in + 72);
  h->types = get16(in + 80);
  h->levels = get16(in + 82);
  h->type_length = get16(in + 84);
  h->id_length = get16(in + 86);
  h->source_length = get16(in + 88);
  get_name(in + 92, old_names, &h->source);
  get_name(in + 132, old_names, &h->os_info);
}

void pf_write_record(const PFRECORD& r, unsigned char out[kPfRecordSize]) {
  std::memset(out, 0, kPfRecordSize);
  put32(out, static_cast<std::uint32_t>(r.type));
  put32(out + 4, static_cast<std::uint32_t>(r.length));
  put32(out + 8, r.checksum);
  put32(out + 12, r.type_checksum);
  put_name(out + 16, r.name);
  // Only instruments carry an identifier and a source; for other record types bytes 56 to 359 stay
  // zero. The identifier field starts at 56, with its length at 58 and its characters at 64.
  if (r.type == kPfInstrument) {
    int length = std::clamp<int>(r.id_length, 0, 256);
    put16(out + 58, static_cast<std::int16_t>(length));
    std::memcpy(out + 64, r.id, static_cast<std::size_t>(length));
    put_name(out + 320, r.source);
  }
  put32(out + 360, static_cast<std::uint32_t>(r.count));
  put16(out + 364, r.level_size);
  put32(out + 368, static_cast<std::uint32_t>(r.quad_length));
  put32(out + 372, static_cast<std::uint32_t>(r.cash_length));
}

void pf_read_record(const unsigned char in[kPfRecordSize], bool old_names, PFRECORD* r) {
  std::memset(r, 0, sizeof *r);
  r->type = static_cast<std::int32_t>(get32(in));
  r->length = static_cast<std::int32_t>(get32(in + 4));
  r->checksum = get32(in + 8);
  r->type_checksum = get32(in + 12);
  get_name(in + 16, old_names, &r->name);
  if (r->type == kPfInstrument) {
    // The identifier field follows the two name forms, moved to offset 56: the older length is at
    // 56 + 4, the newer at 56 + 2. The clamp keeps the copy below within the 256 bytes of id.
    int length = get16(old_names ? in + 60 : in + 58);
    r->id_length = static_cast<std::int16_t>(std::clamp(length, 0, 256));
    std::memcpy(r->id, in + 64, static_cast<std::size_t>(r->id_length));
    get_name(in + 320, old_names, &r->source);
  }
  r->count = static_cast<std::int32_t>(get32(in + 360));
  r->level_size = get16(in + 364);
  r->quad_length = static_cast<std::int32_t>(get32(in + 368));
  r->cash_length = static_cast<std::int32_t>(get32(in + 372));
}

// The terms are the count, the 40-byte names, the centres, the base, the first derivatives, and
// the triangle with n doubles of working space. For n = 2 that is 4 + 80 + 16 + 8 + 16 + 8 * (3 +
// 2) = 164; for n = 0 it is 12. A negative n would become a huge unsigned number, so callers must
// rule it out first.
std::size_t pf_quadratic_size(std::int32_t n) {
  auto m = static_cast<std::size_t>(n);
  return 4 + 40 * m + 8 * m + 8 + 8 * m + 8 * (m * (m + 1) / 2 + m);
}

// Each cash flow takes 3 bytes of currency, 8 of date and 8 of amount, after the 4-byte count: two
// flows take 42 bytes.
std::size_t pf_cashflow_size(std::int32_t n) { return 4 + 19 * static_cast<std::size_t>(n); }

// The number of factor names alone sets n and the size of the part. The writing order below must
// match pf_unpack_quadratic, since nothing in the bytes marks where one array ends and the next
// begins.
std::string pf_pack_quadratic(const PfQuadratic& q) {
  auto n = static_cast<std::int32_t>(q.factors.size());
  std::string out(pf_quadratic_size(n), '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  put32(p, static_cast<std::uint32_t>(n));
  p += 4;
  for (const std::string& f : q.factors) {
    std::memset(p, ' ', 32);
    std::memcpy(p, f.data(), std::min<std::size_t>(f.size(), 32));
    p += 40;  // the name and 8 bytes of working space
  }
  auto doubles = [&](const std::vector<double>& v, std::size_t count) {
    // A vector shorter than count is filled up with zeros and extra values are dropped, so the
    // bytes written always match the size worked out from n. The lambda moves the shared p, which
    // makes the order of the calls below the file order.
    for (std::size_t i = 0; i < count; ++i, p += 8) put64(p, i < v.size() ? v[i] : 0.0);
  };
  auto m = static_cast<std::size_t>(n);
  doubles(q.centres, m);
  put64(p, q.base);
  p += 8;
  doubles(q.first, m);
  doubles(q.second, m * (m + 1) / 2);
  return out;  // the working space after the triangle stays zero
}

// The currencies set the count, and missing dates or amounts become 0. The layout is by column:
// all currencies, then all dates, then all amounts.
std::string pf_pack_cashflows(const PfCashflows& c) {
  auto n = static_cast<std::int32_t>(c.currencies.size());
  std::string out(pf_cashflow_size(n), '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  put32(p, static_cast<std::uint32_t>(n));
  p += 4;
  for (const std::string& cur : c.currencies) {
    std::memset(p, ' ', 3);
    std::memcpy(p, cur.data(), std::min<std::size_t>(cur.size(), 3));
    p += 3;
  }
  for (std::size_t i = 0; i < c.currencies.size(); ++i, p += 8)
    put64(p, i < c.dates.size() ? c.dates[i] : 0.0);
  for (std::size_t i = 0; i < c.currencies.size(); ++i, p += 8)
    put64(p, i < c.amounts.size() ? c.amounts[i] : 0.0);
  return out;
}

// Names come back as the full 32 characters with their padding, so a factor packed as a shorter
// name does not compare equal to the original until its blanks are removed.
bool pf_unpack_quadratic(const unsigned char* p, std::size_t size, PfQuadratic* q) {
  if (size < 4) return false;
  auto n = static_cast<std::int32_t>(get32(p));
  // The range test must come first, as the size formula needs a count that is neither negative nor
  // huge. The exact size match then bounds every read below, so the loops need no checks of their
  // own. On failure q is left unchanged.
  if (n < 0 || n > kMaxPackedCount || pf_quadratic_size(n) != size) return false;
  auto m = static_cast<std::size_t>(n);
  *q = PfQuadratic{};
  p += 4;
  for (std::size_t i = 0; i < m; ++i, p += 40)
    q->factors.emplace_back(reinterpret_cast<const char*>(p), 32);
  auto doubles = [&](std::vector<double>* v, std::size_t count) {
    v->resize(count);
    for (std::size_t i = 0; i < count; ++i, p += 8) (*v)[i] = get64(p);
  };
  doubles(&q->centres, m);
  q->base = get64(p);
  p += 8;
  doubles(&q->first, m);
  // The n doubles of working space after the triangle are counted in the size but not read.
  doubles(&q->second, m * (m + 1) / 2);
  return true;
}

bool pf_unpack_cashflows(const unsigned char* p, std::size_t size, PfCashflows* c) {
  if (size < 4) return false;
  auto n = static_cast<std::int32_t>(get32(p));
  // As for the quadratic part, the count is bounded before the size is worked out, and c is
  // replaced only after both tests pass.
  if (n < 0 || n > kMaxPackedCount || pf_cashflow_size(n) != size) return false;
  auto m = static_cast<std::size_t>(n);
  *c = PfCashflows{};
  p += 4;
  for (std::size_t i = 0; i < m; ++i, p += 3)
    c->currencies.emplace_back(reinterpret_cast<const char*>(p), 3);
  c->dates.resize(m);
  c->amounts.resize(m);
  for (std::size_t i = 0; i < m; ++i, p += 8) c->dates[i] = get64(p);
  for (std::size_t i = 0; i < m; ++i, p += 8) c->amounts[i] = get64(p);
  return true;
}

int pf_check_header(const unsigned char in[kPfHeaderSize], bool old_names,
                    const PfMemberContext& ctx, PFHEADER* h) {
  // The caller's header is filled before any check, so it holds the decoded fields even when the
  // member is refused.
  pf_read_header(in, old_names, h);
  if (h->checksum != get_checksum_v300()) {
    xpmlog(kMsgSet, kMsgHeaderChecksum, ctx.object.c_str(), path_text(ctx.path).c_str());
    return 1;
  }
  // The version is eight characters with no terminating null, so it is compared by length and
  // passed to the message with its length.
  if (std::memcmp(h->version, kPfVersion, 8) != 0) {
    xpmlog(kMsgSet, kMsgVersion, ctx.object.c_str(), 8, h->version);
    return 1;
  }
  std::string found = name_text(h->name);
  if (found != ctx.object) {
    xpmlog(kMsgSet, kMsgObjectName, ctx.object.c_str(), ctx.member.c_str(),
           path_text(ctx.path).c_str(), static_cast<int>(found.size()), found.data());
    return 1;
  }
  return 0;
}

int pf_check_record(const PFRECORD& r, bool data_member, long number, const PfTypeLookup& types,
                    const PfMemberContext& ctx) {
  // The lambda refers to ctx without owning it, which holds because the context source is used
  // only during this call.
  return pf_check_record(r, data_member, number, types, PfContextSource([&ctx] { return ctx; }));
}

int pf_check_record(const PFRECORD& r, bool data_member, long number, const PfTypeLookup& types,
                    const PfContextSource& context) {
  // The layout is checked before the other fields are relied on, and for every record type.
  if (r.checksum != get_id_checksum_v300()) {
    PfMemberContext ctx = context();
    xpmlog(kMsgSet, data_member ? kMsgRecordChecksum : kMsgInfoChecksum, number, ctx.object.c_str(),
           path_text(ctx.path).c_str());
    return 1;
  }
  // Level records name no instrument type, so they pass here. So does a record type that is not
  // known at all; the member readers refuse it themselves.
  if (r.type != kPfInstrument && r.type != kPfType) return 0;
  std::string type = name_text(r.name);
  if (type.empty()) {
    xpmlog(kMsgSet, kMsgTypeName, number, context().object.c_str());
    return 1;
  }
  PfTypeInfo info{};
  // An empty lookup function counts as not finding the type, so it leads to a refusal and not to a
  // failed call.
  if (!types || !types(type, &info)) {
    xpmlog(kMsgSet, kMsgTypeUnknown, static_cast<int>(type.size()), type.data(),
           context().object.c_str());
    return 1;
  }
  // Only an instrument is followed by data of the type's size, so a type record's length is not
  // compared.
  if (r.type == kPfInstrument && r.length != info.size) {
    xpmlog(kMsgSet, kMsgTypeSize, static_cast<int>(type.size()), type.data(), r.length, info.size,
           context().object.c_str());
    return 1;
  }
  // This comparison applies to both record types, so a type whose size still agrees is refused
  // when its checksum differs.
  if (r.type_checksum != info.checksum) {
    xpmlog(kMsgSet, kMsgTypeLayout, static_cast<int>(type.size()), type.data(),
           context().object.c_str());
    return 1;
  }
  return 0;
}

namespace {

// A cursor over a member's bytes that refuses to step past the end.
struct MemberCursor {
  const unsigned char* p;
  std::size_t left;
  const unsigned char* take(std::size_t n) {
    // Comparing with left avoids forming a pointer beyond the buffer. A refused step leaves the
    // cursor where it was, and a step of 0 succeeds, so an empty part is not taken for a truncated
    // one. The pointers lead into the caller's bytes and last only as long as they do.
    if (n > left) return nullptr;
    const unsigned char* at = p;
    p += n;
    left -= n;
    return at;
  }
};

// Returns 1 so that a caller can log and leave in one statement. It also serves for records that
// are malformed and not merely cut short; number 0 stands for the header.
int truncated(const PfMemberContext& ctx, long number) {
  xpmlog(kMsgSet, kMsgTruncated, ctx.object.c_str(), path_text(ctx.path).c_str(), number);
  return 1;
}

}  // namespace

// Each instrument is handed over as soon as its own parts are read, so some may already have been
// delivered when a later record is refused. The caller should treat them as complete only when the
// result is 0.
int pf_read_data_member(const std::string& bytes, bool old_names, const PfMemberContext& ctx,
                        const PfTypeLookup& types, PFHEADER* header,
                        const std::function<int(const PfInstrument&)>& each) {
  MemberCursor at{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
  const unsigned char* head = at.take(kPfHeaderSize);
  if (!head) return truncated(ctx, 0);
  if (pf_check_header(head, old_names, ctx, header)) return 1;
  long number = 0;
  while (at.left > 0) {
    ++number;
    const unsigned char* raw = at.take(kPfRecordSize);
    if (!raw) return truncated(ctx, number);
    // A fresh object for each record keeps one instrument's optional parts from showing up in the
    // next. The callback gets a reference to this local object and must copy whatever it wants to
    // keep.
    PfInstrument inst;
    pf_read_record(raw, old_names, &inst.record);
    const PFRECORD& r = inst.record;
    if (pf_check_record(r, true, number, types, ctx)) return 1;
    // A type record passes pf_check_record but has no place in the data member. The lengths are
    // tested while still signed, because a negative one would turn into a huge size in the casts
    // below.
    if (r.type != kPfInstrument || r.length < 0 || r.quad_length < 0 || r.cash_length < 0)
      return truncated(ctx, number);
    const unsigned char* data = at.take(static_cast<std::size_t>(r.length));
    if (!data) return truncated(ctx, number);
    inst.data.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(r.length));
    // Parts follow in a fixed order: data, quadratic values, cash flows. A length of 0 means the
    // part is absent, while a quadratic part with no factors still takes 12 bytes and sets
    // has_quadratic.
    if (r.quad_length > 0) {
      const unsigned char* q = at.take(static_cast<std::size_t>(r.quad_length));
      if (!q || !pf_unpack_quadratic(q, static_cast<std::size_t>(r.quad_length), &inst.quadratic))
        return truncated(ctx, number);
      inst.has_quadratic = true;
    }
    if (r.cash_length > 0) {
      const unsigned char* c = at.take(static_cast<std::size_t>(r.cash_length));
      if (!c || !pf_unpack_cashflows(c, static_cast<std::size_t>(r.cash_length), &inst.cashflows))
        return truncated(ctx, number);
      inst.has_cashflows = true;
    }
    if (each) {
      int rc = each(inst);
      if (rc) return rc;
    }
  }
  return 0;
}

// Records are collected in file order into info, which is reset first. After a refusal it may hold
// the records read up to that point.
int pf_read_info_member(const std::string& bytes, bool old_names, const PfMemberContext& ctx,
                        const PfTypeLookup& types, PfInfo* info) {
  *info = PfInfo{};
  MemberCursor at{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
  const unsigned char* head = at.take(kPfHeaderSize);
  if (!head) return truncated(ctx, 0);
  if (pf_check_header(head, old_names, ctx, &info->header)) return 1;
  long number = 0;
  // Set by the level-buffer record, which must therefore come before the first level array;
  // buffer_size alone could not tell a missing record from a size of 0.
  bool sized = false;
  while (at.left > 0) {
    ++number;
    const unsigned char* raw = at.take(kPfRecordSize);
    if (!raw) return truncated(ctx, number);
    PFRECORD r;
    pf_read_record(raw, old_names, &r);
    if (pf_check_record(r, false, number, types, ctx)) return 1;
    switch (r.type) {
      case kPfType:
        info->types.push_back(r);
        break;
      case kPfLevelBuffer:
        if (r.length < 0) return truncated(ctx, number);
        info->buffer_size = r.length;
        sized = true;
        break;
      case kPfLevels: {
        // The array must match its count and size and fit the buffer the type 4 record sized.
        std::int64_t size = static_cast<std::int64_t>(r.count) * r.level_size;
        // The product is formed in 64 bits, since a count and size from the file could overflow
        // 32. With 3 levels of 16 bytes, the length must be 48 and the buffer at least 48. A count
        // of 0 with length 0 is accepted and stores an empty array.
        if (!sized || r.count < 0 || r.level_size <= 0 || size != r.length ||
            size > info->buffer_size)
          return truncated(ctx, number);
        const unsigned char* values = at.take(static_cast<std::size_t>(size));
        if (!values) return truncated(ctx, number);
        info->levels.push_back(
            {r, std::string(reinterpret_cast<const char*>(values), static_cast<std::size_t>(size))});
        break;
      }
      // Instrument records end up here too, as they belong only in the data member.
      default:
        return truncated(ctx, number);
    }
  }
  // The header's counts must match what was found, which catches a member cut off exactly between
  // two records. Negative counts are taken as 0 before the unsigned comparison.
  if (static_cast<std::size_t>(std::max<std::int16_t>(info->header.types, 0)) != info->types.size() ||
      static_cast<std::size_t>(std::max<std::int16_t>(info->header.levels, 0)) != info->levels.size())
    return truncated(ctx, number);
  return 0;
}

int pf_check_pair(const PFHEADER& data, const PFHEADER& info, const PfMemberContext& ctx) {
  // The bytes are compared and not the values, so both headers must carry the identical stored
  // time; even a NaN matches its own copy, which == would deny.
  if (std::memcmp(&data.created, &info.created, sizeof data.created) == 0) return 0;
  xpmlog(kMsgSet, kMsgPair, ctx.object.c_str(), path_text(ctx.path).c_str());
  return 1;
}

}  // namespace qor
