// The module loader: an appendage loaded by key from lib<module>.so, its vector exported and
// withdrawn, keys that cannot be loaded refused, and appendages the platform provides itself.
#include <gtest/gtest.h>

#include "host/module.h"
#include "platform/kernel/modules.h"

namespace {

constexpr std::uint32_t kProbeKey = 0xE01F4;  // level 14, vector 500

TEST(ModuleLoader, LoadsAnAppendageByKeyAndCallsItsVector) {
  ASSERT_EQ(qor::wiinstl(kProbeKey, "QORPROBE", 1), 0u) << qor::platform::last_module_error();
  auto** table = static_cast<void**>(qor::hivector(500));
  ASSERT_NE(table, nullptr);
  auto answer = reinterpret_cast<int (*)()>(table[3 + 2]);
  auto anchors = reinterpret_cast<int (*)()>(table[3 + 3]);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(anchors(), 1);  // mcn_main kept the host's blocks
  EXPECT_EQ(qor::wiinstl(kProbeKey, "QORPROBE", 1), 0u);  // already there: no reload
  // Slot 1 withdraws the vector; a later load exports it again through the entry.
  auto term = reinterpret_cast<std::uint32_t (*)()>(table[3 + 1]);
  EXPECT_EQ(term(), 0u);
  EXPECT_EQ(qor::hivector(500), nullptr);
  EXPECT_EQ(qor::wideprt(kProbeKey), qor::kVectorNotExported);
  EXPECT_EQ(qor::wiinstl(kProbeKey, "qorprobe", 1), 0u);
  EXPECT_NE(qor::hivector(500), nullptr);
}

// wifind looks along the module path: a module is installed when its
// lib<name>.so is there; names are blank padded and of any case.
TEST(ModuleLoader, FindsInstalledModulesWithoutLoadingThem) {
  EXPECT_EQ(qor::wifind("QORPROBE"), 0u);
  EXPECT_EQ(qor::wifind("qorprobe"), 0u);
  EXPECT_EQ(qor::wifind("NOMODULE"), qor::kModuleNotFound);
  EXPECT_EQ(qor::wifind("        "), qor::kModuleNotFound);
  EXPECT_EQ(qor::wifind("../lib  "), qor::kModuleNotFound);
}

// The host status record is one per process and starts zero-filled.
TEST(ModuleLoader, HostStatusRecordStartsEmpty) {
  qor::QORHSTAT* record = qor::histatus();
  EXPECT_EQ(record, qor::histatus());
  for (char c : record->code) EXPECT_EQ(c, 0);
}

TEST(ModuleLoader, ControlBlockNamesTheModule) {
  const qor::QORPCN* pcn = qor::platform::load_module("QORPROBE");
  ASSERT_NE(pcn, nullptr);
  EXPECT_EQ(std::string(pcn->name, 8), "qorprobe");
  EXPECT_EQ(pcn->kind, static_cast<std::uint32_t>(qor::kModuleAppendage));
  EXPECT_EQ(pcn->tag, 0xFFFF0000u);
  EXPECT_NE(pcn->entry, nullptr);
}

TEST(ModuleLoader, RefusesKeysThatCannotBeLoaded) {
  struct Case {
    std::uint32_t key;
    const char* name;
  };
  const Case cases[] = {
      {0xE01F5, "QORNONE "},
      {0xE01F6, "../evil"},
      {0xE01F7, "        "},
      {0xE01F8, "QORPROBE"},  // the module loads but does not export this vector
  };
  for (const auto& c : cases) {
    EXPECT_NE(qor::wiinstl(c.key, c.name, 1), 0u) << c.name;
    EXPECT_EQ(qor::hivector(static_cast<int>(c.key & 0xFFFF)), nullptr) << c.name;
  }
}

TEST(ModuleLoader, PlatformProvidedAppendagesInstallThemselves) {
  static int table[4];
  qor::platform::register_builtin_appendage(601, [] { return qor::hiexprt(0x30259, table, nullptr); });
  qor::platform::register_builtin_appendage(602, [] { return 0u; });  // exports nothing
  EXPECT_EQ(qor::wiinstl(0x30259, "QORBUILT", 1), 0u);
  EXPECT_EQ(qor::hivector(601), table);
  EXPECT_NE(qor::wiinstl(0x3025A, "QORBUIL2", 1), 0u);
}

}  // namespace
