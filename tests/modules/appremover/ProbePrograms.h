#pragma once
// Programs planted in sandbox Uninstall keys whose uninstallers are copies of
// the installer probe. The probe relaunches itself from the temporary folder
// and removes its program's folder, leaving the key and a data folder behind,
// as real uninstallers do.
#include "modules/appremover/engine/Uninstaller.h"
#include "modules/common/software/SoftwareProducts.h"

#include "tests/modules/common/software/ScanFixture.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

namespace UninstallTest
{
using appremover::UninstallerSystem;
using ScanTest::Place;
using software::UninstallEntry;

inline bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Holds the probe uninstallers given Argument() before their work until the
// test lets them go (with the object at the latest), so what the test looks at
// while one runs cannot have ended on a slow machine. A call that wrongly
// waited for a held uninstaller would hold the test for ten minutes, and then
// find the uninstaller's work done.
class ProbeHold
{
  public:
    explicit ProbeHold(const TestSupport::SandboxFolder& folder) : m_file(folder.Create(L"probe-hold")) {}
    ~ProbeHold() { Release(); }
    ProbeHold(const ProbeHold&) = delete;
    ProbeHold& operator=(const ProbeHold&) = delete;

    // For the uninstall command: "hold=<file>".
    [[nodiscard]] std::wstring Argument() const { return L"\"hold=" + m_file + L"\""; }
    void Release() const { DeleteFileW(m_file.c_str()); }

  private:
    const std::wstring m_file;
};

class UninstallPrograms : public ::testing::Test
{
  protected:
    // A program whose uninstaller (a probe copy in its folder) removes that folder; its data folder stays.
    void Program(Place place, const std::wstring& name, bool quiet, const std::wstring& extra = {})
    {
        const std::wstring folder = files.CreateFolder(name);
        const std::wstring uninstaller = folder + L"uninst.exe";
        ASSERT_TRUE(
            CopyFileW((TestSupport::ProgramFolder() + L"installer_probe.exe").c_str(), uninstaller.c_str(), FALSE));
        files.Create(name + L"\\" + name + L".exe", "MZ");
        system.Create(L"AppData\\Roaming\\" + name + L"\\settings.ini", "kept by the uninstaller");
        const std::wstring command = L"\"" + uninstaller + L"\" mode=relaunch \"folder=" +
                                     folder.substr(0, folder.size() - 1) + L"\" \"record=" + record + L"\" " + extra +
                                     L" name=" + name;
        std::map<std::wstring, std::wstring> values = {
            {L"UninstallString", command}, {L"InstallLocation", folder}, {L"Publisher", L"Decoy Works"}};
        if (quiet)
            values[L"QuietUninstallString"] = command + L" /quiet";
        keys.Program(place, name, name + L" App", values);
    }
    void MakeProducts()
    {
        products = std::make_unique<software::CSoftwareProducts>(store.Path().c_str());
        products->SetUninstallKeyMap(keys.Map());
        products->SetReferenceFolders(ScanTest::SandboxReferenceFolders(system));
        ASSERT_TRUE(products->RefreshSoftwareProductsSync());
        products->BuildUninstallList();
    }
    UninstallEntry Entry(const std::wstring& name) const
    {
        for (const UninstallEntry& entry : products->CopyUninstallList())
            if (entry.DisplayName == name + L" App")
                return entry;
        ADD_FAILURE() << "no entry " << Utf8(name);
        return {};
    }
    // The names of the uninstallers started, in order (their relaunched copies left out).
    std::vector<std::wstring> RecordedStarts() const
    {
        std::vector<std::wstring> names;
        const std::string bytes = TestSupport::ReadWholeFile(record);
        std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
        size_t start = 0;
        for (size_t end = text.find(L'\n'); end != std::wstring::npos; start = end + 1, end = text.find(L'\n', start))
        {
            const std::wstring line = text.substr(start, end - start);
            if (line.find(L"relaunched") != std::wstring::npos)
                continue;
            names.push_back(line.substr(line.rfind(L"name=") + 5,
                                        line.find(L' ', line.rfind(L"name=")) - line.rfind(L"name=") - 5));
        }
        return names;
    }
    size_t BackupCount() const
    {
        size_t count = 0;
        std::error_code error;
        for (const auto& file : std::filesystem::directory_iterator(store.Path(L"backup"), error))
            count += file.path().extension() == ".reg" ? 1 : 0;
        return count;
    }
    static UninstallerSystem NotElevated()
    {
        UninstallerSystem system;
        system.elevated = [] { return false; };
        return system;
    }

    ScanTest::PlantedUninstallKeys keys;
    TestSupport::SandboxFolder system;
    TestSupport::SandboxFolder files;
    TestSupport::SandboxFolder store;
    TestSupport::SandboxFolder work;
    const std::wstring record = work.Path(L"starts.txt");
    std::unique_ptr<software::CSoftwareProducts> products;
};
} // namespace UninstallTest
