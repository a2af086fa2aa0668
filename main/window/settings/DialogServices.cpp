/*
 * Gives the dialogs their access to the registry settings, install.cfg, the autostart entry, the
 * shell and the profile library through one replaceable table of functions. GetDialogServices
 * answers with the table a ScopedDialogServices has put in g_current, or else with a default one
 * built on first use. The helpers ask for the table again on each call, so a replacement takes
 * effect at once, and an empty path in it falls back to the running installation's. Usage-data
 * consent combines install.cfg with a per-user store and is read back after a write to judge the
 * outcome.
 */
#include "main/window/settings/DialogServices.h"

#include "foundation/paths/HostFiles.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/KvPath.h"
#include "foundation/paths/Placeholders.h"
#include "foundation/registry/RegistrySettings.h"
#include "foundation/system/FileVersionInfo.h"
#include "foundation/system/TrustedLibrary.h"
#include "framework/loading/ModuleLoader.h"
#include "framework/services/Autostart.h"
#include "main/services/HostSettings.h"
#include "main/services/HostShell.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/App.h"
#include "platform/Handles.h"
#include "platform/Wnd.h"

namespace
{
constexpr char kProfileExport[] = "SetVidaRaridProfile";
constexpr wchar_t kProfileLibrary[] = L"modules\\VidaZuzevUdiruv\\VidaZuzevUdiruv.dll";
// One 32-bit integer; the result is not used.
using SetProfileFunction = int(__stdcall*)(int profile);

// Null while no scope lives; otherwise it points into a ScopedDialogServices object. There is no
// locking, so scopes belong on the thread that uses the services.
const DialogServices* g_current = nullptr;

KvString InstallCfgFile()
{
    const KvString& file = GetDialogServices().installCfg;
    return file.IsEmpty() ? GetInstallCfgPath().GetPathString() : file;
}

// The key the running program's trackers keep the user's choice under.
std::wstring UserConsentKey()
{
    return UsageConsent::TrackerKey(InstallCfgFile().GetString(), GetHostProductName().GetString());
}
} // namespace

DialogServices DefaultDialogServices()
{
    DialogServices services;
    services.readSetting = [](const wchar_t* name, bool defaultValue) {
        CRegistrySettings settings;
        return settings.ReadBool(name, defaultValue);
    };
    services.writeSetting = [](const wchar_t* name, bool value) {
        CRegistrySettings settings;
        return settings.WriteBool(name, value);
    };
    services.isAutostartRegistered = [](const wchar_t* name) { return IsAutostartRegistered(name); };
    services.registerAutostart = [](const wchar_t* name, const wchar_t* comment, const wchar_t* program) {
        RegisterAutostart(name, comment, program);
    };
    services.unregisterAutostart = [](const wchar_t* name) { return UnregisterAutostart(name); };
    services.openWithShell = [](const KvString& target) { OpenWithShell(target); };
    // The folder is looked up at call time, so a replaced programFolder also reaches this default
    // function.
    services.setVidaRaridProfile = [](int profile) { return CallVidaRaridProfile(DialogProgramFolder(), profile); };
    services.mainWindow = []() -> HWND {
        const CWnd* main = GetMainWindow();
        return main ? main->GetSafeHwnd() : nullptr;
    };
    services.readUserConsent = [] { return UsageConsent::Read(HKEY_CURRENT_USER, UserConsentKey()); };
    services.writeUserConsent = [](bool given) {
        return UsageConsent::Write(HKEY_CURRENT_USER, UserConsentKey(), given);
    };
    return services;
}

const DialogServices& GetDialogServices()
{
    if (g_current)
        return *g_current;
    // Built once, on the first call without a scope; the reference stays valid until the program
    // ends.
    static const DialogServices defaults = DefaultDialogServices();
    return defaults;
}

// Copies the services, so later changes to the caller's object do not show. The old pointer is
// saved before the body overwrites it.
ScopedDialogServices::ScopedDialogServices(const DialogServices& services) : m_previous(g_current), m_services(services)
{
    g_current = &m_services;
}

ScopedDialogServices::~ScopedDialogServices()
{
    // Scopes must end in reverse order of creation, or g_current would be left pointing at a
    // destroyed table.
    g_current = m_previous;
}

KvString ReadDialogInstallValue(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue)
{
    return ReadIniString(section, key, defaultValue, InstallCfgFile());
}

bool WriteDialogInstallValue(const wchar_t* section, const wchar_t* key, const wchar_t* value)
{
    return WriteIniString(section, key, value, InstallCfgFile());
}

bool DialogUsageConsent()
{
    // _wtoi gives 0 for text that is no number, so a missing or garbled value means no consent.
    // With "1" the per-user store decides: Withdrawn gives false, another choice true.
    return _wtoi(ReadDialogInstallValue(L"install", L"tracking", L"0").GetString()) == 1 &&
           GetDialogServices().readUserConsent() != UsageConsent::Choice::Withdrawn;
}

bool StoreDialogUsageConsent(bool given)
{
    if (DialogUsageConsent() == given)
        return true;
    const bool user = GetDialogServices().writeUserConsent(given);
    const wchar_t* value = given ? L"1" : L"0";
    // The empty default differs from both "0" and "1", so a missing key gets written too. A failed
    // write is only logged here.
    if (ReadDialogInstallValue(L"install", L"tracking", L"") != KvString(value) &&
        !WriteDialogInstallValue(L"install", L"tracking", value))
        CrashHandlerTraceW(TraceLevel::kInfo, L"DLG ### SETTINGS - install.cfg not writable, the choice %ls",
                           user ? L"kept for the user" : L"not stored");
    // With an unwritable file holding "1", a stored withdrawal still reads back as false and
    // succeeds; with "0" in it, giving consent fails.
    return DialogUsageConsent() == given;
}

KvString DialogProgramFolder()
{
    const KvString& folder = GetDialogServices().programFolder;
    return folder.IsEmpty() ? KvString(GetHostProgramFolder().GetString()) : folder;
}

KvString DialogGrafixImagePath()
{
    const KvString& path = GetDialogServices().grafixImagePath;
    return path.IsEmpty() ? GetGrafixImagePath().GetPathString() : path;
}

KvString DialogUserContentFolder()
{
    KvString folder = ReadDialogInstallValue(L"install", L"UserContentPath", L"");
    // Returned before the join below, which would otherwise turn an unset value into the program
    // folder itself.
    if (folder.IsEmpty())
        return folder;
    if (KvOSAL::KvPath(folder).HasNoDrive())
    {
        folder = DialogProgramFolder() + folder;
        KvOSAL::KvPath::CollapseDoubleBackslashes(folder);
    }
    return folder;
}

KvString TrayAutostartName()
{
    CString name(L"%pro1% (Vidararid.exe)");
    ExpandPlaceholders(name);
    return KvString(name.GetString());
}

bool CallVidaRaridProfile(const KvString& programFolder, int profile)
{
    KvString path = programFolder + L"\\" + kProfileLibrary;
    // The folder normally ends in a backslash already, so the join above doubles it.
    KvOSAL::KvPath::CollapseDoubleBackslashes(path);
    if (!IsModuleInstalled(path.GetString()))
        return false;
    // The library is the makers' own: only a trusted signature loads it.
    const UniqueLibrary library(LoadTrustedLibrary(KvOSAL::KvPath(path)));
    if (!library)
        return false;
    const auto setProfile =
        reinterpret_cast<SetProfileFunction>(reinterpret_cast<void*>(GetProcAddress(library.Get(), kProfileExport)));
    if (!setProfile)
        return false;
    (void)setProfile(profile);
    // True says that the export was called, not that it accepted the profile.
    return true;
}
