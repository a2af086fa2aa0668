#pragma once
// Two small drawing-surface helpers the pages share: placing a child at a
// rectangle of its parent, and filling a rectangle with one colour.
#include "toolkit/controls/ZoCtrl.h"

// A child at a rectangle of its parent, never with a negative size; nothing before it exists.
void PlaceChild(CZoCtrl& control, const RECT& rect);
void FillWithColor(HDC dc, const RECT& rect, COLORREF color);
