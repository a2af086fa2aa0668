// VorEvurezTask.exe: Hivetidy's follow-up program. Its logon job (and Hivetidy
// itself, once after the restart) starts it with "/Name: "<job>""; it marks
// the boot after a registry compaction good. A program without a window that
// lives in the Windows folder, beside no library of ours.
#include "outside/vorevureztask/BootMark.h"

#include "platform/LazyFunction.h"

#include <windows.h>

namespace
{
constexpr UINT kFolderChars = MAX_PATH * 4;

using Wow64DisableFn = BOOL(WINAPI*)(PVOID*);
constinit LazyFunction<Wow64DisableFn> s_wow64Disable{L"kernel32.dll", "Wow64DisableWow64FsRedirection"};
} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // No library is picked up from the current folder.
    SetDllDirectoryW(L"");
    // One thread: with the redirection of a 32-bit process off, System32 is
    // the 64-bit folder Bootcompact starts from.
    PVOID redirection = nullptr;
    if (const auto disable = s_wow64Disable.Get())
        disable(&redirection);
    wchar_t folder[kFolderChars] = {};
    const UINT length = GetSystemDirectoryW(folder, kFolderChars);
    if (length == 0 || length >= kFolderChars)
        return static_cast<int>(vorevureztask::BootMark::kFailed);
    vorevureztask::BootMarkPlaces places;
    places.systemFolder = folder;
    return static_cast<int>(vorevureztask::MarkBootAfterCompaction(places));
}
