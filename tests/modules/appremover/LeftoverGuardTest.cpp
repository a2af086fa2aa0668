// Which leftover folders may be offered at all: never a drive, a link, a
// folder Windows, the user, another user or another program depends on, nor
// one of ours; and what the registry says is still installed, hidden
// programs, services, drivers, Windows Installer's components and counted
// shared files included, and a maker's shared folders. The linked tree is planted from the Linux side
// (fixtures/leftover-links.txt).
#include "modules/appremover/engine/InstalledFolders.h"
#include "modules/appremover/engine/LeftoverFolders.h"
#include "modules/appremover/engine/RemoveDir.h"
#include "modules/common/paths/ProtectedPaths.h"
#include "modules/common/software/SoftwareProducts.h"

#include "foundation/paths/ShellFolders.h"
#include "tests/modules/common/software/ScanFixture.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <map>

using namespace appremover;
using ScanTest::Place;

namespace
{
constexpr wchar_t kFixture[] = L"C:\\leftover-fixture\\";

bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::wstring ShortForm(const std::wstring& path)
{
    wchar_t shortPath[MAX_PATH] = {};
    const DWORD length = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(shortPath, length) : path;
}

// Folders and files of the machine a test needs and the prefix may lack:
// made for the test, and only those it made are removed again (folders when
// still empty).
class MadeFolders
{
  public:
    MadeFolders() = default;
    MadeFolders(const MadeFolders&) = delete;
    MadeFolders& operator=(const MadeFolders&) = delete;
    ~MadeFolders()
    {
        for (const std::wstring& file : m_files)
            DeleteFileW(file.c_str());
        for (auto made = m_made.rbegin(); made != m_made.rend(); ++made)
            RemoveDirectoryW(made->c_str());
    }
    std::wstring Ensure(const std::wstring& folder)
    {
        for (size_t slash = folder.find(L'\\', 3); slash != std::wstring::npos; slash = folder.find(L'\\', slash + 1))
            Make(folder.substr(0, slash));
        Make(folder);
        return folder;
    }
    // A new file (never one that is there already); its path.
    std::wstring File(const std::wstring& path, const std::string& bytes)
    {
        Ensure(path.substr(0, path.find_last_of(L'\\')));
        EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << Utf8(path) << " is there already";
        TestSupport::WriteWholeFile(path, bytes);
        m_files.push_back(path);
        return path;
    }

  private:
    void Make(const std::wstring& folder)
    {
        if (!folder.empty() && folder.back() != L'\\' && !IsFolder(folder) && CreateDirectoryW(folder.c_str(), nullptr))
            m_made.push_back(folder);
    }
    std::vector<std::wstring> m_made;
    std::vector<std::wstring> m_files;
};

// Files that must come through whatever the guard lets through: their bytes.
class Decoys
{
  public:
    std::wstring Keep(const std::wstring& file)
    {
        m_bytes[file] = TestSupport::ReadWholeFile(file);
        EXPECT_FALSE(m_bytes[file].empty()) << Utf8(file);
        return file;
    }
    void ExpectUntouched() const
    {
        for (const auto& [file, bytes] : m_bytes)
            EXPECT_EQ(TestSupport::ReadWholeFile(file), bytes) << Utf8(file);
    }

  private:
    std::map<std::wstring, std::string> m_bytes;
};

struct VetCase
{
    std::wstring folder;
    LeftoverRefusal refusal;
};

// Vets every case as listing would, and removes what the guard lets through as Delete would.
void VetAndDelete(const LeftoverGuard& guard, const std::vector<VetCase>& cases)
{
    for (const VetCase& test : cases)
    {
        const LeftoverVerdict verdict = guard.Vet(test.folder);
        EXPECT_EQ(verdict.refusal, test.refusal) << Utf8(test.folder) << ": " << Utf8(RefusalName(verdict.refusal));
        if (verdict.refusal == LeftoverRefusal::None)
        {
            EXPECT_TRUE(RemoveDir(verdict.folder)) << Utf8(test.folder);
            EXPECT_FALSE(IsFolder(verdict.folder)) << Utf8(test.folder);
        }
    }
}
} // namespace

TEST(LeftoverGuard, RefusesRootsShellFoldersOtherProgramsAndLinks)
{
    const TestSupport::SandboxFolder sandbox;
    const std::wstring shell = sandbox.CreateFolder(L"profile\\Documents");
    const std::wstring appData = sandbox.CreateFolder(L"profile\\AppData\\Roaming");
    const std::wstring other = sandbox.CreateFolder(L"Vendor\\Other");
    const std::wstring system = sandbox.CreateFolder(L"Win\\Fonts");
    const std::wstring own = sandbox.CreateFolder(L"Maker\\Product\\data");
    sandbox.CreateFolder(L"Vendor\\Removed");
    sandbox.CreateFolder(L"profile\\AppData\\Roaming\\Removed");
    GuardFolders folders;
    folders.shell = {shell, appData};
    folders.system = {sandbox.Path(L"Win")};
    folders.own = {sandbox.Path(L"Maker\\Product")};
    folders.programs = {other};
    folders.userAppData = appData;
    const LeftoverGuard guard(folders);
    struct Case
    {
        std::wstring folder;
        LeftoverRefusal refusal;
        bool userData;
    };
    const Case cases[] = {
        {L"C:\\", LeftoverRefusal::DriveRoot, false},
        {sandbox.Path(L"missing"), LeftoverRefusal::NotThere, false},
        {shell, LeftoverRefusal::ShellFolder, false},
        {sandbox.Path(L"profile"), LeftoverRefusal::ShellFolder, false},
        {appData, LeftoverRefusal::ShellFolder, false},
        {sandbox.Path(L"Vendor"), LeftoverRefusal::OtherProgram, false},
        {other, LeftoverRefusal::OtherProgram, false},
        {sandbox.Path(L"Win"), LeftoverRefusal::SystemFolder, false},
        {system, LeftoverRefusal::SystemFolder, false},
        {sandbox.Path(L"Maker"), LeftoverRefusal::OwnFolder, false},
        {sandbox.Path(L"Maker\\Product"), LeftoverRefusal::OwnFolder, false},
        {own, LeftoverRefusal::OwnFolder, false},
        {ShortForm(own), LeftoverRefusal::OwnFolder, false},
        {sandbox.Path(L"Vendor\\Removed"), LeftoverRefusal::None, false},
        {sandbox.Path(L"profile\\AppData\\Roaming\\Removed"), LeftoverRefusal::None, true},
        {std::wstring(kFixture) + L"linked-leftover", LeftoverRefusal::ReparsePoint, false},
        {std::wstring(kFixture) + L"leftover\\app\\dirlink\\deeper", LeftoverRefusal::ReparsePoint, false},
        {std::wstring(kFixture) + L"leftover\\app", LeftoverRefusal::None, false},
    };
    for (const Case& test : cases)
    {
        const LeftoverVerdict verdict = guard.Vet(test.folder);
        EXPECT_EQ(verdict.refusal, test.refusal) << Utf8(test.folder) << ": " << Utf8(RefusalName(verdict.refusal));
        EXPECT_EQ(verdict.userData, test.userData) << Utf8(test.folder);
    }
}

// Every system and shared folder a removed program's folder value can name,
// by the machine's own places, in long and short spelling; and ours.
TEST(LeftoverGuard, TheMachinesSystemSharedAndOwnFoldersAreNeverOffered)
{
    const TestSupport::SandboxFolder store;
    const TestSupport::SandboxFolder inTemp;
    const TestSupport::SandboxFolder inInstallation(TestSupport::ProgramFolder());
    MadeFolders made;
    const std::wstring windows = ShellFolder(CSIDL_WINDOWS);
    const std::wstring programData = ShellFolder(CSIDL_COMMON_APPDATA);
    const std::wstring commonFiles = ShellFolder(CSIDL_PROGRAM_FILES_COMMON);
    const std::wstring commonFiles32 = ShellFolder(CSIDL_PROGRAM_FILES_COMMONX86);
    const std::wstring userPrograms = made.Ensure(ShellFolder(CSIDL_LOCAL_APPDATA) + L"Programs");
    const std::wstring ours = made.Ensure(programData + L"Corvanti\\Altivo");
    // Windows' own data keeps no Uninstall key to protect it.
    const std::wstring machineKeys = made.Ensure(programData + L"Microsoft\\Crypto\\RSA\\MachineKeys");
    const std::wstring userKeys = made.Ensure(ShellFolder(CSIDL_APPDATA) + L"Microsoft\\Protect");
    // The test installation is a link into the build: refused as a link before it is refused as ours.
    const std::wstring installationEntry =
        TestSupport::ProgramFolder().substr(0, TestSupport::ProgramFolder().size() - 1);
    const bool linkedInstallation = (GetFileAttributesW(installationEntry.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const LeftoverRefusal installation =
        linkedInstallation ? LeftoverRefusal::ReparsePoint : LeftoverRefusal::OwnFolder;
    software::CSoftwareProducts products(store.Path().c_str());
    const LeftoverGuard guard = LeftoverGuard::ForMachine(products);
    struct Case
    {
        std::wstring folder;
        LeftoverRefusal refusal;
    };
    const Case cases[] = {
        {windows, LeftoverRefusal::SystemFolder},
        {windows + L"Fonts", LeftoverRefusal::SystemFolder},
        {ShortForm(windows + L"Fonts"), LeftoverRefusal::SystemFolder},
        {windows + L"SysWOW64", LeftoverRefusal::SystemFolder},
        {windows + L"WinSxS", LeftoverRefusal::SystemFolder},
        {windows + L"System32\\drivers", LeftoverRefusal::SystemFolder},
        {ShellFolder(CSIDL_PROGRAM_FILES), LeftoverRefusal::ShellFolder},
        {commonFiles, LeftoverRefusal::ShellFolder},
        {ShortForm(commonFiles), LeftoverRefusal::ShellFolder},
        {commonFiles32, LeftoverRefusal::ShellFolder},
        {userPrograms, LeftoverRefusal::ShellFolder},
        {ShellFolder(CSIDL_LOCAL_APPDATA), LeftoverRefusal::ShellFolder},
        {ShellFolder(CSIDL_PROFILE), LeftoverRefusal::ShellFolder},
        {L"C:\\users", LeftoverRefusal::ShellFolder},
        {L"C:\\users\\Public", LeftoverRefusal::ShellFolder},
        {programData, LeftoverRefusal::ShellFolder},
        {programData + L"Microsoft", LeftoverRefusal::ShellFolder},
        {machineKeys, LeftoverRefusal::SystemFolder},
        {ShortForm(machineKeys), LeftoverRefusal::SystemFolder},
        {userKeys, LeftoverRefusal::SystemFolder},
        {ours, LeftoverRefusal::OwnFolder},
        {programData + L"Corvanti", LeftoverRefusal::OwnFolder},
        {TestSupport::ProgramFolder(), installation},
        {inInstallation.Path(), installation},
        {store.Path(), LeftoverRefusal::OwnFolder},
        {inTemp.CreateFolder(L"Removed Tool"), LeftoverRefusal::None},
    };
    for (const Case& test : cases)
    {
        ASSERT_TRUE(IsFolder(test.folder)) << Utf8(test.folder) << " is not in the prefix";
        const LeftoverVerdict verdict = guard.Vet(test.folder);
        EXPECT_EQ(verdict.refusal, test.refusal) << Utf8(test.folder) << ": " << Utf8(RefusalName(verdict.refusal));
    }
}

// A removed program's folder value pointing at a folder the scan's list does
// not know: a hidden program's (a system component, an update, a key without
// a name; each view and the user hive), a service's or a driver's. Only the
// removed program's own folder is offered, and the files of all others stay.
TEST(LeftoverGuard, HiddenProgramsServicesAndDriversKeepTheirFoldersAndTheirFiles)
{
    const TestSupport::SandboxFolder sandbox;
    const TestSupport::SandboxFolder store;
    const ScanTest::PlantedUninstallKeys keys;
    const TestSupport::RegistrySandbox services;
    std::map<std::wstring, std::string> decoys;
    auto folder = [&](const std::wstring& name) {
        const std::wstring file = sandbox.Create(L"Vendor\\" + name + L"\\keep.dat", Utf8(name) + " stays");
        decoys[file] = Utf8(name) + " stays";
        return sandbox.Path(L"Vendor\\" + name);
    };
    const std::wstring component = folder(L"Component");
    keys.Set(Place::Machine64, L"{Component}", L"InstallLocation", L"\"" + component + L"\"");
    keys.SetDword(Place::Machine64, L"{Component}", L"SystemComponent", 1);
    keys.Set(Place::Machine64, L"{Component}", L"DisplayName", L"Component");
    const std::wstring update = folder(L"Update");
    keys.Set(Place::Machine32, L"KB4012345", L"UninstallString", L"\"" + update + L"\\remove.exe\" /quiet");
    const std::wstring nameless = folder(L"Nameless");
    keys.Set(Place::User, L"Nameless", L"DisplayIcon", nameless + L"\\tool.exe,-101");
    const std::wstring service = folder(L"Web Service");
    sandbox.Create(L"Vendor\\Web Service\\svc.exe", "MZ");
    services.SetString(L"WebSvc", L"ImagePath", service + L"\\svc.exe -k run", REG_EXPAND_SZ);
    const std::wstring driver = folder(L"Driver");
    services.SetString(L"Drv", L"ImagePath", L"\\??\\" + driver + L"\\drv.sys");
    const std::wstring hosted = folder(L"Hosted");
    services.SetString(L"Hosted\\Parameters", L"ServiceDll", hosted + L"\\hosted.dll");
    const std::wstring removed = sandbox.Create(L"Vendor\\Removed\\old.dat", "the leftover");

    software::CSoftwareProducts products(store.Path().c_str());
    products.SetUninstallKeyMap(keys.Map());
    MachineKeys machine;
    machine.services = {services.Root(), services.Path()};
    const LeftoverGuard guard = LeftoverGuard::ForMachine(products, machine);
    struct Case
    {
        std::wstring folder;
        LeftoverRefusal refusal;
    };
    const Case cases[] = {
        {component, LeftoverRefusal::OtherProgram},
        {update, LeftoverRefusal::OtherProgram},
        {nameless, LeftoverRefusal::OtherProgram},
        {service, LeftoverRefusal::OtherProgram},
        {driver, LeftoverRefusal::OtherProgram},
        {hosted, LeftoverRefusal::OtherProgram},
        {sandbox.Path(L"Vendor"), LeftoverRefusal::OtherProgram},
        {sandbox.Path(L"Vendor\\Removed"), LeftoverRefusal::None},
    };
    // Whatever the guard lets through is removed, as Delete would.
    for (const Case& test : cases)
    {
        const LeftoverVerdict verdict = guard.Vet(test.folder);
        EXPECT_EQ(verdict.refusal, test.refusal) << Utf8(test.folder) << ": " << Utf8(RefusalName(verdict.refusal));
        if (verdict.refusal == LeftoverRefusal::None)
        {
            EXPECT_TRUE(RemoveDir(verdict.folder)) << Utf8(test.folder);
        }
    }
    EXPECT_FALSE(IsFolder(sandbox.Path(L"Vendor\\Removed")));
    for (const auto& [file, bytes] : decoys)
        EXPECT_EQ(TestSupport::ReadWholeFile(file), bytes) << Utf8(file);
}

TEST(LeftoverGuard, ImagePathsAndIconsAreReadAsWindowsReadsThem)
{
    const TestSupport::SandboxFolder sandbox;
    const std::wstring exe = sandbox.Create(L"My Service\\svc.exe", "MZ");
    const std::wstring windows = L"C:\\Windows";
    const std::pair<std::wstring, std::wstring> images[] = {
        {L"\"" + exe + L"\" -k run", exe},
        {exe + L" -k run", exe},
        {L"  " + exe + L"  ", exe},
        {L"\\??\\C:\\Drivers\\drv.sys", L"C:\\Drivers\\drv.sys"},
        {L"\\SystemRoot\\System32\\drivers\\x.sys", L"C:\\Windows\\System32\\drivers\\x.sys"},
        {L"System32\\drivers\\x.sys", L"C:\\Windows\\System32\\drivers\\x.sys"},
        {L"\"unclosed", L"C:\\Windows\\unclosed"},
        {L"", L""},
    };
    for (const auto& [image, file] : images)
        EXPECT_EQ(ServiceImageFile(image, windows), file) << Utf8(image);
    const std::pair<std::wstring, std::wstring> icons[] = {
        {L"C:\\Tool\\tool.exe,0", L"C:\\Tool\\tool.exe"},
        {L"\"C:\\Tool\\tool.exe\",-101", L"C:\\Tool\\tool.exe"},
        {L"C:\\Tool\\tool.ico", L"C:\\Tool\\tool.ico"},
        {L"C:\\A,B\\tool.exe", L"C:\\A,B\\tool.exe"},
    };
    for (const auto& [icon, file] : icons)
        EXPECT_EQ(IconFile(icon), file) << Utf8(icon);
}

// A registered path is compared name by name with the folder's long and 8.3
// names, in the spellings Windows accepts; a maker's name by its words.
TEST(LeftoverGuard, RegisteredPathsAndMakersNamesAreReadAsWindowsAndPeopleWriteThem)
{
    const std::wstring folder = L"C:\\Program Files\\Vectorium\\";
    const std::wstring shortFolder = L"C:\\PROGRA~1\\VECTOR~1\\";
    const std::pair<std::wstring, bool> spellings[] = {
        {L"C:\\Program Files\\Vectorium\\vrt.dll", true},
        {L"c:\\program files\\VECTORIUM\\bin\\vrt.dll", true},
        {L"C:\\PROGRA~1\\Vectorium\\vrt.dll", true},
        {L"C:\\Program Files\\VECTOR~1\\vrt.dll", true},
        {L"C:\\Program Files\\Vectorium\\", true},
        {L"C:\\Program Files\\Vectorium", true},
        {L"C:\\Program Files\\Vectorium.\\vrt.dll", true},
        {L"C:\\Program Files\\Other\\..\\Vectorium\\vrt.dll", true},
        {L"C:/Program Files/Vectorium/vrt.dll", true},
        {L"\\\\?\\C:\\Program Files\\Vectorium\\vrt.dll", true},
        {L"C:\\Program Files\\Vectorium Shared\\vrt.dll", false},
        {L"C:\\Program Files\\Vectoriu\\vrt.dll", false},
        {L"C:\\Program Files\\vrt.dll", false},
        {L"C:\\Program Files\\", false},
        {L"D:\\Program Files\\Vectorium\\vrt.dll", false},
        {L"C:\\Program Files\\Vectorium\\..\\vrt.dll", false},
        {L"Program Files\\Vectorium\\vrt.dll", false},
        {L"", false},
    };
    for (const auto& [path, inside] : spellings)
    {
        const std::wstring spelling = paths::FullSpelling(path);
        EXPECT_EQ(SpelledAtOrBelow(spelling, folder, shortFolder), inside) << Utf8(path);
    }
    // Without an 8.3 form only the long names count.
    EXPECT_FALSE(SpelledAtOrBelow(L"C:\\PROGRA~1\\Vectorium\\vrt.dll", folder, L""));

    struct MakerCase
    {
        std::wstring name;
        std::wstring maker;
        bool makers;   // IsMakersName
        bool startsSo; // StartsWithMakersName
    };
    const MakerCase makers[] = {
        {L"Quillworks", L"Quillworks Software GmbH", true, true},
        {L"quillworks", L"QUILLWORKS", true, true},
        {L"QuillWorks", L"Quill Works Ltd.", true, true},
        {L"Quill Works", L"QuillWorks, Inc.", true, true},
        {L"Quillworks Software", L"Quillworks Software GmbH", true, true},
        {L"Quillworks Shared", L"Quillworks Software GmbH", false, true},
        {L"Quillworks Notes", L"Quillworks", false, true},
        {L"Quill", L"Quillworks", false, false},
        {L"Quillwork Tools", L"Quillworks", false, false},
        {L"Ostrava", L"Vectorium", false, false},
        {L"Quillworks", L"", false, false},
        {L"...", L"...", false, false},
    };
    for (const MakerCase& test : makers)
    {
        EXPECT_EQ(IsMakersName(test.name, test.maker), test.makers) << Utf8(test.name) << " / " << Utf8(test.maker);
        EXPECT_EQ(StartsWithMakersName(test.name, test.maker), test.startsSo)
            << Utf8(test.name) << " / " << Utf8(test.maker);
    }
}

// Windows Installer's components (every account's, any key path form) and
// SharedDLLs' counts keep the folders of their files, though no Uninstall key
// names those folders; a removed program's own folder beside them goes.
TEST(LeftoverGuard, FilesWindowsCountsAsInUseKeepEveryFolderHoldingThem)
{
    const TestSupport::SandboxFolder sandbox;
    const TestSupport::SandboxFolder store;
    const TestSupport::RegistrySandbox installer(HKEY_LOCAL_MACHINE);
    const TestSupport::RegistrySandbox shared(HKEY_LOCAL_MACHINE);
    const TestSupport::RegistrySandbox services;
    Decoys decoys;
    auto file = [&](const std::wstring& relative) {
        return decoys.Keep(sandbox.Create(L"Vendor\\" + relative, Utf8(relative) + " stays"));
    };
    auto component = [&](const std::wstring& account, const std::wstring& id, const std::wstring& keyPath) {
        EXPECT_TRUE(
            installer.SetString(account + L"\\Components\\" + id, L"A0E7D1C625B3F8E4A914D2C7B5E0F831", keyPath));
    };
    const std::wstring runtime = file(L"Runtime\\vrt.dll");
    component(L"S-1-5-18", L"4D2C0F3AB6E5D7C4E8F9A0B1C2D3E4F5", runtime);
    file(L"Engine Files\\engine.dll");
    component(L"S-1-5-18", L"5D2C0F3AB6E5D7C4E8F9A0B1C2D3E4F5", sandbox.ShortPath(L"Vendor\\Engine Files\\engine.dll"));
    const std::wstring counted = file(L"Shared Tools\\tools.dll");
    component(L"S-1-5-18", L"6D2C0F3AB6E5D7C4E8F9A0B1C2D3E4F5", counted.substr(0, 1) + L"?" + counted.substr(2));
    file(L"Data Store\\store.dat");
    component(L"S-1-5-18", L"7D2C0F3AB6E5D7C4E8F9A0B1C2D3E4F5", sandbox.Path(L"Vendor\\Data Store\\"));
    file(L"Per User\\user.dll");
    component(L"S-1-5-21-1-2-3-1001", L"8D2C0F3AB6E5D7C4E8F9A0B1C2D3E4F5",
              sandbox.Path(L"Vendor\\Per User\\.\\user.dll"));
    component(L"S-1-5-18", L"9D2C0F3AB6E5D7C4E8F9A0B1C2D3E4F5", L"02:\\SOFTWARE\\Vendor\\Settings\\");
    component(L"S-1-5-18", L"AD2C0F3AB6E5D7C4E8F9A0B1C2D3E4F5", L"");
    const DWORD one = 1;
    const DWORD none = 0;
    const std::wstring countedDll = file(L"Counted\\counted.dll");
    EXPECT_TRUE(shared.SetValue(L"", countedDll.c_str(), REG_DWORD, &one, sizeof(one)));
    const std::wstring uncounted = sandbox.Create(L"Vendor\\Uncounted\\old.dll", "no one uses it");
    EXPECT_TRUE(shared.SetValue(L"", uncounted.c_str(), REG_DWORD, &none, sizeof(none)));
    sandbox.Create(L"Vendor\\Removed\\old.dat", "the leftover");

    software::CSoftwareProducts products(store.Path().c_str());
    const ScanTest::PlantedUninstallKeys keys;
    products.SetUninstallKeyMap(keys.Map());
    MachineKeys machine;
    machine.services = {services.Root(), services.Path()};
    machine.installerUserData = {installer.Root(), installer.Path()};
    machine.sharedDlls = {shared.Root(), shared.Path()};
    const LeftoverGuard guard = LeftoverGuard::ForMachine(products, machine);
    VetAndDelete(guard, {
                            {sandbox.Path(L"Vendor\\Runtime"), LeftoverRefusal::FileInUse},
                            {sandbox.Path(L"Vendor\\.\\Runtime\\"), LeftoverRefusal::FileInUse},
                            {sandbox.Path(L"Vendor"), LeftoverRefusal::FileInUse},
                            {sandbox.Path(L"Vendor\\Engine Files"), LeftoverRefusal::FileInUse},
                            {sandbox.Path(L"Vendor\\Shared Tools"), LeftoverRefusal::FileInUse},
                            {sandbox.ShortPath(L"Vendor\\Shared Tools"), LeftoverRefusal::FileInUse},
                            {sandbox.Path(L"Vendor\\Data Store"), LeftoverRefusal::FileInUse},
                            {sandbox.Path(L"Vendor\\Per User"), LeftoverRefusal::FileInUse},
                            {sandbox.Path(L"Vendor\\Counted"), LeftoverRefusal::FileInUse},
                            {sandbox.Path(L"Vendor\\Uncounted"), LeftoverRefusal::None},
                            {sandbox.Path(L"Vendor\\Removed"), LeftoverRefusal::None},
                        });
    decoys.ExpectUntouched();
}

// Another user's profile is someone else's whatever a removed program's key
// says: refused with everything inside and above it, wherever the profile
// list puts it, and so are the Default and Public profiles and any folder
// right below the folder of the profiles. The user's own leftovers still go.
TEST(LeftoverGuard, OtherUsersProfilesAndEverythingInThemAreNeverOffered)
{
    const TestSupport::SandboxFolder elsewhere(L"C:\\");
    const TestSupport::SandboxFolder belowUsers(L"C:\\users");
    const TestSupport::SandboxFolder inTemp;
    const TestSupport::SandboxFolder store;
    const TestSupport::RegistrySandbox list(HKEY_LOCAL_MACHINE);
    MadeFolders made;
    Decoys decoys;
    const std::wstring profile = ShellFolder(CSIDL_PROFILE);
    ASSERT_FALSE(profile.empty());
    // The list as Windows keeps it: folders with variables, the user's own among them.
    const std::wstring drive = elsewhere.Path().substr(0, 2);
    const std::wstring other = elsewhere.Path(L"Profiles\\carol\\");
    EXPECT_TRUE(list.SetString(L"", L"ProfilesDirectory", L"%SystemDrive%\\users", REG_EXPAND_SZ));
    EXPECT_TRUE(list.SetString(L"", L"Default", elsewhere.Path(L"Default User Profile"), REG_EXPAND_SZ));
    EXPECT_TRUE(list.SetString(L"", L"Public", L"%SystemDrive%\\users\\Public", REG_EXPAND_SZ));
    EXPECT_TRUE(list.SetString(L"S-1-5-21-1-2-3-1000", L"ProfileImagePath", profile, REG_EXPAND_SZ));
    EXPECT_TRUE(list.SetString(L"S-1-5-21-1-2-3-1001", L"ProfileImagePath",
                               L"%SystemDrive%" + other.substr(drive.size()), REG_EXPAND_SZ));
    decoys.Keep(elsewhere.Create(L"Profiles\\carol\\Documents\\letter.txt", "carol's letter"));
    decoys.Keep(elsewhere.Create(L"Profiles\\carol\\AppData\\Local\\Programs\\Tool\\tool.exe", "carol's tool"));
    decoys.Keep(elsewhere.Create(L"Default User Profile\\NTUSER.DAT", "the new users' hive"));
    decoys.Keep(belowUsers.Create(L"Documents\\notes.txt", "an account the list forgot"));
    decoys.Keep(made.File(L"C:\\users\\Public\\Documents\\Removed Tool Samples\\sample.txt", "everyone's"));
    elsewhere.Create(L"Removed Tool\\old.dat", "the leftover");
    inTemp.Create(L"Removed Tool\\old.dat", "the user's leftover");
    const std::wstring ownData =
        made.Ensure(ShellFolder(CSIDL_APPDATA) + L"Removed Tool " + std::to_wstring(GetCurrentProcessId()));

    software::CSoftwareProducts products(store.Path().c_str());
    const ScanTest::PlantedUninstallKeys keys;
    products.SetUninstallKeyMap(keys.Map());
    MachineKeys machine;
    machine.profileList = {list.Root(), list.Path()};
    const LeftoverGuard guard = LeftoverGuard::ForMachine(products, machine);
    VetAndDelete(guard, {
                            {other, LeftoverRefusal::OtherProfile},
                            {ShortForm(other), LeftoverRefusal::OtherProfile},
                            {other + L"Documents", LeftoverRefusal::OtherProfile},
                            {other + L"AppData\\Local\\Programs\\Tool", LeftoverRefusal::OtherProfile},
                            {elsewhere.Path(L"Profiles"), LeftoverRefusal::OtherProfile},
                            {elsewhere.Path(L"Default User Profile"), LeftoverRefusal::OtherProfile},
                            {belowUsers.Path(), LeftoverRefusal::OtherProfile},
                            {belowUsers.Path(L"Documents"), LeftoverRefusal::OtherProfile},
                            {L"C:\\users\\Public\\Documents\\Removed Tool Samples", LeftoverRefusal::OtherProfile},
                            {profile, LeftoverRefusal::ShellFolder},
                            {elsewhere.Path(L"Removed Tool"), LeftoverRefusal::None},
                            {inTemp.Path(L"Removed Tool"), LeftoverRefusal::None},
                            {ownData, LeftoverRefusal::None},
                        });
    decoys.ExpectUntouched();
}

// A maker's shared folder in Common Files, or its vendor folder, serves the
// maker's programs that stay installed, though no key names it and no count
// protects its files. The removed program's own folders beside them go, and
// so do folders of names that only look alike.
TEST(LeftoverGuard, AMakersSharedFoldersStayWhileAProgramOfTheMakerStays)
{
    const TestSupport::SandboxFolder store;
    MadeFolders made;
    Decoys decoys;
    const std::wstring programFiles = ShellFolder(CSIDL_PROGRAM_FILES);
    const std::wstring commonFiles = ShellFolder(CSIDL_PROGRAM_FILES_COMMON);
    const std::wstring programData = ShellFolder(CSIDL_COMMON_APPDATA);
    const std::wstring draw = programFiles + L"Quillworks Draw\\";
    decoys.Keep(made.File(draw + L"draw.exe", "the program that stays"));
    decoys.Keep(made.File(commonFiles + L"Quillworks\\qwcore.dll", "the maker's shared library"));
    decoys.Keep(made.File(commonFiles + L"Quillworks\\Spelling\\en.dic", "shared words"));
    decoys.Keep(made.File(programFiles + L"Quillworks\\Shared\\qwui.dll", "the maker's vendor folder"));
    decoys.Keep(made.File(programData + L"Quillworks\\licence.dat", "the maker's data"));
    made.File(programFiles + L"Quillworks Notes\\notes.exe", "the removed program");
    made.File(programFiles + L"Quillworks\\Notes\\notes.dll", "the removed program's part");
    made.File(programData + L"Quillworks\\Notes\\notes.ini", "the removed program's data");
    made.File(commonFiles + L"Quillwork Tools\\tool.dll", "another maker's");

    const ScanTest::PlantedUninstallKeys keys;
    keys.Program(Place::Machine64, L"Quillworks Draw", L"Quillworks Draw",
                 {{L"Publisher", L"Quillworks Software GmbH"}, {L"InstallLocation", draw}});
    software::CSoftwareProducts products(store.Path().c_str());
    products.SetUninstallKeyMap(keys.Map());
    const LeftoverGuard guard = LeftoverGuard::ForMachine(products);
    VetAndDelete(guard, {
                            {commonFiles + L"Quillworks", LeftoverRefusal::MakersFolder},
                            {ShortForm(commonFiles + L"Quillworks"), LeftoverRefusal::MakersFolder},
                            {commonFiles + L"Quillworks\\Spelling", LeftoverRefusal::MakersFolder},
                            {programFiles + L"Quillworks\\.", LeftoverRefusal::MakersFolder},
                            {programData + L"Quillworks", LeftoverRefusal::MakersFolder},
                            {draw, LeftoverRefusal::OtherProgram},
                            {programFiles + L"Quillworks Notes", LeftoverRefusal::None},
                            {programFiles + L"Quillworks\\Notes", LeftoverRefusal::None},
                            {programData + L"Quillworks\\Notes", LeftoverRefusal::None},
                            {commonFiles + L"Quillwork Tools", LeftoverRefusal::None},
                        });
    decoys.ExpectUntouched();
}
