// Portfolio-file objects: records come from the run context's free list (refilled 10 at a time
// from the environment pool) and are looked up through the run context's portfolio-file table.
#include "engine/portfolio_objects.h"

#include <cctype>
#include <cstring>
#include <string>

#include "engine/object_define.h"
#include "engine/rskcon.h"
#include "engine/symbol_table.h"
#include "host/log.h"

namespace qor {

namespace {

constexpr int kPortfolioFileRefill = 10;

// Redefining keeps the counts until the file is written again; the path is set anew.
void clear_for_redefine(RSKCON* con, RSKTDF* file) { rsktdfc(con, file); }

bool same_member(const char* a, int a_length, const char* b, int b_length) {
  if (a_length != b_length) return false;
  for (int i = 0; i < a_length; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool same_directory(const RSKTDF* file, const NameHead* path) {
  int length = path ? path->length : 0;
  if (file->path.length != length) return false;
  return length == 0 || std::memcmp(file->path.text, path->text, static_cast<std::size_t>(length)) == 0;
}

// Two names can share a member file: "ABCInfo" and the information member of "ABC", or two
// long names whose first 28 characters agree. Writing one would overwrite the other, so a
// name whose data or information member is already a member of another portfolio file of this
// environment in the same directory is refused. The member naming itself stays as it is.
bool members_collide(RSKCON* con, const NameHead* name, const NameHead* path) {
  RSKTBL* table = catalogue_table(con, kCatPortfolioFiles);
  if (!table || !table->buckets) return false;
  char data[32], info[32];
  std::int16_t data_length = 0, info_length = 0;
  portfolio_member_names(name->text, name->length, data, &data_length, info, &info_length);
  for (std::uint32_t b = 0; b < table->bucket_count; ++b) {
    for (RSKSYM* sym = table->buckets[b]; sym; sym = sym->chain) {
      auto* entry = static_cast<RSKOBJF*>(sym->value);
      auto* other = entry ? static_cast<RSKTDF*>(entry->record) : nullptr;
      if (!other || same_member(other->name.text, other->name.length, name->text, name->length))
        continue;
      if (!same_directory(other, path)) continue;
      const char* mine[2] = {data, info};
      int mine_length[2] = {data_length, info_length};
      const char* theirs[2] = {other->file_name, other->info_name};
      int theirs_length[2] = {other->file_length, other->info_length};
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
          if (same_member(mine[i], mine_length[i], theirs[j], theirs_length[j])) {
            xpmlog(598, 1757, name->length, name->text, mine_length[i], mine[i],
                   other->name.length, other->name.text);
            return true;
          }
    }
  }
  return false;
}

}  // namespace

void portfolio_member_names(const char* name, int length, char data[32], std::int16_t* data_length,
                            char info[32], std::int16_t* info_length) {
  int n = length > 32 ? 32 : (length < 0 ? 0 : length);
  std::memset(data, ' ', 32);
  if (n > 0) std::memcpy(data, name, static_cast<std::size_t>(n));
  *data_length = static_cast<std::int16_t>(n);
  std::memcpy(info, data, 32);
  int at = n < 29 ? n : 28;
  std::memcpy(info + at, "Info", 4);
  *info_length = static_cast<std::int16_t>(n < 29 ? n + 4 : 32);
}

RSKOBJF* rsktdf(RSKCON* con, const NameHead* name) {
  return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, kCatPortfolioFiles), name));
}

int rsktdfd(RSKCON* con, RSKOBJF** out, const NameHead* name, const NameHead* source,
            const NameHead* description, const NameHead* path, RSKOBJF* existing) {
  *out = nullptr;
  if (members_collide(con, name, path)) return 1;
  RSKOBJF* entry = nullptr;
  if (define_object<RSKTDF>(con, &entry, name, description, existing, kObjPortfolioFile,
                            &con->free->portfolio_files, kPortfolioFileRefill,
                            &clear_for_redefine) != 0)
    return 1;
  auto* file = static_cast<RSKTDF*>(entry->record);
  if (source) rskname(con, &file->source_name, source->text, source->length);
  if (path) rskpnam(con, &file->path, path->text, path->length);
  portfolio_member_names(file->name.text, file->name.length, file->file_name, &file->file_length,
                         file->info_name, &file->info_length);
  file->entry = entry;
  *out = entry;
  return 0;
}

void rsktdfc(RSKCON* con, RSKTDF* file) {
  if (file->filters && file->filter_block_size && con->env_pool)
    con->env_pool->free(con->env_pool, file->filters, file->filter_block_size, 0);
  file->filters = nullptr;
  file->filter_block_size = 0;
  rskpnam(con, &file->path, "", 0);
}

void rsktdff(RSKCON* con, RSKTDF* file) {
  if (!file) return;
  rsktdfc(con, file);
  std::memset(static_cast<void*>(file), 0, sizeof *file);
  give_free_record(&con->free->portfolio_files, file);
}

}  // namespace qor
