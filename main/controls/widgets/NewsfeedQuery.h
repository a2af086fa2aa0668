#pragma once
// The news widget's question to the news store, asked on a worker thread: the
// store may download an item's picture, and the window thread never waits on
// the network. The answer is kept here and announced by a message posted
// through the window layer (dropped once the window is gone); the window
// takes it back on its own thread.
//
//   CNewsfeedQuery query(lookup);
//   query.Start(*this, kNewsAnswerMessage);  // asks on the worker
//   ... on kNewsAnswerMessage: if (query.TakeAnswer(item, found)) show ...
//   (destruction waits for a question in flight before the lookup goes)
#include "framework/services/NewsfeedItem.h"
#include "platform/CriticalSection.h"
#include "platform/ThreadParam.h"
#include "platform/Wnd.h"
#include "platform/WorkerThread.h"

#include <windows.h>

#include <functional>
#include <memory>

class CNewsfeedQuery : public ThreadParam
{
  public:
    using Lookup = std::function<bool(NewsfeedItem& item)>;

    explicit CNewsfeedQuery(Lookup lookup);
    ~CNewsfeedQuery() override;
    CNewsfeedQuery(const CNewsfeedQuery&) = delete;
    CNewsfeedQuery& operator=(const CNewsfeedQuery&) = delete;

    // Asks once more unless a question is in flight, whose answer then serves.
    // False when the worker did not start.
    // The window outlives the query (the query is one of its members).
    [[nodiscard]] bool Start(CWnd& window, UINT message);
    // The answer posted last; false when there is none waiting.
    [[nodiscard]] bool TakeAnswer(NewsfeedItem& item, bool& found);
    [[nodiscard]] bool IsAsking() const { return m_thread && m_thread->IsRunning(); }

  private:
    static DWORD __cdecl QueryThread(ThreadParam* parameter);
    void Ask();

    Lookup m_lookup;
    CWnd* m_window = nullptr;
    UINT m_message = 0;
    mutable CCriticalSection m_answerLock;
    NewsfeedItem m_item;
    bool m_found = false;
    bool m_answered = false;
    std::unique_ptr<WorkerThread> m_thread;
};
