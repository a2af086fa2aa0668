#pragma once
// The binding of the outside style library ZoStyler.dll and the five lookups
// every page and control uses. Each lookup carries the default coded at the
// call site; without the library the toolkit runs on those defaults.
//
//   LoadStyler();                                   // through InitSharedLibrary
//   const COLORREF bg = GetStyleColor(L"MESSAGEBOX_BG", 0xBD7D00);
//   const RECT part = GetStyleRect(L"HEAD_LOADING", {263, 120, 671, 151});
//   UnloadStyler();                                 // through ShutdownSharedLibrary
//
// The library is loaded only from the program folder and only when the
// trusted loader accepts its signature. A failed first load still counts a
// user; the load is tried again only after every user has unloaded.
#include "outside/styler/include/StyleTarget.h"
#include "platform/PlatformString.h"

#include <windows.h>

// True when both the library and its styler object are there.
bool LoadStyler();
// Drops one user; the last one destroys the styler and frees the library (then true).
bool UnloadStyler();
[[nodiscard]] bool IsStylerBound();

COLORREF GetStyleColor(const CString& key, COLORREF defaultColor);
int GetStyleInt(const CString& key, int defaultValue);
RECT GetStyleRect(const CString& key, const RECT& defaultRect);
// False without library, else the library's answer.
bool ApplyStyle(IZoStyleTarget* control, const CString& key);

// The library's two further calls: false and the default without it, else its answer.
bool StylerCall1(int argument, const CString& key);
int StylerCall5(const CString& key, int defaultValue);
