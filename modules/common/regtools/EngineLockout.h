#pragma once
// The machine-wide lockout of a registry engine ("Global\<engine> Multiple
// Instance Lockout"): Init, DeInit and every run own the named mutex while
// they work, so two processes never scan, clean or prepare at the same time. Ownership is real: the mutex is waited
// for, released and closed, and one left behind by a crashed owner counts
// as acquired.
#include "platform/Handles.h"

#include <windows.h>

#include <string>

namespace regtools
{
class MyLogfile;

constexpr DWORD kLockoutRetryMs = 100;
constexpr int kInitLockoutTries = 75;
constexpr int kDeInitLockoutTries = 77;
constexpr int kRunLockoutTries = 280;

class EngineLockout
{
  public:
    explicit EngineLockout(std::wstring name) : m_name(std::move(name)) {}
    ~EngineLockout() { Release(); }
    EngineLockout(const EngineLockout&) = delete;
    EngineLockout& operator=(const EngineLockout&) = delete;

    // Waits up to tries × 100 ms; true when owned. log may be null.
    [[nodiscard]] bool Acquire(int tries, MyLogfile* log);
    void Release();
    [[nodiscard]] bool Held() const { return m_held; }
    [[nodiscard]] bool WasAbandoned() const { return m_abandoned; }

  private:
    std::wstring m_name;
    UniqueHandle m_mutex;
    bool m_held = false;
    bool m_abandoned = false;
};

// "Global\<engine> Multiple Instance Lockout", the name every copy of an engine shares.
[[nodiscard]] std::wstring LockoutNameFor(const wchar_t* engineName);

} // namespace regtools
