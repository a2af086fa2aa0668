#pragma once
// The layer bootcompact_harness and the tests run the core on under Wine:
// the native layer's real NT file calls (a hive's "\Device\HarddiskVolume1\"
// path is taken as "\??\C:\", the only form Wine opens), with a clock that
// passes at once, a fixed local time, a scripted keyboard, the screen and the
// debugger output kept as text, and scripted registry values.
#include "bootcompact/native/NativeLayer.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace bootcompact
{
class HarnessLayer : public NativeLayer
{
  public:
    HarnessLayer();
    ~HarnessLayer();

    // A keyboard class device: one that fails to open, or one with records it
    // delivers once the prompt waits for a key.
    struct Keyboard
    {
        bool opens = true;
        std::vector<KeyRecord> records;
    };
    void SetKeyboards(std::vector<Keyboard> keyboards, int reportedCount);
    // A registry value the layer answers instead of the registry (type, bytes).
    void SetValue(const std::wstring& keyPath, const std::wstring& name, uint32_t type, const std::string& bytes);
    void SetLocalTime(const TimeFields& time) { m_time = time; }

    [[nodiscard]] std::wstring Screen();
    [[nodiscard]] std::string Debugger();
    [[nodiscard]] uint64_t Clock() const { return m_now; }
    [[nodiscard]] int LightChanges() const { return m_lightChanges; }

    NtStatus RegReadValue(const wchar_t* keyPath, const wchar_t* valueName, uint32_t* type, void* buffer,
                          uint32_t* size) override;
    NtStatus KeyboardOpen(int index, Handle* keyboard) override;
    NtStatus KeyboardLights(Handle keyboard, bool set, uint16_t* lights) override;
    NtStatus KeyboardRead(Handle keyboard, KeyRecord* record, uint32_t timeoutMs) override;
    NtStatus KeyboardClose(Handle keyboard) override;
    void Delay(uint32_t milliseconds) override;
    uint64_t NowMs() override { return m_now; }
    void LocalTime(TimeFields* time) override { *time = m_time; }
    void Display(const wchar_t* text) override;
    void DebugPrint(const char* text) override;

  protected:
    wchar_t* NtPath(const wchar_t* path) override;

  private:
    struct KeyboardState
    {
        Keyboard script;
        size_t next = 0;
        bool open = false;
        bool cameBack = false;
    };
    bool KeysDelivered();

    std::atomic<uint64_t> m_now{1000000};
    TimeFields m_time{2026, 12, 15, 9, 5, 7, 42};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<KeyboardState> m_keyboards;
    int m_reportedCount = -1;
    bool m_keysReleased = false;
    std::atomic<int> m_lightChanges{0};
    std::map<std::wstring, std::pair<uint32_t, std::string>> m_values;
    std::wstring m_screen;
    std::string m_debugger;
};

// A key press (and its release) as a keyboard delivers them.
KeyRecord KeyPress(uint16_t makeCode, uint16_t flags = 0);
KeyRecord KeyRelease(uint16_t makeCode, uint16_t flags = 0);
} // namespace bootcompact
