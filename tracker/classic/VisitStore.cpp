/*
 * Keeps visit times and counters as text in a registry key, with an INI file behind it, and works
 * out from them which visit a run belongs to. Visit::Start reads the stored values and either
 * continues the last visit or counts a new one, TakePageView then numbers the requests, and
 * RollBack writes back what Start had replaced. Reading treats an empty text like a missing value,
 * so a value is cleared by writing an empty one.
 */
#include "tracker/classic/VisitStore.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/registry/RegRead.h"
#include "foundation/registry/RegistryValues.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <cwchar>
#include <utility>

namespace tracker
{
namespace
{
constexpr wchar_t kSection[] = L"DATA";

long long Number(const std::wstring& text)
{
    return text.empty() ? 0 : std::wcstoll(text.c_str(), nullptr, 10);
}
} // namespace

VisitStore::VisitStore(HKEY root, std::wstring key, std::wstring sessionFile)
    : m_root(root), m_key(std::move(key)), m_sessionFile(std::move(sessionFile))
{
}

std::wstring VisitStore::Read(const wchar_t* name) const
{
    if (const UniqueKey key = OpenRegKey(m_root, m_key, KEY_READ | KEY_WOW64_32KEY))
    {
        const std::wstring value = RegReadStringValue(key.Get(), name).GetString();
        if (!value.empty())
            return value;
    }
    if (m_sessionFile.empty() || GetFileAttributesW(m_sessionFile.c_str()) == INVALID_FILE_ATTRIBUTES)
        return std::wstring();
    const std::wstring value = ReadIniString(kSection, name, KvString(), m_sessionFile.c_str()).GetString();
    // Copied so that later reads find it in the registry; a failed copy does no harm, as the file
    // still holds the value.
    if (!value.empty())
        (void)WriteRegistry(name, value);
    return value;
}

bool VisitStore::WriteRegistry(const wchar_t* name, const std::wstring& text) const
{
    return RegWriteStringValue(m_root, m_key.c_str(), name, text.c_str(), false) >= 0;
}

bool VisitStore::Write(const wchar_t* name, const std::wstring& text) const
{
    if (WriteRegistry(name, text))
        return true;
    if (!m_sessionFile.empty() && WriteIniString(kSection, name, text.c_str(), m_sessionFile.c_str()))
        return true;
    CrashHandlerTraceW(TraceLevel::kError, L"ERROR Statbeacon: visit value %ls could not be stored", name);
    return false;
}

bool Visit::Start(long long now, bool sessionContinues)
{
    if (m_started)
        return false;
    const std::wstring nowText = std::to_wstring(now);
    m_first = m_store.Read(L"FV");
    if (!m_first.empty())
    {
        m_count = m_store.Read(L"SID");
        if (m_count.empty())
            m_count = L"1";
        if (sessionContinues)
        {
            m_previous = m_store.Read(L"LV");
            if (m_previous.empty())
                m_previous = m_first;
            m_current = m_store.Read(L"CV");
        }
        else
        {
            // Kept for RollBack, since LV is overwritten below. With SID 4, LV 100, CV 200 and now
            // 300, the store becomes SID 5, LV 200, CV 300, and RollBack returns it to 4, 100,
            // 200.
            m_oldLast = m_store.Read(L"LV");
            if (m_oldLast.empty())
                m_oldLast = m_first;
            m_previous = m_store.Read(L"CV");
            if (m_previous.empty())
                m_previous = m_first;
            m_count = std::to_wstring(Number(m_count) + 1);
            m_current = nowText;
            m_store.Write(L"LV", m_previous);
            m_store.Write(L"CV", m_current);
            m_store.Write(L"SID", m_count);
            m_store.Write(L"PVC", L"1");
            m_store.Write(L"LPV", L"");
            m_counted = true;
        }
    }
    else
    {
        m_first = nowText;
        m_previous = m_first;
        m_current = m_previous;
        m_count = L"1";
        m_store.Write(L"SID", L"1");
        m_store.Write(L"PVC", L"1");
        m_store.Write(L"LPV", L"");
        // FV marks a visitor as known: a run cut off before this write goes through the
        // first-visit branch again next time.
        m_store.Write(L"FV", m_first);
        m_store.Write(L"LV", m_previous);
        m_store.Write(L"CV", m_current);
        m_counted = true;
    }
    m_started = true;
    // Also true for a continued session whose stored count is still 1.
    return m_count == L"1";
}

std::wstring Visit::TakePageView(long long now)
{
    long long views = Number(m_store.Read(L"PVC"));
    if (views < 1)
        views = 1;
    // PVC holds the number of the next request, not of the last one: a stored 3 is returned as 3
    // and leaves 4.
    m_store.Write(L"PVC", std::to_wstring(views + 1));
    m_store.Write(L"LPV", std::to_wstring(now));
    return std::to_wstring(views);
}

void Visit::RollBack(const std::wstring& pageViews)
{
    // Only page view 1 of a visit counted by this run can be undone; later requests leave the
    // visit standing.
    if (!m_counted || pageViews != L"1")
        return;
    // After a first visit this stores 0 while FV stays, so the next new visit counts 0 + 1 and is
    // again numbered 1.
    m_store.Write(L"SID", std::to_wstring(Number(m_count) - 1));
    m_store.Write(L"LV", m_oldLast);
    m_store.Write(L"CV", m_previous);
    m_store.Write(L"PVC", L"1");
    m_store.Write(L"LPV", L"");
}

ClassicRequest::Visit Visit::Values() const
{
    ClassicRequest::Visit values;
    values.first = m_first;
    values.previous = m_previous;
    values.current = m_current;
    values.count = m_count;
    return values;
}
} // namespace tracker
