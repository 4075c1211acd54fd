// Counterparty and mitigation XML documents. The twins share one writer and one reader; a
// traits record gives the element names and records of each. Text written is escaped and
// labels go into CDATA sections split around "]]>", so any name or label reads back as it was
// written; text read is untrusted: unknown elements are skipped, names that refer to nothing
// are ignored, and a document type declaration is refused. Every number read is checked before
// it is used: counts against what the document can hold (a table is never sized beyond that),
// type codes and roles against the known ones, and the score record's length and its
// variables' offsets against each other; a number out of its range stops the reading with a
// numbered message. Every table the reader fills hashes every byte of its keys and grows with
// its items, so reading is linear in the size of the document.
#include "credit/xml_documents.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "credit/config_common.h"
#include "credit/counterparty_config.h"
#include "credit/mitigation_config.h"
#include "engine/methods.h"
#include "engine/names.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/variables.h"
#include "host/log.h"
#include "host/xml.h"
#include "support/hash_table.h"
#include "support/memory_dataset.h"
#include "support/utility_file.h"

namespace qor {

// The reader's state lives here between the parser's calls; the writer keeps its document.
struct xmlconv {
  RSKCON* con = nullptr;
  bool mitigation = false;
  QXXMLPARSER* parser = nullptr;
  char status[257] = {};
  std::vector<std::string> stack;  // names of the open elements, the root first
  std::string text;                // character data of the element that ends next
  std::string alias;               // the alias attribute of the last name element
  void* variable = nullptr;        // the variable, type and data source being read
  void* type = nullptr;
  void* source = nullptr;
  std::int64_t expected = 0;   // the data source's count attribute
  std::int64_t length = 0;     // the document's bytes: no count may promise more entries
  std::int64_t declared = -1;  // the variables section's count, -1 before it is read
  std::int64_t held = 0;       // the variables the section held
  // The table each section fills while it is read.
  hash_table* variables = nullptr;
  hash_table* types = nullptr;
  hash_table* system_variables = nullptr;
  hash_table* datasets = nullptr;
  hash_table* source_datasets = nullptr;
  char* item_key = nullptr;  // the source or input source being read
  void* item_value = nullptr;
  std::string document;
};

namespace {

using credit::take;
using std::string_view;

constexpr int kTypeBuckets = 1000;
constexpr int kSourceBuckets = 100;
// The fewest bytes an entry that a count promises takes in a document ("<name>A</name>" and
// more): a count beyond the document's bytes over this promises what the document cannot hold.
constexpr std::int64_t kEntryBytes = 14;
// The codes a variable's conversion and role can have.
constexpr int kLastTypeCode = 5;
constexpr int kLastRole = kCptyRoleName;
// How much longer than all its variables a score record may be.
constexpr std::int64_t kRecordSlack = 64 * 1024;

// ---- What differs between the twins ---------------------------------------------------------

struct CptyDoc {
  using Con = cptycon;
  using Type = cptytype;
  using Var = cptyvar;
  using Source = cptydataset;
  static constexpr bool kCounterparty = true;
  static constexpr const char* kRoot = "cptycon";
  static constexpr const char* kVars = "cptyvars";
  static constexpr const char* kCount = "numcptyvars";
  static constexpr const char* kTypes = "cptytypes";
  static constexpr const char* kType = "cptytype";
  static constexpr const char* kSysVars = "cptysysvars";
  static constexpr int kSysBuckets = 4;
  static Con* container(RSKCON* con) {
    return con->counterparty && con->counterparty_marker == kCounterpartyMarker ? con->counterparty
                                                                                : nullptr;
  }
  static Con* make(RSKCON* con) {
    if (Con* c = container(con)) return c;
    con->counterparty = new_cpty_con(con->env_pool);
    con->counterparty_marker = con->counterparty ? kCounterpartyMarker : 0;
    return con->counterparty;
  }
};

struct MitDoc {
  using Con = mitcon;
  using Type = mittype;
  using Var = mitvar;
  using Source = mitdataset;
  static constexpr bool kCounterparty = false;
  static constexpr const char* kRoot = "mitcon";
  static constexpr const char* kVars = "mitvars";
  static constexpr const char* kCount = "nummitvars";
  static constexpr const char* kTypes = "mittypes";
  static constexpr const char* kType = "mittype";
  static constexpr const char* kSysVars = "mitsysvars";
  static constexpr int kSysBuckets = 7;
  static Con* container(RSKCON* con) { return con->mitigation; }
  static Con* make(RSKCON* con) {
    if (!con->mitigation) con->mitigation = new_mit_con(con->env_pool);
    return con->mitigation;
  }
};

// ---- Writing ---------------------------------------------------------------------------------

// Text with the characters that XML gives a meaning escaped; in attribute values also the
// white space that attribute normalisation would turn into blanks.
void escape(std::string& out, string_view text, bool attribute) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\n':
        out += attribute ? "&#10;" : "\n";
        break;
      case '\r':
        out += "&#13;";
        break;
      case '\t':
        out += attribute ? "&#9;" : "\t";
        break;
      default:
        out += c;
    }
  }
}

string_view view(const CountedText& name) {
  return name.text && name.length > 0 ? string_view(name.text, name.length) : string_view();
}
string_view view(const char* text) { return text ? string_view(text) : string_view(); }

void element(std::string& out, const char* tag, string_view text) {
  out += '<';
  out += tag;
  out += '>';
  escape(out, text, false);
  out += "</";
  out += tag;
  out += '>';
}

void element(std::string& out, const char* tag, long long number) {
  element(out, tag, std::to_string(number));
}

// A label as CDATA; "]]>" inside it ends one section after "]]" and starts the next with ">".
void label_element(std::string& out, string_view label) {
  out += "<label><![CDATA[";
  for (std::size_t at = 0;;) {
    std::size_t end = label.find("]]>", at);
    if (end == string_view::npos) {
      out.append(label.substr(at));
      break;
    }
    out.append(label.substr(at, end + 2 - at));
    out += "]]><![CDATA[";
    at = end + 2;
  }
  out += "]]></label>";
}

void attribute(std::string& out, const char* name, string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  escape(out, value, true);
  out += '"';
}

template <class K>
void write_variables(std::string& out, const typename K::Con* c) {
  if (!c->variables) return;
  out += '<';
  out += K::kVars;
  out += '>';
  element(out, K::kCount, c->variable_count);
  for (hash_item* it = enumerate_table(c->variables); it; it = it->next) {
    const auto* v = static_cast<const typename K::Var*>(it->value);
    if (!v) continue;
    out += "<variable>";
    element(out, "name", view(it->key));
    label_element(out, view(v->label));
    element(out, "type", v->type_code);
    element(out, "role", v->role);
    element(out, "offset", v->offset);
    out += "</variable>";
  }
  out += "</";
  out += K::kVars;
  out += '>';
}

void write_names(std::string& out, const char* tag, const hash_table* table) {
  out += '<';
  out += tag;
  out += '>';
  for (hash_item* it = enumerate_table(table); it; it = it->next)
    element(out, "name", view(it->key));
  out += "</";
  out += tag;
  out += '>';
}

template <class K>
void write_types(std::string& out, const typename K::Con* c) {
  if (!c->types) return;
  out += '<';
  out += K::kTypes;
  out += '>';
  for (hash_item* it = enumerate_table(c->types); it; it = it->next) {
    const auto* t = static_cast<const typename K::Type*>(it->value);
    if (!t) continue;
    out += '<';
    out += K::kType;
    attribute(out, "name", view(it->key));
    if (t->method && t->method->name.length > 0)
      attribute(out, "method", string_view(t->method->name.text, t->method->name.length));
    if constexpr (K::kCounterparty) {
      if (t->model && t->model->model.length > 0) {
        attribute(out, "model", view(t->model->model));
        attribute(out, "function", view(t->model->function));
      }
    }
    if (t->super) attribute(out, "super", view(t->super->name));
    if (t->label) attribute(out, "label", view(t->label));
    attribute(out, K::kCount, std::to_string(t->variable_count));
    out += '>';
    write_names(out, "variables", t->variables);
    out += "</";
    out += K::kType;
    out += '>';
  }
  out += "</";
  out += K::kTypes;
  out += '>';
}

template <class K>
void write_datasets(std::string& out, const typename K::Con* c) {
  if (!c->datasets) return;
  out += "<datasets>";
  for (hash_item* it = enumerate_table(c->datasets); it; it = it->next) {
    const auto* ds = static_cast<const typename K::Source*>(it->value);
    if (!ds) continue;
    out += "<dataset";
    attribute(out, "name", view(it->key));
    attribute(out, "libname", view(ds->input ? ds->input->libref : nullptr));
    attribute(out, "memname", view(ds->input ? ds->input->member : nullptr));
    attribute(out, K::kCount, std::to_string(ds->variable_count));
    attribute(out, "mapping_used", ds->mapping_used ? "1" : "0");
    out += "><variables>";
    for (hash_item* v = enumerate_table(ds->variables); v; v = v->next) {
      const auto* var = static_cast<const typename K::Var*>(v->value);
      if (!var) continue;
      out += "<name";
      attribute(out, "alias", view(var->alias));
      out += '>';
      escape(out, view(v->key), false);
      out += "</name>";
    }
    out += "</variables>";
    if (ds->type) {
      out += '<';
      out += K::kType;
      out += '>';
      element(out, "name", view(ds->type->name));
      out += "</";
      out += K::kType;
      out += '>';
    }
    out += "</dataset>";
  }
  out += "</datasets>";
}

void write_sources(std::string& out, const hash_table* sources) {
  if (!sources) return;
  out += "<sources>";
  for (hash_item* it = enumerate_table(sources); it; it = it->next) {
    out += "<source>";
    element(out, "name", view(it->key));
    write_names(out, "datasets", static_cast<const hash_table*>(it->value));
    out += "</source>";
  }
  out += "</sources>";
}

void write_input_sources(std::string& out, const hash_table* inputs) {
  if (!inputs) return;
  out += "<inputsources>";
  for (hash_item* it = enumerate_table(inputs); it; it = it->next) {
    const auto* in = static_cast<const inputsource*>(it->value);
    if (!in) continue;
    out += "<inputsource>";
    element(out, "name", view(it->key));
    element(out, "sourcename", view(in->source));
    out += "</inputsource>";
  }
  out += "</inputsources>";
}

template <class K>
const char* build(xmlconv* b) {
  typename K::Con* c = b && b->con ? K::container(b->con) : nullptr;
  if (!c) return nullptr;
  try {
    std::string& out = b->document;
    out.clear();
    out += '<';
    out += K::kRoot;
    out += '>';
    write_variables<K>(out, c);
    write_types<K>(out, c);
    if (c->system_variables) write_names(out, K::kSysVars, c->system_variables);
    write_datasets<K>(out, c);
    write_sources(out, c->sources);
    write_input_sources(out, c->input_sources);
    if constexpr (K::kCounterparty) element(out, "statelength", c->state_length);
    out += "</";
    out += K::kRoot;
    out += '>';
    return out.c_str();
  } catch (const std::bad_alloc&) {
    xpmlog(167, 6015);
    return nullptr;
  }
}

// ---- Reading ---------------------------------------------------------------------------------

// A length or offset summed from a document's numbers, held at the int range's ends.
std::int32_t saturated(std::int64_t sum) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
}

// A terminated copy of text in the environment pool; null when memory is short or the text
// is longer than a counted name can hold.
char* pool_copy(QORPOOL* pool, string_view text) {
  if (text.size() > INT16_MAX) return nullptr;
  auto* copy = static_cast<char*>(vmalcp_handler(pool, text.size() + 1, kPoolCleared));
  if (copy && !text.empty()) std::memcpy(copy, text.data(), text.size());
  return copy;
}

// The number a text holds; values outside the int range are clamped, other text gives 0.
int number_of(string_view text) {
  std::string digits(text.substr(0, 32));
  errno = 0;
  long long n = std::strtoll(digits.c_str(), nullptr, 10);
  if (n > INT_MAX) return INT_MAX;
  if (n < INT_MIN) return INT_MIN;
  return static_cast<int>(n);
}

const char* kind_of(const xmlconv* b) { return b->mitigation ? "mitigation" : "counterparty"; }

// Stops the reading; the numbered message that says why has been issued.
void refuse(xmlconv* b, const char* why) { qxxmlstop(b->parser, why); }

// The whole number of text when it lies in [low, high]; otherwise message 598/3196 naming what,
// the reading stops and the result is false.
bool number_in(xmlconv* b, string_view text, const char* what, std::int64_t low, std::int64_t high,
               std::int64_t* out) {
  std::string digits(text.substr(0, 40));
  std::size_t first = digits.find_first_not_of(" \t\r\n");
  std::size_t last = digits.find_last_not_of(" \t\r\n");
  digits = first == std::string::npos ? std::string() : digits.substr(first, last - first + 1);
  char* end = nullptr;
  errno = 0;
  long long n = digits.empty() ? 0 : std::strtoll(digits.c_str(), &end, 10);
  if (!digits.empty() && errno == 0 && end && *end == '\0' && text.size() <= 40 && n >= low &&
      n <= high) {
    *out = n;
    return true;
  }
  std::string shown(text.substr(0, 40));
  xpmlog(598, 3196, kind_of(b), what, shown.c_str(), static_cast<long long>(low),
         static_cast<long long>(high));
  refuse(b, (std::string(what) + " is out of range").c_str());
  return false;
}

// The most entries a count may promise: what the document's bytes can hold.
std::int64_t most_entries(const xmlconv* b) { return b->length / kEntryBytes; }

// A table size for a count that the document has vouched for, never above its entries.
int table_size(const xmlconv* b, std::int64_t count, std::int64_t entries) {
  return static_cast<int>(std::max<std::int64_t>(1, std::min({count, entries, most_entries(b)})));
}

// The table hashes every byte of its keys and grows with them (reading stays linear).
hash_table* spread(hash_table* table) {
  if (table) (void)hash_spread(table);  // a table that cannot grow keeps its buckets
  return table;
}

template <class T>
T* value_of(const hash_table* table, string_view name) {
  if (!table) return nullptr;
  std::string key(name);
  hash_item* item = hash_query(table, key.c_str());
  return item ? static_cast<T*>(item->value) : nullptr;
}

// Links key -> value, replacing an item of that key. False when memory is short.
bool replace(QORPOOL* pool, hash_table* table, char* key, void* value) {
  if (!table || !key) return false;
  if (hash_item* old = hash_remove(table, key)) del_hash_item(pool, old);
  hash_item* item = create_hash_item(pool, key, value);
  if (!item) return false;
  if (hash_insert(table, item) == kHashInserted) return true;
  del_hash_item(pool, item);
  return false;
}

// Links key -> value when the table has no item of that key; true when it was linked.
bool add_new(QORPOOL* pool, hash_table* table, char* key, void* value) {
  if (!table || !key || hash_query(table, key)) return false;
  hash_item* item = create_hash_item(pool, key, value);
  if (!item) return false;
  if (hash_insert(table, item) == kHashInserted) return true;
  del_hash_item(pool, item);
  return false;
}

string_view name_of(const char* name, int length) {
  return string_view(name, static_cast<std::size_t>(length));
}

string_view attr_name(const QXXMLATTR& a) { return name_of(a.name, a.name_length); }
string_view attr_value(const QXXMLATTR& a) { return name_of(a.value, a.value_length); }

// Whether the open elements below the root are exactly path, the current one last: every
// rule applies at one place of the document only.
bool at(const xmlconv* b, std::initializer_list<string_view> path) {
  if (b->stack.size() != path.size() + 1) return false;
  std::size_t i = 1;
  for (string_view p : path)
    if (b->stack[i++] != p) return false;
  return true;
}

// A type from the attributes of its element, read from the last to the first and recognised
// by their first letter; it inherits from its super type when the types read so far hold it.
template <class K>
typename K::Type* make_type(xmlconv* b, int count, const QXXMLATTR* attrs) {
  using Type = typename K::Type;
  RSKCON* con = b->con;
  QORPOOL* pool = con->env_pool;
  string_view name, method, model, function, label, super_name;
  std::int64_t expected = 0;
  bool has_label = false;
  for (int i = count - 1; i >= 0; --i) {
    string_view n = attr_name(attrs[i]), v = attr_value(attrs[i]);
    if (n.empty()) continue;
    switch (n[0]) {
      case 'f':
        function = v;
        break;
      case 'l':
        label = v;
        has_label = true;
        break;
      case 'm':
        if (n == "method")
          method = v;
        else if (n == "model")
          model = v;
        break;
      case 'n':
        if (n == "name") {
          name = v;
        } else {
          // A type counts every variable its super types gave it, present or not: the count
          // can pass the document's entries, but it sizes no table beyond them.
          std::int64_t number = 0;
          if (!number_in(b, v, K::kCount, 0, INT_MAX, &number)) return nullptr;
          expected += number;
        }
        break;
      case 's':
        super_name = v;
        break;
      default:
        break;
    }
  }
  if (name.empty()) return nullptr;
  Type* super = super_name.empty() ? nullptr : value_of<Type>(b->types, super_name);
  if (super) expected += super->variable_count;
  // A type's variables are the container's: its table needs no more entries than those.
  typename K::Con* c = K::container(con);
  expected = table_size(b, expected, c ? get_num_items(c->variables) : 0);
  char* type_name = pool_copy(pool, name);
  char* label_copy = has_label ? pool_copy(pool, label) : nullptr;
  if (!type_name || (has_label && !label_copy)) return nullptr;
  RSKTRN* method_ref = nullptr;
  if (!method.empty()) {
    method_ref = take<RSKTRN>(pool);
    if (!method_ref ||
        rskname(con, &method_ref->name, method.data(), static_cast<int>(method.size())) != 0)
      return nullptr;
  }
  Type* type;
  if constexpr (K::kCounterparty) {
    cptymodel* m = new_cpty_model(pool, 0, static_cast<int>(model.size()), model.data(),
                                  static_cast<int>(function.size()), function.data());
    if (!m) return nullptr;
    type = new_cpty_type(pool, type_name, method_ref, m, label_copy, static_cast<int>(expected));
  } else {
    type = new_mit_type(pool, type_name, method_ref, label_copy, static_cast<int>(expected));
  }
  if (type) spread(type->variables);
  // A type that cannot take its super type's variables (memory) is not made: as any other
  // type that cannot be made, it is left out.
  if (type && super) {
    int rc = 0;
    if constexpr (K::kCounterparty) {
      rc = cpty_add_super(pool, super, type);
      if (rc != 0) delete_cpty_type(pool, type);
    } else {
      rc = mit_add_super(pool, super, type);
      if (rc != 0) delete_mit_type(pool, type);
    }
    if (rc != 0) return nullptr;
  }
  return type;
}

// A data source from the attributes of its element, read from the last to the first and
// recognised by their first letter.
template <class K>
typename K::Source* make_source(xmlconv* b, int count, const QXXMLATTR* attrs) {
  QORPOOL* pool = b->con->env_pool;
  string_view name, libname, memname;
  std::int64_t expected = 0;
  int mapping_used = 0;
  for (int i = count - 1; i >= 0; --i) {
    string_view n = attr_name(attrs[i]), v = attr_value(attrs[i]);
    if (n.empty()) continue;
    switch (n[0]) {
      case 'l':
        libname = v;
        break;
      case 'm':
        if (n == "mapping_used")
          mapping_used = number_of(v);
        else
          memname = v;
        break;
      case 'n':
        if (n == "name")
          name = v;
        else if (!number_in(b, v, K::kCount, 0, most_entries(b), &expected))
          return nullptr;
        break;
      default:
        break;
    }
  }
  if (name.empty()) return nullptr;
  char* ds_name = pool_copy(pool, name);
  char* lib = pool_copy(pool, libname);
  char* mem = pool_copy(pool, memname);
  dataset* input = lib && mem ? new_dataset(pool, lib, mem, kDatasetInput) : nullptr;
  if (!ds_name || !input) return nullptr;
  typename K::Source* ds;
  // Its mapped variables are the container's: the table needs no more entries than those.
  typename K::Con* c = K::container(b->con);
  int size = table_size(b, expected, c ? get_num_items(c->variables) : 0);
  if constexpr (K::kCounterparty) {
    // The run gives the score file its own names when it opens it.
    utilfile* scores = new_utilfile(pool, "WORK    ", "CPTYUTIL", 1);
    ds = scores ? new_cpty_ds(pool, ds_name, input, scores, size) : nullptr;
    if (!ds && scores) delete_utilfile(pool, scores);
  } else {
    ds = new_mit_ds(pool, ds_name, input, size);
  }
  if (!ds) {
    delete_dataset(pool, input);
    return nullptr;
  }
  spread(ds->variables);
  ds->variable_count = 0;
  ds->mapping_used = mapping_used ? 1 : 0;
  b->expected = expected;
  return ds;
}

// The table a section fills: the container's, or a new one when it has none.
hash_table* section_table(QORPOOL* pool, hash_table* existing, int buckets) {
  return spread(existing ? existing : new_hash_table(pool, buckets));
}

template <class K>
void on_start(void* user, const char* raw, int length, int count, const QXXMLATTR* attrs) {
  auto* b = static_cast<xmlconv*>(user);
  string_view name = name_of(raw, length);
  b->text.clear();
  try {
    b->stack.emplace_back(name);
  } catch (const std::bad_alloc&) {
    qxxmlstop(b->parser, "out of memory");
    return;
  }
  QORPOOL* pool = b->con->env_pool;
  if (b->stack.size() == 1) {
    if (name != K::kRoot) {
      qxxmlstop(b->parser, K::kCounterparty ? "the root element is not cptycon"
                                            : "the root element is not mitcon");
      return;
    }
    if (!K::make(b->con)) qxxmlstop(b->parser, "out of memory");
    return;
  }
  typename K::Con* c = K::container(b->con);
  if (!c) return;
  if (at(b, {K::kVars})) {
    b->variables = spread(c->variables);
    b->declared = -1;
    b->held = 0;
  } else if (at(b, {K::kTypes})) {
    b->types = section_table(pool, c->types, kTypeBuckets);
  } else if (at(b, {K::kSysVars})) {
    b->system_variables = section_table(pool, c->system_variables, K::kSysBuckets);
  } else if (at(b, {"datasets"})) {
    b->datasets = section_table(pool, c->datasets, kSourceBuckets);
  } else if (at(b, {"sources"})) {
    c->sources = section_table(pool, c->sources, kSourceBuckets);
  } else if (at(b, {"inputsources"})) {
    c->input_sources = section_table(pool, c->input_sources, kSourceBuckets);
  } else if (at(b, {"sources", "source"})) {
    b->source_datasets = section_table(pool, nullptr, kSourceBuckets);
    b->item_key = nullptr;
  } else if (at(b, {"inputsources", "inputsource"})) {
    b->item_key = nullptr;
    b->item_value = nullptr;
  } else if (at(b, {K::kTypes, K::kType})) {
    b->type = b->types ? make_type<K>(b, count, attrs) : nullptr;
  } else if (at(b, {"datasets", "dataset"})) {
    b->source = make_source<K>(b, count, attrs);
  } else if (at(b, {K::kVars, "variable"})) {
    b->variable = nullptr;
  } else if (name == "name" && count > 0) {
    b->alias.assign(attr_value(attrs[0]));
  }
}

template <class K>
void on_text(void* user, const char* text, int length) {
  auto* b = static_cast<xmlconv*>(user);
  try {
    b->text.append(text, static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    qxxmlstop(b->parser, "out of memory");
  }
}

// The effect of a name element, by where it stands.
template <class K>
void end_name(xmlconv* b, typename K::Con* c) {
  using Var = typename K::Var;
  QORPOOL* pool = b->con->env_pool;
  const std::string& text = b->text;
  auto container_var = [&]() -> hash_item* {
    return c->variables ? hash_query(c->variables, text.c_str()) : nullptr;
  };
  if (at(b, {K::kVars, "variable", "name"})) {
    char* key = pool_copy(pool, text);
    b->variable =
        key && *key ? credit::new_var<Var>(pool, key, nullptr, 0, 0, 0, nullptr) : nullptr;
  } else if (at(b, {K::kTypes, K::kType, "variables", "name"})) {
    auto* type = static_cast<typename K::Type*>(b->type);
    hash_item* var = container_var();
    if (type && var && add_new(pool, type->variables, var->key, var->value)) ++type->variable_count;
  } else if (at(b, {"datasets", "dataset", "variables", "name"})) {
    auto* ds = static_cast<typename K::Source*>(b->source);
    hash_item* item = container_var();
    if (!ds || !item || hash_query(ds->variables, item->key)) return;
    auto* v = static_cast<Var*>(item->value);
    char* alias = pool_copy(pool, b->alias);
    Var* copy = alias ? credit::new_var<Var>(pool, v->name.text, v->label, v->type_code, v->role,
                                             v->offset, v->var)
                      : nullptr;
    if (!copy || !credit::set_name(&copy->alias, alias)) return;
    if (add_new(pool, ds->variables, v->name.text, copy)) ++ds->variable_count;
  } else if (at(b, {K::kSysVars, "name"})) {
    if (hash_item* var = container_var()) add_new(pool, b->system_variables, var->key, var->value);
  } else if (at(b, {"datasets", "dataset", K::kType, "name"})) {
    auto* ds = static_cast<typename K::Source*>(b->source);
    if (ds) ds->type = value_of<typename K::Type>(c->types, text);
  } else if (at(b, {"sources", "source", "datasets", "name"})) {
    hash_item* ds = c->datasets ? hash_query(c->datasets, text.c_str()) : nullptr;
    if (ds) replace(pool, b->source_datasets, ds->key, ds->value);
  } else if (at(b, {"sources", "source", "name"}) ||
             at(b, {"inputsources", "inputsource", "name"})) {
    b->item_key = text.empty() ? nullptr : pool_copy(pool, text);
  }
}

// A variable that ends: bound to the environment's variable of its name and entered in the
// container's table, replacing one of that name.
template <class K>
void end_variable(xmlconv* b, typename K::Con* c) {
  auto* v = static_cast<typename K::Var*>(b->variable);
  b->variable = nullptr;
  if (!v) return;
  ++b->held;
  // The codes decide how a column converts and where a value lives: an unknown one would
  // give wrong values silently.
  const char* name_text = v->name.text;
  std::string shown(name_text ? name_text : "");
  auto known = [&](int value, int low, int high, const char* what) {
    if (value >= low && value <= high) return true;
    std::string text = std::to_string(value);
    xpmlog(598, 3196, kind_of(b), (shown + " " + what).c_str(), text.c_str(),
           static_cast<long long>(low), static_cast<long long>(high));
    refuse(b, (std::string(what) + " is out of range").c_str());
    return false;
  };
  if (!known(v->type_code, 0, kLastTypeCode, "type") || !known(v->role, 0, kLastRole, "role") ||
      !known(v->offset, -1, INT_MAX, "offset"))
    return;
  if (!b->variables && !(b->variables = spread(new_hash_table(b->con->env_pool, kSourceBuckets))))
    return;
  NameHead name{static_cast<std::uint16_t>(v->name.length),
                static_cast<std::uint16_t>(v->name.length), v->name.text};
  v->var = rskvar(b->con, &name);
  if constexpr (K::kCounterparty) {
    if (v->var) {
      // Lengths and offsets come from the document: their sums stop at the int range's end
      // instead of wrapping, and the checks at the end of the document refuse them.
      c->state_length = saturated(std::int64_t{c->state_length} + v->var->storage_size);
      // Variables declared later are placed behind the scored ones read here.
      std::int64_t end = std::int64_t{v->offset} + v->var->storage_size;
      if (v->role == kCptyRoleScored && v->offset >= 0 && end > c->next_offset)
        c->next_offset = saturated(end);
    }
  }
  replace(b->con->env_pool, b->variables, v->name.text, v);
}

// The score record of a counterparty container read whole: every computed variable with
// storage lies inside the record, no two overlap, and the record is no longer than all the
// container's variables together (the writer's record is the sum of the computed ones), give
// or take kRecordSlack (a variable whose length changed since the save, one not bound). A
// record refused for its length keeps the length its variables need, so no run allocates it.
void check_score_record(xmlconv* b, cptycon* c) {
  struct Placed {
    std::int64_t offset, size;
    const char* name;
  };
  std::vector<Placed> placed;
  std::int64_t all = 0, needed = 0;
  for (hash_item* it = enumerate_table(c->variables); it; it = it->next) {
    auto* v = static_cast<cptyvar*>(it->value);
    if (!v || !v->var) continue;
    std::int64_t size = std::max(0, v->var->storage_size);
    all += size;
    if (v->role != kCptyRoleScored) continue;
    placed.push_back({v->offset, size, it->key});
    needed = std::max(needed, static_cast<std::int64_t>(v->offset) + size);
  }
  if (c->state_length > all + kRecordSlack) {
    xpmlog(598, 3208, kind_of(b), static_cast<long long>(c->state_length),
           static_cast<long long>(all));
    c->state_length = static_cast<std::int32_t>(needed);
    return refuse(b, "the score record is longer than its variables");
  }
  for (const Placed& p : placed) {
    if (p.offset < 0 || p.offset + p.size > c->state_length) {
      xpmlog(598, 3198, p.name, kind_of(b), static_cast<int>(p.offset), static_cast<int>(p.size),
             static_cast<int>(c->state_length));
      return refuse(b, "a variable lies outside the score record");
    }
  }
  std::sort(placed.begin(), placed.end(),
            [](const Placed& x, const Placed& y) { return x.offset < y.offset; });
  for (std::size_t i = 1; i < placed.size(); ++i) {
    const Placed& before = placed[i - 1];
    if (placed[i].size > 0 && before.offset + before.size > placed[i].offset) {
      xpmlog(598, 3199, before.name, placed[i].name, kind_of(b));
      return refuse(b, "two variables overlap in the score record");
    }
  }
}

template <class K>
void end_element(xmlconv* b) {
  typename K::Con* c = K::container(b->con);
  QORPOOL* pool = b->con->env_pool;
  auto* var = static_cast<typename K::Var*>(b->variable);
  if (c && b->stack.size() == 1) {
    if constexpr (K::kCounterparty) check_score_record(b, c);
  } else if (!c || b->stack.size() < 2) {
    // a document whose container could not be made
  } else if (!b->stack.empty() && b->stack.back() == "name") {
    end_name<K>(b, c);
  } else if (at(b, {K::kVars, "variable"})) {
    end_variable<K>(b, c);
  } else if (at(b, {K::kVars, "variable", "label"})) {
    if (var) var->label = b->text.empty() ? nullptr : pool_copy(pool, b->text);
  } else if (at(b, {K::kVars, "variable", "type"}) || at(b, {K::kVars, "variable", "role"}) ||
             at(b, {K::kVars, "variable", "offset"})) {
    // Read whole here; end_variable checks each against its codes.
    std::int64_t n = 0;
    const std::string& field = b->stack.back();
    if (var && number_in(b, b->text, field.c_str(), INT_MIN, INT_MAX, &n))
      (field == "type"   ? var->type_code
       : field == "role" ? var->role
                         : var->offset) = static_cast<std::int32_t>(n);
  } else if (at(b, {K::kVars, K::kCount})) {
    std::int64_t n = 0;
    if (!number_in(b, b->text, K::kCount, 0, most_entries(b), &n)) return;
    b->declared = n;
    if (!b->variables)
      b->variables =
          c->variables ? c->variables : spread(new_hash_table(pool, table_size(b, n, n)));
  } else if (at(b, {K::kVars})) {
    // A count that promises more variables than the section held is not the writer's.
    if (b->declared > b->held) {
      xpmlog(598, 3197, kind_of(b), static_cast<long long>(b->declared),
             static_cast<long long>(b->held));
      return refuse(b, "the variables are fewer than their count");
    }
    if (b->variables) c->variables = b->variables;
    c->variable_count = get_num_items(c->variables);
    b->variables = nullptr;
  } else if (at(b, {K::kTypes, K::kType})) {
    auto* type = static_cast<typename K::Type*>(b->type);
    if (type) replace(pool, b->types, type->name.text, type);
    b->type = nullptr;
  } else if (at(b, {K::kTypes})) {
    if (b->types) c->types = b->types;
    b->types = nullptr;
  } else if (at(b, {K::kSysVars})) {
    if (b->system_variables) c->system_variables = b->system_variables;
    b->system_variables = nullptr;
  } else if (at(b, {"datasets", "dataset"})) {
    auto* ds = static_cast<typename K::Source*>(b->source);
    if (ds && ds->variable_count < b->expected)
      ds->variable_count = static_cast<std::int32_t>(b->expected);
    if (ds) replace(pool, b->datasets, ds->name.text, ds);
    b->source = nullptr;
  } else if (at(b, {"datasets"})) {
    if (b->datasets) c->datasets = b->datasets;
    b->datasets = nullptr;
  } else if (at(b, {"inputsources", "inputsource", "sourcename"})) {
    hash_item* source = c->sources ? hash_query(c->sources, b->text.c_str()) : nullptr;
    auto* in = source && b->item_key ? take<inputsource>(pool) : nullptr;
    if (in) *in = {b->item_key, source->key, static_cast<hash_table*>(source->value)};
    b->item_value = in;
  } else if (at(b, {"inputsources", "inputsource"})) {
    if (b->item_key && b->item_value) replace(pool, c->input_sources, b->item_key, b->item_value);
    b->item_key = nullptr;
    b->item_value = nullptr;
  } else if (at(b, {"sources", "source"})) {
    if (b->item_key && b->source_datasets)
      replace(pool, c->sources, b->item_key, b->source_datasets);
    b->item_key = nullptr;
    b->source_datasets = nullptr;
  } else if (at(b, {"statelength"})) {
    std::int64_t n = 0;
    if constexpr (K::kCounterparty) {
      if (!number_in(b, b->text, "statelength", 0, INT_MAX, &n)) return;
      c->state_length = static_cast<std::int32_t>(n);
    }
  }
}

template <class K>
void on_end(void* user, const char*, int) {
  auto* b = static_cast<xmlconv*>(user);
  end_element<K>(b);
  b->text.clear();
  if (!b->stack.empty()) b->stack.pop_back();
}

template <class K>
xmlconv* init(RSKCON* con) {
  std::unique_ptr<xmlconv> b;
  try {
    b = std::make_unique<xmlconv>();
  } catch (const std::bad_alloc&) {
    xpmlog(167, 6015);
    return nullptr;
  }
  b->con = con;
  b->mitigation = !K::kCounterparty;
  static const QXXMLHANDLERS handlers{&on_start<K>, &on_end<K>, &on_text<K>};
  b->parser = qxxmlnew(&handlers, b.get());
  if (!b->parser) {
    xpmlog(167, 6017);
    return nullptr;
  }
  qxxmlmode(b->parser, kQxWholeText | kQxNoDoctype);
  return b.release();
}

void release(xmlconv* b) {
  std::unique_ptr<xmlconv> owned(b);
  if (b) qxxmlfree(b->parser);
}

int parse(xmlconv* b, const char* text, int length) {
  if (!b || !b->con) return 1;
  b->status[0] = '\0';
  b->stack.clear();
  b->text.clear();
  b->alias.clear();
  b->variable = b->type = b->source = b->item_value = nullptr;
  b->variables = b->types = b->system_variables = b->datasets = b->source_datasets = nullptr;
  b->item_key = nullptr;
  b->expected = 0;
  b->length = length > 0 ? length : 0;
  b->declared = -1;
  b->held = 0;
  if (qxxmlparse(b->parser, text, length) != 0) {
    qxxmlstat(b->parser, b->status, sizeof b->status);
    if (!b->status[0]) std::snprintf(b->status, sizeof b->status, "the document is not readable");
    return 1;
  }
  return 0;
}

}  // namespace

xmlconv* rskcptyxmlinit(RSKCON* con) { return init<CptyDoc>(con); }
xmlconv* rskmitxmlinit(RSKCON* con) { return init<MitDoc>(con); }
void rskcptyxmlfree(xmlconv* block) { release(block); }
void rskmitxmlfree(xmlconv* block) { release(block); }
int rskcptyxmlparse(xmlconv* block, const char* text, int length) {
  return parse(block, text, length);
}
int rskmitxmlparse(xmlconv* block, const char* text, int length) {
  return parse(block, text, length);
}
const char* rskcptybuildxml(xmlconv* block) { return build<CptyDoc>(block); }
const char* rskmitbuildxml(xmlconv* block) { return build<MitDoc>(block); }
const char* xmlconv_status(const xmlconv* block) { return block ? block->status : ""; }

}  // namespace qor
