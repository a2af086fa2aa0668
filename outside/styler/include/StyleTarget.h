#pragma once
// What the outside style library may change on a control. The library gets a
// control as this interface and changes it only through these operations,
// which run in the control's own module: fonts, images and the image cache
// are per module, so a change made by code linked into the library would land
// in the library's own copies.
#include <windows.h>

class IZoStyleTarget
{
  public:
    virtual void StyleSetFontFace(const wchar_t* face) = 0;
    virtual void StyleSetFontSize(int pixels) = 0;
    virtual void StyleSetFontStyle(bool bold, bool italic, bool underline) = 0;
    virtual void StyleSetTextColor(COLORREF color) = 0;
    // transparent: the background comes from the parent's pixels, color is kept for later.
    virtual void StyleSetBackground(COLORREF color, bool transparent) = 0;
    virtual void StyleSetTextFormat(UINT flags) = 0;
    virtual void StyleSetMargins(int left, int top, int right, int bottom) = 0;
    // An atlas part with its draw mode and nine-slice insets; controls without a picture ignore it.
    virtual void StyleSetImagePart(const RECT& part, int drawMode, const RECT& insets) = 0;
    // Colours for normal, hover, pressed and disabled; controls without states ignore them.
    virtual void StyleSetStateColors(const COLORREF* colors, int count) = 0;
    // Option words the control tests with HasStyleOption.
    virtual void StyleSetOptions(const wchar_t* words) = 0;

  protected:
    ~IZoStyleTarget() = default;
};
