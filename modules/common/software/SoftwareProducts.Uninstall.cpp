// The uninstall manager's side of the database: the uninstall information
// request, the uninstall list, the test whether an uninstalled program is
// gone (with the removal of its leftover key) and the feedback on removals.
//
// A leftover key is deleted only for a program whose uninstaller this process
// has just run, only once its uninstaller is gone and its folder is empty or
// gone, only directly below its own Uninstall key, never through a registry
// link, and only after a .reg export of it reached the disk whole. For every
// other program only a key that no longer opens counts as removed.
#include "modules/common/software/SoftwareProducts.h"

#include "modules/common/regbackup/RegBackup.h"
#include "modules/common/software/SoftwareService.h"
#include "modules/common/software/UninstallRules.h"

#include "foundation/identity/TrackerBinding.h"
#include "foundation/system/SystemInfo.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/DataFolderDoor.h"

#include <algorithm>
#include <ctime>

namespace software
{
namespace
{
constexpr int kTraceFunction = 16;
constexpr int kProgressRequest = 60;
constexpr int kProgressAnswered = 90;
constexpr int kProgressDone = 100;
constexpr wchar_t kUninstallInfoCacheName[] = L"UninstallInfo";
constexpr wchar_t kDefaultUninstallFeedbackUrl[] = L"https://service.corvanti.com/zosvc/xml/setSoftwareUninstall";
constexpr wchar_t kBackupFolderName[] = L"backup";
constexpr wchar_t kLinkValueName[] = L"SymbolicLinkValue";
constexpr REGSAM kViewBits = KEY_WOW64_32KEY | KEY_WOW64_64KEY;
constexpr size_t kBackupBufferChars = 65536;

// Gone only when the system says so: an unreadable or unplugged place still counts as there.
bool IsGone(const std::wstring& path)
{
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The record's key is one name directly below the Uninstall key of a root the scan reads.
bool IsOwnUninstallKey(const SoftwareProductRecord& record)
{
    if (record.RegRoot != HKEY_LOCAL_MACHINE && record.RegRoot != HKEY_CURRENT_USER)
        return false;
    if (record.RegKey.empty() || record.RegKey.find(L'\\') != std::wstring::npos || record.RegKey == L"." ||
        record.RegKey == L"..")
        return false;
    const std::wstring expected = std::wstring(kUninstallKeyPath) + L"\\" + record.RegKey;
    return _wcsicmp(expected.c_str(), record.RegKeyPath.c_str()) == 0;
}

// The backup file is named by the key: only the scan's own form (hex digits) names a file.
bool IsPlainProductKey(const std::wstring& productKey)
{
    return !productKey.empty() && productKey.find_first_not_of(L"0123456789abcdef") == std::wstring::npos;
}

bool IsRegistryLink(HKEY key)
{
    DWORD type = 0;
    const LONG result = RegQueryValueExW(key, kLinkValueName, nullptr, &type, nullptr, nullptr);
    return result == ERROR_SUCCESS && type == REG_LINK;
}

std::wstring BackupStamp()
{
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    wchar_t text[32] = {};
    swprintf(text, std::size(text), L"%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute, now.wSecond);
    return text;
}

// Where the export reads the key: a 32-bit view key of the machine by its
// real place below Wow6432Node, so that any importer (the 64-bit registry
// editor a double click starts included) puts it back in the same view.
std::wstring ExportPath(HKEY root, const std::wstring& path, REGSAM view, REGSAM& exportView)
{
    constexpr wchar_t kSoftware[] = L"Software\\";
    constexpr size_t kSoftwareChars = std::size(kSoftware) - 1;
    exportView = view;
    if (root != HKEY_LOCAL_MACHINE || (view & KEY_WOW64_32KEY) == 0 || !IsWindows64Bit() ||
        _wcsnicmp(path.c_str(), kSoftware, kSoftwareChars) != 0)
        return path;
    exportView = KEY_WOW64_64KEY;
    return path.substr(0, kSoftwareChars) + L"Wow6432Node\\" + path.substr(kSoftwareChars);
}

std::vector<SoftwareProductRecord*> Pointers(const std::vector<std::unique_ptr<SoftwareProductRecord>>& records)
{
    std::vector<SoftwareProductRecord*> pointers;
    pointers.reserve(records.size());
    for (const auto& record : records)
        pointers.push_back(record.get());
    return pointers;
}
} // namespace

bool CSoftwareProducts::StartUninstallInformation()
{
    if (!AreWorkersIdle())
        return false;
    m_progress = 0;
    return m_uninstallInfoWorker->Start();
}

void CSoftwareProducts::GetUninstallInformations()
{
    CrashHandlerTraceW(kTraceFunction, L"SU ### Function: %s", L"GetUninstallInformations");
    RefreshSoftwareProductsSync();
    CSingleLock refresh(m_refreshLock);
    const std::wstring url = ServiceUrl(L"UninstallInfoTarget", L"", m_endpoints.uninstallInfoUrl);
    CrashHandlerTraceW(kTraceFunction, L"SU ### UninstallInfoURL: %s", url.c_str());

    std::vector<SoftwareProductRecord*> sent;
    std::unique_ptr<SimpleXMLElement> request;
    {
        CSingleLock lock(m_uninstallListLock);
        sent = Pointers(m_products);
        request = MakeUninstallInfoRequest(CurrentServiceIdentity(), m_serverVersion,
                                           std::vector<const SoftwareProductRecord*>(sent.begin(), sent.end()));
    }
    m_progress = kProgressRequest;

    const ServiceCall call{kUninstallInfoCacheName, L"UNINSTALLINFO_SERVERANSWER_ERROR_CONNECT",
                           L"UNINSTALLINFO_SERVERANSWER_ERROR"};
    std::unique_ptr<SimpleXMLElement> answer = PostServiceRequest(url, *request, call);
    // The shared web state keeps a failure of the update request too: this one
    // tells the uninstall manager whether the service judged the programs this time.
    int state = answer ? WebState::kSuccess : m_webState.load();
    bool answered = true;
    {
        // The update page's list builder reads the names under the list lock.
        CSingleLock list(m_listLock);
        CSingleLock lock(m_uninstallListLock);
        if (answer)
            answered = ApplyUninstallAnswer(*answer, sent, [this](const SoftwareProductRecord& record) {
                return IsUserUninstallIgnored(record.ProductKey);
            });
        answer.reset();
        m_progress = kProgressAnswered;
        // Whatever the service said: local facts decide last.
        ApplyLocalCategories(sent, _time64(nullptr));
        m_updateListDirty = true;
    }
    if (!answered)
    {
        ReportMissingSoftwares(call);
        state = WebState::kNoSoftwares;
    }
    m_uninstallInfoState = state;
    BuildUninstallList();
    m_progress = kProgressDone;
    CrashHandlerTraceW(kTraceFunction, L"SU ### Function done: %s", L"GetUninstallInformations");
}

void CSoftwareProducts::BuildUninstallList()
{
    CSingleLock lock(m_uninstallListLock);
    BuildUninstallListLocked();
}

void CSoftwareProducts::BuildUninstallListLocked()
{
    m_uninstallList.clear();
    const bool allNew =
        std::all_of(m_products.begin(), m_products.end(), [](const auto& record) { return record->UnInNew; });
    for (const size_t index : UninstallOrder(m_products))
    {
        SoftwareProductRecord& record = *m_products[index];
        // Each program's folder is walked once per instance.
        if (record.Size == -1)
            record.Size = GetProductSize(record);
        m_uninstallList.push_back(MakeUninstallEntry(record));
        if (record.UnInNew)
        {
            record.UnInNew = false;
            m_storeDirty = true;
        }
    }
    // Everything is new to the first build: nothing is marked.
    if (allNew)
        for (UninstallEntry& entry : m_uninstallList)
            entry.IsNew = false;
}

int CSoftwareProducts::GetUninstallCount() const
{
    CSingleLock lock(m_uninstallListLock);
    return static_cast<int>(m_uninstallList.size());
}

bool CSoftwareProducts::GetUninstallEntry(int index, UninstallEntry& entry) const
{
    CSingleLock lock(m_uninstallListLock);
    if (index < 0 || static_cast<size_t>(index) >= m_uninstallList.size())
        return false;
    entry = m_uninstallList[static_cast<size_t>(index)];
    return true;
}

std::vector<UninstallEntry> CSoftwareProducts::CopyUninstallList() const
{
    CSingleLock lock(m_uninstallListLock);
    return m_uninstallList;
}

void CSoftwareProducts::NoteUninstallStarting(const std::wstring& productKey)
{
    if (productKey.empty())
        return;
    CSingleLock lock(m_uninstalledLock);
    m_uninstallingNow.insert(productKey);
}

SoftwareProductRecord* CSoftwareProducts::FindRecordByKey(const std::wstring& productKey)
{
    if (productKey.empty())
        return nullptr;
    auto found = std::find_if(m_products.begin(), m_products.end(),
                              [&](const auto& record) { return record->ProductKey == productKey; });
    return found == m_products.end() ? nullptr : found->get();
}

bool CSoftwareProducts::FindProductByKey(const std::wstring& productKey, SoftwareProductRecord* copy)
{
    CSingleLock lock(m_uninstallListLock);
    const SoftwareProductRecord* record = FindRecordByKey(productKey);
    if (record != nullptr && copy != nullptr)
        *copy = *record;
    return record != nullptr;
}

bool CSoftwareProducts::DeleteLeftoverUninstallKey(UninstallEntry& entry)
{
    if (entry.ProductKey.empty())
        return true;
    // A running request maps its answer onto the records it captured.
    if (!AreWorkersIdle())
        return false;
    CSingleLock refresh(m_refreshLock);
    SoftwareProductRecord* record = nullptr;
    {
        CSingleLock lock(m_uninstallListLock);
        record = FindRecordByKey(entry.ProductKey);
    }
    if (record == nullptr)
        return true;

    UniqueKey key;
    const LONG opened =
        m_uninstallKeys.Open(record->RegRoot, record->RegKeyPath, KEY_READ | (record->RegView & kViewBits), key);
    if (opened == ERROR_SUCCESS)
    {
        key.Reset();
        bool uninstalledNow = false;
        {
            CSingleLock lock(m_uninstalledLock);
            uninstalledNow = m_uninstallingNow.count(record->ProductKey) != 0;
        }
        const bool uninstallerGone = !record->UninstallerPath.empty() && IsGone(record->UninstallerPath);
        const bool folderGone = record->Path.empty() || IsGone(record->Path);
        if (!uninstalledNow || !uninstallerGone || !folderGone)
            return false;
        if (!BackupAndDeleteKey(*record))
            return false;
    }
    else if (opened != ERROR_FILE_NOT_FOUND && opened != ERROR_PATH_NOT_FOUND)
    {
        // Not readable is not gone.
        return false;
    }

    {
        CSingleLock list(m_listLock);
        CSingleLock lock(m_uninstallListLock);
        CSingleLock ids(m_uninstalledLock);
        m_uninstallingNow.erase(record->ProductKey);
        m_uninstalledIds.push_back(record->ID);
        record->ProductKey.clear();
        m_updateListDirty = true;
    }
    entry.ProductKey.clear();
    return true;
}

bool CSoftwareProducts::BackupAndDeleteKey(const SoftwareProductRecord& record)
{
    if (!IsOwnUninstallKey(record) || !IsPlainProductKey(record.ProductKey))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"SU ### Not an Uninstall key, kept: %s", record.RegKeyPath.c_str());
        return false;
    }
    const REGSAM view = record.RegView & kViewBits;
    UniqueKey key;
    if (m_uninstallKeys.Open(record.RegRoot, record.RegKeyPath, KEY_ALL_ACCESS | view, key, REG_OPTION_OPEN_LINK) !=
        ERROR_SUCCESS)
        return false;
    if (IsRegistryLink(key.Get()))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"SU ### A registry link, kept: %s", record.RegKeyPath.c_str());
        return false;
    }

    const std::wstring folder = m_storeFolder + kBackupFolderName;
    (void)MakeOneFolder(folder.c_str());
    const std::wstring file = folder + L"\\" + record.ProductKey + L"-" + BackupStamp() + L".reg";
    regscrub::RegFileWriter writer(kBackupBufferChars);
    if (!writer.Open(file, IsWindows64Bit()))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"SU ### Backup not written, key kept: %s", file.c_str());
        return false;
    }
    REGSAM exportView = view;
    const std::wstring exportPath =
        ExportPath(record.RegRoot, m_uninstallKeys.MappedPath(record.RegRoot, record.RegKeyPath), view, exportView);
    const bool exported =
        regscrub::BackupKeyTree(record.RegRoot, exportPath.c_str(), KEY_READ | exportView, &writer, nullptr);
    if (!exported || !writer.Flush())
    {
        writer.Discard();
        CrashHandlerTraceW(TraceLevel::kError, L"SU ### Backup incomplete, key kept: %s", file.c_str());
        return false;
    }
    writer.Close();
    const LONG deleted = RegDeleteKeyW(key.Get(), L"");
    if (deleted != ERROR_SUCCESS)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"SU ### Key not deleted (%ld): %s", deleted, record.RegKeyPath.c_str());
        return false;
    }
    CrashHandlerTraceW(TraceLevel::kInfo, L"SU ### Leftover key deleted: %s, backup %s", record.RegKeyPath.c_str(),
                       file.c_str());
    return true;
}

bool CSoftwareProducts::ClearMissingFolders(UninstallEntry& entry)
{
    if (!DeleteLeftoverUninstallKey(entry))
        return false;
    for (std::wstring* folder : {&entry.InstallFolder, &entry.CommonDataFolder, &entry.UserDataFolder})
        if (!folder->empty() && IsGone(*folder))
            folder->clear();
    return entry.InstallFolder.empty() && entry.CommonDataFolder.empty() && entry.UserDataFolder.empty();
}

bool CSoftwareProducts::RefreshAfterUninstall()
{
    if (!AreWorkersIdle())
        return false;
    CSingleLock refresh(m_refreshLock);
    for (UninstallEntry& entry : CopyUninstallList())
        (void)DeleteLeftoverUninstallKey(entry);
    {
        CSingleLock list(m_listLock);
        CSingleLock lock(m_uninstallListLock);
        m_products.erase(std::remove_if(m_products.begin(), m_products.end(),
                                        [](const auto& record) { return record->ProductKey.empty(); }),
                         m_products.end());
        ApplyAntivirusCategories(Pointers(m_products));
        m_updateListDirty = true;
        BuildUninstallListLocked();
    }
    return true;
}

std::vector<int> CSoftwareProducts::PendingUninstalledIds() const
{
    CSingleLock lock(m_uninstalledLock);
    return m_uninstalledIds;
}

bool CSoftwareProducts::StartUninstallFeedback()
{
    {
        CSingleLock lock(m_uninstalledLock);
        if (m_uninstalledIds.empty())
            return false;
    }
    return m_feedbackWorker->Start();
}

void CSoftwareProducts::SendUninstallFeedback(DWORD timeoutMs)
{
    CrashHandlerTraceW(kTraceFunction, L"SU ### Function: %s", L"SendUninstallFeedback");
    const std::wstring url =
        ServiceUrl(L"UninstallFeedbackTarget", kDefaultUninstallFeedbackUrl, m_endpoints.uninstallFeedbackUrl);
    std::vector<int> ids;
    {
        CSingleLock lock(m_uninstalledLock);
        if (url.empty() || m_uninstalledIds.empty())
            return;
        // Taken out before the send: an id goes out once, whatever the answer.
        ids.swap(m_uninstalledIds);
    }
    CrashHandlerTraceW(kTraceFunction, L"SU ### UninstallFeedbackURL: %s", url.c_str());
    std::unique_ptr<SimpleXMLElement> request =
        MakeUninstallFeedbackRequest(CurrentServiceIdentity(), m_serverVersion, ids);
    CZoSimpleXMLHTTPComunicator http;
    if (timeoutMs != 0)
        http.SetTimeouts(timeoutMs, timeoutMs, timeoutMs);
    (void)http.PostXML(CString(url.c_str()), request.get(), m_endpoints.port, CString(), 0);
    CrashHandlerTraceW(kTraceFunction, L"SU ### Function done: %s", L"SendUninstallFeedback");
}

DWORD CSoftwareProducts::UninstallFeedbackThread(ThreadParam* parameter)
{
    auto* products = dynamic_cast<CSoftwareProducts*>(parameter);
    if (products != nullptr)
        products->SendUninstallFeedback(0);
    return 0;
}
} // namespace software
