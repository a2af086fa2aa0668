#include "bootcompact/harness/HarnessLayer.h"

#include "bootcompact/core/Keyboard.h"

#include <windows.h>

#include <chrono>
#include <cwctype>

namespace bootcompact
{
namespace
{
constexpr wchar_t kHarddiskVolume[] = L"\\Device\\HarddiskVolume1\\";
constexpr wchar_t kDriveC[] = L"\\??\\C:\\";
constexpr auto kDeliveryLimit = std::chrono::seconds(10);

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}
} // namespace

KeyRecord KeyPress(uint16_t makeCode, uint16_t flags)
{
    return KeyRecord{0, makeCode, flags, 0, 0};
}
KeyRecord KeyRelease(uint16_t makeCode, uint16_t flags)
{
    return KeyRecord{0, makeCode, static_cast<uint16_t>(flags | kKeyBreak), 0, 0};
}

HarnessLayer::HarnessLayer()
{
    (void)CreateHeap();
}

HarnessLayer::~HarnessLayer()
{
    DestroyHeap();
}

wchar_t* HarnessLayer::NtPath(const wchar_t* path)
{
    std::wstring mapped = path ? path : L"";
    if (_wcsnicmp(mapped.c_str(), kHarddiskVolume, wcslen(kHarddiskVolume)) == 0)
        mapped = kDriveC + mapped.substr(wcslen(kHarddiskVolume));
    return NativeLayer::NtPath(mapped.c_str());
}

void HarnessLayer::SetKeyboards(std::vector<Keyboard> keyboards, int reportedCount)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keyboards.clear();
    for (Keyboard& keyboard : keyboards)
        m_keyboards.push_back(KeyboardState{std::move(keyboard)});
    m_reportedCount = reportedCount;
}

void HarnessLayer::SetValue(const std::wstring& keyPath, const std::wstring& name, uint32_t type,
                            const std::string& bytes)
{
    m_values[Lower(keyPath + L"|" + name)] = {type, bytes};
}

NtStatus HarnessLayer::RegReadValue(const wchar_t* keyPath, const wchar_t* valueName, uint32_t* type, void* buffer,
                                    uint32_t* size)
{
    if (_wcsicmp(keyPath, kKeyboardCountKey) == 0 && _wcsicmp(valueName, L"Count") == 0)
    {
        if (m_reportedCount < 0)
            return kNameNotFound;
        const uint32_t count = static_cast<uint32_t>(m_reportedCount);
        SetValue(keyPath, valueName, kRegDword, std::string(reinterpret_cast<const char*>(&count), sizeof(count)));
    }
    const auto found = m_values.find(Lower(std::wstring(keyPath) + L"|" + valueName));
    if (found == m_values.end())
        return kNameNotFound;
    const std::string& bytes = found->second.second;
    if (!buffer || *size < bytes.size())
    {
        *size = static_cast<uint32_t>(bytes.size());
        return kBufferTooSmall;
    }
    memset(buffer, 0, *size);
    memcpy(buffer, bytes.data(), bytes.size());
    *size = static_cast<uint32_t>(bytes.size());
    *type = found->second.first;
    return kSuccess;
}

NtStatus HarnessLayer::KeyboardOpen(int index, Handle* keyboard)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= static_cast<int>(m_keyboards.size()) || !m_keyboards[index].script.opens)
        return kNameNotFound;
    m_keyboards[index].open = true;
    *keyboard = reinterpret_cast<Handle>(static_cast<intptr_t>(index + 1));
    return kSuccess;
}

NtStatus HarnessLayer::KeyboardLights(Handle, bool set, uint16_t*)
{
    if (set)
        ++m_lightChanges;
    return kSuccess;
}

NtStatus HarnessLayer::KeyboardRead(Handle keyboard, KeyRecord* record, uint32_t)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        KeyboardState& state = m_keyboards[reinterpret_cast<intptr_t>(keyboard) - 1];
        if (m_keysReleased && state.next < state.script.records.size())
        {
            *record = state.script.records[state.next++];
            record->unit = static_cast<uint16_t>(reinterpret_cast<intptr_t>(keyboard) - 1);
            return kSuccess;
        }
        // Back for more: every record it was given is in the queue.
        if (m_keysReleased)
            state.cameBack = true;
        m_changed.notify_all();
    }
    Sleep(1);
    return kTimeout;
}

NtStatus HarnessLayer::KeyboardClose(Handle keyboard)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keyboards[reinterpret_cast<intptr_t>(keyboard) - 1].open = false;
    return kSuccess;
}

bool HarnessLayer::KeysDelivered()
{
    for (const KeyboardState& state : m_keyboards)
    {
        if (state.open && (state.next < state.script.records.size() || !state.cameBack))
            return false;
    }
    return true;
}

void HarnessLayer::Delay(uint32_t milliseconds)
{
    // The first poll of the prompt releases the scripted keys and waits (in
    // real time) until the readers have queued them all, so what the prompt
    // sees never depends on how threads happen to be scheduled.
    if (milliseconds == kKeyPollMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_keysReleased = true;
        m_changed.wait_for(lock, kDeliveryLimit, [this] { return KeysDelivered(); });
    }
    m_now += milliseconds;
    // Threads polling each other (a reader's end, a lock) still get real time to move.
    Sleep(milliseconds >= 10 ? 1 : 0);
}

void HarnessLayer::Display(const wchar_t* text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_screen += text;
}

void HarnessLayer::DebugPrint(const char* text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_debugger += text;
}

std::wstring HarnessLayer::Screen()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_screen;
}

std::string HarnessLayer::Debugger()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_debugger;
}
} // namespace bootcompact
