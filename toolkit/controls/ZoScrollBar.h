#pragma once
// The toolkit's vertical scroll bar, made of image parts: a stretched
// background, a nine-slice thumb and an up and a down arrow with four state
// images each (normal, hover, pressed, disabled, stacked). It keeps the range,
// minimum, position and page, hides itself while the page covers the range,
// and tells its host after every movement.
//
//   CZoCtrl_ScrollBar bar;
//   bar.Create(&host, L"", WS_CHILD, rect, &owner, 7);
//   bar.SetBackgroundImage(atlas, RECT{}, backgroundPart, 0);
//   bar.SetThumbImage(atlas, RECT{2, 2, 2, 2}, thumbPart);
//   bar.SetUpButtonImages(atlas, upStrip, 0);
//   bar.SetDownButtonImages(atlas, downStrip, 0);
//   bar.SetScrollInfo(ZoScrollInfo{1000, 0, 0, 50}, true);   // shows it
//
// The arrows are drawn and hit-tested by the bar itself; a click on one comes
// back to the bar as the WM_COMMAND of its id (kUpButtonId, kDownButtonId), as
// a child button's click would.
#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoScrollModel.h"
#include "toolkit/images/ZoImage.h"

#include <memory>

class CZoCtrl_ScrollBar;

class IZoCtrl_ScrollBarHost
{
  public:
    virtual ~IZoCtrl_ScrollBarHost() = default;
    // After the position moved, and on every release of the left button.
    virtual void OnScroll(CZoCtrl_ScrollBar* bar) = 0;
};

class CZoCtrl_ScrollBar : public CZoCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CZoCtrl_ScrollBar";
    static constexpr UINT kBackgroundId = 1;
    static constexpr UINT kUpButtonId = 1125;
    static constexpr UINT kDownButtonId = 1126;
    static constexpr UINT kThumbId = 1127;
    static constexpr int kArrowStates = 4;
    static constexpr int kWheelNotch = 120;

    CZoCtrl_ScrollBar();
    ~CZoCtrl_ScrollBar() override;

    // The base form stays hidden: a null host would pick it as a null class name.
    bool Create(IZoCtrl_ScrollBarHost* host, const CString& text, DWORD style, const RECT& rect, CWnd* parent, UINT id);

    void SetScrollInfo(const ZoScrollInfo& info, bool clamp);
    [[nodiscard]] ZoScrollInfo GetScrollInfo() const { return m_info; }
    void LineDown(int count);
    void LineUp(int count);
    void SetLineStep(int step) { m_lineStep = step; }
    [[nodiscard]] int GetLineStep() const { return m_lineStep; }
    [[nodiscard]] bool IsScrollable() const { return ZoScroll::IsScrollable(m_info, m_forceHidden); }
    void SetForceHidden(bool hidden) { m_forceHidden = hidden; }
    // A suppressed bar never counts as needed: its list neither shows it nor keeps room for it.
    void SetSuppressed(bool suppressed) { SetForceHidden(suppressed); }
    int GetBarWidth();
    bool SetBackgroundImage(const CString& path, const RECT& insets, const RECT& part, int endMargin);
    bool SetThumbImage(const CString& path, const RECT& insets, const RECT& part);
    bool SetUpButtonImages(const CString& path, const RECT& strip, int overlap);
    bool SetDownButtonImages(const CString& path, const RECT& strip, int overlap);

    [[nodiscard]] bool IsDragging() const { return m_dragging; }
    [[nodiscard]] ZoScrollTrack GetTrack() const { return m_track; }
    // The thumb's and the arrows' rectangles in the bar; empty while they are not there.
    [[nodiscard]] RECT GetThumbRect() const;
    [[nodiscard]] RECT GetUpButtonRect() const { return m_up.rect; }
    [[nodiscard]] RECT GetDownButtonRect() const { return m_down.rect; }

    void SetDrawOnParent(bool on, CWnd* target) override;
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnVScroll(UINT code, int requested);
    void OnUpButton();
    void OnDownButton();

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    // An arrow drawn from a vertical strip of kArrowStates images.
    struct Arrow
    {
        bool present = false;
        CZoImage* strip = nullptr;
        int overlap = 0;
        RECT rect{};
        int state = kStateNormal;
        [[nodiscard]] int ImageWidth() const;
        [[nodiscard]] int ImageHeight() const;
    };

    bool SetArrowImages(Arrow& arrow, const CString& path, const RECT& strip, int overlap);
    CZoCtrl_Image* MakeImageChild(std::unique_ptr<CZoCtrl_Image>& child, UINT id);
    void PlaceThumb();
    void TellHost();
    void EndDrag();
    void SetArrowStates(POINT point, bool pressed);
    void DrawArrow(HDC dc, const Arrow& arrow, const RECT& rect) const;
    [[nodiscard]] CWnd* ChildDrawTarget();
    [[nodiscard]] int BarHeight() const;

    IZoCtrl_ScrollBarHost* m_host = nullptr;
    bool m_dragging = false;
    bool m_forceHidden = false;
    int m_dragOffset = 0;
    ZoScrollInfo m_info;
    Arrow m_up;
    Arrow m_down;
    std::unique_ptr<CZoCtrl_Image> m_thumb;
    std::unique_ptr<CZoCtrl_Image> m_background;
    int m_endMargin = 0;
    ZoScrollTrack m_track;
    int m_lineStep = 1;
    RECT m_thumbRect{};
    Arrow* m_pressedArrow = nullptr;
};
