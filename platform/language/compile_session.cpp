// The compile session: statements pushed one at a time are parsed at once and placed in the
// program tree; compile() runs the semantic pass and the code generator once.
#include "platform/language/compiler.h"
#include "platform/language/compiler_internal.h"
#include "platform/language/program_builder.h"

namespace qor::platform::language {

CompileSession::CompileSession() : builder_(std::make_unique<ProgramBuilder>()) {}
CompileSession::~CompileSession() = default;

void CompileSession::bind_external(const std::string& name, bool is_char, int slot, int offset,
                                   int length) {
  if (slot < 0 || offset < 0 || length < 1) return;  // not a valid place: the name stays local
  externals_.push_back(ExternalVar{upper_name(name), is_char, slot, offset, length});
}

void CompileSession::bind_external_array(const std::string& name, char kind, int slot,
                                         std::vector<int> extents) {
  if (slot < 0 || (kind != 'm' && kind != 'a') || extents.empty()) return;
  for (int e : extents)
    if (e < 1) return;
  external_arrays_.push_back(ExternalArray{upper_name(name), kind, slot, std::move(extents)});
}

void CompileSession::define_struct(const std::string& type, std::vector<ExternalField> fields) {
  for (auto& f : fields) f.name = upper_name(f.name);
  structs_.push_back(StructType{upper_name(type), std::move(fields)});
}

int CompileSession::push(const std::string& text, int line, int column) {
  if (compiled_) {
    diags_.add(1041, line, column);
    return 1;
  }
  int before = diags_.count();
  ParsedStatement ps;
  if (parse_statement(text, line, column, diags_, ps)) place(std::move(ps), line, column);
  return added_since(before);
}

int CompileSession::push_parsed(StmtPtr stmt) {
  if (!stmt) return 0;
  if (compiled_) {
    diags_.add(1041, stmt->line, stmt->column);
    return 1;
  }
  int before = diags_.count();
  ParsedStatement ps;
  int line = stmt->line, column = stmt->column;
  ps.stmt = std::move(stmt);
  place(std::move(ps), line, column);
  return added_since(before);
}

// The diagnostics added since `before`; any of them fails the session.
int CompileSession::added_since(int before) {
  int added = diags_.count() - before;
  if (added) failed_ = true;
  return added;
}

// A parsed statement into the program, unless the host's statement check refuses it.
void CompileSession::place(ParsedStatement ps, int line, int column) {
  std::string refused;
  if (check_ && ps.stmt && check_(*ps.stmt, refused) != 0) {
    diags_.add(1090, line, column, refused.empty() ? ps.stmt->name : refused);
    return;
  }
  // A statement that does not fit the program's structure has added its diagnostic, which
  // compile reads.
  (void)builder_->push(std::move(ps), diags_);
}

std::shared_ptr<const Program> CompileSession::compile() {
  if (compiled_) return nullptr;
  compiled_ = true;
  (void)builder_->finish(diags_);  // blocks left open are diagnostics, counted below
  prepend_host_instances();
  // After syntax errors the statements that did parse are still checked, so one run shows
  // every error; no program results.
  int first_slot = 0;
  for (const auto& x : externals_) first_slot = std::max(first_slot, x.slot + 1);
  for (const auto& x : external_arrays_) {
    int n = 1;
    for (std::size_t d = 0; x.kind == 'a' && d < x.extents.size(); ++d) n *= x.extents[d];
    first_slot = std::max(first_slot, x.slot + n);
  }
  Compiler c(diags_, notes_, externals_, structs_, first_slot);
  c.set_installed(&installed_);
  c.set_external_arrays(&external_arrays_);
  std::shared_ptr<Program> p = c.compile(builder_->tree());
  instance_slots_ = c.instance_slots;
  if (p) p->installed = installed_;
  if (!p || diags_.count() || failed_) return nullptr;
  return p;
}

void CompileSession::install_function(InstalledFunction f) {
  f.name = upper_name(f.name);
  for (auto& g : installed_)
    if (g.name == f.name) {
      g = std::move(f);
      return;
    }
  installed_.push_back(std::move(f));
}

bool CompileSession::has_installed(const std::string& upper) const {
  for (const auto& g : installed_)
    if (g.name == upper) return true;
  return false;
}

void CompileSession::declare_instance(const std::string& type, const std::string& name) {
  host_instances_.push_back({upper_name(type), upper_name(name)});
}

// The host's instances are declared before the program's first statement, so every statement
// sees them whatever the order in which the host made them.
void CompileSession::prepend_host_instances() {
  StmtList& main = builder_->tree().main;
  StmtList made;
  for (const auto& [type, name] : host_instances_) {
    auto st = std::make_unique<Stmt>();
    st->kind = StmtKind::Struct;
    st->type_name = type;
    VarItem v;
    v.name = name;
    v.spelling = name;
    st->vars.push_back(v);
    made.push_back(std::move(st));
  }
  main.insert(main.begin(), std::make_move_iterator(made.begin()),
              std::make_move_iterator(made.end()));
}

int CompileSession::slot_of(const std::string& name) const {
  std::string u = upper_name(name);
  for (const auto& [n, slot] : instance_slots_)
    if (n == u) return slot;
  for (const auto& x : externals_)
    if (x.name == u) return x.slot;
  return -1;
}

}  // namespace qor::platform::language
