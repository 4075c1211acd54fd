// Saved form of named lists. Layout: "QSL1", label (u16 length + bytes), then the list:
// attributes (u32), item count (u32), and per item its type byte, its name (u32 length +
// bytes) and its value: character u32 length + bytes; number the 8 bytes of the double;
// integer i64; short i16; sublist a presence byte followed by the nested list.
#include "platform/lists/list_codec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/missing.h"
#include "platform/lists/list_store.h"

namespace qor::platform::lists {
namespace {

// decode_list refuses bytes that do not begin with this tag. The array has four characters and no
// NUL, so sizeof gives exactly the bytes to write, compare and skip.
constexpr char kMagic[4] = {'Q', 'S', 'L', '1'};
// encode counts the lists on its path and decode counts its depth from 0, so both accept 256
// levels and refuse the 257th. They must change together, or a list could be saved that cannot be
// loaded.
constexpr int kMaxDepth = 256;

// Shifting puts the low byte first whatever the machine's own order: 300 in two bytes goes out as
// 2C 01.
void put_uint(std::string* out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void put_text(std::string* out, const std::string& s) {
  put_uint(out, s.size(), 4);
  out->append(s);
}

bool encode(const SLIST* list, std::string* out, std::vector<const SLIST*>& path) {
  if (path.size() >= kMaxDepth) return false;
  if (std::find(path.begin(), path.end(), list) != path.end()) return false;
  path.push_back(list);
  put_uint(out, static_cast<std::uint32_t>(list->attributes), 4);
  put_uint(out, list->items.size(), 4);
  for (const SlItem& it : list->items) {
    out->push_back(it.type);
    put_text(out, it.name);
    switch (it.type) {
      case kSlChar: put_text(out, it.text); break;
      case kSlNumber: put_uint(out, double_bits(it.number), 8); break;
      case kSlInteger: put_uint(out, static_cast<std::uint64_t>(it.integer), 8); break;
      case kSlShort: put_uint(out, static_cast<std::uint16_t>(it.integer), 2); break;
      case kSlList: {
        // An id of 0 or one no longer registered gets presence byte 0, and loads as an item whose
        // sublist is 0.
        const SLIST* sub = it.sublist ? slistp(nullptr, it.sublist) : nullptr;
        out->push_back(sub ? 1 : 0);
        if (sub && !encode(sub, out, path)) return false;
        break;
      }
      default: return false;
    }
  }
  // path holds just the lists between the root and this one, so a list used twice side by side is
  // no cycle: it is written twice and loads as two lists.
  path.pop_back();
  return true;
}

// A cursor over the input. pos never passes in.size(), so the subtractions in the length checks
// cannot wrap, and ok stays false after the first short read, which lets callers test it after
// several reads.
struct Reader {
  const std::string& in;
  std::size_t pos = 0;
  bool ok = true;

  std::uint64_t uint(int bytes) {
    if (in.size() - pos < static_cast<std::size_t>(bytes)) {
      ok = false;
      return 0;
    }
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
      v |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[pos + i])) << (8 * i);
    pos += static_cast<std::size_t>(bytes);
    return v;
  }
  std::string text(int length_bytes) {
    std::uint64_t n = uint(length_bytes);
    if (!ok || in.size() - pos < n) {
      ok = false;
      return {};
    }
    std::string s = in.substr(pos, n);
    pos += n;
    return s;
  }
};

bool decode(Reader& r, SLIST* target, int depth, std::vector<int>& made) {
  if (depth >= kMaxDepth) return false;
  target->attributes = static_cast<int>(r.uint(4));
  // The count is just a loop bound and reserves no memory, so a huge count in a short input ends
  // at the first failed read.
  std::uint64_t count = r.uint(4);
  for (std::uint64_t k = 0; r.ok && k < count; ++k) {
    SlItem it;
    it.type = static_cast<char>(r.uint(1));
    it.name = r.text(4);
    switch (it.type) {
      case kSlChar: it.text = r.text(4); break;
      case kSlNumber: it.number = bits_double(r.uint(8)); break;
      case kSlInteger: it.integer = static_cast<long>(static_cast<std::int64_t>(r.uint(8))); break;
      // The cast restores the sign: -2 is saved as FE FF, read as 65534 and becomes -2 again.
      case kSlShort: it.integer = static_cast<std::int16_t>(r.uint(2)); break;
      case kSlList:
        if (r.uint(1)) {
          SLIST* sub = nullptr;
          it.sublist = slnewl(target->pool, 0, &sub);
          if (!it.sublist) return false;
          // Noted before the nested decode, so that decode_list can free this list if anything
          // below it fails.
          made.push_back(it.sublist);
          if (!decode(r, sub, depth + 1, made)) return false;
        }
        break;
      default: return false;
    }
    if (!r.ok) return false;
    target->items.push_back(std::move(it));
  }
  return r.ok;
}

}  // namespace

bool encode_list(const SLIST* list, const std::string& label, std::string* out) {
  if (!list || label.size() > 0xFFFF) return false;
  out->assign(kMagic, sizeof kMagic);
  put_uint(out, label.size(), 2);
  out->append(label);
  std::vector<const SLIST*> path;
  return encode(list, out, path);
}

bool decode_list(const std::string& bytes, SLIST* target, std::string* label) {
  if (!target) return false;
  target->items.clear();
  if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
    return false;
  Reader r{bytes, sizeof kMagic};
  std::string lab = r.text(2);
  std::vector<int> made;
  // Bytes left over after the outermost list also make the input malformed.
  if (!r.ok || !decode(r, target, 0, made) || r.pos != bytes.size()) {
    target->items.clear();
    // Option 0 is enough, because made holds the id of each nested list.
    for (int id : made) slfree(nullptr, id, 0);
    return false;
  }
  if (label) *label = lab;
  return true;
}

}  // namespace qor::platform::lists
