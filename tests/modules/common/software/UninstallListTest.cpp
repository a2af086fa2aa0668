// The uninstall list on planted Uninstall keys: which programs a build marks
// new, and which leftover keys the test "is it gone" may delete. Every decoy
// key must equal its snapshot afterwards, and the one key deleted must come
// back whole from its .reg backup through the system's "reg import".
#include "modules/common/software/SoftwareProducts.h"

#include "platform/Handles.h"
#include "tests/modules/common/software/ScanFixture.h"
#include "tests/modules/regscrub/backup/RegistrySnapshot.h"
#include "tests/support/StartProcess.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace software;
using regbackup_test::Differences;
using regbackup_test::RegistrySnapshot;
using regbackup_test::TakeSnapshot;
using ScanTest::Place;

namespace
{
class UninstallListTest : public ::testing::Test
{
  protected:
    std::unique_ptr<CSoftwareProducts> MakeProducts()
    {
        auto products = std::make_unique<CSoftwareProducts>(store.Path().c_str());
        products->SetUninstallKeyMap(keys.Map());
        products->SetReferenceFolders(ScanTest::SandboxReferenceFolders(system));
        EXPECT_TRUE(products->RefreshSoftwareProductsSync());
        products->BuildUninstallList();
        return products;
    }
    // A program with its uninstaller and folder (by default named as its key) in the files sandbox.
    void Program(Place place, const std::wstring& name, const std::wstring& folder = {})
    {
        const std::wstring own = folder.empty() ? name : folder;
        const std::wstring uninstaller = files.Create(own + L"\\uninst.exe", "MZ");
        keys.Program(place, name, own + L" App",
                     {{L"UninstallString", L"\"" + uninstaller + L"\""},
                      {L"InstallLocation", files.Path(own)},
                      {L"Publisher", L"Decoy Works"}});
        keys.SetDword(place, name, L"EstimatedSize", 42);
    }
    // The entry of the key in a view, by its record.
    static UninstallEntry Entry(CSoftwareProducts& products, const std::wstring& keyName, HKEY root, REGSAM view)
    {
        for (const UninstallEntry& entry : products.CopyUninstallList())
        {
            SoftwareProductRecord record;
            if (!products.FindProductByKey(entry.ProductKey, &record))
                continue;
            // The user's key has one view: only the machine's are told apart.
            const REGSAM recordView = record.RegView & (KEY_WOW64_32KEY | KEY_WOW64_64KEY);
            if (record.RegKey == keyName && record.RegRoot == root && (root == HKEY_CURRENT_USER || recordView == view))
                return entry;
        }
        ADD_FAILURE() << "no entry of " << Utf8(keyName);
        return {};
    }
    std::wstring UninstallPath(HKEY root) const { return keys.Map().MappedPath(root, kUninstallKeyPath); }
    // The three planted Uninstall keys as the 64-bit view sees them (the 32-bit one below Wow6432Node).
    std::map<std::wstring, RegistrySnapshot> Snapshots() const
    {
        std::wstring machine32 = UninstallPath(HKEY_LOCAL_MACHINE);
        machine32.insert(std::wstring(L"Software\\").size(), L"Wow6432Node\\");
        return {{L"machine32", TakeSnapshot(HKEY_LOCAL_MACHINE, machine32)},
                {L"machine64", TakeSnapshot(HKEY_LOCAL_MACHINE, UninstallPath(HKEY_LOCAL_MACHINE))},
                {L"user", TakeSnapshot(HKEY_CURRENT_USER, UninstallPath(HKEY_CURRENT_USER))}};
    }
    static void ExpectSame(const std::map<std::wstring, RegistrySnapshot>& expected,
                           const std::map<std::wstring, RegistrySnapshot>& actual)
    {
        for (const auto& [name, snapshot] : expected)
            for (const std::string& difference : Differences(snapshot, actual.at(name)))
                ADD_FAILURE() << Utf8(name) << ": " << difference;
    }
    void RemoveProgramFiles(const std::wstring& name) const
    {
        std::error_code error;
        std::filesystem::remove_all(files.Path(name), error);
        ASSERT_FALSE(error) << Utf8(name);
    }

    ScanTest::PlantedUninstallKeys keys;
    TestSupport::SandboxFolder system;
    TestSupport::SandboxFolder files;
    TestSupport::SandboxFolder store;
};

DWORD ImportRegFile(const std::wstring& file)
{
    wchar_t systemFolder[MAX_PATH] = {};
    GetSystemDirectoryW(systemFolder, MAX_PATH);
    const std::wstring program = std::wstring(systemFolder) + L"\\reg.exe";
    std::wstring commandLine = L"\"" + program + L"\" import \"" + file + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!TestSupport::StartProcess(program.c_str(), commandLine.data(), false, CREATE_NO_WINDOW, nullptr, &startup,
                                   &process))
        return GetLastError();
    UniqueHandle child(process.hProcess);
    UniqueHandle thread(process.hThread);
    // An import does real work under Wine: waited for to its end, as ctest's limit catches a hang.
    EXPECT_EQ(WaitForSingleObject(child.Get(), INFINITE), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(child.Get(), &code);
    return code;
}

std::vector<std::wstring> BackupFiles(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().wstring());
    return names;
}
} // namespace

TEST_F(UninstallListTest, AFirstBuildMarksNothingNewAndTheNextOnlyWhatCameSince)
{
    Program(Place::Machine32, L"First");
    Program(Place::User, L"Second");
    {
        auto products = MakeProducts();
        ASSERT_EQ(products->GetUninstallCount(), 2);
        for (const UninstallEntry& entry : products->CopyUninstallList())
            EXPECT_FALSE(entry.IsNew) << Utf8(entry.DisplayName);
        EXPECT_GT(products->CopyUninstallList()[0].Size, 0) << "measured once, when still unknown";
    }
    Program(Place::Machine64, L"Third");
    auto products = MakeProducts();
    ASSERT_EQ(products->GetUninstallCount(), 3);
    for (const UninstallEntry& entry : products->CopyUninstallList())
        EXPECT_EQ(entry.IsNew, entry.DisplayName == L"Third App") << Utf8(entry.DisplayName);
    products->BuildUninstallList();
    for (const UninstallEntry& entry : products->CopyUninstallList())
        EXPECT_FALSE(entry.IsNew) << "new once: " << Utf8(entry.DisplayName);

    UninstallEntry none;
    EXPECT_FALSE(products->GetUninstallEntry(3, none));
    EXPECT_FALSE(products->GetUninstallEntry(-1, none));
}

TEST_F(UninstallListTest, OnlyTheLeftoverKeyOfTheProgramUninstalledNowIsDeletedAfterItsBackup)
{
    Program(Place::Machine32, L"Gone"); // uninstalled now: its uninstaller and folder went, its key stayed
    // The same name in the other view and in the user's key: the scan takes a
    // key path once, so these are no programs of the list, only keys that must stay.
    Program(Place::Machine64, L"Gone", L"Gone64");
    Program(Place::User, L"Gone", L"GoneUser");
    Program(Place::Machine32, L"Sibling");   // uninstalled now, but still all there
    Program(Place::Machine32, L"Unplugged"); // not uninstalled now; its folder is missing
    Program(Place::Machine32, L"Removed");   // its uninstaller removed the key; its data folder stays
    auto products = MakeProducts();
    ASSERT_EQ(products->GetUninstallCount(), 4);

    const auto before = Snapshots();
    const std::wstring goneKey = Entry(*products, L"Gone", HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY).ProductKey;
    for (const wchar_t* name : {L"Gone", L"Sibling", L"Removed"})
        products->NoteUninstallStarting(Entry(*products, name, HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY).ProductKey);
    for (const wchar_t* folder : {L"Gone", L"Gone64", L"GoneUser", L"Unplugged"})
        RemoveProgramFiles(folder);
    ASSERT_EQ(RegDeleteKeyExW(HKEY_LOCAL_MACHINE, (UninstallPath(HKEY_LOCAL_MACHINE) + L"\\Removed").c_str(),
                              KEY_WOW64_32KEY, 0),
              ERROR_SUCCESS);
    auto expected = before;
    expected[L"machine32"].erase(L"Removed");

    struct Case
    {
        const wchar_t* name;
        HKEY root;
        REGSAM view;
        bool gone;
    } cases[] = {
        {L"Sibling", HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, false},
        {L"Unplugged", HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, false},
        {L"Removed", HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, true},
        {L"Gone", HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, true},
    };
    std::map<std::wstring, UninstallEntry> removed;
    for (const Case& c : cases)
    {
        UninstallEntry entry = Entry(*products, c.name, c.root, c.view);
        const std::string label =
            Utf8(c.name) + (c.root == HKEY_CURRENT_USER ? " user" : "") + (c.view == KEY_WOW64_32KEY ? " 32" : " 64");
        // Removed keeps a folder behind: gone, but not clear of folders.
        const bool clear = std::wstring(c.name) == L"Gone";
        EXPECT_EQ(products->ClearMissingFolders(entry), c.gone && clear) << label;
        EXPECT_EQ(entry.ProductKey.empty(), c.gone) << label;
        if (c.gone)
            removed[c.name] = entry;
    }
    EXPECT_EQ(removed[L"Removed"].InstallFolder, files.Path(L"Removed\\"))
        << "a folder still there stays for the search";
    EXPECT_TRUE(removed[L"Gone"].InstallFolder.empty());
    expected[L"machine32"].erase(L"Gone");
    ExpectSame(expected, Snapshots());

    // The export is the whole key, and it goes back to the same view.
    const std::vector<std::wstring> backups = BackupFiles(products->GetStoreFolder() + L"backup");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups[0].find(goneKey + L"-"), 0u) << Utf8(backups[0]);
    ASSERT_EQ(ImportRegFile(products->GetStoreFolder() + L"backup\\" + backups[0]), 0u);
    auto restored = before;
    restored[L"machine32"].erase(L"Removed");
    ExpectSame(restored, Snapshots());
}

TEST_F(UninstallListTest, RefreshAfterUninstallDropsOnlyTheProgramsWhoseKeyIsGone)
{
    Program(Place::Machine32, L"Kept");
    Program(Place::Machine32, L"Removed");
    Program(Place::Machine64, L"Unplugged");
    auto products = MakeProducts();
    RemoveProgramFiles(L"Unplugged");
    ASSERT_EQ(RegDeleteKeyExW(HKEY_LOCAL_MACHINE, (UninstallPath(HKEY_LOCAL_MACHINE) + L"\\Removed").c_str(),
                              KEY_WOW64_32KEY, 0),
              ERROR_SUCCESS);
    EXPECT_TRUE(products->RefreshAfterUninstall());
    std::vector<std::wstring> names;
    for (const UninstallEntry& entry : products->CopyUninstallList())
        names.push_back(entry.DisplayName);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Kept App", L"Unplugged App"}));
    EXPECT_EQ(products->CopyProducts().size(), 2u);
    EXPECT_EQ(products->PendingUninstalledIds(), std::vector<int>{-1}) << "the program had no service id";
}

TEST_F(UninstallListTest, AnUninstallKeyThatIsARegistryLinkIsNeverDeleted)
{
    // The link's target is a program key outside the Uninstall key.
    const std::wstring sandbox = keys.Map().MappedPath(HKEY_LOCAL_MACHINE, L"");
    const std::wstring target = sandbox + L"Elsewhere";
    const std::wstring uninstaller = files.Create(L"Linked\\uninst.exe", "MZ");
    for (const auto& [name, text] :
         std::map<std::wstring, std::wstring>{{L"DisplayName", L"Linked App"},
                                              {L"UninstallString", L"\"" + uninstaller + L"\""},
                                              {L"InstallLocation", files.Path(L"Linked")}})
        ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, target.c_str(), name.c_str(), REG_SZ, text.c_str(),
                                  static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    const std::wstring linkPath = UninstallPath(HKEY_LOCAL_MACHINE) + L"\\Linked";
    // A sibling makes the Uninstall key the link is created in.
    keys.Program(Place::Machine64, L"Sibling", L"Sibling App");
    {
        UniqueKey link;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, linkPath.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK,
                                  KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, link.Receive(), nullptr),
                  ERROR_SUCCESS);
        const std::wstring nativeTarget = L"\\Registry\\Machine\\" + target;
        ASSERT_EQ(RegSetValueExW(link.Get(), L"SymbolicLinkValue", 0, REG_LINK,
                                 reinterpret_cast<const BYTE*>(nativeTarget.c_str()),
                                 static_cast<DWORD>(nativeTarget.size() * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    auto products = MakeProducts();
    ASSERT_EQ(products->GetUninstallCount(), 2) << "the scan reads the program through the link";
    UninstallEntry entry = Entry(*products, L"Linked", HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
    products->NoteUninstallStarting(entry.ProductKey);
    RemoveProgramFiles(L"Linked");
    const RegistrySnapshot before = TakeSnapshot(HKEY_LOCAL_MACHINE, sandbox.substr(0, sandbox.size() - 1));

    EXPECT_FALSE(products->DeleteLeftoverUninstallKey(entry));
    EXPECT_FALSE(entry.ProductKey.empty());
    for (const std::string& difference :
         Differences(before, TakeSnapshot(HKEY_LOCAL_MACHINE, sandbox.substr(0, sandbox.size() - 1))))
        ADD_FAILURE() << difference;
    EXPECT_TRUE(BackupFiles(products->GetStoreFolder() + L"backup").empty());

    // The sandbox's removal would go through the link: the link goes first, by itself.
    UniqueKey link;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, linkPath.c_str(), REG_OPTION_OPEN_LINK,
                            KEY_ALL_ACCESS | KEY_WOW64_64KEY, link.Receive()),
              ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(link.Get(), L""), ERROR_SUCCESS);
}
