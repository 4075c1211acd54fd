// Many calls on one Risk component state keep its memory flat: the state's own pool, the
// lists of the run context's list pool (every call frees the lists it made) and the run
// context's current pool (ViewEnvInfo gives its temporary table back).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "components/risk_component.h"
#include "engine/rskcon.h"
#include "host/lists.h"
#include "host/slist_documents.h"
#include "platform/kernel/memory_faults.h"
#include "platform/lists/list_store.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

struct Held {
  long state_blocks;
  int lists;
  long context_blocks;
  bool operator==(const Held&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Held& h) {
  return os << "{state " << h.state_blocks << ", lists " << h.lists << ", context "
            << h.context_blocks << "}";
}

// A request document of name/text items, made and freed in the list pool.
std::string request(rskdox_state* s, const std::vector<std::pair<const char*, std::string>>& items,
                    const char* inherit = nullptr) {
  SLPOOL* pool = rsk_list_pool(s);
  SLIST* list = nullptr;
  int id = slnewl(pool, 0, &list);
  for (const auto& [name, text] : items)
    EXPECT_EQ(slinsc(list, text.data(), static_cast<int>(text.size()), name, -1, kSlAppend), 0);
  if (inherit) {
    SLIST* names = nullptr;
    int sub = slnewl(pool, 0, &names);
    EXPECT_EQ(slinsc(names, inherit, -1, nullptr, 0, kSlAppend), 0);
    EXPECT_EQ(slinsl(list, sub, "INHERIT", -1, kSlAppend), 0);
  }
  SLXMLDOC doc;
  EXPECT_EQ(createXMLrequest(doc, id), 0);
  slfree(pool, id, kSlWithSublists);
  return doc.text;
}

TEST(RiskStatePool, TenThousandCallsKeepTheStateFlat) {
  fs::path dir = fs::temp_directory_path() / ("qor_riskpool_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::path old = fs::current_path();
  fs::current_path(dir);
  rskdox_state* s = rskdox_init();
  ASSERT_NE(s, nullptr);

  auto call = [&](const char* method, std::vector<std::string> args = {}) {
    CLSCALL c;
    c.method = method;
    for (std::string& a : args) c.args.push_back(CLSARG{kClsText, std::move(a)});
    EXPECT_EQ(risk_implementation(s, &c), 0) << method;
    return s->status;
  };
  ASSERT_EQ(call("NewEnvironment", {request(s, {{"NAME", "P2"}})}), 0);
  ASSERT_EQ(call("SaveEnvironmentAs", {""}), 0);
  ASSERT_EQ(call("NewEnvironment", {request(s, {{"NAME", "P1"}}, "P2")}), 0);
  const std::string no_name = request(s, {{"DESC", "no name"}});
  const std::string view = request(s, {{"NAME", "PV"}, {"DESC", "viewed"}}, "P2");

  // Each round: a describing method, a list method, a failing one and the view.
  auto round = [&] {
    EXPECT_EQ(call("GetEnvInfo"), 0);
    EXPECT_EQ(call("GetEnvNameList"), 0);
    EXPECT_EQ(call("IsCurrentEnvChanged", {"B"}), 0);
    EXPECT_EQ(call("GetEnvOptions"), 0);
    EXPECT_EQ(call("NewEnvironment", {no_name}), 1);
    EXPECT_EQ(call("ViewEnvInfo", {view}), 0);
  };
  auto held = [&] {
    return Held{platform::pool_blocks(s->pool),
                platform::lists::pool_list_count(rsk_list_pool(s)),
                platform::pool_blocks(s->con->current_pool)};
  };
  for (int i = 0; i < 20; ++i) round();
  Held before = held();
  for (int i = 0; i < 10000 / 6; ++i) round();
  EXPECT_EQ(held(), before);

  rskdox_term(s);
  fs::current_path(old);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace qor
