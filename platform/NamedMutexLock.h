#pragma once
// Holds a named mutex for one scope: the lock of a file or store that several
// processes of the session (main program, tray, modules) change. A mutex that
// cannot be had in time is passed over and Owned() says so; the caller decides
// whether to go on. An abandoned mutex counts as had: its owner died.
#include "platform/Handles.h"

#include <windows.h>

#include <functional>
#include <string>

class CNamedMutexLock
{
  public:
    // busy, when given, is told once that another holds the mutex, just before the wait for it.
    CNamedMutexLock(const std::wstring& name, DWORD waitMs, const std::function<void()>& busy = {})
        : m_mutex(CreateMutexW(nullptr, FALSE, name.c_str()))
    {
        if (!m_mutex)
            return;
        DWORD wait = WaitForSingleObject(m_mutex.Get(), 0);
        if (wait == WAIT_TIMEOUT && waitMs != 0)
        {
            if (busy)
                busy();
            wait = WaitForSingleObject(m_mutex.Get(), waitMs);
        }
        m_owned = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    }
    ~CNamedMutexLock()
    {
        if (m_owned)
            ReleaseMutex(m_mutex.Get());
    }
    CNamedMutexLock(const CNamedMutexLock&) = delete;
    CNamedMutexLock& operator=(const CNamedMutexLock&) = delete;

    [[nodiscard]] bool Owned() const { return m_owned; }

  private:
    UniqueHandle m_mutex;
    bool m_owned = false;
};
