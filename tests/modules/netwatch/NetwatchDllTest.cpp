// The DLLs as hosts load them: Netwatch.dll through the module loader, and the
// monitoring exports 15 to 20 on a sample module built on the same base.
#include "modules/common/monitoring/MonitoringModule.h"
#include "modules/netwatch/module/NetworkDataModule.h"

#include "framework/include/ModuleInterfaces.h"
#include "framework/include/MonitoringInterfaces.h"
#include "framework/include/VidaRaridInterfaces.h"
#include "framework/loading/ModuleLoader.h"
#include "platform/Handles.h"
#include "tests/support/ModuleEntryPoints.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>

namespace
{
// Loads two libraries from folders beside the running test program, whatever the current directory
// is, and drives their monitoring. One test goes through the module loader and reaches the monitor
// and its rates by casting the module to their interfaces. The other fetches exports by ordinal
// and hands them callbacks that count their calls in two shared atomics. In both, monitoring is
// stopped before the module or its library goes.
std::wstring BesideTheTests(const wchar_t* relative)
{
    wchar_t exe[MAX_PATH];
    std::wstring path(exe, GetModuleFileNameW(nullptr, exe, MAX_PATH));
    return path.substr(0, path.find_last_of(L'\\') + 1) + relative;
}

// The buffer starts zeroed, so a module that writes no title gives an empty string.
std::wstring Title(IModule& module)
{
    wchar_t title[64] = {};
    module.GetTitle(title, 64);
    return title;
}
} // namespace

TEST(NetwatchDll, OffersTheMonitorAndItsRatesAndExportsOnlyTheTwoEntryPoints)
{
    ModuleLoader loader;
    // The loader looks after this module, so the test never destroys it; the pointers cast from it
    // below are good only until Unload.
    IModule* module = loader.LoadModule(BesideTheTests(L"modules\\Netwatch\\Netwatch.dll").c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->GetModuleType(), 0x24F);
    EXPECT_EQ(Title(*module), L"Netwatch");
    EXPECT_EQ(GetProcAddress(loader.GetLibrary(), "GetTitleOfModule"), nullptr);

    auto* holder = dynamic_cast<IVidaRaridHolder*>(module);
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(holder->GetVidaRaridCount(), 1);
    wchar_t settings[1024] = {};
    holder->GetVidaRarid(0)->GetSettingsAsXML(settings, 1024);
    EXPECT_NE(std::wstring(settings).find(L"NetworkVidaZuzevUdiruv"), std::wstring::npos);

    auto* monitor = dynamic_cast<IMonitoringModule*>(module);
    auto* rates = dynamic_cast<netwatch::INetworkDataModule*>(module);
    ASSERT_NE(monitor, nullptr);
    ASSERT_NE(rates, nullptr);
    // The interval is set before the start, and the sleep after it leaves the loop time for some
    // readings.
    monitor->SetMonitoringInterval(100);
    ASSERT_TRUE(monitor->StartMonitoring(nullptr, 0));
    Sleep(400);
    // The machine's own traffic: any rate will do, as long as it reads and stops.
    (void)rates->GetReceiveRate();
    (void)rates->GetSendRate();
    // Must come before Unload: a loop still running would be executing code from a library that is
    // gone.
    monitor->StopMonitoring();
    loader.Unload();
}

namespace
{
using StartExport = bool(__stdcall*)(IModule*);
using IntervalExport = void(__stdcall*)(IModule*, unsigned int);
using WarningExport = void(__stdcall*)(IModule*, void*, monitoring::CMonitoringModule::WarningCallback, float);
using ValueExport = void(__stdcall*)(IModule*, void*, monitoring::CMonitoringModule::ValueCallback);

// MAKEINTRESOURCEA packs the number into the pointer argument, which GetProcAddress then takes as
// an ordinal. A missing one gives null. Nothing checks the signature, so Function must match the
// export, calling convention included; the step through void* avoids cast warnings.
template <typename Function> Function ByOrdinal(HMODULE library, WORD ordinal)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, MAKEINTRESOURCEA(ordinal))));
}

// Atomic, so that a callback on another thread can count while the test reads.
std::atomic<int> g_values{0};
std::atomic<int> g_warnings{0};

// Returns 90, above the limit of 80 the test sets, so each reading should bring a warning.
float __cdecl HotValue(void*)
{
    ++g_values;
    return 90.0f;
}

void __cdecl Warn(void*)
{
    ++g_warnings;
}
} // namespace

TEST(MonitoringExports, DriveTheLoopByOrdinal)
{
    const UniqueLibrary library(
        LoadLibraryW(BesideTheTests(L"testdata\\MonitoringSample\\MonitoringSample.dll").c_str()));
    ASSERT_TRUE(library);
    const ModuleEntryPoints entries(library.Get());
    // Start, stop and running share one type because each takes the module and answers a bool.
    const auto start = ByOrdinal<StartExport>(library.Get(), 15);
    const auto stop = ByOrdinal<StartExport>(library.Get(), 16);
    const auto interval = ByOrdinal<IntervalExport>(library.Get(), 17);
    const auto warning = ByOrdinal<WarningExport>(library.Get(), 18);
    const auto value = ByOrdinal<ValueExport>(library.Get(), 19);
    const auto running = ByOrdinal<StartExport>(library.Get(), 20);
    ASSERT_TRUE(start && stop && interval && warning && value && running);

    // A null object answers the failure value, as every entry point does.
    EXPECT_FALSE(start(nullptr));
    EXPECT_FALSE(running(nullptr));

    IModule* module = entries.create();
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(stop(module)); // never started
    EXPECT_FALSE(running(module));
    interval(module, 10);
    value(module, nullptr, HotValue);
    warning(module, nullptr, Warn, 80.0f);
    EXPECT_TRUE(start(module));
    EXPECT_TRUE(running(module));
    // Three warnings show that the loop repeats; waiting for the count does not depend on how fast
    // the machine is.
    ASSERT_TRUE(TestSupport::WaitFor([] { return g_warnings >= 3; }));
    EXPECT_TRUE(stop(module));
    EXPECT_FALSE(running(module));
    // Compared only after the stop: while the loop runs, a value may already be counted and its
    // warning not yet.
    EXPECT_EQ(g_warnings.load(), g_values.load());
    // Runs while the library is still loaded, as library is released only when the test returns.
    entries.destroy(module);
}
