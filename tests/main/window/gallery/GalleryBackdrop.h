#pragma once
// What the screenshot galleries show their screens on: a plain dark pop-up of
// 1000 x 700 at (140, 160), and a timer callback that ends the gallery.
#include <windows.h>

#include <functional>

// handle may answer a message first (true: handled, with *result set).
HWND MakeGalleryBackdrop(const wchar_t* className,
                         std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> handle = {});
void CALLBACK EndGallery(HWND, UINT, UINT_PTR, DWORD);
