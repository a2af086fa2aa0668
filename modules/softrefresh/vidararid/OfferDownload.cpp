#include "modules/softrefresh/vidararid/OfferDownload.h"

#include "modules/softrefresh/page/SoftwarePageRules.h"

#include "modules/common/download/CheckedDownload.h"

#include "foundation/system/Elevation.h"
#include "foundation/system/ProcessRun.h"
#include "foundation/web/UrlPort.h"
#include "foundation/web/ZoHTTPComunicator.h"
#include "outside/crashhandler/include/CrashHandler.h"

namespace softrefresh
{
namespace
{
constexpr wchar_t kFolderPrefix[] = L"softrefresh-";
} // namespace

bool DownloadAndStartInstaller(const SoftwareUpdateOffer& offer, const std::atomic<bool>& stop,
                               const OfferDownloadSeams& seams)
{
    // Without the service's hash nothing could be checked, so nothing is fetched.
    if (offer.url.empty() || offer.hash.empty())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"SU ### no download of %s without its hash", offer.name.c_str());
        return false;
    }
    // A folder of its own, held with its file until the start; a failure on the way leaves neither.
    CheckedDownload download;
    if (!download.Prepare(seams.temporaryFolder.empty() ? DownloadTemporaryFolder() : seams.temporaryFolder,
                          kFolderPrefix, InstallerFileName(offer.url)))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"SU ### no download folder for %s", offer.name.c_str());
        return false;
    }
    INTERNET_PORT port = 0;
    const CString address = SplitUrlPort(CString(offer.url.c_str()), port);
    CZoHTTPComunicator http;
    // The service names no size for an offer: the stated cap bounds it.
    if (!download.Fetch(http, address, port, kMaxDownloadBytes, &stop) || stop)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"SU ### error downloading %s (%s)", offer.name.c_str(),
                           offer.url.c_str());
        return false;
    }
    if (!download.Check(offer.hash))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"SU ### hash error in %s (%s)", offer.name.c_str(), offer.hash.c_str());
        return false;
    }
    if (seams.checked)
        seams.checked(download.Path());
    // The bytes checked are the bytes that run: asked again just before the start.
    if (!download.StillChecked())
        return false;
    const InstallCommand command = MakeInstallCommand(download.Path());
    // The tray runs elevated: every installer, a package's msiexec too, starts as the desktop's user.
    const bool asDesktopUser = seams.elevated ? seams.elevated() : IsRunningAsAdmin();
    const bool started = seams.start ? seams.start(command.commandLine, asDesktopUser)
                                     : RunCommandLine(KvString(command.commandLine.c_str()), -1, KvString(), false,
                                                      nullptr, asDesktopUser, nullptr);
    if (!started)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"SU ### %s not started%s", command.commandLine.c_str(),
                           asDesktopUser ? L": no desktop user to start it as" : L"");
        return false;
    }
    CrashHandlerTraceW(TraceLevel::kInfo, L"SU ### started %s", command.commandLine.c_str());
    // It runs from its file, which stays.
    download.Release();
    return true;
}
} // namespace softrefresh
