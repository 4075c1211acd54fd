// Running a PROC COMPILE program over its data: the input data set's variables, the VAR list
// and the OUTPUT columns are bound to storage of the step, so the compiled program reads the
// current observation and leaves its results where the OUT= data set takes them.
#include "proccompile/compile_run.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "host/compiler.h"
#include "host/dataset.h"
#include "host/log.h"
#include "host/missing.h"

namespace qor {
namespace {

constexpr int kCompileSet = 672;

// The comparison is exact, so callers must pass names already in upper case, as the statement
// readers and bind_input do.
BoundVariable* find_variable(CompileRun* run, const std::string& name) {
  for (auto& v : run->variables)
    if (v->name == name) return v.get();
  return nullptr;
}

// The first definition of a name fixes its type and length; a later call returns that variable and
// ignores the arguments. The returned pointer stays valid while the list grows, because the list
// holds pointers to the variables and not the variables themselves.
BoundVariable* add_variable(CompileRun* run, const std::string& name, bool character,
                            int length) {
  if (BoundVariable* v = find_variable(run, name)) return v;
  auto v = std::make_unique<BoundVariable>();
  v->name = name;
  v->character = character;
  v->length = character ? length : 8;
  // The size is settled here once. The addresses of these bytes are later handed to the input
  // selection, the output list and the program's symbols, so resizing the storage after binding
  // would leave them pointing at freed memory.
  v->storage.assign(static_cast<std::size_t>(v->length), character ? ' ' : 0);
  run->variables.push_back(std::move(v));
  return run->variables.back().get();
}

bool is_name(const std::string& w) {
  if (w.empty() || w.size() > 32) return false;
  if (!(std::isalpha(static_cast<unsigned char>(w[0])) || w[0] == '_')) return false;
  for (char c : w)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

bool is_quoted(const std::string& w) { return w.size() >= 2 && (w[0] == '\'' || w[0] == '"'); }

// Sets a variable to its initial value: the VAR statement's text, else missing (blanks).
void set_initial(BoundVariable* v) {
  if (v->character) {
    std::memset(v->storage.data(), ' ', v->storage.size());
    std::string text = is_quoted(v->initial) ? v->initial.substr(1, v->initial.size() - 2) : "";
    // Text shorter than the storage keeps the blanks set above, and longer text is cut: 'ab' in
    // eight bytes becomes ab and six blanks.
    std::memcpy(v->storage.data(), text.data(), std::min(text.size(), v->storage.size()));
    return;
  }
  double value = missing_value();
  if (!v->initial.empty()) {
    char* end = nullptr;
    double parsed = std::strtod(v->initial.c_str(), &end);
    // The whole word must be a number: 1e3 gives 1000, while 12x or a single point leaves the
    // value missing.
    if (end && *end == 0) value = parsed;
  }
  std::memcpy(v->storage.data(), &value, sizeof value);
}

// Reports the offending word together with the statement's first word. A position past the end
// falls back to the first word, so the list must not be empty. The result is 1 so that readers can
// return it directly.
int refuse(const std::vector<std::string>& words, std::size_t at) {
  std::string word = at < words.size() ? words[at] : words.front();
  xpmlog(kCompileSet, 26, static_cast<int>(word.size()), word.c_str(),
         static_cast<int>(words.front().size()), words.front().c_str());
  return 1;
}

int open_dataset(const CompileDataset& name, bool output, XODS** handle) {
  XOOPENREQ request;
  std::memset(&request, 0, sizeof request);
  // Libref and type are fixed fields padded with blanks, so a short name needs the rest blank.
  // This must follow the clearing of the whole request, which would wipe the blanks out.
  std::memset(request.libref, ' ', sizeof request.libref);
  std::memcpy(request.libref, name.libref.data(), std::min<std::size_t>(name.libref.size(), 8));
  std::size_t n = std::min<std::size_t>(name.member.size(), sizeof request.member);
  std::memcpy(request.member, name.member.data(), n);
  request.member_length = static_cast<int>(n);
  std::memcpy(request.memtype, output ? "DATA    " : "        ", 8);
  request.mode = output ? kXoModeOutput : kXoModeInput;
  request.reserved = -1;
  request.flag = 1;
  *handle = nullptr;
  int rc = xoopen(handle, &request);
  // Success needs both a zero code and a handle; after a failure the caller's handle is null, so
  // close_step_data has nothing to close for it.
  if (rc == 0 && *handle) return 0;
  if (*handle) (void)xoclose(*handle, 1);  // dropped: nothing to keep
  *handle = nullptr;
  xpmlog(kCompileSet, 27, static_cast<int>(name.libref.size()), name.libref.c_str(),
         static_cast<int>(name.member.size()), name.member.c_str());
  return 1;
}

// Binds every variable of the input data set to storage of the step.
int bind_input(CompileRun* run) {
  if (open_dataset(run->options->data, false, &run->input) != 0) return 1;
  int count = 0;
  if (xoinfo(run->input, kXoInfoNumVars, &count) != 0) count = 0;
  // The columns are collected first because xvgeti is given their count before any is defined. A
  // variable that xvname cannot describe is left out of both the list and the count.
  std::vector<std::pair<int, BoundVariable*>> columns;
  for (int number = 1; number <= count; ++number) {
    XVDESC d{};
    if (xvname(run->input, number, &d) != 0) continue;
    BoundVariable* v =
        add_variable(run, upper(std::string(d.name, d.name_length)), d.type == kXoCharacter,
                     d.length);
    columns.emplace_back(number, v);
  }
  int rc = xvsele(run->input);
  if (rc == 0) rc = xvgeti(run->input, static_cast<int>(columns.size()), &run->selection);
  // The loop stops at the first failing call and keeps its code, so the single test after it
  // reports the error that occurred first.
  for (std::size_t i = 0; rc == 0 && i < columns.size(); ++i)
    rc = xvgetd(run->selection, columns[i].first, 0, columns[i].second->storage.data(),
                columns[i].second->length);
  if (rc == 0) rc = xvgete(run->selection);
  if (rc != 0) {
    xprrlog(rc);
    return 1;
  }
  return 0;
}

// Defines the OUT= columns: the OUTPUT statement's, else every bound variable.
int open_output(CompileRun* run) {
  if (run->output.empty())
    for (auto& v : run->variables) run->output.push_back({v->name, v->name});
  if (open_dataset(run->options->out, true, &run->out) != 0) return 1;
  int rc = xvputi(run->out, static_cast<int>(run->output.size()), &run->out_list);
  for (std::size_t i = 0; rc == 0 && i < run->output.size(); ++i) {
    // The lookup relies on bind_step_variables having run before: it adds a variable for each name
    // in the OUTPUT statement, so the pointer is used without a test.
    BoundVariable* v = find_variable(run, run->output[i].variable);
    XVDESC d{};
    const std::string& column = run->output[i].column;
    // The column may have another name than its variable, but takes its type and length: for
    // TOTAL=X the column TOTAL is described like X and filled from the storage of X.
    rc = xvnamei(&d, column.c_str(), static_cast<int>(column.size()),
                 v->character ? kXoCharacter : kXoNumeric, v->length);
    if (rc == 0) rc = xvputd(run->out_list, &d, v->storage.data());
  }
  if (rc == 0) rc = xvpute(run->out_list);
  if (rc != 0) {
    xprrlog(rc);
    return 1;
  }
  return 0;
}

int write_observation(CompileRun* run) {
  // Without OUT= there is no list, and the run goes on as if the observation had been written.
  if (!run->out_list) return 0;
  int rc = xyvput(run->out_list, kXyvputAdd);
  if (rc != 0) {
    xofprc(run->out, rc, kXoOpWrite);
    return 1;
  }
  ++run->written;
  return 0;
}

// Runs the program once for the current observation; 1 when the run failed, which ends the
// BY group.
int exec(CompileRun* run, CMPPGM* program, long group) {
  if (cmpfrun(program) != 0) {
    xpmlog(kCompileSet, 20, run->observation, group);
    return 1;
  }
  cmpodse(program);
  return write_observation(run);
}

// Gives 0 for an observation, 1 at the end of the data or BY group, and -1 after a logged error;
// run_over_input tells these apart by sign.
int next_observation(CompileRun* run) {
  int rc = run->by.empty() ? xoget(run->input) : xybyget(run->input);
  if (rc == kXoEndOfData) return 1;
  if (rc != 0) {
    xofprc(run->input, rc, kXoOpRead);
    return -1;
  }
  // Reading positions the data set on the observation; this second step moves its values into the
  // bound storage where the program finds them.
  if ((rc = xyvget(run->selection, 0)) != 0) {
    xprrlog(rc);
    return -1;
  }
  return 0;
}

// The keys are defined in the order of the BY statement. A name that is not in the input data set
// gets its own message and stops the step before any group is read.
int start_by_groups(CompileRun* run) {
  int rc = ybyinit(run->input);
  for (std::size_t i = 0; rc == 0 && i < run->by.size(); ++i) {
    int number = 0;
    const std::string& name = run->by[i].name;
    if (xvfind(run->input, name.c_str(), static_cast<int>(name.size()), &number, 0) != 0 ||
        number <= 0) {
      xpmlog(kCompileSet, 28, static_cast<int>(name.size()), name.c_str());
      return 1;
    }
    rc = ybydef(run->input, number, run->by[i].descending ? 1 : 0);
  }
  if (rc != 0) xprrlog(rc);
  return rc != 0 ? 1 : 0;
}

// Per BY group (the whole data set without BY): the program starts afresh, the observation
// number restarts at 1, and a failed run ends only that group.
int run_over_input(CompileRun* run, CMPPGM* program) {
  if (!run->by.empty() && start_by_groups(run) != 0) return 1;
  long group = 0;
  for (;;) {
    if (!run->by.empty()) {
      // A negative result is an error, 0 means no further group, and a positive one starts the
      // next group.
      int g = xbynext(run->input);
      if (g < 0) {
        xprrlog(g);
        return 1;
      }
      if (g == 0) break;
    } else if (group == 1) {
      // Without BY the whole data set is one group: the first pass raises the counter to 1, and
      // the second ends here.
      break;
    }
    ++group;
    // The program starts afresh for the group: the VAR variables take their initial values.
    for (const std::string& name : run->var_list) set_initial(find_variable(run, name));
    cmpexi(1, 0, 1, program);
    // Raised before each run, so the first observation is number 1 and a failure message names the
    // observation being run.
    run->observation = 0;
    for (;;) {
      int rc = next_observation(run);
      if (rc < 0) return 1;
      if (rc > 0) break;
      ++run->observation;
      cmpexi(0, 0, 0, program);
      if (exec(run, program, group) != 0) break;
    }
  }
  (void)xopnt(run->input, kXoPointRewind, nullptr);  // only closed after this: not read again
  return 0;
}

}  // namespace

int read_var_statement(CompileRun* run, const std::vector<std::string>& w) {
  for (std::size_t i = 1; i < w.size(); ++i) {
    std::string name = upper(w[i]);
    if (!is_name(name)) return refuse(w, i);
    std::string initial;
    // An initial value needs both the "=" and a word after it; the index then skips these two, and
    // the loop steps to the next name.
    if (i + 2 < w.size() && w[i + 1] == "=") {
      initial = w[i + 2];
      i += 2;
    }
    run->var_list.push_back(name);
    // A quoted value makes the variable character with at least 8 bytes: 'ab' gets 8, and a text
    // of ten characters has 12 - 2 = 10. Other variables are numeric.
    BoundVariable* v = add_variable(run, name, is_quoted(initial),
                                    is_quoted(initial) ? std::max<int>(8, initial.size() - 2) : 8);
    v->initial = initial;
  }
  return 0;
}

int read_by_statement(CompileRun* run, const std::vector<std::string>& w) {
  bool descending = false;
  for (std::size_t i = 1; i < w.size(); ++i) {
    std::string word = upper(w[i]);
    if (word == "DESCENDING") {
      descending = true;
    } else if (word == "NOTSORTED") {
      run->by_not_sorted = true;
    } else if (is_name(word)) {
      run->by.push_back({word, descending});
      // DESCENDING holds for the next name only: BY DESCENDING A B sorts A downwards and B
      // upwards.
      descending = false;
    } else {
      return refuse(w, i);
    }
  }
  return 0;
}

int read_output_statement(CompileRun* run, const std::vector<std::string>& w) {
  std::size_t i = 1;
  // OUT= is taken as the data set only directly after the statement word; further on, OUT would be
  // read as a column name. OUTPUT OUT=RES TOTAL=X N fills TOTAL from X and N from N.
  if (i + 2 < w.size() && upper(w[i]) == "OUT" && w[i + 1] == "=") {
    run->options->out = dataset_of(w[i + 2]);
    i += 3;
  }
  for (; i < w.size(); ++i) {
    std::string column = upper(w[i]);
    if (!is_name(column)) return refuse(w, i);
    std::string variable = column;
    if (i + 2 < w.size() && w[i + 1] == "=") {
      variable = upper(w[i + 2]);
      if (!is_name(variable)) return refuse(w, i + 2);
      i += 2;
    }
    run->output.push_back({column, variable});
  }
  return 0;
}

int bind_step_variables(CompileRun* run, CMPPGM* program) {
  if (run->options->data.given() && bind_input(run) != 0) return 1;
  // Follows the input binding so that a variable found there keeps its type and length; only names
  // still unknown become numeric with 8 bytes.
  for (const OutputColumn2& c : run->output) add_variable(run, c.variable, false, 8);
  for (auto& v : run->variables) {
    // Without DATA= nothing is read into the storage, so each variable gets its initial value or
    // missing here.
    if (!run->options->data.given() || !v->initial.empty()) set_initial(v.get());
    CMPSYM* s = cmpsymd(v->name.c_str(), static_cast<int>(v->name.size()), 'v',
                        v->character ? 'c' : 'n', program);
    if (!s) {
      xpmlog(kCompileSet, 29, static_cast<int>(v->name.size()), v->name.c_str());
      return 1;
    }
    // The program works directly on the step's storage, the same bytes that input fills and output
    // is written from, so nothing is copied between them. The variables must therefore outlive the
    // program's runs.
    s->data = v->storage.data();
    s->binding = 'a';
    s->length = v->length;
  }
  return 0;
}

// Call this after bind_step_variables, which opens the input and settles the storage that
// open_output binds. Without input the program runs once, as observation 1 of group 1.
int run_program(CompileRun* run, CMPPGM* program) {
  if (run->options->out.given() && open_output(run) != 0) return 1;
  if (cmpruni(0, program) != 0) return 1;
  if (run->input) return run_over_input(run, program);
  cmpexi(1, 0, 1, program);
  run->observation = 1;
  return exec(run, program, 1);
}

int close_step_data(CompileRun* run, bool failed) {
  int rc = 0;
  // The selection and the output list are released before the data sets they were built on are
  // closed.
  if (run->selection) xvgett(run->selection);
  if (run->input) (void)xoclose(run->input, 0);  // only read: nothing to keep
  if (run->out_list) xvputt(run->out_list);
  if (run->out) {
    if (!failed) xomsg(run->out);
    // After a failed step the output is closed with 1, which drops it, and a close error is not
    // reported on top of the earlier one. Otherwise a failing close makes the step fail.
    if (int closed = xoclose(run->out, failed ? 1 : 0); closed != 0 && !failed) {
      xprrlog(closed);
      rc = 1;
    }
  }
  // Cleared so that a second call finds nothing left to release or close.
  run->selection = nullptr;
  run->input = run->out = nullptr;
  run->out_list = nullptr;
  return rc;
}

}  // namespace qor
