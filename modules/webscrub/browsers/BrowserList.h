#pragma once
// The installed back-ends of the process, in the fixed order Chrome, Edge,
// Firefox, Flash, Internet Explorer, Silverlight. Installation is decided on
// the first call and never again; the back-ends live until the process ends.
#include "modules/webscrub/browsers/IBrowser.h"

#include "platform/CriticalSection.h"

#include <string>
#include <vector>

namespace webscrub
{
class CBrowserList
{
  public:
    static CBrowserList& GetInstance();

    // A copy of the list; the back-ends stay the list's.
    std::vector<IBrowser*> GetBrowsers();
    // Ignoring case; of several, the last.
    IBrowser* FindByName(const std::wstring& name);
    // Ignoring case; of several, the first.
    IBrowser* FindByExeName(const std::wstring& exeName);

    // Tests: the list becomes exactly these back-ends (owned by the caller),
    // as if they were the installed ones; an empty list with filled set
    // stands for a machine without browsers.
    void ReplaceForTests(const std::vector<IBrowser*>& browsers);
    // Tests: forget the list, so the next call decides installation again.
    void ResetForTests();
    // How often installation was decided (tests).
    [[nodiscard]] int GetFillCount() const { return m_fillCount; }

  private:
    CBrowserList() = default;
    // Under the lock.
    void FillOnce();

    CCriticalSection m_lock;
    bool m_filled = false;
    int m_fillCount = 0;
    std::vector<IBrowser*> m_browsers;
};
} // namespace webscrub
