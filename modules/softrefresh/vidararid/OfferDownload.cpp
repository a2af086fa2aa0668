#include "modules/softrefresh/vidararid/OfferDownload.h"

#include "modules/softrefresh/page/SoftwarePageRules.h"

#include "foundation/system/Elevation.h"
#include "foundation/system/ProcessRun.h"
#include "foundation/web/DownloadedFile.h"
#include "foundation/web/UrlPort.h"
#include "foundation/web/ZoHTTPComunicator.h"
#include "outside/crashhandler/include/CrashHandler.h"

namespace softrefresh
{
namespace
{
constexpr wchar_t kFolderPrefix[] = L"softrefresh-";

std::wstring TemporaryFolder()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    return length > 0 && length <= MAX_PATH ? std::wstring(buffer, length) : std::wstring();
}

void Discard(const std::wstring& file, const std::wstring& folder)
{
    if (!DeleteFileW(file.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
        CrashHandlerTraceW(TraceLevel::kWarning, L"SU ### %s not deleted (%lu)", file.c_str(), GetLastError());
    (void)RemoveDirectoryW(folder.c_str());
}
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
    const std::wstring folder =
        MakeDownloadFolder(seams.temporaryFolder.empty() ? TemporaryFolder() : seams.temporaryFolder, kFolderPrefix);
    if (folder.empty())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"SU ### no download folder for %s", offer.name.c_str());
        return false;
    }
    const std::wstring target = folder + InstallerFileName(offer.url);
    INTERNET_PORT port = 0;
    const CString address = SplitUrlPort(CString(offer.url.c_str()), port);
    CString path = target.c_str();
    CZoHTTPComunicator http;
    if (!http.DownloadToFile(address, path, &stop, port) || stop)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"SU ### error downloading %s (%s)", offer.name.c_str(),
                           offer.url.c_str());
        Discard(target, folder);
        return false;
    }
    // From the check to the start nobody may change the file: the bytes checked are the bytes that run.
    UniqueFileHandle held = HoldFileForReading(target);
    if (!held || !Sha256Matches(target, offer.hash))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"SU ### hash error in %s (%s)", offer.name.c_str(), offer.hash.c_str());
        held.Reset();
        Discard(target, folder);
        return false;
    }
    const InstallCommand command = MakeInstallCommand(target);
    // The tray runs elevated: every installer, a package's msiexec too, starts as the desktop's user.
    const bool asDesktopUser = seams.elevated ? seams.elevated() : IsRunningAsAdmin();
    const bool started = seams.start ? seams.start(command.commandLine, asDesktopUser)
                                     : RunCommandLine(KvString(command.commandLine.c_str()), -1, KvString(), false,
                                                      nullptr, asDesktopUser, nullptr);
    if (!started)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"SU ### %s not started%s", command.commandLine.c_str(),
                           asDesktopUser ? L": no desktop user to start it as" : L"");
        held.Reset();
        Discard(target, folder);
        return false;
    }
    CrashHandlerTraceW(TraceLevel::kInfo, L"SU ### started %s", command.commandLine.c_str());
    return true;
}
} // namespace softrefresh
