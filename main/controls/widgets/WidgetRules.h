#pragma once
// The pure rules of the dashboard's CPU, temperature and news widgets: what
// they show for a reading or a feed state, and where their parts go. The
// widgets call these; the tests run them without a window.
#include "platform/PlatformString.h"

#include <windows.h>

#include <functional>

namespace CpuRule
{
constexpr int kRingSize = 72;

// The load as a whole percentage, rounded up ("38%" for 0.372); 0 below 0.
[[nodiscard]] int LoadPercent(double level);
[[nodiscard]] CString LoadText(double level);
// Degrees of the load arc: the truncated level times 360, at most 360.
[[nodiscard]] int LoadSweep(double level);
// The 72 x 72 ring centred in the widget's rectangle (halves rounded up).
[[nodiscard]] RECT RingBox(const RECT& widget);
} // namespace CpuRule

namespace ThermometerRule
{
// The column shows levels 0.8 to 1.0 of the module's scale.
constexpr double kColumnStart = 0.8;
constexpr double kColumnScale = 5.0;
constexpr double kHotFill = 0.9;
constexpr int kBulbHeight = 12;
constexpr int kGlassMargin = 16;

struct Reading
{
    double fill = 0.0; // 0..1
    bool hot = false;  // red column and the hot image
};

[[nodiscard]] Reading ReadingOf(double level);

struct Geometry
{
    int x = 0; // the thermometer images' top left
    int y = 0;
    int x1 = 0; // the column's bottom end
    int y1 = 0;
    int x2 = 0; // its top end
    int y2 = 0;
};

// The thermometer centred in a widget of that size and its column at the fill.
[[nodiscard]] Geometry GeometryOf(int width, int height, int imageWidth, int imageHeight, double fill);
// The column's top for a fill, from its bottom end.
[[nodiscard]] int ColumnTop(int y1, int imageHeight, double fill);
} // namespace ThermometerRule

namespace NewsfeedRule
{
constexpr int kModeFixedText = 0;
constexpr int kModeNewsItem = 1;
constexpr int kModeReminder = 2;
constexpr int kModePicture = 3;
constexpr int kSmallestFontSize = 6;
constexpr int kTitleFitWidth = 250;
constexpr int kButtonHeight = 30;

// A picture replaces everything; else the news item, the reminder, the fixed text.
[[nodiscard]] int ChooseMode(bool pictureExists, bool hasItem, bool reminderDue);
// The scheduled check ran since the computer started: its time (seconds since
// 1970) is above 0 and later than now minus the uptime (rounded up to seconds).
[[nodiscard]] bool IsReminderDue(LONGLONG lastCheckTime, LONGLONG now, ULONGLONG tickMilliseconds);
// The news item's button has nowhere to go without a link.
[[nodiscard]] bool IsButtonShown(int mode, const CString& link);
// An absolute http: or https: address with a host and no blanks or control
// characters, no longer than the shell takes; the button opens nothing else.
[[nodiscard]] bool IsOpenableAddress(const CString& address);

// The largest size, from the start size down by one, at which the measure fits
// the limit; never below kSmallestFontSize.
[[nodiscard]] int FitFontSize(int startSize, int limit, const std::function<int(int size)>& measure);
// The title fits the widget's width, but never less than 250 pixels.
[[nodiscard]] int TitleWidthLimit(int widgetWidth);
// The text label: 10 from each side, centred in the height between the title and the button.
[[nodiscard]] RECT TextRect(int widgetWidth, int widgetHeight, int titleBottom, int textHeight);
[[nodiscard]] RECT ButtonRect(int widgetWidth, int widgetHeight, int preferredWidth);
} // namespace NewsfeedRule
