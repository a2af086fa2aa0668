/*
 * Finds the program's help and shows it, preferring a local compiled help file to the web.
 * FindHelpFile supplies the file and HelpWebAddress the address; ShowProgramHelp falls back to the
 * address when there is no file or the viewer does not open it. Without an address nothing is
 * shown.
 */
#include "main/services/HelpFile.h"

#include "main/services/HostShell.h"

#include "foundation/paths/FileExistence.h"
#include "foundation/paths/HostFiles.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/KvPath.h"
#include "foundation/paths/LocalizedTexts.h"
#include "platform/LazyFunction.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <htmlhelp.h>

using KvOSAL::KvPath;

namespace
{
constexpr wchar_t kHelpExtension[] = L"chm";

// Works on the caller's path, so the path that is returned afterwards is the localised one tested
// here.
bool LocalisedExisting(KvPath& path)
{
    (void)LocalizeFilePath(path);
    return KvOSAL::IsExistingFile(path.GetPathString());
}

using HtmlHelpFunction = HWND(WINAPI*)(HWND, const wchar_t*, UINT, DWORD_PTR);

// Bound by name at run time; ShowProgramHelp treats a null function like a viewer that failed.
constinit LazyFunction<HtmlHelpFunction> s_htmlHelp{L"hhctrl.ocx", "HtmlHelpW"};
} // namespace

KvString FindHelpFile()
{
    KvPath path(GetHostProgramPath().GetString());
    path.SetExtension(kHelpExtension);
    if (LocalisedExisting(path))
        return path.GetPathString();

    // An empty key would leave just ".chm" as the file name, so the search ends instead.
    const KvString regKey = ReadInstallCfgString(L"install", L"RegKey", L"");
    if (regKey.IsEmpty())
        return KvString();
    // Starts again from the program's path, because the first one has already been through
    // localisation.
    KvPath named(GetHostProgramPath().GetString());
    named.SetFileName(regKey + L"." + kHelpExtension);
    return LocalisedExisting(named) ? named.GetPathString() : KvString();
}

KvString HelpWebAddress()
{
    const KvString button = ReadInstallCfgString(L"WEB", L"helpBtnURL", L"");
    return button.IsEmpty() ? ReadInstallCfgString(L"WEB", L"helpURL", L"") : button;
}

void ShowProgramHelp(HWND owner)
{
    // Opened where it is installed: a copy in a shared temporary folder could
    // be replaced by anyone between the copy and the opening.
    const KvString file = FindHelpFile();
    if (!file.IsEmpty())
    {
        const auto htmlHelp = s_htmlHelp.Get();
        if (htmlHelp && htmlHelp(owner, file.GetString(), HH_DISPLAY_TOC, 0))
            return;
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### Help viewer did not open %s", file.GetString());
    }
    const KvString address = HelpWebAddress();
    if (!address.IsEmpty())
        OpenWithShell(address);
}
