#pragma once
// The clipboard, the shell's description of an item, and the logon session.
#include <shlobj.h>
#include <windows.h>

#include <cstdint>

// Puts the text on the clipboard as Unicode text; nothing when the clipboard cannot be opened.
void CopyTextToClipboard(const wchar_t* text);
// The shell's description id of the item with that parsing name (a path, a
// "::{CLSID}" text); the first failing HRESULT, else S_OK.
HRESULT GetShellDescriptionId(const wchar_t* parsingName, SHDESCRIPTIONID* description);
// The authentication id of this process's token, low part first; 0 when it cannot be read.
[[nodiscard]] uint64_t GetLogonSessionId();
