/*
 * Serves each category from the numbers a test set, counts the calls, and can make a read fail
 * with a noted reason, a C++ exception or a write through a null pointer.
 */
#include "tests/modules/webscrub/FakeBrowser.h"

#include "modules/webscrub/module/WebscrubCheckModule.h"

#include <windows.h>

#include <stdexcept>

using namespace webscrub;

namespace WebscrubTests
{
void FakeBrowser::Fill(webscrub::Category category, webscrub::ItemList& items)
{
    ++reads[category];
    if (!readFailures[category].empty())
    {
        NoteReadFailure(readFailures[category]);
        return;
    }
    for (int i = 0; i < counts[category]; ++i)
    {
        items[m_name + L"#" + std::to_wstring(i)] = L"1";
        if (failFill == 1)
            throw std::runtime_error("fill failed");
        if (failFill == 2)
            *static_cast<volatile int*>(nullptr) = 1;
    }
}

void FakeBrowser::Cleared(webscrub::Category category)
{
    ++clears[category];
    counts[category] = leftAfterClear[category];
    // Looked up anew on each clear and polled without waiting; if the event does not exist, the
    // last noted value stays.
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, webscrub::kSolvingEventName);
    if (event)
    {
        eventSetWhileClearing = WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
        CloseHandle(event);
    }
}
} // namespace WebscrubTests
