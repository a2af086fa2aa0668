#pragma once
// The paint of a window whose toolkit controls are drawn on it (a dialog):
// inside WM_PAINT, the whole client area goes through a memory bitmap filled
// with one colour, so the controls never flicker over an erased background.
//
//   void CMyDlg::OnPaint() { PaintBuffered(m_hWnd, background, [&](HDC dc) { m_label.DrawTo(dc, 1.0f); }); }
#include <windows.h>

#include <functional>

void PaintBuffered(HWND window, COLORREF background, const std::function<void(HDC dc)>& draw);
