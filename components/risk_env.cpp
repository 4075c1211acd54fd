// The environment methods of the Risk component: open, create, save, save as, delete and
// describe the environment of the instance's run context, report its inheritance and options.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "components/env_lists.h"
#include "components/risk_bodies.h"
#include "components/risk_component.h"
#include "components/risk_runs.h"
#include "engine/names.h"
#include "engine/options.h"
#include "engine/file_naming.h"
#include "engine/rskcon.h"
#include "engine/search_path.h"
#include "engine/symbol_table.h"
#include "envstore/access_rights.h"
#include "envstore/env_delete.h"
#include "records/env_record.h"
#include "envstore/env_save.h"
#include "envstore/environment.h"
#include "envstore/option_lists.h"
#include "host/lists.h"
#include "host/log.h"
#include "components/environment_aside.h"

namespace qor {

namespace {

constexpr int kEntryKind = 11;  // object kind of the environment's information entry

// The number that names a run context in answers: unique to the context in the server (the
// process id and a count), 20 digits. No address leaves the process.
std::string context_number(const RSKCON* con) {
  static std::mutex mu;
  static std::map<const RSKCON*, unsigned long long> numbers;
  static unsigned long long next = 0;
  std::lock_guard lk(mu);
  auto it = numbers.find(con);
  if (it == numbers.end())
    it = numbers.emplace(con, static_cast<unsigned long long>(getpid()) * 1000000ULL + ++next)
             .first;
  char text[32];
  std::snprintf(text, sizeof text, "%020llu", it->second);
  return text;
}

// The compiled program of the run context is released before another environment becomes
// current; this run context keeps none.
void release_compiled_program(RSKCON*) {}

// The environments that the current one inherits, directly or through others, and that could
// not be opened (each is logged with 598/3050 where it was skipped).
int skipped_inherits(const RSKENV* env, int depth) {
  if (!env || depth > 64) return 0;
  int opened = 0, skipped = 0;
  for (const InheritNode* n = env->inherit_first; n; n = n->next) {
    ++opened;
    skipped += skipped_inherits(n->env, depth + 1);
  }
  return skipped + (env->inherit_names > opened ? env->inherit_names - opened : 0);
}

// An environment opened without some that it inherits is an error of the open: its objects
// would be looked for in them.
void check_inherits(rskdox_state* s, const NameHead& name) {
  if (s->status != 0) return;
  if (int skipped = skipped_inherits(s->con->environment, 0)) {
    rsk_fail_message(s, kSlxmlMessageSet, kRiskInheritSkipped,
                     {std::string(name.text, name.length), std::to_string(skipped)});
    return;
  }
  // The server runs no LIBNAME statements: the libraries the environment's data sources name
  // are assigned from the search path, and those that cannot be are named in the answer.
  std::vector<std::string> unassigned = assign_source_librefs(s);
  std::string names;
  for (const std::string& libref : unassigned) names += (names.empty() ? "" : " ") + libref;
  if (!names.empty()) rsk_note_message(s, kSlxmlMessageSet, kRiskLibrefsUnassigned, {names});
}

}  // namespace

// The information of the current (and hold) environment into list; 0, or 1 when a list cannot
// be made.
int get_env_info(rskdox_state* s, SLIST* list, int inherit_flag) {
  return environment_info(s->con, rsk_list_pool(s), list, inherit_flag,
                          context_number(s->con).c_str());
}

namespace {

const std::string* open_environment(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  release_compiled_program(s->con);
  Counted name(rsk_strip(c->args[0].text));
  if (rssenvl(s->con, &name, nullptr, nullptr, 0, nullptr, 0, 0, 0, nullptr) != 0)
    rsk_fail(s, "%1zFailed to open the environment %*s.", static_cast<int>(name.length),
             name.text);
  check_inherits(s, name);
  return rsk_answer(s, 0, length);
}

const std::string* save_environment_as(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  Counted name(rsk_strip(c->args[0].text));
  if (name.length == 0) {
    if (rssenva(s->con) != 0) rsk_fail(s, "%1zFail to save the environment.");
  } else if (rssensa(s->con, &name, nullptr) != 0) {
    rsk_fail(s, "%1zFail to save the environment as %*s.", static_cast<int>(name.length),
             name.text);
  }
  (void)rssenla(s->con);  // a library that cannot be listed is left out of the offer
  return rsk_answer(s, 0, length);
}

const std::string* env_info(rskdox_state* s, CLSCALL*, int* length) {
  initMethod(s, length);
  if (get_env_info(s, s->request, 0) != 0)
    rsk_fail(s, "%1zFailed to get information of the current environment.");
  return rsk_answer(s, s->request_id, length);
}

const std::string* is_changed(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  const std::string& flag = c->args[0].text;
  int changed;
  if (!flag.empty() && (flag[0] == 'B' || flag[0] == 'b'))
    changed = rssench(s->con, 1);
  else
    changed = s->con->options && s->con->options->records[1].autosave ? 0 : rssench(s->con, 0);
  // An insertion into a list it holds cannot fail.
  (void)slinsd(s->request, changed, nullptr, 0, kSlAppend);
  rsk_note(s, changed ? "Environment changed." : "Environment not changed.");
  return rsk_answer(s, s->request_id, length);
}

const std::string* env_name_list(rskdox_state* s, CLSCALL*, int* length) {
  initMethod(s, length);
  if (!s->con->environment || add_envname(s->con, s->con->environment, s->request,
                                           s->con->second_environment) != 0)
    rsk_fail(s, "%1zFail to retrieve name list for the environment.");
  return rsk_answer(s, s->request_id, length);
}

const std::string* env_options(rskdox_state* s, CLSCALL*, int* length) {
  initMethod(s, length);
  if (rssoptg(s->con, s->request, &s->con->options->records[1]) != 0)
    rsk_fail(s, "%1zError encounter in creating the environment option list.");
  return rsk_answer(s, s->request_id, length);
}

const std::string* new_environment(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  if (rsk_read_request(s, c->args[0]) == 0) {
    Counted name(rsk_strip(rsk_text_item(s->request, "NAME")));
    Counted description(rsk_text_item(s->request, "DESC"));
    Counted output_path(rsk_strip(rsk_text_item(s->request, "OUTPATH")));
    int inherit = 0;
    if (slgnl(s->request, "INHERIT", -1, &inherit) != 0) inherit = 0;
    if (name.length == 0) {
      rsk_fail(s, "%1zNo environment is given.");
    } else {
      release_compiled_program(s->con);
      if (rssenvl(s->con, &name, &description, nullptr, 0, nullptr, 0, inherit, 1,
                  output_path.length ? &output_path : nullptr) != 0)
        rsk_fail(s, "%1zFail to open the new environment %*s.", static_cast<int>(name.length),
                 name.text);
      check_inherits(s, name);
    }
  }
  return rsk_answer(s, 0, length);
}

// Tests the current environment's catalog whatever name is given: the name is only used in
// the message.
const std::string* check_write(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  std::string name = rsk_strip(c->args[0].text);
  if (name.empty() && s->con->environment) name = env_name(s->con->environment);
  if (!s->con->environment || !isCatalogWritable(s->con, s->con->environment))
    rsk_fail(s, "%1zEnvironment %*s is not writable.", static_cast<int>(name.size()),
             name.data());
  return rsk_answer(s, 0, length);
}

const std::string* delete_environment(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  Counted name(rsk_strip(c->args[0].text));
  if (rssenvc(s->con, &name) != 0)
    rsk_fail(s, "%1zFail to delete environment %*s.", static_cast<int>(name.length), name.text);
  (void)rssenla(s->con);  // a library that cannot be listed is left out of the offer
  return rsk_answer(s, 0, length);
}

// A refused change of the access rights fails the whole request: nothing else is applied.
const std::string* set_env_info(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  if (rsk_read_request(s, c->args[0]) == 0) {
    RSKENV* cur = s->con->environment;
    if (!cur || rsssecs(s->con, &cur->security, cur, "INHERIT ", 8, kEntryKind, 0,
                        s->request) != 0) {
      rsk_fail(s, "%1zFail to set the current environment");
    } else {
      Counted description(rsk_text_item(s->request, "DESC"));
      Counted output_path(rsk_strip(rsk_text_item(s->request, "OUTPATH")));
      int inherit = 0;
      if (slgnl(s->request, "INHERIT", -1, &inherit) != 0) inherit = 0;
      if (rssenve(s->con, &description, output_path.length ? &output_path : nullptr,
                  inherit) != 0)
        rsk_fail(s, "%1zFail to set the current environment");
    }
  }
  return rsk_answer(s, 0, length);
}

// Options that could not be saved in the environment are reported, not claimed as saved.
const std::string* set_env_options(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  // A request that lacks one of the three groups changes and saves nothing.
  if (rsk_read_request(s, c->args[0]) == 0 &&
      apply_option_groups(s, &s->con->options->records[1], "SetEnvOptions")) {
    if (rssopta(s->con) != 0) rsk_fail(s, "%1zFail to save the environment options.");
  }
  return rsk_answer(s, s->request_id, length);
}

const std::string* set_flag_changed(rskdox_state* s, CLSCALL*, int* length) {
  initMethod(s, length);
  s->con->env_changed = 1;
  return rsk_answer(s, 0, length);
}

// The information of an environment described by the request (name, directory, description,
// inherit list, output path) without opening it: a temporary record stands in the current
// slot while get_env_info reads it.
const std::string* view_env_info(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  if (rsk_read_request(s, c->args[0]) != 0) return rsk_answer(s, 0, length);
  SLIST* copy = nullptr;
  if (rsk_slnewl(s, &copy, rsk_list_pool(s), 0) <= 0 ||
      slcopy(rsk_list_pool(s), s->request, slid(copy)) <= 0) {
    rsk_fail(s, "%1zError: fail to view the current environment");
    return rsk_answer(s, 0, length);
  }
  std::string path;
  int rc = view_environment(s->con, copy, rsk_list_pool(s), s->request, true,
                            context_number(s->con).c_str(), &path);
  if (rc == kViewNoEnvironment) {
    s->status = 1;
    return rsk_answer(s, 0, length);
  }
  if (rc == kViewNoLibrary) {
    rsk_fail(s, "%1zError in allocating a libname to the directory path %*s.",
             static_cast<int>(path.size()), path.data());
    return rsk_answer(s, 0, length);
  }
  if (rc != 0) {
    rsk_fail(s, "%1zError: fail to view the current environment");
    return rsk_answer(s, 0, length);
  }
  return rsk_answer(s, s->request_id, length);
}

}  // namespace

RskBody risk_body(int slot) {
  switch (slot) {
    case 2: return &open_environment;
    case 3: return &save_environment_as;
    case 4: return &env_info;
    case 5: return &is_changed;
    case 7: return &env_name_list;
    case 8: return &env_options;
    case 9: return &new_environment;
    case 14: return &check_write;
    case 24: return &delete_environment;
    case 29: return &set_env_info;
    case 30: return &set_env_options;
    case 31: return &set_flag_changed;
    case 53: return &view_env_info;
    default: break;
  }
  if (RskBody body = risk_graph_body(slot)) return body;
  for (RskBody (*group)(int) : {&risk_grid_body, &risk_matrix_body, &risk_currency_body, &risk_market_body})
    if (RskBody body = group(slot)) return body;
  for (RskBody (*group)(int) : {&risk_variable_body, &risk_name_list_body, &risk_search_body})
    if (RskBody body = group(slot)) return body;
  if (RskBody body = risk_project_body(slot)) return body;
  if (RskBody body = risk_method_body(slot)) return body;
  for (RskBody (*group)(int) : {&risk_source_body, &risk_filter_body, &risk_transaction_body})
    if (RskBody body = group(slot)) return body;
  for (RskBody (*group)(int) :
       {&risk_insttype_body, &risk_report_body, &risk_catalog_body, &risk_model_body})
    if (RskBody body = group(slot)) return body;
  return nullptr;
}

}  // namespace qor
