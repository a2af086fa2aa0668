#pragma once
// The registry cleaner on planted registry entries: a sandbox key below
// HKEY_CURRENT_USER that mirrors the scanned roots, a folder on C: with the
// files the entries name (present or missing), an engine set up in a user
// content folder of its own, and a host that records what the engine tells it.
#include "modules/regscrub/engine/RegCleanerEngine.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/SandboxFolder.h"

#include <functional>
#include <string>
#include <vector>

namespace regscrub_test
{

// A planted problem: the key (and value) the cleaner must find and delete.
struct PlantedProblem
{
    std::wstring key;
    std::wstring value; // empty: the whole key
};
// "<key> Val:<value>" for messages.
std::wstring Describe(const PlantedProblem& entry);

class RecordingHost : public regscrub::IRegCleanerHost
{
  public:
    bool SetProgress(double percent, const wchar_t* text) override;
    CCheckDetails& CheckDetails() override { return details; }
    std::wstring LocalizedText(const wchar_t* key) override;
    void ReportText(const std::wstring& text) override;
    void ReportLocalizedText(const wchar_t* key, std::initializer_list<TextArgument> arguments) override;

    CCheckDetails details;
    std::vector<double> progress;
    std::vector<std::wstring> reportLines;
    bool answer = true; // what SetProgress answers
    // Called after each "Key:" report line and when a text is asked for.
    std::function<void(const std::wstring&)> onReportLine;
    std::function<void(const wchar_t*)> onLocalizedText;
};

// Shorthands for the sandbox's mirrored roots.
constexpr wchar_t kHklm[] = L"HKEY_LOCAL_MACHINE\\";
constexpr wchar_t kHkcu[] = L"HKEY_CURRENT_USER\\";
constexpr wchar_t kUninstall[] = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr wchar_t kUninstall32[] =
    L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr wchar_t kSharedDlls[] = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls";
constexpr wchar_t kSharedDlls32[] =
    L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\SharedDlls";
constexpr wchar_t kUserClasses[] = L"HKEY_CURRENT_USER\\SOFTWARE\\Classes";
constexpr wchar_t kMachineClasses[] = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes";
constexpr wchar_t kFileExts[] = L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts";
constexpr wchar_t kAppPaths[] = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";
constexpr wchar_t kInstallerFolders[] =
    L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\Folders";
constexpr wchar_t kComponents[] =
    L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Components";
constexpr wchar_t kMachineClsid[] = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID";

class ScanSandbox
{
  public:
    ScanSandbox();
    ~ScanSandbox();

    // Engine options for this sandbox (registry mirror, user content, log level 15).
    [[nodiscard]] regscrub::EngineOptions Options() const;
    // Init with Options(); the host is set.
    [[nodiscard]] bool InitEngine();

    // A file that exists / a path that does not, below the fixture folder.
    std::wstring Present(const std::wstring& relative);
    [[nodiscard]] std::wstring Missing(const std::wstring& relative) const;

    void SetString(const std::wstring& key, const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ) const;
    void SetDword(const std::wstring& key, const wchar_t* name, DWORD value) const;
    void CreateKey(const std::wstring& key) const;
    [[nodiscard]] bool KeyExists(const std::wstring& key) const;
    [[nodiscard]] bool ValueExists(const std::wstring& key, const wchar_t* name) const;
    // The planted key, or its value, is still there.
    [[nodiscard]] bool Exists(const PlantedProblem& entry) const;
    // The full path of a mirrored key as the engine names it ("HKEY_CURRENT_USER\Software\<sandbox>\...").
    [[nodiscard]] std::wstring EnginePath(const std::wstring& key) const;

    TestSupport::RegistrySandbox registry;
    TestSupport::SandboxFolder userContent;
    TestSupport::SandboxFolder files;
    RecordingHost host;
    regscrub::RegCleanerEngine engine;
};

// Plants one to two problems per category, with decoys beside them that must
// survive: entries whose files exist, installer-only uninstall strings, bare
// file names, registry components, a component shared with another product,
// a class with a working local server. Returns the problems in category order.
std::vector<PlantedProblem> PlantProblemsAndDecoys(ScanSandbox& sandbox);
// The decoys planted beside them: keys, or key and value, that must stay.
std::vector<PlantedProblem> PlantedDecoys(const ScanSandbox& sandbox);

// Imports one export file with the system's own registry tool, as the restore
// script does; the tool's exit code, ~0 when it did not start.
DWORD ImportWithRegTool(const std::wstring& file);

// The counts per category of the planted problems.
extern const int PlantedCounts[7];

} // namespace regscrub_test
