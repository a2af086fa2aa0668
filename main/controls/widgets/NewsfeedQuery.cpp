#include "main/controls/widgets/NewsfeedQuery.h"

#include "outside/crashhandler/include/CrashHandler.h"

CNewsfeedQuery::CNewsfeedQuery(Lookup lookup) : m_lookup(std::move(lookup))
{
    m_thread =
        std::make_unique<WorkerThread>(QueryThread, this, CrashHandlerThreadFilter, "CNewsfeedQuery::QueryThread");
}

CNewsfeedQuery::~CNewsfeedQuery()
{
    // The store has no way to cut a download short; its own time limits bound this wait.
    if (m_thread)
        m_thread->StopAndWait();
}

bool CNewsfeedQuery::Start(CWnd& window, UINT message)
{
    if (IsAsking())
        return true;
    m_window = &window;
    m_message = message;
    {
        // An answer not taken yet is older than the one asked for now.
        CSingleLock lock(m_answerLock);
        m_answered = false;
    }
    if (!m_lookup || !m_thread || !m_thread->Start())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### NEWSFEED - the query thread did not start");
        return false;
    }
    return true;
}

bool CNewsfeedQuery::TakeAnswer(NewsfeedItem& item, bool& found)
{
    CSingleLock lock(m_answerLock);
    if (!m_answered)
        return false;
    item = m_item;
    found = m_found;
    m_answered = false;
    return true;
}

DWORD __cdecl CNewsfeedQuery::QueryThread(ThreadParam* parameter)
{
    auto* query = dynamic_cast<CNewsfeedQuery*>(parameter);
    if (!query)
        return 1;
    query->Ask();
    return 0;
}

void CNewsfeedQuery::Ask()
{
    NewsfeedItem item;
    bool found = false;
    try
    {
        found = m_lookup(item);
    }
    catch (...)
    {
        // A store that failed shows no item, as a store without one does.
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### NEWSFEED - the news store failed; no item shown");
        found = false;
        item = NewsfeedItem();
    }
    {
        CSingleLock lock(m_answerLock);
        m_item = std::move(item);
        m_found = found;
        m_answered = true;
    }
    if (!m_window->PostFromAnyThread(m_message))
        CrashHandlerTraceW(TraceLevel::kWarning, L"EXE NEWSFEED - the answer was not posted (%lu)", GetLastError());
}
