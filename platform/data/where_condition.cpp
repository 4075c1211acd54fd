// WHERE conditions (see where_condition.h): the parsed text is checked and its names collected
// once; compiling builds the program "#W = condition" over the bound names (a name no program
// can spell, so it never meets a bound one) and runs it with the language's VM.
#include "platform/data/where_condition.h"

#include <cmath>

#include "platform/language/compiler.h"
#include "platform/language/functions.h"
#include "platform/language/parser.h"
#include "platform/language/runtime.h"

namespace qor::platform::data {

namespace lang = qor::platform::language;

namespace {

constexpr const char* kResult = "#W";
// Compiler diagnostics of WHERE conditions (message set 421).
constexpr int kRefusedFunction = 1170, kNotInWhere = 1171, kMixedTypes = 1172;
// Compiler notes of a conversion between numbers and characters.
constexpr int kNoteToNumber = 17, kNoteToText = 19;

// Collects the names of a parsed condition and refuses what a condition may not hold: a
// function with effects (or none of the library's), an array reference, a structure field.
class Scan {
 public:
  Scan(lang::Diagnostics& d, std::vector<std::string>& names, std::vector<std::string>& shown)
      : diags_(d), names_(names), shown_(shown) {}
  bool ok() const { return ok_; }

  void expr(const lang::Expr& e) {
    using lang::ExprKind;
    switch (e.kind) {
      case ExprKind::Name:
        add_name(e);
        return;
      case ExprKind::Call:
        if (!allowed_function(e.text)) refuse(kRefusedFunction, e, e.text);
        break;
      case ExprKind::Index:
        refuse(kNotInWhere, e, e.text + (e.num == 1 ? "{*}" : "{...}"));
        return;
      case ExprKind::Field:
        refuse(kNotInWhere, e, dotted(e));
        return;
      default:
        break;
    }
    for (const auto& k : e.kids) expr(*k);
  }

 private:
  static bool allowed_function(const std::string& name) {
    const lang::LibraryFunction* f = lang::find_function(name);
    return f && (f->effects & ~lang::kFnNotFromArguments) == 0;
  }
  static std::string dotted(const lang::Expr& e) {
    if (e.kind != lang::ExprKind::Field || e.kids.empty()) return e.text;
    return dotted(*e.kids[0]) + "." + e.text;
  }
  void add_name(const lang::Expr& e) {
    for (const std::string& n : names_)
      if (n == e.text) return;
    names_.push_back(e.text);
    shown_.push_back(e.spelling.empty() ? e.text : e.spelling);
  }
  void refuse(int number, const lang::Expr& e, const std::string& what) {
    diags_.add(number, e.line, e.column, what);
    ok_ = false;
  }

  lang::Diagnostics& diags_;
  std::vector<std::string>& names_;
  std::vector<std::string>& shown_;
  bool ok_ = true;
};

lang::ExprPtr wrap(lang::ExprKind kind, lang::ExprPtr inner) {
  auto e = std::make_unique<lang::Expr>();
  e->kind = kind;
  e->line = inner->line;
  e->column = inner->column;
  e->kids.push_back(std::move(inner));
  return e;
}

// NOT MISSING(value): the truth of a character value, which is true unless blank.
lang::ExprPtr not_blank(lang::ExprPtr value) {
  auto call = wrap(lang::ExprKind::Call, std::move(value));
  call->text = "MISSING";
  auto e = wrap(lang::ExprKind::Unary, std::move(call));
  e->op = lang::OpCode::Not;
  return e;
}

}  // namespace

WhereCondition::WhereCondition() = default;
WhereCondition::~WhereCondition() = default;

WhereFault WhereCondition::parse(const std::string& text, int line, int column) {
  text_ = text;
  line_ = line;
  column_ = column;
  parsed_ = empty_ = false;
  names_.clear();
  spellings_.clear();
  bindings_.clear();
  bound_.clear();
  program_.reset();
  diags_ = lang::Diagnostics{};
  lang::ExprPtr tree;
  if (!lang::parse_where_expression(text, line, column, diags_, tree)) return WhereFault::Syntax;
  empty_ = tree == nullptr;
  if (tree) {
    Scan scan(diags_, names_, spellings_);
    scan.expr(*tree);
    if (!scan.ok()) return WhereFault::Refused;
  }
  bindings_.resize(names_.size());
  bound_.assign(names_.size(), 0);
  parsed_ = true;
  return WhereFault::None;
}

void WhereCondition::bind(std::size_t name, const WhereBinding& b) {
  if (name >= bindings_.size()) return;
  bindings_[name] = b;
  bound_[name] = 1;
  program_.reset();
}

WhereFault WhereCondition::compile() {
  program_.reset();
  result_ = -1;
  {
    std::lock_guard lk(pool_mu_);
    pool_.clear();
  }
  if (!parsed_) return WhereFault::Syntax;
  if (empty_) return WhereFault::None;
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (!bound_[i]) return WhereFault::Unbound;
  // A character condition is true when not blank: compiled again as NOT MISSING(condition).
  for (bool character : {false, true}) {
    lang::CompileSession session;
    for (std::size_t i = 0; i < names_.size(); ++i)
      session.bind_external(names_[i], bindings_[i].is_char, 0, bindings_[i].offset,
                            bindings_[i].is_char ? bindings_[i].length : 8);
    lang::Diagnostics scratch;
    lang::ExprPtr condition;
    if (!lang::parse_where_expression(text_, line_, column_, scratch, condition) || !condition)
      return WhereFault::Syntax;
    if (character) condition = not_blank(std::move(condition));
    auto st = std::make_unique<lang::Stmt>();
    st->kind = lang::StmtKind::Assign;
    st->line = line_;
    st->column = column_;
    st->lhs = std::make_unique<lang::Expr>();
    st->lhs->kind = lang::ExprKind::Name;
    st->lhs->text = st->lhs->spelling = kResult;
    st->rhs = std::move(condition);
    // A statement that does not fit is in the session's diagnostics, and compile answers null.
    (void)session.push_parsed(std::move(st));
    std::shared_ptr<const lang::Program> p = session.compile();
    if (!p) {
      for (const lang::Diagnostic& d : session.diagnostics().items())
        diags_.add(d.number, d.line, d.column, d.arg1, d.arg2);
      return WhereFault::Compile;
    }
    for (const lang::CompileNote& n : session.notes())
      if ((n.number == kNoteToNumber || n.number == kNoteToText) && !n.places.empty()) {
        diags_.add(kMixedTypes, n.places[0].line, n.places[0].column);
        return WhereFault::Types;
      }
    int result = p->find_symbol(kResult);
    if (result < 0) return WhereFault::Compile;
    if (p->symbols[static_cast<std::size_t>(result)].is_char) continue;
    program_ = std::move(p);
    result_ = result;
    return WhereFault::None;
  }
  return WhereFault::Compile;
}

std::unique_ptr<lang::Frame> WhereCondition::take_frame() const {
  {
    std::lock_guard lk(pool_mu_);
    if (!pool_.empty()) {
      std::unique_ptr<lang::Frame> f = std::move(pool_.back());
      pool_.pop_back();
      return f;
    }
  }
  return std::make_unique<lang::Frame>(program_);
}

void WhereCondition::give_frame(std::unique_ptr<lang::Frame> f) const {
  std::lock_guard lk(pool_mu_);
  pool_.push_back(std::move(f));
}

namespace {

// Runs the condition's program in a frame over `base`: a number that is neither missing nor
// zero is true.
bool run_condition(lang::Frame& f, int result, const void* base) {
  f.set_base(0, const_cast<void*>(base));
  if (f.run() == lang::RunStatus::Error) return false;
  double v = f.number(result);
  return !std::isnan(v) && v != 0;
}

}  // namespace

bool WhereCondition::evaluate(const void* base) const {
  if (!program_) return empty_ && parsed_;
  std::unique_ptr<lang::Frame> f = take_frame();
  bool pass = run_condition(*f, result_, base);
  give_frame(std::move(f));
  return pass;
}

WhereEvaluator::WhereEvaluator(const WhereCondition& c)
    : pass_all_(c.empty() && c.compiled()), result_(c.result_) {
  if (c.program_) frame_ = std::make_unique<lang::Frame>(c.program_);
}

WhereEvaluator::WhereEvaluator(WhereEvaluator&&) noexcept = default;
WhereEvaluator::~WhereEvaluator() = default;

bool WhereEvaluator::operator()(const void* base) {
  if (!frame_) return pass_all_;
  return run_condition(*frame_, result_, base);
}

}  // namespace qor::platform::data
