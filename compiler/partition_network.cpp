// partition_network: reads links between the values of two character columns, joins linked
// nodes into buckets (shared with the exposure partitioning of credit runs) and writes every
// node, in the order the nodes were first seen, with the number of its bucket. Everything lives
// in one pool for the length of one call.
#include "compiler/partition_network.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "credit/buckets.h"
#include "host/compiler.h"
#include "host/dataset.h"
#include "host/log.h"
#include "host/pool.h"

namespace qor {
namespace {

constexpr int kCompileSet = 672;
constexpr std::size_t kPoolStep = 1048576;
constexpr const char* kPartitionColumn = "_partition_";

// What one call holds; release() closes what is open and destroys the pool.
struct BucketCall {
  QORPOOL* pool = nullptr;
  bucketnode** first_table = nullptr;
  bucketnode** second_table = nullptr;
  bucketnode* created_head = nullptr;
  bucketnode* created_tail = nullptr;
  partbucket* buckets = nullptr;
  long bucket_count = 0;
  XODS* input = nullptr;
  XVSEL* selection = nullptr;
  XODS* output = nullptr;
  XVPUT* put = nullptr;

  // 0, or the host's code when a complete output could not be stored (reported).
  int release(bool output_complete) {
    if (selection) xvgett(selection);
    if (input) (void)xoclose(input, 0);  // only read: nothing to keep
    if (put) xvputt(put);
    int rc = 0;
    if (output) {
      if (output_complete) xomsg(output);
      // An incomplete output is dropped: only a complete one's close can lose rows.
      if (int closed = xoclose(output, output_complete ? 0 : 1); closed != 0 && output_complete) {
        xprrlog(closed);
        rc = closed;
      }
    }
    if (pool) xmpoold(pool);
    *this = BucketCall{};
    return rc;
  }
};

struct Name {
  int length;
  const char* text;
};

// Opens a data set of the program for input or output; 0 or the host's status.
int open_dataset(const Name& name, unsigned mode, XODS** handle) {
  *handle = nullptr;
  XOOPENREQ request;
  std::memset(&request, 0, sizeof request);
  char member[kXoNameMax + 1] = {};
  if (!parse_dataset_name(name.text, name.length, request.libref, member)) return kXoBadName;
  request.member_length = static_cast<int>(std::strlen(member));
  std::memcpy(request.member, member, request.member_length);
  std::memcpy(request.memtype, "DATA    ", 8);
  request.mode = mode;
  int rc = xoopen(handle, &request);
  if (rc != 0 && *handle) {
    (void)xoclose(*handle, mode == kXoModeOutput ? 1 : 0);  // a failed open: nothing to keep
    *handle = nullptr;
  }
  return rc;
}

// The number and length of a character column of the input; 0 after the message.
int find_character_column(XODS* input, const Name& column, const Name& dataset, int* length) {
  int number = 0;
  if (xvfind(input, column.text, column.length, &number, 0) != 0 || number < 1) {
    xpmlog(kCompileSet, 4103, column.length, column.text, dataset.length, dataset.text,
           kPartitionFunction);
    return 0;
  }
  XVDESC d;
  if (xvname(input, number, &d) != 0 || d.type != kXoCharacter) {
    xpmlog(kCompileSet, 4104, column.length, column.text, dataset.length, dataset.text,
           kPartitionFunction);
    return 0;
  }
  *length = d.length;
  return number;
}

// The node of a value in its table; a new node also joins the creation-order chain.
bucketnode* node_of(BucketCall& call, bucketnode** table, const char* value, int length) {
  bool made = false;
  bucketnode* node = find_bucket_node(call.pool, table, value, length, &made, nullptr);
  if (node && made) {
    if (call.created_tail)
      call.created_tail->created_next = node;
    else
      call.created_head = node;
    call.created_tail = node;
  }
  return node;
}

// Joins the two nodes of one link; false when a new bucket cannot be made.
bool link_nodes(BucketCall& call, bucketnode* a, bucketnode* b) {
  return link_bucket_nodes(call.pool, &call.buckets, &call.bucket_count, a, b);
}

// The input's two link columns, bound to consecutive fields of one row.
struct LinkRow {
  char* first = nullptr;
  int first_length = 0;
  char* second = nullptr;
  int second_length = 0;
};

// Opens the input, checks both columns and binds them to a row from the pool; 0, or 1 after
// the messages.
int open_links(BucketCall& call, const Name& input, const Name& first, const Name& second,
               LinkRow* row) {
  if (int rc = open_dataset(input, kXoModeInput, &call.input); rc != 0) {
    xpmlog(kCompileSet, 4102, input.length, input.text, kPartitionFunction);
    xprrlog(rc);
    return 1;
  }
  int first_number = find_character_column(call.input, first, input, &row->first_length);
  if (!first_number) return 1;
  int second_number = find_character_column(call.input, second, input, &row->second_length);
  if (!second_number) return 1;
  auto size = static_cast<std::size_t>(row->first_length + row->second_length);
  row->first = static_cast<char*>(call.pool->allocate(call.pool, size, kPoolPlain));
  if (!row->first) {
    xpmlog(kCompileSet, 4105);
    return 1;
  }
  row->second = row->first + row->first_length;
  int rc = xvsele(call.input);
  if (rc == 0) rc = xvgeti(call.input, 2, &call.selection);
  if (rc == 0) rc = xvgetd(call.selection, first_number, 0, row->first, row->first_length);
  if (rc == 0) rc = xvgetd(call.selection, second_number, 0, row->second, row->second_length);
  if (rc == 0) rc = xvgete(call.selection);
  if (rc != 0) {
    xprrlog(rc);
    return 1;
  }
  return 0;
}

// Reads every link of the input into the tables and buckets; 0, or 1 after the message.
int read_links(BucketCall& call, const LinkRow& row) {
  for (;;) {
    int rc = xoget(call.input);
    if (rc == kXoEndOfData) break;
    if (rc == 0) rc = xyvget(call.selection, 0);
    if (rc != 0) {
      if (xofprc(call.input, rc, kXoOpRead) != 0) break;
      continue;
    }
    bucketnode* a = node_of(call, call.first_table, row.first, row.first_length);
    bucketnode* b = a ? node_of(call, call.second_table, row.second, row.second_length) : nullptr;
    if (!a || !b || !link_nodes(call, a, b)) {
      xpmlog(kCompileSet, 4105);
      return 1;
    }
  }
  return 0;
}

// Writes every node in creation order; 0, or 1 after the messages.
int write_nodes(BucketCall& call, const Name& output, const Name& column, int id_length) {
  std::size_t size = static_cast<std::size_t>(id_length) + 8;
  auto* row = static_cast<char*>(call.pool->allocate(call.pool, size, kPoolPlain));
  if (!row) {
    xpmlog(kCompileSet, 4105);
    return 1;
  }
  if (int rc = open_dataset(output, kXoModeOutput, &call.output); rc != 0) {
    xpmlog(kCompileSet, 4106, output.length, output.text, kPartitionFunction);
    xprrlog(rc);
    return 1;
  }
  XVDESC id, number;
  int rc = xvputi(call.output, 2, &call.put);
  if (rc == 0) rc = xvnamei(&id, column.text, column.length, kXoCharacter, id_length);
  if (rc == 0) rc = xvputd(call.put, &id, row);
  if (rc == 0)
    rc = xvnamei(&number, kPartitionColumn, static_cast<int>(std::strlen(kPartitionColumn)),
                 kXoNumeric, 8);
  if (rc == 0) rc = xvputd(call.put, &number, row + id_length);
  if (rc == 0) rc = xvpute(call.put);
  if (rc != 0) {
    xprrlog(rc);
    return 1;
  }
  for (bucketnode* n = call.created_head; n; n = n->created_next) {
    std::memset(row, ' ', static_cast<std::size_t>(id_length));
    std::memcpy(row, n->id, static_cast<std::size_t>(std::min(n->id_length, id_length)));
    double value = static_cast<double>(n->bucket ? n->bucket->number : 0);
    std::memcpy(row + id_length, &value, 8);
    rc = xyvput(call.put, kXyvputAdd);
    if (rc != 0 && xofprc(call.output, rc, kXoOpWrite) != 0) return 1;
  }
  return 0;
}

}  // namespace

bool parse_dataset_name(const char* name, int length, char* libref, char* member) {
  std::memcpy(libref, "WORK    ", 8);
  member[0] = 0;
  const char* dot = static_cast<const char*>(std::memchr(name, '.', length));
  const char* member_text = name;
  int member_length = length;
  if (dot) {
    int lib_length = static_cast<int>(dot - name);
    member_text = dot + 1;
    member_length = length - lib_length - 1;
    if (lib_length < 1 || lib_length > 8 || std::memchr(member_text, '.', member_length))
      return false;
    std::memset(libref, ' ', 8);
    for (int i = 0; i < lib_length; ++i)
      libref[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
  }
  if (member_length < 1 || member_length > kXoNameMax) return false;
  std::memcpy(member, member_text, member_length);
  member[member_length] = 0;
  return true;
}

int bucket(int input_length, const char* input, int first_length, const char* first,
           int second_length, const char* second, int output_length, const char* output,
           int name_length, const char* name) {
  BucketCall call;
  call.pool = xmpoolc(kPoolStep, kPoolStep, 0);
  if (!call.pool) {
    xpmlog(kCompileSet, 4100, kPartitionFunction);
    return 1;
  }
  const std::size_t table_size = sizeof(bucketnode*) * kBucketSlots;
  call.first_table =
      static_cast<bucketnode**>(call.pool->allocate(call.pool, table_size, kPoolCleared));
  call.second_table =
      call.first_table
          ? static_cast<bucketnode**>(call.pool->allocate(call.pool, table_size, kPoolCleared))
          : nullptr;
  if (!call.second_table) {
    xpmlog(kCompileSet, 4101, static_cast<long>(table_size));
    call.release(false);
    return 1;
  }
  const Name in{input_length, input}, out{output_length, output};
  LinkRow row;
  if (open_links(call, in, Name{first_length, first}, Name{second_length, second}, &row) != 0 ||
      read_links(call, row) != 0) {
    call.release(false);
    return 1;
  }
  xvgett(call.selection);
  call.selection = nullptr;
  (void)xoclose(call.input, 0);  // only read: nothing to keep
  call.input = nullptr;
  number_buckets(call.buckets);
  int id_length = std::max(row.first_length, row.second_length);
  bool written = write_nodes(call, out, Name{name_length, name}, id_length) == 0;
  if (call.release(written) != 0) written = false;
  return written ? 0 : 1;
}

int install_bucket_function(CMPPGM* program) {
  static const CMPTYPE kText{3, 0, 0, 0, 0};
  static const CMPTYPE kArgs[5] = {kText, kText, kText, kText, kText};
  static const CMPTYPE kResult{1, 0, 0, 0, 0};
  int rc =
      cmpinst(kPartitionFunction, 5, kArgs, &kResult, nullptr, nullptr, &cmp_bucket, 0, program);
  if (rc != 0) xpmlog(166, 309, kPartitionFunction, rc);
  return rc;
}

int cmp_bucket(CMPCALL*, CMPARGS* args, CMPPGM*, void* pdv, void* second) {
  if (!args || args->n < 5) return 0;
  Name names[5];
  for (int i = 0; i < 5; ++i) {
    auto* text = static_cast<const char*>(cmppdva(&args->args[i], pdv, second));
    int length = text ? args->args[i].length : 0;
    while (length > 0 && text[length - 1] == ' ') --length;
    names[i] = Name{length, text ? text : ""};
  }
  // A partition whose output could not be written fails the call (the failure is logged).
  return bucket(names[0].length, names[0].text, names[1].length, names[1].text, names[2].length,
                names[2].text, names[3].length, names[3].text, names[4].length, names[4].text);
}

}  // namespace qor
