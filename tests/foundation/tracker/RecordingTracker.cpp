// A stand-in of the usage tracker library for the binding tests: every call
// becomes one line of tracker-calls-<process id>.log beside the DLL, so a test
// sees what a program sent without any network.
//   load / unload                       the library was mapped / unmapped
//   GetTrackerInstance ...              an export was called
//   T Initialize <path>                 a call on the tracker (K: the KPI tracker)
//   T TrackEvent cat|act|label|value|page|once   texts joined by |, null as (null)
#include "foundation/identity/Tracker.h"
#include "tests/support/TextBytes.h"

#include <windows.h>

#include "platform/Handles.h"
#include <cstdio>
#include <cwchar>
#include <initializer_list>
#include <string>

namespace
{
// Set in DllMain before the first line is recorded. LogPath needs it to find the folder of this
// DLL instead of that of the program that loaded it.
HMODULE g_self = nullptr;

// Keeps the module path up to and including its last backslash, then adds the file name. The
// process id gives two programs that load the same DLL separate logs.
std::wstring LogPath()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(g_self, path, MAX_PATH);
    std::wstring folder = path;
    folder.resize(folder.find_last_of(L'\\') + 1);
    return folder + L"tracker-calls-" + std::to_wstring(GetCurrentProcessId()) + L".log";
}

// Opens, appends and closes for each line, so nothing waits in a buffer if the process ends early.
// Append access puts each write at the end of the file, and the sharing flags let a test read the
// log meanwhile. If the file cannot be opened, the line is dropped and the tracker call goes on.
void Record(const std::wstring& line)
{
    const UniqueFileHandle file(CreateFileW(LogPath().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return;
    const std::wstring text = line + L"\n";
    const std::string bytes = Utf8(text);
    DWORD written = 0;
    WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// A std::wstring must not be built from a null pointer, and the log has to tell null from an empty
// text.
std::wstring Text(const wchar_t* text)
{
    return text ? text : L"(null)";
}

// Puts a bar after each part and then takes the last one off: "a", "b" gives a|b, and an empty
// part still keeps its place. The list must hold at least one part, since pop_back needs a
// character to remove.
std::wstring Joined(std::initializer_list<std::wstring> parts)
{
    std::wstring line;
    for (const std::wstring& part : parts)
        line += part + L"|";
    line.pop_back();
    return line;
}

// In the slot order of ITracker.
class RecordingTracker final : public ITracker
{
  public:
    explicit RecordingTracker(const wchar_t* prefix) : m_prefix(prefix) {}

    int GetInterfaceVersion() override
    {
        Record(m_prefix + L"GetInterfaceVersion");
        return 8450;
    }
    // Off until switched on, so a test sees the answer pass through.
    bool IsEnabled() override
    {
        Record(m_prefix + L"IsEnabled");
        return m_enabled;
    }
    void SetEnabled(bool enabled) override
    {
        Record(m_prefix + L"SetEnabled " + (enabled ? L"1" : L"0"));
        m_enabled = enabled;
    }
    void TrackStart() override { Record(m_prefix + L"TrackStart"); }
    void Initialize(const wchar_t* initialPath) override { Record(m_prefix + L"Initialize " + Text(initialPath)); }
    void SetNoKeepAlive(bool flag) override { Record(m_prefix + L"SetNoKeepAlive " + (flag ? L"1" : L"0")); }
    void SetSessionContinues(bool flag) override { Record(m_prefix + L"SetSessionContinues " + (flag ? L"1" : L"0")); }
    void TrackEventText(const wchar_t* category, const wchar_t* action, const wchar_t* label, const wchar_t* value,
                        const wchar_t* page) override
    {
        Record(m_prefix + L"TrackEventText " +
               Joined({Text(category), Text(action), Text(label), Text(value), Text(page)}));
    }
    void TrackEvent(const wchar_t* category, const wchar_t* action, const wchar_t* label, const wchar_t* value,
                    const wchar_t* page, int once) override
    {
        Record(m_prefix + L"TrackEvent " +
               Joined({Text(category), Text(action), Text(label), Text(value), Text(page), std::to_wstring(once)}));
    }
    void TrackPage(const wchar_t* page) override { Record(m_prefix + L"TrackPage " + Text(page)); }
    void TrackTransaction(const wchar_t* itemName, const wchar_t* itemCode, double price, const wchar_t* orderId,
                          int quantity) override
    {
        // Two decimals, so a price of 9.5 is logged as 9.50.
        wchar_t priceText[32] = {};
        swprintf(priceText, 32, L"%.2f", price);
        Record(m_prefix + L"TrackTransaction " +
               Joined({Text(itemName), Text(itemCode), priceText, Text(orderId), std::to_wstring(quantity)}));
    }
    void SetProduct(const wchar_t* productName) override { Record(m_prefix + L"SetProduct " + Text(productName)); }

  private:
    std::wstring m_prefix;
    bool m_enabled = false;
};

// Counted like the real library: the last destroy deletes, the next get makes anew.
struct Instance
{
    // Kept as a pointer and copied when a tracker is made, so the text must live as long as the
    // Instance; the string literals below do.
    const wchar_t* prefix;
    RecordingTracker* tracker = nullptr;
    LONG uses = 0;
};
Instance g_tracker{L"T "};
Instance g_kpiTracker{L"K "};

// Records the call, makes the tracker if there is none, and counts one more use. Two calls in a
// row return the same pointer with a count of 2.
ITracker* Get(Instance& instance, const wchar_t* name)
{
    Record(name);
    if (!instance.tracker)
        instance.tracker = new RecordingTracker(instance.prefix);
    InterlockedIncrement(&instance.uses);
    return instance.tracker;
}

// Takes one use back and deletes the tracker when none is left: after two gets, the first destroy
// only counts down and the second deletes. From then on, pointers handed out earlier are invalid.
// Without a tracker the call is only recorded.
void Destroy(Instance& instance, const wchar_t* name)
{
    Record(name);
    if (instance.tracker && InterlockedDecrement(&instance.uses) <= 0)
    {
        delete instance.tracker;
        instance.tracker = nullptr;
        instance.uses = 0;
    }
}
} // namespace

// C linkage keeps parameter types out of the function names. The calling convention must match
// that of the caller's function pointers, because in a 32-bit process a __stdcall function clears
// its own arguments from the stack.
extern "C"
{
    ITracker* __stdcall GetTrackerInstance()
    {
        return Get(g_tracker, L"GetTrackerInstance");
    }
    void __stdcall DestroyTrackerInstance()
    {
        Destroy(g_tracker, L"DestroyTrackerInstance");
    }
    ITracker* __stdcall GetKPITrackerInstance()
    {
        return Get(g_kpiTracker, L"GetKPITrackerInstance");
    }
    void __stdcall DestroyKPITrackerInstance()
    {
        Destroy(g_kpiTracker, L"DestroyKPITrackerInstance");
    }
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
    {
        // Must come before Record, which builds the log path from this handle.
        g_self = instance;
        Record(L"load");
    }
    else if (reason == DLL_PROCESS_DETACH)
    {
        // Windows sends the detach both when the library is freed and when the process exits
        // normally, so this line alone does not tell the two apart.
        Record(L"unload");
    }
    // Returning FALSE on attach would make the load fail.
    return TRUE;
}
