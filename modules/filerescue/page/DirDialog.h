#pragma once
// The folder picker of the restore: the shell's folder browser for file-system
// folders, with an edit box, an optional status line and a hook that may keep
// OK disabled for a folder.
//
//   CDirDialog dialog;
//   dialog.owner = window; dialog.prompt = L"Restore to";
//   if (dialog.DoBrowse()) target = dialog.selectedPath;
#include <windows.h>

#include <functional>
#include <string>

namespace filerescue
{
class CDirDialog
{
  public:
    CDirDialog();
    virtual ~CDirDialog() = default;

    // True with selectedPath when the user chose a file-system folder; false on cancel.
    [[nodiscard]] bool DoBrowse();
    // The browser's flags: file-system folders and their ancestors, an edit box,
    // the new dialog style, and the status line when statusText is set (93, else 89).
    [[nodiscard]] UINT BrowseFlags() const;
    // Asked at every selection ("" for a folder outside the file system); the answer enables OK.
    virtual bool OnSelectionChanged(const std::wstring& path, std::wstring& status);

    // The browser's callback: selects the initial folder and sets the title when
    // it opens, and answers every selection with the status line and OK.
    static int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM parameter, LPARAM data);

    std::wstring windowTitle;
    std::wstring selectedPath;
    std::wstring rootFolder;
    std::wstring initialSelection;
    std::wstring prompt;
    int imageIndex = 0;
    bool statusText = false;
    HWND owner = nullptr;
    // Where the callback's messages go: SendMessageW to the browser unless replaced.
    std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> send;
};
} // namespace filerescue
