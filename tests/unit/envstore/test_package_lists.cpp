// Function packages: RISK32 and RISK31 packages and FUNDCL function classes found by name once
// their environment is open, and their listing with functions and groups (the pricing, input
// and transformation groups by their texts, any other group as written).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "records/object_record.h"
#include "envstore/package_lists.h"
#include "tests/unit/envstore/store_fixture.h"

namespace qor {
namespace {

using namespace testing;

// Writes entry name.type of PKLIB.E: FUNCS with one sublist per (function, group); an empty
// group writes no FNCGROUP.
void write_package(const TempLibrary& lib, const std::string& name, const char* type,
                   const std::string& description,
                   const std::vector<std::pair<std::string, std::string>>& functions) {
  Lists lists;
  SLIST* list = lists.make();
  SLIST* funcs = lists.make();
  for (const auto& [function, group] : functions) {
    // Each function has a sublist of its own, put into FUNCS under the function's name. Appending
    // keeps the order of the vector, which is the order of the numbers in the listing.
    SLIST* f = lists.make();
    if (!group.empty()) {
      // The group is the item's value and FNCGROUP its name; slinsc takes the value first.
      EXPECT_EQ(slinsc(f, group.data(), static_cast<int>(group.size()), "FNCGROUP", -1, kSlAppend),
                0);
    }
    EXPECT_EQ(slinsl(funcs, slid(f), function.data(), static_cast<int>(function.size()), kSlAppend),
              0);
  }
  EXPECT_EQ(slinsl(list, slid(funcs), "FUNCS", -1, kSlAppend), 0);
  XLHANDLE* h = nullptr;
  // The entry is written straight into catalog E, past any environment. The member is closed
  // before the catalog handle.
  ASSERT_EQ(xlopen(lib.libref().c_str(), "E", 1, kXlUpdate, &h), 0);
  XLMEMBER* m = nullptr;
  ASSERT_EQ(xlmopen(h, name.data(), static_cast<int>(name.size()), type, kXlOutput,
                    description.c_str(), &m),
            0);
  ASSERT_EQ(afwrlst(m, list, description.c_str()), 0);
  ASSERT_EQ(xlmclos(m, 0), 0);
  xlclose(h);
}

TEST(PackageLists, AnEnvironmentWithoutPackagesSaysSo) {
  TempLibrary lib("PKLIB");
  StoreContext s;
  ASSERT_EQ(open_env(s.con, "PKLIB.E", 1), 0);
  platform::clear_message_events();
  std::string listing = capture_listing([&] { EXPECT_EQ(rsspkgp(s.con), 0); });
  EXPECT_EQ(listing, "No function packages are defined.\nNo function classes are defined.\n");
  // The two texts are also issued as messages, packages first, and an environment without packages
  // still answers 0.
  EXPECT_EQ(message_ids(), (std::vector<std::pair<int, int>>{{598, 3204}, {598, 3205}}));
}

TEST(PackageLists, PackagesAreFoundByNameAndListedWithTheirFunctions) {
  TempLibrary lib("PKLIB");
  {
    // This context creates the environment and ends before the entries are written, so the
    // packages can be found only by the later open.
    StoreContext s;
    ASSERT_EQ(open_env(s.con, "PKLIB.E", 1), 0);
  }
  // The groups try the matching: price is recognized in lower case, PRICES is one letter too long
  // and is listed as written, and an empty group leaves the bare function name.
  write_package(lib, "RATES", "RISK32  ", "Rate functions",
                {{"Discount", "price"}, {"Bootstrap", "PRICES"}, {"Plain", ""}, {"Load", "Input"}});
  // No description and no functions, so the listing has a single line for it. It comes first there
  // although it was written after RATES.
  write_package(lib, "ALGEBRA", "RISK32  ", "", {});
  // A RISK31 package is known by the name its entry's description holds.
  write_package(lib, "OLDPKG", "RISK31  ", "OldPkg", {{"Old", "TRANS"}});
  write_package(lib, "SHIFTS", "FUNDCL  ", "Shift class", {{"Shift", "trans"}, {"Fx", "PRICING"}});

  StoreContext s;
  ASSERT_EQ(open_env(s.con, "PKLIB.E", 0), 0);
  struct Lookup {
    RSKOBJF* (*service)(RSKCON*, const NameHead*);
    const char* name;
    bool found;
  } lookups[] = {{rsspkg, "rates", true},  {rsspkg, "OLDPKG", false}, {rssfud, "OldPkg", true},
                 {rssfud, "RATES", false}, {rssfdc, "shifts", true},  {rssfdc, "RATES", false},
                 {rsspkg, "NOSUCH", false}};
  for (const Lookup& l : lookups) {
    NameHead n = head(l.name);
    // Case does not matter, as rates finds RATES, but each service sees one kind of entry: RATES
    // is unknown to rssfud and rssfdc. OLDPKG is the entry's name and not the package's.
    EXPECT_EQ(l.service(s.con, &n) != nullptr, l.found) << l.name;
  }
  std::string listing = capture_listing([&] { EXPECT_EQ(rsspkgp(s.con), 0); });
  // OldPkg can be found by name but is not listed, so the count of packages is 2 and not 3.
  EXPECT_EQ(listing,
            "Function packages: 2\n"
            "    1. ALGEBRA (PKLIB.E.ALGEBRA.RISK32)\n"
            "    2. RATES (PKLIB.E.RATES.RISK32)\n"
            "        Rate functions\n"
            "        1. Discount: Pricing function\n"
            "        2. Bootstrap: PRICES\n"
            "        3. Plain\n"
            "        4. Load: Input function\n"
            "Function classes: 1\n"
            "    1. SHIFTS (PKLIB.E.SHIFTS.FUNDCL)\n"
            "        Shift class\n"
            "        1. Shift: Transformation function\n"
            "        2. Fx: Pricing function\n");
}

}  // namespace
}  // namespace qor
