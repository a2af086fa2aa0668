// The scan's views of the real Uninstall keys as Wine gives them: a few keys
// with names of this process are planted there and removed again (the ctest
// lock keeps other tests of these keys away meanwhile). A key made through the
// 32-bit view lands in Wow6432Node; the scan finds each under its own identity.
#include "modules/common/software/SoftwareProducts.h"

#include "tests/modules/common/software/ScanFixture.h"
#include "tests/support/SandboxFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

using namespace software;

namespace
{
// Writes three probe products into the live registry, checks with plain opens where the two
// registry views put them, then runs one synchronous product scan and matches its records to the
// probes by key name. PlantedKey ties a key's life to a scope, so the probes have to outlive the
// scan. The scanner's store and its reference folders lie in sandbox folders of their own.
constexpr wchar_t kWow64Uninstall[] = L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// One key planted below a real Uninstall key, deleted with its values when the object ends.
class PlantedKey
{
  public:
    PlantedKey(HKEY root, REGSAM view, std::wstring name, const std::wstring& displayName)
        : m_root(root), m_view(view), m_name(std::move(name))
    {
        UniqueKey key;
        // Built from m_name, because the name parameter has already been moved from.
        const std::wstring path = std::wstring(kUninstallKeyPath) + L"\\" + m_name;
        // RegCreateKeyExW also succeeds on a key that exists already, so m_made means the key is
        // there, not that it is new.
        m_made = RegCreateKeyExW(m_root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | m_view, nullptr, key.Receive(),
                                 nullptr) == ERROR_SUCCESS;
        // REG_SZ data is counted in bytes with its terminating null: "View Probe User" has 15
        // characters, so (15 + 1) * 2 = 32 bytes.
        if (m_made)
            RegSetValueExW(key.Get(), L"DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(displayName.c_str()),
                           static_cast<DWORD>((displayName.size() + 1) * sizeof(wchar_t)));
    }
    ~PlantedKey()
    {
        if (!m_made)
            return;
        UniqueKey uninstall;
        // The parent is opened and the key deleted in the view it was created in; in the other
        // view the same name could lead to a different place.
        if (RegOpenKeyExW(m_root, kUninstallKeyPath, 0, KEY_ALL_ACCESS | m_view, uninstall.Receive()) == ERROR_SUCCESS)
            RegDeleteKeyExW(uninstall.Get(), m_name.c_str(), m_view, 0);
    }
    // A copy would delete the key while the original still stands for it.
    PlantedKey(const PlantedKey&) = delete;
    PlantedKey& operator=(const PlantedKey&) = delete;

    [[nodiscard]] bool Made() const { return m_made; }
    [[nodiscard]] const std::wstring& Name() const { return m_name; }

  private:
    HKEY m_root;
    REGSAM m_view;
    std::wstring m_name;
    bool m_made = false;
};

bool KeyOpens(HKEY root, const std::wstring& path, REGSAM view)
{
    // Any failure counts as not opening, a refused access as much as a missing key.
    UniqueKey key;
    return RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, key.Receive()) == ERROR_SUCCESS;
}

TEST(UninstallViewsTest, EachViewOfTheRealKeysGivesItsOwnIdentity)
{
    const std::wstring tag = L"AltivoViewProbe-" + std::to_wstring(GetCurrentProcessId());
    const PlantedKey machine32(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, tag + L"-m32", L"View Probe Machine 32");
    const PlantedKey machine64(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, tag + L"-m64", L"View Probe Machine 64");
    const PlantedKey user(HKEY_CURRENT_USER, KEY_WOW64_32KEY, tag + L"-u", L"View Probe User");
    ASSERT_TRUE(machine32.Made() && machine64.Made() && user.Made());

    // The 64-bit view reaches the 32-bit key only with Wow6432Node spelled out; the plain path
    // below must not show it.
    EXPECT_TRUE(
        KeyOpens(HKEY_LOCAL_MACHINE, std::wstring(kWow64Uninstall) + L"\\" + machine32.Name(), KEY_WOW64_64KEY));
    EXPECT_FALSE(
        KeyOpens(HKEY_LOCAL_MACHINE, std::wstring(kUninstallKeyPath) + L"\\" + machine32.Name(), KEY_WOW64_64KEY));
    const bool userShared =
        KeyOpens(HKEY_CURRENT_USER, std::wstring(kUninstallKeyPath) + L"\\" + user.Name(), KEY_WOW64_64KEY);
    // Recorded and not asserted: the test passes whether or not both views of the user hive share
    // the key.
    RecordProperty("UserHiveViewsShared", userShared ? "yes" : "no");

    TestSupport::SandboxFolder store;
    TestSupport::SandboxFolder system;
    CSoftwareProducts products(store.Path().c_str());
    products.SetReferenceFolders(ScanTest::SandboxReferenceFolders(system));
    products.RefreshSoftwareProductsSync();
    const std::vector<SoftwareProductRecord> records = products.CopyProducts();

    const SoftwareProductRecord* found32 = ScanTest::FindByKeyName(records, machine32.Name());
    const SoftwareProductRecord* found64 = ScanTest::FindByKeyName(records, machine64.Name());
    const SoftwareProductRecord* foundUser = ScanTest::FindByKeyName(records, user.Name());
    ASSERT_TRUE(found32 && found64 && foundUser);
    // The expected key takes the record's own path but the view and root the probe was planted
    // with.
    EXPECT_EQ(found32->ProductKey, GetProductKey(found32->RegKeyPath, kAccessView32, HKEY_LOCAL_MACHINE));
    EXPECT_EQ(found32->Bit, 32);
    EXPECT_EQ(found64->ProductKey, GetProductKey(found64->RegKeyPath, kAccessView64, HKEY_LOCAL_MACHINE));
    EXPECT_EQ(found64->Bit, 64);
    EXPECT_EQ(foundUser->RegRoot, HKEY_CURRENT_USER);
    EXPECT_EQ(foundUser->RegView, kAccessView32);
}
} // namespace
