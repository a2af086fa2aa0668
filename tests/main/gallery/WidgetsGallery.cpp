// The dashboard's CPU load, temperature and news widgets side by side on a
// window of their own, as the dashboard's bottom row shows them, for
// scripts/screenshots.sh. It runs from its fixture installation, where
// Heatwatch reads a processor package at 84 °C through the sensor library's
// stand-in. Closed after the seconds given.
//   WidgetsGallery.exe [seconds]
// It tells scripts/screenshots.sh once the CPU widget shows a reading and the
// thermometer is hot, and both are drawn: the screen "widgets" of
// tests/support/ScreenDrawn.h.
#include "main/controls/widgets/CPUMonitorCtrl.h"
#include "main/controls/widgets/NewsfeedCtrl.h"
#include "main/controls/widgets/TempMonitorCtrl.h"

#include "platform/MessagePump.h"
#include "tests/support/ScreenDrawn.h"
#include "toolkit/SharedLibrary.h"

#include <windows.h>

#include <shellapi.h>

#include <cwchar>
#include <string>

namespace
{
constexpr UINT_PTR kCloseTimer = 1;
constexpr UINT_PTR kReadyTimer = 2;
constexpr UINT kReadyPollMs = 200;
constexpr int kDefaultSeconds = 20;
constexpr COLORREF kPageColor = RGB(232, 236, 240);
constexpr COLORREF kWidgetColor = RGB(255, 255, 255);
constexpr int kHeight = 200;
constexpr int kHalfWidth = 95;
constexpr int kWidth = 200;

class GalleryPage : public CZoCtrl
{
  public:
    CCPUMonitorCtrl* cpu = nullptr;
    CTempMonitorCtrl* temperature = nullptr;

  protected:
    void OnTimer(UINT_PTR id) override
    {
        if (id == kCloseTimer)
        {
            DestroyWindow();
            return;
        }
        if (id != kReadyTimer || !cpu || !temperature)
            return;
        // Heatwatch first shows its stored average; the sensor's own reading turns the thermometer hot.
        if (cpu->GetValueLabel().GetText().IsEmpty() || !temperature->GetHotImage().IsVisible())
            return;
        KillTimer(kReadyTimer);
        (void)TestSupport::SignalWhenDrawn(L"widgets");
    }

    void OnDestroy() override
    {
        PostQuitMessage(0);
        CZoCtrl::OnDestroy();
    }
};

void Place(CZoCtrl& widget, int x, int width)
{
    widget.SetWindowPos(nullptr, x, 20, width, kHeight, SWP_NOZORDER);
    widget.Layout();
}
} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    const int seconds = count > 1 ? _wtoi(arguments[1]) : kDefaultSeconds;
    LocalFree(arguments);

    if (!InitSharedLibrary())
        return 2;
    {
        GalleryPage page;
        page.SetBackgroundColor(kPageColor);
        page.SetTransparent(false);
        if (!page.CreateControl(WS_POPUP | WS_VISIBLE, RECT{40, 40, 40 + 10 + 95 + 9 + 95 + 10 + 200 + 10, 280},
                                nullptr, 0))
            return 3;
        CTempMonitorCtrl temperature;
        CCPUMonitorCtrl cpu;
        CNewsfeedCtrl news;
        for (CZoCtrl* widget : std::initializer_list<CZoCtrl*>{&temperature, &cpu})
        {
            widget->SetBackgroundColor(kWidgetColor);
            widget->SetTransparent(false);
        }
        news.SetTransparent(false);
        if (temperature.Create(&page))
            Place(temperature, 10, kHalfWidth);
        if (cpu.Create(&page))
            Place(cpu, 10 + kHalfWidth + 9, kHalfWidth);
        if (news.Create(&page, nullptr, nullptr))
            Place(news, 10 + kHalfWidth + 9 + kHalfWidth + 10, kWidth);
        page.cpu = &cpu;
        page.temperature = &temperature;
        page.SetTimer(kReadyTimer, kReadyPollMs);
        page.SetTimer(kCloseTimer, static_cast<UINT>(seconds) * 1000);
        while (PumpMessage())
        {
        }
    }
    ShutdownSharedLibrary();
    return 0;
}
