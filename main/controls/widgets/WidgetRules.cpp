/*
 * Works out the numbers, rectangles and choices behind the CPU, temperature and news widgets. The
 * functions keep no state and touch no window, so a result follows from the arguments alone; text
 * measuring comes in as a callback. Coordinates grow downwards, as in window rectangles.
 */
#include "main/controls/widgets/WidgetRules.h"

#include "foundation/net/AddressLength.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <string>

namespace
{
// Levels come as doubles: 0.07 x 100 is 7.000000000000001, which must not round up to 8.
constexpr double kRoundingSlack = 1e-9;

// Rounds towards positive infinity: 5 gives 3, but -5 gives -2.
int CeilHalf(int value)
{
    return static_cast<int>(std::ceil(value * 0.5));
}
} // namespace

namespace CpuRule
{
int LoadPercent(double level)
{
    // Written as a negated comparison so that NaN also ends here and never reaches the cast to
    // int.
    if (!(level > 0.0))
        return 0;
    // Any started percent counts: 0.073 gives 8. The cap at 1000 keeps the product within int,
    // while levels above 1 still show more than 100.
    return static_cast<int>(std::ceil(std::min(level, 1000.0) * 100.0 - kRoundingSlack));
}

CString LoadText(double level)
{
    return CString((std::to_wstring(LoadPercent(level)) + L"%").c_str());
}

int LoadSweep(double level)
{
    if (!(level > 0.0))
        return 0;
    // Truncates where the percentage rounds up: a level of 0.001 reads 1% but sweeps 0 degrees.
    return static_cast<int>(std::min(level * 360.0, 360.0));
}

RECT RingBox(const RECT& widget)
{
    const int x = widget.left + CeilHalf(widget.right - widget.left - kRingSize);
    const int y = widget.top + CeilHalf(widget.bottom - widget.top - kRingSize);
    return RECT{x, y, x + kRingSize, y + kRingSize};
}
} // namespace CpuRule

namespace ThermometerRule
{
Reading ReadingOf(double level)
{
    Reading reading;
    // A level at or below the start of the column, or NaN, keeps the default reading.
    if (!(level > kColumnStart))
        return reading;
    const double fill = (level - kColumnStart) * kColumnScale;
    reading.hot = fill > kHotFill;
    reading.fill = std::min(fill, 1.0);
    return reading;
}

int ColumnTop(int y1, int imageHeight, double fill)
{
    const double clamped = std::clamp(fill, 0.0, 1.0);
    // The slack keeps a product just above a whole number from adding a pixel. The height is
    // subtracted because the column grows upwards from y1.
    return y1 - static_cast<int>(std::ceil((imageHeight - kGlassMargin) * clamped - kRoundingSlack));
}

Geometry GeometryOf(int width, int height, int imageWidth, int imageHeight, double fill)
{
    Geometry geometry;
    geometry.x = CeilHalf(width - imageWidth);
    geometry.y = CeilHalf(height - imageHeight);
    geometry.y1 = geometry.y + imageHeight - kBulbHeight;
    geometry.y2 = ColumnTop(geometry.y1, imageHeight, fill);
    geometry.x1 = geometry.x + CeilHalf(imageWidth);
    geometry.x2 = geometry.x1;
    return geometry;
}
} // namespace ThermometerRule

namespace NewsfeedRule
{
int ChooseMode(bool pictureExists, bool hasItem, bool reminderDue)
{
    if (pictureExists)
        return kModePicture;
    if (hasItem)
        return kModeNewsItem;
    return reminderDue ? kModeReminder : kModeFixedText;
}

bool IsReminderDue(LONGLONG lastCheckTime, LONGLONG now, ULONGLONG tickMilliseconds)
{
    // Uptime is rounded up to whole seconds: 90500 ms counts as 91. With now at 1000 the start is
    // 909, so a check at 910 is due and one at 909 is not.
    const auto uptime = static_cast<LONGLONG>((tickMilliseconds + 999) / 1000);
    return lastCheckTime > 0 && lastCheckTime > now - uptime;
}

bool IsButtonShown(int mode, const CString& link)
{
    // Only a news item without a link has nothing for the button to open.
    return mode != kModeNewsItem || !link.IsEmpty();
}

bool IsOpenableAddress(const CString& address)
{
    const std::wstring text(address.GetString());
    if (!IsHandableAddressLength(text))
        return false;
    size_t schemeEnd = 0;
    for (const wchar_t* scheme : {L"http://", L"https://"})
    {
        const size_t length = wcslen(scheme);
        // Case is ignored, and something must follow the scheme. At most one scheme can match,
        // since they differ at the fifth character.
        if (text.size() > length && _wcsnicmp(text.c_str(), scheme, length) == 0)
            schemeEnd = length;
    }
    if (schemeEnd == 0)
        return false;
    // None of these characters may stand unescaped in a URL, so one anywhere rejects the whole
    // address.
    for (const wchar_t c : text)
        if (c <= L' ' || c == 0x7F || c == L'"' || c == L'<' || c == L'>' || c == L'\\')
            return false;
    const size_t hostEnd = text.find_first_of(L"/?#", schemeEnd);
    std::wstring host =
        text.substr(schemeEnd, hostEnd == std::wstring::npos ? std::wstring::npos : hostEnd - schemeEnd);
    // A user part would let the shown host differ from the one opened.
    if (host.empty() || host.find(L'@') != std::wstring::npos)
        return false;
    // Splitting at the first colon also turns away bracketed IPv6 hosts, as the rest is not all
    // digits.
    const size_t port = host.find(L':');
    if (port != std::wstring::npos)
    {
        const std::wstring digits = host.substr(port + 1);
        host.resize(port);
        if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), iswdigit))
            return false;
    }
    // The host is tested for emptiness again because removing the port from :80 leaves nothing.
    // Characters above 0x7F let international names through.
    return !host.empty() && std::all_of(host.begin(), host.end(), [](wchar_t c) {
        return iswalnum(c) || c == L'.' || c == L'-' || c == L'_' || c > 0x7F;
    });
}

int FitFontSize(int startSize, int limit, const std::function<int(int size)>& measure)
{
    int size = std::max(startSize, kSmallestFontSize);
    // Stops at the smallest size without measuring it, so the text may still exceed the limit
    // there.
    while (size > kSmallestFontSize && measure(size) > limit)
        --size;
    return size;
}

int TitleWidthLimit(int widgetWidth)
{
    return std::max(widgetWidth, kTitleFitWidth);
}

RECT TextRect(int widgetWidth, int widgetHeight, int titleBottom, int textHeight)
{
    // The 40 pixels are the button's strip, which ButtonRect starts at the same height. In a
    // widget 200 high with the title ending at 60, 100 remain, and text 40 high starts at 90.
    const int available = widgetHeight - titleBottom - 40;
    const int y = titleBottom + (available - textHeight) / 2;
    return RECT{10, y, 10 + (widgetWidth - 20), y + available};
}

RECT ButtonRect(int widgetWidth, int widgetHeight, int preferredWidth)
{
    // In a widget 200 wide a preferred width of 100 gives 130 at x 35; anything above 150 is held
    // at 180, keeping 10 pixels free on each side.
    const int width = std::min(widgetWidth - 20, preferredWidth + 30);
    const int x = CeilHalf(widgetWidth - width);
    const int y = widgetHeight - 40;
    return RECT{x, y, x + width, y + kButtonHeight};
}
} // namespace NewsfeedRule
