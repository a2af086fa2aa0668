// A module built from the framework alone, for the contract tests and the
// demo host. Its flags argument is the pause in milliseconds between progress
// steps, so tests can cancel a running check or resolve. With the hosts' -1 (as
// the tray passes it) the pace comes from sample-pace.txt beside the DLL, when
// there is one: "<pause ms> <letters>", the letters a..z, repeated, that many
// times added to the details, for answers far beyond a reply buffer.
#include "framework/include/ModuleExports.h"
#include "framework/loading/LiveModules.h"
#include "framework/module/CheckModule.h"
#include "framework/module/ModuleInstance.h"

#include <cstdio>
#include <memory>
#include <string>

namespace
{
constexpr int kProgressSteps = 4;
constexpr DWORD kPathChars = 32768;

struct Pace
{
    int pauseMs = 0;
    size_t extraDetails = 0;
};

Pace ReadPaceFile()
{
    Pace pace;
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&ReadPaceFile), &self))
        return pace;
    std::wstring path(kPathChars, L'\0');
    path.resize(GetModuleFileNameW(self, path.data(), kPathChars));
    path.resize(path.find_last_of(L'\\') + 1);
    path += L"sample-pace.txt";
    FILE* file = _wfopen(path.c_str(), L"r");
    if (file == nullptr)
        return pace;
    unsigned long long extra = 0;
    if (std::fscanf(file, "%d %llu", &pace.pauseMs, &extra) >= 1)
        pace.extraDetails = static_cast<size_t>(extra);
    std::fclose(file);
    return pace;
}

std::wstring Letters(size_t count)
{
    std::wstring letters(count, L'a');
    for (size_t i = 0; i < count; ++i)
        letters[i] = static_cast<wchar_t>(L'a' + i % 26);
    return letters;
}
constexpr double kFoundLevel = 42.0;

// Stands in for a page control: the contract only hands the pointer over.
struct SamplePage
{
    int unused = 0;
};

class CSampleModule final : public CCheckModule, public IGuiModule
{
  public:
    CSampleModule()
    {
        m_title = L"Sample Module";
        m_identifier = L"Sample";
        m_description = L"Checks nothing and finds three sample problems.";
        m_descriptionHeader = L"Sample";
        m_checkBtnTitle = L"Check";
        m_checkAgainBtnTitle = L"Check again";
        m_resolveBtnTitle = L"Fix";
    }

    int GetModuleType() override { return ModuleType::kGuiModuleBase; }

    void ExecuteCheckInternal(int flags) override
    {
        const Pace pace = flags == kDefaultRunFlags ? ReadPaceFile() : Pace{flags, 0};
        if (!ReportSteps(pace.pauseMs))
            return;
        m_subResults = {{1, 10.0, L"First \"sample\" problem"}, {2, 20.0, L"Second problem"}, {1, 12.5, L"Third"}};
        // The process id shows which process ran the check: this one, or the tray.
        SetResult(
            {kFoundLevel, L"3 problems found", L"Sample description",
             L"Sample details (process " + std::to_wstring(GetCurrentProcessId()) + L")" + Letters(pace.extraDetails)});
    }

    void ExecuteResolveInternal(int flags) override
    {
        if (!ReportSteps(flags == kDefaultRunFlags ? ReadPaceFile().pauseMs : flags))
            return;
        m_solvedCount = static_cast<int>(m_subResults.size());
        m_subResults.clear();
        SetResult({0.0, L"All problems solved", L"", L""});
    }

    CZoCtrl* GetGUICtrl() override
    {
        if (!m_page)
            m_page = std::make_unique<SamplePage>();
        return reinterpret_cast<CZoCtrl*>(m_page.get());
    }

    void ReleaseGUICtrl() override { m_page.reset(); }

  private:
    // False when the host asked to stop.
    bool ReportSteps(int pauseMs)
    {
        for (int step = 0; step <= kProgressSteps; ++step)
        {
            if (!SetProgress(100.0 * step / kProgressSteps))
                return false;
            if (pauseMs > 0 && step < kProgressSteps)
                Sleep(static_cast<DWORD>(pauseMs));
        }
        return true;
    }

    std::unique_ptr<SamplePage> m_page;
};
} // namespace

IModule* NewModule()
{
    return ModuleInstance::New<CSampleModule>();
}

// Lets a host see that DestroyInstanceOfModule really deleted an object.
extern "C" int __stdcall GetLiveModuleCountOfSample()
{
    return CCheckModule::LiveModuleCount();
}

// The tray program this process started itself (0: none), as the last module object will end it.
extern "C" DWORD __stdcall GetStartedTrayOfSample()
{
    return LiveModules::StartedTrayProcessId();
}
