#pragma once
// A control that shows one cached image in one of six draw modes:
//   0 stretched (nine-slice with insets), 1 fitted keeping the aspect ratio and
//   centred, 2 natural size centred where smaller, 3 natural size at the top
//   left, 4 natural size right-aligned, 5 natural size with the control
//   following the image's size.
#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/images/ZoImage.h"

class CZoCtrl_Image : public CZoCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CZoCtrl_Image";
    static constexpr int kModeStretch = 0;
    static constexpr int kModeFit = 1;
    static constexpr int kModeCentre = 2;
    static constexpr int kModeTopLeft = 3;
    static constexpr int kModeRight = 4;
    static constexpr int kModeFollowImage = 5;

    CZoCtrl_Image();

    using CZoCtrl::Create;
    bool Create(const CString& text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    bool SetImage(const CString& path, const RECT& part);
    void SetDrawMode(int mode) { m_drawMode = mode; }
    [[nodiscard]] int GetDrawMode() const { return m_drawMode; }
    void SetNineSliceInsets(int left, int top, int right, int bottom);
    int GetImageWidth();
    int GetImageHeight();
    void ResizeToImage();
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void OnSize(UINT type, int cx, int cy) override;
    void StyleSetImagePart(const RECT& part, int drawMode, const RECT& insets) override;

  private:
    RECT m_nineSliceInsets{};
    RECT m_partRect{};
    int m_drawMode = kModeFollowImage;
    CZoImage* m_image = nullptr;
};

// Where mode 1 draws an image of imageWidth x imageHeight inside rect.
RECT FitImageRect(int imageWidth, int imageHeight, const RECT& rect);
// Where mode 2 puts an image's top-left corner inside rect.
POINT CentreImagePoint(int imageWidth, int imageHeight, const RECT& rect);
