/*
 * Builds the registry entries and files that the scan tests run on, and records what the engine
 * tells its host. The constructor connects the host, InitEngine points the engine at the registry
 * mirror and the user content folder, and PlantProblemsAndDecoys then writes entries whose paths
 * come from Present or Missing. The lists of problems and decoys use the same key names and paths,
 * so Exists can check after a run what was deleted and what stayed. A change to the planted
 * entries therefore has to be carried through both lists and PlantedCounts.
 */
#include "tests/modules/regscrub/ScanSandbox.h"

#include "foundation/system/ProcessRun.h"
#include "platform/Handles.h"
#include "tests/support/GoldenFile.h"

namespace regscrub_test
{

// In category order, with a sum of 12, a number the tests also use as a literal. The extern
// declaration in the header gives this constant external linkage, which a const at namespace scope
// would not have by itself.
const int PlantedCounts[7] = {2, 2, 2, 2, 1, 2, 1};

DWORD ImportWithRegTool(const std::wstring& file)
{
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    // The tool is named by its full path, so the search path plays no part, and both paths are
    // quoted because either may contain blanks.
    const std::wstring commandLine = L"\"" + std::wstring(system) + L"\\reg.exe\" import \"" + file + L"\"";
    DWORD exitCode = ~0u;
    if (!RunCommandLine(commandLine.c_str(), 0, L"", true, nullptr, false, &exitCode))
        return ~0u;
    return exitCode;
}

bool RecordingHost::SetProgress(double percent, const wchar_t*)
{
    // The answer is read anew at each call, so a test can have the engine stopped, and later let
    // it run again, by changing one field.
    progress.push_back(percent);
    return answer;
}

std::wstring RecordingHost::LocalizedText(const wchar_t* key)
{
    // The hook comes before the text is returned, so whatever it does is finished when the engine
    // goes on.
    if (onLocalizedText)
    {
        onLocalizedText(key);
    }
    // The category keys stand for their texts; the restore script gets a
    // title with a blank, as the shipped texts have.
    if (lstrcmpW(key, L"IDS_RESTORE") == 0)
    {
        return L"Restore Registry";
    }
    if (lstrcmpW(key, L"IDS_START_RESTORE") == 0)
    {
        return L"Restore the registry now?";
    }
    return key;
}

void RecordingHost::ReportText(const std::wstring& text)
{
    // Stored before the callback runs, so the callback already finds the line in reportLines.
    reportLines.push_back(text);
    if (onReportLine)
    {
        onReportLine(text);
    }
}

// Joins the key and its arguments with bars so that tests can compare whole lines, for example
// "IDS_REPORT_WORKCATEGORY|IDS_UNINSTALL_INVALID_PROBLEMS|2". onReportLine is not called for these
// lines.
void RecordingHost::ReportLocalizedText(const wchar_t* key, std::initializer_list<TextArgument> arguments)
{
    std::wstring line = key;
    for (const TextArgument& argument : arguments)
    {
        line += L"|";
        line += argument.GetKind() == TextArgument::Kind::Text ? std::wstring(argument.GetText())
                                                               : std::to_wstring(argument.GetInteger());
    }
    reportLines.push_back(line);
}

ScanSandbox::ScanSandbox()
{
    engine.SetHost(&host);
}

ScanSandbox::~ScanSandbox()
{
    // A destructor's body runs before the members are destroyed, so the engine shuts down while
    // its host, folders and registry key still exist.
    engine.DeInit();
}

regscrub::EngineOptions ScanSandbox::Options() const
{
    regscrub::EngineOptions options;
    options.userContentPath = userContent.Path();
    // The process id keeps test processes that run side by side from waiting for each other.
    // Sandboxes within one process share the name.
    options.lockoutName = L"Local\\AltivoTest Scan Lockout " + std::to_wstring(GetCurrentProcessId());
    options.logLevel = 15;
    options.registrySandbox = registry.Path();
    return options;
}

bool ScanSandbox::InitEngine()
{
    return engine.Init(Options());
}

std::wstring ScanSandbox::Present(const std::wstring& relative)
{
    return files.Create(relative, "MZ fixture");
}

std::wstring ScanSandbox::Missing(const std::wstring& relative) const
{
    // Just joins the strings: nothing is created, and no separator is added, so the folder path
    // has to end in one.
    return files.Path() + relative;
}

void ScanSandbox::SetString(const std::wstring& key, const wchar_t* name, const std::wstring& text, DWORD type) const
{
    // ASSERT_TRUE leaves only this helper when it fails; the caller carries on, with the failure
    // noted. A null name stands for the key's default value.
    ASSERT_TRUE(registry.SetString(key, name, text, type)) << Utf8(key);
}

void ScanSandbox::SetDword(const std::wstring& key, const wchar_t* name, DWORD value) const
{
    ASSERT_TRUE(registry.SetValue(key, name, REG_DWORD, &value, sizeof(value))) << Utf8(key);
}

void ScanSandbox::CreateKey(const std::wstring& key) const
{
    ASSERT_TRUE(registry.CreateKey(key)) << Utf8(key);
}

bool ScanSandbox::KeyExists(const std::wstring& key) const
{
    return registry.KeyExists(key);
}

bool ScanSandbox::ValueExists(const std::wstring& key, const wchar_t* name) const
{
    UniqueKey opened;
    // Asks for the 64-bit view whatever the test is built as. The query passes no buffers, so it
    // tests for the value's presence and not its type or content.
    return RegOpenKeyExW(HKEY_CURRENT_USER, registry.Below(key).c_str(), 0, KEY_READ | KEY_WOW64_64KEY,
                         opened.Receive()) == ERROR_SUCCESS &&
           RegQueryValueExW(opened.Get(), name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool ScanSandbox::Exists(const PlantedProblem& entry) const
{
    return entry.value.empty() ? KeyExists(entry.key) : ValueExists(entry.key, entry.value.c_str());
}

std::wstring Describe(const PlantedProblem& entry)
{
    return entry.key + (entry.value.empty() ? L"" : L" Val:" + entry.value);
}

std::wstring ScanSandbox::EnginePath(const std::wstring& key) const
{
    // The path begins below the hive, as RegOpenKeyExW needs it in ValueExists. Tests put
    // "HKEY_CURRENT_USER\" in front to get the engine's spelling.
    return registry.Below(key);
}

std::vector<PlantedProblem> PlantProblemsAndDecoys(ScanSandbox& s)
{
    const std::wstring app = s.Present(L"live\\app.exe");
    const std::wstring liveDll = s.Present(L"live\\shared.dll");
    const std::wstring icon = s.Present(L"live\\icons.dll");
    // The returned path is not needed, since LiveApp builds it from the live folder below.
    s.Present(L"live\\unins000.exe");
    const std::wstring live = s.files.Path() + L"live\\";
    const auto key = [](const wchar_t* root, const std::wstring& rest) { return std::wstring(root) + L"\\" + rest; };

    // 1 Uninstall: an uninstaller that is gone (native and 32-bit rows).
    s.SetString(key(kUninstall, L"GoneApp"), L"UninstallString",
                L"\"" + s.Missing(L"gone\\unins000.exe") + L"\" /SILENT");
    s.SetString(key(kUninstall32, L"GoneApp32"), L"UninstallString", s.Missing(L"gone32\\uninst.exe") + L" /S");
    s.SetString(key(kUninstall, L"LiveApp"), L"UninstallString", L"\"" + live + L"unins000.exe\" /S");
    s.SetString(key(kUninstall, L"MsiApp"), L"UninstallString",
                L"MsiExec.exe /X{12345678-1234-1234-1234-123456789012}");
    s.SetString(key(kUninstall, L"NoString"), L"DisplayName", L"Has no uninstaller");
    // A decoy in two ways: the variable must be expanded to find rundll32.exe, and the missing DLL
    // is only an argument of a program that exists.
    s.SetString(key(kUninstall, L"ExpandApp"), L"UninstallString",
                L"%SystemRoot%\\system32\\rundll32.exe " + s.Missing(L"gone\\x.dll") + L",Uninstall", REG_EXPAND_SZ);

    // 2 SharedDlls: counters of DLLs that are gone; a bare name is no path.
    s.SetDword(kSharedDlls, s.Missing(L"gone\\shared.dll").c_str(), 1);
    s.SetDword(kSharedDlls, liveDll.c_str(), 2);
    s.SetDword(kSharedDlls, L"bare.dll", 1);
    s.SetDword(kSharedDlls32, s.Missing(L"gone\\shared32.dll").c_str(), 1);

    // 3 File types: a ProgID that does not exist, an empty extension key.
    s.SetString(key(kUserClasses, L".zzgone"), nullptr, L"NoSuchProgId.1");
    s.CreateKey(key(kMachineClasses, L".zzempty"));
    s.SetString(key(kMachineClasses, L"zzfile\\shell\\open\\command"), nullptr, L"\"" + app + L"\" \"%1\"");
    s.SetString(key(kMachineClasses, L".zztxt"), nullptr, L"zzfile");
    s.SetString(key(kMachineClasses, L"zzicon\\DefaultIcon"), nullptr, icon + L",-101");
    // The extension is in the user's classes and its ProgID in the machine's, so a lookup limited
    // to one of them would report it wrongly.
    s.SetString(key(kUserClasses, L".zzico"), nullptr, L"zzicon");
    // Has no values, but a sub-key, so it is not empty in the way .zzempty is.
    s.CreateKey(key(kMachineClasses, L".zzsub\\ShellNew"));
    // Names a missing ProgID just as .zzgone does, but the Owner value beside it makes the key a
    // decoy.
    s.SetString(key(kMachineClasses, L".zztwo"), nullptr, L"NoSuchProgId.2");
    s.SetString(key(kMachineClasses, L".zztwo"), L"Owner", L"someone");
    s.SetString(key(kMachineClasses, L".zzct"), L"Content Type", L"text/plain");
    s.SetString(key(kMachineClasses, L".zzpt"), L"PerceivedType", L"document");

    // 4 Explorer records: an OpenWithList with only its order, a choice of a missing ProgID.
    s.SetString(key(kFileExts, L".zzmru\\OpenWithList"), L"MRUList", L"a");
    s.SetString(key(kFileExts, L".zzchoice\\UserChoice"), L"Progid", L"NoSuchProgId.3");
    s.CreateKey(key(kFileExts, L".zzok\\OpenWithProgids"));
    s.registry.SetValue(key(kFileExts, L".zzok\\OpenWithProgids"), L"zzfile", REG_NONE, nullptr, 0);
    s.SetString(key(kAppPaths, L"zzapp.exe"), nullptr, app);
    s.SetString(key(kFileExts, L".zzapp\\OpenWithList"), L"a", L"zzapp.exe");
    s.SetString(key(kFileExts, L".zzapp\\OpenWithList"), L"MRUList", L"a");

    // 5 Installer folders: a folder that is gone.
    s.SetString(kInstallerFolders, s.Missing(L"gonefolder\\").c_str(), L"");
    s.SetString(kInstallerFolders, live.c_str(), L"");

    // 6 Installer components: a product's file gone from a component another
    // product still uses, and a component whose only file is gone.
    s.SetString(key(kComponents, L"SHARED0001"), L"PRODUCTA", s.Missing(L"gone\\a.dll"));
    s.SetString(key(kComponents, L"SHARED0001"), L"PRODUCTB", app);
    s.SetString(key(kComponents, L"ALONE00002"), L"PRODUCTC", s.Missing(L"gone\\c.dll"));
    s.SetString(key(kComponents, L"REGCOMP003"), L"PRODUCTD", L"01:\\Software\\Zz\\Setting");

    // 7 COM classes: a server that is gone; a class that still has a local server.
    s.SetString(key(kMachineClsid, L"{00000000-0000-0000-0000-00000000AB01}\\InprocServer32"), nullptr,
                s.Missing(L"gone\\server.dll"));
    s.SetString(key(kMachineClsid, L"{00000000-0000-0000-0000-00000000AB02}\\InprocServer32"), nullptr, liveDll);
    // The in-process server is missing as in AB01, but the local server added next exists, so the
    // class still works and must stay.
    s.SetString(key(kMachineClsid, L"{00000000-0000-0000-0000-00000000AB03}\\InprocServer32"), nullptr,
                s.Missing(L"gone\\inproc.dll"));
    s.SetString(key(kMachineClsid, L"{00000000-0000-0000-0000-00000000AB03}\\LocalServer32"), nullptr,
                L"\"" + app + L"\" -Embedding");
    s.SetString(key(kMachineClsid, L"{00000000-0000-0000-0000-00000000AB04}\\InprocServer32"), nullptr, L"ole32.dll");

    // Category order, two entries at most for each. Where the fault lies in a sub-key, as with
    // .zzmru\OpenWithList or the InprocServer32 of AB01, the entry names the parent, since that is
    // the key the cleaner deletes.
    return {
        {key(kUninstall, L"GoneApp"), L""},
        {key(kUninstall32, L"GoneApp32"), L""},
        {kSharedDlls, s.Missing(L"gone\\shared.dll")},
        {kSharedDlls32, s.Missing(L"gone\\shared32.dll")},
        {key(kUserClasses, L".zzgone"), L""},
        {key(kMachineClasses, L".zzempty"), L""},
        {key(kFileExts, L".zzmru"), L""},
        {key(kFileExts, L".zzchoice"), L""},
        {kInstallerFolders, s.Missing(L"gonefolder\\")},
        {key(kComponents, L"SHARED0001"), L"PRODUCTA"},
        {key(kComponents, L"ALONE00002"), L""},
        {key(kMachineClsid, L"{00000000-0000-0000-0000-00000000AB01}"), L""},
    };
}

std::vector<PlantedProblem> PlantedDecoys(const ScanSandbox& s)
{
    const auto key = [](const wchar_t* root, const std::wstring& rest) { return std::wstring(root) + L"\\" + rest; };
    // Live paths are put together from the folder name here, because Present would create the
    // files again and cannot be called on a const sandbox.
    return {
        {key(kUninstall, L"LiveApp"), L""},
        {key(kUninstall, L"MsiApp"), L""},
        {key(kUninstall, L"NoString"), L""},
        {key(kUninstall, L"ExpandApp"), L""},
        {kSharedDlls, L"bare.dll"},
        {kSharedDlls, s.files.Path() + L"live\\shared.dll"},
        {kInstallerFolders, s.files.Path() + L"live\\"},
        {key(kMachineClasses, L".zztxt"), L""},
        {key(kUserClasses, L".zzico"), L""},
        {key(kMachineClasses, L".zzsub"), L""},
        {key(kMachineClasses, L".zztwo"), L""},
        {key(kMachineClasses, L".zzct"), L""},
        {key(kMachineClasses, L".zzpt"), L""},
        {key(kFileExts, L".zzok"), L""},
        {key(kFileExts, L".zzapp"), L""},
        {key(kComponents, L"SHARED0001"), L"PRODUCTB"},
        {key(kComponents, L"REGCOMP003"), L"PRODUCTD"},
        {key(kMachineClsid, L"{00000000-0000-0000-0000-00000000AB02}"), L""},
        {key(kMachineClsid, L"{00000000-0000-0000-0000-00000000AB03}"), L""},
        {key(kMachineClsid, L"{00000000-0000-0000-0000-00000000AB04}"), L""},
    };
}

} // namespace regscrub_test
