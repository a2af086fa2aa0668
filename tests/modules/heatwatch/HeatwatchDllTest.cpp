// Heatwatch.dll as hosts load it: a copy in a sandbox installation
// (modules\Heatwatch\ with the sensor library's stand-in beside it, or
// without one as the product ships it, and an install.cfg whose user content
// folder receives the log and statistics), driven through its entry points.
#include "modules/common/monitoring/MonitoringModule.h"
#include "modules/heatwatch/engine/TemperatureText.h"

#include "foundation/paths/LocalizedTexts.h"
#include "framework/include/MonitoringInterfaces.h"
#include "platform/Handles.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/ModuleEntryPoints.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

namespace
{
const std::string kPackageAt50AfterAHotterCore =
    "Device=4,Test Processor\r\nSensor=Core #0,60,40,70\r\nSensor=Package id 0,50,45,60\r\n";

class HeatwatchInstallation
{
  public:
    explicit HeatwatchInstallation(bool withLibrary)
    {
        m_root.Create(L"install.cfg", "[install]\r\nUserContentPath=" + Narrow(m_root.Path(L"user\\")) + "\r\n");
        (void)m_root.CreateFolder(L"user");
        const std::wstring folder = m_root.CreateFolder(L"modules\\Heatwatch");
        Copy(TestSupport::ProgramFolder() + L"modules\\Heatwatch\\Heatwatch.dll", folder + L"Heatwatch.dll");
        if (withLibrary)
            Copy(TestSupport::ProgramFolder() + L"fixtures\\cpuidsdk\\cpuidsdk.dll", folder + L"cpuidsdk.dll");
        Describe(kPackageAt50AfterAHotterCore);
    }

    [[nodiscard]] std::wstring Dll() const { return m_root.Path(L"modules\\Heatwatch\\Heatwatch.dll"); }
    // The machine the sensor library's stand-in describes.
    void Describe(const std::string& machine) const { m_root.Create(L"modules\\Heatwatch\\cpuidsdk.ini", machine); }
    // The calls the stand-in logged.
    [[nodiscard]] std::string LibraryLog() const
    {
        return TestSupport::ReadWholeFile(m_root.Path(L"modules\\Heatwatch\\cpuidsdk.log"));
    }
    void Store(const std::string& statistics) const { m_root.Create(L"user\\Heatwatch\\Heatwatch.cfg", statistics); }
    [[nodiscard]] std::string Statistics() const
    {
        return TestSupport::ReadWholeFile(m_root.Path(L"user\\Heatwatch\\Heatwatch.cfg"));
    }
    [[nodiscard]] std::string Log() const
    {
        return TestSupport::ReadWholeFile(m_root.Path(L"user\\Heatwatch\\Heatwatch.log"));
    }

  private:
    static std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }
    static void Copy(const std::wstring& from, const std::wstring& to)
    {
        if (!CopyFileW(from.c_str(), to.c_str(), FALSE))
            throw std::runtime_error("a part of the installation is not built");
    }

    TestSupport::SandboxFolder m_root;
};

template <typename Function> Function ByOrdinal(HMODULE library, WORD ordinal)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, MAKEINTRESOURCEA(ordinal))));
}

using FlagExport = bool(__stdcall*)(IModule*);
using WarningExport = void(__stdcall*)(IModule*, void*, monitoring::CMonitoringModule::WarningCallback, float);

std::wstring Text(const ModuleEntryPoints& entries, IModule* module)
{
    wchar_t text[64] = {};
    (void)entries.text(module, text, 64);
    return text;
}

// What the module shows for a temperature in the unit of this machine's user.
std::wstring Shown(float celsius)
{
    return heatwatch::FormatTemperature(celsius, !heatwatch::UsesFahrenheit(GetUserLanguageCode().GetString()));
}

size_t Count(const std::string& text, const std::string& line)
{
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++count;
    return count;
}

std::atomic<int> g_warnings{0};
void __cdecl CountWarning(void*)
{
    ++g_warnings;
}
} // namespace

TEST(HeatwatchDll, ThroughTheMonitoringExportsThePackageIsReadAndTheStopLeavesTheStatistics)
{
    const HeatwatchInstallation installation(true);
    {
        const UniqueLibrary library(LoadLibraryW(installation.Dll().c_str()));
        ASSERT_TRUE(library);
        const ModuleEntryPoints entries(library.Get());
        const auto start = ByOrdinal<FlagExport>(library.Get(), 15);
        const auto stop = ByOrdinal<FlagExport>(library.Get(), 16);
        const auto warning = ByOrdinal<WarningExport>(library.Get(), 18);
        const auto running = ByOrdinal<FlagExport>(library.Get(), 20);
        ASSERT_TRUE(start && stop && warning && running && entries.create && entries.destroy);

        IModule* module = entries.create();
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->GetModuleType(), 0x24F);
        EXPECT_NE(dynamic_cast<IMonitoringModule*>(module), nullptr) << "what the dashboard's widget takes";
        g_warnings = 0;
        warning(module, nullptr, CountWarning, 85.0f);
        EXPECT_TRUE(start(module));
        ASSERT_TRUE(TestSupport::WaitFor([&] { return running(module); }));
        ASSERT_TRUE(TestSupport::WaitFor([&] { return Text(entries, module) == Shown(50.0f); }))
            << "the package, kind 0, not the hotter core";
        EXPECT_NEAR(entries.level(module), 323.15 / 358.15, 1e-5);
        EXPECT_TRUE(stop(module));
        EXPECT_FALSE(running(module));
        EXPECT_EQ(g_warnings.load(), 0) << "50 is below the package's 85";
        entries.destroy(module);
    }
    EXPECT_TRUE(MatchesGolden(L"heatwatch\\Heatwatch.cfg", installation.Statistics()));
    EXPECT_NE(installation.Log().find("HW=CPU_Pkg"), std::string::npos) << installation.Log();
}

TEST(HeatwatchDll, ASecondCreateGivesTheSameObjectWhichOnlyTheSecondDestroyDeletes)
{
    const HeatwatchInstallation installation(true);
    const UniqueLibrary library(LoadLibraryW(installation.Dll().c_str()));
    ASSERT_TRUE(library);
    const ModuleEntryPoints entries(library.Get());
    IModule* first = entries.create();
    IModule* second = entries.create();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first);

    entries.destroy(first);
    EXPECT_EQ(Text(entries, second), Shown(28.0f)) << "still there: the default stored average";
    EXPECT_EQ(Count(installation.Log(), "Stop: Heatwatch"), 0u) << installation.Log();
    entries.destroy(second);
    EXPECT_EQ(Count(installation.Log(), "Stop: Heatwatch"), 1u) << installation.Log();

    IModule* third = entries.create();
    ASSERT_NE(third, nullptr);
    entries.destroy(third);
    // The log is written out when its object goes.
    EXPECT_EQ(Count(installation.Log(), "Start: Heatwatch"), 2u) << "a new object after the last destroy";
}

// The product ships no sensor library: the module shows what it stored.
TEST(HeatwatchDll, WithoutTheSensorLibraryTheStartFailsAndTheStoredAverageShows)
{
    const HeatwatchInstallation installation(false);
    installation.Store("[Statistics]\r\nLastAvgValue=35000\r\n");
    const UniqueLibrary library(LoadLibraryW(installation.Dll().c_str()));
    ASSERT_TRUE(library);
    const ModuleEntryPoints entries(library.Get());
    const auto start = ByOrdinal<FlagExport>(library.Get(), 15);
    const auto running = ByOrdinal<FlagExport>(library.Get(), 20);
    ASSERT_TRUE(start && running);
    IModule* module = entries.create();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(Text(entries, module), Shown(35.0f));
    EXPECT_FALSE(start(module));
    EXPECT_FALSE(running(module));
    EXPECT_EQ(Text(entries, module), Shown(35.0f));
    entries.destroy(module);
    EXPECT_EQ(GetModuleHandleW(L"cpuidsdk.dll"), nullptr);
}

// A host that destroys the module on its window's thread while the sensor library's Init hangs gets
// its thread back long before the library lets go: the module, its library and this DLL stay in memory
// for the thread inside, which ends normally once Init returns, even after the host freed the DLL.
TEST(HeatwatchDll, TheLastDestroyReturnsWhileTheLibrarysInitHangs)
{
    const HeatwatchInstallation installation(true);
    installation.Describe("InitHang=1\r\n" + kPackageAt50AfterAHotterCore);
    HMODULE library = LoadLibraryW(installation.Dll().c_str());
    ASSERT_NE(library, nullptr);
    const ModuleEntryPoints entries(library);
    const auto start = ByOrdinal<FlagExport>(library, 15);
    ASSERT_TRUE(start && entries.create && entries.destroy);
    IModule* module = entries.create();
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(start(module));
    ASSERT_TRUE(TestSupport::WaitFor([&] { return installation.LibraryLog().find("Init ") != std::string::npos; }));

    std::atomic<bool> destroyed{false};
    std::thread host([&] {
        entries.destroy(module);
        destroyed = true;
    });
    // The stand-in's Init hangs for a minute while the file says so, far longer than this wait.
    const bool returned = TestSupport::WaitFor([&] { return destroyed.load(); });
    EXPECT_EQ(installation.LibraryLog().find("DestroyInstance"), std::string::npos) << "nothing freed under Init";
    installation.Describe(kPackageAt50AfterAHotterCore);
    host.join();
    EXPECT_TRUE(returned) << "the destroy waited for the hanging library";
    EXPECT_NE(installation.Log().find("Heatwatch stays in memory"), std::string::npos) << installation.Log();
    FreeLibrary(library);
    // Init returned: the thread goes on in the DLL the host let go of, searches once more and ends.
    EXPECT_TRUE(TestSupport::WaitFor([&] {
        return installation.Log().find("GetBestCpuIdDevice") != std::string::npos;
    })) << installation.Log()
        << "\n"
        << installation.LibraryLog();
    EXPECT_NE(GetModuleHandleW(installation.Dll().c_str()), nullptr) << "kept for the thread inside";
}
