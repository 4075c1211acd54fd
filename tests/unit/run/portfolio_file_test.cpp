// The portfolio-file format: header and record round trips, the layout checksums, member
// naming and its collisions, packed part sizes and the reader's refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "platform/kernel/log_sink.h"
#include "run/portfolio/portfolio_file.h"

using namespace qor;

namespace {

// Builds the header that the layout, reading and pair tests start from. Value initialization
// leaves the instrument, type and level counts at zero, so a test sets just the ones it needs.
// Both time stamps get the same value, which lets the pair test change created alone. The version
// is exactly eight characters, copied without a terminator.
PFHEADER make_header(const char* object, char kind, double created) {
  PFHEADER h{};
  h.checksum = get_checksum_v300();
  std::memcpy(h.version, kPfVersion, 8);
  pf_set_name(&h.name, object, static_cast<int>(std::strlen(object)));
  h.kind = kind;
  h.created = h.modified = created;
  pf_set_name(&h.source, "POSITIONS", 9);
  pf_set_name(&h.os_info, "linux", 5);
  return h;
}

// The record starts zeroed, so count, quad_length and cash_length say that no packed parts follow
// unless the caller sets them. The caller passes the type's data length and layout checksum, and
// both must agree with what bond_types() gives for that name or the reader refuses the record. The
// identifier may fill all 256 characters, as its length is kept apart from the text.
PFRECORD make_instrument(const char* type, std::int32_t length, std::uint32_t type_checksum,
                         const char* id) {
  PFRECORD r{};
  r.type = kPfInstrument;
  r.length = length;
  r.checksum = get_id_checksum_v300();
  r.type_checksum = type_checksum;
  pf_set_name(&r.name, type, static_cast<int>(std::strlen(type)));
  r.id_length = static_cast<std::int16_t>(std::strlen(id));
  std::memcpy(r.id, id, static_cast<std::size_t>(r.id_length));
  pf_set_name(&r.source, "SRC", 3);
  return r;
}

// The length is passed explicitly because the bytes contain zeros, at which a plain C-string
// conversion would stop.
std::string header_bytes(const PFHEADER& h) {
  unsigned char b[kPfHeaderSize];
  pf_write_header(h, b);
  return std::string(reinterpret_cast<char*>(b), kPfHeaderSize);
}
std::string record_bytes(const PFRECORD& r) {
  unsigned char b[kPfRecordSize];
  pf_write_record(r, b);
  return std::string(reinterpret_cast<char*>(b), kPfRecordSize);
}

// The environment's instrument types as the tests know them.
PfTypeLookup bond_types() {
  // Each entry pairs the length of a type's data with its layout checksum. An unknown name returns
  // false and leaves info untouched, which is how the "unknown type" case below reaches its
  // refusal.
  return [](const std::string& name, PfTypeInfo* info) {
    static const std::map<std::string, PfTypeInfo> types = {{"BOND", {16, 777}},
                                                            {"SWAP", {8, 999}}};
    auto it = types.find(name);
    if (it == types.end()) return false;
    *info = it->second;
    return true;
  };
}

// The object name given here is compared with the one in the member's header, so a call with
// "OTHER" against a BOOK member is refused with message 1746.
PfMemberContext context(const char* object = "BOOK") { return {object, object, "/lib/book"}; }

// A data member of one BOND with a quadratic value and cash flows and one SWAP without.
std::string sample_data_member() {
  // The parts follow one another without separators: header, BOND record, its 16 data bytes,
  // quadratic, cash flows, then the SWAP record and its 8 data bytes. RefusalCases patches bytes
  // at fixed offsets from the first record, so a change of this order or of the first instrument
  // moves what those cases damage.
  std::string out = header_bytes(make_header("BOOK", 'T', 45000.5));
  PfQuadratic q;
  q.factors = {"RATE_USD", "RATE_EUR"};
  q.centres = {0.01, 0.02};
  q.base = 100;
  q.first = {1, 2};
  // Two factors need 2 * 3 / 2 = 3 second-order terms, one for each unordered pair including a
  // factor with itself.
  q.second = {3, 4, 5};
  PfCashflows c;
  c.currencies = {"USD", "EUR", "USD"};
  c.dates = {1, 2, 3};
  c.amounts = {10, 20, 30};
  std::string qp = pf_pack_quadratic(q), cp = pf_pack_cashflows(c);
  PFRECORD bond = make_instrument("BOND", 16, 777, "B-1");
  bond.count = 3;
  // The record carries the sizes of the parts behind it, so the parts are packed before the record
  // is written. Here they are 164 bytes for two factors and 4 + 3 * 19 = 61 bytes for three flows.
  bond.quad_length = static_cast<std::int32_t>(qp.size());
  bond.cash_length = static_cast<std::int32_t>(cp.size());
  out += record_bytes(bond) + std::string(16, '\x11') + qp + cp;
  out += record_bytes(make_instrument("SWAP", 8, 999, "S-1")) + std::string(8, '\x22');
  return out;
}

}  // namespace

TEST(PortfolioFileLayout, ChecksumsAreTheFixedLayoutValues) {
  // The numbers are written out because these checksums are stored in files, and a stored value
  // that differs is refused with 1740 for a header or 1777 for a record. Comparing with another
  // computed value would not notice a changed layout.
  EXPECT_EQ(get_checksum_v300(), 272629u);
  EXPECT_EQ(get_id_checksum_v300(), 1153830u);
}

TEST(PortfolioFileLayout, HeaderBytesAndRoundTrip) {
  PFHEADER h = make_header("BOOK", 'I', 45123.25);
  h.instruments = 5;
  h.types = 2;
  h.levels = 3;
  h.type_length = 4;
  h.id_length = 12;
  h.source_length = 3;
  unsigned char b[kPfHeaderSize];
  pf_write_header(h, b);
  // The checksum is stored low byte first: 272629 is 0x0428F5, so the bytes are F5, 28 and 04.
  EXPECT_EQ(b[0] | (b[1] << 8) | (b[2] << 16), 272629);
  EXPECT_EQ(std::memcmp(b + 4, "JW 3.0  ", 8), 0);
  EXPECT_EQ(b[12], 32);  // capacity
  EXPECT_EQ(b[14], 4);   // length
  EXPECT_EQ(b[16] | b[17] | b[18] | b[19], 0) << "no address word is written";
  EXPECT_EQ(std::memcmp(b + 20, "BOOK", 4), 0);
  EXPECT_EQ(b[52], 'I');
  EXPECT_EQ(b[80], 2);
  EXPECT_EQ(b[86], 12);
  PFHEADER back;
  pf_read_header(b, false, &back);
  EXPECT_EQ(back.created, 45123.25);
  EXPECT_EQ(back.modified, 45123.25);
  EXPECT_EQ(back.instruments, 5);
  EXPECT_EQ(back.levels, 3);
  EXPECT_EQ(std::string(back.source.text, back.source.length), "POSITIONS");
  EXPECT_EQ(std::string(back.os_info.text, back.os_info.length), "linux");
}

TEST(PortfolioFileLayout, RecordBytesAndRoundTrip) {
  // The longest identifier makes both bytes of its length count: 256 is stored as 0 and 1. Its
  // text then fills bytes 64 to 319, right up to the source name that follows.
  std::string id(256, 'x');
  PFRECORD r = make_instrument("BOND", 16, 777, id.c_str());
  r.count = 7;
  r.quad_length = 100;
  r.cash_length = 137;
  unsigned char b[kPfRecordSize];
  pf_write_record(r, b);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[4], 16);
  EXPECT_EQ(b[56] | b[57], 0) << "identifier capacity word";
  EXPECT_EQ(b[58] | (b[59] << 8), 256);
  EXPECT_EQ(b[64], 'x');
  EXPECT_EQ(b[319], 'x');
  EXPECT_EQ(b[360], 7);
  EXPECT_EQ(b[368], 100);
  EXPECT_EQ(b[372], 137);
  for (int i = 376; i < kPfRecordSize; ++i) ASSERT_EQ(b[i], 0) << "reserved byte " << i;
  PFRECORD back;
  pf_read_record(b, false, &back);
  EXPECT_EQ(back.id_length, 256);
  EXPECT_EQ(back.type_checksum, 777u);
  EXPECT_EQ(std::string(back.name.text, back.name.length), "BOND");
  EXPECT_EQ(std::string(back.source.text, back.source.length), "SRC");
  EXPECT_EQ(back.cash_length, 137);
}

// Files of the older environment version hold address, length, capacity in that order.
TEST(PortfolioFileLayout, OldNameRecordFormReadsNames) {
  unsigned char h[kPfHeaderSize];
  pf_write_header(make_header("BOOK", 'T', 1), h);
  unsigned char* name = h + 12;
  // The writer has put capacity and length in the first four bytes of the name record. The older
  // form has the address there, so length 4 and capacity 32 move to the last four and the first
  // four are overwritten.
  name[4] = 4, name[5] = 0, name[6] = 32, name[7] = 0;
  name[0] = name[1] = 0xAB, name[2] = name[3] = 0xCD;  // a stale address word
  PFHEADER back;
  pf_read_header(h, true, &back);
  EXPECT_EQ(std::string(back.name.text, back.name.length), "BOOK");

  unsigned char r[kPfRecordSize];
  pf_write_record(make_instrument("SWAP", 8, 999, "ID-7"), r);
  r[16 + 4] = 4, r[16 + 6] = 32, r[16 + 0] = 0xFF;
  // Byte 56 + 2 held the identifier's length in the newer form. With 0x7F there, a reader that
  // took the wrong order would get 127 instead of 4.
  r[56 + 4] = 4, r[56 + 5] = 0, r[56 + 2] = 0x7F;
  PFRECORD rec;
  pf_read_record(r, true, &rec);
  EXPECT_EQ(std::string(rec.name.text, rec.name.length), "SWAP");
  EXPECT_EQ(std::string(rec.id, rec.id_length), "ID-7");
}

TEST(PortfolioFilePacking, SizesAndRoundTrips) {
  // With no factors the fixed part of 12 bytes remains. One factor gives 84 bytes and three give
  // 252, since the second-order terms grow as n(n+1)/2 while the other terms grow with n.
  EXPECT_EQ(pf_quadratic_size(0), 12u);
  EXPECT_EQ(pf_quadratic_size(1), 4u + 40 + 8 + 8 + 8 + 8 * 2);
  EXPECT_EQ(pf_quadratic_size(3), 4u + 120 + 24 + 8 + 24 + 8 * (6 + 3));
  EXPECT_EQ(pf_cashflow_size(0), 4u);
  // A flow takes 19 bytes, three for its currency and 16 for its date and amount, so five flows
  // need 4 + 95 = 99.
  EXPECT_EQ(pf_cashflow_size(5), 4u + 15 + 80);

  PfQuadratic q;
  q.factors = {"F1", "F2", "F3"};
  q.centres = {1, 2, 3};
  q.base = -7.5;
  q.first = {4, 5, 6};
  q.second = {1, 2, 3, 4, 5, 6};
  std::string qp = pf_pack_quadratic(q);
  ASSERT_EQ(qp.size(), pf_quadratic_size(3));
  PfQuadratic qb;
  ASSERT_TRUE(pf_unpack_quadratic(reinterpret_cast<const unsigned char*>(qp.data()), qp.size(), &qb));
  // Factor names come back padded with blanks to 32 characters, so they do not compare equal to
  // the short names that were packed.
  EXPECT_EQ(qb.factors[1], "F2" + std::string(30, ' '));
  EXPECT_EQ(qb.base, -7.5);
  EXPECT_EQ(qb.second, q.second);
  // The length must cover the whole packed part: 251 of the 252 bytes is refused.
  EXPECT_FALSE(pf_unpack_quadratic(reinterpret_cast<const unsigned char*>(qp.data()),
                                   qp.size() - 1, &qb));

  PfCashflows c;
  c.currencies = {"USD", "CHF"};
  c.dates = {10, 20};
  c.amounts = {-1, 1};
  std::string cp = pf_pack_cashflows(c);
  ASSERT_EQ(cp.size(), pf_cashflow_size(2));
  // The currencies of all flows stand together after the first four bytes, without separators,
  // ahead of the dates and amounts.
  EXPECT_EQ(cp.substr(4, 6), "USDCHF");
  PfCashflows cb;
  ASSERT_TRUE(pf_unpack_cashflows(reinterpret_cast<const unsigned char*>(cp.data()), cp.size(), &cb));
  EXPECT_EQ(cb.amounts, c.amounts);
  EXPECT_EQ(cb.dates, c.dates);
}

TEST(PortfolioFileReading, DataMemberReadsBack) {
  std::string bytes = sample_data_member();
  PFHEADER h;
  std::vector<PfInstrument> seen;
  ASSERT_EQ(pf_read_data_member(bytes, false, context(), bond_types(), &h,
                                [&](const PfInstrument& i) {
                                  seen.push_back(i);
                                  return 0;
                                }),
            0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(std::string(seen[0].record.id, seen[0].record.id_length), "B-1");
  EXPECT_TRUE(seen[0].has_quadratic);
  EXPECT_TRUE(seen[0].has_cashflows);
  EXPECT_EQ(seen[0].quadratic.factors.size(), 2u);
  EXPECT_EQ(seen[0].cashflows.amounts[2], 30);
  EXPECT_EQ(seen[0].data, std::string(16, '\x11'));
  // The SWAP record has zero part lengths, so its eight data bytes are followed directly by the
  // end of the member.
  EXPECT_FALSE(seen[1].has_quadratic);
  EXPECT_EQ(seen[1].data, std::string(8, '\x22'));
}

// Each case damages a valid data member one way; every one is refused.
TEST(PortfolioFileReading, RefusalCases) {
  // Each case works on its own copy of these bytes, so one case's damage does not reach the next.
  const std::string good = sample_data_member();
  // Within a record the offsets used below are 4 for the data length, 8 for the record checksum,
  // 12 for the type checksum, 18 for the name length, 24 for the name text and 368 for the
  // quadratic's length. Raising that last one turns 164 into 165, a size that no number of factors
  // gives.
  const std::size_t rec = kPfHeaderSize;  // the first instrument record
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* object;
    int message;
  };
  const Case cases[] = {
      {"header checksum", [](std::string& b) { b[0] ^= 1; }, "BOOK", 1740},
      {"version", [](std::string& b) { b[8] = '9'; }, "BOOK", 1742},
      {"object name", [](std::string&) {}, "OTHER", 1746},
      {"record checksum", [&](std::string& b) { b[rec + 8] ^= 1; }, "BOOK", 1777},
      {"empty type name", [&](std::string& b) { b[rec + 18] = 0; }, "BOOK", 1702},
      {"unknown type", [&](std::string& b) { b[rec + 24] = 'X'; }, "BOOK", 1703},
      {"type data length", [&](std::string& b) { b[rec + 4] = 17; }, "BOOK", 1704},
      {"type layout", [&](std::string& b) { b[rec + 12] ^= 1; }, "BOOK", 1705},
      {"cut in a record", [](std::string& b) { b.resize(kPfHeaderSize + 100); }, "BOOK", 1783},
      {"cut in the data", [](std::string& b) { b.resize(b.size() - 1); }, "BOOK", 1783},
      {"cut in the header", [](std::string& b) { b.resize(50); }, "BOOK", 1783},
      {"packed length", [&](std::string& b) { b[rec + 368] += 1; }, "BOOK", 1783},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    c.damage(bytes);
    PFHEADER h;
    // Events accumulate, so they are cleared before each read. The check for exactly one event
    // then shows that a refusal is reported once, with no follow-up message.
    platform::clear_message_events();
    EXPECT_EQ(pf_read_data_member(bytes, false, context(c.object), bond_types(), &h, nullptr), 1)
        << c.what;
    auto events = platform::message_events();
    ASSERT_EQ(events.size(), 1u) << c.what;
    EXPECT_EQ(events[0].number, c.message) << c.what;
  }
}

TEST(PortfolioFileReading, InfoMemberAndPairCheck) {
  PFHEADER ih = make_header("BOOK", 'I', 45000.5);
  ih.types = 1;
  ih.levels = 1;
  PFRECORD type{};
  type.type = kPfType;
  type.checksum = get_id_checksum_v300();
  type.type_checksum = 777;
  pf_set_name(&type.name, "BOND", 4);
  PFRECORD buffer{};
  buffer.type = kPfLevelBuffer;
  buffer.checksum = get_id_checksum_v300();
  buffer.length = 6;
  PFRECORD levels{};
  levels.type = kPfLevels;
  levels.checksum = get_id_checksum_v300();
  levels.length = 6;
  // Two levels of three characters make the six bytes of "EURUSD", and the record's length and the
  // level buffer's length both state that total.
  levels.count = 2;
  levels.level_size = 3;
  pf_set_name(&levels.name, "CURRENCY", 8);
  std::string bytes = header_bytes(ih) + record_bytes(type) + record_bytes(buffer) +
                      record_bytes(levels) + "EURUSD";
  PfInfo info;
  ASSERT_EQ(pf_read_info_member(bytes, false, context(), bond_types(), &info), 0);
  ASSERT_EQ(info.levels.size(), 1u);
  EXPECT_EQ(info.levels[0].values, "EURUSD");
  EXPECT_EQ(info.buffer_size, 6);

  // This leaves four of the six level bytes, so the records are whole but the values they announce
  // are not.
  std::string cut = bytes.substr(0, bytes.size() - 2);
  EXPECT_EQ(pf_read_info_member(cut, false, context(), bond_types(), &info), 1);
  std::string bad = bytes;
  bad[kPfHeaderSize + 8] ^= 4;
  EXPECT_EQ(pf_read_info_member(bad, false, context(), bond_types(), &info), 1);

  PFHEADER dh = make_header("BOOK", 'T', 45000.5);
  EXPECT_EQ(pf_check_pair(dh, ih, context()), 0);
  // The two members belong together by their creation time. Moving it by a quarter of a day in one
  // of them is enough to break the pair, although the modified times still agree.
  dh.created = 45000.75;
  EXPECT_EQ(pf_check_pair(dh, ih, context()), 1);
}
