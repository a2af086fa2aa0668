/*
 * Keeps web answers on disk in one folder per cache name, beside an XML index of storing times.
 * GetAgeDays looks only at the index, ReadAnswer only at the answer file, so a caller combines the
 * two to judge whether an answer is still fresh. EnsureLoaded fills m_folder, m_indexPath and
 * m_index, and the other paths depend on it having run. StoreAnswer rereads the index under a
 * named lock, adds the entry and ends in SaveIndex, which drops the copy in memory.
 */
#include "foundation/web/RequestCache.h"
#include "foundation/paths/ShellFolders.h"

#include "foundation/identity/Md5.h"
#include "foundation/paths/FileReplace.h"
#include "foundation/paths/HostFiles.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/KvPath.h"
#include "foundation/text/TextConversion.h"
#include "platform/Handles.h"
#include "platform/NamedMutexLock.h"

#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/DataFolderDoor.h"

#include <climits>

namespace
{
constexpr wchar_t kTimeChild[] = L"time";
constexpr wchar_t kVersionAttribute[] = L"Version";
constexpr LONGLONG kFileTimeUnixEpoch = 116444736000000000LL; // 1970-01-01 in 100 ns since 1601
constexpr LONGLONG kFileTimePerSecond = 10000000LL;

// Copies by length, not up to the first zero character, so the whole CString arrives.
std::wstring Text(const CString& text)
{
    return std::wstring(text.GetString(), static_cast<size_t>(text.GetLength()));
}

void EnsureFolder(const std::wstring& folder)
{
    // A folder that already exists counts as success; other failures are only traced, and the
    // later file calls then fail by themselves.
    if (!MakeOneFolder(folder.c_str()) && GetLastError() != ERROR_ALREADY_EXISTS)
        CrashHandlerTraceW(TraceLevel::kError, L"CACHE: Can not create %ls (%lu)", folder.c_str(), GetLastError());
}

void RegisterForUninstall(const std::wstring& path)
{
    RegisterFileForUninstall(KvOSAL::KvPath(path.c_str()));
}

constexpr DWORD kIndexLockWaitMs = 5000;

// The name of the lock held from reading the index to saving it. The main
// program, the tray and the modules each keep a cache object on the same
// folders: without the lock the last to save dropped the entries the others
// stored meanwhile. A lock that cannot be had in time is passed over; an entry
// lost costs one more request.
std::wstring IndexLockName(const std::wstring& indexPath)
{
    // Paths differ in case but name the same folder, so upper case gives one lock name for all
    // spellings. The MD5 is used because a mutex name may hold no backslash after its "Local\"
    // prefix.
    CString upper(indexPath.c_str());
    upper.MakeUpper();
    return L"Local\\AltivoRequestCache-" + Text(GetTextMD5(upper));
}
} // namespace

LONGLONG SystemUnixTime()
{
    FILETIME now = {};
    GetSystemTimeAsFileTime(&now);
    // FILETIME comes as two 32-bit halves. A tick count 20,000,000 above kFileTimeUnixEpoch gives
    // 2 seconds.
    const LONGLONG ticks = (static_cast<LONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return (ticks - kFileTimeUnixEpoch) / kFileTimePerSecond;
}

// An empty clock falls back to the system's, so m_clock can be called without a test.
CRequestCache::CRequestCache(UnixClock clock) : m_clock(clock ? std::move(clock) : UnixClock(SystemUnixTime)) {}

void CRequestCache::SetName(const CString& name)
{
    // An empty name does not take this shortcut: it marks the index for reloading each time.
    if (!m_name.empty() && m_name == Text(name))
        return;
    m_name = Text(name);
    m_loaded = false;
}

// Does nothing while m_loaded holds. Otherwise it works out the folder from the install
// configuration and the cache name, creates it and reads the index into a new SimpleXMLElement.
void CRequestCache::EnsureLoaded()
{
    if (m_loaded)
        return;
    m_index = std::make_unique<SimpleXMLElement>();
    const CString userContent = ReadHostInstallCfgValue(
        L"install", L"UserContentPath",
        std::wstring(KvOSAL::KvPath(KvOSAL::KvFolderId::Temp).GetPathString().GetString()).c_str(), CString());
    m_folder = WithBackslash(Text(userContent)) + L"cache\\";
    // The "cache" folder has to exist before the folder named after the cache can be made inside
    // it.
    EnsureFolder(m_folder);
    m_folder += m_name + L"\\";
    EnsureFolder(m_folder);
    m_indexPath = m_folder + kIndexFileName;

    // A missing or unreadable index is an empty one.
    (void)m_index->LoadFromFile(m_indexPath.c_str());
    // An index that failed to load has no version either, so this one test covers a missing file
    // and a different format. Clearing drops the entries only; answer files stay on disk.
    if (_wcsicmp(m_index->GetAttribute(kVersionAttribute).GetString(), kFormatVersion) != 0)
    {
        m_index->Clear();
        m_index->SetAttribute(kVersionAttribute, kFormatVersion);
    }
    m_loaded = true;
}

int CRequestCache::GetAgeDays(const CString& url, const CString& request)
{
    EnsureLoaded();
    SimpleXMLElement* urlNode = m_index->FindChild(GetTextMD5(url));
    SimpleXMLElement* requestNode = urlNode ? urlNode->FindChild(GetTextMD5(request)) : nullptr;
    SimpleXMLElement* time = requestNode ? requestNode->FindChild(kTimeChild) : nullptr;
    if (!time)
        return kNoEntry;
    // Whole days by integer division: an entry 200,000 seconds old gives 2. The clamp keeps the
    // narrowing to int in range.
    const LONGLONG days = (m_clock() - time->GetValueInt64()) / kSecondsPerDay;
    return days > INT_MAX ? INT_MAX : days < INT_MIN ? INT_MIN : static_cast<int>(days);
}

std::wstring CRequestCache::AnswerPath(const CString& url, const CString& request) const
{
    // Needs m_folder, so callers run EnsureLoaded first. URL and request are joined before
    // hashing, which gives each pair one flat file name.
    CString key = url;
    key += L"_";
    key += request;
    return m_folder + Text(GetTextMD5(key)) + kAnswerExtension;
}

CString CRequestCache::ReadAnswer(const CString& url, const CString& request)
{
    EnsureLoaded();
    const UniqueFileHandle file(CreateFileW(AnswerPath(url, request).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER size = {};
    // An empty file counts as no answer. The upper bound is there because the length is passed on
    // as an int.
    if (!file || !GetFileSizeEx(file.Get(), &size) || size.QuadPart == 0 || size.QuadPart > INT_MAX)
        return {};
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    // A short read returns nothing rather than a truncated answer.
    if (!ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) || read != bytes.size())
        return {};
    return Utf8BytesToText(bytes.data(), static_cast<int>(bytes.size()));
}

void CRequestCache::StoreAnswer(const CString& url, const CString& request, const CString& answer)
{
    // What other cache objects stored since this one read the index is kept:
    // the index is read again under the lock and saved before it is let go.
    EnsureLoaded();
    // The first EnsureLoaded supplied m_indexPath for the lock's name. The lock is held until this
    // method returns, so it covers the answer file as well as the index.
    const CNamedMutexLock lock(IndexLockName(m_indexPath), kIndexLockWaitMs);
    if (!lock.Owned())
        CrashHandlerTraceW(TraceLevel::kError, L"CACHE: No lock on %ls", m_indexPath.c_str());
    // Forces the second EnsureLoaded to read the disk; without it the entries read before the lock
    // would be saved back.
    m_loaded = false;
    EnsureLoaded();
    if (!m_index)
        return;
    m_index->AddChild(GetTextMD5(url), true, true)
        ->AddChild(GetTextMD5(request), true, true)
        ->AddChild(kTimeChild, m_clock(), true);
    const std::wstring answerPath = AnswerPath(url, request);
    SaveIndex();
    if (ReplaceFileContents(answerPath.c_str(), TextToUtf8(answer)))
        RegisterForUninstall(answerPath);
}

void CRequestCache::SaveIndex()
{
    // Without a loaded index there is nothing to write, and an existing file is left as it is.
    if (!m_loaded || !m_index)
        return;
    if (!m_index->SaveToFile(m_indexPath.c_str()))
        CrashHandlerTraceW(TraceLevel::kError, L"CACHE: Can not save %ls", m_indexPath.c_str());
    RegisterForUninstall(m_indexPath);
    RegisterForUninstall(m_folder);
    m_index.reset();
    m_loaded = false;
}
