#pragma once
// A control built on the window layer, compiled into the test DLL and into the
// test program alike, as the toolkit's controls are compiled into every module
// DLL and the program: each copy registers its window class in its own module.
#include "platform/Wnd.h"

class CLayerTestControl : public CWnd
{
  public:
    static constexpr wchar_t kClassName[] = L"CLayerTestControl";

    bool Create(HWND parent, UINT id);
    // Which copy made the object: the module whose code answers.
    virtual HMODULE MadeBy() const;
    int clicks = 0;

  protected:
    void OnLButtonUp(UINT flags, CPoint point) override;
};
