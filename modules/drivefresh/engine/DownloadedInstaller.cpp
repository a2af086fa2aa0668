/*
 * Decides whether a fetched installer may be kept for its start. Verify checks presence, then
 * hash, then signature, and the first failure ends in Reject, which discards the file, so a false
 * result leaves nothing to start.
 */
#include "modules/drivefresh/engine/DownloadedInstaller.h"

#include "foundation/identity/TrackerBinding.h"
#include "foundation/system/TrustedLibrary.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <windows.h>

namespace drivefresh
{
bool CDownloadedInstaller::Verify(const std::wstring& sha256, const std::wstring& url)
{
    // A copy, so the path can still be logged whatever becomes of the download.
    const std::wstring path = m_download.Path();
    // A missing file is refused before hashing, so it is not tracked as a wrong hash.
    if (path.empty() || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
    {
        Reject(url, L"not held");
        return false;
    }
    if (!m_download.Check(sha256))
    {
        TrackEvent(L"CRASH", L"DOWNLOAD_DU_ERROR_HASHINVALID", url.c_str(), KvString(), KvString(), 0);
        CrashHandlerTraceW(TraceLevel::kError, L"DU: Hash Error in %s (%s)", path.c_str(), url.c_str());
        Reject(url, L"hash");
        return false;
    }
    // The hash is the service's word; the signature says the maker built what the service named.
    if (!VerifyFileSignature(KvOSAL::KvPath(path.c_str())))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"DU: Signature Error in %s (%s)", path.c_str(), url.c_str());
        Reject(url, L"signature");
        return false;
    }
    return true;
}

void CDownloadedInstaller::Reject(const std::wstring& url, const std::wstring& reason)
{
    m_download.Discard();
    CrashHandlerTraceW(TraceLevel::kInfo, L"DU ### installer of %ls rejected: %ls", url.c_str(), reason.c_str());
}
} // namespace drivefresh
