/*
 * Runs the register or unregister hooks of the tray's modules and then adds or removes its
 * autostart entry. The autostart calls come in as a TrayAutostart, so a caller passes
 * SystemTrayAutostart or a pair of its own, and an empty function skips that step. Both directions
 * take the entry's name from TrayAutostartName, which lets the removal look for the name that was
 * added.
 */
#include "tray/app/TrayRegistration.h"

#include "foundation/paths/Placeholders.h"
#include "framework/loading/ModuleIterator.h"
#include "framework/services/Autostart.h"
#include "outside/crashhandler/include/CrashHandler.h"

namespace
{
constexpr wchar_t kVirevuRozi[] = L"VirevuRoziModule";
constexpr wchar_t kVidaRarid[] = L"VidaZuzevUdiruv";

CModuleIterator ModulesOf(const std::wstring& folder)
{
    return CModuleIterator(KvOSAL::KvPath(KvString((folder + L"modules\\").c_str())));
}
} // namespace

TrayAutostart SystemTrayAutostart()
{
    TrayAutostart autostart;
    autostart.add = [](const wchar_t* name, const wchar_t* comment) { RegisterAutostart(name, comment, nullptr); };
    autostart.remove = [](const wchar_t* name) { return UnregisterAutostart(name); };
    return autostart;
}

std::wstring TrayAutostartName()
{
    CString name(L"%pro1% (Vidararid.exe)");
    // Expands in place, so the entry's name depends on what the placeholder stands for at that
    // moment.
    ExpandPlaceholders(name);
    return name.GetString();
}

void RegisterTray(const std::wstring& folder, const TrayAutostart& autostart)
{
    CModuleIterator modules = ModulesOf(folder);
    if (!modules.RunRegisterHook(KvString(kVirevuRozi)))
        CrashHandlerTraceW(TraceLevel::kInfo, L"Tray ### no register hook of %s", kVirevuRozi);
    if (!modules.RunRegisterHook(KvString(kVidaRarid)))
        CrashHandlerTraceW(TraceLevel::kInfo, L"Tray ### no register hook of %s", kVidaRarid);
    const std::wstring name = TrayAutostartName();
    if (autostart.add)
        autostart.add(name.c_str(), name.c_str());
}

void UnregisterTray(const std::wstring& folder, const TrayAutostart& autostart)
{
    CModuleIterator modules = ModulesOf(folder);
    if (!modules.RunUnregisterHook(KvString(kVirevuRozi)))
        CrashHandlerTraceW(TraceLevel::kInfo, L"Tray ### no unregister hook of %s", kVirevuRozi);
    const std::wstring name = TrayAutostartName();
    // Calling an empty std::function would throw, so it is tested first; a false from the removal
    // is only traced.
    if (autostart.remove && !autostart.remove(name.c_str()))
        CrashHandlerTraceW(TraceLevel::kInfo, L"Tray ### no autostart entry \"%s\" removed", name.c_str());
}
