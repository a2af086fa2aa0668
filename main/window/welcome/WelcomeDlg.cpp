#include "main/window/welcome/WelcomeDlg.h"

#include "main/resources/resource.h"
#include "main/window/settings/DialogLooks.h"
#include "main/window/settings/DialogServices.h"

#include "foundation/identity/TrackerBinding.h"
#include "foundation/paths/FileExistence.h"
#include "foundation/paths/LocalizedTexts.h"
#include "platform/App.h"
#include "platform/Dc.h"
#include "toolkit/styles/StyleLookup.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr RECT kSmallRect{0, 0, 1, 1};
constexpr RECT kTextRect{0, 0, 10, 10};
constexpr COLORREF kDefaultBackground = 0xF0F0F0;

int BottomLine()
{
    return GetStyleInt(L"WELCOMEDLG_BOTTOMLINE", 75);
}

CString PicturePath(const CString& welcomeType)
{
    KvOSAL::KvPath path(DialogGrafixImagePath());
    path.SetFileTitle(KvString(welcomeType.GetString()));
    path.SetExtension(L"png");
    // A language's own picture, when there is one; else the path stays.
    (void)LocalizeFilePath(path);
    return CString(path.GetPath());
}
} // namespace

RECT WelcomePagePart(int page, int pageWidth, int pageHeight)
{
    return RECT{0, (page - 1) * pageHeight, pageWidth, page * pageHeight};
}

int WelcomePageHeight(int pictureHeight, int pageCount)
{
    if (pageCount < 1)
        return pictureHeight;
    return (pictureHeight + pageCount - 1) / pageCount;
}

CWelcomeDlg::CWelcomeDlg(int pageCount, const CString& welcomeType, HWND reference)
    : CDialog(IDD_WELCOME_DIALOG, nullptr), m_pageCount(std::max(pageCount, 1)),
      m_picturePath(PicturePath(welcomeType)), m_reference(reference)
{
    (void)BindTracker(L"", 0, L"", 0);
}

CWelcomeDlg::~CWelcomeDlg()
{
    (void)UnbindTracker();
}

bool CWelcomeDlg::HasPicture() const
{
    return KvOSAL::IsExistingFile(KvString(m_picturePath.GetString()));
}

BOOL CWelcomeDlg::OnInitDialog()
{
    if (!m_hWnd)
        return FALSE;
    m_background.SetDrawOnParent(true, this);
    (void)m_background.Create(L"", WS_CHILD | WS_VISIBLE | WS_DISABLED, kSmallRect, this, 1);
    if (!m_background.ApplyStyle(L"IMAGE_WELCOMEDLG_BG"))
        m_background.SetHidden(true);

    m_picture.SetDrawOnParent(true, this);
    m_picture.SetDrawMode(CZoCtrl_Image::kModeTopLeft);
    (void)m_picture.Create(L"", WS_CHILD | WS_VISIBLE, kTextRect, this, kPictureId);
    (void)m_picture.SetImage(m_picturePath, RECT{});
    m_pageWidth = m_picture.GetImageWidth();
    m_pictureHeight = m_picture.GetImageHeight();
    m_pageHeight = WelcomePageHeight(m_pictureHeight, m_pageCount);
    m_contentHeight = m_pageHeight + BottomLine();
    ShowPart(WelcomePagePart(1, m_pageWidth, m_pageHeight));

    SetWindowText(LoadLocalizedString(L"IDS_WELCOMEDLG1_CAPTION", true).GetString());

    ButtonLook look{GetStyleColor(L"WELCOMEDLG_COLOR_BTN", 0xF0F0F0),
                    GetStyleColor(L"WELCOMEDLG_COLOR_BTN_OVER", 0xFFFFFF),
                    GetStyleColor(L"WELCOMEDLG_COLOR_BTN_DOWN", 0xDCDCDC),
                    GetStyleColor(L"WELCOMEDLG_COLOR_BTN_DISABLED", 0x464646),
                    GetStyleColor(L"WELCOMEDLG_COLOR_BG", kDefaultBackground)};
    // The coded colours would write the buttons' text in their own colour,
    // where it cannot be read: it then takes the settings dialogs' blue.
    if (look.text == look.normal)
        look.text = SettingsBackgroundColor();
    const auto button = [&](CZoCtrl_Button& control, UINT id, const wchar_t* styleKey, const wchar_t* textKey) {
        control.SetDrawOnParent(true, this);
        (void)control.Create(L"", WS_CHILD | WS_VISIBLE, kSmallRect, this, id);
        if (!control.ApplyStyle(styleKey))
            ApplyButtonLook(control, look);
        control.SetLabelTextById(textKey, 0);
    };
    button(m_nextButton, kNextButtonId, L"BTN_WELCOMEDLG_NEXT", L"IDS_WELCOMEDLG1_BTN_NEXT");
    button(m_cancelButton, kCancelButtonId, L"BTN_WELCOMEDLG_CANCEL", L"IDS_WELCOMEDLG1_BTN_CANCEL");

    SizeAndPlace();
    Layout();
    (void)TrackEvent(L"PROGRAM", L"INTRO_DIALOG", L"SHOW", L"", L"", 0);
    return TRUE;
}

void CWelcomeDlg::ShowPart(const RECT& part)
{
    m_shown = part;
    // The last page of a picture that does not divide reaches below it: only
    // what the picture has is cut, the rest stays background.
    RECT cut = part;
    cut.bottom = std::min<LONG>(part.bottom, m_pictureHeight);
    if (cut.bottom > cut.top)
        (void)m_picture.SetImage(m_picturePath, cut);
}

void CWelcomeDlg::SizeAndPlace()
{
    RECT window{};
    RECT client{};
    GetWindowRect(&window);
    GetClientRect(&client);
    const int frameWidth = (window.right - window.left) - client.right;
    const int frameHeight = (window.bottom - window.top) - client.bottom;
    HWND reference = m_reference && ::IsWindow(m_reference) ? m_reference : nullptr;
    if (!reference)
    {
        const CWnd* main = GetMainWindow();
        reference = main && main->GetSafeHwnd() ? main->GetSafeHwnd() : ::GetDesktopWindow();
    }
    RECT around{};
    ::GetWindowRect(reference, &around);
    const int width = m_pageWidth + frameWidth;
    const int height = m_contentHeight + frameHeight;
    const int x = around.left + static_cast<int>(std::ceil((around.right - around.left - width) * 0.5));
    const int y = around.top + static_cast<int>(std::ceil((around.bottom - around.top - height) * 0.5));
    ::SetWindowPos(m_hWnd, nullptr, x, y, width, height, SWP_SHOWWINDOW | SWP_NOZORDER);
}

BOOL CWelcomeDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == CZoCtrl_Button::kNotifyClick)
    {
        if (LOWORD(wParam) == kNextButtonId)
        {
            OnNext();
            return TRUE;
        }
        if (LOWORD(wParam) == kCancelButtonId)
        {
            OnCancel();
            return TRUE;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CWelcomeDlg::OnNext()
{
    ++m_page;
    if (m_page > m_pageCount)
    {
        OnOK();
        return;
    }
    ShowPart(WelcomePagePart(m_page, m_pageWidth, m_pageHeight));
    if (m_page == m_pageCount)
    {
        m_cancelButton.ShowWindow(SW_HIDE);
        m_nextButton.SetLabelTextById(L"IDS_WELCOMEDLG1_BTN_DONE", 0);
    }
    Layout();
}

void CWelcomeDlg::OnOK()
{
    (void)TrackEvent(L"PROGRAM", L"INTRO_DIALOG", L"CLOSE_OK", L"", L"", 0);
    EndDialog(IDOK);
}

void CWelcomeDlg::OnCancel()
{
    (void)TrackEvent(L"PROGRAM", L"INTRO_DIALOG", L"CLOSE_CANCEL", L"", L"", 0);
    EndDialog(IDCANCEL);
}

void CWelcomeDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    Layout();
}

void CWelcomeDlg::Layout()
{
    RECT client{};
    GetClientRect(&client);
    if (m_background.GetSafeHwnd())
        m_background.SetWindowPos(nullptr, 0, 0, client.right, client.bottom, kLayoutFlags);
    if (m_picture.GetSafeHwnd())
        m_picture.SetWindowPos(nullptr, 0, 0, m_pageWidth, m_pageHeight, kLayoutFlags);
    if (m_nextButton.GetSafeHwnd() && m_cancelButton.GetSafeHwnd())
    {
        const int width = std::max(m_nextButton.GetPreferredWidth(), m_cancelButton.GetPreferredWidth()) + 20;
        const int height = GetStyleInt(L"WELCOMEDLG_BTN_HEIGHT", 25);
        const int bottomLine = BottomLine();
        const int margin = GetStyleInt(L"WELCOMEDLG_BTN_MARGIN", 25);
        const int y = client.bottom - bottomLine + (bottomLine - height) / 2;
        const int nextX = client.right - margin - width;
        m_nextButton.SetWindowPos(nullptr, nextX, y, width, height, kLayoutFlags);
        m_cancelButton.SetWindowPos(nullptr, nextX - margin - width, y, width, height, kLayoutFlags);
    }
    Invalidate(FALSE);
}

BOOL CWelcomeDlg::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CWelcomeDlg::OnPaint()
{
    const CPaintDC paint(m_hWnd);
    RECT client{};
    GetClientRect(&client);
    PaintBuffered(paint.GetSafeHdc(), client, GetStyleColor(L"WELCOMEDLG_COLOR_BG", kDefaultBackground),
                  [this](HDC memory) {
                      for (CZoCtrl* control :
                           std::initializer_list<CZoCtrl*>{&m_background, &m_picture, &m_cancelButton, &m_nextButton})
                          if (control->GetSafeHwnd())
                              control->DrawTo(memory, 1.0f);
                  });
}
