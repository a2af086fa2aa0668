#pragma once
// Holds a Windows service stopped while files it keeps open are deleted, and
// starts it again afterwards only when it ran before. A missing service is
// logged and otherwise ignored.
//
//   ServicePause pause(L"wuauserv");   // stops it, waiting a bounded time
//   ... delete ...
//   pause.Resume();                    // or at the end of the object
#include <string>

namespace junksweep
{
class ServicePause
{
  public:
    static constexpr unsigned kStopWaitMs = 30000;
    static constexpr unsigned kPollMs = 250;

    explicit ServicePause(const std::wstring& name);
    ~ServicePause();
    ServicePause(const ServicePause&) = delete;
    ServicePause& operator=(const ServicePause&) = delete;

    // Starts the service again when this object stopped a running one; once.
    void Resume();
    [[nodiscard]] bool WasRunning() const { return m_wasRunning; }

  private:
    std::wstring m_name;
    bool m_wasRunning = false;
};
} // namespace junksweep
