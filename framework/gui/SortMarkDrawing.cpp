/*
 * Places a sort mark beside a header's label and paints it from the atlas. SortMarkRect turns the
 * label's window place into drawing coordinates, and DrawSortMark paints there, or does nothing
 * when the rectangle is empty or the picture is not found.
 */
#include "framework/gui/SortMarkDrawing.h"

#include "foundation/paths/InstallConfig.h"
#include "toolkit/images/ZoImageCache.h"
#include "toolkit/styles/StyleLookup.h"

void KeepSortMarkRoom(CZoCtrl_Button& header)
{
    const RECT inset = header.GetContentInset();
    // Replaces the left inset instead of adding to it, so a repeated call does not widen the room.
    header.SetContentInset(kSortMarkRoom, inset.top, inset.right, inset.bottom);
}

RECT SortMarkRect(CZoCtrl_Button& header, SortMarkPlace place)
{
    CZoCtrl_Label* label = header.GetSafeHwnd() ? header.GetLabel(0) : nullptr;
    if (label == nullptr || !label->GetSafeHwnd())
        return RECT{};
    // The label's place on what the header draws on: its draw target, shifted as the header's
    // drawing is, else the window it lies in.
    CWnd* target = header.IsDrawnOnParent() ? header.GetDrawTarget() : nullptr;
    const HWND on =
        target != nullptr && target->GetSafeHwnd() ? target->GetSafeHwnd() : ::GetParent(header.GetSafeHwnd());
    RECT area{};
    ::GetWindowRect(label->GetSafeHwnd(), &area);
    // The label's rectangle is in screen coordinates up to here; its two corners are mapped
    // together.
    MapWindowPoints(nullptr, on, reinterpret_cast<POINT*>(&area), 2);
    if (target != nullptr && target->GetSafeHwnd())
    {
        const RECT offset = header.GetDrawOffset();
        OffsetRect(&area, offset.left, offset.top);
    }
    const int left =
        SortMarkLeft(area.left, area.right, label->GetTextWidth(-1, nullptr), label->GetTextFormat(), place);
    // A label 24 high puts the mark 7 below its top.
    const int top = area.top + (area.bottom - area.top - kSortMarkWidth) / 2;
    return RECT{left, top, left + kSortMarkWidth, top + kSortMarkWidth};
}

void DrawSortMark(HDC dc, CZoCtrl_Button& header, SortMark mark, SortMarkPlace place, float alpha)
{
    const RECT where = SortMarkRect(header, place);
    if (IsRectEmpty(&where))
        return;
    CZoImage* atlas = GetCachedImageFile(GetGrafixImagePath().GetPathString().GetString());
    if (atlas == nullptr)
        return;
    // The style key is looked up with SortMarkPart's rectangle as its default.
    if (CZoImage* part = GetCachedImagePart(atlas, GetStyleRect(SortMarkPartKey(mark), SortMarkPart(mark))))
        part->DrawAt(dc, where.left, where.top, alpha);
}
