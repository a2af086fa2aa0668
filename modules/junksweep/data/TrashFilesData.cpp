/*
 * Reads the category rules from a data file beside the module and turns them into lists of the
 * files that are on the disk now. The first request loads the file, the fixed drives and the
 * blacklist; each scan then rebuilds m_categories from the kept document. A scan runs from
 * ScanCategories through ParseCategory, which calls itself for nested categories, to ScanItem and
 * ScanFileItem, where paths are checked and sizes added up. The blacklist lasts from load to load,
 * while the pending deletions are read again for every scan, and IsExcluded consults both.
 */
#include "modules/junksweep/data/TrashFilesData.h"

#include "modules/common/paths/ProtectedPaths.h"
#include "modules/common/system/JunkSystem.h"
#include "modules/junksweep/data/FolderScan.h"
#include "modules/junksweep/data/ItemWriter.h"
#include "modules/junksweep/data/PendingDeletions.h"

#include "foundation/paths/LocalizedTexts.h"
#include "foundation/paths/ModulePaths.h"
#include "foundation/system/Environment.h"
#include "foundation/system/FolderTools.h"
#include "foundation/system/FsRedirectionSwitch.h"
#include "foundation/web/NorviCrypt.h"
#include "foundation/xml/SimpleXMLElement.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <windows.h>

namespace junksweep
{
namespace
{
constexpr int kTraceError = 3;
// Looks like an environment variable but is replaced in ScanItem, before the text reaches
// ExpandEnvironment.
constexpr wchar_t kAllDrivesPlaceholder[] = L"%file_AllDrives%";
constexpr wchar_t kTypeFile[] = L"file";
constexpr wchar_t kTypeAllDrives[] = L"file_AllDrives";

// The blacklist filters are lowered here because ReadPendingDeletions returns lowered paths too,
// so both exclusion lists hold patterns in the same case.
std::wstring Lowered(std::wstring text)
{
    for (wchar_t& c : text)
        c = LowerPathChar(c);
    return text;
}

bool EqualNoCase(const std::wstring& a, const wchar_t* b)
{
    return _wcsicmp(a.c_str(), b) == 0;
}

// A missing child and an empty one give the same empty text; a caller that must tell them apart
// asks FindChild itself.
std::wstring ChildValue(SimpleXMLElement& element, const wchar_t* name)
{
    SimpleXMLElement* child = element.FindChild(name);
    return child ? std::wstring(child->GetValue().GetString()) : std::wstring();
}

// The drive part as the path class splits it: "C:" for "C:\...", else empty.
std::wstring DriveOf(const std::wstring& path)
{
    return path.size() >= 2 && path[1] == L':' ? path.substr(0, 2) : std::wstring();
}

bool IsReparsePoint(const std::wstring& path)
{
    // A path whose attributes cannot be read counts as no link, so this answer alone does not
    // prove that the path exists.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The last scan's record of the category identifier among records, if any.
TrashCategory* PreviousRecord(std::vector<TrashCategory>* records, const std::wstring& identifier)
{
    // There is no list when the parent category is new in this scan; its sub-categories then start
    // without a record.
    if (records == nullptr)
        return nullptr;
    for (TrashCategory& record : *records)
    {
        if (record.identifier == identifier)
            return &record;
    }
    return nullptr;
}

std::wstring OwnFolder()
{
    // The closing backslash is kept so that the file name can be appended directly.
    std::wstring path = GetOwnModulePath().GetString();
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}
} // namespace

CTrashFilesData::CTrashFilesData() : m_dataFilePath(OwnFolder() + kDataFileName) {}

CTrashFilesData::~CTrashFilesData() = default;

// Loads on first use. A missing data file leaves m_document null, so the next call tries again; a
// file that fails to parse leaves an empty document behind and is not read a second time.
std::vector<TrashCategory>& CTrashFilesData::GetCategories()
{
    if (!m_document)
        Load();
    return m_categories;
}

std::vector<TrashCategory>& CTrashFilesData::Rescan()
{
    // Loading already ends with a scan, so a second one here would repeat the work. After a failed
    // parse m_loaded is still false and the list is returned as it is.
    if (!m_document)
        Load(); // scans when it loads
    else if (m_loaded)
        ScanCategories();
    return m_categories;
}

void CTrashFilesData::Load()
{
    if (GetFileAttributesW(m_dataFilePath.c_str()) == INVALID_FILE_ATTRIBUTES)
    {
        CrashHandlerTraceW(kTraceError, L"TrashFiles: Error load data xml - not existing %ls", m_dataFilePath.c_str());
        return;
    }
    CNorviCrypt crypter;
    m_document = std::make_unique<SimpleXMLElement>();
    if (!m_document->LoadFromFile(m_dataFilePath.c_str(), &crypter, kPassphrase))
    {
        CrashHandlerTraceW(kTraceError, L"TrashFiles: Error load data xml #%d", static_cast<int>(GetLastError()));
        m_document->Clear();
        return;
    }
    m_loaded = true;
    // The drives must be known before the scan, which repeats each "file_AllDrives" item for every
    // one of them. A rescan does not read them again.
    m_fixedDrives = CurrentJunkSystem().fixedDrives();
    BuildBlacklist();
    ScanCategories();
}

void CTrashFilesData::BuildBlacklist()
{
    // A data file without a blacklist is traced but still used; the pending deletions are then the
    // only exclusions.
    m_blacklist.clear();
    SimpleXMLElement* black = m_document->FindChild(L"black");
    if (!black)
    {
        CrashHandlerTraceW(kTraceError, L"TrashFiles: empty blacklist");
        return;
    }
    for (size_t i = 0; i < black->GetChildCount(); ++i)
    {
        SimpleXMLElement* filter = black->GetChild(i)->FindChild(L"filter");
        if (filter)
            m_blacklist.emplace_back(Lowered(filter->GetValue().GetString()));
    }
}

void CTrashFilesData::AddPendingDeletions()
{
    for (std::wstring& path : ReadPendingDeletions())
        m_exclusions.emplace_back(std::move(path));
}

bool CTrashFilesData::IsExcluded(const std::wstring& path) const
{
    // One match in either list is enough to leave a file out of both the list and the total.
    for (const auto* list : {&m_blacklist, &m_exclusions})
    {
        for (const ExclusionPattern& pattern : *list)
        {
            if (pattern.Matches(path))
                return true;
        }
    }
    return false;
}

void CTrashFilesData::ScanCategories()
{
    // A 32-bit module must see the real system folders of 64-bit Windows.
    FsRedirectionSwitch redirection(true);
    // The last scan's records, which this one writes over.
    std::vector<TrashCategory> previous;
    // The swap empties m_categories for the new results and keeps the old records alive until the
    // scan ends, so ParseCategory can take their item lists.
    previous.swap(m_categories);
    // Pending deletions are read afresh for every scan: a resolve may have added some.
    m_exclusions.clear();
    AddPendingDeletions();
    SimpleXMLElement* categories = m_document->FindChild(L"categories");
    if (!categories)
    {
        CrashHandlerTraceW(kTraceError, L"TrashFiles: no categories");
        return;
    }
    const size_t count = categories->GetChildCount();
    for (size_t i = 0; i < count; ++i)
    {
        TrashCategory record;
        if (ParseCategory(*categories->GetChild(i), record, nullptr, &previous))
            m_categories.push_back(std::move(record));
        // Progress is the share reached before this category: four categories report 0, 0.25, 0.5
        // and 0.75, and 1 is not sent from here.
        if (m_host)
            m_host->OnProgress(static_cast<double>(i) / static_cast<double>(count));
    }
}

// Fills the record and returns whether it is worth keeping. The record's size is the sum of its
// kept sub-categories and its own items: 30 and 20 from two sub-categories and 50 from items give
// 100. DeleteCategoryItems relies on that sum when it subtracts what has gone.
bool CTrashFilesData::ParseCategory(SimpleXMLElement& element, TrashCategory& record, uint64_t* parentTotal,
                                    std::vector<TrashCategory>* previous)
{
    record.identifier = ChildValue(element, L"id");
    if (record.identifier.empty())
    {
        CrashHandlerTraceW(kTraceError, L"Trashfiles - Error missing category id");
        return false;
    }
    TrashCategory* before = PreviousRecord(previous, record.identifier);
    // Hands the old item list to the ItemWriter below for reuse. The swap leaves the old record
    // with an empty list, so a second category with the same identifier starts from nothing.
    if (before != nullptr)
        record.items.swap(before->items);
    record.displayName = record.identifier;
    if (SimpleXMLElement* name = element.FindChild(L"displayname"))
    {
        // The localized text comes first, then the value as written, and the identifier set above
        // remains when there is no value.
        const std::wstring value = name->GetValue().GetString();
        const std::wstring localized =
            value.empty() ? std::wstring() : LoadLocalizedString(value.c_str(), false).GetString();
        if (!localized.empty())
            record.displayName = localized;
        else if (!value.empty())
            record.displayName = value;
    }
    if (SimpleXMLElement* active = element.FindChild(L"defaultactive"))
        record.defaultActive = active->GetValueInt() == 1;
    if (SimpleXMLElement* nested = element.FindChild(L"categories"))
    {
        for (size_t i = 0; i < nested->GetChildCount(); ++i)
        {
            TrashCategory sub;
            if (ParseCategory(*nested->GetChild(i), sub, &record.size,
                              before != nullptr ? &before->subCategories : nullptr))
                record.subCategories.push_back(std::move(sub));
        }
    }
    ItemWriter writer(record.items);
    if (SimpleXMLElement* items = element.FindChild(L"items"))
    {
        for (size_t i = 0; i < items->GetChildCount(); ++i)
            ScanItem(*items->GetChild(i), record.size, writer);
    }
    // Must follow the last item and precede the test below, which looks at the finished list.
    writer.Finish();
    // Entries decide, not bytes: a category whose one file is empty is kept with size 0.
    const bool kept = !record.subCategories.empty() || !record.items.empty();
    if (kept && parentTotal)
        *parentTotal += record.size;
    return kept;
}

// An item without a type is treated as a plain file item, and an unknown type is skipped. Both
// known types end in ScanFileItem, once for the item or once per fixed drive.
void CTrashFilesData::ScanItem(SimpleXMLElement& element, uint64_t& total, ItemWriter& out)
{
    const std::wstring type = ChildValue(element, L"type");
    if (EqualNoCase(type, kTypeAllDrives))
    {
        const std::wstring pattern = ChildValue(element, L"filesystemstring");
        if (pattern.empty() && !element.FindChild(L"filesystemstring"))
            return;
        for (const std::wstring& root : m_fixedDrives)
        {
            std::wstring text = pattern;
            // With root "D:\" the text "%file_AllDrives%Temp\" becomes "D:\Temp\". The search goes
            // on behind the inserted root, so the replaced text is not searched again.
            for (size_t at = text.find(kAllDrivesPlaceholder); at != std::wstring::npos;
                 at = text.find(kAllDrivesPlaceholder, at + root.size()))
                text.replace(at, wcslen(kAllDrivesPlaceholder), root);
            ScanFileItem(text, element, total, out);
        }
        return;
    }
    if (!type.empty() && !EqualNoCase(type, kTypeFile))
        return;
    ScanFileItem(ChildValue(element, L"filesystemstring"), element, total, out);
}

void CTrashFilesData::ScanFileItem(const std::wstring& raw, SimpleXMLElement& element, uint64_t& total, ItemWriter& out)
{
    const std::wstring text = raw.empty() ? std::wstring() : ExpandEnvironment(raw);
    if (text.empty())
        return;
    const size_t lastSlash = text.find_last_of(L'\\');
    // The closing backslash decides: "C:\a\x.log" has its last one at position 4 of 10 characters
    // and names a file, while "C:\a\" ends with it and names a folder.
    const bool namesFile = lastSlash == std::wstring::npos || lastSlash + 1 < text.size();
    if (namesFile)
    {
        WIN32_FIND_DATAW data;
        // The search accepts wildcards but only its first match is looked at; if that is a folder
        // or a link, the item yields nothing.
        HANDLE find = FindFirstFileExW(text.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
        if (find == INVALID_HANDLE_VALUE)
            return;
        FindClose(find);
        if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            return;
        // A pattern keeps the file it matched, so the deletion names that file.
        const std::wstring path = lastSlash == std::wstring::npos ? std::wstring(data.cFileName)
                                                                  : text.substr(0, lastSlash + 1) + data.cFileName;
        if (IsExcluded(path))
            return;
        // Windows gives the size in two 32-bit halves: a high part of 1 and a low part of 0 mean
        // 4294967296 bytes.
        const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        // The file is its own base here, so the deletion has no folder above it to clear away.
        out.Add(path, DriveOf(path), size, std::make_shared<const std::wstring>(path));
        total += size;
        return;
    }
    // The text is a lone backslash, which names no drive.
    if (lastSlash == 0)
        return;
    const bool recursive = ChildValue(element, L"recursive") == L"1";
    std::wstring filter = ChildValue(element, L"filter");
    if (filter.empty())
        filter = L"*";
    // Every rule below, and the final-path check of the deletion, compares
    // this one spelling: "C:\\PROGRA~1\\", "C:\\sec\\..\\" or "\\\\?\\C:\\Windows.\\" must
    // meet the refusal of the folder they name.
    const paths::CanonicalFolderResult canonical = paths::CanonicalFolder(text);
    if (canonical.path.empty())
    {
        // A folder that is not there holds no junk; any other failure is a spelling we cannot judge.
        if (canonical.error != ERROR_FILE_NOT_FOUND && canonical.error != ERROR_PATH_NOT_FOUND)
            CrashHandlerTraceW(kTraceError, L"TrashFiles: refused item %ls: no canonical form (%lu)", text.c_str(),
                               canonical.error);
        return;
    }
    const std::wstring& folder = canonical.path;
    // Only recursive items are stopped at a protected root; a flat one goes on and is traced
    // further down.
    if (recursive && paths::IsProtectedRecursiveRoot(folder))
    {
        CrashHandlerTraceW(kTraceError, L"TrashFiles: refused recursive item at %ls (%ls)", text.c_str(),
                           folder.c_str());
        return;
    }
    if (IsReparsePoint(folder.substr(0, folder.size() - 1)))
    {
        CrashHandlerTraceW(kTraceError, L"TrashFiles: refused item through a link %ls", text.c_str());
        return;
    }
    // A link higher up the path leads the item elsewhere: the deletion, which
    // compares every file's final path with this folder, would refuse each
    // file, so none of them is junk to list or to count.
    const std::wstring resolved = paths::ResolvedFolder(folder);
    // Letter case may differ between the two spellings without a link being involved, so it is
    // ignored. An empty result means the folder could not be resolved and is refused as well.
    if (resolved.empty() || _wcsicmp(resolved.c_str(), folder.c_str()) != 0)
    {
        CrashHandlerTraceW(kTraceError, L"TrashFiles: refused item through a link %ls (it leads to %ls)", text.c_str(),
                           resolved.empty() ? L"nowhere that opens" : resolved.c_str());
        return;
    }
    // Such rules come only from our own data file; the trace keeps them in view.
    if (!recursive && paths::IsProtectedFolder(folder))
        CrashHandlerTraceW(kTraceError, L"TrashFiles: item %ls lists files of the protected folder %ls", text.c_str(),
                           folder.c_str());
    const std::wstring drive = DriveOf(folder);
    // All files of the folder share this one text. It ends in a backslash, which tells
    // CollectFoldersToBase that there may be emptied folders below it.
    const auto base = std::make_shared<const std::wstring>(folder);
    // The exclusion test comes before the total, so the size counts exactly the files handed to
    // the writer.
    CollectFolderFiles(folder, filter, recursive, [&](const std::wstring& path, uint64_t size) {
        if (IsExcluded(path))
            return;
        total += size;
        out.Add(path, drive, size, base);
    });
}
} // namespace junksweep
