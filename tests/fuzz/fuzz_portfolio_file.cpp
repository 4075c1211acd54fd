// Fuzz driver for the portfolio-file reader: for a bounded time, cuts and mutates valid data
// and information members and reads them; every outcome must be a clean result, never a
// crash. Usage: fuzz_portfolio_file [seconds] [seed]
#include <cstring>

#include "run/portfolio/portfolio_file.h"
#include "tests/fuzz/fuzz_util.h"

using namespace qor;

namespace {

// The checksum and version come from the portfolio code itself, so an unmutated header matches
// them. The name BOOK is the one main puts in its context.
std::string header(char kind, std::int16_t types, std::int16_t levels) {
  PFHEADER h{};
  h.checksum = get_checksum_v300();
  std::memcpy(h.version, kPfVersion, 8);
  pf_set_name(&h.name, "BOOK", 4);
  h.kind = kind;
  h.types = types;
  h.levels = levels;
  unsigned char b[kPfHeaderSize];
  pf_write_header(h, b);
  return std::string(reinterpret_cast<char*>(b), kPfHeaderSize);
}

// Takes the record by value, so filling in the checksum leaves the caller's copy unchanged.
std::string record(PFRECORD r) {
  r.checksum = get_id_checksum_v300();
  unsigned char b[kPfRecordSize];
  pf_write_record(r, b);
  return std::string(reinterpret_cast<char*>(b), kPfRecordSize);
}

// Builds one data member and one information member whose lengths and counts agree with the bytes
// that follow, so that a mutation starts from a consistent file.
std::vector<std::string> corpus() {
  PfQuadratic q;
  q.factors = {"A", "B"};
  q.centres = {1, 2};
  q.first = {1, 2};
  q.second = {1, 2, 3};
  PfCashflows c;
  c.currencies = {"USD"};
  c.dates = {1};
  c.amounts = {2};
  std::string qp = pf_pack_quadratic(q), cp = pf_pack_cashflows(c);
  PFRECORD inst{};
  inst.type = kPfInstrument;
  // Must equal the 16 bytes of 'd' appended below and the size the type lookup in main gives for
  // BOND; 777 must agree in the same way.
  inst.length = 16;
  inst.type_checksum = 777;
  pf_set_name(&inst.name, "BOND", 4);
  inst.id_length = 3;
  std::memcpy(inst.id, "B-1", 3);
  inst.count = 1;
  // The packed parts follow the instrument data in this order, quadratic first and then cashflows,
  // with their sizes recorded here.
  inst.quad_length = static_cast<std::int32_t>(qp.size());
  inst.cash_length = static_cast<std::int32_t>(cp.size());
  std::string data = header('T', 0, 0) + record(inst) + std::string(16, 'd') + qp + cp;
  PFRECORD type{};
  type.type = kPfType;
  type.type_checksum = 777;
  pf_set_name(&type.name, "BOND", 4);
  PFRECORD buffer{};
  buffer.type = kPfLevelBuffer;
  buffer.length = 6;
  PFRECORD levels{};
  levels.type = kPfLevels;
  levels.length = 6;
  // Two levels of three bytes make the six of "EURUSD", the length given in both records.
  levels.count = 2;
  levels.level_size = 3;
  std::string info = header('I', 1, 1) + record(type) + record(buffer) + record(levels) + "EURUSD";
  return {data, info};
}

}  // namespace

int main(int argc, char** argv) {
  fuzz::Budget budget = fuzz::start("fuzz_portfolio_file", argc, argv);
  std::mt19937 rng(budget.seed);
  std::vector<std::string> c = corpus();
  // Knows only BOND, so a mutated type name takes the unknown type path.
  PfTypeLookup types = [](const std::string& name, PfTypeInfo* info) {
    if (name != "BOND") return false;
    *info = {16, 777};
    return true;
  };
  PfMemberContext ctx{"BOOK", "BOOK", "fuzz"};
  long runs = 0, read = 0;
  while (budget.left()) {
    std::string bytes = c[rng() % c.size()];
    if (rng() % 4 == 0) bytes.resize(rng() % (bytes.size() + 1));  // cut at a random point
    if (rng() % 8) bytes = fuzz::mutate(bytes, rng, c);
    ++runs;
    PFHEADER h;
    long instruments = 0;
    // Returns 0 for each instrument; reading the data size touches what the reader handed over.
    int rc = pf_read_data_member(bytes, false, ctx, types, &h, [&](const PfInstrument& i) {
      instruments += static_cast<long>(i.data.size() > 0);
      return 0;
    });
    PfInfo info;
    // The same bytes go to both readers, so each also meets members of the other kind.
    int rc2 = pf_read_info_member(bytes, rng() % 2 == 0, ctx, types, &info);
    // Counts a member once even if both readers accept it, so read cannot exceed runs.
    if (rc == 0 || rc2 == 0) ++read;
  }
  std::printf("fuzz_portfolio_file: %ld members, %ld read\n", runs, read);
  return 0;
}
