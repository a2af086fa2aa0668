#pragma once
// The classic tracker's visit values between runs: first, previous and current
// visit (seconds since 1970), the visit count and the page-view counter.
// They live as REG_SZ values in the tracker's registry key, below
// "2_<host product>", with an INI file (section DATA) for a registry that
// cannot be written; a value found only in the file moves to the registry.
//
//   VisitStore store(root, key, sessionFile);
//   Visit visit(store);
//   if (visit.Start(now, sessionContinues)) ...   // true: a first visit
//   const std::wstring views = visit.TakePageView(now);
//   visit.RollBack(views);                         // a first request that failed
#include "tracker/classic/ClassicRequest.h"

#include <windows.h>

#include <string>

namespace tracker
{
class VisitStore
{
  public:
    VisitStore(HKEY root, std::wstring key, std::wstring sessionFile);
    // The stored text; empty when missing everywhere.
    std::wstring Read(const wchar_t* name) const;
    // False only when neither the registry nor the file took the value.
    bool Write(const wchar_t* name, const std::wstring& text) const;

  private:
    bool WriteRegistry(const wchar_t* name, const std::wstring& text) const;

    HKEY m_root;
    std::wstring m_key;
    std::wstring m_sessionFile;
};

class Visit
{
  public:
    explicit Visit(const VisitStore& store) : m_store(store) {}

    // Once per run, before the first request: continues or counts a visit.
    // True when this is the visit numbered "1" (PROGRAM/FIRST_VISIT is due).
    bool Start(long long now, bool sessionContinues);
    bool IsStarted() const { return m_started; }
    // The page-view number the next request carries; the store moves on by one.
    std::wstring TakePageView(long long now);
    // Undoes the visit's count when its first request was not sent.
    void RollBack(const std::wstring& pageViews);
    // The values the cookie describes (page views filled by the caller).
    ClassicRequest::Visit Values() const;

  private:
    const VisitStore& m_store;
    bool m_started = false;
    // This run counted a new visit (a continued one has nothing to undo).
    bool m_counted = false;
    std::wstring m_first;
    std::wstring m_previous;
    std::wstring m_current;
    std::wstring m_count;
    std::wstring m_oldLast;
};
} // namespace tracker
