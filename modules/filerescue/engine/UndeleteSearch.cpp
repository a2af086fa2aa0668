/*
 * Builds one tree of recoverable files from two passes and reports progress while they run. Run
 * first copies the files the engine finds on each volume, then hangs the recycle-bin entries into
 * the same tree, where a name already taken in a folder keeps its first file. During a scan the
 * engine calls back into OnEngineEvent, which reads the atomic cancel flag, volume position and
 * byte counts that the restore also sets. The two ways to stop differ in what they leave: the own
 * cancel flag makes the bin pass empty the tree, while the base's hook keeps what was found so
 * far.
 */
#include "modules/filerescue/engine/UndeleteSearch.h"

#include "foundation/system/TrustedLibrary.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <cwctype>

namespace filerescue
{
namespace
{
// Bounds the read of a name in an engine record, so that a missing terminator cannot let it run
// on.
constexpr size_t kEngineNameChars = 32767;
constexpr double kScanShareWeight = 0.75;
constexpr double kHalf = 0.5;
constexpr uint64_t kThirtyTwoBits = 0xFFFFFFFFull;
constexpr uint64_t kThirtyTwoBitBudget = 1ull << 30;
constexpr SIZE_T kTrimmedMinimum = 104857600;
// Engine folders nest no deeper than any real path can; deeper is a damaged or cyclic record.
constexpr int kDeepestFolder = 16384;

// The result goes into the folder's display path only; the item itself is still constructed with
// the name from the record.
std::wstring GetFolderDisplayName(const std::wstring& name)
{
    if (!IsRecycleBinFolderName(name))
        return name;
    const std::wstring shown = GetRecycleBinDisplayName();
    return shown.empty() ? name : shown;
}
} // namespace

std::wstring EnginePathBeside(const std::wstring& moduleFilePath)
{
    std::wstring path = moduleFilePath;
    for (int step = 0; step < 2; ++step)
    {
        const size_t slash = path.find_last_of(L'\\');
        // Fewer than two backslashes give an empty path, which the binding takes as "no engine".
        if (slash == std::wstring::npos)
            return {};
        path.resize(slash);
    }
    return path + L"\\common\\undelete.dll";
}

// Each failure leaves m_table null, so callers need to test only Table().
UndeleteEngineBinding::UndeleteEngineBinding(const std::wstring& enginePath)
{
    if (enginePath.empty())
        return;
    m_library.Reset(LoadOptionalTrustedLibrary(KvOSAL::KvPath(enginePath.c_str())));
    if (!m_library)
        return;
    const auto entry = reinterpret_cast<UndeleteEntryFunction>(
        reinterpret_cast<void*>(GetProcAddress(m_library.Get(), kUndeleteEntryName)));
    if (!entry)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Filerescue ## %ls has no %hs: no volume pass", enginePath.c_str(),
                           kUndeleteEntryName);
        // Without its entry the library is of no use and is unloaded at once; when the entry
        // exists but answers null, it stays loaded until the binding goes.
        m_library.Reset();
        return;
    }
    m_table = entry();
    if (!m_table)
        CrashHandlerTraceW(TraceLevel::kWarning, L"Filerescue ## %ls answered no table: no volume pass",
                           enginePath.c_str());
}

UndeleteEngineBinding::~UndeleteEngineBinding()
{
    // The table comes from the library, so it is dropped before m_library, destroyed after this
    // body, unloads it. A search keeps its own copy of the pointer and must be finished by then.
    m_table = nullptr;
}

double ScanShare(uint32_t index, uint32_t count, int value)
{
    if (count == 0)
        return 0.0;
    // Index 1 of 4 volumes at value 5000 is (100 + 50) / 4 = 37.5, weighted to 28.125 %.
    return ((static_cast<double>(index) * 100.0 + static_cast<double>(value) / 100.0) / count) * kScanShareWeight;
}

int ScanModeFor(const wchar_t* fileSystemName)
{
    const std::wstring fileSystem = UpperText(CopyEngineText(fileSystemName, kUndeleteFileSystemChars));
    // A substring is enough, so "FAT32" and "exFAT" both count as FAT; a null name becomes an
    // empty text and takes the other mode.
    return fileSystem.find(L"FAT") != std::wstring::npos ? kUndeleteScanModeFat : kUndeleteScanModeOther;
}

bool HasMemoryHeadroom()
{
    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof memory;
    PROCESS_MEMORY_COUNTERS counters{};
    // When the memory cannot be measured the search goes on rather than stopping for an unknown
    // reason.
    if (!GlobalMemoryStatusEx(&memory) || !GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return true;
    uint64_t budget = memory.ullTotalPhys / 2;
    // A 32-bit process runs out of address space long before half of a large memory.
    if constexpr (sizeof(void*) == 4)
        budget = std::min(budget, kThirtyTwoBitBudget);
    const uint64_t workingSet = counters.WorkingSetSize;
    // Both limits apply only while they fit 32 bits. With 4 GiB of memory the budget is 2 GiB:
    // above 2 GiB the answer is false, above 1 GiB the working set is trimmed. With 12 GiB the
    // budget of 6 GiB refuses nothing, but its half still trims above 3 GiB.
    if (budget <= kThirtyTwoBits && workingSet > budget)
        return false;
    // A failed trim counts as short memory.
    if (budget / 2 <= kThirtyTwoBits && workingSet > budget / 2)
        return SetProcessWorkingSetSize(GetCurrentProcess(), kTrimmedMinimum, static_cast<SIZE_T>(budget)) != FALSE;
    return true;
}

std::wstring CopyEngineText(const wchar_t* text, size_t maxChars)
{
    return text ? std::wstring(text, wcsnlen(text, maxChars)) : std::wstring();
}

std::wstring DrivePart(const std::wstring& volumeName)
{
    if (volumeName.size() >= 2 && volumeName[1] == L':' && std::iswalpha(volumeName[0]))
        return volumeName.substr(0, 2);
    std::wstring name = volumeName;
    while (!name.empty() && name.back() == L'\\')
        name.pop_back();
    return name;
}

UndeleteSearch::UndeleteSearch(const UndeleteEngineTable* table, SearchHooks hooks)
    : m_table(table), m_hooks(std::move(hooks))
{
}

// Belongs before a run: it also clears the cancel flag, so a cancel set earlier is forgotten.
void UndeleteSearch::ResetProgress(ProgressMode mode)
{
    m_cancel.store(false);
    m_volumeIndex.store(0);
    m_volumeCount.store(0);
    m_bytesToRestore.store(0);
    m_bytesRestored.store(0);
    m_mode.store(mode);
}

void UndeleteSearch::SetVolumes(uint32_t index, uint32_t count)
{
    m_volumeIndex.store(index);
    m_volumeCount.store(count);
}

bool UndeleteSearch::MemoryHeadroom() const
{
    return m_hooks.memoryHeadroom ? m_hooks.memoryHeadroom() : HasMemoryHeadroom();
}

std::shared_ptr<FoundTree> UndeleteSearch::Run(const BinPlaces& places)
{
    auto tree = std::make_shared<FoundTree>();
    ScanVolumes(*tree);
    // The own cancel flag is not asked here, because ScanRecycleBins answers it by emptying the
    // tree.
    if (BaseCancelled())
        return tree;
    ScanRecycleBins(*tree, places);
    if (!BaseCancelled())
        tree->SortFound();
    return tree;
}

void UndeleteSearch::ScanVolumes(FoundTree& tree)
{
    if (m_cancel.load())
        return;
    tree.Clear();
    if (!m_table)
        return;
    // Some engines set themselves up on their first instance; it is released at once, never kept.
    if (void* first = m_table->CreateInstance())
        m_table->ReleaseInstance(first);
    uint16_t count = 0;
    uint32_t unused = 0;
    UndeleteVolumeRecord* volumes = m_table->GetVolumes(&count, &unused);
    if (!volumes)
        count = 0;
    m_volumeCount.store(count);
    for (uint16_t i = 0; i < count && !BaseCancelled() && !m_cancel.load(); ++i)
    {
        m_volumeIndex.store(i);
        const std::wstring name = CopyEngineText(volumes[i].volumeName, kUndeleteVolumeNameChars);
        if (!name.empty())
        {
            void* instance = m_table->CreateInstance();
            if (m_table->OpenVolume(instance, name.c_str()))
            {
                if (void* volume = m_table->GetVolumeObject(instance))
                {
                    const int mode = ScanModeFor(volumes[i].fileSystemName);
                    UndeleteFileRecord* root = nullptr;
                    // While Scan runs, the engine reaches this object through OnEngineEvent, with
                    // this as the context.
                    if (m_table->Scan(volume, mode, &root, &UndeleteSearch::OnEngineEvent, this, 0) && root)
                    {
                        const std::wstring drive = DrivePart(name);
                        FoundItem* item = tree.root.AddChild(FoundItem(FoundItemKind::Volume, drive));
                        AddEngineFolder(tree, item, root, tree.GetVolumeIndex(drive), 0);
                    }
                    // AddEngineFolder must be done by now, as root belongs to the volume object.
                    // The release runs backwards: object, opened volume, instance.
                    m_table->ReleaseVolumeObject(volume);
                }
                m_table->CloseVolume(instance);
            }
            else
                CrashHandlerTraceW(TraceLevel::kWarning, L"Filerescue ## volume %ls cannot be opened", name.c_str());
            m_table->ReleaseInstance(instance);
        }
        // Asked after each volume, so the volumes already scanned stay in the tree; the break
        // still leads to FreeVolumes.
        if (!MemoryHeadroom())
        {
            CrashHandlerTraceW(TraceLevel::kWarning, L"Filerescue ## memory runs short: remaining volumes skipped");
            break;
        }
    }
    if (volumes)
        m_table->FreeVolumes(volumes);
}

// Copies one engine folder below parent and calls itself for each subfolder. The recursive call's
// result is ignored: a refused subfolder stays in the tree without content, and its siblings are
// still tried.
bool UndeleteSearch::AddEngineFolder(FoundTree& tree, FoundItem* parent, const UndeleteFileRecord* folder,
                                     uint32_t volumeIndex, int depth)
{
    if (!folder || !MemoryHeadroom())
        return false;
    if (depth > kDeepestFolder)
    {
        CrashHandlerTraceW(TraceLevel::kWarning, L"Filerescue ## engine folders nest too deep: the rest is skipped");
        return false;
    }
    for (uint32_t i = 0; i < folder->entryCount && folder->entries && !BaseCancelled(); ++i)
    {
        const UndeleteFolderEntry& entry = folder->entries[i];
        const UndeleteFileRecord* record = entry.record;
        const std::wstring name = entry.name ? CopyEngineText(entry.name->name, kEngineNameChars) : std::wstring();
        if (!record || name.empty())
            continue;
        if (record->isFolder == 0)
        {
            const uint64_t size = record->firstStream ? record->firstStream->size : 0;
            // Sizes above INT64_MAX would turn negative in the signed size of the item. The
            // restore's IsListed repeats the state and non-zero tests, so a change here belongs
            // there too.
            if ((record->state != 1 && record->state != 2) || size == 0 || size > INT64_MAX)
                continue;
            // The first file of a name stays; a second one is neither stored nor listed twice.
            if (parent->FindChild(name))
                continue;
            FoundItem file(FoundItemKind::File, name);
            file.size = static_cast<int64_t>(size);
            file.state = record->state;
            // The high half is widened before the shift, since shifting a 32-bit value by 32 is
            // undefined. High 1 and low 2 give 4294967298.
            file.time = (static_cast<uint64_t>(record->time.dwHighDateTime) << 32) | record->time.dwLowDateTime;
            file.volumeIndex = volumeIndex;
            // The found list points at the item stored in the tree, so its entries are valid only
            // as long as the tree lives.
            tree.found.push_back(parent->AddChild(std::move(file)));
            continue;
        }
        FoundItem item(FoundItemKind::Folder, name);
        item.SetDisplayPath(GetFolderDisplayName(name));
        FoundItem* stored = parent->AddChild(std::move(item));
        AddEngineFolder(tree, stored, record, volumeIndex, depth + 1);
    }
    return true;
}

void UndeleteSearch::ScanRecycleBins(FoundTree& tree, const BinPlaces& places)
{
    if (m_cancel.load())
    {
        tree.Clear();
        return;
    }
    const RecycleBinMap entries = ReadRecycleBins(places);
    for (const auto& [key, entry] : entries)
    {
        if (m_cancel.load())
        {
            tree.Clear();
            return;
        }
        const std::wstring& former = entry.formerPath;
        // Only paths of the form "C:\..." are taken; a network path or a relative one has no
        // volume to hang below.
        if (former.size() < 3 || former[1] != L':' || former[2] != L'\\' || !std::iswalpha(former[0]))
            continue;
        const std::wstring drive = former.substr(0, 2);
        std::vector<std::wstring> parts;
        // Splits at backslashes and drops empty parts: "C:\Docs\\a.txt" gives "Docs" and "a.txt".
        // The cap at size() turns a failed find into the last part and ends the loop.
        for (size_t start = 3; start <= former.size();)
        {
            const size_t end = std::min(former.find(L'\\', start), former.size());
            if (end > start)
                parts.push_back(former.substr(start, end - start));
            start = end + 1;
        }
        // A former path ending in a backslash names a folder, not a file.
        if (parts.empty() || former.back() == L'\\')
            continue;
        const std::wstring fileName = parts.back();
        parts.pop_back();
        FoundItem* volume = tree.root.AddChild(FoundItem(FoundItemKind::Volume, drive));
        AddRecycleBinItem(tree, volume, entry, parts, fileName, tree.GetVolumeIndex(drive));
    }
}

bool UndeleteSearch::AddRecycleBinItem(FoundTree& tree, FoundItem* volume, const RecycleBinEntry& entry,
                                       const std::vector<std::wstring>& folders, const std::wstring& fileName,
                                       uint32_t volumeIndex)
{
    FoundItem* at = volume;
    for (const std::wstring& folder : folders)
        at = at->AddChild(FoundItem(FoundItemKind::Folder, folder));
    // The file already there wins, be it from the volume pass or an earlier bin entry. Of two bin
    // entries with one former path, the lower source path comes first in the map and stays.
    if (at->FindChild(fileName))
        return false;
    FoundItem file(FoundItemKind::File, fileName);
    file.size = entry.size;
    file.state = 1;
    file.time = entry.time;
    // A source path marks a bin file: the restore copies such items and reads the others back
    // through the engine.
    file.sourcePath = entry.sourcePath;
    file.volumeIndex = volumeIndex;
    tree.found.push_back(at->AddChild(std::move(file)));
    return true;
}

int UNDELETE_API UndeleteSearch::OnEngineEvent(int event, const wchar_t* /*text*/, int value, void* context)
{
    auto* search = static_cast<UndeleteSearch*>(context);
    if (!search)
        return 0;
    // Only m_cancel is asked here; a host's refusal gets into it through OnProgress.
    if (event == kUndeleteEventAskCancel)
        return search->m_cancel.load() ? 1 : 0;
    if (event == kUndeleteEventProgress)
        return search->OnProgress(value);
    return 0;
}

int UndeleteSearch::OnProgress(int value)
{
    const double scan = ScanShare(m_volumeIndex.load(), m_volumeCount.load(), value);
    if (m_cancel.load())
        return 0;
    const ProgressMode mode = m_mode.load();
    double percent = scan;
    if (mode == ProgressMode::Writing || mode == ProgressMode::Rescanning)
    {
        const uint64_t total = m_bytesToRestore.load();
        const double bytes = total > 0 ? static_cast<double>(m_bytesRestored.load()) * 100.0 / total : 0.0;
        // With 50 of 200 bytes restored and value 10000 on a single volume this is 25 * 0.5 + 75 *
        // 0.5 = 50 %.
        percent = bytes * kHalf + scan * kHalf;
    }
    else if (mode != ProgressMode::Checking)
        return 0;
    // A refusal does not end the scan here; it sets the flag that the next cancel question or
    // progress event finds.
    if (m_hooks.reportProgress && !m_hooks.reportProgress(percent))
        m_cancel.store(true);
    if (mode != ProgressMode::Checking && m_hooks.restoreProgress)
        m_hooks.restoreProgress(static_cast<int>(std::ceil(percent)));
    return 1;
}
} // namespace filerescue
