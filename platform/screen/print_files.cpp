// Print files of the editors: text files paged like the listing (a header line with the
// printed entry and the page number, a blank line, PAGESIZE lines a page, pages separated by
// form feeds). Output goes to pages in memory and reaches the file when it ends (fyppute); a
// skip back (fypskip -1) drops what the current output printed. The print appendage "QORBLD  " is
// built in.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/module.h"
#include "host/options.h"
#include "host/screen.h"
#include "platform/kernel/modules.h"
#include "platform/screen/screen.h"

namespace qor {

struct FYPFILE {
  std::string path;
  std::vector<std::string> pending;  // finished pages not yet written, each with its header
  int pages = 0;                     // pages numbered so far
  std::size_t mark = 0;              // pending pages before the current output began
  int state = 0;                     // nonzero: the file cannot take output
  bool in_output = false;
  bool replace = false;  // mode 'O': the first output replaces the old file
};

namespace {

std::map<FYPFILE*, std::unique_ptr<FYPFILE>>& files() {
  static std::map<FYPFILE*, std::unique_ptr<FYPFILE>> f;
  return f;
}

bool live(FYPFILE* f) { return f && files().count(f) > 0; }

long option_number(const char* name, long dflt, long low) {
  long v = dflt;
  if (xoptigt(name, &v) != 0 || v < low) v = dflt;
  return v;
}

std::string header(const std::string& title, int page) {
  std::string right = "Page " + std::to_string(page);
  std::size_t width = static_cast<std::size_t>(option_number("LINESIZE", 80, 20));
  std::size_t gap = width > title.size() + right.size() ? width - title.size() - right.size() : 2;
  return title + std::string(gap, ' ') + right + "\n\n";
}

// Adds the lines as pages of their own to the file's pending output.
void add_pages(FYPFILE* f, const std::string& title, const std::vector<std::string>& lines) {
  long per_page = option_number("PAGESIZE", 60, 3) - 2;
  std::size_t i = 0;
  do {
    std::string page = header(title, ++f->pages);
    for (long k = 0; k < per_page && i < lines.size(); ++k, ++i) page += lines[i] + "\n";
    f->pending.push_back(std::move(page));
  } while (i < lines.size());
}

}  // namespace

FYPFILE* fypopen(XLHANDLE*, const char* path, char mode) {
  if (mode != 'A' && mode != 'O') return nullptr;
  std::string p = path ? path : "";
  if (p.empty()) {
    XHLINFO work{};
    if (xhlinf2("WORK", &work) != 0) return nullptr;
    p = std::string(work.path, static_cast<std::size_t>(work.path_len)) + "/print.txt";
  }
  std::ofstream out(p, std::ios::binary | std::ios::app);
  if (!out) return nullptr;
  auto f = std::make_unique<FYPFILE>();
  f->path = p;
  f->replace = mode == 'O';
  if (mode == 'A') {
    // Page numbers go on from the pages already in the file.
    std::ifstream in(p, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!text.empty()) {
      f->pages = 1;
      for (char c : text) f->pages += c == '\f';
    }
  }
  FYPFILE* raw = f.get();
  files()[raw] = std::move(f);
  return raw;
}

int fypclos(FYPFILE* file) {
  if (!live(file)) return kHostNotOpen;
  int rc = file->in_output ? fyppute(file) : 0;
  files().erase(file);
  return rc;
}

int fypinfo(FYPFILE* file) { return live(file) ? file->state : kHostNotOpen; }

int fypputi(FYPFILE* file) {
  if (!live(file)) return kHostNotOpen;
  file->in_output = true;
  file->mark = file->pending.size();
  return 0;
}

int fyppute(FYPFILE* file) {
  if (!live(file)) return kHostNotOpen;
  file->in_output = false;
  if (file->pending.empty()) return 0;
  // The first output of a replacing print file goes to a new file that is renamed over the
  // old one, so the old prints stay until the new ones are whole.
  std::string target = file->replace ? file->path + ".new" : file->path;
  bool has_text = false;
  if (!file->replace) {
    std::ifstream probe(file->path, std::ios::binary | std::ios::ate);
    has_text = probe && probe.tellg() > 0;
  }
  std::ofstream out(target, file->replace ? std::ios::binary | std::ios::trunc
                                          : std::ios::binary | std::ios::app);
  for (std::size_t i = 0; out && i < file->pending.size(); ++i) {
    if (has_text || i > 0) out << '\f';
    out << file->pending[i];
  }
  out.close();
  file->pending.clear();
  file->mark = 0;
  if (out.fail() || (file->replace && std::rename(target.c_str(), file->path.c_str()) != 0)) {
    if (file->replace) std::remove(target.c_str());
    file->state = 1;
    return kHostIoError;
  }
  file->replace = false;
  return 0;
}

int fypskip(FYPFILE* file, int pages) {
  if (!live(file)) return kHostNotOpen;
  // Skipping back drops what the current output printed (a failed print printed nothing).
  if (pages >= 0) return 0;
  while (file->pending.size() > file->mark) {
    file->pending.pop_back();
    --file->pages;
  }
  return 0;
}

int fypfree(FYPFILE* file) { return live(file) ? file->state : 0; }

int abptobj(FYPFILE* file, XLHANDLE* catalog, const char* entry, const char* type, XNEBUF* text,
            int) {
  if (!live(file)) return kPrintNoEntry;
  std::string ent = platform::screen::name_of(entry, 32), typ = platform::screen::name_of(type, 8);
  if (typ.empty()) typ = "SOURCE";
  if (typ != "SOURCE") return kPrintBadType;
  std::vector<std::string> lines;
  if (text) {
    xneseek(text, kXneTop);
    std::vector<char> buf(65536);
    int len = 0;
    while (xneread(text, buf.data(), static_cast<int>(buf.size()), &len) == 0)
      lines.emplace_back(buf.data());
  } else {
    XLMEMBER* m = nullptr;
    if (!catalog || xlmopen(catalog, ent.c_str(), -1, "SOURCE", kXlInput, nullptr, &m) != 0)
      return kPrintNoEntry;
    std::vector<char> buf(65536);
    int len = 0;
    while (xlmgetl(m, buf.data(), static_cast<int>(buf.size()), &len) == 0)
      lines.emplace_back(buf.data());
    (void)xlmclos(m, 0);  // only read: nothing to keep
  }
  add_pages(file, ent + "." + typ, lines);
  return kPrintDone;
}

namespace {

// The print appendage "QORBLD  " (vector 108): slot 1 abptobj, slot 2 abprtop.
void* vector108[3 + 3];

std::uint32_t install_print_appendage() {
  vector108[3 + 1] = reinterpret_cast<void*>(&abptobj);
  vector108[3 + 2] = reinterpret_cast<void*>(&abprtop);
  return hiexprt(0x3006C, vector108, hipidb());
}

struct Registration {
  Registration() { platform::register_builtin_appendage(0x6C, install_print_appendage); }
} registration;

}  // namespace

}  // namespace qor
