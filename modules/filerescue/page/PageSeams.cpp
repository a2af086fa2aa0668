/*
 * Holds the Windows-backed answers to what the page asks, which WithDefaults puts in wherever the
 * caller has set no function.
 */
#include "modules/filerescue/page/PageSeams.h"

#include "modules/filerescue/page/DirDialog.h"
#include "modules/filerescue/restore/RestoreFiles.h"

#include <shellapi.h>

namespace filerescue
{
namespace
{
std::wstring BrowseForFolder(HWND owner, const std::wstring& title)
{
    CDirDialog dialog;
    dialog.owner = owner;
    dialog.windowTitle = title;
    dialog.prompt = title;
    return dialog.DoBrowse() ? dialog.selectedPath : std::wstring();
}

void ShowErrorBox(HWND owner, const std::wstring& text, const std::wstring& caption)
{
    MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}

// The first count GetDiskFreeSpaceExW gives is what the calling user may use, quotas included. A
// failure gives 0, the same as a full volume.
uint64_t FreeBytesOf(const std::wstring& folder)
{
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr))
        return 0;
    return available.QuadPart;
}

void OpenInShell(const std::wstring& folder)
{
    ShellExecuteW(nullptr, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
} // namespace

// Fills a copy and leaves this object alone. Calling an empty std::function throws
// std::bad_function_call, so a field added later needs its own check here.
PageSeams PageSeams::WithDefaults() const
{
    PageSeams seams = *this;
    if (!seams.chooseFolder)
        seams.chooseFolder = BrowseForFolder;
    if (!seams.showError)
        seams.showError = ShowErrorBox;
    if (!seams.volumeIdentity)
        seams.volumeIdentity = VolumeIdentityOf;
    if (!seams.freeBytes)
        seams.freeBytes = FreeBytesOf;
    if (!seams.openFolder)
        seams.openFolder = OpenInShell;
    return seams;
}
} // namespace filerescue
