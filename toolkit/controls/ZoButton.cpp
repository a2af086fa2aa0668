/*
 * Runs a button whose captions and icon are child controls that the button paints itself, so one
 * PaintContent call produces the whole picture. The state kept in m_state picks the background
 * colour, the image and the label colours together. Mouse handlers tell the parent first and then
 * pass the event to the base class. Layout places the labels again after a change of text, inset
 * or position. Labels and icon need the button's window, so Create comes before the calls that add
 * or style them.
 */
#include "toolkit/controls/ZoButton.h"

#include "toolkit/images/ZoImageCache.h"

#include <algorithm>
#include <cmath>

namespace
{
// Labels are disabled windows so that the mouse reaches the button through them.
constexpr DWORD kLabelStyle = WS_CHILD | WS_VISIBLE | WS_DISABLED;
// Both start rectangles are placeholders: Layout gives the labels their real place, and
// PaintContent gives the icon its own.
constexpr RECT kLabelStartRect{0, 0, 100, 100};
constexpr RECT kAnimationStartRect{0, 0, 10, 10};
// Moving a child must not paint it, because it appears only through the button's own drawing.
constexpr UINT kChildPlacement = SWP_NOREDRAW | SWP_NOZORDER | SWP_NOACTIVATE;

// The edges count as outside: for a rectangle from 10 to 130, x = 10 is out while 11 and 129 are
// in.
bool StrictlyInside(const RECT& rect, POINT point)
{
    return point.x > rect.left && point.x < rect.right && point.y > rect.top && point.y < rect.bottom;
}

// Rounds down, so 0.5 gives 127. The clamp comes first because converting a float outside the byte
// range is undefined.
BYTE AlphaByte(float alpha)
{
    return static_cast<BYTE>(std::floor(std::clamp(alpha, 0.0f, 1.0f) * 255.0f));
}

void FillRounded(Gdiplus::Graphics& graphics, const Gdiplus::Brush& brush, const RECT& rect, int radius)
{
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (radius <= 0)
    {
        graphics.FillRectangle(&brush, Gdiplus::Rect(rect.left, rect.top, width, height));
        return;
    }
    // The arc boxes are sized by diameter. With a width of 120 and radius 8, the top right box
    // starts at x = 104 and is 16 wide. The arcs run clockwise, so GDI+ joins each to the next
    // with a straight side, and closing the figure adds the top edge.
    const int d = 2 * radius;
    Gdiplus::GraphicsPath path;
    path.AddArc(rect.right - d, rect.top, d, d, 270.0f, 90.0f);
    path.AddArc(rect.right - d, rect.bottom - d, d, d, 0.0f, 90.0f);
    path.AddArc(rect.left, rect.bottom - d, d, d, 90.0f, 90.0f);
    path.AddArc(rect.left, rect.top, d, d, 180.0f, 90.0f);
    path.CloseFigure();
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    graphics.FillPath(&brush, &path);
}
} // namespace

CZoCtrl_Button::CZoCtrl_Button()
{
    m_mapsDoubleClick = true;
    // A system colour index plus one is the Windows convention for a class background without a
    // brush of its own.
    RegisterWindowClass(kClassName, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
}

CZoCtrl_Button::~CZoCtrl_Button()
{
    DeleteChildren();
}

// Shared by the destructor and CreateButton, so a button created again starts without old labels.
// The colour lists are emptied together with the labels because both are read by the same index.
void CZoCtrl_Button::DeleteChildren()
{
    // The animation is stopped while its control still exists.
    if (m_animation)
        m_animation->StopAnimation();
    m_animation.reset();
    m_labels.clear();
    for (auto& colors : m_labelColors)
        colors.clear();
}

bool CZoCtrl_Button::Create(const CString& text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateButton(kClassName, text, style, rect, parent, id);
}

bool CZoCtrl_Button::CreateButton(const wchar_t* className, const CString& text, DWORD style, const RECT& rect,
                                  CWnd* parent, UINT id)
{
    // The window text stays empty; the caption lives in label 0. The window has to come first,
    // since AddLabel does nothing without it.
    if (!CZoCtrl::Create(className, L"", style, rect, parent, id))
        return false;
    m_state = kStateNormal;
    DeleteChildren();
    AddLabel(text);
    return true;
}

// Sends rather than posts, so the parent's handler has finished by the time this returns and the
// calling mouse handler goes on.
void CZoCtrl_Button::Notify(WORD code)
{
    const HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
    if (parent == nullptr)
        return;
    ::SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), code), reinterpret_cast<LPARAM>(m_hWnd));
}

// The button keeps ownership: the pointer is valid until the labels are deleted, which a new
// Create also does.
CZoCtrl_Label* CZoCtrl_Button::GetLabel(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_labels.size()))
        return nullptr;
    return m_labels[static_cast<size_t>(index)].get();
}

CZoCtrl_Label* CZoCtrl_Button::FirstLabel() const
{
    return GetLabel(0);
}

bool CZoCtrl_Button::HasLabelWindow(int index) const
{
    const CZoCtrl_Label* label = GetLabel(index);
    return label && label->GetSafeHwnd();
}

// A state out of range is clamped and a label without an entry gets the default colour, so
// painting never indexes past a list.
COLORREF CZoCtrl_Button::LabelColor(int state, size_t labelIndex) const
{
    const auto& colors = m_labelColors[static_cast<size_t>(std::clamp(state, 0, kStateCount - 1))];
    return labelIndex < colors.size() ? colors[labelIndex] : kDefaultLabelColor;
}

// With a strip this is the height of one state, not of the file: a strip 160 high gives 40.
// Without an image it is -1.
int CZoCtrl_Button::GetStateImageHeight()
{
    return m_stateImages[kStateNormal] ? m_stateImages[kStateNormal]->GetHeight() : -1;
}

int CZoCtrl_Button::GetStateImageWidth()
{
    return m_stateImages[kStateNormal] ? m_stateImages[kStateNormal]->GetWidth() : -1;
}

void CZoCtrl_Button::SetLabelTextById(const CString& key, int labelIndex)
{
    if (!GetLabel(labelIndex))
        return;
    if (HasLabelWindow(labelIndex))
        GetLabel(labelIndex)->SetTextById(key);
    // New text can change the measured height, which Layout uses for wrapped captions. Layout
    // returns early on an empty client area, so the redraw is requested here as well.
    Layout();
    if (m_redrawOnChange)
        Redraw(false);
}

void CZoCtrl_Button::SetLabelText(const CString& text, int labelIndex)
{
    if (!GetLabel(labelIndex))
        return;
    if (HasLabelWindow(labelIndex))
        GetLabel(labelIndex)->SetText(text);
    Layout();
    if (m_redrawOnChange)
        Redraw(false);
}

CString CZoCtrl_Button::GetLabelText(int labelIndex)
{
    return HasLabelWindow(labelIndex) ? GetLabel(labelIndex)->GetText() : CString();
}

int CZoCtrl_Button::AddLabel(const CString& text)
{
    if (!m_hWnd)
        return 0;
    auto label = std::make_unique<CZoCtrl_Label>();
    // Label ids follow the button's: button 1201 gives its labels 1202, 1203 and so on.
    const UINT id = static_cast<UINT>(GetDlgCtrlID()) + static_cast<UINT>(m_labels.size()) + 1;
    if (!label->Create(L"", kLabelStyle, kLabelStartRect, this, id) || !label->GetSafeHwnd())
        return 0;
    // The button redraws for its labels, so they do not redraw on their own changes.
    label->SetRedrawOnChange(false);
    label->SetDrawOnParent(true, m_drawTarget);
    if (!text.IsEmpty())
        label->SetText(text);
    m_labels.push_back(std::move(label));
    // Keeps all four colour lists as long as m_labels. SetLabelColors checks only the label index
    // and then writes to the lists directly.
    for (auto& colors : m_labelColors)
        colors.push_back(kDefaultLabelColor);
    Layout();
    return static_cast<int>(m_labels.size()) - 1;
}

// Only stores the colours; they show at the next paint, when PaintContent hands the one for the
// current state to the label.
void CZoCtrl_Button::SetLabelColors(COLORREF normal, COLORREF hover, COLORREF pressed, COLORREF disabled,
                                    int labelIndex)
{
    if (!GetLabel(labelIndex))
        return;
    const auto index = static_cast<size_t>(labelIndex);
    m_labelColors[kStateNormal][index] = normal;
    m_labelColors[kStateHover][index] = hover;
    m_labelColors[kStatePressed][index] = pressed;
    m_labelColors[kStateDisabled][index] = disabled;
}

void CZoCtrl_Button::SetTextColor(COLORREF color)
{
    SetLabelColors(color, color, color, color, 0);
}

COLORREF CZoCtrl_Button::GetTextColor()
{
    return m_labels.empty() ? 0 : LabelColor(kStateNormal, 0);
}

// As with the other font operations, nothing happens before label 0 exists, and the getters then
// return an empty string, zero or false. A new Create replaces the label, so its font has to be
// set again.
void CZoCtrl_Button::SetFontFace(const CString& face)
{
    if (CZoCtrl_Label* label = FirstLabel())
        label->SetFontFace(face);
}

CString CZoCtrl_Button::GetFontFace()
{
    CZoCtrl_Label* label = FirstLabel();
    return label ? label->GetFontFace() : CString();
}

void CZoCtrl_Button::SetFontSize(int pixels)
{
    if (CZoCtrl_Label* label = FirstLabel())
        label->SetFontSize(pixels);
}

int CZoCtrl_Button::GetFontSize()
{
    CZoCtrl_Label* label = FirstLabel();
    return label ? label->GetFontSize() : 0;
}

void CZoCtrl_Button::SetBold(bool bold)
{
    if (CZoCtrl_Label* label = FirstLabel())
        label->SetBold(bold);
}

bool CZoCtrl_Button::IsBold()
{
    CZoCtrl_Label* label = FirstLabel();
    return label && label->IsBold();
}

void CZoCtrl_Button::SetItalic(bool italic)
{
    if (CZoCtrl_Label* label = FirstLabel())
        label->SetItalic(italic);
}

bool CZoCtrl_Button::IsItalic()
{
    CZoCtrl_Label* label = FirstLabel();
    return label && label->IsItalic();
}

void CZoCtrl_Button::SetUnderline(bool underline)
{
    if (CZoCtrl_Label* label = FirstLabel())
        label->SetUnderline(underline);
}

bool CZoCtrl_Button::IsUnderline()
{
    CZoCtrl_Label* label = FirstLabel();
    return label && label->IsUnderline();
}

void CZoCtrl_Button::SetFontStyle(bool bold, bool italic, bool underline)
{
    if (CZoCtrl_Label* label = FirstLabel())
        label->SetFontStyle(bold, italic, underline);
}

void CZoCtrl_Button::SetFont(const CString& face, COLORREF textColor, int size, bool bold, bool italic, bool underline)
{
    if (CZoCtrl_Label* label = FirstLabel())
        label->SetFont(face, textColor, size, bold, italic, underline);
}

void CZoCtrl_Button::SetShadow(bool on, COLORREF color, int direction, int offset)
{
    if (CZoCtrl_Label* label = FirstLabel())
        label->SetShadow(on, color, direction, offset);
}

void CZoCtrl_Button::SetTextFormat(UINT flags)
{
    // Wrapped text centred vertically is centred by its measured height, since
    // the label itself lays it out from the top.
    m_centreByTextHeight = (flags & DT_VCENTER) != 0 && (flags & DT_SINGLELINE) == 0;
    if (CZoCtrl_Label* label = FirstLabel())
        label->SetTextFormat(flags);
    // The base gets the format too, since GetTextFormat and GetPreferredWidth read the button's
    // own copy rather than the label's.
    CZoCtrl::SetTextFormat(flags);
}

UINT CZoCtrl_Button::GetTextFormat()
{
    return m_textFormat;
}

void CZoCtrl_Button::AddStringFormatFlags(int flags)
{
    if (CZoCtrl_Label* label = FirstLabel())
        label->AddStringFormatFlags(flags);
    CZoCtrl::AddStringFormatFlags(flags);
}

void CZoCtrl_Button::RemoveStringFormatFlags(int flags)
{
    if (CZoCtrl_Label* label = FirstLabel())
        label->RemoveStringFormatFlags(flags);
    CZoCtrl::RemoveStringFormatFlags(flags);
}

void CZoCtrl_Button::SetTextRenderingHint(Gdiplus::TextRenderingHint hint)
{
    if (CZoCtrl_Label* label = FirstLabel())
        label->SetTextRenderingHint(hint);
    CZoCtrl::SetTextRenderingHint(hint);
}

void CZoCtrl_Button::SetTextTrimming(Gdiplus::StringTrimming trimming)
{
    if (CZoCtrl_Label* label = FirstLabel())
        label->SetTextTrimming(trimming);
    CZoCtrl::SetTextTrimming(trimming);
}

void CZoCtrl_Button::SetTextCase(int textCase)
{
    CZoCtrl::SetTextCase(textCase);
    if (CZoCtrl_Label* label = FirstLabel())
        label->SetTextCase(textCase);
}

void CZoCtrl_Button::SetDrawOnParent(bool on, CWnd* target)
{
    // The base goes first because the labels are given m_drawTarget as it leaves it, the same
    // member that later labels and the icon receive.
    CZoCtrl::SetDrawOnParent(on, target);
    for (const auto& label : m_labels)
        label->SetDrawOnParent(on, m_drawTarget);
}

bool CZoCtrl_Button::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    const bool placed = CZoCtrl::SetWindowPos(insertAfter, x, y, cx, cy, flags);
    Layout();
    return placed;
}

// Read from label 0, because the button's window text is left empty at creation.
CString CZoCtrl_Button::GetText()
{
    CZoCtrl_Label* label = FirstLabel();
    return label ? label->GetText() : CString();
}

// Places the labels inside the content inset. Several labels are stacked as single lines, while a
// lone label gets the full height or, for wrapped centred text, its measured height. Nothing
// happens without a window, without labels or with an empty client area, so the call is harmless
// early in creation.
void CZoCtrl_Button::Layout()
{
    if (!m_hWnd || m_labels.empty())
        return;
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    if (IsRectEmpty(&client))
        return;
    const int clientWidth = client.right - client.left;
    const int clientHeight = client.bottom - client.top;
    // The room depends on the icon's window, not on its visibility, so the caption does not jump
    // when StopAnimation hides the icon.
    const int iconRoom = m_animation && m_animation->GetSafeHwnd() ? m_animation->GetFrameWidth() + m_animationX : 0;
    // An inset of its own on the left already keeps the icon's room.
    const int xRoom = m_contentInset.left < 1 ? iconRoom : 0;
    const int yRoom = 0;
    if (m_labels.size() > 1)
    {
        int x = m_contentInset.left + xRoom;
        int y = m_contentInset.top + yRoom;
        // Stacked labels give up the icon's room on the left only. With a client width of 120, no
        // insets and a room of 24, they start at 24 and are 96 wide.
        const int width = clientWidth - m_contentInset.right - m_contentInset.left - xRoom;
        const int height = m_labels[0]->GetLineHeight();
        for (const auto& label : m_labels)
        {
            label->SetWindowPos(nullptr, x, y, width, height, kChildPlacement);
            // Each label starts where the one before it ended, with no gap.
            x = label->GetLeft();
            y = label->GetBottom();
        }
    }
    else
    {
        CZoCtrl_Label& label = *m_labels[0];
        // The room is taken from both sides so that centred text stays in the middle of the
        // button: 120 wide with a room of 24 leaves 72, starting at 24.
        const int width = clientWidth - m_contentInset.left - m_contentInset.right - 2 * xRoom;
        const int x = m_contentInset.left + xRoom;
        if (m_centreByTextHeight)
        {
            const int available = clientHeight - m_contentInset.bottom - m_contentInset.top - yRoom;
            const int height = label.GetTextHeight(width);
            // Half the spare height, rounded up: 40 available and 17 of text gives 12. Text taller
            // than the space gives a negative offset and runs over at both ends; 51 in 40 starts
            // at -5.
            const int y = static_cast<int>(std::ceil((available - height) * 0.5)) + yRoom + m_contentInset.top;
            label.SetWindowPos(nullptr, x, y, width, height, kChildPlacement);
        }
        else
        {
            const int height = clientHeight - m_contentInset.bottom - m_contentInset.top - yRoom;
            label.SetWindowPos(nullptr, x, yRoom + m_contentInset.top, width, height, kChildPlacement);
        }
    }
    if (m_redrawOnChange)
        Redraw(false);
}

void CZoCtrl_Button::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    const int state = std::clamp(m_state, 0, kStateCount - 1);
    if (m_backgroundOn)
    {
        // Changes alpha itself, so the image, icon and labels drawn afterwards fade along with the
        // background. A factor of 0.5 on full alpha gives the background 127.
        if (state == kStateDisabled && m_disabledAlpha > 0)
            alpha *= m_disabledAlpha;
        const BYTE alphaByte = AlphaByte(alpha);
        const COLORREF color = m_backgroundColors[static_cast<size_t>(state)];
        Gdiplus::Graphics graphics(dc);
        if (m_backgroundGradientOn)
        {
            // Both points share one y, which makes the gradient run purely from left to right.
            const int y = (rect.top + rect.bottom) / 2;
            const Gdiplus::LinearGradientBrush brush(Gdiplus::Point(rect.left, y), Gdiplus::Point(rect.right, y),
                                                     ColorFromRef(color, alphaByte),
                                                     ColorFromRef(m_gradientColor, alphaByte));
            FillRounded(graphics, brush, rect, m_cornerRadius);
        }
        else
        {
            const Gdiplus::SolidBrush brush(ColorFromRef(color, alphaByte));
            FillRounded(graphics, brush, rect, m_cornerRadius);
        }
    }

    // Drawn over the colour background. Nine-slice wins when centring is on as well. Centring
    // rounds up: an image 33 wide in a button 120 wide starts 44 pixels in.
    if (CZoImage* image = m_stateImages[static_cast<size_t>(state)]; image && !image->IsEmpty())
    {
        if (m_nineSliceOn)
            image->DrawNineSlice(dc, rect.left, rect.top, rect.right, rect.bottom, m_nineSliceInsets.left,
                                 m_nineSliceInsets.top, m_nineSliceInsets.right, m_nineSliceInsets.bottom, alpha);
        else if (m_imageCentred)
            image->DrawAt(
                dc, rect.left + static_cast<int>(std::ceil((rect.right - rect.left - image->GetWidth()) * 0.5)),
                rect.top + static_cast<int>(std::ceil((rect.bottom - rect.top - image->GetHeight()) * 0.5)), alpha);
        else
            image->DrawAt(dc, rect.left, rect.top, alpha);
    }

    if (m_animation && m_animation->GetSafeHwnd() && m_animation->IsVisible())
    {
        // Placed at every paint, since SetAnimation only stores the position and the frame size
        // depends on the image loaded.
        m_animation->SetWindowPos(nullptr, m_animationX, m_animationY, m_animation->GetFrameWidth(),
                                  m_animation->GetFrameHeight(), kChildPlacement);
        m_animation->DrawTo(dc, alpha);
    }

    for (size_t i = 0; i < m_labels.size(); ++i)
    {
        CZoCtrl_Label& label = *m_labels[i];
        if (!label.GetSafeHwnd())
            continue;
        // Set before every draw, so the button's colour lists decide, whatever colour the label
        // was given directly.
        label.SetTextColor(LabelColor(state, i));
        label.DrawTo(dc, alpha);
    }
}

// An empty part means the whole file. The old images are dropped before the new ones are checked.
// The pointers come from the image cache, and the button never deletes them.
bool CZoCtrl_Button::SetStateImages(const CString& file, const RECT& part)
{
    m_stateImages.fill(nullptr);
    CZoImage* image = GetCachedImageFile(file);
    if (image && !IsRectEmpty(&part))
        image = GetCachedImagePart(image, part);
    if (!image || image->IsEmpty() || image->GetHeight() % kStateCount != 0)
        return false;
    const int width = image->GetWidth();
    // The parts are relative to the strip, not to the file: in a strip 160 high each state has 40
    // rows, and pressed, the third, takes 80 to 120.
    const int quarter = image->GetHeight() / kStateCount;
    for (int i = 0; i < kStateCount; ++i)
        m_stateImages[static_cast<size_t>(i)] =
            GetCachedImagePart(image, RECT{0, quarter * i, width, quarter * (i + 1)});
    m_stateImageRect = part;
    return true;
}

// Unlike SetStateImages, a failure here leaves the earlier images in place, because they are
// replaced only after the check.
bool CZoCtrl_Button::SetImage(const CString& file, const RECT& part)
{
    CZoImage* image = GetCachedImageFile(file);
    if (image && !IsRectEmpty(&part))
        image = GetCachedImagePart(image, part);
    if (!image || image->IsEmpty())
        return false;
    m_stateImages.fill(image);
    return true;
}

void CZoCtrl_Button::SetNineSlice(bool on, int left, int top, int right, int bottom)
{
    m_nineSliceOn = on;
    m_nineSliceInsets = RECT{left, top, right, bottom};
}

void CZoCtrl_Button::SetContentInset(int left, int top, int right, int bottom)
{
    m_contentInset = RECT{left, top, right, bottom};
    Layout();
}

void CZoCtrl_Button::SetBackgroundColors(COLORREF normal, COLORREF hover, COLORREF pressed, COLORREF disabled,
                                         int cornerRadius, bool gradient, COLORREF gradientColor)
{
    m_backgroundOn = true;
    m_backgroundColors = {normal, hover, pressed, disabled};
    m_cornerRadius = cornerRadius;
    m_backgroundGradientOn = gradient;
    // The marker has its top byte set, so no RGB value equals it. The end colour is the same in
    // every state: with the marker, the normal state looks plain while hover runs from its own
    // colour to the normal one.
    m_gradientColor = gradientColor == kGradientFromNormal ? normal : gradientColor;
}

// Creates the icon's control on first use and keeps it for later images. Without a button window
// it fails. The result tells whether the image loaded; the position is stored either way once the
// control exists.
bool CZoCtrl_Button::SetAnimation(const CString& file, int x, int y, const RECT& part, int frameCount, bool horizontal)
{
    if (!m_animation)
    {
        m_animation = std::make_unique<CZoCtrl_StateCtrl>();
        // For button 1201 this gives 3426.
        const UINT id = static_cast<UINT>(GetDlgCtrlID()) * 2 + kAnimationIdBase;
        // Created without WS_VISIBLE; StartAnimation shows it.
        if (m_hWnd && m_animation->Create(L"", WS_CHILD, kAnimationStartRect, this, id) && m_animation->GetSafeHwnd())
        {
            // The icon lies over the button, so it has to hand on mouse input for the button to
            // react there.
            m_animation->SetForwardMouseToParent(true);
            m_animation->SetDrawOnParent(true, m_drawTarget);
        }
    }
    // A control without a window is not kept, so elsewhere a non-null m_animation means that
    // creation succeeded.
    if (!m_animation->GetSafeHwnd())
    {
        m_animation.reset();
        return false;
    }
    const bool loaded = m_animation->SetImage(file, part, frameCount, horizontal);
    m_animationX = x;
    m_animationY = y;
    return loaded;
}

void CZoCtrl_Button::StartAnimation(int interval, int firstFrame, int lastFrame)
{
    if (!m_animation)
        return;
    m_animation->ShowWindow(SW_SHOW);
    m_animation->StartAnimation(interval, firstFrame, lastFrame);
}

// Hides the icon as well, so PaintContent skips it; PauseAnimation leaves the current frame on
// show.
void CZoCtrl_Button::StopAnimation()
{
    if (!m_animation)
        return;
    m_animation->StopAnimation();
    m_animation->ShowWindow(SW_HIDE);
}

void CZoCtrl_Button::PauseAnimation()
{
    if (m_animation)
        m_animation->StopAnimation();
}

// Built on one line of label 0. With a colour background the corners and insets add up: a line of
// 20, radius 8 and insets of 4 give 44. Otherwise each side takes the larger of inset and slice
// edge, so 4 and 10 count as 10.
int CZoCtrl_Button::GetPreferredHeight()
{
    CZoCtrl_Label* label = FirstLabel();
    const int lineHeight = label ? label->GetLineHeight() : 0;
    if (m_backgroundOn)
        return lineHeight + 2 * m_cornerRadius + m_contentInset.bottom + m_contentInset.top;
    return std::max(m_contentInset.bottom, m_nineSliceInsets.bottom) + lineHeight +
           std::max(m_contentInset.top, m_nineSliceInsets.top);
}

int CZoCtrl_Button::GetPreferredWidth()
{
    CZoCtrl_Label* label = FirstLabel();
    const int textWidth = label ? label->GetTextWidth(-1, label->GetGdiplusFont()) : 0;
    const int right = std::max(m_contentInset.right, m_nineSliceInsets.right);
    const int left = std::max(m_contentInset.left, m_nineSliceInsets.left);
    // The same rule as in Layout: a left inset already holds the icon's room. For centred text, a
    // frame of 16 at x = 8 and text 50 wide need 98, and Layout takes the same 48 off again.
    if (m_animation && m_contentInset.left == 0)
    {
        const int frameWidth = m_animation->GetFrameWidth();
        // A centred caption keeps the icon's room on both sides.
        if (m_stringFormat->GetAlignment() == Gdiplus::StringAlignmentCenter)
            return 2 * (frameWidth + m_animationX) + textWidth + right + left;
        return right + frameWidth + textWidth + m_animationX + left;
    }
    if (m_backgroundOn)
        return textWidth + 2 * m_cornerRadius + m_contentInset.right + m_contentInset.left;
    return right + textWidth + left;
}

void CZoCtrl_Button::OnLButtonUp(UINT flags, CPoint point)
{
    if (m_state == kStateDisabled || !m_hWnd || !IsVisible())
        return;
    // A release counts as a click only while the button is still pressed, so a press that began
    // elsewhere sends nothing. The state is read before the base handler runs.
    if (m_state == kStatePressed)
        Notify(kNotifyClick);
    Redraw(false);
    CZoCtrl::OnLButtonUp(flags, point);
}

void CZoCtrl_Button::OnLButtonDblClk(UINT flags, CPoint point)
{
    Notify(kNotifyDoubleClick);
    CZoCtrl::OnLButtonDblClk(flags, point);
}

void CZoCtrl_Button::OnMouseMove(UINT flags, CPoint point)
{
    // Tested before the base handler sees the move. Once the button hovers the notices end; in the
    // pressed and disabled states they are sent too.
    if (m_state != kStateHover)
        Notify(kNotifyMove);
    CZoCtrl::OnMouseMove(flags, point);
}

LRESULT CZoCtrl_Button::OnMouseLeave(WPARAM wParam, LPARAM lParam)
{
    // Leave notices also arrive when the cursor moves onto a child of the button.
    RECT window{};
    POINT cursor{};
    ::GetWindowRect(m_hWnd, &window);
    // The cursor and the window rectangle are both in screen coordinates, so they compare
    // directly.
    GetCursorPos(&cursor);
    // Returning before the base call keeps the hover state while the cursor is over a child. A
    // cursor exactly on the border counts as having left.
    if (StrictlyInside(window, cursor))
        return 0;
    if (m_state != kStateDisabled)
        Notify(kNotifyLeave);
    return CZoCtrl::OnMouseLeave(wParam, lParam);
}

void CZoCtrl_Button::OnActivate(UINT state, CWnd* other, BOOL minimized)
{
    // Losing activation ends a hover or a press that would otherwise stay, since the mouse events
    // to end it may not come. A disabled button stays disabled.
    if (state == WA_INACTIVE && m_state != kStateDisabled)
        m_state = kStateNormal;
    Default();
}
