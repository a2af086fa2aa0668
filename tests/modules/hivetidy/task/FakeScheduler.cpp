/*
 * Gives the fake scheduler, its enumerator, its task and its trigger their behaviour around one
 * shared log. Operations pass through FakeScheduler::Answer, which notes the call's name and
 * argument and looks up its result. The task and the trigger reach it through their owner
 * reference, so one list shows the order across the objects. Next is not logged; it walks the job
 * names from the position that Enum rewinds.
 */
#include "tests/modules/hivetidy/task/FakeScheduler.h"

#include <objbase.h>

#include <algorithm>

#include <cwchar>

namespace TestSupport
{

namespace
{
// The string is returned as COM memory, which the caller releases with CoTaskMemFree, hence
// CoTaskMemAlloc. The extra element holds the terminator; a failed allocation returns null.
LPWSTR CopyForCaller(const std::wstring& text)
{
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy)
        wcscpy(copy, text.c_str());
    return copy;
}

// A std::wstring must not be built from a null pointer, and the marker keeps null apart from an
// empty string in the recorded arguments.
std::wstring Text(LPCWSTR text)
{
    return text ? std::wstring(text) : std::wstring(L"(null)");
}
} // namespace

HRESULT FakeScheduler::Answer(const std::string& call, const std::wstring& argument)
{
    // Recorded before the lookup, so a call scripted to fail still shows up. A repeated call
    // overwrites its earlier argument but adds another entry to calls.
    calls.push_back(call);
    arguments[call] = argument;
    const auto found = answers.find(call);
    return found == answers.end() ? S_OK : found->second;
}

HRESULT FakeScheduler::Enum(IEnumWorkItems** result)
{
    const HRESULT answer = Answer("Enum");
    if (FAILED(answer))
        return answer;
    // The one enumerator is shared, so it has to go back to the first name here or a second Enum
    // would continue where the last one stopped.
    items.served = 0;
    *result = &items;
    return S_OK;
}

// Hands out the same task whatever the name, listed in jobs or not. The cast through ITask is
// needed because FakeTask inherits IUnknown twice and a direct conversion would be ambiguous.
HRESULT FakeScheduler::Activate(LPCWSTR name, REFIID, IUnknown** object)
{
    const HRESULT answer = Answer("Activate", Text(name));
    if (FAILED(answer))
        return answer;
    *object = static_cast<ITask*>(&task);
    return S_OK;
}

// Leaves jobs as it is, so a later Enum still lists the deleted name.
HRESULT FakeScheduler::Delete(LPCWSTR name)
{
    return Answer("Delete", Text(name));
}

HRESULT FakeScheduler::NewWorkItem(LPCWSTR name, REFCLSID, REFIID, IUnknown** object)
{
    const HRESULT answer = Answer("NewWorkItem", Text(name));
    if (FAILED(answer))
        return answer;
    *object = static_cast<ITask*>(&task);
    return S_OK;
}

// Serves the names in batches. With five jobs and a count of three, the calls yield three names
// with S_OK, two with S_FALSE, then a null array with S_FALSE.
HRESULT FakeWorkItems::Next(ULONG count, LPWSTR** names, ULONG* fetched)
{
    *fetched = 0;
    *names = nullptr;
    if (served >= m_names.size())
        return S_FALSE;
    const ULONG step = static_cast<ULONG>(std::min<size_t>(count, m_names.size() - served));
    *names = static_cast<LPWSTR*>(CoTaskMemAlloc(step * sizeof(LPWSTR)));
    // Every name is its own allocation, so the caller frees the strings as well as the array.
    for (ULONG i = 0; i < step; ++i)
        (*names)[i] = CopyForCaller(m_names[served + i]);
    served += step;
    *fetched = step;
    return step == count ? S_OK : S_FALSE;
}

// The structure is copied into the scheduler, so a test can read it after the caller's own trigger
// is gone; a scripted failure leaves the earlier copy.
HRESULT FakeTrigger::SetTrigger(const PTASK_TRIGGER trigger)
{
    const HRESULT answer = m_owner.Answer("SetTrigger");
    if (SUCCEEDED(answer))
        m_owner.trigger = *trigger;
    return answer;
}

HRESULT FakeTask::QueryInterface(REFIID iid, void** object)
{
    if (IsEqualIID(iid, IID_ITask) || IsEqualIID(iid, IID_IUnknown))
        *object = static_cast<ITask*>(this);
    else if (IsEqualIID(iid, IID_IPersistFile))
    {
        // Not a scheduler method name but a key of its own, so that a test can refuse just this
        // interface.
        const HRESULT answer = m_owner.Answer("QueryPersistFile");
        if (FAILED(answer))
            return answer;
        *object = static_cast<IPersistFile*>(this);
    }
    else
        return E_NOINTERFACE;
    return S_OK;
}

HRESULT FakeTask::CreateTrigger(WORD* index, ITaskTrigger** trigger)
{
    const HRESULT answer = m_owner.Answer("CreateTrigger");
    if (FAILED(answer))
        return answer;
    *index = 0;
    *trigger = &m_trigger;
    return S_OK;
}

HRESULT FakeTask::SetComment(LPCWSTR text)
{
    return m_owner.Answer("SetComment", Text(text));
}
HRESULT FakeTask::SetCreator(LPCWSTR text)
{
    return m_owner.Answer("SetCreator", Text(text));
}
HRESULT FakeTask::SetErrorRetryCount(WORD count)
{
    return m_owner.Answer("SetErrorRetryCount", std::to_wstring(count));
}
HRESULT FakeTask::SetErrorRetryInterval(WORD interval)
{
    return m_owner.Answer("SetErrorRetryInterval", std::to_wstring(interval));
}
// Numbers are recorded as decimal text: flags of 0x20C1 appear as "8385".
HRESULT FakeTask::SetFlags(DWORD flags)
{
    return m_owner.Answer("SetFlags", std::to_wstring(flags));
}
HRESULT FakeTask::SetAccountInformation(LPCWSTR account, LPCWSTR password)
{
    return m_owner.Answer("SetAccountInformation", Text(account) + L"|" + Text(password));
}
HRESULT FakeTask::SetApplicationName(LPCWSTR text)
{
    return m_owner.Answer("SetApplicationName", Text(text));
}
HRESULT FakeTask::SetParameters(LPCWSTR text)
{
    return m_owner.Answer("SetParameters", Text(text));
}
HRESULT FakeTask::SetWorkingDirectory(LPCWSTR text)
{
    return m_owner.Answer("SetWorkingDirectory", Text(text));
}
HRESULT FakeTask::SetMaxRunTime(DWORD milliseconds)
{
    return m_owner.Answer("SetMaxRunTime", std::to_wstring(milliseconds));
}

HRESULT FakeTask::Save(LPCOLESTR file, WINBOOL)
{
    // A null file name and a given one are recorded under different names, so a test can fail the
    // plain save and still let the save to a named file succeed.
    const std::string call = file ? "SaveAs" : "Save";
    const HRESULT answer = m_owner.Answer(call, Text(file));
    if (SUCCEEDED(answer))
        m_owner.savedTo.push_back(file ? file : L"");
    return answer;
}

HRESULT FakeTask::GetCurFile(LPOLESTR* file)
{
    // The path is the same for whichever job was opened; on success the caller owns the copy.
    const HRESULT answer = m_owner.Answer("GetCurFile");
    *file = SUCCEEDED(answer) ? CopyForCaller(L"C:\\windows\\Tasks\\job.job") : nullptr;
    return answer;
}

} // namespace TestSupport
