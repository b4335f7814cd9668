// CRegistry on the real registry calls of the system (run under Wine, in a prefix of its own).
#include "tests/common/CRegistrySuite.h"
#include "toolkit/core/Backend.h"

#include <cstdint>

namespace {

using namespace cregistry;

constexpr REGSAM kKeyRead = 0x20019; // query values, list sub-keys, be notified: no writing

// Each test its own key, so the tests do not see each other's values.
const Backend SystemRegistry{"SystemRegistry",
                             [](const char* test, std::string& key) {
                                 key = std::string("Software\\Norvane\\SwatchlyTests\\") + test;
                                 return std::shared_ptr<void>();
                             },
                             false, [] { return std::optional<std::uint64_t>(); }};

INSTANTIATE_TEST_SUITE_P(Windows, CRegistrySuite, ::testing::Values(SystemRegistry),
                         [](const ::testing::TestParamInfo<Backend>& info) { return std::string(info.param.name); });

// A value the registry refuses to store is a save that failed: the program then ends with status 1,
// as on Linux, whatever status its loop ended with.
TEST(CRegistryOnWindows, AValueTheRegistryRefusesMakesTheExitStatusOne)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Norvane\\SwatchlyTests\\Refused", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Norvane\\SwatchlyTests\\Refused", 0, kKeyRead, &key),
              ERROR_SUCCESS);
    const std::uint64_t before = toolkit::FailedSaves();
    EXPECT_EQ(toolkit::ExitStatus(0), before > 0 ? 1 : 0);
    EXPECT_NE(RegSetValueExA(key, "Top", 0, REG_SZ, reinterpret_cast<const BYTE*>("7680"), 5), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(toolkit::FailedSaves() - before, 1u);
    EXPECT_EQ(toolkit::ExitStatus(0), 1);
    EXPECT_EQ(toolkit::ExitStatus(2), 2);
}

} // namespace
