#pragma once
// The information dialog: the product's images and name, version and
// copyright lines, and rows of links to support, the trace log, the reports
// folder, the privacy policy and the end-user agreement. Web links open only
// http and https addresses; the trace log and reports folder lie below the
// user content folder.
#include "foundation/text/KvString.h"
#include "platform/Dialog.h"
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoCtrlLabel.h"

class CAboutDlg : public CDialog
{
  public:
    static constexpr UINT kCloseId = 2025;
    static constexpr UINT kSupportId = 2026;
    static constexpr UINT kPrivacyId = 2028;
    static constexpr UINT kLogId = 2030;
    static constexpr UINT kEulaId = 2031;
    static constexpr UINT kReportsId = 2033;
    static constexpr int kWidth = 860;

    explicit CAboutDlg(CWnd* parent);

    [[nodiscard]] CZoCtrl_Label& GetProductNameLabel() { return m_productName; }
    [[nodiscard]] CZoCtrl_Image& GetProductImage() { return m_productImage; }

  protected:
    BOOL OnInitDialog() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  private:
    void CreateControls();
    void Layout();
    void OpenWebLink(const wchar_t* key, const wchar_t* defaultUrl);
    void OpenBelowUserContent(const wchar_t* relative);

    CZoCtrl_Image m_background;
    CZoCtrl_Image m_companyImage;
    CZoCtrl_Image m_productImage;
    CZoCtrl_Label m_productName;
    CZoCtrl_Label m_version;
    CZoCtrl_Label m_copyright;
    CZoCtrl_Label m_allRightsReserved;
    CZoCtrl_Label m_supportHeader;
    CZoCtrl_Label m_internetHeader;
    CZoCtrl_Label m_logHeader;
    CZoCtrl_Label m_reportsHeader;
    CZoCtrl_Label m_termsHeader;
    CZoCtrl_Label m_closingCopyright;
    CZoCtrl_Button m_closeButton;
    CZoCtrl_Button m_supportLink;
    CZoCtrl_Button m_logLink;
    CZoCtrl_Button m_reportsLink;
    CZoCtrl_Button m_privacyLink;
    CZoCtrl_Button m_eulaLink;
};

// True for an address the dialog may hand to the shell: http:// or https://
// (letter case ignored) followed by something.
[[nodiscard]] bool IsOpenableWebAddress(const KvString& address);
