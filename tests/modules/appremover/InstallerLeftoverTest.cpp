// A Windows Installer package installed by the system's msiexec: its
// Uninstall key names no folder, and two of its components have registry
// values for key paths, so the Installer records no folder for them at all.
// The leftover guard must still keep all its folders from another program's
// leftover row, whether it reads the Installer's records itself or asks the
// Installer, and place the registry-keyed ones by the cached package.
#include "modules/appremover/engine/LeftoverFolders.h"
#include "modules/appremover/engine/RemoveDir.h"
#include "modules/common/software/SoftwareProducts.h"

#include "foundation/paths/ShellFolders.h"
#include "foundation/registry/RegistryValues.h"
#include "platform/Handles.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/StartProcess.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <map>
#include <memory>

using namespace appremover;

namespace
{
constexpr wchar_t kProductCode[] = L"{6C1D7E0A-3B52-4E8F-9A41-2D7C5B0E8F13}";

// msiexec with the arguments, quiet; its exit code, or -1 when it did not run to its end.
long Msiexec(const std::wstring& arguments)
{
    wchar_t system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return -1;
    const std::wstring program = std::wstring(system, length) + L"\\msiexec.exe";
    std::wstring command = L"\"" + program + L"\" " + arguments + L" /qn";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    if (!TestSupport::StartProcess(program.c_str(), command.data(), false, 0, nullptr, &startup, &started))
        return -1;
    const UniqueHandle process(started.hProcess);
    CloseHandle(started.hThread);
    DWORD code = 0;
    // An installation does real work: waited for to its end, as ctest's limit catches a hang.
    if (WaitForSingleObject(process.Get(), INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(process.Get(), &code))
        return -1;
    return static_cast<long>(code);
}

// Installed for the test and removed again, also after a run that died half way.
class InstalledPackage
{
  public:
    explicit InstalledPackage(const std::wstring& package)
    {
        (void)Msiexec(std::wstring(L"/x ") + kProductCode);
        m_installed = Msiexec(L"/i \"" + package + L"\"") == ERROR_SUCCESS;
    }
    ~InstalledPackage() { (void)Msiexec(std::wstring(L"/x ") + kProductCode); }
    InstalledPackage(const InstalledPackage&) = delete;
    InstalledPackage& operator=(const InstalledPackage&) = delete;
    [[nodiscard]] bool Installed() const { return m_installed; }

  private:
    bool m_installed = false;
};

// A removed program's folder with one file, planted where the test needs it;
// whatever of it the test leaves is removed with the object.
class PlantedLeftover
{
  public:
    PlantedLeftover(const std::wstring& folder, const std::wstring& name) : m_folder(folder), m_file(folder + name)
    {
        CreateDirectoryW(m_folder.c_str(), nullptr);
        TestSupport::WriteWholeFile(m_file, "the removed program's");
    }
    ~PlantedLeftover()
    {
        DeleteFileW(m_file.c_str());
        RemoveDirectoryW(m_folder.c_str());
    }
    PlantedLeftover(const PlantedLeftover&) = delete;
    PlantedLeftover& operator=(const PlantedLeftover&) = delete;

  private:
    std::wstring m_folder;
    std::wstring m_file;
};

std::wstring ShortForm(const std::wstring& path)
{
    wchar_t shortPath[MAX_PATH] = {};
    const DWORD length = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(shortPath, length) : path;
}
} // namespace

TEST(LeftoverGuardWithInstaller, APackagesFoldersAreKeptThoughItsKeyAndItsRegistryKeyPathsNameNone)
{
    const InstalledPackage package(TestSupport::ProgramFolder() + L"testdata\\appremover\\vectorium-runtime.msi");
    ASSERT_TRUE(package.Installed());
    const std::wstring vendor = ShellFolder(CSIDL_PROGRAM_FILES) + L"Vectorium\\";
    const std::wstring tools = ShellFolder(CSIDL_PROGRAM_FILES) + L"Vectorium Tools\\";
    const std::wstring data = ShellFolder(CSIDL_COMMON_APPDATA) + L"Vectorium\\";
    std::map<std::wstring, std::string> installed;
    for (const std::wstring& file :
         {vendor + L"vrt.dll", tools + L"rktool.dll", tools + L"data.bin", data + L"settings.dat"})
    {
        installed[file] = TestSupport::ReadWholeFile(file);
        ASSERT_FALSE(installed[file].empty()) << Utf8(file);
    }
    // The hard case: nothing in the package's key leads to its folders.
    UniqueKey key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                            (std::wstring(software::kUninstallKeyPath) + L"\\" + kProductCode).c_str(), 0,
                            KEY_READ | KEY_WOW64_64KEY, key.Receive()),
              ERROR_SUCCESS);
    EXPECT_EQ(RegReadStringText(key.Get(), L"InstallLocation"), L"");
    EXPECT_EQ(RegReadStringText(key.Get(), L"DisplayIcon"), L"");
    EXPECT_EQ(RegReadDwordValue(key.Get(), L"SystemComponent"), 1u);

    // A removed program's key named the vendor folders; its own files lie beside the package's.
    const PlantedLeftover studio(vendor + L"Studio\\", L"studio.ini");
    const PlantedLeftover toolsAddOn(tools + L"Add-on\\", L"addon.ini");
    const TestSupport::SandboxFolder store;
    software::CSoftwareProducts products(store.Path().c_str());
    // With the Installer's records out of reach, its own calls tell the same.
    const TestSupport::RegistrySandbox unreadable(HKEY_LOCAL_MACHINE);
    MachineKeys byCalls;
    byCalls.installerUserData = {unreadable.Root(), unreadable.Below(L"missing")};
    for (const MachineKeys& keys : {MachineKeys{}, byCalls})
    {
        // Built once, as for the list and every Delete of one search.
        const auto guard = std::make_shared<const LeftoverGuard>(LeftoverGuard::ForMachine(products, keys));
        for (const std::wstring& spelling :
             {vendor + L".\\", vendor, ShortForm(vendor), tools, ShortForm(tools), data, data + L"..\\Vectorium"})
        {
            const LeftoverVerdict verdict = guard->Vet(spelling);
            EXPECT_EQ(verdict.refusal, LeftoverRefusal::FileInUse)
                << Utf8(spelling) << ": " << Utf8(RefusalName(verdict.refusal));
            // The trace names the product that keeps the folder.
            EXPECT_NE(verdict.heldBy.find(L"Vectorium Runtime"), std::wstring::npos) << Utf8(verdict.heldBy);
        }
        EXPECT_EQ(guard->Vet(vendor + L"Studio").refusal, LeftoverRefusal::None);
        EXPECT_EQ(guard->Vet(tools + L"Add-on").refusal, LeftoverRefusal::None);
    }
    // Delete vets again, and takes only the removed program's folders.
    const LeftoverGuard guard = LeftoverGuard::ForMachine(products);
    for (const std::wstring& folder : {vendor + L"Studio", tools + L"Add-on"})
    {
        const LeftoverVerdict verdict = guard.Vet(folder);
        ASSERT_EQ(verdict.refusal, LeftoverRefusal::None) << Utf8(folder);
        EXPECT_TRUE(RemoveDir(verdict.folder)) << Utf8(folder);
        EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES) << Utf8(folder);
    }
    for (const auto& [file, bytes] : installed)
        EXPECT_EQ(TestSupport::ReadWholeFile(file), bytes) << Utf8(file);
}
