/*
 * Saves a program's icon as a PNG named after a cluster id, and returns its path or an empty
 * string. The id is checked before it becomes part of a path, then the folder is made, and only
 * then are the folder and the PNG tested for links. That order lets the tests see what is really
 * in place just before the write.
 */
#include "modules/netboost/engine/ClusterIcon.h"

#include "modules/netboost/engine/SettingFiles.h"

#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/DataFolderDoor.h"
#include "toolkit/images/IconFile.h"

#include <windows.h>

#include <string>

namespace netboost
{
namespace
{
constexpr int kTraceIcon = 14;

bool IsLink(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A file link need not show as a reparse point (Wine shows one as a plain
// file): an existing PNG must finally open as itself, in the folder's own place.
bool LeadsElsewhere(const std::wstring& directory, const std::wstring& name)
{
    const std::wstring png = directory + name;
    // With no PNG there yet, nothing can lead elsewhere.
    if (GetFileAttributesW(png.c_str()) == INVALID_FILE_ATTRIBUTES)
        return false;
    std::wstring folder = FinalPath(directory);
    // A folder whose final path cannot be found is treated as leading elsewhere, so the icon is
    // refused.
    if (folder.empty())
        return true;
    if (folder.back() != L'\\')
        folder += L'\\';
    // Compared in lower case, so a difference in letter case alone is not taken for a link.
    return LowerText(FinalPath(png)) != LowerText(folder + name);
}
} // namespace

bool IsIconFileId(const KvString& id)
{
    const std::wstring text = id.GetString();
    if (text.empty())
        return false;
    // Dots, colons and slashes all fail here, so an id such as "..\x" cannot leave the folder or
    // name another one.
    for (const wchar_t c : text)
        if (!((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'_' ||
              c == L'-'))
            return false;
    return true;
}

KvString WriteClusterIcon(const KvString& folder, const KvString& id, const KvString& program)
{
    if (!IsIconFileId(id))
    {
        CrashHandlerTraceW(kTraceIcon, L"InternetTuning # CSettingCluster::BuildIconPathFromXml ## no icon for id: %ls",
                           id.GetString());
        return {};
    }
    const std::wstring directory = folder.GetString();
    if (directory.empty() || program.IsEmpty())
        return {};
    (void)MakeOneFolder(directory.c_str());
    const std::wstring name = std::wstring(id.GetString()) + L".png";
    const std::wstring png = directory + name;
    if (IsLink(directory.substr(0, directory.size() - 1)) || IsLink(png) || LeadsElsewhere(directory, name))
    {
        CrashHandlerTraceW(kTraceIcon, L"InternetTuning # CSettingCluster::BuildIconPathFromXml ## link refused: %ls",
                           png.c_str());
        return {};
    }
    return SaveIconAsPNG(program.GetString(), png, 0) ? KvString(png.c_str()) : KvString();
}
} // namespace netboost
