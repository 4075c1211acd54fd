// Compiling the DATA step's input and output statements: SET and MERGE declare the variables
// of their data sets (read from the data sets' descriptors, after KEEP=, DROP= and RENAME=),
// BY adds FIRST. and LAST. variables, INPUT declares what it reads. Each executable statement
// becomes one DataIo instruction that the DATA step runner carries out.
#include <algorithm>
#include <cstring>

#include "host/dataset.h"
#include "platform/language/compiler_internal.h"
#include "platform/datastep/data_statements.h"

namespace qor::platform::language {
namespace {

// Holds its own copies of one descriptor's texts, so the list stays usable after describe has
// closed the data set.
struct ColumnInfo {
  std::string name;  // as stored
  bool is_char = false;
  int length = 8;
  FormatSpec format, informat;
  std::string label;
};

// Descriptor texts come with a separate length, which alone decides how much is copied; a negative
// length counts as 0 and gives an empty string.
std::string counted(const char* text, int length) {
  return std::string(text, static_cast<std::size_t>(std::max(0, length)));
}

// With neither a name nor a width the spec is returned untouched, so "given" is not set and a
// later data set can still supply the format. A width alone is enough: no name, width 8 and
// decimals 2 gives 8 and 2, while decimals of 0 become -1.
FormatSpec spec_of(const std::string& name, int width, int decimals) {
  FormatSpec f;
  if (name.empty() && width == 0) return f;
  f.name = upper_name(name);
  f.width = width;
  f.decimals = decimals > 0 ? decimals : -1;
  f.given = true;
  return f;
}

// The variables of a data set or view as its descriptors give them; false when it cannot
// be opened.
bool describe(const DataSetRef& ref, std::vector<ColumnInfo>* out) {
  XOOPENREQ req = data_set_request(ref, kXoModeInput);
  XODS* h = nullptr;
  if (xoopen(&h, &req) != 0) return false;
  int count = 0;
  (void)xvallvr(h, &count);  // the handle was just opened
  for (int i = 1; i <= count; ++i) {
    XVDESC d;
    if (xvname(h, i, &d) != 0) continue;
    ColumnInfo c;
    c.name = counted(d.name, d.name_length);
    c.is_char = d.type == kXoCharacter;
    c.length = d.length;
    c.format = spec_of(counted(d.format, d.format_length), d.format_width, d.format_decimals);
    c.informat =
        spec_of(counted(d.informat, d.informat_length), d.informat_width, d.informat_decimals);
    c.label = counted(d.label, d.label_length);
    out->push_back(std::move(c));
  }
  (void)xoclose(h, 0);  // only read: nothing to keep
  return true;
}

// The comparison is exact, so callers pass the name in upper case.
bool listed(const std::vector<std::string>& names, const std::string& n) {
  return std::find(names.begin(), names.end(), n) != names.end();
}

}  // namespace

// Resolves the names in one statement to symbol numbers and stores them in the statement itself,
// where the runner finds them. Statements must come in source order, because BY attaches to the
// latest SET or MERGE. Problems go to the diagnostics and the loops carry on, so one pass can
// report several.
void Compiler::analyze_data_statement(Stmt& s) {
  DataStmt& d = *s.data;
  if (scope_->unit != 0) {
    diags_.add(1022, s.line, s.column, "A DATA step statement");
    return;
  }
  // Declares a numeric variable that the step itself fills, such as FIRST.x or the END= flag. A
  // name already in use as character gets message 1014. Marking it assigned records that it has a
  // value although no assignment statement sets it.
  auto automatic = [&](const std::string& name, Place at, const std::string& spelling = {}) {
    int sym = lookup_or_declare(name, spelling.empty() ? name : spelling, at);
    Symbol& v = scope_->symbols[sym];
    if (v.is_char) diags_.add(1014, at.line, at.column, name);
    v.automatic = v.retained = true;
    scope_->assigned[sym] = 1;
    return sym;
  };
  Place at{s.line, s.column};
  switch (d.kind) {
    case DataKind::Set:
    case DataKind::Merge:
      for (DataInput& in : d.inputs) {
        const DataSetRef& ref = in.ref;
        std::vector<ColumnInfo> cols;
        if (!describe(ref, &cols)) {
          diags_.add(1042, ref.line, ref.column, ref.shown());
          continue;
        }
        auto has = [&](const std::string& n) {
          for (const ColumnInfo& c : cols)
            if (upper_name(c.name) == n) return true;
          return false;
        };
        // KEEP=, DROP= and the old names of RENAME= are all checked against the stored names,
        // before any renaming.
        for (const auto* list : {&ref.keep, &ref.drop})
          for (const std::string& n : *list)
            if (!has(n)) diags_.add(1043, ref.line, ref.column, n, ref.shown());
        for (const auto& [old_name, new_name] : ref.rename)
          if (!has(old_name)) diags_.add(1043, ref.line, ref.column, old_name, ref.shown());
        for (const ColumnInfo& c : cols) {
          std::string source = upper_name(c.name);
          // Selection comes before renaming: with KEEP=A and RENAME=(A=B), column A passes the
          // test and is then declared as B.
          if (!ref.keep.empty() && !listed(ref.keep, source)) continue;
          if (listed(ref.drop, source)) continue;
          std::string name = source, spelling = c.name;
          for (std::size_t r = 0; r < ref.rename.size(); ++r)
            if (ref.rename[r].first == source) {
              name = ref.rename[r].second;
              spelling = ref.rename_spelling[r];
            }
          // A variable that exists already keeps its length, so the first declaration decides:
          // NAME with length 8 in the first data set stays 8 when the second stores it with 20.
          // Only a difference in type is an error, and that column is then left out of the input.
          auto it = scope_->names.find(name);
          int sym;
          if (it == scope_->names.end()) {
            sym = declare(name, spelling, c.is_char, c.length, at);
          } else {
            sym = it->second;
            if (scope_->symbols[sym].is_char != c.is_char) {
              diags_.add(1014, ref.line, ref.column, name);
              continue;
            }
          }
          Symbol& v = scope_->symbols[sym];
          v.retained = true;
          // The first format, informat and label found win; later data sets fill only what is
          // still open.
          if (!v.format.given) v.format = c.format;
          if (!v.informat.given) v.informat = c.informat;
          if (v.label.empty()) v.label = c.label;
          scope_->assigned[sym] = 1;
          // Pairs the stored name, needed to find the column in the data set, with the variable
          // that may carry a new name.
          in.columns.push_back(InputColumn{source, sym});
        }
        if (!ref.in_var.empty()) in.in_symbol = automatic(ref.in_var, Place{ref.line, ref.column});
      }
      if (!d.end_var.empty()) d.end_symbol = automatic(d.end_var, at);
      if (!d.nobs_var.empty()) d.nobs_symbol = automatic(d.nobs_var, at);
      // The POINT= variable is read by the input statement, so it is marked referenced as well as
      // assigned.
      if (!d.point_var.empty()) {
        d.point_symbol = lookup_or_declare(d.point_var, d.point_var, at);
        scope_->referenced[d.point_symbol] = 1;
        scope_->assigned[d.point_symbol] = 1;
        scope_->symbols[d.point_symbol].automatic = true;
      }
      // Remembered so that a following BY statement can attach to this input.
      last_input_ = &d;
      break;
    case DataKind::By: {
      if (!last_input_) {
        diags_.add(1045, s.line, s.column);
        break;
      }
      // The BY details are copied into the SET or MERGE statement. The symbol lists are cleared
      // first, so a second BY replaces the earlier one instead of adding to it.
      DataStmt& in = *last_input_;
      in.has_by = true;
      in.by = d.by;
      in.by_descending = d.by_descending;
      in.notsorted = d.notsorted;
      in.by_symbols.clear();
      in.first_symbols.clear();
      in.last_symbols.clear();
      for (const std::string& b : d.by) {
        for (const DataInput& src : in.inputs) {
          bool found = false;
          // Compares the variables' names after RENAME=, and each input data set must supply the
          // BY variable.
          for (const InputColumn& c : src.columns)
            found |= scope_->symbols[c.symbol].name == b;
          if (!found) diags_.add(1044, s.line, s.column, b, src.ref.shown());
        }
        auto it = scope_->names.find(b);
        // An unknown name still takes a place, as -1, so the symbol lists stay parallel to the BY
        // list.
        in.by_symbols.push_back(it == scope_->names.end() ? -1 : it->second);
        std::string shown = it == scope_->names.end() ? b : scope_->display[it->second];
        in.first_symbols.push_back(automatic("FIRST." + b, at, "FIRST." + shown));
        in.last_symbols.push_back(automatic("LAST." + b, at, "LAST." + shown));
      }
      break;
    }
    case DataKind::Input:
      for (InputItem& it : d.items) {
        if (it.kind == InputItem::Var) {
          // Explicit columns decide the length first: columns 5 to 12 give 12 - 5 + 1 = 8. Next
          // comes the informat width, then 8. Numeric variables take 8.
          int length = it.is_char ? (it.col_from ? it.col_to - it.col_from + 1
                                     : it.informat.width > 0 ? it.informat.width
                                                             : 8)
                                  : 8;
          int sym = lookup_or_declare(it.name, it.spelling, Place{it.line, it.column},
                                      it.is_char, length);
          if (scope_->symbols[sym].is_char != it.is_char) {
            // An informat or a character mark states the type, so a conflict is an error; a bare
            // name takes the type of the existing variable.
            if (it.informat.given || it.is_char) {
              diags_.add(1014, it.line, it.column, it.name);
              continue;
            }
            it.is_char = true;  // list input into a character variable declared before
          }
          if (it.informat.given &&
              !check_format(it.informat, it.is_char, it.line, it.column))
            continue;
          scope_->assigned[sym] = 1;
          it.symbol = sym;
        } else if (!it.name.empty()) {
          // A named item that is not a variable to read is a pointer control, whose position
          // run_input takes from a numeric register; hence the message for a character variable.
          int sym = lookup_or_declare(it.name, it.spelling, Place{it.line, it.column});
          scope_->referenced[sym] = 1;
          if (scope_->symbols[sym].is_char) diags_.add(1013, it.line, it.column, "INPUT");
          it.symbol = sym;
        }
      }
      break;
    case DataKind::Infile:
      // next_record sets this variable after each record, to 1 when no further record follows.
      if (!d.end_var.empty()) d.end_symbol = automatic(d.end_var, at);
      break;
    default:
      break;
  }
}

// Puts the statement in the program's list, which shares ownership of it, and emits an instruction
// carrying its index there.
void Compiler::gen_data_statement(Stmt& s) {
  std::shared_ptr<const DataStmt> d = s.data;
  auto& list = prog_->data_statements;
  int index = -1;
  // Matches by pointer, so generating the same statement again reuses its entry.
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i] == d) index = static_cast<int>(i);
  if (index < 0) {
    index = static_cast<int>(list.size());
    list.push_back(d);
  }
  switch (d->kind) {
    case DataKind::By:
    case DataKind::Where:
    case DataKind::Rename:
    case DataKind::Datalines:
      return;  // declarations for the whole step: the runner reads them from the list
    default:
      emit(Op::DataIo, index, 0, 0, 0, Place{s.line, s.column});
  }
}

}  // namespace qor::platform::language
