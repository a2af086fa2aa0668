#pragma once
// The small result badge of the main window: a red or yellow pill (or circle)
// with a short white text, as a rule the number of findings, or the green
// check image when all is well. The tab control puts one on every product
// tab, hidden while all is well; the dashboard tiles show the check image.
//
//   CResultCtrl badge(true);                          // hide when all is well
//   badge.CreateControl(WS_CHILD, RECT{0, 0, 21, 21}, &tab, 1);
//   badge.SetResult(*product->GetResultText());       // or SetResult(-1.0, L"") for "?"
//
// The control stays hidden from its creation until the first result.
#include "main/controls/badge/ResultBadgeRules.h"
#include "main/hosting/NorviProductHost.h"

#include "platform/ThreadParam.h"
#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoCtrlLabel.h"

// Fills the pill or circle of the rectangle with the colour, smoothed.
void FillBadgeShape(Gdiplus::Graphics& graphics, const RECT& rect, Gdiplus::ARGB colour);

class CResultCtrl : public CZoCtrl, public ThreadParam
{
  public:
    static constexpr wchar_t kClassName[] = L"CResultCtrl";
    static constexpr COLORREF kDefaultRed = RGB(224, 51, 61);
    static constexpr COLORREF kDefaultYellow = RGB(255, 191, 23);

    explicit CResultCtrl(bool hideWhenFine);

    bool CreateControl(DWORD style, const RECT& rect, CWnd* parent, UINT id) override;
    void SetFontSize(int pixels) override;
    void SetBold(bool bold) override;
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;

    void SetResult(const NorviResult& result);
    void SetResult(double level, const CString& text);
    // Insets of the label's text, applied at the next layout.
    void SetInnerTextOffset(int left, int top, int right, int bottom);
    [[nodiscard]] CZoCtrl_Image& GetStateImage() { return m_stateImage; }
    [[nodiscard]] CZoCtrl_Label& GetLabel() { return m_label; }
    [[nodiscard]] ResultBadge::Kind GetKind() const { return m_kind; }
    [[nodiscard]] Gdiplus::ARGB GetFillColour() const { return m_fillColour; }

  private:
    void CreateChildren();

    CZoCtrl_Label m_label;
    CZoCtrl_Image m_stateImage;
    bool m_hideWhenFine;
    Gdiplus::ARGB m_fillColour = 0xFF000000;
    RECT m_innerTextOffset{};
    ResultBadge::Kind m_kind = ResultBadge::Kind::Green;
};
