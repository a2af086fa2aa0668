#pragma once
// CRequestCache: answers of XML web calls kept on disk, so that the same call
// (same URL, same request text) made again within some days is answered
// without going out. One folder per cache name below the user content
// folder's "cache" folder:
//
//   entries.chc                     the index: per MD5(URL), per MD5(request),
//                                   a child "time" with the storing time
//                                   (seconds since 1970-01-01 UTC)
//   <MD5(URL + "_" + request)>.chc  the answer text as UTF-8
//
// Every operation loads the index if needed; storing an answer reads the index
// again under a lock shared by every process, saves it and releases it, so the
// next operation reads it from disk again and no store drops another's entry.
#include "foundation/xml/SimpleXMLElement.h"

#include "platform/PlatformString.h"

#include <windows.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>

// Seconds since 1970-01-01 UTC.
using UnixClock = std::function<LONGLONG()>;
LONGLONG SystemUnixTime();

class CRequestCache
{
  public:
    static constexpr wchar_t kIndexFileName[] = L"entries.chc";
    static constexpr wchar_t kAnswerExtension[] = L".chc";
    static constexpr wchar_t kFormatVersion[] = L"1";
    static constexpr int kNoEntry = INT_MAX;
    static constexpr LONGLONG kSecondsPerDay = 86400;

    explicit CRequestCache(UnixClock clock = SystemUnixTime);
    CRequestCache(const CRequestCache&) = delete;
    CRequestCache& operator=(const CRequestCache&) = delete;

    // A new name (compared exactly) makes the next operation load that folder's index.
    void SetName(const CString& name);
    bool HasName() const { return !m_name.empty(); }
    void EnsureLoaded();
    // Whole days since the answer was stored; kNoEntry when there is none.
    int GetAgeDays(const CString& url, const CString& request);
    // The stored answer; empty when there is none. The file alone decides.
    CString ReadAnswer(const CString& url, const CString& request);
    // Records the time, saves the index and writes the answer file.
    void StoreAnswer(const CString& url, const CString& request, const CString& answer);
    void SaveIndex();

    // The cache folder with its trailing backslash (known once loaded).
    CString GetFolder() const { return m_folder.c_str(); }

  private:
    std::wstring AnswerPath(const CString& url, const CString& request) const;

    UnixClock m_clock;
    std::wstring m_folder;
    std::wstring m_indexPath;
    std::wstring m_name;
    std::unique_ptr<SimpleXMLElement> m_index;
    bool m_loaded = false;
};
