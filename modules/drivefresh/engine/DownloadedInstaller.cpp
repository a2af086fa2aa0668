#include "modules/drivefresh/engine/DownloadedInstaller.h"

#include "foundation/identity/TrackerBinding.h"
#include "foundation/system/TrustedLibrary.h"
#include "foundation/web/DownloadedFile.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <windows.h>

namespace drivefresh
{
CDownloadedInstaller::CDownloadedInstaller(std::wstring path)
    : m_path(std::move(path)), m_file(HoldFileForReading(m_path))
{
}

bool CDownloadedInstaller::Verify(const std::wstring& sha256, const std::wstring& url)
{
    if (!m_file)
    {
        Reject(url, L"not held");
        return false;
    }
    if (!Sha256Matches(m_path, sha256))
    {
        TrackEvent(L"CRASH", L"DOWNLOAD_DU_ERROR_HASHINVALID", url.c_str(), KvString(), KvString(), 0);
        CrashHandlerTraceW(TraceLevel::kError, L"DU: Hash Error in %s (%s)", m_path.c_str(), url.c_str());
        Reject(url, L"hash");
        return false;
    }
    // The hash is the service's word; the signature says the maker built what the service named.
    if (!VerifyFileSignature(KvOSAL::KvPath(m_path.c_str())))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"DU: Signature Error in %s (%s)", m_path.c_str(), url.c_str());
        Reject(url, L"signature");
        return false;
    }
    return true;
}

void CDownloadedInstaller::Reject(const std::wstring& url, const std::wstring& reason)
{
    m_file.Reset();
    if (!DeleteFileW(m_path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
        CrashHandlerTraceW(TraceLevel::kWarning, L"DU ### rejected installer not deleted (%lu): %ls", GetLastError(),
                           m_path.c_str());
    CrashHandlerTraceW(TraceLevel::kInfo, L"DU ### installer of %ls rejected: %ls", url.c_str(), reason.c_str());
}
} // namespace drivefresh
