#pragma once
// The scroll-bar parts of the atlas that the lists of the pages and rows share,
// and their setting on a bare scroll bar (a page that keeps its own).
#include "toolkit/controls/ZoList.h"
#include "toolkit/controls/ZoScrollBar.h"

ZoScrollBarImages ListScrollImages();
// The four images of a list's scroll bar; nothing for images without a background part.
void ApplyScrollBarImages(CZoCtrl_ScrollBar& bar, const ZoScrollBarImages& images);
