// The cube table of an output data set (results/hcub_output.h).
#include "results/hcub_output.h"

#include <algorithm>
#include <cstring>

#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/missing.h"
#include "host/pool.h"
#include "results/aggregation.h"
#include "results/output_datasets.h"
#include "support/value_sets.h"

namespace qor {

namespace {

// Blanks the whole field first, then lays at most size bytes of the text over it: a short text
// ends up blank padded, a long one is cut, and no terminating NUL is written.
void pad(char* field, std::size_t size, const char* text, std::size_t length) {
  std::memset(field, ' ', size);
  std::memcpy(field, text, std::min(size, length));
}

void pad(char* field, std::size_t size, const std::string& text) {
  pad(field, size, text.data(), text.size());
}

// A blank-padded field up to its first blank.
std::string trimmed(const char* field, std::size_t size) {
  // A NUL ends the field as well as a blank, and a field with neither is taken at its full size. A
  // blank inside a name would therefore cut it there.
  std::size_t n = 0;
  while (n < size && field[n] != ' ' && field[n] != 0) ++n;
  return std::string(field, n);
}

// The block whose levels are being counted: the cell callback of the aggregation visit gets
// only the run context.
HcubOutput* g_counting = nullptr;

// Adds the class values of the visited cell's crossing to their value sets.
int get_values(RSKCON*, unsigned char*) {
  // Runs once per visited cell during count_levels, which sets g_counting before the visit. Bit i
  // of the crossing's mask stands for class variable i; a variable outside the crossing has no
  // value of its own in this cell, so it is skipped.
  HcubOutput* h = g_counting;
  RSKGRP* c = h->aggregation;
  std::uint32_t mask = c->current_page ? c->current_page->mask : 0;
  for (int i = 0; i < c->variable_count; ++i) {
    if (!(mask & (1u << i))) continue;
    int rc = zvadd(h->aggregation_classes[static_cast<std::size_t>(i)]->values,
                   c->key + c->nodes[i].key_position);
    // A value that is already in the set is the normal case, because one level recurs in many
    // cells, so only codes above kZvPresent are passed on as errors.
    if (rc > kZvPresent) return rc;
  }
  return 0;
}

// Gives every class variable of the aggregation a value set and fills it from every cell of
// every crossing, in sorted order.
int count_levels(RSKCON* con, HcubOutput* h) {
  // Works in three passes: one symbol and empty value set per class variable, one visit of the
  // cells with get_values, then a build of each set. Entry i of aggregation_classes belongs to
  // node i, and get_values, define_hierarchy and rskhcbw index it by mask bit on that basis.
  RSKGRP* c = h->aggregation;
  h->aggregation_classes.clear();
  for (int i = 0; i < c->variable_count; ++i) {
    const AggregationClassNode& n = c->nodes[i];
    HcubSymbol& s = h->symbols.emplace_back();
    std::string name = n.variable ? std::string(n.variable->name.text ? n.variable->name.text : "",
                                                 n.variable->name.length)
                                   : std::string();
    pad(s.name, sizeof s.name, name);
    bool numeric = n.storage == kStoreDouble;
    s.data_type = numeric ? 1 : 2;
    s.storage = numeric ? 2 : 3;
    int rc = zvinit(&s.values, h->pool, numeric ? kZvNumeric : kZvCharacter, n.width,
                    numeric ? kZvDefaultFormat : 0);
    if (rc != 0) return rc;
    // The address stays good while more symbols are appended, because a deque does not move its
    // elements when it grows at the end. A vector would break this pointer.
    h->aggregation_classes.push_back(&s);
  }
  g_counting = h;
  int rc = rskgrp1(con, c, get_values, nullptr, nullptr, 1);
  // Cleared before the result is looked at, so a failed visit leaves no pointer to this block
  // behind. The pointer is shared by the whole file, so one count must end before another starts.
  g_counting = nullptr;
  if (rc != 0) return rc;
  for (HcubSymbol* s : h->aggregation_classes) {
    rc = zvbuild(s->values, 1, &s->levels);
    if (rc != 0) return rc;
    s->level_count = zvcount(s->values);
    s->level_width = zvsize(s->values);
  }
  h->levels_counted = 1;
  return 0;
}

int define_class(HcubOutput* h, const HcubSymbol& s) {
  MDCLASS c{};
  std::memcpy(c.name, s.name, sizeof c.name);
  // Storage 2 (numeric) becomes type 1 for the writer and storage 3 becomes type 2.
  c.type = s.storage == 2 ? 1 : 2;
  c.level_count = s.level_count;
  c.level_width = s.level_width;
  pad(c.format, sizeof c.format, s.format.substr(0, 8));
  // A format width of 0 means none was given; the width of the levels is used instead.
  c.format_width = s.format_width ? s.format_width : s.level_width;
  c.decimals = s.decimals;
  pad(c.label, sizeof c.label, s.label);
  return mddefc(&h->area, &c, s.levels, 0);
}

int define_analysis(HcubOutput* h, const HcubSymbol& s) {
  MDANALYSIS a{};
  std::memcpy(a.name, s.name, sizeof a.name);
  std::memset(a.reserved, ' ', sizeof a.reserved);
  pad(a.format, sizeof a.format, s.format.substr(0, 8));
  a.value_length = 8;
  // Without a width of its own an analysis column gets 16, since it has no levels to take a width
  // from.
  a.format_width = s.format_width ? s.format_width : 16;
  a.decimals = s.decimals;
  pad(a.label, sizeof a.label, s.label);
  return mddefa(&h->area, &a);
}

// Collects the level names in the order leading, crossing, trailing. rskhcbw builds its keys in
// the same order, so a change here needs the same change there. The limit is tested after each
// group, so that the code returned tells which group went over it.
int define_hierarchy(HcubOutput* h, const AggregationPage* crossing) {
  HcubHierarchy& e = h->hierarchies.emplace_back();
  e.crossing = crossing;
  std::vector<std::string> names;
  auto add = [&](const HcubSymbol& s) { e.levels.emplace_back(s.name, kMdNameLength); };
  for (const HcubNode& n : h->leading) add(*n.symbol);
  if (e.levels.size() > static_cast<std::size_t>(kMdMaxLevels)) return kHcubLeadingLevels;
  if (crossing) {
    for (std::size_t i = 0; i < h->aggregation_classes.size(); ++i) {
      if (!(crossing->mask & (1u << i))) continue;
      const HcubSymbol& s = *h->aggregation_classes[i];
      // Only the crossing's own variables go into the hierarchy name; leading and trailing columns
      // are levels but do not name it.
      names.push_back(trimmed(s.name, sizeof s.name));
      add(s);
    }
    if (e.levels.size() > static_cast<std::size_t>(kMdMaxLevels)) return kHcubCrossingLevels;
  }
  for (const HcubNode& n : h->trailing) add(*n.symbol);
  if (e.levels.size() > static_cast<std::size_t>(kMdMaxLevels)) return kHcubTrailingLevels;
  std::string name = hcub_hierarchy_name(crossing ? &names : nullptr, &h->shortened);
  for (const std::string& l : e.levels) e.level_names.insert(e.level_names.end(), l.begin(), l.end());
  e.record.level_count = static_cast<int>(e.levels.size());
  pad(e.record.name, sizeof e.record.name, name);
  e.record.flags = 1;
  // Taken only after the last insert, because a growing vector moves its bytes. The record keeps
  // pointing into this entry, which stays in place in the deque of hierarchies.
  e.record.levels = reinterpret_cast<const char(*)[kMdNameLength]>(e.level_names.data());
  return mdtable(&h->area, &e.record);
}

void free_block(HcubOutput* h) {
  // The value sets of the aggregation's class variables live in the block's pool; those of
  // the caller's class variables are the caller's.
  if (h->pool) xmpoold(h->pool);
  delete h;
}

}  // namespace

ZVALSET* hcub_dimension_levels(const HcubOutput* h, const char* name, int length) {
  if (!h) return nullptr;
  // The match is exact: case counts, and blanks within the given length are part of the name.
  std::string n(name, static_cast<std::size_t>(length));
  for (const auto& [column, levels] : h->dimension_levels)
    if (column == n) return levels;
  return nullptr;
}

std::string hcub_hierarchy_name(const std::vector<std::string>* names, int* shortened) {
  if (!names) return "RESULTS";
  if (names->empty()) return "ALL";
  std::string joined;
  for (const std::string& n : *names) {
    if (!joined.empty()) joined += '/';
    joined += n.substr(0, kMdNameLength);
  }
  if (joined.size() <= static_cast<std::size_t>(kMdNameLength)) return joined;
  // The counter goes up only when a name is cut, and keeps apart crossings whose names begin
  // alike. With the counter at 0, a joined name of 40 characters gets the suffix "...1" and keeps
  // its first 28 characters, 32 in all.
  std::string suffix = "..." + std::to_string(++*shortened);
  return joined.substr(0, kMdNameLength - suffix.size()) + suffix;
}

int rskhcbo(RSKCON* con, HcubOutput** out, RSKGRP* aggregation, const char* libref,
            const char* member, int member_length, const char* label, int label_length,
            const char* source_libref, const char* source_member, int source_length) {
  *out = nullptr;
  // Done before the block exists, so a failure here leaves nothing to free and *out null. Whatever
  // code rskgrp2 gives is answered as a memory shortage.
  if (aggregation && !aggregation->sorted && rskgrp2(con, aggregation) != 0) return kHcubNoMemory;
  auto* h = new HcubOutput;
  h->pool = xmpoolc(16384, 16384, 2);
  if (!h->pool) {
    delete h;
    return kHcubNoMemory;
  }
  h->aggregation = aggregation;
  // The length search stops at the field's size, so a libref that fills all its characters needs
  // no NUL.
  pad(h->libref, sizeof h->libref, libref, strnlen(libref, sizeof h->libref));
  member_length = std::min(member_length, 32);
  h->member_length = static_cast<std::int16_t>(member_length);
  pad(h->member, sizeof h->member, member, static_cast<std::size_t>(member_length));
  pad(h->source_libref, sizeof h->source_libref, source_libref,
      strnlen(source_libref, sizeof h->source_libref));
  pad(h->source_member, sizeof h->source_member, source_member,
      static_cast<std::size_t>(std::min(source_length, 32)));
  if (label && label_length > 0) h->label.assign(label, static_cast<std::size_t>(label_length));
  *out = h;
  return 0;
}

int rskhcbv(RSKCON* con, HcubOutput* h, int role, const char* name, int name_length,
            int data_type, const char* label, int label_length, const void* value, int word,
            ZVALSET* values, const char* format, int format_width, int decimals) {
  std::size_t length = name_length < 0 ? std::strlen(name) : static_cast<std::size_t>(name_length);
  length = std::min<std::size_t>(length, kMdNameLength);
  char padded[kMdNameLength];
  // Names are compared in their padded, cut form. Two names that differ only after kMdNameLength
  // characters, or only in trailing blanks, therefore count as duplicates.
  pad(padded, sizeof padded, name, length);
  for (const HcubSymbol& s : h->symbols) {
    if (std::memcmp(s.name, padded, sizeof padded) == 0) {
      output_internal_error(con, "rskhcbv: duplicate name \"%.*s\" for %u.",
                            static_cast<int>(length), name, static_cast<unsigned>(word));
      return kHcubDuplicate;
    }
  }
  HcubSymbol& s = h->symbols.emplace_back();
  std::memcpy(s.name, padded, sizeof padded);
  s.data_type = data_type == 1 ? 1 : 2;
  s.storage = data_type == 1 ? 2 : 3;
  if (label && label_length != 0)
    s.label.assign(label, label_length < 0 ? std::strlen(label)
                                           : std::min<std::size_t>(static_cast<std::size_t>(label_length), 256));
  if (format) s.format.assign(format, strnlen(format, 32));
  s.format_width = format_width;
  s.decimals = decimals;
  if (role != kHcubAnalysis) {
    // The set is kept by pointer and searched again for each row in rskhcbw, so the caller must
    // keep it alive until the block is closed.
    s.values = values;
    int rc = zvbuild(values, 0, &s.levels);
    if (rc != 0) {
      output_internal_error(con, "rskhcbv: bad zvbuild rc=%i for name \"%.*s\" for %u.", rc,
                            static_cast<int>(length), name, static_cast<unsigned>(word));
      // Takes back the symbol just appended, so a failed column leaves no entry that would make a
      // second try look like a duplicate.
      h->symbols.pop_back();
      return rc;
    }
    s.level_count = zvcount(values);
    s.level_width = zvsize(values);
  }
  // The value's address is stored, not the value: rskhcbw reads through it for each row, so the
  // caller has to refill the same storage.
  HcubNode node{&s, value, word};
  if (role == kHcubAnalysis) h->analysis.push_back(node);
  else if (role == kHcubTrailingClass) h->trailing.push_back(node);
  else if (role == kHcubLeadingClass) h->leading.push_back(node);
  return 0;
}

// The steps follow the writer's order: open, classes and mdccmp, analysis variables and mdacmp,
// memory, hierarchies and mdtbcmp. Levels are counted before that because a class definition
// carries its level count. An error returns at once and leaves the block for rskhcbc to release.
int rskhcbe(RSKCON* con, HcubOutput* h) {
  if (h->aggregation && !h->levels_counted) {
    int rc = count_levels(con, h);
    if (rc != 0) return rc;
  }
  h->cells.assign(h->analysis.size(), 0.0);
  h->area = MDAREA{};
  h->area.session = mdsession();
  if (!h->area.session) return kHcubNoMemory;
  int classes = static_cast<int>(h->leading.size() + h->aggregation_classes.size() +
                                 h->trailing.size());
  // Tested after count_levels, which is what fills aggregation_classes.
  if (classes < 1) return kHcubNoClass;
  MDOPEN b{};
  b.class_count = classes;
  b.hierarchy_count = h->aggregation ? h->aggregation->page_count : 1;
  b.analysis_count = static_cast<int>(h->analysis.size());
  std::memcpy(b.libref, h->libref, sizeof b.libref);
  std::memcpy(b.member, h->member, sizeof b.member);
  std::memcpy(b.source_libref, h->source_libref, sizeof b.source_libref);
  std::memcpy(b.source_member, h->source_member, sizeof b.source_member);
  pad(b.member_type, sizeof b.member_type, "DATA");
  b.missing_code = kMdMissingDeclared;
  b.missing_value = kMdMissingValue;
  pad(b.label, sizeof b.label, h->label);
  std::string file = trimmed(h->libref, sizeof h->libref) + "." +
                     trimmed(h->member, sizeof h->member);
  if (file.size() > 42) file.resize(42);
  int status = 0;
  int rc = mdopen(&h->area, &b, file.data(), static_cast<int>(file.size()), &status);
  if (rc != 0) return rc;
  // A negative status ends the definition without an error. The block stays undefined, so rskhcbw
  // then accepts rows and writes nothing.
  if (status < 0) return 0;
  for (const HcubNode& n : h->leading)
    if ((rc = define_class(h, *n.symbol)) != 0) return rc;
  for (const HcubSymbol* s : h->aggregation_classes)
    if ((rc = define_class(h, *s)) != 0) return rc;
  for (const HcubNode& n : h->trailing)
    if ((rc = define_class(h, *n.symbol)) != 0) return rc;
  if ((rc = mdccmp(&h->area)) != 0) return rc;
  for (const HcubNode& n : h->analysis)
    if ((rc = define_analysis(h, *n.symbol)) != 0) return rc;
  if ((rc = mdacmp(&h->area)) != 0) return rc;
  if ((rc = setvmem(&h->area, &h->memory)) != 0) return rc;
  if (h->aggregation) {
    for (int i = 0; i < h->aggregation->page_count; ++i)
      if ((rc = define_hierarchy(h, h->aggregation->pages[i])) != 0) return rc;
  } else if ((rc = define_hierarchy(h, nullptr)) != 0) {
    return rc;
  }
  if ((rc = mdtbcmp(&h->area)) != 0) return rc;
  // The single table is selected here, so an output without an aggregation needs no call of
  // rskhcb1 from its caller.
  if (!h->aggregation && (rc = rskhcb1(con, h)) != 0) return rc;
  h->defined = 1;
  return 0;
}

int rskhcbw(RSKCON*, HcubOutput* h) {
  if (!h || !h->defined) return 0;
  // One key per level of the current table, in define_hierarchy's order. With one leading column,
  // crossing mask 5 (variables 0 and 2) and one trailing column there are four keys.
  std::vector<int> keys;
  keys.reserve(kMdMaxLevels);
  for (const HcubNode& n : h->leading) {
    int k = zvseqno(n.symbol->values, n.value);
    // A negative number means the value is not among the counted levels. Each group has its own
    // code for this.
    if (k < 0) return kHcubLeadingValue;
    keys.push_back(k);
  }
  if (h->aggregation) {
    RSKGRP* c = h->aggregation;
    std::uint32_t mask = c->current_page ? c->current_page->mask : 0;
    for (int i = 0; i < c->variable_count; ++i) {
      if (!(mask & (1u << i))) continue;
      int k = zvseqno(h->aggregation_classes[static_cast<std::size_t>(i)]->values,
                      c->key + c->nodes[i].key_position);
      if (k < 0) return kHcubCrossingValue;
      keys.push_back(k);
    }
  }
  for (const HcubNode& n : h->trailing) {
    int k = zvseqno(n.symbol->values, n.value);
    if (k < 0) return kHcubTrailingValue;
    keys.push_back(k);
  }
  for (std::size_t i = 0; i < h->analysis.size(); ++i) {
    double v = 0;
    // Copied bytewise because the address is untyped and need not be aligned for a double.
    std::memcpy(&v, h->analysis[i].value, sizeof v);
    // The different missing values of the run all become the one value that rskhcbe declared to
    // the writer.
    h->cells[i] = is_missing(v) ? kMdMissingValue : v;
  }
  return mdcell(&h->area, h->table, keys.data(), h->cells.data(), 1);
}

int rskhcb1(RSKCON* con, HcubOutput* h) {
  if (!h) return 0;
  const HcubHierarchy* found = nullptr;
  if (!h->aggregation) {
    if (!h->hierarchies.empty()) found = &h->hierarchies.front();
  } else {
    // A crossing is recognised by the address of its page, which define_hierarchy stored, not by
    // its mask or name.
    for (const HcubHierarchy& e : h->hierarchies)
      if (e.crossing == h->aggregation->current_page) found = &e;
  }
  if (!found) {
    output_internal_error(con, "rskhcb1: No hierarchy found");
    return 1;
  }
  // The writer finds the table by its name, which is why shortened names need their counter.
  h->table = rgthier(&h->area, found->record.name);
  return h->table ? 0 : 1;
}

int rskhcb2(RSKCON*, HcubOutput* h) {
  if (h && h->table) {
    // The table is the current one; a write of its cells that fails is kept by the writer and
    // answered by the close (rskhcbc), which then discards the cube.
    (void)mdtbcls(&h->area, h->table);
    // Makes a second call do nothing, so rskhcbc can call this whether or not a table is still
    // open.
    h->table = nullptr;
  }
  return 0;
}

int rskhcbc(RSKCON* con, HcubOutput* h, int discard) {
  if (!h) return 0;
  // The table has to be closed before its memory goes and before the file is closed. The block is
  // freed whatever the writer answers, so the caller must not use h afterwards.
  rskhcb2(con, h);
  if (h->memory) freevmem(&h->area, h->memory);
  h->memory = nullptr;
  int rc = h->area.writer ? mdclos(&h->area, discard ? 1 : 0) : 0;
  free_block(h);
  return rc;
}

}  // namespace qor
