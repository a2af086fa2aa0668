#pragma once
// The outside style library ZoStyler: colours, sizes, atlas rectangles and
// whole control styles by key. Every lookup carries the caller's default,
// which the library answers for a key it does not know.
//
//   IZoStyler* styler = GetStylerInstance();   // null allowed
//   styler->GetStyleColor(L"MESSAGEBOX_BG", 0xBD7D00);
//   DestroyStylerInstance();                    // one per GetStylerInstance, before the library is
//                                               // freed; the last one frees the process's instance
#include "outside/styler/include/StyleTarget.h"

#include <windows.h>

// Slot order is fixed: the toolkit calls slots 0 to 5 in this order.
class IZoStyler
{
  public:
    virtual bool ApplyStyle(IZoStyleTarget* control, const wchar_t* key) = 0;
    // A 32-bit argument and a key, as ApplyStyle takes them; what it does is the library's.
    virtual bool StyleCall(int argument, const wchar_t* key) = 0;
    virtual COLORREF GetStyleColor(const wchar_t* key, COLORREF defaultColor) = 0;
    virtual void GetStyleRect(RECT* result, const wchar_t* key, const RECT* defaultRect) = 0;
    virtual int GetStyleInt(const wchar_t* key, int defaultValue) = 0;
    // A 32-bit value for a key, with the caller's default; what it means is the library's.
    virtual int StyleValue(const wchar_t* key, int defaultValue) = 0;

  protected:
    ~IZoStyler() = default;
};

namespace ZoStyler
{
constexpr wchar_t kLibraryName[] = L"ZoStyler.dll";
constexpr char kGetInstanceName[] = "GetStylerInstance";
constexpr char kDestroyInstanceName[] = "DestroyStylerInstance";
// The style file, in the grafix folder beside the library.
constexpr wchar_t kStyleFileName[] = L"styles.ini";
using GetInstance = IZoStyler*(__stdcall*)();
using DestroyInstance = void(__stdcall*)();
} // namespace ZoStyler
