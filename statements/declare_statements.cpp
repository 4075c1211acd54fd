// DECLARE and ARRAY: every declared item becomes a variable definition handed to the engine's
// variable service, then gets its reference pairs and categories; counterparty and mitigation
// variables are also registered with their configuration. A bad item is reported and skipped:
// the other items and groups are still defined, and the statement fails.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "engine/arrays.h"
#include "engine/code_tables.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/variables.h"
#include "host/dates.h"
#include "host/log.h"
#include "host/missing.h"
#include "statements/credit_config.h"
#include "statements/source_statements.h"
#include "statements/statement_slots.h"
#include "statements/statements.h"

namespace qor {
namespace {

using stmt::name_of;

// Longest variable name that DECLARE passes on. declare_item reports a longer one with its full
// length, then cuts it and still defines the variable.
constexpr int kNameMax = 32;

// ----- the option record's lists -----

using stmt::counts_of;
using stmt::numbers_of;
using stmt::texts_of;
using stmt::upper;

// Reads a list in order; past its end it gives the empty value.
template <class T>
class Cursor {
 public:
  Cursor(std::vector<T> items, T none) : items_(std::move(items)), none_(std::move(none)) {}
  // The position stops at the end of the list, so further calls keep giving none_ and position()
  // never exceeds items().size(). The reference points into the cursor itself and is good only as
  // long as the cursor lives.
  const T& next() { return at_ < items_.size() ? items_[at_++] : none_; }
  std::size_t position() const { return at_; }
  const std::vector<T>& items() const { return items_; }

 private:
  std::vector<T> items_;
  T none_;
  std::size_t at_ = 0;
};

// A * in a printf-style format takes an int argument, so the size is narrowed here before it goes
// into a message call.
int length_of(const std::string& text) { return static_cast<int>(text.size()); }

// A number that is the host's missing value counts as absent: 0.
int number_or_zero(double value) { return is_missing(value) ? 0 : static_cast<int>(value); }

// A currency that is not 3 characters long is reported and kept as written.
void check_currency(const std::string& code) {
  // Only the length is tested, so any three characters pass. An empty text, also the one a used-up
  // list gives, is reported as well.
  if (code.size() != 3) xpslog("ERROR: Invalid currency code used %s.", code.c_str());
}

// The names of one CATEGORY, REFMAP or ELEMENTS attribute: the count list holds the running
// number of names after each such attribute, so its next entry ends this attribute's names.
struct NameRun {
  // These point to the cursors of the group or array lists, so the position reached by one
  // attribute carries over to the next one and to the next item.
  Cursor<std::string>* names;
  Cursor<int>* counts;
  std::vector<std::string> take() {
    std::vector<std::string> out;
    // With counts 2, 5 the first call takes names 0 and 1 and the second takes names 2 to 4. A
    // used-up count list gives 0, which yields no names.
    int end = counts->next();
    // The second condition is needed for termination: at the end of the list next() no longer
    // moves the position, so a count larger than the list would loop forever.
    while (static_cast<int>(names->position()) < end && names->position() < names->items().size())
      out.push_back(names->next());
    return out;
  }
};

// The reference pairs and categories of a defined variable; the result of the last call.
int add_pairs_and_categories(RSKCON* con, RSKVAR* var, const std::vector<std::string>& pairs,
                             const std::vector<std::string>& categories) {
  int rc = 0;
  // Names are consumed two at a time: A, B, C, D gives the pairs (A, B) and (C, D). A last name
  // without a partner is not passed on.
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    NameHead referenced = name_of(pairs[i]), key = name_of(pairs[i + 1]);
    rc = rskvara(con, var, &referenced, &key);
  }
  for (const std::string& c : categories) {
    NameHead category = name_of(c);
    rc = rskvarb(con, var, &category);
  }
  return rc;
}

// ----- DECLARE -----

struct Group {
  int kind;
  int type_class;  // of the data-type lookup
  const char* word;
  // These switch on the steps that only configuration variables need: setting up the
  // configuration, the system name check, the NAME role mapping and the registration. No row sets
  // both.
  bool counterparty, mitigation;
};
// The row number also selects the slots, since declare_variables reads row g from slot 10 * g + 1
// on. Moving or inserting a row therefore changes which lists the later rows read.
const Group kGroups[] = {
    {kKindInstrument, 2, "instrument variable", false, false},
    {kKindFactor, 3, "risk factor variable", false, false},
    {kKindReference, 4, "reference variable", false, false},
    {kKindOutput, 5, "output variable", false, false},
    {kKindProject, 6, "project variable", false, false},
    {kKindState, 7, "state variable", false, false},
    {kKindCounterparty, 8, "counterparty variable", true, false},
    {kKindMitigation, 9, "mitigation variable", false, true},
};

// Attribute codes of the declaration items.
enum : int {
  // The codes arrive as doubles in the codes list and are cut to int for the switch in
  // apply_attributes. 10 has no name here, so it ends in the default case with 99.
  kAttrLength = 1,
  kAttrFormat = 2,
  kAttrLabel = 3,
  kAttrCurrency = 4,
  kAttrFromCurrency = 5,
  kAttrMaturity = 6,
  kAttrCategory = 7,
  kAttrBase = 8,
  kAttrRefFrom = 9,
  kAttrGroup = 11,
  kAttrDrop = 12,
  kAttrLagGrid = 13,
  kAttrLevel = 14,
  kAttrRefmap = 15,
  kAttrFx = 16,
  kAttrHolding = 17,
  kAttrShortPos = 18,
  kAttrPost = 19,
  kAttrRollup = 20,
  kAttrCompType = 21
};

// The lists of one group (first slot b + 1).
struct GroupLists {
  // Every cursor runs on through all items of the group, and attributes of the same value type
  // share one list in the order they were written. An item with LENGTH, LABEL and MATURITY takes
  // two numbers, one text and one unit; taking one too few or too many shifts the values of all
  // later items.
  Cursor<double> codes, numbers, units, rollups, comptypes;
  Cursor<int> item_counts, name_counts;
  Cursor<std::string> names, types, roles, texts, refnames;
  GroupLists(const RSKSTMT* s, int b)
      : codes(numbers_of(s, b + 1), 0.0),
        numbers(numbers_of(s, b + 6), missing_value()),
        units(numbers_of(s, b + 8), 0.0),
        rollups(numbers_of(s, b + 10), 0.0),
        comptypes(numbers_of(s, b + 60), 0.0),
        item_counts(counts_of(s, b + 2), 0),
        name_counts(counts_of(s, b + 10), 0),
        names(texts_of(s, b + 3), std::string()),
        types(texts_of(s, b + 4), std::string()),
        roles(texts_of(s, b + 5), std::string()),
        texts(texts_of(s, b + 7), std::string()),
        refnames(texts_of(s, b + 9), std::string()) {}
};

// The texts of one item's definition (the request points into them).
struct Item {
  // The strings must stay alive and unchanged from point_request until rskvard returns, because
  // the request holds pointers to them, not copies.
  std::string name, label, format, currency, from_currency, ref1, ref2, group, lag_grid;
  std::vector<std::string> pairs, categories;
};

// Applies the attribute codes of one item to its request; 0, or 99 for a code that no option
// produces.
int apply_attributes(GroupLists& l, int codes, Item& item, RSKVARDEF& def) {
  // An unknown code raises the result to 99 but does not end the loop: the remaining codes must
  // still take their values, or the next item would get them.
  int rc = 0;
  NameRun run{&l.refnames, &l.name_counts};
  for (int i = 0; i < codes; ++i) {
    double code = l.codes.next();
    switch (static_cast<int>(code)) {
      case kAttrLength:
        def.length = number_or_zero(l.numbers.next());
        break;
      case kAttrFormat:
        item.format = upper(l.texts.next());
        break;
      case kAttrLabel:
        item.label = l.texts.next();
        break;
      case kAttrCurrency:
        item.currency = l.texts.next();
        check_currency(item.currency);
        break;
      case kAttrFromCurrency:
        item.from_currency = l.texts.next();
        check_currency(item.from_currency);
        break;
      case kAttrMaturity:
        // Unlike the length, a missing maturity is passed on as missing instead of 0, so the two
        // stay distinguishable. The unit comes from its own list, one entry for each MATURITY.
        def.maturity = l.numbers.next();
        def.maturity_unit = get_time_unit(static_cast<int>(l.units.next()));
        break;
      case kAttrCategory: {
        std::vector<std::string> names = run.take();
        // Names are appended, so several CATEGORY attributes of one item add up, whereas a
        // repeated label or currency replaces the earlier one.
        item.categories.insert(item.categories.end(), names.begin(), names.end());
        break;
      }
      case kAttrRefmap: {
        std::vector<std::string> names = run.take();
        item.pairs.insert(item.pairs.end(), names.begin(), names.end());
        break;
      }
      case kAttrBase:
        item.ref1 = l.texts.next();
        break;
      case kAttrRefFrom:
        item.ref2 = l.texts.next();
        break;
      case kAttrGroup:
        item.group = l.texts.next();
        break;
      case kAttrDrop:
        def.drop = number_or_zero(l.numbers.next()) != 0;
        break;
      case kAttrLagGrid:
        item.lag_grid = l.texts.next();
        break;
      case kAttrLevel: {
        int level = number_or_zero(l.numbers.next());
        // Only levels 1 and 2 are kept; any other number, such as 3, and a missing value become 0.
        def.measurement = level == 1 || level == 2 ? level : 0;
        break;
      }
      case kAttrFx:
        def.no_fx = number_or_zero(l.numbers.next());
        break;
      case kAttrHolding:
        def.no_holding = number_or_zero(l.numbers.next());
        break;
      case kAttrShortPos:
        def.no_short = number_or_zero(l.numbers.next());
        break;
      case kAttrPost:
        def.post_pricing = number_or_zero(l.numbers.next());
        break;
      case kAttrRollup:
        def.rollup = number_or_zero(l.rollups.next());
        break;
      case kAttrCompType:
        def.comptype = number_or_zero(l.comptypes.next());
        break;
      default:
        xebug("declare_variable: bad option code %g.", code);
        rc = std::max(rc, 99);
        break;
    }
  }
  return rc;
}

// The request's counted texts over the item's strings.
void point_request(const Item& item, RSKVARDEF& def) {
  // Must run after the last change to the item's strings. Renaming or shortening the name
  // afterwards could leave def.name with an old pointer or length.
  def.name = name_of(item.name);
  def.label = name_of(item.label);
  def.format = name_of(item.format);
  def.currency = name_of(item.currency);
  def.from_currency = name_of(item.from_currency);
  def.ref_name1 = name_of(item.ref1);
  def.ref_name2 = name_of(item.ref2);
  def.group = name_of(item.group);
  def.lag_grid = name_of(item.lag_grid);
}

// Defines one declared item; its failure code (0 when it was defined or skipped).
int declare_item(RSKCON* con, const Group& g, GroupLists& l, int codes) {
  Item item;
  // The name, type, role and all attributes are read before the first check that can return, so a
  // skipped item still uses up its own values and the next item starts at the right place.
  item.name = l.names.next();
  std::string type = upper(l.types.next());
  std::string role = upper(l.roles.next());
  RSKVARDEF def = empty_request();
  def.maturity_unit = get_time_unit(0);
  int rc = apply_attributes(l, codes, item, def);

  if (g.counterparty) {
    // The long forms are matched in any case and replaced by the short names before the system
    // name check, which therefore sees the new name.
    std::string name = upper(item.name);
    if (name == "COUNTERPARTYID") item.name = "CPTYID";
    if (name == "COUNTERPARTYTYPE") item.name = "CPTYTYPE";
  }
  if ((g.counterparty || g.mitigation) &&
      (cpty_system_variable(length_of(item.name), item.name.c_str()) ||
       mit_system_variable(length_of(item.name), item.name.c_str()))) {
    // The item is skipped with rc as it stands, which is 0 unless an option code was bad. A system
    // name alone thus gives a message but does not fail the statement.
    xpmlog(598, 7743, length_of(item.name), item.name.c_str());
    return rc;
  }
  if (item.name.size() > kNameMax) {
    xpmlog(670, 1085, length_of(item.name), item.name.c_str(), kNameMax);
    item.name.resize(kNameMax);
  }

  // Type and role are both looked up before the item is given up, so one run reports both errors.
  // 999 is the value that either lookup gives for no match.
  bool failed = false;
  def.data_type = rskcddt(con, g.type_class, type.c_str(), length_of(type));
  if (def.data_type == 999) {
    xpmlog(670, 1112, length_of(type), type.c_str(), length_of(item.name), item.name.c_str());
    failed = true;
  }
  def.kind = g.kind;
  // A counterparty or mitigation variable of the NAME role (an id or a name read from the
  // data) is an engine variable like one of the VAR role; the configuration keeps its role.
  std::string engine_role = (g.counterparty || g.mitigation) && role == "NAME" ? "VAR" : role;
  def.role = rskcdva(con, g.kind, engine_role.c_str(), length_of(engine_role));
  if (def.role == 999) {
    xpmlog(670, 1113, length_of(role), role.c_str(), length_of(item.name), item.name.c_str());
    failed = true;
  }
  if (failed) {
    xpmlog(670, 1090, "variable", item.name.c_str());
    return std::max(rc, 1);
  }

  point_request(item, def);
  def.env = con->environment;
  RSKVAR* var = nullptr;
  int r = rskvard(con, &var, &def);
  // A null variable counts as a failure even when the service returned 0; the 1 in the maximum
  // makes sure the item then reports one.
  if (r != 0 || !var) {
    xpmlog(670, 1114, "variable", length_of(item.name), item.name.c_str());
    return std::max({rc, r, 1});
  }
  if (g.counterparty || g.mitigation) {
    std::string label = item.label;
    // Registration needs the engine's variable and data type, so it comes after rskvard. If it
    // fails, the variable stays defined and still gets its pairs and categories, but the item
    // returns at least 1.
    auto add = g.counterparty ? con_add_cpty_var : con_add_mit_var;
    if (add(con, item.name.data(), label.data(), role.data(), def.data_type, var) != 0) {
      xpmlog(598, 7722, length_of(item.name), item.name.c_str(),
             g.counterparty ? "counterparty" : "mitigation");
      rc = std::max(rc, 1);
    }
  }
  if (!item.pairs.empty() || !item.categories.empty()) {
    r = add_pairs_and_categories(con, var, item.pairs, item.categories);
    if (r != 0) {
      xpmlog(670, 1090, "variable", item.name.c_str());
      rc = std::max(rc, r);
    }
  }
  return rc;
}

}  // namespace

// Declares all items of one group and returns the highest failure code, 0 when the group has no
// items. The group must be a row of kGroups, 0 to 7.
int declare_variables(RSKCON* con, RSKSTMT* s, int group) {
  const Group& g = kGroups[group];
  // Group 6, the counterparty variables, gives b = 60: its codes are in slot 61, its item counts
  // in 62 and its names in 63.
  int b = 10 * group;
  GroupLists lists(s, b);
  const std::vector<int>& counts = lists.item_counts.items();
  int n = static_cast<int>(counts.size());
  int rc = 0;
  // The configuration is set up for n variables before the loop, since declare_item registers into
  // it. A failure here is recorded, but the items are still processed.
  if (n > 0 && g.counterparty && initialize_cpty_con(con, n) != 0) {
    xpmlog(598, 7720);
    rc = 1;
  }
  if (n > 0 && g.mitigation && initialize_mit_con(con, n) != 0) {
    xpmlog(598, 319);
    rc = 1;
  }
  int previous = 0;
  for (int i = 0; i < n; ++i) {
    // The counts are running totals: 2, 2, 5 means 2, 0 and 3 attributes. A total below the
    // previous one is taken as no attributes.
    int codes = std::max(0, counts[i] - previous);
    previous = counts[i];
    rc = std::max(rc, declare_item(con, g, lists, codes));
  }
  return rc;
}

int declare_stmt(RSKCON* con, RSKSTMT* s) {
  // Set before anything is defined, so the rebuilds are requested even when some or all of the
  // items fail.
  con->var_rebuild_pending = con->type_rebuild_pending = con->method_rebuild_pending = 1;
  con->last_declaration = wzdttme();
  int rc = 0;
  for (int group = 0; group < static_cast<int>(std::size(kGroups)); ++group) {
    // Every group is run whatever the earlier ones returned. Any failure code, 99 included,
    // becomes 1 in the statement's result.
    if (declare_variables(con, s, group) != 0) {
      xpmlog(670, 1111, kGroups[group].word);
      rc = 1;
    }
  }
  return rc;
}

// ----- ARRAY -----

namespace {

// ARRAY has its own numbering: 3 to 5 agree with the DECLARE codes, but 6 is a category here and a
// maturity there, so the two sets cannot be interchanged.
enum : int {
  kArrLabel = 3,
  kArrCurrency = 4,
  kArrFromCurrency = 5,
  kArrCategory = 6,
  kArrElements = 7,
  kArrTimegrid = 8,
  kArrGroup = 9,
  kArrRefmap = 10
};

// An ARRAY statement has one group only, so the slots are fixed. Elements have their own names and
// running counts, apart from those shared by categories and reference maps.
struct ArrayLists {
  Cursor<double> codes;
  Cursor<int> array_counts, name_counts, element_counts;
  Cursor<std::string> names, kinds, refnames, texts, elements, grids;
  explicit ArrayLists(const RSKSTMT* s)
      : codes(numbers_of(s, 1), 0.0),
        array_counts(counts_of(s, 2), 0),
        name_counts(counts_of(s, 6), 0),
        element_counts(counts_of(s, 8), 0),
        names(texts_of(s, 3), std::string()),
        kinds(texts_of(s, 4), std::string()),
        refnames(texts_of(s, 5), std::string()),
        texts(texts_of(s, 7), std::string()),
        elements(texts_of(s, 9), std::string()),
        grids(texts_of(s, 11), std::string()) {}
};

struct ArrayItem {
  Item texts;
  std::vector<std::string> elements;
  std::string grid;
  // The flags record that the attribute was written, which an empty list cannot show: ELEMENTS
  // without names gets message 1004, while neither attribute gets 1006.
  bool has_elements = false, has_grid = false;
};

// Applies one array's attribute codes; 0, or 99 for a code that no option produces.
int apply_array_attributes(ArrayLists& l, int codes, ArrayItem& a) {
  int rc = 0;
  NameRun run{&l.refnames, &l.name_counts};
  NameRun elements{&l.elements, &l.element_counts};
  for (int i = 0; i < codes; ++i) {
    double code = l.codes.next();
    switch (static_cast<int>(code)) {
      case kArrLabel:
        a.texts.label = l.texts.next();
        break;
      case kArrCurrency:
        a.texts.currency = l.texts.next();
        check_currency(a.texts.currency);
        break;
      case kArrFromCurrency:
        a.texts.from_currency = l.texts.next();
        check_currency(a.texts.from_currency);
        break;
      case kArrCategory: {
        std::vector<std::string> names = run.take();
        a.texts.categories.insert(a.texts.categories.end(), names.begin(), names.end());
        break;
      }
      case kArrRefmap: {
        std::vector<std::string> names = run.take();
        a.texts.pairs.insert(a.texts.pairs.end(), names.begin(), names.end());
        break;
      }
      case kArrElements: {
        std::vector<std::string> names = elements.take();
        a.elements.insert(a.elements.end(), names.begin(), names.end());
        a.has_elements = true;
        break;
      }
      case kArrTimegrid:
        a.grid = l.grids.next();
        a.has_grid = true;
        break;
      case kArrGroup:
        a.texts.group = l.texts.next();
        break;
      default:
        xebug("array_stmt: bad option code %g for %*s.", code, length_of(a.texts.name),
              a.texts.name.c_str());
        rc = std::max(rc, 99);
        break;
    }
  }
  return rc;
}

// Defines one array; its failure code.
int define_array(RSKCON* con, ArrayLists& l, int codes) {
  ArrayItem a;
  a.texts.name = l.names.next();
  const std::string& name = a.texts.name;
  std::string kind = upper(l.kinds.next());
  int rc = 0;
  // Arrays are always risk factors, so the kind is looked up among the roles of that group. On 999
  // the function goes on just far enough to read the attributes.
  int role = rskcdva(con, kKindFactor, kind.c_str(), length_of(kind));
  if (role == 999) {
    xpmlog(670, 1001, length_of(kind), kind.c_str(), length_of(name), name.c_str());
    rc = 1;
  }
  rc = std::max(rc, apply_array_attributes(l, codes, a));
  // When both are written the elements win and the grid is dropped. The message does not change
  // rc, so the array can still succeed.
  if (a.has_elements && a.has_grid) {
    xpmlog(670, 1002, length_of(name), name.c_str());
    a.has_grid = false;
  }

  if (role == 999) return rc;  // its attributes are read: the next array's follow

  RSKVAR* var = nullptr;
  int defined = 1;
  {
    RSKVARDEF def = empty_request();
    def.data_type = kTypeArray;
    def.kind = kKindFactor;
    def.role = role;
    def.name = name_of(name);
    def.label = name_of(a.texts.label);
    def.currency = name_of(a.texts.currency);
    def.from_currency = name_of(a.texts.from_currency);
    def.group = name_of(a.texts.group);
    def.env = con->environment;
    defined = rskvard(con, &var, &def);
    if (!var) defined = std::max(defined, 1);
  }
  if (defined != 0) {
    // The array is not defined: its elements and time grid have nowhere to go.
    xpmlog(670, 1114, "array", length_of(name), name.c_str());
    return std::max(rc, 1);
  }
  if (a.has_elements) {
    if (a.elements.empty()) {
      xpmlog(670, 1004, length_of(name), name.c_str());
      rc = std::max(rc, 1);
    }
    for (const std::string& e : a.elements) {
      NameHead element = name_of(e);
      // Elements are added one at a time in written order; one that fails is reported and the rest
      // are still added.
      if (rskarya(con, var, &element) != 0) {
        xpmlog(670, 1005, length_of(e), e.c_str(), length_of(name), name.c_str());
        rc = std::max(rc, 1);
      }
    }
  } else if (a.has_grid) {
    // For a time grid only its name is stored in the variable and the array is flagged; no
    // elements are added here.
    rskname(con, &var->lag_grid_name, a.grid.c_str(), length_of(a.grid));
    var->array_flag = 1;
  } else {
    // The variable already exists at this point, so an array with neither attribute stays defined,
    // without elements, and the statement fails.
    xpmlog(670, 1006, length_of(name), name.c_str());
    rc = std::max(rc, 1);
  }
  if (!a.texts.pairs.empty() || !a.texts.categories.empty())
    rc = std::max(rc, add_pairs_and_categories(con, var, a.texts.pairs, a.texts.categories));
  return rc;
}

}  // namespace

int array_stmt(RSKCON* con, RSKSTMT* s) {
  con->var_rebuild_pending = con->type_rebuild_pending = con->method_rebuild_pending = 1;
  ArrayLists lists(s);
  int rc = 0;
  int previous = 0;
  for (int count : lists.array_counts.items()) {
    int codes = std::max(0, count - previous);
    previous = count;
    // The highest code is returned unchanged, so a bad option code gives 99 here, where
    // declare_stmt would give 1.
    rc = std::max(rc, define_array(con, lists, codes));
  }
  return rc;
}

}  // namespace qor
