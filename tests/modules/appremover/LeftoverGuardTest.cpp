// Which leftover folders may be offered at all: never a drive, a link, a
// folder Windows, the user or another program depends on, nor one of ours; and
// what the registry says is still installed, hidden programs, services and
// drivers included. The linked tree is planted from the Linux side
// (fixtures/leftover-links.txt).
#include "modules/appremover/engine/InstalledFolders.h"
#include "modules/appremover/engine/LeftoverFolders.h"
#include "modules/appremover/engine/RemoveDir.h"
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

// Folders of the machine a test needs and the prefix may lack: made for the
// test, and only those it made are removed again (when still empty).
class MadeFolders
{
  public:
    MadeFolders() = default;
    MadeFolders(const MadeFolders&) = delete;
    MadeFolders& operator=(const MadeFolders&) = delete;
    ~MadeFolders()
    {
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

  private:
    void Make(const std::wstring& folder)
    {
        if (!folder.empty() && folder.back() != L'\\' && !IsFolder(folder) && CreateDirectoryW(folder.c_str(), nullptr))
            m_made.push_back(folder);
    }
    std::vector<std::wstring> m_made;
};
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
    const LeftoverGuard guard = LeftoverGuard::ForMachine(products, {services.Root(), services.Path()});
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
