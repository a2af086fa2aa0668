/*
 * Collects the scroll-bar rectangles of the atlas from the styles, passing a built-in rectangle
 * along with each style name, and puts them on a scroll bar. The four settings are independent:
 * their results are dropped, so one that fails does not stop the next.
 */
#include "toolkit/controls/ListScrollImages.h"

#include "foundation/paths/InstallConfig.h"
#include "toolkit/styles/StyleLookup.h"

ZoScrollBarImages ListScrollImages()
{
    ZoScrollBarImages images;
    images.file = GetGrafixImagePath().GetPathString().GetString();
    images.background = GetStyleRect(L"RECT_LISTCTRL_SCROLLBAR_BACKGROUND", RECT{529, 162, 545, 177});
    // Four edge widths, not an area: read as a rectangle, 2, 2, 2, 2 would be empty.
    images.thumbInsets = GetStyleRect(L"RECT_LISTCTRL_SCROLLBAR_BOX_BORDER", RECT{2, 2, 2, 2});
    images.thumb = GetStyleRect(L"RECT_LISTCTRL_SCROLLBAR_BOX", RECT{515, 162, 527, 174});
    images.upStrip = GetStyleRect(L"RECT_LISTCTRL_SCROLLBAR_BTN_UP", RECT{479, 162, 495, 250});
    images.downStrip = GetStyleRect(L"RECT_LISTCTRL_SCROLLBAR_BTN_DOWN", RECT{497, 162, 513, 250});
    return images;
}

void ApplyScrollBarImages(CZoCtrl_ScrollBar& bar, const ZoScrollBarImages& images)
{
    if (!bar.GetSafeHwnd() || IsRectEmpty(&images.background))
        return;
    (void)bar.SetBackgroundImage(images.file, RECT{}, images.background, 0);
    (void)bar.SetThumbImage(images.file, images.thumbInsets, images.thumb);
    (void)bar.SetUpButtonImages(images.file, images.upStrip, images.overlap);
    (void)bar.SetDownButtonImages(images.file, images.downStrip, images.overlap);
}
