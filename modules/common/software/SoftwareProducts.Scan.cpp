// The registry scan: which Uninstall keys become program records, and how
// each record's values are found.
#include "modules/common/software/SoftwareProducts.h"
#include "modules/common/software/MainFileFacts.h"
#include "modules/common/software/ProductIcons.h"
#include "modules/common/software/ScanRules.h"
#include "modules/common/software/ScanText.h"

#include "foundation/registry/RegistryValues.h"
#include "foundation/system/ExecutableKind.h"
#include "foundation/system/FileVersionInfo.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/CriticalSection.h"

#include <windows.h>

#include <optional>
#include <vector>

namespace software
{
namespace
{
constexpr int kTraceFunction = 16;
// Scanning moves the progress from 20 towards 50, the start plus the span below.
constexpr int kProgressScanning = 20;
constexpr int kProgressScanSpan = 30;
constexpr DWORD kSearchPathCapacity = 32780;
constexpr wchar_t kBuild[] = L"BuildSoftwareFromRegKey";
// A main program file scoring above this is trusted for version, maker, language and bitness.
constexpr int kTrustedExeScore = 20;

void TraceStep(const wchar_t* step)
{
    CrashHandlerTraceW(kTraceFunction, L"SU ### %s: %s", kBuild, step);
}

std::wstring ReadText(HKEY key, const wchar_t* name)
{
    return RegReadStringText(key, name);
}

// "KB" and a number other than 0: an update of the system, not a program.
bool IsUpdateKeyName(const std::wstring& name)
{
    if (name.compare(0, 2, L"KB") != 0)
        return false;
    // _wtoi reads the leading digits and gives 0 when there are none, so "KB123 Fix" counts as an
    // update and "KBTool" does not.
    return _wtoi(name.c_str() + 2) != 0;
}

std::wstring SearchProgram(const std::wstring& program)
{
    std::vector<wchar_t> found(kSearchPathCapacity);
    // Given a buffer that is too small, SearchPathW returns the size it needs. A length at or
    // above the capacity therefore means the buffer holds no result.
    const DWORD length = SearchPathW(nullptr, program.c_str(), nullptr, kSearchPathCapacity, found.data(), nullptr);
    if (length == 0 || length >= kSearchPathCapacity)
        return std::wstring();
    return std::wstring(found.data(), length);
}
} // namespace

// Decides whether a key is worth building. The tests on the name come first because they need no
// registry access. A key that passes leaves with its ProductKey set and its handle open, and
// BuildSoftwareFromRegKey uses both again.
bool CSoftwareProducts::VerifyRegKey(RegKeyCandidate& candidate)
{
    const wchar_t* path = candidate.KeyPath.c_str();
    if (candidate.KeyPath.empty())
    {
        CrashHandlerTraceW(kTraceFunction, L"SU ### ERROR ### VerifyRegKey - %s - is empty", path);
        return false;
    }
    if (candidate.KeyName.empty())
    {
        CrashHandlerTraceW(kTraceFunction, L"SU ### ERROR ### VerifyRegKey - %s - name is empty", path);
        return false;
    }
    if (IsUpdateKeyName(candidate.KeyName))
        return false;
    if (candidate.KeyName.find(L"}.KB") != std::wstring::npos)
    {
        CrashHandlerTraceW(kTraceFunction, L"SU ### ERROR ### VerifyRegKey - %s - is KB", path);
        return false;
    }
    candidate.ProductKey = GetProductKey(candidate.KeyPath, candidate.Access, candidate.Root);
    const std::wstring& productKey = candidate.ProductKey;
    if (IsScanIgnored(productKey))
    {
        CrashHandlerTraceW(kTraceFunction, L"SU ### ERROR ### VerifyRegKey - %s - is on ignore list", path);
        // A mark left by a build that never ended is honoured by this scan only:
        // the next one tries the key again.
        ClearScanIgnored(productKey);
        return false;
    }
    // Held locally until the last test has passed, so a refused candidate doesn't carry an open
    // key through the scan.
    auto key = std::make_shared<UniqueKey>();
    if (m_uninstallKeys.OpenCandidate(candidate, *key) != ERROR_SUCCESS)
    {
        CrashHandlerTraceW(kTraceFunction, L"SU ### ERROR ### VerifyRegKey - %s - error opening", path);
        return false;
    }
    if (RegReadDwordValue(key->Get(), L"SystemComponent") != 0)
    {
        CrashHandlerTraceW(kTraceFunction, L"SU ### ERROR ### VerifyRegKey - %s - SystemComponent", path);
        return false;
    }
    candidate.Key = std::move(key);
    return true;
}

// Collects the keys VerifyRegKey accepts, builds a record from each and then replaces the product
// list in one step. The records grow in a local list, so other threads see the old list or the
// complete new one.
bool CSoftwareProducts::ScanUninstallRegistry()
{
    CrashHandlerTraceW(kTraceFunction, L"SU ### Function: %s", L"ScanUninstallRegistry");
    // Folders, listing and icon listing must be ready before the loop, as FillFromRegKey uses them
    // for each record.
    m_folders = m_injectedFolders ? *m_injectedFolders : ReferenceFolders::OfSystem();
    m_folders.ListBaseFolders();
    m_storeIcons = std::make_unique<StoreIconListing>(m_storeFolder);
    std::vector<std::unique_ptr<SoftwareProductRecord>> products;
    std::vector<RegKeyCandidate> candidates =
        m_uninstallKeys.FindCandidates([this](RegKeyCandidate& candidate) { return VerifyRegKey(candidate); });
    const size_t count = candidates.size();
    for (size_t i = 0; i < count; ++i)
    {
        // Rounded up: with four keys the steps are 20, 28, 35 and 43. An empty scan doesn't enter
        // the loop, so count is not 0 in the division.
        m_progress = kProgressScanning + static_cast<int>((i * kProgressScanSpan + count - 1) / count);
        // One failing key costs only its own record. An exception during the build skips the call
        // that clears the key's ignore mark, so the next scan passes that key over once.
        try
        {
            std::unique_ptr<SoftwareProductRecord> record = BuildSoftwareFromRegKey(candidates[i], false);
            if (record)
                products.push_back(std::move(record));
        }
        catch (...)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"SU ### ERROR ### %s - %s - failed", kBuild,
                               candidates[i].KeyPath.c_str());
        }
        // Its values are read: the key need not stay open for the rest of the scan.
        candidates[i].Key.reset();
    }
    // What was there at the start is no answer for a later scan.
    m_folders.Listing.reset();
    m_storeIcons.reset();
    {
        // The lock covers only the exchange of the lists, not the long scan before it.
        CSingleLock lock(m_listLock);
        m_products = std::move(products);
    }
    m_storeDirty = true;
    return true;
}

// Gives null when the product key is empty, the registry key can't be opened or FillFromRegKey
// finds no usable name. With fresh set, the store is not read and every value is worked out anew.
std::unique_ptr<SoftwareProductRecord> CSoftwareProducts::BuildSoftwareFromRegKey(RegKeyCandidate& candidate,
                                                                                  bool fresh)
{
    CrashHandlerTraceW(kTraceFunction, L"SU ### %s", kBuild);
    auto record = std::make_unique<SoftwareProductRecord>();
    record->RegKeyPath = candidate.KeyPath;
    record->RegKey = candidate.KeyName;
    record->RegRoot = candidate.Root;
    record->RegView = candidate.Access;
    record->ProductKey = !candidate.ProductKey.empty()
                             ? candidate.ProductKey
                             : GetProductKey(candidate.KeyPath, candidate.Access, candidate.Root);
    // The stored values go in before the registry is read, so that FillFromRegKey can keep them
    // and fill only the gaps.
    const bool fromStore = !fresh && ReadProductFromStore(record.get());
    if (record->ProductKey.empty())
        return nullptr;
    // Taken after the store read and before any change, so the later comparison shows what this
    // scan altered.
    const SoftwareProductRecord before = ChangeFieldsOf(*record);
    // Crash protection: a build that never returns leaves this mark, and the
    // next scan passes the key over once. Every return clears it, so a key
    // without a usable name yet is tried again by the next scan.
    MarkScanIgnored(record->ProductKey);
    TraceStep(L"START");
    if (m_buildHook)
        m_buildHook(candidate);

    // Owns the key only when the candidate brought none. It must outlive the call to
    // FillFromRegKey, because key is just a borrowed handle.
    UniqueKey opened;
    HKEY key = candidate.Key && *candidate.Key ? candidate.Key->Get() : nullptr;
    if (key == nullptr)
    {
        if (m_uninstallKeys.Open(candidate.Root, candidate.KeyPath, candidate.Access, opened) != ERROR_SUCCESS)
        {
            TraceStep(L"ERROR OPEN REGKEY");
            ClearScanIgnored(record->ProductKey);
            return nullptr;
        }
        key = opened.Get();
    }
    const bool built = FillFromRegKey(*record, key, candidate, fromStore, before);
    ClearScanIgnored(record->ProductKey);
    return built ? std::move(record) : nullptr;
}

// Works in two modes. A record from the store keeps its uninstall data, folders and main file, and
// has its name, version, icon and missing texts refreshed. A new one gets everything, in an order
// where later steps build on earlier ones.
bool CSoftwareProducts::FillFromRegKey(SoftwareProductRecord& record, HKEY key, const RegKeyCandidate& candidate,
                                       bool fromStore, const SoftwareProductRecord& before)
{
    TraceStep(L"Displayname");
    const std::wstring rawName = ReadText(key, L"DisplayName");
    // The raw name is kept beside the stripped one because its version number is still needed
    // further down.
    record.DisplayName = StripVersionFromName(rawName);
    // A name that was nothing but a version is empty after stripping and is refused as well.
    if (record.DisplayName.empty() || record.DisplayName.find(L"(KB") != std::wstring::npos)
        return false;

    TraceStep(L"Manufacturer");
    // A value already in the record wins over the registry, here and for the links below.
    if (record.Manufacturer.empty())
        record.Manufacturer = ReadText(key, L"Publisher");

    TraceStep(L"Additional Informations");
    if (record.URLHelp.empty())
        record.URLHelp = ReadText(key, L"HelpLink");
    if (record.URLInfo.empty())
        record.URLInfo = ReadText(key, L"URLInfoAbout");
    if (record.URLUpdate.empty())
        record.URLUpdate = ReadText(key, L"URLUpdateInfo");

    if (record.InstallDate <= 0 && !fromStore)
        record.InstallDate = InstallDateFromText(ReadText(key, L"InstallDate"));

    if (!fromStore)
    {
        TraceStep(L"Uninstall Informations");
        record.UninstCmd = ReadText(key, L"UninstallString");
        if (!record.UninstCmd.empty())
        {
            record.UninstallerPath = GetProgramFromCommand(record.UninstCmd);
            // Asked once of the file system, and again only for a path the search gave.
            bool uninstallerThere = IsExistingFile(record.UninstallerPath);
            if (!uninstallerThere)
            {
                // Finds programs given by bare name, such as "MsiExec.exe", through the system's
                // search path.
                const std::wstring found = SearchProgram(record.UninstallerPath);
                if (!found.empty())
                {
                    record.UninstallerPath = found;
                    uninstallerThere = IsExistingFile(record.UninstallerPath);
                }
            }
            if (!uninstallerThere)
            {
                CrashHandlerTraceW(TraceLevel::kError, L"SU ### %s: %s %s", kBuild, L"Problems with ",
                                   record.UninstCmd.c_str());
                // With the path empty, ApplySilentRules falls back on the whole command text for
                // its tests.
                record.UninstallerPath.clear();
            }
            if (record.QUninst.empty())
            {
                record.QUninst = ReadText(key, L"QuietUninstallString");
                // Runs after the path is settled, since its rules look at the uninstaller's path
                // and may open that file.
                ApplySilentRules(record, candidate.KeyName);
            }
        }

        TraceStep(L"Icon Informations");
        // An icon path that still exists is kept. Otherwise the key's DisplayIcon is taken, before
        // the folder search, which also guesses from the icon.
        if (record.IconPath.empty() || GetFileAttributesW(record.IconPath.c_str()) == INVALID_FILE_ATTRIBUTES)
            record.IconPath = ReadText(key, L"DisplayIcon");

        TraceStep(L"ProgramPath Informations");
        // A folder that still passes the test is kept, and only a missing or unsuitable one is
        // searched for.
        if (ValidateProgramFolder(record.Path, m_folders).empty())
            record.Path = FindProgramFolder(record, key, m_folders);
        // The data folders are found by comparing their ends with Path, so Path must be settled
        // first.
        if (ValidateProgramFolder(record.CContent, m_folders).empty())
            record.CContent = FindDataFolder(record, m_folders.CommonAppData, m_folders);
        if (ValidateProgramFolder(record.UContent, m_folders).empty())
            record.UContent = FindDataFolder(record, m_folders.AppData, m_folders);
        // Without a usable InstallDate value, the creation time of the program folder stands in
        // for it.
        if (record.InstallDate <= 0 && !record.Path.empty())
            record.InstallDate = FolderCreationTime(record.Path);
    }

    TraceStep(L"Version Informations");
    // Read anew for stored records too, so that an updated program shows its new version.
    record.VInstalled = ExtractVersionNumber(ReadText(key, L"DisplayVersion"));

    // Filled when the search below picks a file from its listing, which saves asking the file
    // system for the stamp again.
    MainFileStamp listedStamp;
    if (!fromStore && !record.Path.empty() && record.ExePath.empty())
    {
        TraceStep(L"BestEXE Informations");
        TraceStep(L"Find BestEXE");
        record.ExeValue = FindBestExeForSoftwareProduct(record, &listedStamp);
    }
    // The score must exceed 20, so a file with exactly 20 is not trusted. Without a candidate the
    // score is -1.
    const bool mainFileKnown = record.ExeValue > kTrustedExeScore && !record.ExePath.empty();
    // The main file's version, maker and language come from one read of its resource.
    std::optional<FileVersionResource> mainFile;
    const auto mainFileVersion = [&]() -> const FileVersionResource& {
        if (!mainFile)
            mainFile.emplace(ReadMainFileVersion(record.ExePath));
        return *mainFile;
    };
    // Its version, maker and bitness are read again only when the file changed since they were kept:
    // under Wine each read loads the file, which costs a rescan more than the key's values.
    std::optional<MainFileFacts> facts;
    const auto mainFileFacts = [&]() -> const MainFileFacts& {
        if (facts)
            return *facts;
        const MainFileStamp now = listedStamp.known ? listedStamp : StampOfMainFile(record.ExePath);
        // The kept facts count only while their stamp matches the file. Empty or unreadable facts
        // lead to a new read.
        facts = ParseMainFileFacts(record.ExeFacts);
        if (!facts || !facts->stamp.SameAs(now))
        {
            // Stamped before the read: a file changed meanwhile differs again at the next scan.
            const FileVersionResource& resource = mainFileVersion();
            facts = MainFileFacts{now, Is64BitExecutable(record.ExePath), resource.ProductVersion().GetString(),
                                  resource.CompanyName().GetString()};
        }
        record.ExeFacts = MainFileFactsText(*facts);
        return *facts;
    };
    if ((record.ExeValue > kTrustedExeScore || record.VInstalled.empty()) && !record.ExePath.empty())
    {
        const std::wstring& fileVersion = mainFileFacts().productVersion;
        record.VInstalled = GetBetterVersionEXE(record.VInstalled, ExtractVersionNumber(fileVersion));
    }
    if (mainFileKnown && record.Manufacturer.empty())
        record.Manufacturer = mainFileFacts().companyName;
    // The name's version can win even when the first parts differ. A name with 2.5.1 raises "2.5"
    // to "2.5.1".
    if (!rawName.empty())
        record.VInstalled = GetRealBetterVersion(record.VInstalled, ExtractVersionNumber(rawName));
    // Asked for new records only, because the language is not among the kept facts and would need
    // the file's resource on each rescan.
    if (!fromStore && record.Language.empty() && mainFileKnown)
    {
        record.Language = mainFileVersion().LanguageId().GetString();
        if (record.Language == L"0")
            record.Language.clear();
    }

    // The file is looked at only when the registry view doesn't settle the matter already.
    // Otherwise Bit keeps its value, 32 for a new record.
    if ((record.RegView & kView64Bit) != 0 || (mainFileKnown && mainFileFacts().is64Bit))
        record.Bit = 64;
    // Until a newer version is known, the installed one counts as the latest.
    if (record.VLatest.empty())
        record.VLatest = record.VInstalled;
    record.Name = record.DisplayName;
    // Must come before the test for system parts below, which compares the resolved icon with
    // kNoIcon.
    record.IconPath = ResolveProductIcon(record, m_storeFolder, m_storeIcons.get());

    if (fromStore)
    {
        // Stored records end here and keep the uninstall category they had.
        record.Changed = HasProductChanged(before, record);
        return true;
    }
    record.Changed = true;
    if (Upper(record.Manufacturer).find(L"MICROSOFT") != std::wstring::npos ||
        Upper(record.DisplayName).find(L"MICROSOFT") != std::wstring::npos)
    {
        // A part of Windows itself: no icon of its own, or no folder outside the system's.
        const std::wstring path = Upper(record.Path);
        bool systemPart = record.IconPath == kNoIcon || path.empty();
        for (const std::wstring* folder : {&m_folders.Windows, &m_folders.System, &m_folders.System32})
        {
            // An empty folder has to be skipped: an empty text is found in every path and would
            // make each of these programs a system part.
            if (!folder->empty() && path.find(Upper(*folder)) != std::wstring::npos)
                systemPart = true;
        }
        if (systemPart)
            record.UninstInfo = kUninstallCategorySystem;
    }
    return true;
}

// Gives the larger of the registry's estimate and the measured folder, or 0 when neither is
// available. Measuring goes through the whole folder tree, so a call can take long.
int64_t CSoftwareProducts::GetProductSize(const SoftwareProductRecord& record) const
{
    int64_t size = 0;
    UniqueKey key;
    if (!record.RegKeyPath.empty() &&
        m_uninstallKeys.Open(record.RegRoot, record.RegKeyPath, record.RegView, key) == ERROR_SUCCESS)
        size = static_cast<int64_t>(RegReadDwordValue(key.Get(), CString(L"EstimatedSize"))) * 1024;
    if (!record.Path.empty())
        size = std::max(size, static_cast<int64_t>(SumFolderSize(record.Path)));
    return size;
}

int CSoftwareProducts::ScannedProductCount() const
{
    // -1 sets "not scanned yet" apart from a scan that found nothing, which gives 0.
    if (!m_scanned)
        return -1;
    CSingleLock lock(m_listLock);
    return static_cast<int>(m_products.size());
}

// Returns full copies, so the caller can use them without the lock while a later scan replaces the
// list.
std::vector<SoftwareProductRecord> CSoftwareProducts::CopyProducts()
{
    CSingleLock lock(m_listLock);
    std::vector<SoftwareProductRecord> copies;
    copies.reserve(m_products.size());
    for (const auto& record : m_products)
        copies.push_back(*record);
    return copies;
}

int CSoftwareProducts::CountKnownProducts()
{
    return CountKnownProducts(UninstallKeyMap());
}

// Runs a complete scan on a separate object, so the lists of other instances are untouched, but it
// costs as much time as a real one.
int CSoftwareProducts::CountKnownProducts(const UninstallKeyMap& keys)
{
    CSoftwareProducts products(nullptr);
    // Its marks and records are for this count only: the store file stays as it is.
    products.SetReadOnly(true);
    products.SetUninstallKeyMap(keys);
    products.ScanUninstallRegistry();
    return static_cast<int>(products.CopyProducts().size());
}
} // namespace software
