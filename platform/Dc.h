#pragma once
// A device context as the window handlers receive it. CDC lends a DC it does
// not own (the one a message carries); CPaintDC and CClientDC take one from a
// window for a scope and give it back.
#include <windows.h>

class CDC
{
  public:
    CDC() = default;
    explicit CDC(HDC dc) : m_hDC(dc) {}
    virtual ~CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    [[nodiscard]] HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }

    HDC m_hDC = nullptr;
};

// BeginPaint and EndPaint for a WM_PAINT handler.
class CPaintDC : public CDC
{
  public:
    explicit CPaintDC(HWND window) : m_window(window) { m_hDC = BeginPaint(window, &m_ps); }
    ~CPaintDC() override { EndPaint(m_window, &m_ps); }

    PAINTSTRUCT m_ps{};

  private:
    HWND m_window;
};

// GetDC and ReleaseDC for drawing outside WM_PAINT.
class CClientDC : public CDC
{
  public:
    explicit CClientDC(HWND window) : m_window(window) { m_hDC = GetDC(window); }
    ~CClientDC() override
    {
        if (m_hDC)
            ReleaseDC(m_window, m_hDC);
    }

  private:
    HWND m_window;
};
