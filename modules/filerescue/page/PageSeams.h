#pragma once
// What the undelete page asks of the machine and the user around a restore, in
// one place, so that tests answer for the person and the volumes.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

namespace filerescue
{
struct PageSeams
{
    // The folder the user chose, empty when they cancelled: the shell's folder browser.
    std::function<std::wstring(HWND owner, const std::wstring& title)> chooseFolder;
    // An error box owned by the page.
    std::function<void(HWND owner, const std::wstring& text, const std::wstring& caption)> showError;
    // A path's volume identity: VolumeIdentityOf.
    std::function<std::wstring(const std::wstring& path)> volumeIdentity;
    // The bytes free to this user in the folder's own volume (0 when unknown): GetDiskFreeSpaceExW.
    std::function<uint64_t(const std::wstring& folder)> freeBytes;
    // The dialog's Open button: the shell's "open".
    std::function<void(const std::wstring& folder)> openFolder;

    // Every function not set gets the machine's own.
    [[nodiscard]] PageSeams WithDefaults() const;
};
} // namespace filerescue
