#include "tray/frame/NewerVersion.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/system/FileVersionInfo.h"
#include "outside/crashhandler/include/CrashHandler.h"

bool InstalledVersionChanged(const std::wstring& mainProgram, const std::wstring& settingsFile)
{
    const CString current = GetFileProductVersion(mainProgram.c_str());
    // Without a version nothing can be compared; keeping an empty one would
    // announce a newer version at the next start.
    if (current.IsEmpty())
        return false;
    const KvString file(settingsFile.c_str());
    const KvString stored = ReadIniString(KvString(L"VERSION"), KvString(L"LastVersionNumber"), KvString(), file);
    if (stored == KvString(current.GetString()))
        return false;
    // Earlier versions kept the text with its blanks ("1. 0. 0. 0"): the same
    // version, kept anew in its dotted form.
    const bool sameVersion = NormalVersionText(stored.GetString()) == current;
    if (!WriteIniString(KvString(L"VERSION"), KvString(L"LastVersionNumber"), KvString(current.GetString()), file))
        CrashHandlerTraceW(TraceLevel::kError, L"Tray ### the installed version could not be kept in %s",
                           settingsFile.c_str());
    return !stored.IsEmpty() && !sameVersion;
}
