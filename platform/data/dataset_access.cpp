// The host's data set access routines (vector 203): opening, describing, binding caller
// storage for reads and writes, reading by position, adding, replacing and removing rows.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include <unistd.h>

#include "host/dataset.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/text.h"
#include "platform/data/dataset_handle.h"
#include "platform/library/fault_hooks.h"
#include "platform/library/librefs.h"

namespace qor {
namespace {

using platform::data::Column;
using platform::data::DataFile;
using platform::data::Header;

// The cast to unsigned char matters: toupper is undefined for a negative char, which a byte above
// 127 can be.
std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A text of at most room bytes, up to the first NUL, trailing blanks dropped.
std::string field(const char* p, std::size_t room) {
  // The scan stops at room, so p need not end in a NUL. "AB  " in a room of 8 gives "AB", and a
  // text of blanks gives an empty string.
  std::size_t n = 0;
  while (n < room && p[n]) ++n;
  while (n > 0 && p[n - 1] == ' ') --n;
  return std::string(p, n);
}

// dest must hold room + 1 bytes, since the NUL goes after the last byte copied. A longer text is
// cut at room, and length then reports the cut size, not the original one.
void copy_counted(char* dest, int room, int* length, const std::string& s) {
  int n = static_cast<int>(std::min<std::size_t>(s.size(), static_cast<std::size_t>(room)));
  std::memcpy(dest, s.data(), static_cast<std::size_t>(n));
  dest[n] = 0;
  if (length) *length = n;
}

// The sizes are compared first, so std::equal stays inside both names. The result is a zero-based
// index, while callers of the access routines count variables from 1; xvfind adds the 1.
int find_column(const Header& h, const std::string& name) {
  for (std::size_t i = 0; i < h.columns.size(); ++i)
    if (h.columns[i].name.size() == name.size() &&
        std::equal(name.begin(), name.end(), h.columns[i].name.begin(), [](char a, char b) {
          return std::toupper(static_cast<unsigned char>(a)) ==
                 std::toupper(static_cast<unsigned char>(b));
        }))
      return static_cast<int>(i);
  return -1;
}

// Member type from an open request: 'D' data, 'V' view, ' ' either (data first).
int member_kind(const std::string& memtype, char* kind) {
  std::string t = upper(memtype);
  if (t.empty()) *kind = ' ';
  else if (t == "DATA" || t == "DATASET") *kind = 'D';
  else if (t == "DATAVIEW" || t == "VIEW") *kind = 'V';
  else return kXoBadMemberType;
  return 0;
}

// member_path returns 1 for an unknown library and another nonzero value for other refusals, which
// are all reported here as a bad name.
int resolve_path(const std::string& libref, const std::string& member, const char* extension,
                 std::string* path) {
  int rc = platform::member_path(libref, member, extension, path);
  if (rc == 1) return kXoNoLibrary;
  if (rc != 0) return kXoBadName;
  return 0;
}

// view_index is the index of the row held in view_row. It starts at -1, so fetch_row has to ask
// the view once to get row 0.
int open_view_handle(XODS* h) {
  if (int rc = platform::data::open_view(h->path, &h->view_header, &h->view_rows)) return rc;
  h->is_view = true;
  h->view_row.assign(static_cast<std::size_t>(h->view_header.row_length), 0);
  h->view_index = -1;
  h->view_done = false;
  return 0;
}

// Opens the file of h in a mode (1 input, 2 output, 8 update).
int open_mode(XODS* h, int mode, char kind, const std::string& label) {
  std::string data_path, view_path;
  // Both paths are resolved before the handle is touched, so a bad libref or member name leaves
  // its mode and open file as they were.
  if (int rc = resolve_path(h->libref, h->member, "qor7bdat", &data_path)) return rc;
  if (int rc = resolve_path(h->libref, h->member, "qor7bvew", &view_path)) return rc;
  h->mode = mode;
  // Dropping the old DataFile closes its descriptor, and deletes its temporary file if output was
  // never committed. xoreopn therefore commits before it comes here.
  h->file.reset();
  h->view_rows.reset();
  h->is_view = false;
  if (mode == 2) {
    if (kind == 'V') return kXoNotSupported;
    h->path = data_path;
    if (int rc = DataFile::create(data_path, &h->file)) return rc;
    // The label is cut to the room the file header has for it; a stored length above kXoLabelMax
    // would make the member unreadable.
    h->file->header().label = label.substr(0, kXoLabelMax);
  } else if (kind == 'V' || (kind == ' ' && ::access(data_path.c_str(), F_OK) != 0 &&
                             ::access(view_path.c_str(), F_OK) == 0)) {
    // Reached for a request that names a view, or for an untyped one when only the view file
    // exists. With neither file present the branch below runs, and DataFile::open reports the
    // missing member.
    if (mode != 1) return kXoNotSupported;
    h->path = view_path;
    if (int rc = open_view_handle(h)) return rc;
  } else {
    h->path = data_path;
    auto m = mode == 8 ? DataFile::Mode::kUpdate : DataFile::Mode::kInput;
    if (int rc = DataFile::open(data_path, m, &h->file)) return rc;
  }
  // An output member has no columns yet, so its row starts empty and grows in xvputd. For other
  // modes the row begins as missing values and blanks until xoget fills it.
  h->row.assign(static_cast<std::size_t>(h->header().row_length), 0);
  platform::data::clear_row(h->header().columns, h->row.data());
  h->next = 0;
  // -1 means that no observation has been read yet; xopnt refuses to note or step back to one in
  // that state.
  h->last = -1;
  h->by_active = h->by_started = false;
  return 0;
}

// A reopen that fails after dropping the old file leaves a handle with neither a file nor view
// rows. The routines that check here refuse it, but xoclose still has to be called to free it.
bool valid(XODS* h) { return h != nullptr && (h->file || h->view_rows); }

// A numeric binding must be exactly 8 bytes because the transfers copy 8 without looking at the
// length. A character binding may differ from its column, since move_text cuts or pads.
int check_binding(const Column& c, int length) {
  if (c.type == kXoNumeric) return length == 8 ? 0 : kXoBadBinding;
  return length >= 1 ? 0 : kXoBadBinding;
}

// Copies a character value into a room of another size, blank padded.
void move_text(unsigned char* to, int to_length, const unsigned char* from, int from_length) {
  // A text longer than its room is cut before the character that would not fit whole.
  int n = character_cut(reinterpret_cast<const char*>(from), from_length, to_length);
  // A value of 3 bytes moved to a room of 5 is followed by 2 blanks. No NUL is written, so exactly
  // to_length bytes are filled.
  std::memcpy(to, from, static_cast<std::size_t>(n));
  if (to_length > n) std::memset(to + n, ' ', static_cast<std::size_t>(to_length - n));
}

// Frees a binding the handle owns.
template <class T>
int release(std::vector<std::unique_ptr<T>>* owned, T* binding) {
  // The binding is matched by address, and erasing its unique_ptr destroys it, so the caller's
  // pointer must not be used afterwards.
  auto it = std::find_if(owned->begin(), owned->end(),
                         [&](const std::unique_ptr<T>& p) { return p.get() == binding; });
  if (it == owned->end()) return kXoBadHandle;
  owned->erase(it);
  return 0;
}

}  // namespace

namespace platform::data {

// The pointer returned leads into a buffer that a later fetch may overwrite, so callers copy the
// row before they fetch again. Null means failure or the end, with the reason in status.
const unsigned char* fetch_row(XODS* h, std::int64_t index, int* status) {
  if (h->file) return h->file->row_at(index, status);
  // A view streams forward; an earlier row is reached by running the view again.
  if (index < h->view_index) {
    // Only the row stream of the reopened view is kept; the columns and row length stay those of
    // the first open.
    Header again;
    if (int rc = open_view(h->path, &again, &h->view_rows)) {
      *status = rc;
      return nullptr;
    }
    // Back before the first row: with row 5 held and row 2 wanted, the view restarts and the loop
    // below asks for rows 0, 1 and 2.
    h->view_index = -1;
    h->view_done = false;
  }
  // When index equals view_index the loop does not run and the held row is returned again. This
  // lets xbynext look at the first row of a group and xybyget then deliver the same one.
  while (h->view_index < index) {
    if (h->view_done) {
      *status = kXoEndOfData;
      return nullptr;
    }
    int rc = h->view_rows->next(h->view_row.data());
    if (rc != 0) {
      // Only the end is remembered, so that next is not called again after it; view_done is
      // cleared when the view is run again.
      if (rc == kXoEndOfData) h->view_done = true;
      *status = rc;
      return nullptr;
    }
    ++h->view_index;
  }
  *status = 0;
  // Callers take null for a failure, so a row of no bytes still needs an address.
  static const unsigned char kEmptyRow = 0;  // the row of a view without columns
  return h->view_row.empty() ? &kEmptyRow : h->view_row.data();
}

}  // namespace platform::data

int xoopen(XODS** handle, const XOOPENREQ* request) {
  // The caller's handle stays null unless everything succeeds, and the unique_ptr frees the partly
  // built handle on each early return.
  if (!handle || !request) return kXoBadHandle;
  *handle = nullptr;
  std::unique_ptr<XODS> h(new (std::nothrow) XODS);
  if (!h) return kXoOutOfMemory;
  std::string libref = upper(field(request->libref, 8));
  h->libref = libref.empty() ? "WORK" : libref;
  // A length of zero or less means that the name ends at a NUL or after 32 bytes. A larger length
  // is capped at 32, and a NUL still ends the name early.
  std::size_t mlen = request->member_length > 0
                         ? std::min<std::size_t>(static_cast<std::size_t>(request->member_length), 32)
                         : 32;
  h->member = upper(field(request->member, mlen));
  if (!platform::is_valid_name(h->member, kXoNameMax)) return kXoBadName;
  char kind = ' ';
  if (int rc = member_kind(field(request->memtype, 8), &kind)) return rc;
  // Only the low byte selects the mode: 0x101 opens for input just as 1 does.
  int mode = static_cast<int>(request->mode & 0xFFu);
  if (mode != 1 && mode != 2 && mode != 8) return kXoBadMode;
  // A counted label is taken byte for byte, trailing blanks included; an uncounted one ends at its
  // NUL and loses them.
  std::string label = request->label_length > 0
                          ? std::string(request->label, static_cast<std::size_t>(std::min(
                                                            request->label_length, kXoLabelMax)))
                          : field(request->label, kXoLabelMax);
  // Row buffers are allocated in here, and running out of memory becomes a return code instead of
  // an exception reaching the caller.
  try {
    if (int rc = open_mode(h.get(), mode, kind, label)) return rc;
  } catch (const std::bad_alloc&) {
    return kXoOutOfMemory;
  }
  *handle = h.release();
  return 0;
}

// The handle is freed even when the commit fails, so a close cannot be repeated. Selections and
// output lists belong to the handle and go with it, and their pointers must not be released later.
int xoclose(XODS* h, int flag) {
  if (!h) return kXoBadHandle;
  int rc = 0;
  if (h->file) {
    // Discarding removes only the temporary file, so an existing member of that name stays as it
    // was. The flag has no effect in the other modes.
    if (h->mode == 2 && flag == 1) h->file->discard();
    else rc = h->file->commit();
  }
  delete h;
  return rc;
}

int xomsg(XODS* h) {
  if (!valid(h)) return kXoBadHandle;
  if (h->mode == 1) return 0;
  const Header& hd = h->header();
  xpmlog(203, 40, h->libref.c_str(), h->member.c_str(), static_cast<long>(hd.observations),
         static_cast<int>(hd.columns.size()));
  return 0;
}

int xoreopn(XODS* h, unsigned mode) {
  if (!valid(h)) return kXoBadHandle;
  int m = static_cast<int>(mode & 0xFFu);
  if (m != 1 && m != 2 && m != 8) return kXoBadMode;
  // Asking for the current mode changes nothing, not even the read position.
  if (m == h->mode) return 0;
  // This has to be a copy: open_mode frees the DataFile whose header holds the label.
  std::string label = h->header().label;
  if (h->file) {
    // New rows reach the member only at commit, so without this a member just written could not be
    // read back through the same handle.
    if (int rc = h->file->commit()) return rc;
  }
  return open_mode(h, m, h->is_view ? 'V' : 'D', label);
}

// The item decides what out must point to: a 64-bit integer for the counts of observations, an int
// for the record id size and number of variables, a double for the datetimes, and a character
// buffer for the label and member type. A view reports -1 observations, since its rows are not
// counted before it runs.
int xoinfo(XODS* h, int item, void* out) {
  if (!valid(h) || !out) return kXoBadHandle;
  const Header& hd = h->header();
  switch (item) {
    case kXoInfoObservations:
    case kXoInfoLogicalObs:
      *static_cast<std::int64_t*>(out) = h->is_view ? -1 : hd.observations;
      return 0;
    case kXoInfoRidSize:
      *static_cast<int*>(out) = kXoRidSize;
      return 0;
    case kXoInfoLabel:
      copy_counted(static_cast<char*>(out), kXoLabelMax, nullptr, hd.label);
      return 0;
    case kXoInfoCreated:
      *static_cast<double*>(out) = hd.created;
      return 0;
    case kXoInfoModified:
      *static_cast<double*>(out) = hd.modified;
      return 0;
    case kXoInfoMemtype: {
      std::string t = hd.memtype;
      // "DATA" is returned as those four letters, four blanks and a NUL, so the caller's buffer
      // needs 9 bytes.
      t.resize(8, ' ');
      std::memcpy(out, t.data(), 8);
      static_cast<char*>(out)[8] = 0;
      return 0;
    }
    case kXoInfoNumVars:
      *static_cast<int*>(out) = static_cast<int>(hd.columns.size());
      return 0;
    default:
      return kXoNotSupported;
  }
}

int xvallvr(XODS* h, int* count) {
  if (!valid(h) || !count) return kXoBadHandle;
  *count = static_cast<int>(h->header().columns.size());
  return 0;
}

int xvfind(XODS* h, const char* name, int length, int* number, int flags) {
  if (!valid(h) || !name || !number) return kXoBadHandle;
  // Without a length one byte more than the longest name is looked at, so a name that is too long
  // finds nothing instead of being cut to one that exists.
  std::string n = field(name, length > 0 ? static_cast<std::size_t>(length) : kXoNameMax + 1);
  int i = find_column(h->header(), n);
  if (i < 0) return kXoNoSuchVariable;
  *number = i + 1;
  return 0;
}

int xvname(XODS* h, int number, XVDESC* d) {
  if (!valid(h) || !d) return kXoBadHandle;
  const Header& hd = h->header();
  if (number < 1 || number > static_cast<int>(hd.columns.size())) return kXoNoSuchVariable;
  // Variables are numbered from 1 here and columns from 0, hence the range check above and the
  // subtraction.
  const Column& c = hd.columns[static_cast<std::size_t>(number - 1)];
  std::memset(d, 0, sizeof *d);
  copy_counted(d->name, kXoNameMax, &d->name_length, c.name);
  d->number = number;
  d->type = c.type;
  d->length = c.length;
  copy_counted(d->label, kXoLabelMax, &d->label_length, c.label);
  copy_counted(d->format, kXoNameMax, &d->format_length, c.format);
  d->format_width = c.format_width;
  d->format_decimals = c.format_decimals;
  copy_counted(d->informat, kXoNameMax, &d->informat_length, c.informat);
  d->informat_width = c.informat_width;
  d->informat_decimals = c.informat_decimals;
  return 0;
}

int xvsele(XODS* h) { return valid(h) ? 0 : kXoBadHandle; }

// The calls go in order: xvgeti makes the selection, xvgetd adds up to count bindings, xvgete
// closes it, xyvget moves values once per row, and xvgett frees it.
int xvgeti(XODS* h, int count, XVSEL** selection) {
  if (!valid(h) || !selection || count < 0) return kXoBadHandle;
  auto s = std::make_unique<XVSEL>();
  s->handle = h;
  s->count = count;
  s->binds.reserve(static_cast<std::size_t>(count));
  *selection = s.get();
  // Moving the unique_ptr does not move the selection itself, so the pointer given to the caller
  // stays valid while the list grows.
  h->selections.push_back(std::move(s));
  return 0;
}

int xvgetd(XVSEL* s, int number, int flags, void* dest, int length) {
  if (!s || !dest) return kXoBadHandle;
  const Header& hd = s->handle->header();
  if (number < 1 || number > static_cast<int>(hd.columns.size())) return kXoNoSuchVariable;
  if (s->ended || static_cast<int>(s->binds.size()) >= s->count) return kXoBadBinding;
  const Column& c = hd.columns[static_cast<std::size_t>(number - 1)];
  if (int rc = check_binding(c, length)) return rc;
  // Only the address of the caller's storage is kept. It must stay alive as long as xyvget may be
  // called, because each call writes to it.
  s->binds.push_back({number - 1, dest, length});
  return 0;
}

int xvgete(XVSEL* s) {
  if (!s) return kXoBadHandle;
  s->ended = true;
  return 0;
}

int xvgett(XVSEL* s) { return s ? release(&s->handle->selections, s) : kXoBadHandle; }

int xyvget(XVSEL* s, int flags) {
  if (!s) return kXoBadHandle;
  XODS* h = s->handle;
  const auto& cols = h->header().columns;
  for (const XVSEL::Bind& b : s->binds) {
    const Column& c = cols[static_cast<std::size_t>(b.column)];
    const unsigned char* from = h->row.data() + c.offset;
    // Columns are packed without padding, so a number after a 3-byte text starts at offset 3.
    // Copying bytes avoids a misaligned read.
    if (c.type == kXoNumeric) std::memcpy(b.dest, from, 8);
    else move_text(static_cast<unsigned char*>(b.dest), b.length, from, c.length);
  }
  return 0;
}

int xoget(XODS* h) {
  if (!valid(h)) return kXoBadHandle;
  if (h->mode == 2) return kXoBadMode;
  int status = 0;
  const unsigned char* r = platform::data::fetch_row(h, h->next, &status);
  if (!r) {
    // Past the end the observation holds missing values, ready for an appended one.
    if (status == kXoEndOfData) platform::data::clear_row(h->header().columns, h->row.data());
    // The position does not move on a failure, so another call at the end reports the end again.
    return status;
  }
  if (!h->row.empty()) std::memcpy(h->row.data(), r, h->row.size());
  // After the first read last is 0 and next is 1; xopnt uses last to note the row just read or go
  // back to it.
  h->last = h->next++;
  return 0;
}

int xvget1f(XODS* h, int number, double* value) {
  if (!valid(h) || !value) return kXoBadHandle;
  const auto& cols = h->header().columns;
  if (number < 1 || number > static_cast<int>(cols.size())) return kXoNoSuchVariable;
  const Column& c = cols[static_cast<std::size_t>(number - 1)];
  if (c.type != kXoNumeric) return kXoBadBinding;
  std::memcpy(value, h->row.data() + c.offset, 8);
  return 0;
}

int xvget1c(XODS* h, int number, char* dest, int length) {
  if (!valid(h) || !dest || length < 1) return kXoBadHandle;
  const auto& cols = h->header().columns;
  if (number < 1 || number > static_cast<int>(cols.size())) return kXoNoSuchVariable;
  const Column& c = cols[static_cast<std::size_t>(number - 1)];
  if (c.type != kXoCharacter) return kXoBadBinding;
  // dest receives exactly length bytes, blank padded and without a NUL.
  move_text(reinterpret_cast<unsigned char*>(dest), length, h->row.data() + c.offset, c.length);
  return 0;
}

int xopnt(XODS* h, int operation, void* arg) {
  if (!valid(h)) return kXoBadHandle;
  if (platform::library::take_fault(platform::library::Fault::Position)) return kXoIoError;
  std::int64_t target = 0;
  switch (operation) {
    case kXoPointRewind:
      target = 0;
      break;
    case kXoPointObs:
      if (!arg) return kXoBadHandle;
      // Observation numbers start at 1 and positions at 0, so observation 1 becomes target 0.
      target = *static_cast<const std::int64_t*>(arg) - 1;
      break;
    case kXoPointRid:
      if (!arg) return kXoBadHandle;
      // A record id is the zero-based position that kXoPointNote stored, copied as bytes so that
      // arg needs no alignment.
      std::memcpy(&target, arg, sizeof target);
      break;
    case kXoPointNote:
      if (!arg || h->last < 0) return kXoBadObservation;
      std::memcpy(arg, &h->last, sizeof h->last);
      return 0;
    case kXoPointBack:
      if (h->last < 0) return kXoBadObservation;
      target = h->last;
      break;
    default:
      return kXoNotSupported;
  }
  // The position just past the last row is allowed: with 10 observations targets 0 to 10 pass, and
  // a read at 10 reports the end. A view's count is unknown, so a target too far ahead shows up
  // only when it is read.
  if (target < 0 || (!h->is_view && target > h->header().observations)) return kXoBadObservation;
  h->next = target;
  return 0;
}

int xvputi(XODS* h, int count, XVPUT** list) {
  if (!valid(h) || !list || count < 0) return kXoBadHandle;
  if (h->mode == 1) return kXoBadMode;
  auto l = std::make_unique<XVPUT>();
  l->handle = h;
  l->count = count;
  *list = l.get();
  h->lists.push_back(std::move(l));
  return 0;
}

int xvnamei(XVDESC* d, const char* name, int name_length, int type, int length) {
  if (!d || !name) return kXoBadHandle;
  std::memset(d, 0, sizeof *d);
  // Up to 64 bytes are examined when no length is given, so an overlong name is refused below
  // rather than silently shortened.
  std::string n = field(name, name_length > 0 ? static_cast<std::size_t>(name_length) : 64);
  if (n.size() > static_cast<std::size_t>(kXoNameMax)) return kXoBadName;
  copy_counted(d->name, kXoNameMax, &d->name_length, n);
  d->type = type;
  d->length = type == kXoNumeric ? 8 : length;
  return 0;
}

int xvputd(XVPUT* l, const XVDESC* d, void* value) {
  if (!l || !d || !value) return kXoBadHandle;
  if (l->ended || static_cast<int>(l->binds.size()) >= l->count) return kXoBadBinding;
  XODS* h = l->handle;
  Header& hd = h->header();
  // The descriptor comes from the caller, so its length is forced into range before it sizes a
  // string.
  std::string name(d->name, static_cast<std::size_t>(std::clamp(d->name_length, 0, kXoNameMax)));
  int length = d->type == kXoNumeric ? 8 : d->length;
  int at = find_column(hd, name);
  // An update cannot change the layout. The name must match an existing column of the same type,
  // but a text length may differ, as xyvput cuts or pads it.
  if (h->mode == 8) {
    if (at < 0) return kXoNoSuchVariable;
    if (hd.columns[static_cast<std::size_t>(at)].type != d->type) return kXoBadBinding;
    l->binds.push_back({at, value, length});
    return 0;
  }
  // Output: a new column, allowed until the first observation is written.
  if (at >= 0) return kXoDuplicateVariable;
  // Rows already appended were laid out with the present columns, and one more would change the
  // length of each row.
  if (h->added > 0) return kXoLayoutFixed;
  if (!platform::is_valid_name(name, kXoNameMax)) return kXoBadName;
  // The lengths are checked before they are used as string sizes below. The limits match those
  // that opening a member enforces, so what is written here can be read again.
  if ((d->type != kXoNumeric && d->type != kXoCharacter) ||
      (d->type == kXoCharacter && (length < 1 || length > platform::data::kMaxCharLength)) ||
      d->label_length < 0 || d->label_length > kXoLabelMax || d->format_length < 0 ||
      d->format_length > kXoNameMax || d->informat_length < 0 ||
      d->informat_length > kXoNameMax)
    return kXoBadAttribute;
  if (hd.columns.size() >= static_cast<std::size_t>(platform::data::kMaxVariables))
    return kXoBadAttribute;
  Column c;
  c.name = name;
  c.type = d->type;
  c.length = length;
  c.label.assign(d->label, static_cast<std::size_t>(d->label_length));
  c.format = upper(std::string(d->format, static_cast<std::size_t>(d->format_length)));
  c.format_width = d->format_width;
  c.format_decimals = d->format_decimals;
  c.informat = upper(std::string(d->informat, static_cast<std::size_t>(d->informat_length)));
  c.informat_width = d->informat_width;
  c.informat_decimals = d->informat_decimals;
  hd.columns.push_back(std::move(c));
  // A new column goes last, so earlier offsets and the values already in the row stay put: a
  // number and then a text of 5 bytes sit at 0 and 8, for a row of 13.
  hd.row_length = platform::data::layout_columns(&hd.columns);
  h->row.resize(static_cast<std::size_t>(hd.row_length));
  // Only the new column is cleared, because the others may already hold values.
  platform::data::clear_row({hd.columns.back()}, h->row.data());
  l->binds.push_back({static_cast<int>(hd.columns.size()) - 1, value, length});
  return 0;
}

int xvpute(XVPUT* l) {
  if (!l) return kXoBadHandle;
  l->ended = true;
  return 0;
}

int xyvput(XVPUT* l, int flags) {
  if (!l) return kXoBadHandle;
  XODS* h = l->handle;
  const auto& cols = h->header().columns;
  // Columns without a binding keep what the row held. After xoget in update mode these are the
  // values just read, so a partial list changes only its own columns.
  for (const XVPUT::Bind& b : l->binds) {
    const Column& c = cols[static_cast<std::size_t>(b.column)];
    unsigned char* to = h->row.data() + c.offset;
    if (c.type == kXoNumeric) std::memcpy(to, b.src, 8);
    else move_text(to, c.length, static_cast<const unsigned char*>(b.src), b.length);
  }
  return (flags & kXyvputAdd) ? xoput(h) : 0;
}

int xvputt(XVPUT* l) { return l ? release(&l->handle->lists, l) : kXoBadHandle; }

int xoput(XODS* h) {
  if (!valid(h) || !h->file) return kXoBadHandle;
  if (h->mode == 1) return kXoBadMode;
  int rc = h->file->append(h->row.data());
  // The first success here fixes the layout; xvputd then refuses new columns.
  if (rc == 0) ++h->added;
  return rc;
}

// The whole current row is written over observation n, counted from 1. To change only some
// variables, read that observation with xoget first, then move the new values in.
int xoupd(XODS* h, std::int64_t n) {
  if (!valid(h) || !h->file) return kXoBadHandle;
  if (h->mode == 1) return kXoBadMode;
  return h->file->replace(n - 1, h->row.data());
}

int xodel(XODS* h, std::int64_t n) {
  if (!valid(h) || !h->file) return kXoBadHandle;
  if (h->mode != 8) return kXoBadMode;
  int rc = h->file->remove(n - 1);
  // Later rows move down by one. With next at 5, deleting observation 3 (index 2) makes it 4, so
  // the same row is still read next; deleting at or after next leaves it alone.
  if (rc == 0 && h->next > n - 1) --h->next;
  return rc;
}

int xofprc(XODS* h, int status, int operation) {
  // The end of the data is a normal outcome and is neither reported nor counted as an error.
  if (status == 0 || status == kXoEndOfData) return 0;
  platform::data::report_status(status);
  if (h)
    xpmlog(203, 43, operation == kXoOpWrite ? "writing" : "reading", h->libref.c_str(),
           h->member.c_str(), static_cast<long>(operation == kXoOpWrite
                                                      ? h->header().observations + 1
                                                      : h->next + 1));
  // A positive status is reported but lets the caller go on; only a negative one returns 1.
  return status < 0 ? 1 : 0;
}

}  // namespace qor
