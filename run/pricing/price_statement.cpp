// The PRICE statement (rskmtm): resolves and compiles the pricing methods of the types in a
// portfolio file, computes the base-case market state once per row of the current-values
// source, prices every instrument in each of those states and writes INSTVALS.
#include "run/pricing/price_statement.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>

#include "records/actions.h"
#include "records/change_masks.h"
#include "compiler/method_text.h"
#include "compiler/resolution.h"
#include "records/rskcmp.h"
#include "engine/currencies.h"
#include "engine/instrument_types.h"
#include "engine/market_data_readers.h"
#include "engine/market_data_registry.h"
#include "engine/parameter_matrices.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/run_context_startup.h"
#include "host/dataset.h"
#include "host/dates.h"
#include "host/log.h"
#include "host/missing.h"
#include "results/output_datasets.h"
#include "run/driver/action_runner.h"
#include "records/execution_block.h"
#include "run/pricing/instrument_dependencies.h"
#include "run/pricing/market_rates.h"
#include "run/pricing/method_faults.h"
#include "run/portfolio/portfolio_access.h"
#include "engine/portfolio_objects.h"
#include "working/working_memory.h"

namespace qor {
namespace {

// The rows of the current-values source: the host's count, else counted by reading to the
// end and going back to the first observation; -1 after 598/9751 when it cannot go back.
std::int64_t current_value_rows(RSKCON* con) {
  RSKMDS* r = con->exec->base_pricing.current_values;
  if (!r || !r->isopen || !r->dsid) return 0;
  std::int64_t rows = -1;
  if (xoinfo(r->dsid, kXoInfoObservations, &rows) != 0) rows = -1;
  if (rows >= 0) return rows;
  rows = 0;
  while (rskmdsr(con, r, con->exec->base_date) == 0) ++rows;
  if (int rc = xopnt(r->dsid, kXoPointRewind, nullptr)) {
    xprrlog(rc);
    xpmlog(598, 9751, static_cast<int>(r->memlen), r->memname, r->inputds->name.length,
           r->inputds->name.text);
    return -1;
  }
  r->eof = 0;
  return rows;
}

void copy_state(RSKEXEC* x, unsigned char* to, const unsigned char* from) {
  if (to && from && to != from) std::memcpy(to, from, static_cast<std::size_t>(x->xpdvsize));
}

// The identity of the current instrument as the outputs read it.
void instrument_identity(RSKCON* con, RSKTRA* handle, RSKCLS* type) {
  OutputRunState* s = output_run_state(con);
  if (!s) return;
  OutputInstrument& in = s->instrument;
  in.number = static_cast<std::int32_t>(handle->presented);
  auto text_of = [&](int slot, char* field, int room) -> int {
    std::memset(field, ' ', room);
    RSKVAR* v = con->system_vars[slot];
    if (!v || !v->value || v->storage_type.code != kStoreChar) return 0;
    // The text alone: the terminator and string descriptor after it are not part of the value.
    int size = v->value_length > 0 ? v->value_length : static_cast<int>(v->storage_size);
    int n = std::min(room, size);
    std::memcpy(field, v->value, n);
    while (n > 0 && field[n - 1] == ' ') --n;
    return n;
  };
  int id = text_of(kSysInstID, in.id, sizeof in.id);
  in.id_length = con->system_vars[kSysInstID] ? std::max(id, 1) : 0;
  std::memset(in.type, ' ', sizeof in.type);
  if (type) std::memcpy(in.type, type->name.text, std::min<int>(type->name.length, 32));
  text_of(kSysInstSource, in.source, sizeof in.source);
}

// Prices the current instrument once in the current state; counts a failure and writes the
// INSTVALS observation.
int price_once(RSKCON* con, RSKOUTD* instvals) {
  RSKEXEC* x = con->exec;
  BaseCaseFields& b = x->base_pricing;
  int rc = rskexpr(con);
  if (rc != 0 || is_missing(b.stored_base_price)) ++b.price_failures;
  if (OutputRunState* s = output_run_state(con); s && instvals) {
    fill_instrument_values(x, s->instrument);
    (void)rskput(con, instvals);  // a lost row drops its data set at the close
  }
  return rc;
}

// How many instruments that could not be priced the log names.
constexpr int kFailuresNamed = 10;

// Names an instrument none of whose pricings failed before and one did now; after the first
// kFailuresNamed, says once that further ones are not named.
void name_failed_instrument(RSKCON* con, int* named) {
  if (*named > kFailuresNamed) return;
  if (*named == kFailuresNamed) {
    xpmlog(598, 1285);
  } else {
    const OutputRunState* s = output_run_state(con);
    int n = s ? s->instrument.id_length : 0;
    xpmlog(598, 1279, n, s ? s->instrument.id : "");
  }
  ++*named;
}

std::string upper3(const char* code) {
  std::string s(code, 3);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

void fill_instrument_values(const RSKEXEC* x, OutputInstrument& in) {
  in.value = x->base_pricing.stored_base_price;
  in.returned_value = x->setup.base_unit_price;
  in.fx_rate = x->base_pricing.base_fx_rate;
  in.exposure = x->setup.base_exposure;
  in.pricing_failed = is_missing(in.value) ? 1 : 0;
  in.holding = x->setup.position.quantity;
  in.short_position = x->setup.position.short_flag;
  in.al_position = x->setup.position.sign;
  std::memcpy(in.currency, x->setup.position.currency, 3);
}

NameListNode* position_filter_list(RSKCON* con, NameListNode* given, const RSKTDF* file,
                                   std::deque<NameListNode>* nodes) {
  for (NameListNode* n = given; n; n = n->next) nodes->push_back(*n);
  if (file)
    for (const TdfFilterNode* f = file->filters; f; f = f->next) {
      NameListNode& node = nodes->emplace_back();
      node = NameListNode{};
      rskname(con, &node.name, f->name, f->length);
    }
  for (std::size_t i = 0; i + 1 < nodes->size(); ++i) (*nodes)[i].next = &(*nodes)[i + 1];
  if (!nodes->empty()) nodes->back().next = nullptr;
  return nodes->empty() ? nullptr : &nodes->front();
}

int apply_action(RSKCON* con, RSKTRA* handle, RSKOUTD* instvals) {
  RSKEXEC* x = con->exec;
  BaseCaseFields& b = x->base_pricing;
  int result = std::max(0, rsktra0(con, handle, 0));
  int named = 0;
  MethodFaultNotes faults;
  for (;;) {
    RSKCLS* type = nullptr;
    int rc = rsktra1(con, handle, &type);
    if (rc == -1) break;
    if (rc != 0 || !type) {
      ++b.price_failures;
      result = std::max(result, rc);
      if (handle->end) break;
      continue;
    }
    x->current_type = type;
    if (OutputRunState* s = output_run_state(con)) {
      s->instrument.value = s->instrument.returned_value = missing_value();
      s->instrument.exposure = s->instrument.fx_rate = missing_value();
    }
    if (rsktrax(con) != 0) {
      ++b.price_failures;
      continue;
    }
    if (!type->price.set) continue;
    instrument_identity(con, handle, type);
    result = std::max(result, rskexab(con, type, kBlockInstInit));
    // The faults of the instrument's earlier actions are not its price method's.
    faults.forget(con);
    const std::int32_t failures_before = b.price_failures;
    if (b.rows <= 1) {
      result = std::max(result, price_once(con, instvals));
    } else {
      // Each row's state goes into copy 0 and copy 1: the first base pricing of the run starts
      // from copy 1, which must hold this row's state and not the last row computed.
      for (int row = 0; row < b.rows; ++row) {
        const unsigned char* saved = b.saved_states + static_cast<std::size_t>(row) * x->xpdvsize;
        copy_state(x, x->pdv0, saved);
        copy_state(x, x->pdv1, saved);
        result = std::max(result, price_once(con, instvals));
      }
    }
    faults.note(con, type);
    if (b.price_failures > failures_before) name_failed_instrument(con, &named);
    result = std::max(result, rskexab(con, type, kBlockInstTerm));
  }
  faults.report();
  return result;
}

int rskmtm(RSKCON* con, const NameHead* portfolio, NameListNode* filters,
           NameListNode* transformations, NameListNode* methods, NameListNode* sources,
           double date, const char* currency, const NameHead* output_name,
           const NameHead* output_path, const char* libref) {
  const NameHead empty{};
  const NameHead& name = portfolio ? *portfolio : empty;
  const int nl = name.length;
  const char* nt = name.text ? name.text : "";
  xpslog(" ");
  xpmlog(598, 2750, nl, nt);
  const double started = wzdttme();
  if (rskpre0(con) != 0) return 1;
  if (risk_factor_count(con) <= 1) {
    xpmlog(598, 1250);
    return 1;
  }
  RSKEXEC* x = con->exec;
  RSKTRA handle{};
  bool handle_open = false;
  BaseCaseOutput output{};
  int rc = 0;
  int last_base = 0;
  bool states_usable = false;
  // A failing step reports its message and the statement goes to its closing sequence.
  auto step = [&](int result, int message) {
    if (rc == 0 && result != 0) {
      xpmlog(598, message, nl, nt);
      rc = result;
    }
    return rc == 0;
  };

  step(rskmem0(con), 2755);
  if (rc == 0) {
    const bool given = currency && currency[0] != ' ' && currency[0] != 0;
    std::string code = upper3(given ? currency : "USD");
    x->base_pricing.currency_given = given ? 1 : 0;
    RSKCUR* entry = rskcur(con, code.c_str());
    if (!entry) {
      xpmlog(598, 1268, code.c_str());
      x->base_pricing.currency_given = 0;
      rc = 1;
    } else {
      std::memcpy(x->setup.reporting, code.data(), 3);
      x->setup.reporting_entry = entry;
    }
  }
  if (rc == 0) {
    set_base_date(con, date);
    step(rskrsv0(con), 2752);
  }
  step(rc == 0 ? rskmem1(con) : 0, 2755);
  if (rc == 0) bind_value_row(con);
  RSKOBJF* object = rc == 0 ? rsktdf(con, &name) : nullptr;
  if (rc == 0 && !object) {
    xpmlog(598, 1264, nl, nt);
    rc = 1;
  }
  if (rc == 0) {
    x->setup.file_name = nt;
    x->setup.file_name_length = nl;
    if (rsktrao(con, &handle, &name, 'I') != 0) {
      xpmlog(598, 2751, nl, nt, nl, nt);
      rc = 1;
    } else {
      handle_open = true;
    }
  }
  if (rc == 0 && step(rsktrir(con, &handle, 1), 2753) && step(rsktrix(con), 2773) &&
      step(rskrsv3(con), 2758) && step(rskmem2(con), 2755) &&
      step(rskrsv2(con, transformations), 2754))
    step(rskrsv6(con, methods), 2754);
  if (rc == 0) {
    x->sources_head = sources;
    if (rskrato(con) > 1) xpmlog(598, 2756, nl, nt);
    std::deque<NameListNode> nodes;
    NameListNode* list = position_filter_list(con, filters, handle.file, &nodes);
    if (list) step(rsktraf(con, &handle, list), 2757);
  }
  if (rc == 0 && step(rskrsvd(con, 1), 2759) && step(rskpmx1(con, 1), 2772)) {
    if (!con->function_libraries.descriptors &&
        rskxcmp_liblist(con, x->host_pool, nullptr) != 0)
      rc = 1;
  }
  if (rc == 0 && step(rskgen0(con), 2760) && step(rskgen2(con), 2761) &&
      step(rskgcmp(con), 2763))
    step(rskrsvb(con), 2764);

  bool transformations_ready = false;
  if (rc == 0) {
    rskrati(con);
    if (rskexaw(con, kBlockInit) != 0) {
      xpmlog(598, 2824, nl, nt);
      rc = 1;
    }
  }
  if (rc == 0) {
    if (rskexay(con, kBlockInit) != 0)
      xpmlog(598, 2820, nl, nt);
    else
      transformations_ready = true;
  }
  BaseCaseFields& b = x->base_pricing;
  if (rc == 0 && transformations_ready) {
    std::int64_t rows = current_value_rows(con);
    b.rows = static_cast<std::int32_t>(std::max<std::int64_t>(rows, 0));
    bool saved = rows >= 0;
    if (rows < 0) {
      last_base = 1;  // reported: the current values cannot be read from their first row
    } else if (rows == 0) {
      xpmlog(598, 2799, nl, nt);
      last_base = rskratx(con);
    } else if (rows == 1) {
      last_base = rskratx(con);
    } else {
      b.saved_states = static_cast<unsigned char*>(
          run_allocate(con, static_cast<std::size_t>(rows) * x->xpdvsize, kMemStateVectors,
                       "saved market states"));
      if (!b.saved_states) {
        xpmlog(598, 2755, nl, nt);
        saved = false;
        last_base = 1;
      } else {
        for (std::int64_t row = 0; row < rows; ++row) {
          last_base = rskratx(con);
          copy_state(x, b.saved_states + static_cast<std::size_t>(row) * x->xpdvsize, x->pdv0);
        }
      }
    }
    if (saved && rskexay(con, kBlockTerm) != 0) xpmlog(598, 2821, nl, nt);
    if (last_base != 0) xpmlog(598, 2765, nl, nt);
    states_usable = saved && last_base == 0;
  }
  if (rc == 0 && rskexaw(con, kBlockMain) != 0) {
    xpmlog(598, 2825, nl, nt);
    rc = 1;
  }
  if (rc == 0 &&
      open_base_case_output(con, &output, output_name, output_path, libref, "MarkToMarket",
                            "MarkToMarket", "MarkToMarket", 2766, 2768, &name) != 0)
    rc = 1;
  if (rc == 0 && step(rskmem3(con), 2755)) {
    // The base-case outputs: INSTVALS, and ERRORS unless the options leave it out.
  }
  RSKOUTD* instvals = nullptr;
  if (rc == 0) {
    if (rskputd(con, &instvals, output.output, kOutInstvals) != 0) {
      xpmlog(598, 2769, nl, nt);
      rc = 1;
    } else {
      // rskputd reports an ERRORS data set it cannot define: the prices are not run without it.
      RSKOUTD* errors = nullptr;
      if (rskputd(con, &errors, output.output, kOutErrors) != 0) rc = 1;
    }
  }
  if (rc == 0 && step(rskgen0(con), 2760) && step(rskgen3(con), 2763))
    step(rskgcmp(con), 2763);
  if (rc == 0 && states_usable) {
    if (rskexaz(con, kBlockInit) != 0) {
      xpmlog(598, 2812, nl, nt);
    } else {
      // The instrument variables lie on 4-byte boundaries: the flag is copied in.
      if (con->system_vars[kSysBaseCase] && con->system_vars[kSysBaseCase]->value) {
        const double one = 1.0;
        std::memcpy(con->system_vars[kSysBaseCase]->value, &one, sizeof one);
      }
      x->base_case = 1;
      if (apply_action(con, &handle, instvals) != 0)
        xpmlog(598, 2770, nl, nt);
      else if (rskexaz(con, kBlockTerm) != 0)
        xpmlog(598, 2813, nl, nt);
      x->base_case = 0;
    }
  }
  if (rc == 0 && transformations_ready && rskexaw(con, kBlockTerm) != 0) {
    xpmlog(598, 2826, nl, nt);
    rc = 1;
  }

  // The closing sequence.
  const double n = handle.kept;
  const long n_count = static_cast<long>(n);
  const std::int64_t m = b.rows;
  const std::int64_t f = b.price_failures;
  if (rc == 0 || rc < 0) {
    if ((f > 0 && static_cast<double>(f) == static_cast<double>(m) * n) ||
        (m == 0 && static_cast<double>(f) == n)) {
      if (n_count == 1)
        xpmlog(598, 9510, nl, nt);
      else
        xpmlog(598, 2775, n_count, nl, nt);
      rc = -1;
    } else if (f > 0 && rc == 0) {
      if (m <= 1)
        xpmlog(598, 2774, static_cast<long>(f), n_count, nl, nt);
      else
        xpmlog(598, 2767, nl, nt, static_cast<long>(m * n_count), n_count, static_cast<long>(m),
               static_cast<long>(f));
    }
  }
  if (rc > 0) xpmlog(598, 1261, nl, nt);
  rskratc(con);
  if (handle_open) rsktrac(con, &handle);
  if (close_base_case_output(con, &output, 2771, &name) != 0) rc = rc > 0 ? rc : 1;
  if (!con->no_timer && !con->generic) {
    double elapsed = wzdttme() - started;
    if (elapsed < 0) elapsed = 0;
    long minutes = static_cast<long>(elapsed / 60);
    xpmlog(598, 2776, minutes, elapsed - 60.0 * static_cast<double>(minutes));
  }
  if (n_count == 1) xpmlog(598, 1276, nl, nt);
  else xpmlog(598, 1272, nl, nt, n_count);
  rskmemp(con, 4114, 0, 0);
  rskmemf(con);
  return rc;
}

}  // namespace qor
