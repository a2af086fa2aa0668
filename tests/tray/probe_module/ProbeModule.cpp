// A module for the tray's tests, copied into a fixture installation under
// several names. Its type bits come from its own file name: the file
// modules\Bits_<hex>\Bits_<hex>.dll has the type 0x<hex>; another name has the type of a plain
// check module. Its pause between progress steps comes from probe-pace.txt
// beside it ("<ms>"), so a test can hold a check running; its results are fixed,
// so the tray's answers can be compared byte for byte.
#include "framework/include/ModuleExports.h"
#include "framework/module/CheckModule.h"
#include "framework/module/ModuleInstance.h"

#include <cstdio>
#include <cwchar>
#include <string>

namespace
{
constexpr int kProgressSteps = 4;
constexpr DWORD kPathChars = 32768;
constexpr double kFoundLevel = 42.0;

std::wstring OwnPath()
{
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&OwnPath), &self))
        return {};
    std::wstring path(kPathChars, L'\0');
    path.resize(GetModuleFileNameW(self, path.data(), kPathChars));
    return path;
}

int TypeFromName()
{
    const std::wstring path = OwnPath();
    const size_t name = path.find_last_of(L'\\') + 1;
    if (path.compare(name, 5, L"Bits_") != 0)
        return ModuleType::kCheckModuleBase;
    return static_cast<int>(std::wcstol(path.c_str() + name + 5, nullptr, 16));
}

int PauseFromFile()
{
    std::wstring path = OwnPath();
    path.resize(path.find_last_of(L'\\') + 1);
    path += L"probe-pace.txt";
    FILE* file = _wfopen(path.c_str(), L"r");
    if (file == nullptr)
        return 0;
    int pause = 0;
    if (std::fscanf(file, "%d", &pause) != 1)
        pause = 0;
    std::fclose(file);
    return pause;
}

class CProbeModule final : public CCheckModule, public ISwitchModule
{
  public:
    CProbeModule() : m_type(TypeFromName())
    {
        m_title = L"Probe";
        m_identifier = L"Probe";
    }

    int GetModuleType() override { return m_type; }

    void ExecuteCheckInternal(int flags) override
    {
        m_flags = flags;
        if (!ReportSteps())
            return;
        m_subResults = {{1, 10.0, L"First finding"}, {2, 20.0, L"Second finding"}};
        SetResult(
            {kFoundLevel, L"2 findings", L"Probe description", L"Probe details, flags " + std::to_wstring(flags)});
    }

    void ExecuteResolveInternal(int) override
    {
        if (!ReportSteps())
            return;
        m_subResults.clear();
        SetResult({0.0, L"All solved", L"", L""});
    }

    bool Switch(int on, int parameter) override
    {
        m_switch = on;
        m_switchParameter = parameter;
        return true;
    }
    int GetSwitchState(const wchar_t*, int, int) override { return m_switch; }
    int GetSwitchText(wchar_t*, int) override { return 0; }
    int GetSwitchOnBtnTitle(wchar_t*, int) override { return 0; }
    int GetSwitchOffBtnTitle(wchar_t*, int) override { return 0; }

  private:
    bool ReportSteps()
    {
        const int pause = PauseFromFile();
        for (int step = 0; step <= kProgressSteps; ++step)
        {
            if (!SetProgress(100.0 * step / kProgressSteps))
                return false;
            if (pause > 0 && step < kProgressSteps)
                Sleep(static_cast<DWORD>(pause));
        }
        return true;
    }

    int m_type;
    int m_flags = 0;
    int m_switch = 0;
    int m_switchParameter = 0;
};
} // namespace

IModule* NewModule()
{
    return ModuleInstance::New<CProbeModule>();
}
