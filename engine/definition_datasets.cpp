// The arrays, reference-pairs and categories data sets. The writers walk the variables in
// definition order; the readers take the observations group by group (the consecutive
// observations of one array or risk factor) with the context's loading flag set, so that
// names may refer to variables that a later group or data set defines.
#include "engine/definition_datasets.h"

#include <cstring>
#include <vector>

#include "engine/arrays.h"
#include "engine/dataset_columns.h"
#include "engine/rskcon.h"
#include "engine/variables.h"
#include "host/log.h"
#include "host/text.h"
#include "records/env_record.h"
#include "support/runtime.h"

namespace qor {
namespace {

constexpr int kFailedGroupsLimit = 20;
constexpr int kStop = -1;

// One observation of any of the three data sets: the name that groups the observations and
// up to two more columns.
struct DefinitionRow {
  char key[32];
  char first[256];
  char second[256];
};
using Group = std::vector<DefinitionRow>;

void blank(DefinitionRow* row) { std::memset(row, ' ', sizeof *row); }

// The columns of a data set: names and lengths, the first the grouping one; the writers'
// spelling of the names and their labels.
struct Layout {
  const char* names[3];
  int lengths[3];
  int labels[3];
  int count;
};
constexpr Layout kArrayLayout{
    {"ARRAYNAM", "TYPE", "CONTENT"}, {32, 16, 256}, {5035, 5031, 5032}, 3};
constexpr Layout kPairLayout{{"NAME", "REFVAR", "REFKEY"}, {32, 32, 32}, {5036, 5037, 5038}, 3};
constexpr Layout kCategoryLayout{{"Name", "Category"}, {32, 32}, {5036, 5017}, 2};

char* column_buffer(DefinitionRow* row, int i) {
  return i == 0 ? row->key : i == 1 ? row->first : row->second;
}

// What a reader does with each group and after the last.
class GroupStep {
 public:
  virtual ~GroupStep() = default;
  // The group's failure (0 or 1), or kStop to end the reading before this group.
  virtual int group(RSKCON* con, const Group& rows) = 0;
  virtual void finish() {}
};

// Reads the next group into rows; false at the end. A row read past the group is kept in
// pending for the next call. *status is the status that ended the data set.
bool next_group(XODS* handle, XVSEL* selection, DefinitionRow* row, DefinitionRow* pending,
                bool* has_pending, Group* rows, int* status) {
  rows->clear();
  if (*has_pending) {
    rows->push_back(*pending);
    *has_pending = false;
  } else if (*status == 0) {
    blank(row);
    if ((*status = read_row(handle, selection)) != 0) return false;
    rows->push_back(*row);
  } else {
    return false;
  }
  while (*status == 0) {
    blank(row);
    if ((*status = read_row(handle, selection)) != 0) break;
    if (std::memcmp(row->key, rows->front().key, sizeof row->key) != 0) {
      *pending = *row;
      *has_pending = true;
      break;
    }
    rows->push_back(*row);
  }
  return true;
}

// The common reading frame: binds the layout's columns, opens the environment's catalog,
// runs the step over every group; the largest group failure, or 1 when the data set, its
// columns or the catalog cannot be had or a read failed.
int read_groups(RSKCON* con, const char* libref, const NameHead* member, const Layout& layout,
                GroupStep& step) {
  DefinitionRow row;
  blank(&row);
  InputColumn columns[3];
  for (int i = 0; i < layout.count; ++i)
    columns[i] = {layout.names[i], kXoCharacter, column_buffer(&row, i), layout.lengths[i], true};
  XODS* handle = nullptr;
  XVSEL* selection = nullptr;
  if (open_input(libref, member, columns, layout.count, &handle, &selection) != 0) return 1;
  if (open_environment_catalog(con) != 0) {
    xvgett(selection);
    (void)xoclose(handle, 0);  // only read: nothing to keep
    return 1;
  }
  const unsigned char loading = con->loading;
  con->loading = 1;
  int result = 0, status = 0;
  bool has_pending = false;
  DefinitionRow pending;
  Group rows;
  while (next_group(handle, selection, &row, &pending, &has_pending, &rows, &status)) {
    int failure = step.group(con, rows);
    if (failure == kStop) break;
    if (failure > result) result = failure;
  }
  if (status != 0 && status != kXoEndOfData) result = 1;
  step.finish();
  con->loading = loading;
  xvgett(selection);
  (void)xoclose(handle, 0);  // only read: nothing to keep
  close_environment_catalog(con);
  con->env_changed = 1;
  return result;
}

// ---- Arrays ----

// Row kinds of the arrays data set: TYPE is recognised by its first characters, any case.
enum RowKind {
  kRole,
  kLabel,
  kCurrency,
  kFromCurrency,
  kGroup,
  kTimeGrid,
  kElement,
  kCategory,
  kIgnored
};
struct RowKeyword {
  const char* word;
  int compared;
  RowKind kind;
};
constexpr RowKeyword kRowKeywords[] = {
    {"ROLE", 4, kRole},         {"LABEL", 5, kLabel},          {"DESC", 4, kLabel},
    {"CURRENCY", 8, kCurrency}, {"FROMCUR", 7, kFromCurrency}, {"GROUP", 5, kGroup},
    {"TIMEGRID", 8, kTimeGrid}, {"ELEMENT", 7, kElement},      {"CATEGORY", 8, kCategory}};

RowKind row_kind(const DefinitionRow& row) {
  for (const RowKeyword& k : kRowKeywords)
    if (wzbcup(row.first, k.word, k.compared) == 0) return k.kind;
  return kIgnored;
}

NameHead content(const DefinitionRow& row, int limit = 32) {
  return field_text(row.second, sizeof row.second, limit);
}

// What pass 1 collects of an array's rows.
struct ArrayAttributes {
  bool has_role = false;
  int role = 0;
  NameHead label{}, group{};
  char currency[3] = {' ', ' ', ' '};
  char from_currency[3] = {' ', ' ', ' '};
};

NameHead code_text(const char* code) {
  return code[0] == ' ' ? NameHead{} : NameHead{0, 3, const_cast<char*>(code)};
}

// Pass 1: role, label, group and currencies; 1 after an unknown role.
int collect_attributes(RSKCON* con, const Group& rows, const NameHead& name, ArrayAttributes* a) {
  int failure = 0;
  for (const DefinitionRow& row : rows) {
    switch (row_kind(row)) {
      case kRole: {
        NameHead text = content(row, 256);
        char keyword[256];
        std::memcpy(keyword, text.text, text.length);
        wzstrup(keyword, text.length);
        a->role = rskcdva(con, kKindFactor, keyword, text.length);
        a->has_role = true;
        if (a->role == 999) {
          xpmlog(598, 3142, static_cast<int>(text.length), text.text, static_cast<int>(name.length),
                 name.text);
          failure = 1;
        }
        break;
      }
      case kLabel:
        a->label = content(row, 256);
        break;
      case kCurrency:
        std::memcpy(a->currency, row.second, 3);
        break;
      case kFromCurrency:
        std::memcpy(a->from_currency, row.second, 3);
        break;
      case kGroup:
        a->group = content(row);
        break;
      default:
        break;
    }
  }
  return failure;
}

// Pass 2 over the defined array: time grid, elements and categories; 1 when one was refused.
int add_contents(RSKCON* con, const Group& rows, const NameHead& name, RSKVAR* array) {
  int failure = 0;
  for (const DefinitionRow& row : rows) {
    NameHead text = content(row);
    switch (row_kind(row)) {
      case kTimeGrid:
        rskname(con, &array->lag_grid_name, text.text, text.length);
        array->array_flag = 1;
        break;
      case kElement:
        if (rskarya(con, array, &text) != 0) {
          xpmlog(598, 1086, static_cast<int>(text.length), text.text, static_cast<int>(name.length),
                 name.text);
          failure = 1;
        }
        break;
      case kCategory:
        if (rskvarb(con, array, &text) != 0) failure = 1;
        break;
      default:
        break;
    }
  }
  return failure;
}

class ArrayStep : public GroupStep {
 public:
  explicit ArrayStep(DatasetName dataset) : dataset_(dataset) {}

  int group(RSKCON* con, const Group& rows) override {
    if (con->out_of_memory) {
      xpmlog(598, 500);
      return kStop;
    }
    if (read_ - defined_ >= kFailedGroupsLimit) {
      xpmlog(598, 1097, kFailedGroupsLimit, dataset_.libref_length, dataset_.libref,
             dataset_.member_length, dataset_.member);
      return kStop;
    }
    ++read_;
    NameHead name = field_text(rows.front().key, sizeof rows.front().key);
    ArrayAttributes a;
    if (collect_attributes(con, rows, name, &a) != 0) return 1;
    RSKVAR* array = define_array(con, name, a);
    if (!array) return 0;
    int failure = add_contents(con, rows, name, array);
    if (failure == 0) ++defined_;
    return failure;
  }

  void finish() override {
    xpmlog(598, 1088, read_, defined_, dataset_.libref_length, dataset_.libref,
           dataset_.member_length, dataset_.member);
  }

 private:
  // The array of the group, or null after 598/1084 or 598/1085.
  static RSKVAR* define_array(RSKCON* con, const NameHead& name, const ArrayAttributes& a) {
    if (!a.has_role) {
      xpmlog(598, 1084, static_cast<int>(name.length), name.text);
      return nullptr;
    }
    RSKVARDEF def = empty_request();
    def.name = name;
    def.label = a.label;
    def.data_type = kTypeArray;
    def.kind = kKindFactor;
    def.role = a.role;
    def.group = a.group;
    def.currency = code_text(a.currency);
    def.from_currency = code_text(a.from_currency);
    def.env = con->environment;
    RSKVAR* array = nullptr;
    if (rskvard(con, &array, &def) != 0 || !array) {
      xpmlog(598, 1085, static_cast<int>(name.length), name.text);
      return nullptr;
    }
    return array;
  }

  DatasetName dataset_;
  int read_ = 0, defined_ = 0;
};

// ---- Reference pairs and categories ----

// Adds the pairs (or categories) of each group to its risk factor. A name that is not a risk
// factor, or one of another environment, skips the group with its message.
class RiskFactorStep : public GroupStep {
 public:
  RiskFactorStep(bool categories, int unknown, int foreign)
      : categories_(categories), unknown_(unknown), foreign_(foreign) {}

  int group(RSKCON* con, const Group& rows) override {
    NameHead name = field_text(rows.front().key, sizeof rows.front().key);
    RSKVAR* v = rskvar(con, &name);
    if (!v || v->kind != kKindFactor) {
      xpmlog(598, unknown_, static_cast<int>(name.length), name.text);
      return 0;
    }
    if (v->env && v->env != con->environment) {
      xpmlog(598, foreign_, static_cast<int>(name.length), name.text,
             static_cast<int>(v->env->catalog_length), v->env->catalog);
      return 0;
    }
    int failure = 0;
    for (const DefinitionRow& row : rows) {
      NameHead first = field_text(row.first, 32);
      NameHead second = field_text(row.second, 32);
      int rc = categories_ ? rskvarb(con, v, &first) : rskvara(con, v, &first, &second);
      if (rc != 0) failure = 1;
    }
    return failure;
  }

 private:
  bool categories_;
  int unknown_, foreign_;
};

// ---- Writing ----

// The common writing frame: the layout's columns, then the rows that rows_of writes for each
// variable in definition order through emit.
template <class RowsOf>
int write_definitions(RSKCON* con, const char* libref, const NameHead* member, const Layout& layout,
                      RowsOf&& rows_of) {
  DefinitionRow row;
  blank(&row);
  OutputColumn columns[3];
  for (int i = 0; i < layout.count; ++i)
    columns[i] = {layout.names[i], kXoCharacter, column_buffer(&row, i), layout.lengths[i],
                  layout.labels[i]};
  XODS* handle = nullptr;
  XVPUT* list = nullptr;
  if (open_output(libref, member, columns, layout.count, &handle, &list) != 0) return 1;
  bool complete = true;
  auto emit = [&](const char* first, int first_length, const char* second, int second_length) {
    put_text(row.first, sizeof row.first, first, first_length);
    put_text(row.second, sizeof row.second, second, second_length);
    if (complete) complete = write_row(handle, list) == 0;
  };
  for (RSKVAR* v = con->variables_head; v && complete; v = v->next) {
    put_text(row.key, sizeof row.key, v->name.text, v->name.length);
    rows_of(v, emit);
  }
  return close_output(handle, list, complete);
}

bool is_array(const RSKVAR* v) { return v->kind == kKindFactor && v->data_type == kTypeArray; }

}  // namespace

int rskaryr(RSKCON* con, const char* libref, const NameHead* member, const NameHead*) {
  ArrayStep step(dataset_name(libref, member));
  return read_groups(con, libref, member, kArrayLayout, step);
}

int rskrefr(RSKCON* con, const char* libref, const NameHead* member, const NameHead*) {
  RiskFactorStep step(false, 1671, 1672);
  return read_groups(con, libref, member, kPairLayout, step);
}

int rskcatr(RSKCON* con, const char* libref, const NameHead* member, const NameHead*) {
  RiskFactorStep step(true, 1673, 1674);
  return read_groups(con, libref, member, kCategoryLayout, step);
}

int rskaryw(RSKCON* con, const char* libref, const NameHead* member, const NameHead*) {
  return write_definitions(con, libref, member, kArrayLayout, [&](RSKVAR* v, auto& emit) {
    if (!is_array(v)) return;
    const char* role = nullptr;
    int role_length = rskcnva(con, v->role, &role);
    emit("ROLE", 4, role, role_length);
    if (v->group_length) emit("GROUP", 5, v->group, v->group_length);
    const NameHead& d = v->properties.description;
    if (d.length) emit("LABEL", 5, d.text, d.length);
    if (v->currency[0] != ' ') emit("CURRENCY", 8, v->currency, 3);
    if (v->from_currency[0] != ' ') emit("FROMCUR", 7, v->from_currency, 3);
    if (v->array_flag) emit("TIMEGRID", 8, v->lag_grid_name.text, v->lag_grid_name.length);
    for (NameListNode* e = v->elements_head; e; e = e->next)
      emit("ELEMENT", 7, e->name.text, e->name.length);
  });
}

int rskrefw(RSKCON* con, const char* libref, const NameHead* member, const NameHead*) {
  return write_definitions(con, libref, member, kPairLayout, [](RSKVAR* v, auto& emit) {
    if (v->kind != kKindFactor) return;
    for (NameListNode* p = v->pairs_head; p && p->next; p = p->next->next)
      emit(p->name.text, p->name.length, p->next->name.text, p->next->name.length);
  });
}

int rskcatw(RSKCON* con, const char* libref, const NameHead* member, const NameHead*) {
  return write_definitions(con, libref, member, kCategoryLayout, [](RSKVAR* v, auto& emit) {
    if (v->kind != kKindFactor) return;
    for (NameListNode* c = v->categories_head; c; c = c->next)
      emit(c->name.text, c->name.length, "", 0);
  });
}

}  // namespace qor
