// CRegistry over the real file-backed registry, each test in a configuration folder of its own.
#include "ConfigHome.h"
#include "tests/common/CRegistrySuite.h"
#include "toolkit/registry/Counters.h"

namespace {

using namespace cregistry;

const Backend FileStore{"FileStore",
                        [](const char*, std::string& key) {
                            key = "Software\\Norvane\\Swatchly";
                            return std::shared_ptr<void>(std::make_shared<ConfigHome>());
                        },
                        true,
                        [] { return std::optional<std::uint64_t>(toolkit::registry::ReadCounters().CloseCalls); }};

INSTANTIATE_TEST_SUITE_P(Linux, CRegistrySuite, ::testing::Values(FileStore),
                         [](const ::testing::TestParamInfo<Backend>& info) { return std::string(info.param.name); });

// Only a file can be unwritable where a key would be made: its folder is a regular file.
TEST(CRegistryOnLinux, AKeyWhoseStoreCannotBeWrittenIsNotCreated)
{
    ConfigHome unwritable;
    ConfigHome::Write(unwritable.StoreDir(), "not a folder");
    CRegistry reg;
    std::string other = "\\Software\\Norvane\\Other";
    toolkit::RaisedError create = Raised([&] { reg.OpenKey(HKEY_LOCAL_MACHINE, other, -1); });
    EXPECT_EQ(create.Number, CRegistry::ErrorNumber);
    EXPECT_EQ(create.Source, "CRegistry:OpenKey");
    EXPECT_EQ(create.Description, "Failed to create key Software\\Norvane\\Other.");
    EXPECT_EQ(reg.KeyOpen, 0);
    EXPECT_EQ(reg.hKey, nullptr);
}

} // namespace
