// The restore: engine files are found again on a rescan of their volume and
// written stream by stream, cluster by cluster; encrypted files go through the
// system's raw import or, without it, into a raw ".bak" copy; bin files are
// copied. Every file is new: a taken name gives the next one, nothing is
// overwritten, and names from disk records never leave the target folder.
#include "modules/filerescue/module/FilerescueCheckModule.h"
#include "modules/filerescue/restore/RestoreNames.h"
#include "modules/filerescue/restore/SourceVolumes.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <algorithm>
#include <set>

namespace filerescue
{
namespace
{
constexpr unsigned kExpectedRestoreMs = 30000;
constexpr double kStart = 0.0;
constexpr double kDone = 100.0;
constexpr DWORD kRawBlockBytes = 5000;
constexpr DWORD kInvalidParameterAccepted = ERROR_INVALID_PARAMETER;
// Names tried for one file before the restore gives up on it.
constexpr unsigned kNameTries = 10000;
constexpr size_t kEngineNameChars = 32767;

// The folder must not be empty, since back() needs a character; RestoreItems refuses an empty
// folder before any name is joined.
std::wstring Join(const std::wstring& folder, const std::wstring& name)
{
    return folder.back() == L'\\' ? folder + name : folder + L"\\" + name;
}

// A file without a source path came from the volume pass and has to be read through the engine.
// Folders and volumes are neither engine nor bin files, so both restore loops pass over them.
bool IsEngineItem(const FoundItem* item)
{
    return item->kind == FoundItemKind::File && item->GetSourcePath().empty();
}

// A short write counts as a failure even when WriteFile itself succeeds.
bool WriteAll(HANDLE file, const char* bytes, DWORD length)
{
    DWORD written = 0;
    return WriteFile(file, bytes, length, &written, nullptr) && written == length;
}

// Repeats the state and size tests by which AddEngineFolder lists a file, so that the rescan
// matches only records the check could have shown.
bool IsListed(const UndeleteFileRecord& record)
{
    return record.isFolder == 0 && (record.state == 1 || record.state == 2) && record.firstStream &&
           record.firstStream->size > 0;
}
} // namespace

// Gives items and engine volumes the same spelling, so their roots can be compared as text. "C:"
// becomes "C:\", because the bare form means the current directory of that drive; an empty root
// stays empty.
std::wstring DriveRootOf(const std::wstring& volumeRoot)
{
    if (volumeRoot.empty())
        return {};
    return volumeRoot.back() == L'\\' ? volumeRoot : volumeRoot + L"\\";
}

// Walks down one folder per call, taking the front of its own copy of folders. For {"Docs", "Old"}
// the root level looks for "Docs", the next for "Old", and the third, with nothing left, compares
// files. The list shrinks with each call, so even a cyclic record cannot recurse without end.
// Names are compared with their case.
const UndeleteFileRecord* FindEngineRecord(const std::wstring& name, const UndeleteFileRecord* folder,
                                           std::vector<std::wstring> folders, int64_t size)
{
    if (!folder || !folder->entries)
        return nullptr;
    std::wstring next;
    if (!folders.empty())
    {
        next = folders.front();
        folders.erase(folders.begin());
    }
    for (uint32_t i = 0; i < folder->entryCount; ++i)
    {
        const UndeleteFolderEntry& entry = folder->entries[i];
        if (!entry.record || !entry.name)
            continue;
        const std::wstring entryName = CopyEngineText(entry.name->name, kEngineNameChars);
        // The listed file is the one restored: in its own folder, listed alike, of its size.
        if (next.empty() && entry.record->isFolder == 0)
        {
            if (entryName == name && IsListed(*entry.record) &&
                entry.record->firstStream->size == static_cast<uint64_t>(size))
                return entry.record;
            continue;
        }
        // Several folders can bear the same name; when the first does not hold the file, the loop
        // goes on to the next.
        if (!next.empty() && entry.record->isFolder != 0 && entryName == next)
            if (const UndeleteFileRecord* found = FindEngineRecord(name, entry.record, folders, size))
                return found;
    }
    return nullptr;
}

void CFilerescueCheckModule::ExecuteResolveInternal(int)
{
    SetExpectedDuration(kExpectedRestoreMs, false);
    RunRestore();
}

bool CFilerescueCheckModule::RestoreCancelled() const
{
    return m_search->Cancelled() || IsCancelRequested();
}

// Copies target, list and tree under the lock and then works without it, so a long restore does
// not block other holders of m_lock. The items are plain pointers into the tree, which keepAlive
// holds until the end.
void CFilerescueCheckModule::RunRestore()
{
    std::wstring target;
    std::vector<FoundItem*> items;
    std::shared_ptr<FoundTree> keepAlive;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        target = m_targetFolder;
        items = m_restoreList;
        keepAlive = m_restoreTree;
    }
    // Clears what an earlier run left in the flag, before the first test of RestoreCancelled.
    m_search->SetCancel(false);
    m_error = false;
    m_restoredCount = 0;
    // A host that refuses the first progress cancels the run before any file is touched. An empty
    // list or target is no error and ends with a count of zero.
    if (!SetProgress(kStart))
        m_search->SetCancel(true);
    else if (!items.empty() && !target.empty() && !RestoreItems(target, items))
        m_error = true;
    // Asked once, so that the page's result and the final progress agree even if a cancel arrives
    // in between.
    const bool cancelled = RestoreCancelled();
    {
        // The page is called with m_lock held. It must not call back on this thread into code that
        // takes the lock, since std::mutex is not recursive.
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_pageHost)
            m_pageHost->OnRestoreFinished(!m_error && !cancelled, m_restoredCount);
    }
    if (!cancelled)
        SetProgress(kDone);
}

bool CFilerescueCheckModule::TargetIsOnASourceVolume(const std::wstring& target,
                                                     const std::vector<FoundItem*>& items) const
{
    std::vector<std::wstring> roots;
    for (const FoundItem* item : items)
    {
        // Bin files do not count: they still exist as files and are copied, so they may go back to
        // their own volume.
        if (!IsEngineItem(item))
            continue;
        const std::wstring root = DriveRootOf(item->GetVolumeRoot());
        if (std::find(roots.begin(), roots.end(), root) == roots.end())
            roots.push_back(root);
    }
    return LiesOnASourceVolume(target, roots, [this](const std::wstring& path) { return VolumeIdentity(path); });
}

bool CFilerescueCheckModule::RestoreItems(const std::wstring& target, const std::vector<FoundItem*>& items)
{
    // Zeroes the byte counts; in Idle mode progress events are ignored until the rescan sets its
    // own mode.
    m_search->ResetProgress(ProgressMode::Idle);
    // The resolved folder is used from here on, so the volume test and the writing speak of the
    // same place.
    const std::wstring folder = FinalFolderPath(target);
    if (folder.empty())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Filerescue ## restore target %ls is no folder", target.c_str());
        return false;
    }
    // Writing onto a volume the files are recovered from would overwrite what is recovered.
    if (TargetIsOnASourceVolume(folder, items))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Filerescue ## restore refused: %ls lies on a volume recovered from",
                           folder.c_str());
        return false;
    }
    // A failure among the engine files only sets m_error; the bin files below still get their
    // turn.
    if (m_search->Table() && std::any_of(items.begin(), items.end(), IsEngineItem))
        RestoreEngineItems(folder, items);
    for (FoundItem* item : items)
    {
        if (RestoreCancelled())
            break;
        // Items restored by an earlier run are skipped, so a repeated restore does not write them
        // again.
        if (item->kind != FoundItemKind::File || item->GetSourcePath().empty() || item->restored)
            continue;
        if (CopyBinItem(folder, *item))
        {
            item->restored = true;
            ++m_restoredCount;
        }
        else
            m_error = true;
    }
    return !m_error;
}

// Rescans each volume that holds a wanted file and writes the files while that scan's records are
// alive. One file's failure sets m_error and the next file follows; an exception ends the engine
// files altogether.
void CFilerescueCheckModule::RestoreEngineItems(const std::wstring& target, const std::vector<FoundItem*>& items)
{
    const UndeleteEngineTable* table = m_search->Table();
    std::set<std::wstring> roots;
    uint64_t bytes = 0;
    for (const FoundItem* item : items)
        if (IsEngineItem(item))
        {
            roots.insert(DriveRootOf(item->GetVolumeRoot()));
            // A negative size would wrap to a huge unsigned number and spoil the total.
            bytes += static_cast<uint64_t>(std::max<int64_t>(item->size, 0));
        }
    m_search->SetVolumes(0, static_cast<uint32_t>(roots.size()));
    m_search->SetBytesToRestore(bytes);
    uint16_t count = 0;
    uint32_t unused = 0;
    UndeleteVolumeRecord* volumes = table->GetVolumes(&count, &unused);
    if (!volumes)
        count = 0;
    m_search->SetVolumes(0, count);
    bool stop = false;
    for (uint16_t v = 0; v < count && !stop && !RestoreCancelled(); ++v)
    {
        const std::wstring root =
            DriveRootOf(DrivePart(CopyEngineText(volumes[v].volumeName, kUndeleteVolumeNameChars)));
        // Volumes that no item needs are skipped, which spares their scan.
        if (root.empty() || !roots.count(root))
            continue;
        void* instance = table->CreateInstance();
        // From here each early exit gives back just what was obtained so far, since the common
        // release at the end is not reached.
        if (!table->OpenVolume(instance, root.c_str()))
        {
            table->ReleaseInstance(instance);
            continue;
        }
        void* volume = table->GetVolumeObject(instance);
        if (!volume)
        {
            table->CloseVolume(instance);
            table->ReleaseInstance(instance);
            continue;
        }
        m_search->SetProgressMode(ProgressMode::Rescanning);
        const int mode = ScanModeFor(volumes[v].fileSystemName);
        UndeleteFileRecord* rootRecord = nullptr;
        if (table->Scan(volume, mode, &rootRecord, &UndeleteSearch::OnEngineEvent, m_search.get(), 0) && rootRecord)
        {
            for (FoundItem* item : items)
            {
                if (RestoreCancelled())
                    break;
                if (!IsEngineItem(item) || item->restored || DriveRootOf(item->GetVolumeRoot()) != root)
                    continue;
                // The last component is the file itself, which FindEngineRecord takes apart from
                // its folders.
                std::vector<std::wstring> folders = item->GetPathComponents();
                if (!folders.empty())
                    folders.pop_back();
                const UndeleteFileRecord* record = FindEngineRecord(item->Name(), rootRecord, folders, item->size);
                if (!record)
                {
                    // Not found again: the file was overwritten since the check.
                    CrashHandlerTraceW(TraceLevel::kWarning, L"Filerescue ## %ls was not found again on %ls",
                                       item->Name().c_str(), root.c_str());
                    m_error = true;
                    continue;
                }
                m_search->SetProgressMode(ProgressMode::Writing);
                // An exception must not leave this block, or the volume object, the opened volume,
                // the instance and the volume list would not be released. The stop flag ends the
                // outer loop only after this volume's release.
                try
                {
                    if (RestoreFile(*record, target, item->Name(), volume))
                    {
                        item->restored = true;
                        ++m_restoredCount;
                    }
                    else
                        m_error = true;
                }
                catch (...)
                {
                    CrashHandlerTraceW(TraceLevel::kError, L"Filerescue ## restoring %ls failed: engine files stop",
                                       item->Name().c_str());
                    m_error = true;
                    stop = true;
                    break;
                }
            }
        }
        table->ReleaseVolumeObject(volume);
        table->CloseVolume(instance);
        table->ReleaseInstance(instance);
    }
    if (volumes)
        table->FreeVolumes(volumes);
}

// Writes one record under the first free name in one of three ways: raw import for an encrypted
// file where the folder allows it, raw copy for other encrypted files, and plain streams for the
// rest. Only a taken name leads to another try; other failures end at once.
bool CFilerescueCheckModule::RestoreFile(const UndeleteFileRecord& record, const std::wstring& folder,
                                         const std::wstring& name, void* volume)
{
    const UndeleteEngineTable* table = m_search->Table();
    const std::wstring safe = SanitizeFileName(name);
    const bool encrypted = (record.attributes & kUndeleteEncryptedAttribute) != 0;
    const bool import = encrypted && m_files->CanImportEncrypted(folder);
    // The engine's working buffer for its raw reader.
    std::vector<char> rawBuffer(encrypted ? kUndeleteTransferBytes : 0);
    for (unsigned n = 0; n < kNameTries; ++n)
    {
        const std::wstring path = Join(folder, CandidateName(safe, n, ClashStyle::Parenthesised));
        if (import)
        {
            // The import makes the file itself: a taken name takes the next one first.
            if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
                continue;
            // Opened only after the name proved free, so the continue above leaves no raw reader
            // behind.
            void* raw =
                table->OpenRawEncrypted(volume, record.firstStream, rawBuffer.data(), kUndeleteTransferBytes, 0, 0);
            if (!raw)
                return false;
            const DWORD error = m_files->ImportEncrypted(path, table->ReadRawEncrypted, raw);
            table->CloseRawEncrypted(raw);
            // 87 comes from imports that did write the file.
            if (error == ERROR_SUCCESS || error == kInvalidParameterAccepted)
                return true;
            CrashHandlerTraceW(TraceLevel::kError, L"Filerescue ## raw import of %ls failed (%lu)", path.c_str(),
                               error);
            m_files->RemoveUnfinished(path);
            return false;
        }
        // The raw copy has a name of its own, so it is that name, not path, which has to be free.
        const std::wstring written = encrypted ? RawCopyName(path) : path;
        UniqueFileHandle file = m_files->CreateNew(written);
        if (!file)
        {
            // CreateNew tells a taken name through the last error, so no other call may come
            // between them.
            if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)
                continue;
            CrashHandlerTraceW(TraceLevel::kError, L"Filerescue ## %ls cannot be created (%lu)", written.c_str(),
                               GetLastError());
            return false;
        }
        bool done = false;
        if (encrypted)
        {
            void* raw =
                table->OpenRawEncrypted(volume, record.firstStream, rawBuffer.data(), kUndeleteTransferBytes, 0, 0);
            // If the raw reader cannot be opened, done stays false and the new, still empty file
            // is removed below.
            done = raw && WriteRawCopy(raw, file.Get());
            if (raw)
                table->CloseRawEncrypted(raw);
        }
        else
            done = WriteStreams(record, written, file.Get(), volume);
        // The handle is closed before the removal, because an open handle can keep Windows from
        // deleting the file.
        file.Reset();
        if (!done)
            m_files->RemoveUnfinished(written);
        return done;
    }
    return false;
}

// Writes the unnamed stream into file and each named one into a stream of path. The first failure
// or a cancel gives false, and RestoreFile then removes the whole file.
bool CFilerescueCheckModule::WriteStreams(const UndeleteFileRecord& record, const std::wstring& path, HANDLE file,
                                          void* volume)
{
    const UndeleteEngineTable* table = m_search->Table();
    const uint32_t cluster = table->GetClusterSize(volume);
    // The divisions below need a cluster size above zero.
    if (cluster == 0)
        return false;
    // The buffer holds whole clusters, and at least one even when a cluster is larger than the
    // transfer size.
    const uint64_t chunkClusters = std::max<uint64_t>(1, kUndeleteTransferBytes / cluster);
    std::vector<char> buffer(static_cast<size_t>(chunkClusters * cluster));
    for (UndeleteStreamInfo* stream = record.firstStream; stream; stream = stream->next)
    {
        UniqueFileHandle named;
        HANDLE out = file;
        if (stream->name)
        {
            named = m_files->CreateStream(path, SanitizeFileName(CopyEngineText(stream->name, kEngineNameChars)));
            if (!named)
                return false;
            out = named.Get();
        }
        // Comes after CreateStream, so an empty named stream is still created. The cluster count
        // below also relies on a size above zero.
        if (stream->size == 0)
            continue;
        void* handle = table->OpenStream(volume, stream);
        if (!handle)
            return false;
        uint64_t remaining = stream->size;
        // Rounds up without the overflow that size + cluster - 1 could have: 10000 bytes at 4096
        // give 9999 / 4096 + 1 = 3 clusters.
        uint64_t clusters = (stream->size - 1) / cluster + 1;
        bool ok = true;
        while (remaining > 0)
        {
            if (RestoreCancelled())
            {
                ok = false;
                break;
            }
            const uint64_t n = std::min(clusters, chunkClusters);
            // The last read brings whole clusters, but only the file's own bytes are written. In
            // the example, read two clusters at a time, the lengths are 8192 and then 1808.
            const DWORD length = static_cast<DWORD>(std::min<uint64_t>(n * cluster, remaining));
            if (!table->ReadClusters(handle, buffer.data(), static_cast<uint32_t>(n)) ||
                !WriteAll(out, buffer.data(), length))
            {
                ok = false;
                break;
            }
            remaining -= length;
            clusters -= n;
            m_search->AddBytesRestored(length);
            // Value 0 leaves the scan part out, so the percent moves with the bytes alone. A
            // host's refusal sets the cancel flag here, and the next turn of the loop stops on it.
            UndeleteSearch::OnEngineEvent(kUndeleteEventProgress, L"", 0, m_search.get());
        }
        // Closed before ok is tested, so failed and cancelled streams release their handle too.
        table->CloseStream(handle);
        if (!ok)
            return false;
    }
    return true;
}

bool CFilerescueCheckModule::WriteRawCopy(void* raw, HANDLE file)
{
    const UndeleteEngineTable* table = m_search->Table();
    std::vector<char> block(kRawBlockBytes);
    while (true)
    {
        // Set anew on each turn: the call takes the room in the block and answers with the bytes
        // it delivered, zero at the end.
        ULONG length = kRawBlockBytes;
        const DWORD error = table->ReadRawEncrypted(reinterpret_cast<BYTE*>(block.data()), raw, &length);
        // kUndeleteRawCancelled is no failure here; the length decides whether there is more to
        // write.
        if (error != ERROR_SUCCESS && error != kUndeleteRawCancelled)
            return false;
        if (length == 0)
            return true;
        // A length beyond the block would make the write read past the buffer.
        if (length > kRawBlockBytes || !WriteAll(file, block.data(), length))
            return false;
    }
}

bool CFilerescueCheckModule::CopyBinItem(const std::wstring& target, FoundItem& item)
{
    const std::wstring source = item.GetSourcePath();
    // Looked at again because the bin may have changed since the check. A folder cannot be copied
    // as a file, and a reparse point could lead to some other file.
    const DWORD attributes = GetFileAttributesW(source.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Filerescue ## bin file %ls is gone or no plain file", source.c_str());
        return false;
    }
    // The former name's own case, not the upper case of the former path.
    const std::wstring safe = SanitizeFileName(item.Name());
    for (unsigned n = 0; n < kNameTries; ++n)
    {
        if (m_files->CopyNew(source, Join(target, CandidateName(safe, n, ClashStyle::Underscored))))
            return true;
        // Only a taken name is worth another number; other errors would meet the next name as
        // well.
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}
} // namespace filerescue
