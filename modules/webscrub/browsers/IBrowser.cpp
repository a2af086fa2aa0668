/*
 * Keeps a cached item list for each category and runs a back-end's reading and clearing behind a
 * guard, so that a fault costs one operation and not the caller. Read fills a list through Fill;
 * ClearTogether hands each filled list to ClearIntern, gathers the database changes that
 * ClearDatabase receives meanwhile, and runs them together at the end. The public calls hold
 * m_lock while the guarded work runs on another thread, so a back-end must not call Get, Read or
 * Clear on its own object from there: it would wait for a lock whose holder waits for it.
 */
#include "modules/webscrub/browsers/IBrowser.h"

#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"
#include "platform/ThreadParam.h"
#include "platform/WorkerCrashGuard.h"

#include "foundation/system/ProcessClose.h"
#include "foundation/system/ProcessSearch.h"

#include <exception>
#include <utility>

namespace webscrub
{
namespace
{
constexpr DWORD kCloseTimeLimitMs = 1000;
constexpr const char* kGuardWorkerName = "webscrub::GuardedOperation";
constexpr wchar_t kStoppedReading[] = L"the reading stopped on a fault";
constexpr wchar_t kStoppedClearing[] = L"the clearing stopped on a fault";

// Joins reasons with "; ": "a" followed by "b" gives "a; b", and the first one gets no separator.
void AddReason(std::wstring& reasons, const std::wstring& reason)
{
    reasons += (reasons.empty() ? L"" : L"; ") + reason;
}

struct GuardedWork : ThreadParam
{
    const char* operation = nullptr;
    const std::function<void()>* work = nullptr;
    // Set after the work has returned, so both an exception and a platform fault leave it false.
    bool completed = false;
};

// A fault ends only the guard's worker; the caller goes on with what was done before it.
LONG __stdcall GuardFaultFilter(EXCEPTION_POINTERS* exception, const char* threadName)
{
    const DWORD code = exception && exception->ExceptionRecord ? exception->ExceptionRecord->ExceptionCode : 0;
    CrashHandlerTraceW(TraceLevel::kError, L"Webscrub ## %hs # ERROR # fault 0x%08X stopped the operation", threadName,
                       code);
    return EXCEPTION_EXECUTE_HANDLER;
}

DWORD __cdecl GuardedProc(ThreadParam* parameter)
{
    // The guard passes the base type; the cast finds the derived object again and gives null for
    // any other.
    auto* guarded = dynamic_cast<GuardedWork*>(parameter);
    if (!guarded)
        return 0;
    try
    {
        (*guarded->work)();
        guarded->completed = true;
    }
    catch (const std::exception& error)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Webscrub ## %hs # ERROR # exception: %hs", guarded->operation,
                           error.what());
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Webscrub ## %hs # ERROR # unknown exception", guarded->operation);
    }
    return 0;
}

void GuardExit(void*, DWORD)
{
    // Ends the worker thread alone, with the crash exit code; the thread waiting in RunGuarded
    // goes on from there.
    ExitThread(WorkerCrashGuard::kCrashExitCode);
}

DWORD WINAPI GuardedThread(void* parameter)
{
    auto* guarded = static_cast<GuardedWork*>(parameter);
    WorkerCrashGuard guard(GuardFaultFilter, kGuardWorkerName, GuardExit, guarded);
    return guard.Run(GuardedProc, guarded);
}
} // namespace

// mingw has no __try: the work runs on a thread of its own under the crash
// frame of the framework's workers, which ends only that thread when the work
// faults. A bare thread, as a named worker's stop handshake costs tens of
// milliseconds under Wine for every category read or cleared.
bool RunGuarded(const char* operation, const std::function<void()>& work)
{
    GuardedWork guarded;
    guarded.operation = operation;
    guarded.work = &work;
    UniqueHandle thread(CreateThread(nullptr, 0, GuardedThread, &guarded, 0, nullptr));
    if (!thread)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Webscrub ## %hs # ERROR # no thread for the operation", operation);
        return false;
    }
    // The wait has no time limit because guarded and the work's captured references live on the
    // caller's stack; returning earlier would leave the worker with dangling pointers.
    WaitForSingleObject(thread.Get(), INFINITE);
    return guarded.completed;
}

bool SameText(const std::wstring& left, const std::wstring& right)
{
    // Ordinal comparison does not depend on the user's locale, and the explicit lengths make
    // embedded null characters count too.
    return CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

bool IBrowser::IsRunning()
{
    const std::wstring exeName = GetExeName();
    if (exeName.empty())
        return false;
    return IsProcessRunning(KvString(exeName.c_str()), KvString(), true);
}

void IBrowser::Close()
{
    if (IsRunning())
        CloseProcessesByName(KvString(GetExeName().c_str()), true, kCloseTimeLimitMs);
}

ItemList IBrowser::Get(Category category, bool refresh)
{
    return Read(category, refresh).items;
}

CategoryRead IBrowser::Read(Category category, bool refresh)
{
    CSingleLock lock(m_lock);
    const size_t index = static_cast<size_t>(category);
    ItemList& items = m_lists[index];
    std::wstring& failure = m_readFailures[index];
    // An empty list is read again even without refresh, so a category with nothing in it costs a
    // reading on each call, while a filled one is served from the cache along with its earlier
    // failure text.
    if (items.empty() || refresh)
    {
        items.clear();
        failure.clear();
        // Tells NoteReadFailure which category its reason belongs to; it must be set before the
        // guard starts and reset after it, since outside a fill reasons are dropped.
        m_filling = category;
        const bool completed = RunGuarded("IBrowser::Get", [&] { Fill(category, items); });
        m_filling = kCategoryCount;
        // A reason the back-end noted before the fault says more than the general text, so it is
        // kept. Items gathered before the fault stay in the list as well.
        if (!completed && failure.empty())
            failure = kStoppedReading;
    }
    return {items, failure};
}

void IBrowser::NoteReadFailure(const std::wstring& reason)
{
    if (reason.empty() || m_filling >= kCategoryCount)
        return;
    // The fill runs on the guard's thread while the reader waits holding the lock.
    AddReason(m_readFailures[static_cast<size_t>(m_filling)], reason);
}

void IBrowser::Clear(Category category)
{
    ClearTogether({category});
}

void IBrowser::ClearTogether(const std::vector<Category>& categories)
{
    CSingleLock lock(m_lock);
    m_lastClearTimes = ClearTimes();
    // Only the categories named here lose their old reasons; the others keep those of their own
    // last clear.
    for (const Category category : categories)
        m_clearFailures[static_cast<size_t>(category)].clear();
    std::array<bool, kCategoryCount> gathered{};
    m_gathering = true;
    for (Category category : categories)
    {
        ItemList& items = m_lists[static_cast<size_t>(category)];
        if (items.empty())
            continue;
        // Comparing the queue's size before and after shows whether this category added database
        // work: 2 before and 3 after marks it as gathered, 2 and 2 does not.
        const size_t pending = m_pendingClears.Size();
        m_clearing = category;
        if (!RunGuarded("IBrowser::Clear", [&] { ClearIntern(category, items); }))
            AddReason(m_clearFailures[static_cast<size_t>(category)], kStoppedClearing);
        m_clearing = kCategoryCount;
        gathered[static_cast<size_t>(category)] = m_pendingClears.Size() > pending;
    }
    m_gathering = false;
    // Without database work the file deletions are already done, and the times stay at their
    // defaults.
    if (m_pendingClears.IsEmpty())
        return;
    // Runs after all categories have added their changes, so those sharing a database can be
    // handled as one. If this step faults, each category that had gathered work gets the reason,
    // as it is not known which one was finished.
    if (!RunGuarded("IBrowser::Clear", [&] { m_lastClearTimes = m_pendingClears.Run(); }))
    {
        for (size_t category = 0; category < gathered.size(); ++category)
            if (gathered[category])
                AddReason(m_clearFailures[category], kStoppedClearing);
        return;
    }
    // The tag is the category ClearDatabase stored, which leads each failure back to its own text;
    // a tag outside 0 to 4 belongs to none and is passed over.
    for (const FailedClear& failure : m_pendingClears.LastFailures())
        if (failure.tag >= 0 && failure.tag < kCategoryCount)
            AddReason(m_clearFailures[static_cast<size_t>(failure.tag)], failure.reason);
}

std::wstring IBrowser::ClearFailure(Category category)
{
    CSingleLock lock(m_lock);
    return category < kCategoryCount ? m_clearFailures[static_cast<size_t>(category)] : std::wstring();
}

void IBrowser::ClearDatabase(DatabaseClear clear)
{
    // The clear runs on the guard's thread while ClearTogether waits holding the lock.
    clear.tag = m_clearing;
    // Queued work runs later, so what it needs must live in the moved object and not in locals of
    // the back-end's clear.
    if (m_gathering)
        m_pendingClears.Add(std::move(clear));
    else
        ClearDatabaseWithBackup(std::move(clear));
}

void IBrowser::Fill(Category category, ItemList& items)
{
    switch (category)
    {
    case kCookies:
        GetCookiesIntern(items);
        break;
    case kDownloadHistory:
        GetDownloadHistoryIntern(items);
        break;
    case kFormHistory:
        GetFormHistoryIntern(items);
        break;
    case kBrowseHistory:
        GetBrowseHistoryIntern(items);
        break;
    case kCache:
        GetCacheIntern(items);
        break;
    default:
        break;
    }
}

void IBrowser::ClearIntern(Category category, ItemList& items)
{
    switch (category)
    {
    case kCookies:
        ClearCookiesIntern(items);
        break;
    case kDownloadHistory:
        ClearDownloadHistoryIntern(items);
        break;
    case kFormHistory:
        ClearFormHistoryIntern(items);
        break;
    case kBrowseHistory:
        ClearBrowseHistoryIntern(items);
        break;
    case kCache:
        ClearCacheIntern(items);
        break;
    default:
        break;
    }
}
} // namespace webscrub
