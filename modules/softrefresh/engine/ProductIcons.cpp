/*
 * Finds an icon for an installed product and stores it as a PNG named after the product key.
 * ResolveProductIcon tries the recorded icon path, then the Windows Installer cache, then the
 * program itself, and passes its choice to SaveIconAsPNG. That picks a way of loading the icon and
 * writes the picture. A PNG already in the store ends the work early, so each product is normally
 * extracted once.
 */
#include "modules/softrefresh/engine/ProductIcons.h"

#include "foundation/system/Environment.h"
#include "modules/softrefresh/engine/ScanText.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"
#include "toolkit/images/IconImage.h"

#include <windows.h>

#include <commctrl.h>
#include <commoncontrols.h>
#include <shellapi.h>

namespace softrefresh
{
namespace
{
constexpr int kTraceFunction = 16;
constexpr int kLargeIconWidthLimit = 33;
// The image list interface of the shell's icon lists; the import libraries here do not carry its id.
constexpr IID kImageListId = {0x46eb5926, 0x582e, 0x4017, {0x9f, 0xdf, 0xe8, 0x99, 0x8d, 0xaa, 0x09, 0x50}};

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

// A negative index selects an icon by resource identifier, as ExtractIconExW defines it. When
// nothing is extracted the result is null, which WritePng turns into a failure.
OwnedIcon IconAt(const std::wstring& source, int index)
{
    HICON icon = nullptr;
    if (GetSystemMetrics(SM_CXICON) < kLargeIconWidthLimit)
        ExtractIconExW(source.c_str(), index, &icon, nullptr, 1);
    else
        ExtractIconExW(source.c_str(), index, nullptr, &icon, 1);
    return OwnedIcon(icon);
}

OwnedIcon ShellIcon(const std::wstring& source)
{
    SHFILEINFOW info = {};
    if (SHGetFileInfoW(source.c_str(), 0, &info, sizeof(info), SHGFI_SYSICONINDEX) == 0)
        return nullptr;
    IImageList* list = nullptr;
    if (FAILED(SHGetImageList(SHIL_LARGE, kImageListId, reinterpret_cast<void**>(&list))) || list == nullptr)
        return nullptr;
    HICON icon = nullptr;
    // GetIcon creates a new icon that belongs to the caller, so it outlives the list released next
    // and is destroyed by OwnedIcon.
    list->GetIcon(info.iIcon, ILD_TRANSPARENT, &icon);
    list->Release();
    return OwnedIcon(icon);
}

// The PNG through a temporary file beside it, renamed over the name when whole.
bool WritePng(HICON icon, const std::wstring& png)
{
    if (icon == nullptr)
        return false;
    IconImage image(icon);
    // SaveIconAsPNG takes any file under the final name as finished, so a half-written one there
    // would never be replaced.
    const std::wstring temporary = png + L".tmp";
    if (!image.SaveImageAsPng(temporary))
    {
        DeleteFileW(temporary.c_str());
        return false;
    }
    if (!MoveFileExW(temporary.c_str(), png.c_str(), MOVEFILE_REPLACE_EXISTING))
    {
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}
} // namespace

// Returns true when the PNG exists afterwards, whether it was made now or earlier. An existing one
// wins even if the source has since changed or gone.
bool SaveIconAsPNG(const std::wstring& source, const std::wstring& png, int index)
{
    CrashHandlerTraceW(kTraceFunction, L"SU ### Function: %s", L"SaveIconAsPNG");
    CrashHandlerTraceW(kTraceFunction, L"SU ### Iconfile: %s", source.c_str());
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
        // Index -1 with no output arrays only asks for the number of icons. A file without any is
        // refused here, before the shell could supply a generic picture for it.
        if (ExtractIconExW(source.c_str(), -1, nullptr, nullptr, 0) > 0)
        {
            // A nonzero index needs that exact icon. For index 0, an .ico file is loaded directly
            // at the system's default icon size, and anything else gets the icon the shell shows
            // for it.
            if (index != 0)
            {
                saved = WritePng(IconAt(source, index).get(), png);
            }
            else if (Upper(source).find(L".ICO") != std::wstring::npos && Upper(source).find(L".ICO") >= 1)
            {
                OwnedIcon icon(static_cast<HICON>(
                    LoadImageW(nullptr, source.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE)));
                saved = WritePng(icon.get(), png);
            }
            else
            {
                saved = WritePng(ShellIcon(source).get(), png);
            }
        }
    }
    catch (...)
    {
        // An exception while loading or writing counts as no icon, so the caller can go on with
        // its other products.
        saved = false;
    }
    if (saved)
        CrashHandlerTraceW(kTraceFunction, L"SU ### Created: %s", png.c_str());
    else
        CrashHandlerTraceW(kTraceFunction, L"SU ### No Icon found");
    return saved;
}

// Returns the first braced part with its braces: "MsiExec.exe /X{12AB}" gives "{12AB}". Without a
// complete pair the result is empty.
std::wstring ProductCodeOf(const std::wstring& text)
{
    const size_t open = text.find(L'{');
    const size_t close = open == std::wstring::npos ? std::wstring::npos : text.find(L'}', open);
    return close == std::wstring::npos ? std::wstring() : text.substr(open, close - open + 1);
}

std::wstring ResolveProductIcon(const SoftwareProductRecord& record, const std::wstring& storeFolder)
{
    const std::wstring png = storeFolder + record.ProductKey + L".png";
    if (Exists(png))
        return png;
    // Checked after the stored PNG, so a picture already in the store is used even for a record
    // marked as having no icon.
    if (record.IconPath == kNoIcon)
        return kNoIcon;

    std::wstring source = TrimSet(Upper(TrimBlanks(record.IconPath)), L"\"");
    if (!source.empty())
    {
        ReplaceAll(source, L"\"", L"");
        const size_t comma = source.find_last_of(L',');
        if (comma != std::wstring::npos)
        {
            const int index = _wtoi(TrimBlanks(source.substr(comma + 1)).c_str());
            // "C:\A\TOOL.EXE",-5 is split into C:\A\TOOL.EXE and -5. On success the source becomes
            // the PNG itself, and the last call below then finds it existing and returns it. On
            // failure the empty source lets the later choices run.
            source = SaveIconAsPNG(source.substr(0, comma), png, index) ? png : std::wstring();
        }
    }
    const std::wstring uninstaller = Upper(record.UninstallerPath);
    if (source.empty() && uninstaller.find(L"MSIEXEC") != std::wstring::npos)
    {
        // Windows Installer keeps a product's icons in its own cache folder.
        const std::wstring code = ProductCodeOf(record.UninstCmd.empty() ? record.UninstallerPath : record.UninstCmd);
        const std::wstring cache = ExpandEnvironment(L"%WINDIR%") + L"\\Installer\\" + code;
        for (const wchar_t* pattern : {L"\\*.exe", L"\\*.ico"})
        {
            // With an empty code the pattern would search the Installer folder itself and could
            // pick up another product's file.
            if (code.empty())
                break;
            WIN32_FIND_DATAW found{};
            const UniqueFindHandle search(FindFirstFileW((cache + pattern).c_str(), &found));
            if (search)
            {
                source = cache + L"\\" + found.cFileName;
                break;
            }
        }
        if (source.empty())
            source = record.ExePath;
    }
    // The emptiness test must come first, because an empty string is found in every uninstaller
    // path. A source that is part of the uninstaller's path gives way to the program's own file
    // when ExeValue is above 10.
    if (source.empty() || !Exists(source) ||
        (uninstaller.find(Upper(source)) != std::wstring::npos && record.ExeValue > 10))
        source = record.ExePath;
    // Tested again because ExePath may just have replaced the source and may itself be empty or
    // gone.
    if (source.empty() || !Exists(source))
        return kNoIcon;
    return SaveIconAsPNG(source, png, 0) ? png : kNoIcon;
}
} // namespace softrefresh
