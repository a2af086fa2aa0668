/*
 * Works out the full path of the main ini file from install.cfg. A configured MainIniPath wins if
 * its folder exists; otherwise the name is built from RegKey in the user content folder, or in the
 * temp folder when that one is unset or missing.
 */
#include "framework/services/MainIniPath.h"

#include "foundation/paths/FileExistence.h"
#include "foundation/paths/HostFiles.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/KvPath.h"
#include "foundation/paths/PathCanonical.h"

using KvOSAL::KvFolderId;
using KvOSAL::KvPath;

namespace
{
constexpr wchar_t kDefaultRegKey[] = L"Altivo";
constexpr wchar_t kIniExtension[] = L"ini";

// A folder text without a drive lies below the program folder.
KvString BelowProgramFolder(const KvString& folder)
{
    KvPath path(folder);
    if (folder.IsEmpty() || !path.HasNoDrive())
        return folder;
    // The join can bring two backslashes together, so they are collapsed before the directory part
    // is canonicalised.
    KvString joined = KvString(GetHostProgramFolder().GetString()) + folder;
    KvPath::CollapseDoubleBackslashes(joined);
    KvPath combined(joined);
    combined.SetDirectory(KvOSAL::CanonicalizeDirectoryText(combined.GetDirectory()));
    return combined.GetPathString();
}
} // namespace

KvString GetMainIniPath()
{
    const KvString configured = ReadInstallCfgString(L"install", L"MainIniPath", L"");
    if (!configured.IsEmpty())
    {
        const KvString path = BelowProgramFolder(configured);
        // Only the folder has to exist; the ini file itself may still be missing.
        if (KvOSAL::IsExistingFolder(KvPath(path).GetFolder()))
            return path;
    }

    KvString folder = BelowProgramFolder(ReadInstallCfgString(L"install", L"UserContentPath", L""));
    if (folder.IsEmpty() || !KvOSAL::IsExistingFolder(folder))
        folder = KvPath(KvFolderId::Temp).GetPathString();
    // With the folder "C:\Data\" and no RegKey this gives "C:\Data\\Altivo.ini", which the next
    // step turns into "C:\Data\Altivo.ini".
    KvString text = folder + L"\\" + ReadInstallCfgString(L"install", L"RegKey", kDefaultRegKey) + L"." + kIniExtension;
    KvPath::CollapseDoubleBackslashes(text);
    return text;
}
