#include "tests/support/RegistrySandbox.h"

#include "tests/support/TextBytes.h"

#include "platform/Handles.h"

#include <atomic>
#include <stdexcept>

namespace TestSupport
{
namespace
{
// A root whose sandbox names keep colliding is not one to wait on.
constexpr int kAttempts = 1000;
constexpr REGSAM kViews[] = {KEY_WOW64_64KEY, KEY_WOW64_32KEY};
constexpr int kCreateFailures = 20;
constexpr DWORD kCreateRetryMs = 25;

void DeleteTree(HKEY root, const std::wstring& path, REGSAM view)
{
    if (UniqueKey key; RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS | view, key.Receive()) == ERROR_SUCCESS)
    {
        RegDeleteTreeW(key.Get(), nullptr);
    }
    RegDeleteKeyExW(root, path.c_str(), view, 0);
}
} // namespace

RegistrySandbox::RegistrySandbox(HKEY root, REGSAM view) : m_root(root)
{
    static std::atomic<int> counter{0};
    int failures = 0;
    // Wine reuses process ids: a key an earlier process left behind is never
    // taken over, only a key this call creates.
    for (int attempt = 0; attempt < kAttempts; ++attempt)
    {
        const std::wstring path =
            std::wstring(kParent) + L"\\" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
        UniqueKey key;
        DWORD disposition = 0;
        if (RegCreateKeyExW(m_root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, key.Receive(),
                            &disposition) != ERROR_SUCCESS)
        {
            // Another test program's sandbox may be deleting the shared parent
            // just now (it goes with the last sandbox in it): try again shortly.
            if (++failures >= kCreateFailures)
                break;
            Sleep(kCreateRetryMs);
            continue;
        }
        if (disposition == REG_CREATED_NEW_KEY)
        {
            m_path = path;
            return;
        }
    }
    throw std::runtime_error("no registry sandbox could be made below " + Utf8(kParent));
}

RegistrySandbox::~RegistrySandbox()
{
    for (REGSAM view : kViews)
    {
        DeleteTree(m_root, m_path, view);
        // Fails while another sandbox is still in it.
        RegDeleteKeyExW(m_root, kParent, view, 0);
    }
}

bool RegistrySandbox::CreateKey(const std::wstring& relative, REGSAM view) const
{
    UniqueKey key;
    return RegCreateKeyExW(m_root, Below(relative).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr,
                           key.Receive(), nullptr) == ERROR_SUCCESS;
}

bool RegistrySandbox::SetValue(const std::wstring& relative, const wchar_t* name, DWORD type, const void* data,
                               DWORD bytes, REGSAM view) const
{
    UniqueKey key;
    if (RegCreateKeyExW(m_root, Below(relative).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, key.Receive(),
                        nullptr) != ERROR_SUCCESS)
        return false;
    return RegSetValueExW(key.Get(), name, 0, type, static_cast<const BYTE*>(data), bytes) == ERROR_SUCCESS;
}

bool RegistrySandbox::SetString(const std::wstring& relative, const wchar_t* name, const std::wstring& text, DWORD type,
                                REGSAM view) const
{
    return SetValue(relative, name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)), view);
}

bool RegistrySandbox::KeyExists(const std::wstring& relative, REGSAM view) const
{
    UniqueKey key;
    return RegOpenKeyExW(m_root, Below(relative).c_str(), 0, KEY_READ | view, key.Receive()) == ERROR_SUCCESS;
}
} // namespace TestSupport
