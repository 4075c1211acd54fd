// The object methods of the output delivery system as callers reach them through wobmth: the
// root's method 147 (the manager), the manager's methods (data objects, titles, tables,
// publishing, graphs, settings) and the data objects' methods (columns, rows, end, close).
// Labels for them are made by kpwtxt and kpwmsg.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include <utility>

#include "host/formats.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/objects.h"
#include "platform/output/output_manager.h"
#include "platform/output/output_state.h"

namespace qor::platform::output {
namespace {

constexpr int kOutputSet = 425;
constexpr std::uint32_t kFail = static_cast<std::uint32_t>(kpw::kStatusBadArguments);
using Routine = std::uint32_t (*)(void*, void*, void*, int, void**);

// A class whose methods hash into 16 chains; entries live as long as the process.
struct MethodClass {
  WOBCLASS cls{nullptr, 15, nullptr};
  WOBENTRY* heads[16] = {};
  std::deque<WOBENTRY> entries;
  std::deque<WOBDESC> descs;
  MethodClass(std::initializer_list<std::pair<int, Routine>> methods) {
    for (const auto& [number, routine] : methods) {
      descs.push_back({routine, nullptr});
      WOBENTRY* head = heads[static_cast<unsigned>(number) & cls.mask];
      entries.push_back({head, number, nullptr, &descs.back()});
      heads[static_cast<unsigned>(number) & cls.mask] = &entries.back();
    }
    cls.table = heads;
  }
};

const WOBARG* find_arg(int argc, void** argv, int id) {
  for (int i = 0; i < argc; ++i) {
    auto* a = argv ? static_cast<const WOBARG*>(argv[i]) : nullptr;
    if (a && a->id == id) return a;
  }
  return nullptr;
}

// A text argument, given as characters with a length or as a label.
bool arg_text(int argc, void** argv, int id, std::string* out) {
  const WOBARG* a = find_arg(argc, argv, id);
  if (!a || !a->value) return false;
  if (a->type == kWobText) {
    out->assign(static_cast<const char*>(a->value), static_cast<std::size_t>(std::max(0, a->length)));
  } else if (a->type == kpw::kLabelType) {
    auto* l = static_cast<const KPWLABEL*>(a->value);
    out->assign(l->text, static_cast<std::size_t>(std::clamp(l->length, 0, 256)));
  } else {
    return false;
  }
  while (!out->empty() && out->back() == ' ') out->pop_back();
  return true;
}

bool arg_int(int argc, void** argv, int id, int* out) {
  const WOBARG* a = find_arg(argc, argv, id);
  if (!a || a->type != kpw::kInteger) return false;
  *out = a->length;
  return true;
}

template <class T>
T* arg_pointer(int argc, void** argv, int id, int type) {
  const WOBARG* a = find_arg(argc, argv, id);
  if (!a || a->type != type) return nullptr;
  return static_cast<T*>(const_cast<void*>(a->value));
}

ManagerState& state() { return manager_state(); }

DataObject* as_data(void* object) { return static_cast<DataObject*>(object); }

bool is_data_object(ManagerState& m, const void* p) {
  return std::any_of(m.objects.begin(), m.objects.end(),
                     [&](const DataObject& d) { return &d == p; });
}

bool is_table(ManagerState& m, const void* p) {
  return std::any_of(m.tables.begin(), m.tables.end(), [&](const Table& t) { return &t == p; });
}

std::string trimmed(const char* p, std::size_t n) {
  std::string s(p, n);
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Data object method 338: a column bound to a value field.
std::uint32_t add_column(void* object, void*, void*, int argc, void** argv) {
  ManagerState& m = state();
  std::lock_guard lk(m.mu);
  DataObject* d = as_data(object);
  if (d->columns_closed) return static_cast<std::uint32_t>(kpw::kStatusBadState);
  Column c;
  int decimals = 0;
  if (!arg_text(argc, argv, kpw::kName, &c.name) || !arg_int(argc, argv, kpw::kColumnType, &c.type) ||
      (c.type != kpw::kNumericColumn && c.type != kpw::kTextColumn))
    return kFail;
  arg_text(argc, argv, kpw::kLabel, &c.label);
  arg_text(argc, argv, kpw::kFormatName, &c.format_name);
  arg_int(argc, argv, kpw::kFormatWidth, &c.width);
  arg_int(argc, argv, kpw::kFormatDecimals, &decimals);
  c.field = arg_pointer<const void>(argc, argv, kpw::kValueAddress, kpw::kAddress);
  if (!c.field) return kFail;
  if (c.type == kpw::kNumericColumn) {
    XFRINFO info{};
    int code = c.format_name.empty()
                   ? 0
                   : xfrname(c.format_name.c_str(), 0, kXfNumericFormat, 0, &info);
    if (code != 0) {
      if (c.width <= 0) c.width = info.default_width;
      c.width = std::clamp(c.width, info.min_width, info.max_width);
      c.format_code = code + std::clamp(decimals, 0, info.max_decimals);
    }
    if (c.width <= 0) c.width = 12;
  } else {
    c.width = std::clamp(c.width, 1, kpw::kTextWidth);
  }
  d->columns.push_back(std::move(c));
  return 0;
}

// Data object method 298: the column list is complete.
std::uint32_t close_columns(void* object, void*, void*, int, void**) {
  ManagerState& m = state();
  std::lock_guard lk(m.mu);
  DataObject* d = as_data(object);
  if (d->columns.empty()) return static_cast<std::uint32_t>(kpw::kStatusBadState);
  d->columns_closed = true;
  return 0;
}

// Data object method 329: a row from the values the bound fields hold now.
std::uint32_t add_row(void* object, void*, void*, int, void**) {
  ManagerState& m = state();
  std::lock_guard lk(m.mu);
  DataObject* d = as_data(object);
  if (!d->columns_closed || d->ended) return static_cast<std::uint32_t>(kpw::kStatusBadState);
  std::vector<Cell> row;
  for (const Column& c : d->columns) {
    if (c.numeric()) {
      double v;
      std::memcpy(&v, c.field, sizeof v);
      std::string field(static_cast<std::size_t>(c.width), ' ');
      xpfs(v, c.format_code, c.width, field.data());
      row.push_back({v, trimmed(field.data(), field.size())});
    } else {
      const char* p = static_cast<const char*>(c.field);
      row.push_back({std::nan(""), trimmed(p, strnlen(p, static_cast<std::size_t>(c.width)))});
    }
  }
  d->rows.push_back(std::move(row));
  return 0;
}

// Data object method 325: no more rows.
std::uint32_t end_object(void* object, void*, void*, int, void**) {
  ManagerState& m = state();
  std::lock_guard lk(m.mu);
  as_data(object)->ended = true;
  return 0;
}

// Data object method 299: closed; the tables made from it that show are written now.
std::uint32_t close_object(void* object, void*, void*, int, void**) {
  ManagerState& m = state();
  std::lock_guard lk(m.mu);
  DataObject* d = as_data(object);
  d->ended = d->closed = true;
  for (Table& t : m.tables)
    if (t.data == d) write_table(m, t);
  return 0;
}

MethodClass& data_class() {
  static MethodClass* c = new MethodClass{{kpw::kAddColumn, add_column},
                                          {kpw::kCloseColumns, close_columns},
                                          {kpw::kAddRow, add_row},
                                          {kpw::kEndObject, end_object},
                                          {kpw::kCloseObject, close_object}};
  return *c;
}

// Manager method 147: a new output data object of the name given.
std::uint32_t get_data_object(void*, void*, void*, int argc, void** argv) {
  ManagerState& m = state();
  std::lock_guard lk(m.mu);
  std::string cls, kind, name;
  auto** slot = arg_pointer<WOBOBJECT*>(argc, argv, kArgResult, kWobObjectSlot);
  if (!arg_text(argc, argv, kArgClassName, &cls) || !arg_text(argc, argv, kArgObjectName, &kind) ||
      cls != "kpw" || kind != "data" || !arg_text(argc, argv, kpw::kName, &name) || !slot)
    return kFail;
  m.objects.emplace_back();
  DataObject& d = m.objects.back();
  d.head.cls = &data_class().cls;
  d.name = name;
  *slot = &d.head;
  return 0;
}

// Manager method 435: a procedure's output begins.
std::uint32_t start_output(void*, void*, void*, int, void**) { return 0; }

// Manager method 439: the procedure title, into the HTML page.
std::uint32_t set_title(void*, void*, void*, int argc, void** argv) {
  ManagerState& m = state();
  std::lock_guard lk(m.mu);
  std::string title;
  int level = 1;
  if (!arg_text(argc, argv, kpw::kTitleLabel, &title)) return kFail;
  arg_int(argc, argv, kpw::kTitleLevel, &level);
  write_title(m, title, level);
  return 0;
}

// Manager method 422: a table of a data object with a table template; the handle goes to
// the output slot. A table flag of 0 keeps the table out of the destinations; a label is the
// table's caption on the page.
std::uint32_t make_table(void*, void*, void*, int argc, void** argv) {
  ManagerState& m = state();
  std::lock_guard lk(m.mu);
  std::string name;
  int flag = 1;
  void* data = arg_pointer<void>(argc, argv, kpw::kDataObject, kpw::kAddress);
  auto** slot = arg_pointer<WOBOBJECT*>(argc, argv, kpw::kOutputSlot, kWobObjectSlot);
  if (!data || !is_data_object(m, data) || !arg_text(argc, argv, kpw::kTemplate, &name))
    return kFail;
  arg_int(argc, argv, kpw::kTableFlag, &flag);
  std::string caption;
  arg_text(argc, argv, kpw::kLabel, &caption);
  const Template* layout = find_template(name);
  if (!layout || layout->kind != TemplateKind::Table) {
    xpmlog(kOutputSet, 4, name.c_str());
    return static_cast<std::uint32_t>(kpw::kStatusBadTemplate);
  }
  m.tables.emplace_back();
  Table& t = m.tables.back();
  t.head.cls = nullptr;
  t.data = as_data(data);
  t.layout = layout;
  t.shown = flag != 0;
  t.caption = caption;
  if (slot) *slot = &t.head;
  if (t.data->closed) write_table(m, t);
  return 0;
}

// Manager method 428: a table is written now (when its data object is closed; otherwise it is
// written at the close).
std::uint32_t publish(void*, void*, void*, int argc, void** argv) {
  ManagerState& m = state();
  std::lock_guard lk(m.mu);
  void* table = arg_pointer<void>(argc, argv, kpw::kOutput, kpw::kAddress);
  if (!table || !is_table(m, table)) return kFail;
  Table* t = static_cast<Table*>(table);
  if (t->data->closed) write_table(m, *t);
  return 0;
}

// Manager method 2826: a graph of a closed data object with a graph template.
std::uint32_t make_graph(void*, void*, void*, int argc, void** argv) {
  ManagerState& m = state();
  std::lock_guard lk(m.mu);
  std::string name, label, layout_name, title;
  void* data = arg_pointer<void>(argc, argv, kpw::kDataObject, kpw::kAddress);
  if (!data || !is_data_object(m, data) || !arg_text(argc, argv, kpw::kName, &name) ||
      !arg_text(argc, argv, kpw::kTemplate, &layout_name))
    return kFail;
  arg_text(argc, argv, kpw::kLabel, &label);
  arg_text(argc, argv, kpw::kTitle, &title);
  const Template* layout = find_template(layout_name);
  if (!layout || layout->kind == TemplateKind::Table) {
    xpmlog(kOutputSet, 4, layout_name.c_str());
    return static_cast<std::uint32_t>(kpw::kStatusBadTemplate);
  }
  if (!as_data(data)->closed) return static_cast<std::uint32_t>(kpw::kStatusBadState);
  return static_cast<std::uint32_t>(write_graph(m, name, label, *layout, *as_data(data), title));
}

// Manager method 1334: a setting of the manager ("HTML": 1 while a page is open).
std::uint32_t query_setting(void*, void*, void*, int argc, void** argv) {
  ManagerState& m = state();
  std::lock_guard lk(m.mu);
  std::string name;
  int* value = arg_pointer<int>(argc, argv, kpw::kValueSlot, kpw::kAddress);
  if (!arg_text(argc, argv, kpw::kName, &name) || !value) return kFail;
  for (auto& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (name == "HTML") *value = m.html.out ? 1 : 0;
  else return kFail;
  return 0;
}

// Manager method 1336: the result graphs of a result data set (kName "LIBREF.MEMBER") on the
// open HTML page, drawn as `qor graph` draws them; nothing without an open page. The manager's
// lock is not held while the graphs are drawn: the page takes them when they are done.
std::uint32_t result_graphs(void*, void*, void*, int argc, void** argv) {
  std::string name;
  if (!arg_text(argc, argv, kpw::kName, &name) || name.empty()) return kFail;
  return page_result_graphs(name) == 0 ? 0 : static_cast<std::uint32_t>(kpw::kStatusWriteFailed);
}

MethodClass& manager_class() {
  static MethodClass* c = new MethodClass{{kpw::kGetObject, get_data_object},
                                          {kpw::kStartOutput, start_output},
                                          {kpw::kSetTitle, set_title},
                                          {kpw::kTable, make_table},
                                          {kpw::kPublish, publish},
                                          {kpw::kGraph, make_graph},
                                          {kpw::kQuerySetting, query_setting},
                                          {kpw::kResultGraphs, result_graphs}};
  return *c;
}

// Root method 147: the object named by kArgObjectName ("manager" of class "kpw") goes into
// the kArgResult slot.
std::uint32_t root_get_object(void*, void*, void*, int argc, void** argv) {
  std::string cls, name;
  auto** slot = arg_pointer<WOBOBJECT*>(argc, argv, kArgResult, kWobObjectSlot);
  arg_text(argc, argv, kArgClassName, &cls);
  if (!arg_text(argc, argv, kArgObjectName, &name) || name != "manager" ||
      (!cls.empty() && cls != "kpw") || !slot)
    return kFail;
  *slot = manager_object();
  return 0;
}

}  // namespace

ManagerState& manager_state() {
  static ManagerState* m = [] {
    auto* s = new ManagerState;  // lives for the process: objects may be used until exit
    s->head.cls = &manager_class().cls;
    return s;
  }();
  return *m;
}

WOBOBJECT* manager_object() { return &manager_state().head; }

WOBOBJECT* root_object() {
  static MethodClass* c = new MethodClass{{kRootGetObject, root_get_object}};
  static WOBOBJECT root{&c->cls};
  return &root;
}

}  // namespace qor::platform::output

namespace qor {

WOBOBJECT* xobinit(void*) { return platform::output::root_object(); }

int kpwtxt(KPWLABEL* label, const char* text, int length) {
  if (!label) return 99;
  int n = text ? std::clamp(length, 0, 256) : 0;
  if (n) std::memcpy(label->text, text, static_cast<std::size_t>(n));
  label->length = n;
  return 0;
}

int kpwmsg(KPWLABEL* label, int set, int number) {
  if (!label) return 99;
  char buf[300];
  int n = wkread(set, number, buf, sizeof buf);
  if (n < 0) {
    n = std::snprintf(buf, sizeof buf, "%d/%d", set, number);
    kpwtxt(label, buf, n);
    return 1;
  }
  const char* text = buf;
  if (n >= 3 && text[0] == '%' && text[2] == 'z') text += 3;  // the level prefix
  return kpwtxt(label, text, static_cast<int>(std::strlen(text)));
}

}  // namespace qor
