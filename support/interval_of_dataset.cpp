// Interval of a date column over the host's data sets: an adapter that reads an open data set
// (or its current BY group) through the host's data set access, and the services that open a
// data set by name, run the column services on it and close it.
#include <cstring>

#include "host/dataset.h"
#include "support/interval_of_column.h"

namespace qor {
namespace {

// An open host data set as the column services read it. Closes the data set when it owns it.
class HostDataSet final : public IntervalDataSet {
 public:
  HostDataSet(XODS* handle, bool owned) : handle_(handle), owned_(owned) {}
  ~HostDataSet() override {
    if (owned_) (void)xoclose(handle_, 0);  // only read: nothing to keep
  }
  HostDataSet(const HostDataSet&) = delete;
  HostDataSet& operator=(const HostDataSet&) = delete;

  // With BY groups set up the scan stays within the current group (xbyrwnd refuses a data
  // set without them); otherwise it covers the whole data set.
  int rewind() override {
    by_groups_ = xbyrwnd(handle_, kXoByGroup) == 0;
    return by_groups_ ? 0 : xopnt(handle_, kXoPointRewind, nullptr);
  }
  int next() override {
    int rc = by_groups_ ? xybyget(handle_) : xoget(handle_);
    if (rc == kXoEndOfData) return -1;
    return rc == 0 ? 0 : 1;
  }
  int get(int column, double* value) override { return xvget1f(handle_, column, value); }

  int find_column(const char* name, int length) override {
    int number = 0;
    if (xvfind(handle_, name, length, &number, 0) != 0 || number < 1) return 0;
    XVDESC d;
    if (xvname(handle_, number, &d) != 0) return 0;
    return number;
  }
  bool is_numeric(int column) override {
    XVDESC d;
    return xvname(handle_, column, &d) == 0 && d.type == kXoNumeric;
  }
  int select(int) override { return xvsele(handle_); }

 private:
  XODS* handle_;
  bool owned_;
  bool by_groups_ = false;
};

// Opens members for input through xoopen; a one-level name opens in WORK.
class HostOpener final : public IntervalDataSetOpener {
 public:
  std::unique_ptr<IntervalDataSet> open(std::string_view libref,
                                        std::string_view member) override {
    XOOPENREQ request;
    std::memset(&request, 0, sizeof request);
    std::memset(request.libref, ' ', sizeof request.libref);
    std::memset(request.memtype, ' ', sizeof request.memtype);
    if (libref.size() > sizeof request.libref || member.size() > sizeof request.member)
      return nullptr;
    // An empty view may have no data at all: copying from it would be undefined.
    if (!libref.empty()) std::memcpy(request.libref, libref.data(), libref.size());
    if (!member.empty()) std::memcpy(request.member, member.data(), member.size());
    request.member_length = static_cast<int>(member.size());
    request.mode = kXoModeInput;
    XODS* handle = nullptr;
    if (xoopen(&handle, &request) != 0 || handle == nullptr) return nullptr;
    return std::make_unique<HostDataSet>(handle, true);
  }
};

}  // namespace

int zintdgd(const char* dsname, int dsnamelen, const char* column, int columnlen,
            ZINTERVAL* rec, ZSEASON* sea) {
  HostOpener opener;
  return zintdgd(opener, dsname, dsnamelen, column, columnlen, rec, sea);
}

int zintdgp(XODS* ds, int column, ZINTERVAL* rec, ZSEASON* sea) {
  HostDataSet source(ds, false);
  return zintdgp(source, column, rec, sea);
}

int zintdcd(const char* dsname, int dsnamelen, const char* column, int columnlen,
            const ZINTERVAL* rec, double* range) {
  HostOpener opener;
  return zintdcd(opener, dsname, dsnamelen, column, columnlen, rec, range);
}

int zintdcp(XODS* ds, int column, const ZINTERVAL* rec, double* range) {
  HostDataSet source(ds, false);
  return zintdcp(source, column, rec, range);
}

}  // namespace qor
