#pragma once
// The bar along the bottom edge of the main dialog: the company logo at the
// left, a small arrow at the logo's right edge, and a line of text that
// changes every five seconds through three texts.
//
//   CAltivoFootCtrl foot;
//   foot.Create(&dialog);                 // again: looks, first text and timer anew
//   foot.SetWindowPos(nullptr, 0, y, width, foot.GetHeight(), SWP_NOZORDER);
//
// Everything else happens inside the bar, on the window's thread.
#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoCtrlLabel.h"

// Where the bar's text starts: half the style's top offset, truncated toward zero.
[[nodiscard]] int FootTextTop(int topOffset);

class CAltivoFootCtrl : public CZoCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CAltivoFootCtrl";
    static constexpr UINT kControlId = 1000;
    static constexpr UINT kFirstTimerId = 1026;
    static constexpr UINT kTextMilliseconds = 5000;
    static constexpr int kTextCount = 3;
    static constexpr int kTextX = 220;
    static constexpr int kLogoWidth = 210;
    // The room the bar keeps free at its right end beside the text.
    static constexpr int kRightRoom = 0;

    CAltivoFootCtrl();
    using CZoCtrl::Create;
    bool Create(CWnd* parent);

    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;
    void OnTimer(UINT_PTR id) override;
    void OnDestroy() override;

    // The text id the label shows now.
    [[nodiscard]] const CString& GetTextKey() const { return m_textKey; }
    [[nodiscard]] int GetTextCounter() const { return m_textCounter; }
    [[nodiscard]] UINT_PTR GetTimerId() const { return m_timerId; }
    [[nodiscard]] CZoCtrl_Label& GetTextLabel() { return m_textLabel; }
    [[nodiscard]] CZoCtrl_Image& GetCompanyLogo() { return m_companyLogo; }
    [[nodiscard]] CZoCtrl_Image& GetArrowImage() { return m_arrowImage; }

  private:
    void ShowText(const CString& key);
    void ArmTimer();

    CZoCtrl_Image m_companyLogo;
    CZoCtrl_Image m_arrowImage;
    CZoCtrl_Label m_textLabel;
    int m_textCounter = 0;
    UINT_PTR m_timerId = kFirstTimerId;
    CString m_textKey;
};
