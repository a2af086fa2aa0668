#pragma once
// A machine-wide named mutex that only the system, administrators and the
// interactive user may open. Created inheritable, as every copy of Heatwatch
// creates it; one that another account made first (and keeps from us) cannot
// be opened, and counts as busy for good.
//
//   MachineMutex sdk(L"Global\\CpuIdSdkReadoutMutex", false);
//   if (sdk.Wait(100)) { ... the sensor library's calls ...; sdk.Release(); }
#include "platform/Handles.h"

#include <windows.h>

#include <string>

namespace heatwatch
{
class MachineMutex
{
  public:
    MachineMutex(const std::wstring& name, bool owned);
    MachineMutex(const MachineMutex&) = delete;
    MachineMutex& operator=(const MachineMutex&) = delete;

    [[nodiscard]] bool Exists() const { return static_cast<bool>(m_mutex); }
    [[nodiscard]] bool OwnedAtCreation() const { return m_ownedAtCreation; }
    // True when owned within the time. One a crashed owner left behind is
    // released at once and counts as not obtained: what it guarded may be half done.
    [[nodiscard]] bool Wait(DWORD milliseconds);
    void Release();

  private:
    UniqueHandle m_mutex;
    bool m_ownedAtCreation = false;
};

// True while a mutex of that name exists (whoever made it).
[[nodiscard]] bool NamedMutexExists(const std::wstring& name);
} // namespace heatwatch
