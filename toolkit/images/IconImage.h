#pragma once
// A program's icon as a GDI+ bitmap, to be kept as a PNG file. A 32-bit icon
// keeps its own alpha channel: GDI+'s icon conversion would drop it and give
// the icon's soft edges a black rim.
//
//   IconImage image(icon);                      // the caller keeps the icon
//   image.SaveImageAsPng(L"...\\<key>.png");    // GetLastStatus() on failure
#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>

#include <memory>
#include <string>

class IconImage
{
  public:
    IconImage() = default;
    explicit IconImage(HICON icon) { LoadFromIcon(icon); }
    IconImage(const IconImage&) = delete;
    IconImage& operator=(const IconImage&) = delete;

    // True when a bitmap exists afterwards. Needs GDI+ started.
    bool LoadFromIcon(HICON icon);
    [[nodiscard]] bool SaveImageAsPng(const std::wstring& path);

    [[nodiscard]] Gdiplus::Bitmap* GetBitmap() const { return m_bitmap.get(); }
    [[nodiscard]] Gdiplus::Status GetLastStatus() const { return m_status; }

  private:
    std::unique_ptr<Gdiplus::Bitmap> m_bitmap;
    Gdiplus::Status m_status = Gdiplus::Ok;
};

// The index of the GDI+ encoder for the MIME type, with its CLSID; -1 when there is none.
int GetEncoderClsid(const wchar_t* mimeType, CLSID* clsid);
