// The updater's calls of the driver database: the packages for the
// inventory, and the feedback on a judged installation.
#include "modules/drivefresh/engine/DriverUpdater.h"

#include "modules/drivefresh/engine/FolderFiles.h"

#include "foundation/identity/TrackerBinding.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/web/ZoSimpleXMLHTTPComunicator.h"
#include "outside/crashhandler/include/CrashHandler.h"

namespace drivefresh
{
namespace
{
constexpr int kTraceFunction = TraceLevel::kVerbose2;
constexpr int kTraceSteps = TraceLevel::kVerbose;
constexpr int kProgressRequest = 70;
constexpr int kProgressAnswer = 80;
constexpr int kProgressDone = 100;
constexpr int kStateOk = 0;
constexpr int kStateConnectionFailed = 3;
constexpr wchar_t kDefaultPackagesUrl[] = L"https://service.corvanti.com/zosvc/xml/callDriverupdate";
constexpr wchar_t kDefaultFeedbackUrl[] = L"https://service.corvanti.com/zosvc/xml/callDriverupdateFeedback";

// The cast to int keeps small codes as they are, so 12029 reads "CODE: 12029", while a code above
// 0x7FFFFFFF comes out negative.
std::wstring CodeLabel(DWORD code)
{
    return L"CODE: " + std::to_wstring(static_cast<int>(code));
}
} // namespace

std::wstring CDriverUpdater::PackagesEndpoint() const
{
    return Endpoint(L"DriverUpdateTarget", kDefaultPackagesUrl, m_seams.packagesUrl);
}

// A filled seam wins outright and install.cfg is not read. Otherwise the "web" value under the key
// counts, with the built-in address as its default.
std::wstring CDriverUpdater::Endpoint(const wchar_t* key, const wchar_t* defaultUrl, const std::wstring& seam) const
{
    if (!seam.empty())
        return seam;
    return ReadInstallCfgString(L"web", key, defaultUrl).GetString();
}

bool CDriverUpdater::WriteIcon(const std::wstring& path, const std::string& bytes) const
{
    return WriteFolderFile(m_folder, path, bytes);
}

// Second step of a check: it sends the inventory that ScanDevices published, so it needs that step
// first. A failed request leaves the published packages and m_hasAnswer as they were. An exception
// is not caught here; in a check, RunCheck catches it and publishes an empty list.
void CDriverUpdater::GetDriverPackages()
{
    const std::wstring url = PackagesEndpoint();
    CrashHandlerTraceW(kTraceFunction, L"DU ### Function: %s", L"GetDriverPackages");
    CrashHandlerTraceW(kTraceFunction, L"DU ### Use HTTPS/simpleXML");
    CrashHandlerTraceW(kTraceFunction, L"SU ### DriverUpdateURL: %s", url.c_str());

    // One copy serves both the request and the reading of the answer, so the two refer to the same
    // inventory even if a scan publishes a new one in between.
    const std::vector<DriverDeviceRecord> devices = GetDevices();
    std::unique_ptr<SimpleXMLElement> request = MakePackagesRequest(m_seams.identity(), devices);
    m_progress = kProgressRequest;

    CrashHandlerTraceW(kTraceSteps, L"DU ### SendPostRequestSync");
    CZoSimpleXMLHTTPComunicator http;
    // This call may be served by the answer cache, under its name and for up to kAnswerCacheDays;
    // FetchPackage passes an empty name and 0 days instead.
    std::unique_ptr<SimpleXMLElement> answer =
        http.PostXML(CString(url.c_str()), request.get(), m_seams.port, kAnswerCacheName, kAnswerCacheDays);
    CrashHandlerTraceW(kTraceSteps, L"DU ### SendPostRequestSync done");

    if (http.GetState() == kStateOk && answer)
    {
        m_progress = kProgressAnswer;
        {
            // Other threads use the state document too, so the mark is set under its lock. The
            // block ends the lock before the answer is read and icons are written. Nothing is
            // saved here; the destructor calls SaveState.
            CSingleLock lock(m_stateLock);
            m_state.SetAttribute(L"firstdone", L"1");
        }
        CrashHandlerTraceW(kTraceSteps, L"DU ### Request succeded");
        // The ignore list and the icon writing are handed in as callbacks, while the events come
        // back as data and are sent only after the packages are published.
        PackagesAnswer read = ReadPackagesAnswer(
            *answer, devices, [this](int id) { return IsIgnored(id); }, m_folder,
            [this](const std::wstring& path, const std::string& bytes) { return WriteIcon(path, bytes); });
        PublishPackages(std::move(read.packages));
        // Set after PublishPackages, so a thread that sees HasAnswer() true does not find the list
        // from before this first answer.
        m_hasAnswer = true;
        for (const AnswerEvent& event : read.events)
            TrackEvent(event.category.c_str(), event.action.c_str(), event.label.c_str(), event.value.c_str(),
                       KvString(), 0);
    }
    else
    {
        // Only a failed connection is tracked as an event. Other failures, among them a good state
        // without an answer document, go to the trace alone.
        if (http.GetState() == kStateConnectionFailed)
            TrackEvent(L"CRASH", L"DRIVERUPDATE_SERVERANSWER_ERROR_CONNECT", CodeLabel(http.GetErrorCode()).c_str(),
                       KvString(), KvString(), 0);
        CrashHandlerTraceW(TraceLevel::kError, L"DU ### Error connecting: MFC #%d, XMLCom #%d",
                           static_cast<int>(http.GetErrorCode()), http.GetState());
    }
    // Reached with and without an answer: 100 says that the step has ended, not that it succeeded.
    m_progress = kProgressDone;
    CrashHandlerTraceW(kTraceSteps, L"DU ### Function done: %s", L"CheckDriverPackages");
}

// Reports a final verdict only: a null record, or one that is neither Installed nor Failed,
// returns before anything is sent. The caller is not told whether the sending worked, so it cannot
// rely on the feedback having arrived.
void CDriverUpdater::SendInstallFeedback(const PendingInstallRecord* record)
{
    if (record == nullptr ||
        (record->Status != PendingInstallStatus::Installed && record->Status != PendingInstallStatus::Failed))
        return;
    const std::wstring url = Endpoint(L"DriverUpdateFeedbackTarget", kDefaultFeedbackUrl, m_seams.feedbackUrl);
    CrashHandlerTraceW(kTraceFunction, L"DU ### Function: %s", L"SendInstallFeedback");
    CrashHandlerTraceW(kTraceFunction, L"DU ### Use HTTPS/simpleXML");
    CrashHandlerTraceW(kTraceFunction, L"SU ### DriverUpdateURL: %s", url.c_str());

    std::unique_ptr<SimpleXMLElement> request = MakeFeedbackRequest(m_seams.clientIdent(), *record);
    CrashHandlerTraceW(kTraceSteps, L"DU ### SendPostRequestSync");
    CZoSimpleXMLHTTPComunicator http;
    // The returned document is dropped, since only the communicator's state matters here. The
    // empty cache name and 0 days are the same as in FetchPackage.
    http.PostXML(CString(url.c_str()), request.get(), m_seams.port, CString(), 0);
    CrashHandlerTraceW(kTraceSteps, L"DU ### SendPostRequestSync done");

    if (http.GetState() != kStateOk)
    {
        if (http.GetState() == kStateConnectionFailed)
            TrackEvent(L"CRASH", L"DRIVERUPDATE_FEEDBACK_SERVERANSWER_ERROR_CONNECT",
                       CodeLabel(http.GetErrorCode()).c_str(), KvString(), KvString(), 0);
        CrashHandlerTraceW(TraceLevel::kError, L"DU ### Error connecting feedback: %d",
                           static_cast<int>(http.GetErrorCode()));
    }
    CrashHandlerTraceW(kTraceSteps, L"DU ### Function done: %s", L"SendInstallFeedback");
}

// Repeats the whole inventory request and picks one package from the answer. It publishes nothing
// and leaves the progress and m_hasAnswer alone, so a caller can use it beside the results of the
// last check. The inventory must have been scanned before, as the request is built from the
// published devices.
std::optional<DriverPackageRecord> CDriverUpdater::FetchPackage(int packageId)
{
    const std::wstring url = PackagesEndpoint();
    CrashHandlerTraceW(kTraceFunction, L"DU ### Function: %s", L"FetchPackage");
    const std::vector<DriverDeviceRecord> devices = GetDevices();
    std::unique_ptr<SimpleXMLElement> request = MakePackagesRequest(m_seams.identity(), devices);
    CZoSimpleXMLHTTPComunicator http;
    std::unique_ptr<SimpleXMLElement> answer =
        http.PostXML(CString(url.c_str()), request.get(), m_seams.port, CString(), 0);
    if (http.GetState() != kStateOk || !answer)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"DU ### Error connecting: MFC #%d, XMLCom #%d",
                           static_cast<int>(http.GetErrorCode()), http.GetState());
        return std::nullopt;
    }
    // Only the download's own facts are taken: no icon is written, no event forwarded.
    PackagesAnswer read = ReadPackagesAnswer(
        *answer, devices, [](int) { return false; }, m_folder,
        [](const std::wstring&, const std::string&) { return true; });
    // The first package with the Id is taken. Its IconPath is cleared because the callback above
    // only claimed success, so the path could name a file that this call did not write.
    for (DriverPackageRecord& package : read.packages)
        if (package.Id == packageId)
        {
            package.IconPath.clear();
            // The name is a reference into the vector, so without std::move the record would be
            // copied into the optional.
            return std::move(package);
        }
    CrashHandlerTraceW(TraceLevel::kError, L"DU ### Package %d is no longer offered", packageId);
    return std::nullopt;
}
} // namespace drivefresh
