// Environment records: initialising one for a catalog (file name, key, description, output
// path and its entry in the environment-name table), releasing one with the records it
// inherits, and rebuilding one from a copy.
#include <cctype>
#include <cstring>
#include <string>

#include "engine/rskcon.h"
#include "envstore/env_internal.h"
#include "envstore/environment.h"
#include "host/log.h"
#include "engine/file_naming.h"

namespace qor {
namespace {

// Fills, releases and restores the pooled records that stand for open environments. rssenvi
// derives the fields in a fixed order: the file name gives the directory length, libref and
// catalog give the key, directory and catalog give the default output path, and the finished
// record is entered in the name table last. rssenvf undoes this and passes the release on to
// inherited records nobody else holds. create_env_from_backup skips the derivation, copying a
// record and repairing what belongs to one place in memory.
void store_desc(RSKENV* env, const NameHead* description) {
  int n = description && description->text ? description->length : 0;
  if (n > static_cast<int>(sizeof env->description)) n = sizeof env->description;
  if (n) std::memcpy(env->description, description->text, n);
  env->description_length = static_cast<std::int16_t>(n);
}

NameHead key_of(RSKENV* env) {
  return NameHead{0, static_cast<std::uint16_t>(env->key_length), env->key};
}

void enter_name(RSKCON* con, RSKENV* env) {
  if (con->env_state.no_register) return;
  NameHead key = key_of(env);
  // Only memory can refuse the name, and that is reported where the table takes its storage.
  (void)rsksymd(con, catalogue_table(con, kCatEnvironments), &key, env);
}

// A given output path is refused when it is blank, holds a blank or a backslash, or names a
// directory whose parent does not exist.
bool checked_output_path(const std::string& given, std::string* full) {
  std::string text = given;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  // Trailing blanks are gone by now, so only a blank before or inside the path refuses it.
  if (text.empty() || text.find_first_of(" \\") != std::string::npos) return false;
  char path[kPathRoom];
  int length = 0;
  if (zfulpth(text.data(), static_cast<int>(text.size()), path, sizeof path, &length) != 0 ||
      length == 0)
    return false;
  *full = std::string(path, static_cast<std::size_t>(length));
  if (full->back() == '/') return true;
  // For /data/out the parent /data must be a directory, while out itself need not exist yet. For
  // /out the slash is at 0 and the root is not tested.
  std::size_t slash = full->rfind('/');
  if (slash != std::string::npos && slash > 1 && zisdir(full->data(), static_cast<int>(slash)) != 0)
    return false;
  full->push_back('/');
  return true;
}

}  // namespace

// Needs file, directory_length and catalog already set. A refused path is no failure for the
// caller: the default takes its place.
void env_output_path(RSKCON* con, RSKENV* env, const NameHead* given) {
  std::string path;
  if (given && given->length > 0 && !checked_output_path(text_of(given), &path)) {
    xpmlog(598, 3044, static_cast<int>(given->length), given->text,
           trimmed(env->catalog, env->catalog_length).c_str());
    // A path refused for its missing parent has already been stored here, and would otherwise be
    // used.
    path.clear();
  }
  if (path.empty()) {
    // The directory length includes the slash, so directory /lib/ and catalog MYENV give
    // /lib/myenv/.
    path.assign(env->file, env->directory_length);
    for (int i = 0; i < env->catalog_length && env->catalog[i] != ' '; ++i)
      path.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(env->catalog[i]))));
    path.push_back('/');
  }
  rskpnam(con, &env->output_path, path.data(), static_cast<int>(path.size()));
}

int rssenvi(RSKCON* con, RSKENV** out, const char* directory, int directory_length,
            const char* libref, const char* catalog, int catalog_length,
            const NameHead* description, const NameHead* output_path) {
  *out = nullptr;
  // A negative length means the text is NUL-terminated.
  if (directory_length < 0) directory_length = static_cast<int>(std::strlen(directory));
  if (catalog_length < 0) catalog_length = static_cast<int>(std::strlen(catalog));
  if (catalog_length > 32) catalog_length = 32;
  RSKENV* env = take_env_record(con);
  if (!env) return 1;
  int n = 0;
  if (zxname(env->file_buffer, sizeof env->file_buffer, &n, catalog, catalog_length, "CATALOG ",
             directory, directory_length) != 0) {
    give_env_record(con, env);
    return 1;
  }
  int dir = directory_length;
  // Counts the separator into the directory part: /lib has length 4 and file[4] is the slash,
  // giving 5. A directory given as /lib/ already has length 5 and stays so.
  if (dir < n && env->file[dir] == '/' && (dir == 0 || directory[dir - 1] != '/')) ++dir;
  env->directory_length = static_cast<std::uint16_t>(dir);
  std::memset(env->catalog, ' ', sizeof env->catalog);
  std::memcpy(env->catalog, catalog, catalog_length);
  env->catalog_length = static_cast<std::int16_t>(catalog_length);
  std::memset(env->libref, ' ', sizeof env->libref);
  // A libref of eight characters may come without a NUL, as in LocatedEnv, so the count is tested
  // first.
  for (int i = 0; i < 8 && libref[i]; ++i) env->libref[i] = libref[i];
  std::memset(env->engine, ' ', sizeof env->engine);
  (void)zlibeng(env->libref, env->engine);  // a library not assigned yet leaves it blank
  // Built from the libref and catalog stored above, cut to leave room for the NUL, and put in
  // upper case because rssenvs looks records up that way.
  std::string key = two_level_name(env).substr(0, kEnvKeyRoom - 1);
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::memcpy(env->key_buffer, key.c_str(), key.size() + 1);
  env->key_length = static_cast<std::int16_t>(key.size());
  store_desc(env, description);
  env_output_path(con, env, output_path);
  enter_name(con, env);
  *out = env;
  return 0;
}

int rssenvf(RSKCON* con, RSKENV* env) {
  if (!env) return 0;
  // Another environment still inherits this one, so it stays open and keeps its table entry.
  if (env->inherit_count > 0) return 1;
  for (InheritNode* n = env->inherit_first; n; n = n->next) {
    // If A and B both inherit C, its count is 2: releasing A leaves 1 and C open, releasing B
    // brings it to 0 and C goes too.
    --n->env->inherit_count;
    (void)rssenvf(con, n->env);  // a record still inherited stays open
  }
  // The nodes are freed only after the loop, which still reads their next pointers.
  free_inherit_nodes(con, &env->inherit_first, &env->inherit_last);
  NameHead key = key_of(env);
  RSKTBL* names = catalogue_table(con, kCatEnvironments);
  // The entry is removed only if it leads to this very record, since another may be registered
  // under the same key. The key text lies in env, so this must precede giving the record back.
  if (names->buckets && rsksym(con, names, &key) == env) rsksymf(con, names, &key);
  give_env_record(con, env);
  return 0;
}

RSKENV* create_env_from_backup(RSKCON* con, const RSKENV* copy, const NameHead* description) {
  RSKENV* env = take_env_record(con);
  if (!env) return nullptr;
  // The link belongs to the new record's place in the pool, so it is kept across the copy.
  RSKENV* link = env->link;
  std::memcpy(static_cast<void*>(env), copy, sizeof *env);
  env->link = link;
  // The copied pointers still lead into the copy's buffers and are turned to this record's own.
  env->file = env->file_buffer;
  env->key = env->key_buffer;
  env->output_path.text = env->output_path.buffer;
  env->library = nullptr;
  // Inheritance is not restored: the nodes belong to the copied record, and a leftover count would
  // make rssenvf refuse the release.
  env->inherit_first = env->inherit_last = nullptr;
  env->inherit_count = 0;
  env->inherit_names = 0;
  if (description) store_desc(env, description);
  // Has to follow the repair of the key pointer, which the table entry is made from.
  enter_name(con, env);
  return env;
}

}  // namespace qor
