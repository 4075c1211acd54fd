// Modules and routine vectors: the global control block and process-information block that
// the host hands to every module, module control blocks (pcn_<MODULE>), the image-information
// record that mcn_main returns, the module loader (wiinstl) and vector export (hiexprt).
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace qor {

struct QXTASK;
struct QXKERNEL;

// The host's global control block: one per process.
struct QORGCB {
  unsigned char upcase[256];        // upper-case table used by case-insensitive compares
  unsigned char xlate[5][256];      // translation tables 0 identity, 1 lower, 2 upper,
                                    // 3 printable (control bytes to blanks), 4 identity
  int double_byte;                  // double-byte mode (off in this host)
  QXKERNEL* qx_handle;              // the thread-kernel handle (copied to Exported_QXHandle)
  void* parse_block;                // the current module's parse control block (xinit)
};

// The host's process-information block.
struct QORPIDB {
  long process_id;
  void* session_task;
};

// A module control block: name (8 bytes, lower case, blank padded), entry routine and kind.
constexpr int kModuleAppendage = 1;
constexpr int kModuleProcedure = 3;
struct QORPCN {
  std::uint32_t tag;        // 0xFFFF0000
  std::uint32_t words[2];   // 0x400, 0x400
  char name[8];
  std::uint32_t reserved;   // 0
  void (*entry)();
  std::uint32_t kind;       // kModuleAppendage or kModuleProcedure
  std::uint32_t format[3];  // 0x25D3, module-format value, 15
};

// The image-information record that mcn_main returns to the host.
struct QORIMAGE {
  char tag[24];             // "QOR_Image_Information="
  std::uint32_t marker;     // 0xB0BDEBED
  std::uint32_t length;     // 8
  char version[6];
  char build[20];
  char date[26];
  QORPCN* const* pcns;      // control blocks, ended by a null pointer
  const char* notice;
  char release[4];          // "001"
};
constexpr std::uint32_t kImageMarker = 0xB0BDEBED;

// The thread kernel as modules see it through Exported_QXHandle.
struct QXTASK {
  std::uint32_t (*wait)(QXTASK* task, void* w1, void* w2, void* w3, unsigned char flag, void* w4);
};
struct QXKERNEL {
  void* const* routines;                     // the kernel's routine table, by slot
  QXTASK* (*current_task)(QXKERNEL* kernel);
  QXTASK* default_task;
};

// A toolkit object: word 3 allocates, words 4 to 7 take forwarded message and status requests.
struct QXTOOLKIT {
  void* reserved[3];
  void* (*allocate)(QXTOOLKIT* obj, std::size_t n, int flags);
  int (*message_to_buf)(QXTOOLKIT*, void*, void*, void*, void*, void*, std::va_list*);
  int (*message_to_jnl)(QXTOOLKIT*, void*, void*, void*, std::va_list*);
  int (*status_to_buf)(QXTOOLKIT*, void*, void*, void*, void*, std::va_list*);
  int (*status_to_jnl)(QXTOOLKIT*, void*, void*, std::va_list*);
};

// Results of the loader.
constexpr std::uint32_t kModuleNotFound = 0x80001101;     // no library for the module
constexpr std::uint32_t kModuleBadImage = 0x80001102;     // no mcn_main or control block
constexpr std::uint32_t kModuleNotExported = 0x80001103;  // entry ran, vector still missing
constexpr std::uint32_t kVectorNotExported = 0x80001104;  // withdraw of an unknown vector

// Loads the appendage whose key carries its routine vector in the low 16 bits (level in the
// high 16); name is the module's 8-character blank-padded name. 0 when the vector is
// available afterwards, else nonzero. A vector already exported is not loaded again.
std::uint32_t wiinstl(std::uint32_t key, const char* name, int flags);
// Exports routine vector (key & 0xFFFF) as the given table. 0 on success.
std::uint32_t hiexprt(std::uint32_t key, void* table, QORPIDB* pidb);
// Withdraws an exported vector. 0 on success, kVectorNotExported when none.
std::uint32_t wideprt(std::uint32_t key);
// The table exported for a routine vector, or null.
void* hivector(int vector);

// The host's blocks.
QORGCB* higlobal();
QORPIDB* hipidb();

// Whether a host module is installed: its lib<name>.so is found on the module path (name: up
// to 8 characters, blank padded, any case). 0 when it is, kModuleNotFound when it is not.
std::uint32_t wifind(const char* name);

// The host status record: one per process, zero-filled at start. code holds the code of a
// standing host condition, blank padded; blank or zero bytes when there is none. Callers read
// it in place; nothing is allocated for them.
struct QORHSTAT {
  char reserved[32];
  char code[8];  // bytes 32 to 39
  char spare[80];
};
static_assert(sizeof(QORHSTAT) == 120);
QORHSTAT* histatus();

// Anchors kept by mcn_main in each module (support library): the host's blocks and the
// thread-kernel handle.
extern QORGCB* v_global_gcb_anchor;
extern QORPIDB* v_global_pidb_anchor;
extern QXKERNEL* Exported_QXHandle;

// The module connect: stores the anchors and copies the thread-kernel handle.
void module_connect(QORGCB* gcb, QORPIDB* pidb);

}  // namespace qor

// Defines a module's control block pcn_<NAME>, its image record and mcn_main. Use once in
// a module source: QOR_MODULE(QORPROBE, "qorprobe", qorprobe_entry, qor::kModuleAppendage).
#define QOR_MODULE(NAME, LOWER, ENTRY, KIND)                                              \
  extern "C" __attribute__((visibility("default"))) qor::QORPCN pcn_##NAME;               \
  qor::QORPCN pcn_##NAME = {0xFFFF0000u, {0x400u, 0x400u}, {}, 0, ENTRY, KIND,              \
                            {0x25D3u, 0u, 15u}};                                          \
  namespace {                                                                             \
  qor::QORPCN* const mcn_pcns[] = {&pcn_##NAME, nullptr};                                 \
  qor::QORIMAGE vi_mcn = {"QOR_Image_Information=", qor::kImageMarker, 8, "9.4", "qor",     \
                          __DATE__, mcn_pcns, "", "001"};                                 \
  struct PcnName {                                                                        \
    PcnName() {                                                                           \
      const char* s = LOWER;                                                              \
      for (int i = 0; i < 8; ++i) pcn_##NAME.name[i] = *s ? *s++ : ' ';                   \
    }                                                                                     \
  } pcn_name_init;                                                                        \
  }                                                                                       \
  extern "C" __attribute__((visibility("default"))) qor::QORIMAGE* mcn_main(              \
      qor::QORGCB* gcb, qor::QORPIDB* pidb) {                                             \
    qor::module_connect(gcb, pidb);                                                       \
    return &vi_mcn;                                                                       \
  }
