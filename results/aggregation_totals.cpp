// The totals over the coarser crossings, the visits of the cells, the sort by key, the saving
// and merging of the first crossing through the aggregation utility file, and the
// class-variable list file of a run's output.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/files.h"
#include "host/log.h"
#include "host/status.h"
#include "host/text.h"
#include "results/aggregation.h"
#include "records/execution_block.h"
#include "engine/file_naming.h"
#include "support/numeric/linalg.h"
#include "support/value_sets.h"

namespace qor {
namespace {

// Derives coarser crossings from the filled base pages, walks and sorts the cells, and saves or
// merges the first page. rskgrps drops one class variable at a time and recurses, so one page's
// sums feed the next; the pages' summarised flags keep an already filled page from being filled
// again. The run record carries the netting, weighting and post-processing modes to the callbacks,
// so these are set just before a call and put back afterwards. rskgrpw writes pages[0] or the
// whole-portfolio cell, and rskgrpr merges such members back, which has to happen before rskgrps
// for the totals to include them.
constexpr int kListLine = 1024;

// A negative index gives an empty mask, so an absent ALtype position of -1 matches no page without
// a separate test. Index 3 gives 8; the index must stay below 32.
std::uint32_t bit(int index) { return index >= 0 ? 1u << index : 0u; }

// The subtraction gives a bit number only because netting points into the nodes array, whose order
// is also the order of the mask bits.
std::uint32_t netting_bit(const RSKGRP* c) {
  return c->netting ? bit(static_cast<int>(c->netting - c->nodes)) : 0u;
}

// The flag is kept twice, in the aggregation's run record and in the execution block. The latter
// may be absent, the former may not.
void set_failure(RSKCON* con, RSKGRP* c) {
  c->run->failure = 1;
  if (con->exec) con->exec->failure = 1;
}

// The arguments that stay the same through the whole recursion of summarize_page, held by value so
// that a nested call cannot change them for its caller.
struct Totals {
  RSKCON* con;
  RSKGRP* c;
  AggregationRollUpFn roll_up;
  AggregationWeightFn weight;
  AggregationPostFn post;
  int al;  // 0-based position of ALtype, -1 when not weighted by it
};

// Carries on through the page after a nonzero result and answers the largest one, or 0 if none was
// positive. Without a weight routine the cells stay as they are.
int weighted_update(const Totals& t, AggregationPage* page, int mode) {
  if (!t.weight) return 0;
  int largest = 0;
  for (AggregationCell* cell = page->cells; cell; cell = cell->next) {
    int rc = t.weight(t.con, cell->result, mode);
    if (rc > largest) largest = rc;
  }
  return largest;
}

// Adds a second contribution to a page that another finer page has already filled. Mode 1 is
// passed when the step drops ALtype, mode 2 when it drops the netting dimension.
int special_update(const Totals& t, AggregationPage* from, AggregationPage* to, int mode) {
  for (AggregationCell* cell = from->cells; cell; cell = cell->next) {
    AggregationCell* target = aggregation_access(t.con, to, cell->key, t.c->key_length);
    if (!target) {
      set_failure(t.con, t.c);
      return 1;
    }
    // The flag is read before it is set, so the roll-up gets 0 for the first finer cell that
    // reaches this target and 1 for the later ones.
    int seen = target->seen ? 1 : 0;
    target->seen = 1;
    int rc = t.roll_up(t.con, target->result, cell->result, mode, seen);
    if (rc != 0) return rc;
  }
  return 0;
}

// Rolls the cells of a finer page into a coarser one that nothing has filled yet.
int fill_page(const Totals& t, AggregationPage* from, AggregationPage* to, int entry_netting) {
  AggregationRun* run = t.c->run;
  for (AggregationCell* cell = from->cells; cell; cell = cell->next) {
    AggregationCell* target = aggregation_access(t.con, to, cell->key, t.c->key_length);
    if (!target) {
      set_failure(t.con, t.c);
      return 1;
    }
    // The netting flag is raised just for the one roll-up call and put back before the result is
    // tested, so an early return leaves the entry value in place.
    bool flagged = (to->mask & netting_bit(t.c)) != 0;
    if (flagged) run->netting_present = 1;
    int rc = t.roll_up(t.con, target->result, cell->result, 0, 0);
    if (flagged) run->netting_present = entry_netting;
    if (rc != 0) return rc;
  }
  return 0;
}

// Depth-first walk over the subsets of the page's mask. From mask 7, bit 2 goes first: 7 fills 3,
// 3 fills 1, 1 fills 0; back in 3, bit 0 fills 2, and 2 finds 0 already summarised. Then 7 fills
// 5, which fills 4, and lastly 6. Each mask is thus filled from one parent, and cells are not
// counted twice.
int summarize_page(const Totals& t, AggregationPage* page) {
  RSKGRP* c = t.c;
  AggregationRun* run = c->run;
  // Both modes are saved on entry because the loop overwrites them in the run record for each
  // coarser page.
  const int entry_netting = run->netting_present;
  const int entry_weighting = run->value_weighting;
  if (run->post_processing && t.post) {
    for (AggregationCell* cell = page->cells; cell; cell = cell->next) {
      // The key buffer is loaded first so that the post routine can find the class values of the
      // cell it is given.
      std::memcpy(c->key, cell->key, c->key_length);
      int rc = t.post(t.con, cell->result);
      if (rc != 0) return rc;
    }
  }
  // The request holds for one page. Left set, it would also reach a coarser page without the
  // netting variable, since the loop sets it again only for pages that keep it.
  run->post_processing = 0;
  const std::uint32_t net = netting_bit(c);
  const std::uint32_t al = bit(t.al);
  int last = 0;
  for (int k = c->variable_count - 1; k >= 0; --k) {
    if (!(page->mask & bit(k))) continue;
    // Not every subset need exist as a page; a missing one is skipped, and so is the path through
    // it.
    AggregationPage* coarser = rskgrpp(c, page->mask & ~bit(k));
    if (!coarser) continue;
    bool drops_al = t.al >= 0 && (page->mask & al) && !(coarser->mask & al);
    // The plain sums are already there from another parent, so only the contributions that depend
    // on the dropped dimension are added: netting first, then ALtype.
    if (coarser->summarised) {
      if (c->netting_position && (page->mask & net) && !(coarser->mask & net)) {
        int rc = special_update(t, page, coarser, 2);
        if (rc != 0) return rc;
        // The netting update has changed the target's cells, so a weighting above 1 needs another
        // pass over them, with mode 1 in place of the closing pass's 0.
        if (entry_weighting > 1) weighted_update(t, coarser, 1);
      }
      if (drops_al) {
        int rc = special_update(t, page, coarser, 1);
        if (rc != 0) return rc;
      }
      continue;
    }
    run->value_weighting = drops_al ? 1 : 0;
    int rc = fill_page(t, page, coarser, entry_netting);
    if (rc != 0) return rc;
    // Must come before the recursion, which takes this field as its own entry value. With the
    // fill's 0 left in, a coarser page would skip its closing weighting pass.
    run->value_weighting = entry_weighting;
    coarser->summarised = 1;
    // Asks the nested call to post-process its page first: 2 when ALtype was just dropped, 1
    // otherwise.
    if (coarser->mask & net) run->post_processing = drops_al ? 2 : 1;
    last = summarize_page(t, coarser);
    if (last != 0) return last;
  }
  // Weighting changes the cells in place, so it waits until the coarser pages have taken their
  // sums from them. With ALtype in play, only pages that still hold it are weighted here.
  if ((t.al >= 0 && (page->mask & al)) || (t.al < 0 && entry_weighting != 0))
    weighted_update(t, page, 0);
  return last;
}

// Sorting the cells of one page by key.
struct SortCells {
  const RSKGRP* c;
  AggregationCell** cells;
};

// Compares variable by variable in key order, skipping those outside the mask. Reading the mask of
// the first cell is enough because both cells come from one page.
int compare_cells(void* collection, int i, int j) {
  auto* s = static_cast<SortCells*>(collection);
  const AggregationCell* a = s->cells[i];
  const AggregationCell* b = s->cells[j];
  for (int k = 0; k < s->c->variable_count; ++k) {
    if (!(a->mask & bit(k))) continue;
    const AggregationClassNode& node = s->c->nodes[k];
    int d = 0;
    if (node.storage == kStoreDouble) {
      // The doubles are copied out because a key is a plain byte array and the part's offset need
      // not be aligned for a double.
      double x, y;
      std::memcpy(&x, a->key + node.key_position, 8);
      std::memcpy(&y, b->key + node.key_position, 8);
      d = zdblcom(x, y);
    } else {
      d = std::memcmp(a->key + node.key_position, b->key + node.key_position,
                      static_cast<std::size_t>(node.width));
    }
    if (d != 0) return d < 0 ? -1 : 1;
  }
  return 0;
}

void exchange_cells(void* collection, int i, int j) {
  auto* s = static_cast<SortCells*>(collection);
  std::swap(s->cells[i], s->cells[j]);
}

// Sorts a page's list ascending by key, using the array (room for its cells); the count.
int sort_page(const RSKGRP* c, AggregationPage* page, AggregationCell** array) {
  int n = 0;
  for (AggregationCell* cell = page->cells; cell; cell = cell->next) array[n++] = cell;
  // An empty page returns here, since array[0] below would hold no cell of this page.
  if (n == 0) return 0;
  SortCells s{c, array};
  zqsort(&s, 0, n - 1, compare_cells, exchange_cells);
  for (int i = 0; i < n; ++i) array[i]->next = i + 1 < n ? array[i + 1] : nullptr;
  page->cells = array[0];
  return n;
}

// Asks for one slot even for no cells, so a null result means failure. The callers repeat the same
// size rule when they release the array.
AggregationCell** sorting_array(RSKCON* con, std::uint32_t count) {
  return static_cast<AggregationCell**>(aggregation_allocate(
      con, sizeof(AggregationCell*) * (count > 0 ? count : 1), "sorting array"));
}

// Names beyond 32 characters are cut. No terminator is copied, so readers must go by
// member_length.
void set_member(RSKAGF* d, const char* name) {
  int n = static_cast<int>(std::strlen(name));
  if (n > 32) n = 32;
  std::memcpy(d->member, name, static_cast<std::size_t>(n));
  d->member_length = static_cast<std::int16_t>(n);
}

// Reads one AGS member into the first page (or the whole-portfolio cell); 0 or 1.
int read_single_file(RSKCON* con, AggregationRun* run, RSKGRP* c, AggregationRollUpFn roll_up) {
  RSKAGF* d = &run->file;
  // The buffer is allocated on first use and stays with the run, so later members reuse it.
  if (!run->read_buffer) {
    ProjectPoolObject* kernel = con->exec ? con->exec->kernel_pool : nullptr;
    std::size_t size = run->result_length > 0 ? run->result_length : 1;
    run->read_buffer = static_cast<unsigned char*>(
        kernel && kernel->allocate ? kernel->allocate(kernel, size, 0)
                                   : aggregation_allocate(con, size, "read buffer"));
    if (!run->read_buffer) {
      xpslog("readSingleFile was unable to allocate memory");
      return 1;
    }
  }
  d->control = c;
  d->key_length = c ? c->key_length : 0;
  d->value_length = c ? c->result_length : run->result_length;
  // Reading goes through the same pointers as writing: each rskag1 call puts the next key in the
  // control's key buffer and its result in the read buffer.
  d->key_source = c ? c->key : nullptr;
  d->value_source = run->read_buffer;
  if (rskago(con, d, kAgsInput) != 0) {
    xpmlog(598, 1323, "aggregation");
    return 1;
  }
  int result = 0;
  // From here on a failure only sets result, so that control still reaches the close at the end.
  if (rskag0(con, d) != 0) {
    xpmlog(598, 1324, "aggregation", 1);
    result = 1;
  } else if (ags_check(d) != 0) {
    // A header that does not describe the file (texts, version, lengths, cell count against
    // the size) is refused before any cell is merged.
    xpmlog(598, 1328, "aggregation", d->member_length, d->member);
    result = 1;
  }
  // For the whole-portfolio cell the flag starts from the run and is stored back after the loop,
  // so the first cell of a second member is added to the earlier sum rather than taken as the
  // first.
  int seen = run->whole_seen ? 1 : 0;
  AggregationPage* first = c && c->page_count > 0 ? c->pages[0] : nullptr;
  for (std::uint32_t i = 0; result == 0 && i < d->header.cell_count; ++i) {
    if (rskag1(con, d) != 0) {
      xpmlog(598, 1328, "aggregation", d->member_length, d->member);
      result = 1;
      break;
    }
    unsigned char* target = run->whole_cell;
    if (first) {
      AggregationCell* cell = aggregation_access(con, first, c->key, c->key_length);
      if (!cell) {
        result = 1;
        break;
      }
      seen = cell->seen ? 1 : 0;
      cell->seen = 1;
      target = cell->result;
    }
    if (roll_up && target) roll_up(con, target, run->read_buffer, 0, seen);
    if (!first) seen = 1;
  }
  if (!first) run->whole_seen = seen;
  rskagc(con, d);
  return result;
}

// The physical path of "ccvars.txt" in a library's directory; 1 when not assigned.
int var_list_file_name(const char* libref, std::string* path) {
  char name[9];
  // A libref is eight bytes, blank-padded and unterminated. "RISK" followed by four blanks becomes
  // "RISK" for the lookup.
  std::memcpy(name, libref, 8);
  name[8] = '\0';
  for (int i = 7; i >= 0 && (name[i] == ' ' || name[i] == '\0'); --i) name[i] = '\0';
  const char* dir = nullptr;
  int len = 0;
  if (zlib2ph(name, &dir, &len) != 0 || !dir) return 1;
  path->assign(dir, static_cast<std::size_t>(len));
  if (path->empty() || path->back() != '/') path->push_back('/');
  path->append("ccvars.txt");
  return 0;
}

}  // namespace

// Expects filled base pages. Clearing the summarised flags lets the walk run afresh, but it does
// not clear the cells.
int rskgrps(RSKCON* con, RSKGRP* c, AggregationRollUpFn roll_up, AggregationWeightFn weight,
            AggregationPostFn post) {
  for (int i = 0; i < c->page_count; ++i) c->pages[i]->summarised = 0;
  int al = -1;
  // ALtype matters only with both modes on. Its recorded 1-based position is preferred; failing
  // that, the nodes are searched for the system variable, and -1 remains if it is not a class
  // variable.
  if (c->run->al_processing && c->run->value_weighting) {
    if (c->al_position) al = c->al_position - 1;
    for (int i = 0; al < 0 && i < c->variable_count; ++i)
      if (c->nodes[i].variable && c->nodes[i].variable == con->system_vars[kSysALtype]) al = i;
  }
  Totals t{con, c, roll_up, weight, post, al};
  for (int b = 0; b < c->base_count; ++b) {
    c->run->post_processing = 1;
    // Exposures add with their sign only into cells of a netting set; what the last
    // instrument rolled in left in the flag does not hold for the cells being summarised.
    c->run->netting_present = 0;
    int rc = summarize_page(t, rskgrpp(c, c->base_masks[b]));
    if (rc != 0) return rc;
  }
  return 0;
}

// Mode 0 visits the base pages without counting; another mode visits every page and adds to
// visited. The first nonzero result ends the visit, and the end routine is then not called.
int rskgrp1(RSKCON* con, RSKGRP* c, AggregationVisitFn routine, AggregationPageFn begin,
            AggregationPageFn end, int mode) {
  int count = mode == 0 ? c->base_count : c->page_count;
  for (int i = 0; i < count; ++i) {
    AggregationPage* page = mode == 0 ? rskgrpp(c, c->base_masks[i]) : c->pages[i];
    c->run->page_mask = page->mask;
    c->current_page = page;
    int rc = begin ? begin(con) : 0;
    for (AggregationCell* cell = page->cells; rc == 0 && cell; cell = cell->next) {
      if (mode != 0) ++c->run->visited;
      c->current_cell = cell;
      // restore_class_values reads this buffer, so a routine may call it for the cell in hand.
      std::memcpy(c->key, cell->key, c->key_length);
      rc = routine ? routine(con, cell->result) : 0;
      c->current_cell = nullptr;
    }
    if (rc == 0 && end) rc = end(con);
    if (rc != 0) return rc;
    c->current_page = nullptr;
  }
  return 0;
}

void restore_class_values(RSKGRP* c) {
  for (AggregationClassNode* n = c ? c->class_variables : nullptr; n; n = n->next)
    if (n->value) std::memcpy(n->value, c->key + n->key_position, static_cast<std::size_t>(n->width));
}

// One array sized for the cells of the whole run serves the pages in turn, as no page can hold
// more than that total.
int rskgrp2(RSKCON* con, RSKGRP* c) {
  AggregationCell** array = sorting_array(con, c->cell_count);
  if (!array) return 1;
  for (int i = 0; i < c->page_count; ++i) sort_page(c, c->pages[i], array);
  aggregation_release(con, array, sizeof(AggregationCell*) * (c->cell_count > 0 ? c->cell_count : 1));
  c->sorted = 1;
  return 0;
}

// Delivers the first base page in ascending key order with positions from 0. The setup routine
// hears the count first, even when it is 0, and can stop the delivery with a nonzero result. The
// page's list stays in sorted order.
int rskgrp6(RSKCON* con, RSKGRP* c, void* argument, AggregationSortedFn routine,
            AggregationSetupFn setup) {
  AggregationPage* page = c->base_count > 0 ? rskgrpp(c, c->base_masks[0]) : nullptr;
  std::uint32_t count = aggregation_count_cells(page);
  AggregationCell** array = sorting_array(con, count);
  if (!array) return 1;
  if (page) sort_page(c, page, array);
  int rc = setup ? setup(con, argument, static_cast<int>(count), static_cast<int>(c->key_length))
                 : 0;
  for (std::uint32_t i = 0; rc == 0 && i < count; ++i)
    rc = routine ? routine(con, argument, array[i]->result, static_cast<int>(i), array[i]->key) : 0;
  aggregation_release(con, array, sizeof(AggregationCell*) * (count > 0 ? count : 1));
  return rc;
}

// A split in either dimension gives the long name: analysis part 1 of 1 with portfolio part 2 of 4
// is "AGS_1_1_2_4", the form rskgrpr builds when it looks for parts.
void aggregation_member_name(const AggregationRun* run, char* out, int room) {
  if (run->portfolio_parts > 1 || run->analysis_parts >= 2)
    std::snprintf(out, static_cast<std::size_t>(room), "AGS_%i_%i_%i_%i", run->analysis_part,
                  run->analysis_parts, run->portfolio_part, run->portfolio_parts);
  else
    std::snprintf(out, static_cast<std::size_t>(room), "AGS");
}

int rskgrpw(RSKCON* con, AggregationRun* run, RSKGRP* c) {
  RSKAGF* d = &run->file;
  std::memcpy(d->libref, run->output_libref, 8);
  char member[40];
  aggregation_member_name(run, member, sizeof member);
  set_member(d, member);
  d->analysis_part = run->analysis_part;
  d->analysis_parts = run->analysis_parts;
  d->portfolio_part = run->portfolio_part;
  d->portfolio_parts = run->portfolio_parts;
  AggregationPage* first = c && c->page_count > 0 ? c->pages[0] : nullptr;
  d->control = c;
  d->key_length = c ? c->key_length : 0;
  d->value_length = c ? c->result_length : run->result_length;
  // Without a control there is exactly one record, the whole-portfolio cell, written with no key.
  d->cell_count = c ? aggregation_count_cells(first) : 1;
  if (rskago(con, d, kAgsOutput) != 0) return kRcWrite;  // said by the open (598/1748)
  // A failed write marks the member, which the close then drops: the one stored before stays.
  if (c) {
    for (AggregationCell* cell = first ? first->cells : nullptr; cell; cell = cell->next) {
      d->key_source = cell->key;
      d->value_source = cell->result;
      if (rskagw(con, d) != 0) break;
    }
  } else {
    d->key_source = nullptr;
    d->value_source = run->whole_cell;
    (void)rskagw(con, d);  // a failure marks the member: see below
  }
  rskagc(con, d);
  // Tested once after the close, for both branches, because the loop above just stops at a failed
  // write.
  if (d->error) {
    xpmlog(598, 9778, d->member_length, d->member);
    return kRcWrite;
  }
  return 0;
}

int rskgrpr(RSKCON* con, AggregationRun* run, RSKGRP* c, AggregationRollUpFn roll_up) {
  int result = 0;
  char member[40];
  for (int e = 0; e < run->input_count; ++e) {
    const AggregationInput& input = run->inputs[e];
    if (input.kind != 2) continue;
    std::memcpy(run->file.libref, input.libref, 8);
    // An input saved in parts is read in full, stopping at the first part that fails. Otherwise a
    // split run reads just its own share: part 2 of 4 asks for "AGS_1_1_2_4".
    if (input.portfolio_parts > 1) {
      for (int i = 1; i <= input.portfolio_parts; ++i) {
        std::snprintf(member, sizeof member, "AGS_1_1_%i_%i", i, input.portfolio_parts);
        set_member(&run->file, member);
        std::memcpy(run->file.libref, input.libref, 8);
        result = read_single_file(con, run, c, roll_up);
        if (result != 0) {
          xpmlog(598, 1327, "aggregation", run->file.member_length, run->file.member);
          break;
        }
      }
    } else {
      if (run->portfolio_parts > 1)
        std::snprintf(member, sizeof member, "AGS_1_1_%i_%i", run->portfolio_part,
                      run->portfolio_parts);
      else
        std::snprintf(member, sizeof member, "AGS");
      set_member(&run->file, member);
      result = read_single_file(con, run, c, roll_up);
      if (result != 0)
        xpmlog(598, 1327, "aggregation", run->file.member_length, run->file.member);
    }
  }
  if (result != 0) {
    run->failure = 1;
    if (con->exec) con->exec->failure = 1;
  }
  return result;
}

namespace {

// Opens the class-variable list file of a library (mode kXxOutput or kXxInput) under a fresh
// fileref and hands it to work; work's result, 1 for a library without a path, 86 when the file
// cannot be assigned, opened or closed after writing.
template <class Work>
int with_var_list(const char* libref, int mode, Work work) {
  std::string path;
  if (var_list_file_name(libref, &path) != 0) return 1;
  char fileref[9] = "        ";
  if (xxrasgn(fileref, path.data(), static_cast<int>(path.size())) != 0) return 86;
  XXFILE* file = nullptr;
  int result = xxropen(fileref, mode, kListLine, &file) != 0 ? 86 : work(file);
  // The close stands before the mode test so that it runs for reading too. Its failure counts only
  // for output, where the line may not have reached the file.
  if (file && xxclose(file) != 0 && mode == kXxOutput) result = 86;
  (void)xxrdasg(fileref);  // assigned here: released either way
  return result;
}

}  // namespace

// Joins the names with single blanks, in key order and upper case. The early returns come before
// the file is opened, so a list written earlier is left alone then.
int rskgrpx(RSKCON*, RSKGRP* c, const char* libref) {
  if (!c) return 1;
  std::string line;
  for (AggregationClassNode* n = c->class_variables; n; n = n->next) {
    const RSKNAME& name = n->variable->name;
    // The count includes the blank after each name. As the last blank is dropped, the written line
    // has at most 1023 characters.
    if (line.size() + name.length + 1 > static_cast<std::size_t>(kListLine)) return 86;
    line.append(name.text, name.length);
    line.push_back(' ');
  }
  if (line.empty()) return kNoClassVariables;
  line.pop_back();
  wzstrup(line.data(), static_cast<int>(line.size()));
  return with_var_list(libref, kXxOutput, [&](XXFILE* file) {
    return xxrwrite(file, line.data(), static_cast<int>(line.size())) != 0 ? 86 : 0;
  });
}

// On entry length holds the buffer's size, on success the text's length without the terminator. An
// 11-character list needs a size of at least 12; with less the answer is 85 and the buffer is
// untouched.
int rskgrpy(const char* libref, char* buffer, int* length) {
  return with_var_list(libref, kXxInput, [&](XXFILE* file) {
    char record[kListLine + 2];
    int got = 0;
    if (xxrread(file, record, sizeof record, &got) != 0) return 86;
    if (got + 1 > *length) return 85;
    std::memcpy(buffer, record, static_cast<std::size_t>(got));
    buffer[got] = '\0';
    *length = got;
    return 0;
  });
}

}  // namespace qor
