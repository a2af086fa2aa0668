// The database's life: its folder, its workers, the refresh and the update check.
#include "modules/common/software/SoftwareProducts.h"
#include "modules/common/software/ProductIcons.h"

#include "foundation/paths/HostFiles.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/KvPath.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/DataFolderDoor.h"

#include <windows.h>

namespace software
{
namespace
{
constexpr int kTraceFunction = 16;
constexpr int kProgressStart = 0;
constexpr int kProgressLoading = 5;
constexpr int kProgressScanning = 20;
constexpr int kProgressDone = 100;
constexpr DWORD kLastFeedbackMilliseconds = 10000;

std::wstring WithBackslash(std::wstring folder)
{
    KvString text(folder.c_str());
    KvOSAL::AddTrailingBackslash(text);
    return text.GetString();
}

bool FolderExists(const std::wstring& folder)
{
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    // The first test is needed because INVALID_FILE_ATTRIBUTES has all bits set, so a missing path
    // would pass as a folder. A plain file of that name is turned down by the second.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Common body of the thread entry points. A null parameter or one of another type ends the thread
// with 1, before any work is done.
template <typename Body> DWORD RunOnInstance(ThreadParam* parameter, Body body)
{
    auto* products = dynamic_cast<CSoftwareProducts*>(parameter);
    if (products == nullptr)
        return 1;
    body(*products);
    return 0;
}
} // namespace

std::wstring CSoftwareProducts::DefaultStoreFolder()
{
    // Three cases: no configured path means the temp folder, a path without a drive is put behind
    // the host's program folder, and any other path is used as it stands.
    std::wstring folder = ReadInstallCfgString(L"install", L"UserContentPath").GetString();
    if (folder.empty())
        folder = KvOSAL::KvPath(KvOSAL::KvFolderId::Temp).GetPath();
    else if (KvOSAL::KvPath::HasNoDriveText(KvString(folder.c_str())))
        folder = std::wstring(GetHostProgramFolder().GetString()) + folder;
    return WithBackslash(WithBackslash(folder) + kStoreFolderName);
}

// Makes the parent of the default store folder. The constructor creates just the last level, so
// this has to run first where the parent may be missing.
void CSoftwareProducts::CreateUserContentFolder()
{
    const std::wstring storeFolder = DefaultStoreFolder();
    KvString userContent(storeFolder.c_str());
    KvOSAL::TrimPathEnd(userContent);
    (void)MakeOneFolder(KvOSAL::KvPath(userContent).GetFolder().GetString());
}

CSoftwareProducts::CSoftwareProducts(const wchar_t* storeFolder)
{
    // A null pointer must not reach the string, so it becomes empty text and leads to the default
    // folder, as does a folder that does not exist.
    m_storeFolder = storeFolder != nullptr ? storeFolder : L"";
    if (m_storeFolder.empty() || !FolderExists(m_storeFolder))
    {
        m_storeFolder = DefaultStoreFolder();
        // One level only: a user content folder that is missing is not made here.
        (void)MakeOneFolder(m_storeFolder.c_str());
    }
    // The file name is appended directly on the next line, so the folder has to end in a
    // backslash.
    m_storeFolder = WithBackslash(m_storeFolder);
    m_storeFile = m_storeFolder + kStoreFileName;

    // The four workers are only created here. Each gets this object as its parameter and runs once
    // its Start is called.
    m_updateWorker =
        std::make_unique<WorkerThread>(&CSoftwareProducts::SoftwareUpdateThread, this, CrashHandlerThreadFilter,
                                       "CSoftwareProducts::SoftwareUpdateThread");
    m_uninstallInfoWorker =
        std::make_unique<WorkerThread>(&CSoftwareProducts::UninstallInfoThread, this, CrashHandlerThreadFilter,
                                       "CSoftwareProducts::UninstallInfoThread");
    m_gamesWorker = std::make_unique<WorkerThread>(&CSoftwareProducts::GamesThread, this, CrashHandlerThreadFilter,
                                                   "CSoftwareProducts::GamesThread");
    m_feedbackWorker =
        std::make_unique<WorkerThread>(&CSoftwareProducts::UninstallFeedbackThread, this, CrashHandlerThreadFilter,
                                       "CSoftwareProducts::UninstallFeedbackThread");
}

CSoftwareProducts::~CSoftwareProducts()
{
    // An exception that left a destructor would end the process, so it is caught and logged here.
    try
    {
        // The workers use this object's members, so they are stopped and released before the
        // feedback and the save below.
        for (auto* worker : {&m_updateWorker, &m_uninstallInfoWorker, &m_gamesWorker, &m_feedbackWorker})
        {
            if ((*worker)->IsRunning())
                (*worker)->StopWithin5s(0);
            worker->reset();
        }
        // Only what no run sent yet, and briefly: the host waits for this.
        if (m_serverReached)
            SendUninstallFeedback(kLastFeedbackMilliseconds);
        SaveStoreFile();
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"SU ### ERROR the database did not end cleanly");
    }
}

// Loads the stored records, scans the registry and saves, but only until a scan has succeeded. A
// failed scan leaves m_scanned false, and the next call repeats all the steps. A second thread
// waits at the lock and then finds the work done.
bool CSoftwareProducts::RefreshSoftwareProductsSync()
{
    CrashHandlerTraceW(kTraceFunction, L"SU ### Function: %s", L"RefreshSoftwareProductsSync");
    CSingleLock lock(m_refreshLock);
    if (!m_scanned)
    {
        m_progress = kProgressStart;
        m_progress = kProgressLoading;
        LoadStoreFile();
        m_progress = kProgressScanning;
        m_scanned = ScanUninstallRegistry();
        SaveStoreFile();
    }
    return m_scanned;
}

bool CSoftwareProducts::StartSoftwareUpdate()
{
    if (!AreWorkersIdle())
        return false;
    m_progress = kProgressStart;
    return m_updateWorker->Start();
}

// The feedback worker is left out on purpose of the result: while it runs, a new check or lookup
// can still start.
bool CSoftwareProducts::AreWorkersIdle() const
{
    return !m_uninstallInfoWorker->IsRunning() && !m_updateWorker->IsRunning() && !m_gamesWorker->IsRunning();
}

bool CSoftwareProducts::HasStoreFile() const
{
    return !m_storeFile.empty() && FileExists(CString(m_storeFile.c_str()));
}

// The exit code is 0 once the check returns, even if the request failed; that outcome is kept in
// m_webState.
DWORD CSoftwareProducts::SoftwareUpdateThread(ThreadParam* parameter)
{
    return RunOnInstance(parameter, [](CSoftwareProducts& products) { products.CheckSoftwareUpdate(); });
}

DWORD CSoftwareProducts::UninstallInfoThread(ThreadParam* parameter)
{
    return RunOnInstance(parameter, [](CSoftwareProducts& products) { products.GetUninstallInformations(); });
}

DWORD CSoftwareProducts::GamesThread(ThreadParam* parameter)
{
    return RunOnInstance(parameter, [](CSoftwareProducts& products) { products.GetGames(); });
}
} // namespace software
