// The stored form of a portfolio file ("JW 3.0"): its member names, the 172-byte header and
// the 428-byte instrument record, written and read field by field in little-endian order, the
// packed quadratic values and cash flows, the layout checksums and the checks a reader makes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "records/portfolio_record.h"

namespace qor {

inline constexpr char kPfVersion[] = "JW 3.0  ";
// The environment version whose files hold the older name-record form.
inline constexpr char kPfOldNameVersion[] = "V612    ";

// Record types of the members after the header.
enum : std::int32_t {
  kPfInstrument = 1,
  kPfType = 2,
  kPfLevels = 3,
  kPfLevelBuffer = 4,
};

// A name record in memory: the significant characters only (the file's address word is
// never kept).
struct PfName {
  std::int16_t length;
  char text[32];
};
// Whether two names have the same significant characters.
inline bool pf_same_name(const PfName& a, const PfName& b) {
  return a.length == b.length && a.length >= 0 &&
         std::memcmp(a.text, b.text, static_cast<std::size_t>(a.length)) == 0;
}

// The header of both members.
struct PFHEADER {
  std::uint32_t checksum;
  char version[8];
  PfName name;        // the portfolio-file object's name
  char kind;          // 'T' data member, 'I' information member
  double created;
  double modified;
  double instruments;
  std::int16_t types;
  std::int16_t levels;
  std::int16_t type_length;    // largest InstType value
  std::int16_t id_length;      // largest InstID value
  std::int16_t source_length;  // largest InstSource value
  PfName source;               // the portfolio source read
  PfName os_info;
};

// One record after the header (an instrument, an instrument type, a level array's head or the
// level-buffer size).
struct PFRECORD {
  std::int32_t type;
  std::int32_t length;
  std::uint32_t checksum;
  std::uint32_t type_checksum;
  PfName name;
  std::int16_t id_length;  // 0 to 256
  char id[256];
  PfName source;
  std::int32_t count;
  std::int16_t level_size;
  std::int32_t quad_length;
  std::int32_t cash_length;
};

// The layout checksums every header and every record carry (272629 and 1153830).
std::uint32_t get_checksum_v300();
std::uint32_t get_id_checksum_v300();

// Sets a name record from text (cut at 32 characters, trailing blanks removed).
void pf_set_name(PfName* name, const char* text, int length);

// Writes a header or record into out, every unused byte zero and the address words 0.
void pf_write_header(const PFHEADER& header, unsigned char out[kPfHeaderSize]);
void pf_write_record(const PFRECORD& record, unsigned char out[kPfRecordSize]);
// Reads a header or record; old_names reads the older name-record form. Lengths outside their
// fields are cut to the field (the checks below refuse what matters).
void pf_read_header(const unsigned char in[kPfHeaderSize], bool old_names, PFHEADER* header);
void pf_read_record(const unsigned char in[kPfRecordSize], bool old_names, PFRECORD* record);

// Packed part sizes for n factors or n cash flows.
std::size_t pf_quadratic_size(std::int32_t n);
std::size_t pf_cashflow_size(std::int32_t n);

// A quadratic value in memory: n factor names, centres, base value, first derivatives and the
// lower triangle of second derivatives row by row.
struct PfQuadratic {
  std::vector<std::string> factors;
  std::vector<double> centres;
  double base = 0;
  std::vector<double> first;
  std::vector<double> second;
};
struct PfCashflows {
  std::vector<std::string> currencies;  // 3 characters each
  std::vector<double> dates;
  std::vector<double> amounts;
};
std::string pf_pack_quadratic(const PfQuadratic& q);
std::string pf_pack_cashflows(const PfCashflows& c);
// Unpack a part of exactly size bytes; false when the bytes are not a packed part.
bool pf_unpack_quadratic(const unsigned char* bytes, std::size_t size, PfQuadratic* q);
bool pf_unpack_cashflows(const unsigned char* bytes, std::size_t size, PfCashflows* c);

// What a reader knows of the object whose member it reads.
struct PfMemberContext {
  std::string object;  // the object's name
  std::string member;  // the member's name
  std::string path;    // the member's file
};

// Checks a member's header bytes: checksum (598/1740), version (598/1742) and object name
// (598/1746). 0, or 1 after the message.
[[nodiscard]] int pf_check_header(const unsigned char in[kPfHeaderSize], bool old_names,
                    const PfMemberContext& ctx, PFHEADER* header);

// An instrument type as the environment has it now, found by name.
struct PfTypeInfo {
  std::int32_t size;
  std::uint32_t checksum;
};
using PfTypeLookup = std::function<bool(const std::string& name, PfTypeInfo* info)>;

// Checks one record: its layout checksum (598/1777 with the instrument number in the data
// member, 598/1778 with the record number in the information member) and, for type 1 and 2
// records, its instrument type (598/1702 to 1705). 0, or 1 after the message.
[[nodiscard]] int pf_check_record(const PFRECORD& record, bool data_member, long number,
                    const PfTypeLookup& types, const PfMemberContext& ctx);
// The same check with the member context made only when a message needs it: a reader that
// checks every record of a large member does not work out the member's file each time.
using PfContextSource = std::function<PfMemberContext()>;
[[nodiscard]] int pf_check_record(const PFRECORD& record, bool data_member, long number,
                    const PfTypeLookup& types, const PfContextSource& context);

// One instrument of a data member as read.
struct PfInstrument {
  PFRECORD record;
  std::string data;  // record.length bytes of instrument data
  PfQuadratic quadratic;
  PfCashflows cashflows;
  bool has_quadratic = false;
  bool has_cashflows = false;
};

// Reads a whole data member from its bytes, calling each for every instrument in order (a
// nonzero result from each stops the reading with that result). A refused or truncated
// member gives its message and 1.
[[nodiscard]] int pf_read_data_member(const std::string& bytes, bool old_names, const PfMemberContext& ctx,
                        const PfTypeLookup& types, PFHEADER* header,
                        const std::function<int(const PfInstrument&)>& each);

// One variable's level array of an information member.
struct PfLevels {
  PFRECORD record;
  std::string values;  // count x size bytes
};
struct PfInfo {
  PFHEADER header;
  std::vector<PFRECORD> types;
  std::int32_t buffer_size = 0;
  std::vector<PfLevels> levels;
};
// Reads a whole information member; 0, or 1 after the message.
[[nodiscard]] int pf_read_info_member(const std::string& bytes, bool old_names, const PfMemberContext& ctx,
                        const PfTypeLookup& types, PfInfo* info);

// Whether the two members belong together: their headers' creation times agree (598/1779
// otherwise). 0, or 1 after the message.
[[nodiscard]] int pf_check_pair(const PFHEADER& data, const PFHEADER& info, const PfMemberContext& ctx);

}  // namespace qor
