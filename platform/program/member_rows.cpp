// Reading and writing whole members for the rewriting procedures.
#include "platform/program/member_rows.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "host/log.h"
#include "platform/data/dataset_handle.h"

namespace qor::platform {
namespace {

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Copies at most room bytes and writes the closing NUL at dest[n], so dest must have room + 1
// bytes. With room 8, "ABCDEFGHIJ" is cut to "ABCDEFGH", the NUL goes to dest[8] and *length is 8.
void copy_counted(char* dest, int room, int* length, const std::string& s) {
  int n = static_cast<int>(std::min<std::size_t>(s.size(), static_cast<std::size_t>(room)));
  std::memcpy(dest, s.data(), static_cast<std::size_t>(n));
  dest[n] = 0;
  *length = n;
}

}  // namespace

// The fields follow two conventions: libref is blank-padded, while member is zero-filled and
// carries its length. A libref past 8 bytes or a member name past 32 is cut without a message, and
// case is left as the caller gave it.
XOOPENREQ open_request(const std::string& libref, const std::string& member,
                       const char* memtype, unsigned mode) {
  XOOPENREQ req;
  std::memset(&req, 0, sizeof req);
  std::memset(req.libref, ' ', sizeof req.libref);
  std::memcpy(req.libref, libref.data(), std::min<std::size_t>(libref.size(), 8));
  std::memcpy(req.member, member.data(), std::min<std::size_t>(member.size(), 32));
  req.member_length = static_cast<int>(std::min<std::size_t>(member.size(), 32));
  // Eight bytes are read whatever the text, so memtype must be padded with blanks to that length.
  std::memcpy(req.memtype, memtype, 8);
  req.mode = mode;
  return req;
}

int column_index(const MemberRows& d, const std::string& name) {
  // When two names differ only in case, the first column wins.
  for (std::size_t i = 0; i < d.columns.size(); ++i)
    if (upper(d.columns[i].name) == upper(name)) return static_cast<int>(i);
  return -1;
}

// Replaces what *out held. Rows are counted as they arrive, not taken from a stored count. After a
// failure *out still holds the rows read so far, and the handle stays open for the caller to
// close.
int read_member_rows(XODS* h, MemberRows* out) {
  const data::Header& hd = h->header();
  out->label = hd.label;
  out->columns = hd.columns;
  out->row_length = hd.row_length;
  out->count = 0;
  out->rows.clear();
  int status = 0;
  for (std::int64_t i = 0;; ++i) {
    const unsigned char* r = data::fetch_row(h, i, &status);
    if (!r) break;
    // Rows lie end to end with no separator, which is what lets MemberRows::row find row i at i *
    // row_length.
    out->rows.insert(out->rows.end(), r, r + hd.row_length);
    ++out->count;
  }
  // A null row means either the end of the data or a read error; only the status tells them apart.
  if (status != kXoEndOfData) {
    data::report_status(status);
    return 1;
  }
  return 0;
}

// handle_ is non-null here only when open succeeded and neither a failed add nor close has
// released it.
MemberWriter::~MemberWriter() {
  if (handle_) (void)xoclose(handle_, 1);  // dropped: nothing to keep
}

// Binds every column to its place in buffer_, so that add only has to copy a row there and call
// the store. buffer_ must therefore not be resized once the list is built.
int MemberWriter::open(const std::string& libref, const std::string& member,
                       const std::string& label, const std::vector<data::Column>& columns) {
  XOOPENREQ req = open_request(libref, member, "DATA    ", kXoModeOutput);
  copy_counted(req.label, kXoLabelMax - 1, &req.label_length, label);
  if (int rc = xoopen(&handle_, &req)) {
    // Cleared so that the destructor does not close a handle that was never opened.
    handle_ = nullptr;
    data::report_status(rc);
    return 1;
  }
  int row_length = 0;
  // The row ends where its furthest column ends, whatever the column order: offsets 0 and 8 with
  // lengths 8 and 5 give 13.
  for (const data::Column& c : columns) row_length = std::max(row_length, c.offset + c.length);
  buffer_.assign(static_cast<std::size_t>(std::max(row_length, 1)), 0);
  int rc = xvputi(handle_, static_cast<int>(columns.size()), &list_);
  for (std::size_t i = 0; rc == 0 && i < columns.size(); ++i) {
    const data::Column& c = columns[i];
    XVDESC desc;
    rc = xvnamei(&desc, c.name.c_str(), static_cast<int>(c.name.size()), c.type, c.length);
    if (rc) break;
    copy_counted(desc.label, kXoLabelMax, &desc.label_length, c.label);
    copy_counted(desc.format, kXoNameMax, &desc.format_length, c.format);
    desc.format_width = c.format_width;
    desc.format_decimals = c.format_decimals;
    copy_counted(desc.informat, kXoNameMax, &desc.informat_length, c.informat);
    desc.informat_width = c.informat_width;
    desc.informat_decimals = c.informat_decimals;
    // The list gets this address, not a value; each add is read from here.
    rc = xvputd(list_, &desc, buffer_.data() + c.offset);
  }
  if (rc == 0) rc = xvpute(list_);
  // Any failure while the list was built ends up here, so the handle is released in one place.
  if (rc != 0) {
    data::report_status(rc);
    (void)xoclose(handle_, 1);  // dropped: nothing to keep
    handle_ = nullptr;
    return 1;
  }
  return 0;
}

// Reads buffer_.size() bytes from row, so row must be at least that long. Call it only after a
// successful open and not again after a failure, since list_ keeps its value when the handle is
// closed.
int MemberWriter::add(const unsigned char* row) {
  std::memcpy(buffer_.data(), row, buffer_.size());
  if (int rc = xyvput(list_, kXyvputAdd)) {
    data::report_status(rc);
    (void)xoclose(handle_, 1);  // dropped: nothing to keep
    handle_ = nullptr;
    return 1;
  }
  return 0;
}

int MemberWriter::close(bool note) {
  // After a failed open or add the error is already logged, so this returns 1 without another
  // message.
  if (!handle_) return 1;
  // The note needs the open handle, so it comes before xoclose.
  if (note) xomsg(handle_);
  int rc = xoclose(handle_, 0);
  // Cleared before rc is looked at, so the destructor does not close the handle a second time even
  // when closing failed.
  handle_ = nullptr;
  if (rc) {
    data::report_status(rc);
    return 1;
  }
  return 0;
}

int write_member_rows(const std::string& libref, const std::string& member,
                      const MemberRows& d, bool note) {
  MemberWriter out;
  if (out.open(libref, member, d.label, d.columns)) return 1;
  for (std::int64_t r = 0; r < d.count; ++r)
    if (out.add(d.row(r))) return 1;
  return out.close(note);
}

// Entry k of columns and entry k of sources describe the same column at its new and old offsets.
// Bytes of the target outside the columns are not written, and the two rows must not overlap.
void ColumnSelection::copy_row(const unsigned char* from, unsigned char* to) const {
  for (std::size_t k = 0; k < columns.size(); ++k)
    std::memcpy(to + columns[k].offset, from + sources[k].offset,
                static_cast<std::size_t>(columns[k].length));
}

// The names in keep and drop must already be upper case, as only the column names are folded here.
// The result follows the data's column order, not the order of keep. With columns A B C, keep {B,
// A} and drop {B}, only A remains.
ColumnSelection plan_columns(const std::vector<data::Column>& columns,
                             const std::vector<std::string>& keep,
                             const std::vector<std::string>& drop,
                             std::vector<std::string>* unknown) {
  auto named = [](const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), upper(name)) != list.end();
  };
  for (const auto* list : {&keep, &drop})
    for (const std::string& n : *list)
      if (std::none_of(columns.begin(), columns.end(),
                       [&](const data::Column& c) { return upper(c.name) == n; }))
        unknown->push_back(n);
  ColumnSelection s;
  for (const data::Column& c : columns)
    if ((keep.empty() || named(keep, c.name)) && !named(drop, c.name)) s.sources.push_back(c);
  // A column is taken at most once, so equal sizes mean that none was left out.
  s.all = s.sources.size() == columns.size();
  s.columns = s.sources;
  if (s.all) {
    for (const data::Column& c : columns) s.row_length = std::max(s.row_length, c.offset + c.length);
    return s;
  }
  // Only s.columns gets new offsets; s.sources keeps the old ones, which copy_row needs to find
  // the data.
  s.row_length = data::layout_columns(&s.columns);
  return s;
}

void select_columns(MemberRows* d, const std::vector<std::string>& keep,
                    const std::vector<std::string>& drop, std::vector<std::string>* unknown) {
  ColumnSelection s = plan_columns(d->columns, keep, drop, unknown);
  // Unknown names have been returned by now, even though the rows stay untouched.
  if (s.all) return;
  std::vector<unsigned char> rows(static_cast<std::size_t>(d->count) *
                                  static_cast<std::size_t>(s.row_length));
  // d->row still uses the old row length and the old bytes, so the members of d are replaced only
  // after this loop.
  for (std::int64_t r = 0; r < d->count; ++r) s.copy_row(d->row(r), rows.data() + r * s.row_length);
  d->columns = std::move(s.columns);
  d->row_length = s.row_length;
  d->rows = std::move(rows);
}

}  // namespace qor::platform
