// Stand-ins for the configurations' XML conversions (see credit.h): documents of the root
// element only, read through the host's XML parser service.
#include "credit/credit_pending.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "credit/counterparty_config.h"
#include "credit/mitigation_config.h"
#include "engine/rskcon.h"
#include "host/log.h"
#include "host/xml.h"

namespace qor {

struct xmlconv {
  RSKCON* con = nullptr;
  bool mitigation = false;
  QXXMLPARSER* parser = nullptr;
  int depth = 0;
  bool bad_root = false;
  bool in_statelength = false;
  std::string text;      // character data of the current element (the state length's)
  std::string document;  // the last document built
  char status[257] = {};
};

namespace {

constexpr int kConfigurationValid = 55;

const char* root_of(const xmlconv* b) { return b->mitigation ? "mitcon" : "cptycon"; }

bool named(const char* name, int length, const char* word) {
  return length == static_cast<int>(std::strlen(word)) && std::memcmp(name, word, length) == 0;
}

// The root element makes the run context's container when it has none.
void on_start(void* user, const char* name, int length, int, const QXXMLATTR*) {
  auto* b = static_cast<xmlconv*>(user);
  if (b->depth++ == 0) {
    b->bad_root = !named(name, length, root_of(b));
    RSKCON* con = b->con;
    if (!b->bad_root && b->mitigation && !con->mitigation)
      con->mitigation = new_mit_con(con->env_pool);
    if (!b->bad_root && !b->mitigation &&
        (!con->counterparty || con->counterparty_marker != kConfigurationValid)) {
      con->counterparty = new_cpty_con(con->env_pool);
      if (con->counterparty) con->counterparty_marker = kConfigurationValid;
    }
  }
  b->in_statelength = b->depth == 2 && !b->mitigation && named(name, length, "statelength");
  b->text.clear();
}

void on_text(void* user, const char* text, int length) {
  auto* b = static_cast<xmlconv*>(user);
  // A state length has a few digits; anything longer is not one.
  int room = 16 - static_cast<int>(b->text.size());
  if (b->in_statelength && room > 0) b->text.append(text, std::min(length, room));
}

void on_end(void* user, const char*, int) {
  auto* b = static_cast<xmlconv*>(user);
  if (b->in_statelength && b->con->counterparty)
    b->con->counterparty->state_length = std::atoi(b->text.c_str());
  b->in_statelength = false;
  --b->depth;
}

xmlconv* init(RSKCON* con, bool mitigation) {
  std::unique_ptr<xmlconv> b;
  try {
    b = std::make_unique<xmlconv>();
    b->text.reserve(16);
    b->document.reserve(64);
  } catch (const std::bad_alloc&) {
    xpmlog(167, 6015);
    return nullptr;
  }
  b->con = con;
  b->mitigation = mitigation;
  static const QXXMLHANDLERS handlers{&on_start, &on_end, &on_text};
  b->parser = qxxmlnew(&handlers, b.get());
  if (!b->parser) {
    xpmlog(167, 6017);
    return nullptr;
  }
  return b.release();
}

void release(xmlconv* b) {
  std::unique_ptr<xmlconv> owned(b);
  if (b) qxxmlfree(b->parser);
}

int parse(xmlconv* b, const char* text, int length) {
  if (!b) return 1;
  b->depth = 0;
  b->bad_root = b->in_statelength = false;
  b->status[0] = '\0';
  if (qxxmlparse(b->parser, text, length) != 0) {
    qxxmlstat(b->parser, b->status, sizeof b->status);
    return 1;
  }
  if (b->bad_root) {
    std::snprintf(b->status, sizeof b->status, "the document is not a %s", root_of(b));
    return 1;
  }
  return 0;
}

}  // namespace

xmlconv* rskcptyxmlinit(RSKCON* con) { return init(con, false); }
xmlconv* rskmitxmlinit(RSKCON* con) { return init(con, true); }
void rskcptyxmlfree(xmlconv* block) { release(block); }
void rskmitxmlfree(xmlconv* block) { release(block); }
int rskcptyxmlparse(xmlconv* block, const char* text, int length) {
  return parse(block, text, length);
}
int rskmitxmlparse(xmlconv* block, const char* text, int length) {
  return parse(block, text, length);
}

const char* rskcptybuildxml(xmlconv* b) {
  RSKCON* con = b ? b->con : nullptr;
  if (!con || !con->counterparty || con->counterparty_marker != kConfigurationValid) return nullptr;
  char document[64];
  std::snprintf(document, sizeof document, "<cptycon><statelength>%d</statelength></cptycon>",
                con->counterparty->state_length);
  b->document = document;  // fits the reserved room: no allocation
  return b->document.c_str();
}

const char* rskmitbuildxml(xmlconv* b) {
  RSKCON* con = b ? b->con : nullptr;
  if (!con || !con->mitigation) return nullptr;
  b->document = "<mitcon></mitcon>";  // fits the reserved room: no allocation
  return b->document.c_str();
}

const char* xmlconv_status(const xmlconv* block) { return block ? block->status : ""; }

// A project run that has a counterparty or mitigation configuration loaded runs without it
// until the credit work lands: it is told so once per set-up.
int rskrsvcpty(RSKCON*) {
  xpmlog(598, 2897, "Counterparty");
  return 0;
}
int rskrsvmitigation(RSKCON*) {
  xpmlog(598, 2897, "Mitigation");
  return 0;
}
void resolve_cpty_ref_vars(RSKCON*) {}
void close_mit_out_dataset(RSKCON*) {}
int rskgencpty(RSKCON*) { return 0; }
int rskgenmitigation(RSKCON*) { return 0; }

const void* scoring_state_record(RSKCON*, long long, int* length) {
  if (length) *length = 0;
  return nullptr;
}

void* scoring_current_record(RSKCON*, int) { return nullptr; }

namespace {
PartitionSource partition_source = nullptr;
}  // namespace

int get_bucket(RSKCON* con) { return partition_source ? partition_source(con, 0) : -1; }
void write_bucket_dataset(RSKCON*, int, int) {}
int read_bucket_dataset(RSKCON* con, int dataset) {
  return partition_source ? partition_source(con, dataset) : -1;
}
void set_partition_source(PartitionSource source) { partition_source = source; }

namespace {
int bucket_partitioned = 0;
int bucket_open_result = 0;
}  // namespace

int bucket_mitigants(RSKCON*, const char*, int, int* partitioned) {
  *partitioned = bucket_partitioned;
  return 0;
}
int open_bucket_dataset1(RSKCON*, int) { return bucket_open_result; }
int open_bucket_dataset2(RSKCON*, int) { return bucket_open_result; }
void release_buckets(RSKCON*) {}
void set_bucket_partitioning(int partitioned, int open_result) {
  bucket_partitioned = partitioned;
  bucket_open_result = open_result;
}

int run_cpty_methods(RSKCON*, int portfolio_length, const char* portfolio) {
  xpmlog(598, 7759, portfolio_length, portfolio ? portfolio : "");
  return 0;
}
void cpty_zero_vars(RSKCON*) {}
int read_class_cpty(RSKCON*) { return 0; }
void load_cpty_ref_vars(RSKCON*) {}
void cleanup_cpty_stuff(RSKCON*) {}
int mitigation_applies(RSKCON* con, int portfolio_length, const char* portfolio) {
  if (con && con->mitigation && !con->counterparty)
    xpmlog(598, 7759, portfolio_length, portfolio ? portfolio : "");
  return 0;
}
int initialize_mit_stuff(RSKCON*) { return 0; }
int write_position_pdv(RSKCON*, long) { return 0; }
int run_mit_methods(RSKCON*) { return 0; }
void cleanup_mit_stuff(RSKCON*) {}

}  // namespace qor
