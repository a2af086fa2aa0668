#pragma once
// The introduction pages shown once after installation: one picture, a
// vertical strip of equally high pages chosen by the installation and
// localised, shown a page at a time with Next (Done on the last page) and
// Cancel. Showing and closing are reported to the usage tracker, which the
// dialog keeps bound for its life.
#include "platform/Dialog.h"
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCtrlImage.h"

class CWelcomeDlg : public CDialog
{
  public:
    static constexpr UINT kNextButtonId = 1125;
    static constexpr UINT kCancelButtonId = 1126;
    static constexpr UINT kPictureId = 2;

    // reference: the window the dialog centres on; null: the main window, else the desktop.
    CWelcomeDlg(int pageCount, const CString& welcomeType, HWND reference);
    ~CWelcomeDlg() override;
    CWelcomeDlg(const CWelcomeDlg&) = delete;
    CWelcomeDlg& operator=(const CWelcomeDlg&) = delete;

    // The picture path names an existing file.
    [[nodiscard]] bool HasPicture() const;
    [[nodiscard]] const CString& GetPicturePath() const { return m_picturePath; }
    // The part of the picture the current page shows (it may reach below the picture).
    [[nodiscard]] RECT GetShownRect() const { return m_shown; }
    [[nodiscard]] int GetPage() const { return m_page; }
    [[nodiscard]] CZoCtrl_Button& GetNextButton() { return m_nextButton; }
    [[nodiscard]] CZoCtrl_Button& GetCancelButton() { return m_cancelButton; }

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  private:
    void OnNext();
    void ShowPart(const RECT& part);
    void Layout();
    void SizeAndPlace();

    CZoCtrl_Button m_nextButton;
    CZoCtrl_Button m_cancelButton;
    CZoCtrl_Image m_picture;
    CZoCtrl_Image m_background;
    int m_page = 1;
    int m_pageCount;
    RECT m_shown{};
    int m_pictureHeight = 0;
    int m_pageWidth = 0;
    int m_pageHeight = 0;
    int m_contentHeight = 0;
    CString m_picturePath;
    HWND m_reference;
};

// The part of a strip picture that page (1-based) of pageHeight shows.
[[nodiscard]] RECT WelcomePagePart(int page, int pageWidth, int pageHeight);
// The page height of a picture of height split into pageCount pages, rounded up.
[[nodiscard]] int WelcomePageHeight(int pictureHeight, int pageCount);
