// Starting the frame entries of catalog QORHELP.RSKGRAF that show a graph: the argument list each
// receives, the frame task started and kept, and the waiting start of the yield-curve display.
#include "graphs/display_launch.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "graphs/graph_lists.h"
#include "host/screen.h"

namespace qor {
namespace {

constexpr int kStartAttributes = 71, kWaitAttributes = 84;
constexpr unsigned kStartedFlag = 0x40000;
constexpr int kEntryNameText = 3, kEntryTypeText = 121;

constexpr const char* kLibrary = "QORHELP ";
constexpr const char* kCatalog = "RSKGRAF";
constexpr const char* kType = "FRAME   ";
constexpr const char* kSelector = "BYTABCC";
constexpr const char* kYieldCurve = "YLDCURVE";

// The host's standard item name for an entry name (3) or an entry type (121): the context's text
// cache, filled by afcache when it does not hold the text yet.
std::string cached_name(FMCOM* fm, int which) {
  char* cache = fm ? fm->name_cache[which == kEntryNameText ? 0 : 1] : nullptr;
  if (cache && cache[0]) return cache;
  char buf[33] = {};
  int n = afcache(fm, which, buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// An argument list made in the caller's pool and freed unless it is handed on.
struct ArgList {
  SLPOOL* pool;
  SLIST* list = nullptr;
  int id = 0;
  int failed = 0;
  ArgList(SLPOOL* p, int attributes) : pool(p) { id = slnewl(pool, attributes, &list); }
  ~ArgList() {
    if (id) slfree(pool, id, 0);
  }
  void integer(const char* name, long value) {
    failed += !list || slinsi(list, value, name, -1, kSlAppend) != 0;
  }
  void text(const std::string& name, const char* value) {
    failed += !list || slinsc(list, value, static_cast<int>(std::strlen(value)), name.data(),
                              static_cast<int>(name.size()), kSlAppend) != 0;
  }
  // The items every entry receives after its own: library, catalog, entry name and type.
  void entry(FMCOM* fm, const char* name) {
    text("LIBNAME", "QORHELP");
    text("CATALOG", kCatalog);
    text(cached_name(fm, kEntryNameText), name);
    text(cached_name(fm, kEntryTypeText), "FRAME");
  }
  bool ok() const { return id != 0 && list && failed == 0; }
  SLIST* release() {
    id = 0;
    return list;
  }
};

// Starts an entry as a frame task on its filled argument list; the task id into *task and, as
// the integer item id_item, into target. 0, kLaunchNoTask or kLaunchListFailed.
int start(ArgList& args, FMCOM* control, const char* entry, SLIST* target, const char* id_item,
          int* task) {
  if (task) *task = 0;
  if (!args.ok()) return kLaunchListFailed;
  FMCOM* fm = fmcomgt();
  if (!control) control = fm;
  if (control) control->flags |= kStartedFlag;
  SLIST* list = args.release();  // the task keeps its argument list
  int started = fmctsk2(fm, kLibrary, kCatalog, entry, kType, nullptr, list);
  int id = started > 0 ? fmtskn(fm) : 0;
  if (task) *task = id;
  if (id == 0 || !target || slid(target) == 0) return kLaunchNoTask;
  (void)rskg_set_integer(target, id_item, id);  // an insertion into a list it holds cannot fail
  return 0;
}

}  // namespace

const char* rskg_display_entry(int frame_code) {
  static const char* const entries[] = {"BYDSPPLC", "BYDSPPLS", "BYDSPPDF", "BYDSPSIM"};
  return frame_code >= 1 && frame_code <= 4 ? entries[frame_code - 1] : "";
}

const char* rskg_selector_entry(int frame_code) {
  return frame_code >= 1 && frame_code <= 4 ? kSelector : "";
}

int rskgbyg(SLPOOL* pool, int, int owner, SLIST* info, int frame_code, int primary, int* task) {
  ArgList args(pool, kStartAttributes);
  FMCOM* fm = fmcomgt();
  args.integer("RSKGOBJ", owner);
  args.integer("BYNAV", info ? slid(info) : 0);
  args.integer("TABNO", primary + 1);
  args.entry(fm, rskg_display_entry(frame_code));
  return start(args, nullptr, rskg_display_entry(frame_code), info, "DISPLAYID", task);
}

int rskgbys(SLPOOL* pool, int, int owner, SLIST* info, int share, int frame_code, FMCOM* control,
            int* task) {
  ArgList args(pool, kStartAttributes);
  FMCOM* fm = fmcomgt();
  args.integer("RSKGOBJ", owner);
  args.integer("BYNAV", info ? slid(info) : 0);
  args.integer("SHARE", share);
  args.entry(fm, rskg_selector_entry(frame_code));
  return start(args, control, rskg_selector_entry(frame_code), info, "SELECTID", task);
}

int rskgycv(SLPOOL* pool, int, int owner, SLIST* curve, int* task) {
  ArgList args(pool, kStartAttributes);
  FMCOM* fm = fmcomgt();
  args.integer("RSKGOBJ", owner);
  args.integer("RSKGYLD", curve ? slid(curve) : 0);
  args.entry(fm, kYieldCurve);
  return start(args, nullptr, kYieldCurve, curve, "DISPLAYID", task);
}

int rskgycm(SLPOOL* pool, int, int owner, SLIST* curve, RSKGMSG* message) {
  ArgList args(pool, kWaitAttributes);
  FMCOM* fm = fmcomgt();
  args.integer("RSKGOBJ", owner);
  args.integer("RSKGYLD", curve ? slid(curve) : 0);
  args.entry(fm, kYieldCurve);
  if (!args.ok()) return kLaunchListFailed;
  // An entry that ran leaves its RC (and RC_MSG) in the list, also when it ends with a negative
  // RC (cancelled), which this host's afxqf answers as well; a nonzero status without an RC in
  // the list is the host's own: the entry did not run.
  auto status = static_cast<short>(afxqf(fm, kLibrary, kCatalog, kYieldCurve, kType, args.list));
  if (status != 0 && slsrchn(args.list, "RC", -1) <= 0) return status;
  long rc = 0;
  (void)slgni(args.list, "RC", -1, &rc, 0);  // absent, the default stands
  double number = 0;
  if (slityp(args.list, slsrchn(args.list, "RC", -1)) == kSlNumber &&
      slgnd(args.list, "RC", -1, &number, 0) == 0)
    rc = static_cast<long>(number);
  if (message) {
    char text[1024];
    int length = 0;
    if (slgnc(args.list, "RC_MSG", -1, text, sizeof text, &length) != 0) length = 0;
    length = std::clamp(length, 0, std::max<int>(message->capacity, 0));
    if (length > 0 && message->text) std::memcpy(message->text, text, static_cast<std::size_t>(length));
    message->length = static_cast<short>(message->text ? length : 0);
  }
  return static_cast<int>(rc);
}

}  // namespace qor
