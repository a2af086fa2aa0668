/*
 * Takes icons out of files and either writes them as PNG or adds them to an image list. Icons come
 * from the file itself through IconAt or from the shell's system image list through ShellIcon, and
 * OwnIcon tries the first before the second. Both PNG functions end in WritePng, which leaves the
 * conversion to IconImage; they differ in that SaveIconAsPNG keeps an existing PNG and
 * ExtractIconToPng replaces it. Extracted icons are held in OwnedIcon, which destroys them after
 * use.
 */
#include "toolkit/images/IconFile.h"

#include "outside/crashhandler/include/CrashHandler.h"
#include "toolkit/images/IconImage.h"

#include <windows.h>

#include <commctrl.h>
#include <commoncontrols.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <memory>
#include <type_traits>

namespace
{
constexpr int kTraceFunction = 16;
constexpr int kLargeIconWidthLimit = 33;
// The image list interface of the shell's icon lists; the import libraries here do not carry its id.
constexpr IID kImageListId = {0x46eb5926, 0x582e, 0x4017, {0x9f, 0xdf, 0xe8, 0x99, 0x8d, 0xaa, 0x09, 0x50}};

// True for folders as well as files.
bool Exists(const std::wstring& path)
{
    return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

struct IconDeleter
{
    void operator()(HICON icon) const
    {
        if (icon != nullptr)
            DestroyIcon(icon);
    }
};
using OwnedIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;

OwnedIcon IconAt(const std::wstring& source, int index)
{
    HICON icon = nullptr;
    // At a system icon width of 32 the file's large icon is taken, from 33 on its small one.
    if (GetSystemMetrics(SM_CXICON) < kLargeIconWidthLimit)
        ExtractIconExW(source.c_str(), index, &icon, nullptr, 1);
    else
        ExtractIconExW(source.c_str(), index, nullptr, &icon, 1);
    return OwnedIcon(icon);
}

OwnedIcon ShellIcon(const std::wstring& source, int listSize = SHIL_LARGE)
{
    SHFILEINFOW info = {};
    // Yields only an index, which holds for the system image list of every size; listSize then
    // picks the list.
    if (SHGetFileInfoW(source.c_str(), 0, &info, sizeof(info), SHGFI_SYSICONINDEX) == 0)
        return nullptr;
    IImageList* list = nullptr;
    if (FAILED(SHGetImageList(listSize, kImageListId, reinterpret_cast<void**>(&list))) || list == nullptr)
        return nullptr;
    HICON icon = nullptr;
    // GetIcon creates a new icon that belongs to the caller, so it stays valid after the list is
    // released.
    list->GetIcon(info.iIcon, ILD_TRANSPARENT, &icon);
    list->Release();
    return OwnedIcon(icon);
}

// The program's own icon: the first in its file, as its maker drew it. The shell's
// icon list answers a generic program icon for many programs (always under Wine),
// so it is only the fallback for a file whose own icon cannot be read.
OwnedIcon OwnIcon(const std::wstring& source)
{
    OwnedIcon icon = IconAt(source, 0);
    return icon ? std::move(icon) : ShellIcon(source);
}

// The PNG written whole, through a temporary file of its own beside it.
bool WritePng(HICON icon, const std::wstring& png)
{
    // Lets callers pass on the result of a failed extraction unchecked.
    if (icon == nullptr)
        return false;
    IconImage image(icon);
    return image.SaveImageAsPng(png);
}
} // namespace

bool SaveIconAsPNG(const std::wstring& source, const std::wstring& png, int index)
{
    CrashHandlerTraceW(kTraceFunction, L"SU ### Function: %s", L"SaveIconAsPNG");
    CrashHandlerTraceW(kTraceFunction, L"SU ### Iconfile: %s", source.c_str());
    // An existing PNG counts as success before the source is even looked at, so a changed icon is
    // not picked up here.
    if (Exists(png))
    {
        CrashHandlerTraceW(kTraceFunction, L"SU ### Exists: %s", png.c_str());
        return true;
    }
    if (!Exists(source))
        return false;
    bool saved = false;
    try
    {
        // Index -1 without arrays only counts the icons; a file with none is not passed to the
        // shell either.
        if (ExtractIconExW(source.c_str(), -1, nullptr, nullptr, 0) > 0)
        {
            if (index != 0)
            {
                // There is no shell fallback for a chosen index. The temporary owner lives until
                // the statement ends, so the handle is valid throughout WritePng. A negative index
                // such as -5 means the icon with resource id 5.
                saved = WritePng(IconAt(source, index).get(), png);
            }
            else if (StrStrIW(source.c_str(), L".ICO") != nullptr &&
                     StrStrIW(source.c_str(), L".ICO") != source.c_str())
            {
                // Size 0 with LR_DEFAULTSIZE loads the icon at the system's icon size.
                OwnedIcon icon(static_cast<HICON>(
                    LoadImageW(nullptr, source.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE)));
                saved = WritePng(icon.get(), png);
            }
            else
            {
                saved = WritePng(OwnIcon(source).get(), png);
            }
        }
    }
    catch (...)
    {
        // An exception, such as failed memory allocation, becomes a plain false for the caller.
        saved = false;
    }
    if (saved)
        CrashHandlerTraceW(kTraceFunction, L"SU ### Created: %s", png.c_str());
    else
        CrashHandlerTraceW(kTraceFunction, L"SU ### No Icon found");
    return saved;
}

std::wstring ExtractIconToPng(const std::wstring& program, const std::wstring& png)
{
    if (!Exists(program))
        return {};
    if (Exists(png))
    {
        DeleteFileW(png.c_str());
        // Checks the outcome of the deletion, so an old PNG that could not be removed is never
        // reported as the new one.
        if (Exists(png))
            return {};
    }
    if (ExtractIconExW(program.c_str(), -1, nullptr, nullptr, 0) < 1)
        return {};
    return WritePng(OwnIcon(program).get(), png) ? png : std::wstring();
}

bool AddShellIconToImageList(const std::wstring& path, HIMAGELIST imageList, int systemListSize, HBITMAP fallback)
{
    if (imageList == nullptr)
        return false;
    if (Exists(path))
    {
        const OwnedIcon icon = ShellIcon(path, systemListSize);
        // The list keeps its own copy, so the icon can be destroyed on return.
        if (icon && ImageList_AddIcon(imageList, icon.get()) >= 0)
            return true;
    }
    // Also reached when path does not exist. Black pixels of the bitmap become transparent.
    return fallback != nullptr && ImageList_AddMasked(imageList, fallback, RGB(0, 0, 0)) >= 0;
}
