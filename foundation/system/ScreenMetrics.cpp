#include "foundation/system/ScreenMetrics.h"

#include <windows.h>

#include <atomic>

namespace
{
constexpr double kDefaultDpi = 96.0;
constexpr double kNotComputed = -1.0;

// Two first calls at once compute the same value; no lock is needed.
std::atomic<double> g_dpiScale{kNotComputed};
} // namespace

bool IsPortraitScreen()
{
    return GetSystemMetrics(SM_CXFULLSCREEN) < GetSystemMetrics(SM_CYFULLSCREEN);
}

double GetDpiScale()
{
    double scale = g_dpiScale.load();
    if (scale != kNotComputed)
        return scale;
    const HDC screen = GetDC(nullptr);
    scale = (screen ? GetDeviceCaps(screen, LOGPIXELSX) : kDefaultDpi) / kDefaultDpi;
    if (screen)
        ReleaseDC(nullptr, screen);
    g_dpiScale.store(scale);
    return scale;
}
