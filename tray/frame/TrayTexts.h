#pragma once
// The pure rules behind the tray menu's texts and the run command's program
// (whose name must be a plain file name: foundation/paths/HostFiles.h).
#include "foundation/paths/HostFiles.h"

#include <functional>
#include <string>

// Where the tray's texts come from: a key gives its text, empty when missing.
using TrayTextSource = std::function<std::wstring(const wchar_t* key)>;
// The texts of the section "Vidararid" of Texts.ini, placeholders expanded.
std::wstring TrayText(const wchar_t* key);

// pattern's first "%s" becomes the product, "%%" a single "%"; nothing else is read.
std::wstring FormatWithProduct(const std::wstring& pattern, const std::wstring& product);
// The run item: the pattern with the product, then every " & " becomes " && ",
// which a menu shows as one ampersand.
std::wstring RunItemText(const std::wstring& pattern, const std::wstring& product);
