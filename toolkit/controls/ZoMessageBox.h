#pragma once
// The toolkit's own modal message box: a borderless tool-window pop-up with a
// caption band (image or text), a close button "X", a wrapped message and up
// to two buttons. Its look comes from the style keys "MESSAGEBOX..." with
// coded defaults; it sizes itself to its text and buttons, centres itself over
// its owner, disables the owner while its own loop runs and answers which
// button ended it.
//
//   const int answer = ShowMessageBox(owner, L"Close the browser?", L"Browser", L"Close", L"Skip");
//   // 0 button 1, 1 button 2, 2 the close button, 3 the box could not be shown
//
// The owner hears 0x40A (wParam 1) before the box shows and 0x40A (wParam 0)
// after it closed. Tests answer a box through ZoMessageBoxAnswer.h.
#include "toolkit/controls/Messages.h"
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoMessageBoxLayout.h"

class CZoMessageBox : public CZoCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CZoMessageBox";
    static constexpr UINT kOwnerNotice = ControlMessage::kOwnerNotice;
    static constexpr UINT kCloseButtonId = 21135;
    static constexpr UINT kButton1Id = 21136;
    static constexpr UINT kButton2Id = 21137;
    static constexpr int kResultButton1 = 0;
    static constexpr int kResultButton2 = 1;
    static constexpr int kResultClose = 2;
    static constexpr int kResultNotShown = 3;

    CZoMessageBox();
    ~CZoMessageBox() override;
    CZoMessageBox(const CZoMessageBox&) = delete;
    CZoMessageBox& operator=(const CZoMessageBox&) = delete;

    // Builds the window and its parts, or refreshes them; false when the window could not be made.
    bool Setup(HWND owner, const wchar_t* message, const wchar_t* caption, const wchar_t* button1,
               const wchar_t* button2);
    // Shows the box and runs its loop until a button ends it; the result code.
    int RunModal();
    void Show();
    void ComputePlacement();
    int ComputeWidth();
    int ComputeHeight(int width);

    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;

    [[nodiscard]] int GetResult() const { return m_result; }
    [[nodiscard]] POINT GetPosition() const { return POINT{m_x, m_y}; }
    [[nodiscard]] bool AreButtonsVertical() const { return m_buttonsVertical; }
    [[nodiscard]] bool AreButtonsSameWidth() const { return m_buttonsSameWidth; }
    // What "btns_vertical" and "btns_samewidth" of the style set; Setup reads them again.
    void SetButtonArrangement(bool vertical, bool sameWidth);
    [[nodiscard]] CZoCtrl_Button& GetButton(UINT id);
    [[nodiscard]] CZoCtrl_Label& GetMessageLabel() { return m_messageLabel; }
    [[nodiscard]] CZoCtrl_Label& GetCaptionLabel() { return m_captionLabel; }

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The box's own window; a test box may refuse it.
    virtual bool CreateBoxWindow(HWND owner);

  private:
    void SetupLabel(CZoCtrl_Label& label, const wchar_t* style, COLORREF color, UINT format, const wchar_t* text);
    void SetupButton(CZoCtrl_Button& button, UINT id, const wchar_t* style, const wchar_t* text);
    [[nodiscard]] ZoBoxParts Parts();

    HWND m_owner = nullptr;
    int m_height = 300;
    int m_width = 0;
    int m_x = 0;
    int m_y = 0;
    bool m_ownerWasEnabled = false;
    CZoCtrl_Button m_closeButton;
    CZoCtrl_Button m_button1;
    CZoCtrl_Button m_button2;
    CZoCtrl_Image m_captionImage;
    CZoCtrl_Label m_captionLabel;
    CZoCtrl_Label m_messageLabel;
    int m_result = kResultNotShown;
    bool m_done = false;
    bool m_buttonsVertical = false;
    bool m_buttonsSameWidth = false;
};

// The box's style values with their coded defaults, as the layout reads them.
[[nodiscard]] ZoBoxMetrics ReadMessageBoxMetrics();

// One whole question: the box is made, shown modally and destroyed. A null
// owner is the application's main window; a null button text leaves that
// button out. Returns the result code of CZoMessageBox.
int ShowMessageBox(HWND owner, const wchar_t* message, const wchar_t* caption, const wchar_t* button1,
                   const wchar_t* button2);
// The same with a box made by the caller (a test's box that refuses its window).
int ShowMessageBoxWith(CZoMessageBox& box, HWND owner, const wchar_t* message, const wchar_t* caption,
                       const wchar_t* button1, const wchar_t* button2);
