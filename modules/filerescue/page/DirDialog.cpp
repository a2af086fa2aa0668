/*
 * Shows the shell's folder browser modally and returns the chosen path. DoBrowse passes the dialog
 * object to the shell as the callback parameter, and BrowseCallback turns it back to apply the
 * initial selection and title and to put each selection to OnSelectionChanged. Callers set the
 * public fields before DoBrowse and read selectedPath only when it returns true.
 */
#include "modules/filerescue/page/DirDialog.h"

#include <shlobj.h>

#include <memory>
#include <vector>

namespace filerescue
{
namespace
{
constexpr DWORD kPathChars = MAX_PATH;

// The shell allocates item lists with the COM task allocator, so delete would be the wrong way to
// free them.
struct ItemListFree
{
    void operator()(ITEMIDLIST* list) const { CoTaskMemFree(list); }
};
using UniqueItemList = std::unique_ptr<ITEMIDLIST, ItemListFree>;

// A null list and an item without a file-system path, such as a virtual folder, both give an empty
// string.
std::wstring PathOf(const ITEMIDLIST* list)
{
    wchar_t path[kPathChars + 1] = {};
    return list && SHGetPathFromIDListW(list, path) ? std::wstring(path) : std::wstring();
}
} // namespace

CDirDialog::CDirDialog()
    : send([](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
          return SendMessageW(window, message, wParam, lParam);
      })
{
}

UINT CDirDialog::BrowseFlags() const
{
    return BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE |
           (statusText ? BIF_STATUSTEXT : 0u);
}

// The default accepts every selection, even an empty path; DoBrowse still returns false if the
// item finally chosen has no path.
bool CDirDialog::OnSelectionChanged(const std::wstring&, std::wstring& status)
{
    status.clear();
    return true;
}

bool CDirDialog::DoBrowse()
{
    // The caller's own COM set-up stays as it is; only a thread without one gets one for the dialog.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE, for a thread already set up the same way, also counts as success and needs its own
    // CoUninitialize. A thread in another apartment mode gets a failure code and must not be
    // uninitialized here.
    const bool ownsCom = SUCCEEDED(com);
    // Stays null when rootFolder is empty or cannot be parsed, and the browser then starts from
    // the desktop.
    UniqueItemList root;
    if (!rootFolder.empty())
    {
        ITEMIDLIST* parsed = nullptr;
        if (SUCCEEDED(SHParseDisplayName(rootFolder.c_str(), nullptr, &parsed, 0, nullptr)))
            root.reset(parsed);
    }
    std::vector<wchar_t> display(kPathChars + 1, L'\0');
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.pidlRoot = root.get();
    info.pszDisplayName = display.data();
    info.lpszTitle = prompt.c_str();
    info.ulFlags = BrowseFlags();
    info.lpfn = &CDirDialog::BrowseCallback;
    info.lParam = reinterpret_cast<LPARAM>(this);
    const UniqueItemList chosen(SHBrowseForFolderW(&info));
    bool chose = false;
    // On cancel selectedPath and imageIndex keep their earlier values, so the return value is what
    // tells a new choice from an old one.
    if (chosen)
    {
        imageIndex = info.iImage;
        selectedPath = PathOf(chosen.get());
        chose = !selectedPath.empty();
    }
    if (ownsCom)
        CoUninitialize();
    return chose;
}

int CALLBACK CDirDialog::BrowseCallback(HWND window, UINT message, LPARAM parameter, LPARAM data)
{
    auto* dialog = reinterpret_cast<CDirDialog*>(data);
    if (!dialog)
        return 0;
    if (message == BFFM_INITIALIZED)
    {
        // TRUE tells the browser that the last argument is a path string, not an item list.
        if (!dialog->initialSelection.empty())
            dialog->send(window, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(dialog->initialSelection.c_str()));
        if (!dialog->windowTitle.empty())
            dialog->send(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(dialog->windowTitle.c_str()));
    }
    else if (message == BFFM_SELCHANGED)
    {
        std::wstring status;
        const bool ok = dialog->OnSelectionChanged(PathOf(reinterpret_cast<const ITEMIDLIST*>(parameter)), status);
        if (dialog->statusText)
            dialog->send(window, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(status.c_str()));
        // The browser reads the enable flag from the last argument; the one before it is unused.
        dialog->send(window, BFFM_ENABLEOK, 0, ok ? TRUE : FALSE);
    }
    return 0;
}
} // namespace filerescue
