/*
 * Shows an image from the image cache, whole or in part, and places it in the control according to
 * m_drawMode. SetImage picks the image and asks for a repaint, and PaintContent later draws it
 * stretched, fitted, centred, right-aligned or at the top left, with the two free functions
 * working out the fitted and centred places. In kModeFollowImage the control takes the image's
 * size instead, both when an image is set and when the window is resized.
 */
#include "toolkit/controls/ZoCtrlImage.h"

#include "foundation/paths/InstallConfig.h"
#include "toolkit/images/ZoImageCache.h"

#include <cmath>

// Scales up as well as down, keeping the proportions. A 200 by 100 image in (0, 0, 400, 100) first
// gets the full width, 400 by 200; that is too high, so it is halved to 200 by 100 and centred,
// giving (100, 0, 300, 100). W and H must be above zero, as they are divided by.
RECT FitImageRect(int W, int H, const RECT& rect)
{
    const double w = rect.right - rect.left;
    const double h = rect.bottom - rect.top;
    double fw = 0;
    double fh = 0;
    if (W < H)
    {
        fw = std::ceil(static_cast<double>(W) / H * h);
        fh = h;
        if (w < fw)
        {
            fh = std::ceil(w / fw * h);
            fw = w;
        }
    }
    else
    {
        fh = std::ceil(static_cast<double>(H) / W * w);
        fw = w;
        if (h < fh)
        {
            fw = std::ceil(h / fh * w);
            fh = h;
        }
    }
    const int left = rect.left + static_cast<int>(std::ceil((w - fw) * 0.5));
    const int top = rect.top + static_cast<int>(std::ceil((h - fh) * 0.5));
    return RECT{left, top, left + static_cast<int>(fw), top + static_cast<int>(fh)};
}

POINT CentreImagePoint(int W, int H, const RECT& rect)
{
    const int w = rect.right - rect.left;
    const int h = rect.bottom - rect.top;
    // Each axis is handled alone. An image 40 wide in a rectangle from 10 to 110 starts at 10 + 30
    // = 40; one as wide as the rectangle or wider starts at its left edge, not centred.
    return POINT{W < w ? rect.left + static_cast<int>(std::ceil((w - W) * 0.5)) : rect.left,
                 H < h ? rect.top + static_cast<int>(std::ceil((h - H) * 0.5)) : rect.top};
}

CZoCtrl_Image::CZoCtrl_Image()
{
    RegisterWindowClass(kClassName, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
}

bool CZoCtrl_Image::Create(const CString& text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CZoCtrl::Create(kClassName, text.GetString(), style, rect, parent, id);
}

bool CZoCtrl_Image::SetImage(const CString& path, const RECT& part)
{
    CZoImage* image = GetCachedImageFile(path);
    // An empty part means the whole image.
    if (image && !IsRectEmpty(&part))
        image = GetCachedImagePart(image, part);
    // A failed load leaves null here, which the size getters, ResizeToImage and PaintContent check
    // for.
    m_image = image;
    if (m_image)
    {
        if (m_drawMode == kModeFollowImage)
            ResizeToImage();
        Redraw(false);
        m_partRect = part;
    }
    return m_image && !m_image->IsEmpty();
}

void CZoCtrl_Image::SetNineSliceInsets(int left, int top, int right, int bottom)
{
    m_nineSliceInsets = RECT{left, top, right, bottom};
}

int CZoCtrl_Image::GetImageWidth()
{
    return m_image ? m_image->GetWidth() : 0;
}

int CZoCtrl_Image::GetImageHeight()
{
    return m_image ? m_image->GetHeight() : 0;
}

void CZoCtrl_Image::ResizeToImage()
{
    if (m_image && !m_image->IsEmpty() && m_hWnd)
        SetWindowPos(nullptr, 0, 0, m_image->GetWidth(), m_image->GetHeight(), SWP_NOMOVE);
}

void CZoCtrl_Image::OnSize(UINT type, int cx, int cy)
{
    // Image controls skip the base size handling; only a mode-5 control keeps its image's size.
    if (m_drawMode == kModeFollowImage)
        ResizeToImage();
}

void CZoCtrl_Image::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    if (!IsVisible() || !m_image || m_image->IsEmpty())
        return;
    const int W = m_image->GetWidth();
    const int H = m_image->GetHeight();
    const int w = rect.right - rect.left;
    const int h = rect.bottom - rect.top;
    switch (m_drawMode)
    {
    case kModeStretch:
        // Insets matter in this mode only; four zeros mean plain stretching. DrawNineSlice is
        // given the right and bottom edges, whereas DrawScaled is given width and height.
        if (m_nineSliceInsets.left == 0 && m_nineSliceInsets.top == 0 && m_nineSliceInsets.right == 0 &&
            m_nineSliceInsets.bottom == 0)
            m_image->DrawScaled(dc, rect.left, rect.top, w, h, 0, 0, W, H, alpha);
        else
            m_image->DrawNineSlice(dc, rect.left, rect.top, rect.right, rect.bottom, m_nineSliceInsets.left,
                                   m_nineSliceInsets.top, m_nineSliceInsets.right, m_nineSliceInsets.bottom, alpha);
        break;
    case kModeFit: {
        const RECT fit = FitImageRect(W, H, rect);
        m_image->DrawScaled(dc, fit.left, fit.top, fit.right - fit.left, fit.bottom - fit.top, 0, 0, W, H, alpha);
        break;
    }
    case kModeCentre: {
        const POINT at = CentreImagePoint(W, H, rect);
        m_image->DrawAt(dc, at.x, at.y, alpha);
        break;
    }
    case kModeRight:
        m_image->DrawAt(dc, rect.right - W, rect.top, alpha);
        break;
    // Covers kModeFollowImage and unknown modes: unscaled at the top left.
    default:
        m_image->DrawAt(dc, rect.left, rect.top, alpha);
        break;
    }
}

void CZoCtrl_Image::StyleSetImagePart(const RECT& part, int drawMode, const RECT& insets)
{
    // Mode and insets go first, because SetImage reads m_drawMode to decide on resizing and then
    // asks for the repaint.
    SetDrawMode(drawMode);
    SetNineSliceInsets(insets.left, insets.top, insets.right, insets.bottom);
    SetImage(CString(GetGrafixImagePath().GetPath()), part);
}
