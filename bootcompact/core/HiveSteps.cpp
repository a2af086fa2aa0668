/*
 * Backs up, compacts, restores and measures the registry hives that the configuration lists, with
 * one function for each step. A step opens with BeginStep, walks the entries with a HiveScan,
 * passes over those EntryAllowed refuses, and leaves through EndStep, which records its status.
 * The steps are tied together by the configuration: the backup writes the status and sizes that
 * the restore checks before it moves a live file. Compaction, and the restore of a hive in use,
 * hand a new file to NtReplaceKeyW, so their result counts from the next restart.
 */
#include "bootcompact/core/HiveSteps.h"

#include "bootcompact/core/HiveSecurity.h"
#include "bootcompact/core/Text.h"

namespace bootcompact
{
namespace
{
constexpr uint32_t kCopyChunk = 8192;
constexpr uint32_t kPathChars = kHivePathChars;
constexpr int kFilesPerHive = 4;
// The position in this array is the file number used throughout: 0 is the hive, 1 to 3 are its
// logs. The arrays in HivePaths and kBackupKeys follow the same order, so a change here has to be
// made there too.
const wchar_t* const kSuffixes[kFilesPerHive] = {L"", L".log", L".log1", L".log2"};
const wchar_t* const kBackupKeys[kFilesPerHive] = {L"FileBakName%02d", L"FileLogName%02d", L"FileLog1Name%02d",
                                                   L"FileLog2Name%02d"};
constexpr wchar_t kMachineRoot[] = L"\\REGISTRY\\MACHINE";
constexpr wchar_t kUserRoot[] = L"\\REGISTRY\\USER";
constexpr uint32_t kMaximumAllowed = 0x02000000;
constexpr uint32_t kKeyAllAccess = 0xF003F;
constexpr uint32_t kKeyRead = 0x20019;
constexpr uint32_t kBackupRestoreOption = 4;
constexpr uint32_t kNoLazyFlush = 4;
constexpr uint32_t kLatestHiveFormat = 2;
constexpr uint32_t kHiveSettleMs = 2000;
constexpr uint32_t kBackupStatusPrefix = 14;
constexpr int kUndoAttempts = 3;
constexpr uint32_t kUndoPauseMs = 100;

// The paths one entry's step works on, from the heap: they are too many for a worker's stack.
struct HivePaths
{
    wchar_t live[kFilesPerHive][kPathChars];
    wchar_t backup[kFilesPerHive][kPathChars];
    // Scratch space whose meaning depends on the step: the backup folder in slot 0 for the backup,
    // the new and the replaced file in slots 0 and 1 for the compaction, and the staged copies for
    // the restore.
    wchar_t other[kFilesPerHive][kPathChars];
    wchar_t aside[kFilesPerHive][kPathChars];
    wchar_t folder[kPathChars];
    wchar_t name[64];
};

// The words one step uses in the log and for its status key. EndStep recognises the backup by the
// address of its frame, so pass the constants below and not a copy.
struct StepFrame
{
    const char* title;
    const wchar_t* statusKey;
    const wchar_t* success;
    const wchar_t* failure;
};
const StepFrame kBackupFrame{"Backup", L"BackupStatus", L"backup success", L"backup failed"};
const StepFrame kCompactFrame{"Compact", L"CompactStatus", L"compacting success", L"compacting failed"};
const StepFrame kRestoreFrame{"Restore", L"RestoreStatus", L"restore success", L"restore failed"};
const StepFrame kMeasureFrame{"Measure", L"MeasureStatus", L"measuring success", L"measuring failed"};

// A step run without a progress target works the same; the percentage is just dropped.
void SetProgress(StepContext& step, int percent)
{
    if (step.progress)
        *step.progress = percent;
}

// Returns the start time, which the step must hand to EndStep for the duration.
uint64_t BeginStep(StepContext& step, const StepFrame& frame)
{
    step.log.Line(12, "Call Reg %s", frame.title);
    SetProgress(step, 0);
    return step.layer.NowMs();
}

// Closes a step on success and failure alike. The status comes back unchanged, so a step can leave
// with "return EndStep(...)" wherever it stops.
NtStatus EndStep(StepContext& step, const StepFrame& frame, uint64_t start, NtStatus status)
{
    SetProgress(step, 99);
    const int duration = static_cast<int>(step.layer.NowMs() - start);
    // Without a session section there is nowhere to keep the status text; the step's result stands
    // all the same.
    if (step.ini.SelectSection(kSessionSection) >= 0)
        (void)step.ini.Set(frame.statusKey, Failed(status) ? frame.failure : frame.success);
    if (!Failed(status))
        step.log.Line(12, "Success %sRegFiles (Duration: %d ms)", frame.title, duration);
    else if (&frame == &kBackupFrame)
        step.log.Line(9, "Failed BackupRegFiles Error: 0x%08X (Duration: %d ms)", static_cast<uint32_t>(status),
                      duration);
    else
        step.log.Line(9, "Failed %sRegFiles (Duration: %d ms)", frame.title, duration);
    return status;
}

// A key of HiveFiles for an index ("FileSizeNt%02d" and kin).
bool SetHiveKey(StepContext& step, const wchar_t* format, int index, const wchar_t* value)
{
    wchar_t name[64];
    FormatText(name, 64, format, index);
    // The section is chosen again on each call, because other code, such as EndStep, moves the
    // selection elsewhere.
    return step.ini.SelectSection(kHiveFilesSection) >= 0 && step.ini.Set(name, value) >= 0;
}

// Opens the file just to ask its size and closes it again. A file that cannot be opened leaves
// *size at 0, so the status, not the size, tells it from an empty one.
NtStatus SizeOf(NtLayer& layer, const wchar_t* path, int64_t* size)
{
    *size = 0;
    Handle file = nullptr;
    NtStatus status = layer.FileOpen(path, false, false, &file);
    if (Failed(status))
        return status;
    status = layer.FileSize(file, size);
    layer.FileClose(file);
    return status;
}

// True for a folder as well as for a file, so a folder that holds a wanted name counts as taking
// it.
bool Exists(NtLayer& layer, const wchar_t* path)
{
    return layer.FileAttributes(path) != kNoFile;
}

// The entry's folder ("%s") and file name, split at the last backslash.
bool SplitPath(StepContext& step, const wchar_t* path, HivePaths* paths)
{
    const int slash = FindLast(path, L'\\');
    // A backslash at position 0 is refused like none at all, because the folder in front of it
    // would be empty.
    if (slash <= 0)
    {
        step.log.Line(3, "Error, last \"\\\" not found in Path \"%ls\"", path);
        return false;
    }
    TextCopy(paths->folder, kPathChars, path, static_cast<uint32_t>(slash));
    return true;
}

// live[i]: the hive and its logs; backup[i]: their copies in "RegBack <session>".
void FillPaths(const wchar_t* hive, const wchar_t* session, HivePaths* paths)
{
    // Needs paths->folder, so SplitPath has to run first for the same hive. Hive "C:\cfg\SYSTEM",
    // session "S1" and i = 1 give live "C:\cfg\SYSTEM.log" and backup "C:\cfg\RegBack
    // S1\SYSTEM.log.bak".
    const wchar_t* name = hive + FindLast(hive, L'\\') + 1;
    for (int i = 0; i < kFilesPerHive; ++i)
    {
        FormatText(paths->live[i], kPathChars, L"%ls%ls", hive, kSuffixes[i]);
        FormatText(paths->backup[i], kPathChars, L"%ls\\RegBack %ls\\%ls%ls.bak", paths->folder, session, name,
                   kSuffixes[i]);
    }
}

// Looks for ".." as a whole step, between separators or at either end of the path. "C:\a\..\b" is
// caught, while "a..b" passes because the character before the dots is no separator.
bool HasDotDotStep(const wchar_t* path)
{
    const uint32_t length = TextLength(path);
    // Written as i + 1 < length so that an empty path ends the loop at once; an unsigned length -
    // 1 would wrap to a huge bound.
    for (uint32_t i = 0; i + 1 < length; ++i)
    {
        const bool startsStep = i == 0 || path[i - 1] == L'\\' || path[i - 1] == L'/';
        const bool endsStep = i + 2 == length || path[i + 2] == L'\\' || path[i + 2] == L'/';
        if (startsStep && endsStep && path[i] == L'.' && path[i + 1] == L'.')
            return true;
    }
    return false;
}

// A missing path is not a link. kNoFile is ruled out first, since its bits would otherwise be read
// as attributes.
bool IsLink(NtLayer& layer, const wchar_t* path)
{
    const uint32_t attributes = layer.FileAttributes(path);
    return attributes != kNoFile && (attributes & kAttributeReparsePoint);
}

// The memory of one step run (its paths and the entry it reads), from the heap:
// too much for a worker's stack.
struct StepWork
{
    NtLayer& layer;
    HivePaths* paths;
    HiveEntry* entry;
    explicit StepWork(NtLayer& l)
        : layer(l), paths(static_cast<HivePaths*>(l.Alloc(sizeof(HivePaths)))),
          entry(static_cast<HiveEntry*>(l.Alloc(sizeof(HiveEntry))))
    {
    }
    // Runs on each way out once the work is made, so the steps need no free of their own.
    ~StepWork()
    {
        layer.Free(paths);
        layer.Free(entry);
    }
    // A copy would free the same two blocks a second time.
    StepWork(const StepWork&) = delete;
    StepWork& operator=(const StepWork&) = delete;
    // Either allocation can fail, so the steps ask this before they use paths or entry.
    [[nodiscard]] bool Ready() const { return paths && entry; }
};

// The inputs of a step, each logged when missing.
bool HasSession(StepContext& step, wchar_t* session)
{
    // The size passed on counts the ending zero, so callers must declare the buffer with
    // kSessionIdChars + 1.
    if (ReadSessionId(step.ini, session, kSessionIdChars + 1))
        return true;
    step.log.Line(3, "missing SessionId");
    return false;
}

bool HasHiveFiles(StepContext& step)
{
    if (step.ini.SelectSection(kHiveFilesSection) >= 0)
        return true;
    step.log.Line(3, "missing [HiveFiles]");
    return false;
}

bool HasControlSet(StepContext& step)
{
    // -1 stands for a missing key, so a stored -1 counts as missing too. Just the presence is
    // tested; the number is not used here.
    if (step.ini.SelectSection(kSessionSection) >= 0 && step.ini.ReadNumber(L"ControlSet", -1) != -1)
        return true;
    step.log.Line(3, "missing ControlSet");
    return false;
}

// The closing backslash is part of the match, so a bare root such as "\REGISTRY\MACHINE" does not
// pass.
bool MachineOrUserPath(const wchar_t* key)
{
    return StartsWithNoCase(key, L"\\REGISTRY\\MACHINE\\") || StartsWithNoCase(key, L"\\REGISTRY\\USER\\");
}
} // namespace

// Decides whether a step may work on a listed entry. A refusal is logged and the steps go on with
// the next entry; it does not fail the step. An entry without a key name passes the key test,
// which is why the restore looks at hasKeyName again before it replaces a hive in use.
bool EntryAllowed(StepContext& step, const HiveEntry& entry)
{
    if (entry.hasKeyName && !MachineOrUserPath(entry.keyName))
    {
        step.log.Line(3, "Skip entry %02d: key \"%ls\" is outside \\REGISTRY\\MACHINE\\ and \\REGISTRY\\USER\\",
                      entry.index, entry.keyName);
        return false;
    }
    if (HasDotDotStep(entry.fileName))
    {
        step.log.Line(3, "Skip entry %02d: file \"%ls\" climbs with \"..\"", entry.index, entry.fileName);
        return false;
    }
    if (IsLink(step.layer, entry.fileName))
    {
        step.log.Line(3, "Skip entry %02d: file \"%ls\" is a link", entry.index, entry.fileName);
        return false;
    }
    return true;
}

// Copies in chunks into a file it creates, and succeeds only when the whole size seen at the start
// was written and flushed. A 20000-byte source goes over as 8192, 8192 and 3616 bytes; an empty
// one skips the loop and gives an empty target. After a failure the target is deleted, so that
// half a copy does not stay under the final name.
NtStatus CopyIntoNewFile(NtLayer& layer, const wchar_t* from, const wchar_t* to)
{
    Handle source = nullptr;
    NtStatus status = layer.FileOpen(from, false, false, &source);
    if (Failed(status))
        return status;
    int64_t size = 0;
    status = layer.FileSize(source, &size);
    // The target is made only after the source's size is known, so a source that fails this early
    // leaves nothing behind.
    Handle target = nullptr;
    if (!Failed(status))
        status = layer.FileCreate(to, false, false, &target);
    if (Failed(status))
    {
        layer.FileClose(source);
        return status;
    }
    auto* chunk = static_cast<uint8_t*>(layer.Alloc(kCopyChunk));
    // No return here: both handles are open and the target exists, so the failure has to run
    // through the clean-up below.
    if (!chunk)
        status = kNoMemory;
    int64_t copied = 0;
    while (!Failed(status) && copied < size)
    {
        const uint32_t want = size - copied < kCopyChunk ? static_cast<uint32_t>(size - copied) : kCopyChunk;
        uint32_t read = 0;
        status = layer.FileRead(source, chunk, want, &read);
        // A source that ends before its size (it shrank) would otherwise be read forever.
        if (!Failed(status) && read == 0)
            status = kEndOfFile;
        uint32_t written = 0;
        if (!Failed(status))
            status = layer.FileWrite(target, chunk, read, &written);
        // A short write would leave a gap in the copy, because the next read goes on from the
        // source's new position.
        if (!Failed(status) && written != read)
            status = kShortWrite;
        copied += read;
    }
    if (chunk)
        layer.Free(chunk);
    // The flush is part of the result: callers count on the copy, and a restart soon afterwards
    // could lose data still held in memory.
    if (!Failed(status))
        status = layer.FileFlush(target);
    layer.FileClose(target);
    layer.FileClose(source);
    // The partial copy is ours: it was created above and never existed before.
    if (Failed(status))
        (void)layer.FileDelete(to);
    return status;
}

// Enables the three privileges, each number matching the name at the same place in the second
// array. All three are tried even if one fails, and the state each had before is kept for
// ResetPrivilege.
NtStatus SetNeededPrivilege(StepContext& step, PrivilegeState& state)
{
    const uint32_t privileges[3] = {18, 17, 7};
    const char* names[3] = {"NtSetRestorePrivilege", "NtSetBackupPrivilege", "NtSetTcbPrivilege"};
    NtStatus results[3];
    for (int i = 0; i < 3; ++i)
    {
        bool was = false;
        results[i] = step.layer.AdjustPrivilege(privileges[i], true, &was);
        // The NT status "not all assigned" is a success code although the privilege was not
        // granted, so it is turned into a failure here.
        if (results[i] == kNotAllAssigned)
            results[i] = kPrivilegeNotHeld;
        // Only the first success is remembered. On a second call the privilege is already on, and
        // storing that would make ResetPrivilege leave it on.
        if (!Failed(results[i]) && !state.remembered[i])
        {
            state.remembered[i] = true;
            state.wasEnabled[i] = was;
        }
    }
    // Walks backwards and stops at the first failure it meets: if 18 and 7 both failed, the one
    // logged and returned is 7.
    for (int i = 2; i >= 0; --i)
    {
        if (Failed(results[i]))
        {
            step.log.Line(3, "Error 0x%08X in: SetNeededPrivilege in Function: %s", static_cast<uint32_t>(results[i]),
                          names[i]);
            return results[i];
        }
    }
    return kSuccess;
}

// Puts the privileges back to the state SetNeededPrivilege remembered, in the opposite order. A
// failure is logged and the others are still tried; the status returned is the first failure met.
NtStatus ResetPrivilege(StepContext& step, PrivilegeState& state)
{
    const uint32_t privileges[3] = {18, 17, 7};
    const char* names[3] = {"NtSetRestorePrivilege", "NtSetBackupPrivilege", "NtSetTcbPrivilege"};
    NtStatus first = kSuccess;
    for (int i = 2; i >= 0; --i)
    {
        // Stays in force for a privilege that was never remembered, which is then logged as not
        // held.
        NtStatus status = kPrivilegeNotHeld;
        if (state.remembered[i])
            status = step.layer.AdjustPrivilege(privileges[i], state.wasEnabled[i], nullptr);
        if (status == kNotAllAssigned)
            status = kPrivilegeNotHeld;
        if (Failed(status))
        {
            step.log.Line(3, "Error 0x%08X in: ResetPrivilege in Function: %s", static_cast<uint32_t>(status),
                          names[i]);
            if (!Failed(first))
                first = status;
        }
    }
    return first;
}

// Copies each hive and its logs into "RegBack <session>" beside the hive and notes the names and
// the hive copy's size in [HiveFiles]. The first failure ends the scan, so "backup success" is
// stored only when the loop came through the whole list. The restore relies on that status and on
// FileBakSize.
NtStatus BackupRegFiles(StepContext& step)
{
    const uint64_t start = BeginStep(step, kBackupFrame);
    wchar_t session[kSessionIdChars + 1];
    if (!HasSession(step, session) || !HasHiveFiles(step))
        return EndStep(step, kBackupFrame, start, kNameNotFound);
    StepWork work(step.layer);
    if (!work.Ready())
        return EndStep(step, kBackupFrame, start, kNoMemory);
    HivePaths& paths = *work.paths;
    HiveEntry* entry = work.entry;
    int total = HiveScan::Count(step.ini, false);
    // total divides the progress below, so an empty list must not leave it at 0.
    if (total == 0)
        total = 1;
    NtStatus status = kSuccess;
    HiveScan scan(step.ini, false);
    for (int done = 0; !Failed(status) && scan.Next(entry); ++done)
    {
        if (!EntryAllowed(step, *entry))
            continue;
        int64_t size = 0;
        wchar_t text[32];
        // A size that cannot be read just leaves its key unwritten here; a missing hive is
        // reported as an error further down.
        if (!Failed(SizeOf(step.layer, entry->fileName, &size)))
        {
            FormatText(text, 32, L"%I32d", static_cast<int32_t>(size));
            SetHiveKey(step, L"FileSizeNt%02d", entry->index, text);
        }
        if (!SplitPath(step, entry->fileName, &paths))
        {
            status = kFileCorrupt;
            break;
        }
        FormatText(paths.other[0], kPathChars, L"%ls\\RegBack %ls", paths.folder, session);
        // The first hive in a folder creates the backup folder; later hives from the same place,
        // or a second run of the session, find it and use it again.
        const uint32_t folder = step.layer.FileAttributes(paths.other[0]);
        if (folder == kNoFile)
            status = step.layer.FileCreateDirectory(paths.other[0]);
        else if (!(folder & kAttributeDirectory) || (folder & kAttributeReparsePoint))
            status = kObjectTypeMismatch; // never a backup through a link or into a file
        if (Failed(status))
        {
            step.log.Line(3, "Backup error, can't create directory\"%ls\"", paths.other[0]);
            break;
        }
        FillPaths(entry->fileName, session, &paths);
        for (int s = 0; s < kFilesPerHive; ++s)
        {
            // A hive may lack some of its logs, so a missing log is passed over. A missing hive
            // ends the step: the break leaves this loop and the failed status ends the outer one.
            if (!Exists(step.layer, paths.live[s]))
            {
                if (s == 0)
                {
                    step.log.Line(3, "Backup error, file not found \"%ls\"", paths.live[s]);
                    status = kNameNotFound;
                    break;
                }
                continue;
            }
            // A copy from an earlier run of the session is kept, because the live hive may have
            // changed since and the older state would be lost. Its name and size are still
            // recorded below.
            if (Exists(step.layer, paths.backup[s]))
            {
                step.log.Line(9, "Backup not needed, file already present \"%ls\"", paths.backup[s]);
            }
            else
            {
                status = CopyIntoNewFile(step.layer, paths.live[s], paths.backup[s]);
                if (Failed(status))
                {
                    step.log.Line(3, "Backup Error \"%ls\" to \"%ls\"", paths.live[s], paths.backup[s]);
                    break;
                }
                step.log.Line(12, "Backup \"%ls\" to \"%ls\"", paths.live[s], paths.backup[s]);
            }
            SetHiveKey(step, kBackupKeys[s], entry->index, paths.backup[s]);
            if (s == 0)
            {
                // The restore puts back only a backup of the size recorded here.
                int64_t backupSize = 0;
                (void)SizeOf(step.layer, paths.backup[0], &backupSize);
                FormatText(text, 32, L"%I64d", backupSize);
                SetHiveKey(step, L"FileBakSize%02d", entry->index, text);
            }
            // A hive is worth 1000 points and each of its files 200. With total 4, done 1 and s 1
            // this gives (1000 + 400) / 40 = 35; after the loop the hive's full share brings it to
            // 50.
            SetProgress(step, (1000 * done + 200 * (s + 1)) / (10 * total));
        }
        SetProgress(step, 100 * (done + 1) / total);
    }
    return EndStep(step, kBackupFrame, start, status);
}

// Loads a hive file below one of the two registry roots. The key name is split into the root,
// which is opened, and the rest, which names the new subkey: "\REGISTRY\MACHINE\SYSTEM" opens
// "\REGISTRY\MACHINE" and loads "SYSTEM" there. Each stage runs only while the status is still
// good.
NtStatus NtLoadKeyW(StepContext& step, const wchar_t* keyName, const wchar_t* hiveFile)
{
    // Names the call being tried, so that the single log block at the end can tell which one
    // failed.
    const char* stage = "NtFileGetAttributesW";
    NtStatus status = kSuccess;
    Handle root = nullptr;
    const wchar_t* rootPath = nullptr;
    const wchar_t* rest = nullptr;
    if (!Exists(step.layer, hiveFile))
        status = kFileInvalid;
    if (!Failed(status))
    {
        stage = "Test valid Key Name";
        // 18 and 15 are the lengths of the two prefixes with their closing backslash, so rest
        // begins at the first character of the subkey.
        if (StartsWithNoCase(keyName, L"\\REGISTRY\\MACHINE\\"))
            rootPath = kMachineRoot, rest = keyName + 18;
        else if (StartsWithNoCase(keyName, L"\\REGISTRY\\USER\\"))
            rootPath = kUserRoot, rest = keyName + 15;
        else
            status = kObjectPathInvalid;
    }
    uint8_t security[kHiveSecurityBytes];
    if (!Failed(status))
    {
        BuildHiveSecurity(security);
        stage = "NtCreateRegKeyW root";
        status = step.layer.KeyOpen(nullptr, rootPath, kMaximumAllowed, kBackupRestoreOption, &root);
    }
    if (!Failed(status))
    {
        stage = "NtLoadKey2";
        status = step.layer.KeyLoad(root, rest, hiveFile, security, kNoLazyFlush);
        // The root serves the load alone and is closed whether or not the load worked.
        step.layer.KeyClose(root);
    }
    if (Failed(status))
    {
        step.log.Line(3, "Error 0x%08X in: NtLoadKeyW in Function: %s", static_cast<uint32_t>(status), stage);
        step.log.Line(3, "  Param1: RegKey = %ls", keyName);
        step.log.Line(3, "  Param2: HiveFile = %ls", hiveFile);
        step.log.Line(3, "  Param3: Flags = 0x%08X", kNoLazyFlush);
    }
    return status;
}

// Asks the kernel to make newFile the hive of the key and to keep the present one as replacedFile.
// The running system goes on with the old hive; the new one is read at the next restart.
NtStatus NtReplaceKeyW(StepContext& step, const wchar_t* newFile, const wchar_t* keyName, const wchar_t* replacedFile)
{
    const char* stage = "NtFileGetSize";
    int64_t size = 0;
    // An unreadable or empty new file is refused before the key is opened, as it could not serve
    // as a hive.
    NtStatus status = SizeOf(step.layer, newFile, &size);
    if (!Failed(status) && size <= 0)
        status = kInvalidParameter;
    // The replaced file keeps the hive as it was; a file already of that name is never deleted for it.
    if (!Failed(status) && Exists(step.layer, replacedFile))
    {
        stage = "BackupHiveFile exists";
        status = kNameCollision;
    }
    Handle key = nullptr;
    if (!Failed(status))
    {
        stage = "NtCreateRegKeyW";
        status = step.layer.KeyOpen(nullptr, keyName, kKeyAllAccess, kBackupRestoreOption, &key);
    }
    if (!Failed(status))
    {
        stage = "NtReplaceKey";
        status = step.layer.KeyReplace(newFile, key, replacedFile);
        step.layer.KeyClose(key);
    }
    if (Failed(status))
    {
        step.log.Line(3, "Error 0x%08X in: NtReplaceKeyW in Function: %s", static_cast<uint32_t>(status), stage);
        step.log.Line(3, "  Param1: NewHiveFile = %ls", newFile);
        step.log.Line(3, "  Param2: RegKey = %ls", keyName);
        step.log.Line(3, "  Param3: BackupHiveFile = %ls", replacedFile);
    }
    return status;
}

// Compacts by saving: a hive is written to "<hive>.new", and NtReplaceKeyW then swaps that file in
// and keeps the old hive as "<hive>.bak-<session>". For each hive the order is load if needed,
// open, flush, save, close, replace. A hive in trouble is logged and the loop goes on with the
// next one.
NtStatus CompactRegFiles(StepContext& step)
{
    const uint64_t start = BeginStep(step, kCompactFrame);
    if (!HasControlSet(step))
        return EndStep(step, kCompactFrame, start, kNameNotFound);
    // Comes before the first key is opened or hive loaded, and a failure here ends the step.
    NtStatus status = step.layer.InitializeRegistry(0);
    if (Failed(status))
    {
        step.log.Line(5, "Error NtInitializeRegistry 0x%08X", static_cast<uint32_t>(status));
        return EndStep(step, kCompactFrame, start, status);
    }
    wchar_t session[kSessionIdChars + 1];
    if (!HasSession(step, session) || !HasHiveFiles(step))
        return EndStep(step, kCompactFrame, start, kNameNotFound);
    StepWork work(step.layer);
    if (!work.Ready())
        return EndStep(step, kCompactFrame, start, kNoMemory);
    HiveEntry* entry = work.entry;
    wchar_t* newFile = work.paths->other[0];
    wchar_t* replaced = work.paths->other[1];
    const int total = HiveScan::Count(step.ini, false);
    // The five calls of point for a finished hive add 1000, and the starting 1000 stands for one
    // extra share, hence total + 1. With 4 hives the first call gives 1200 / 50 = 24 and the last
    // 5000 / 50 = 100.
    int counter = 1000;
    auto point = [&] {
        counter += 200;
        SetProgress(step, counter / (10 * (total + 1)));
    };
    // Set where opening, saving or replacing a hive fails. The other hives still get their turn,
    // and the step ends as kUnsuccessful.
    bool anyFailed = false;
    HiveScan scan(step.ini, true);
    while (scan.Next(entry))
    {
        if (!EntryAllowed(step, *entry))
            continue;
        FormatText(newFile, kPathChars, L"%ls.new", entry->fileName);
        FormatText(replaced, kPathChars, L"%ls.bak-%ls", entry->fileName, session);
        point();
        Handle key = nullptr;
        // Finds out whether the hive is already loaded: if its key opens with full or at least
        // with read access, the load is skipped. The second open runs only when the first failed,
        // so there is just one handle to close.
        if (!Failed(step.layer.KeyOpen(nullptr, entry->keyName, kMaximumAllowed | kKeyAllAccess, 0, &key)) ||
            !Failed(step.layer.KeyOpen(nullptr, entry->keyName, kMaximumAllowed | kKeyRead, 0, &key)))
        {
            step.layer.KeyClose(key);
        }
        else
        {
            status = NtLoadKeyW(step, entry->keyName, entry->fileName);
            if (Failed(status))
            {
                step.log.Line(5, "Error NtLoadKeyW 0x%08X \"%ls\" load \"%ls\"", static_cast<uint32_t>(status),
                              entry->keyName, entry->fileName);
                continue;
            }
            // Only a hive loaded here gets this pause; one that was already loaded goes straight
            // on.
            step.layer.Delay(kHiveSettleMs);
        }
        point();
        step.log.Line(12, "operate on \"%ls\"", entry->keyName);
        step.log.Line(12, "    with file \"%ls\"", entry->fileName);
        const bool machine = StartsWithNoCase(entry->keyName, L"\\REGISTRY\\MACHINE\\");
        Handle root = nullptr;
        // The key is opened afresh with full access, because the check above may have passed with
        // read access alone.
        status = step.layer.KeyOpen(nullptr, machine ? kMachineRoot : kUserRoot, kKeyAllAccess, 0, &root);
        if (!Failed(status))
        {
            // EntryAllowed limits a named key to the two roots, so what is not MACHINE is USER.
            // "\REGISTRY\USER\.DEFAULT" without its first 15 characters leaves ".DEFAULT".
            status = step.layer.KeyOpen(root, entry->keyName + (machine ? 18 : 15), kKeyAllAccess, 0, &key);
            step.layer.KeyClose(root);
        }
        if (Failed(status))
        {
            step.log.Line(5, "Error NtOpenKey 0x%08X \"%ls\"", static_cast<uint32_t>(status), entry->keyName);
            anyFailed = true;
            continue;
        }
        // Compaction changes the layout only: no value (AppCompatCache, BootPlan) is touched.
        point();
        Handle file = nullptr;
        status = step.layer.FileCreate(newFile, true, true, &file);
        if (Failed(status))
        {
            // The key is already open here, and going on to the next entry without closing it
            // would leak the handle.
            step.layer.KeyClose(key);
            step.log.Line(3, "Error NtFileCreateEx 0x%08X \"%ls\"", static_cast<uint32_t>(status), newFile);
            anyFailed = true;
            continue;
        }
        // Brings pending changes to the disk before the save. A failure is only a warning, since
        // the save decides the result.
        NtStatus warning = step.layer.KeyFlush(key);
        if (Failed(warning))
            step.log.Line(6, "Warning NtFlushKey (0x%08X)", static_cast<uint32_t>(warning));
        step.layer.Delay(kHiveSettleMs);
        // The compaction itself: a save writes the hive's contents anew, without the free space
        // that had gathered in the old file.
        status = step.layer.KeySave(key, file, kLatestHiveFormat);
        if (!Failed(status))
        {
            if (Failed(warning = step.layer.KeyFlush(key)))
                step.log.Line(6, "Warning NtFlushKey (0x%08X)", static_cast<uint32_t>(warning));
            if (Failed(warning = step.layer.FileFlush(file)))
                step.log.Line(6, "Warning NtFileFlush (0x%08X)", static_cast<uint32_t>(warning));
        }
        point();
        // Close errors go into warning, so that status still holds the result of the save for the
        // test below. Both handles are closed first because the file is next either deleted by
        // path or opened again by NtReplaceKeyW.
        if (Failed(warning = step.layer.KeyClose(key)))
            step.log.Line(6, "Warning NtCloseKey (0x%08X)", static_cast<uint32_t>(warning));
        if (Failed(warning = step.layer.FileClose(file)))
            step.log.Line(6, "Warning NtFileClose (0x%08X)", static_cast<uint32_t>(warning));
        if (Failed(status))
        {
            step.log.Line(4, "Error NtSaveKeyEx (0x%08X)", static_cast<uint32_t>(status));
            // The file was made for this save and holds no hive: nothing would ever swap it in.
            if (!IsLink(step.layer, newFile) && Failed(warning = step.layer.FileDelete(newFile)))
                step.log.Line(6, "Warning NtFileDeleteW (0x%08X) \"%ls\"", static_cast<uint32_t>(warning), newFile);
            anyFailed = true;
            continue;
        }
        // Returns a name collision if "<hive>.bak-<session>" is already there, so a second
        // compaction in the same session does not overwrite the hive kept by the first.
        status = NtReplaceKeyW(step, newFile, entry->keyName, replaced);
        if (Failed(status))
        {
            step.log.Line(4, "Error NtReplaceKeyW (0x%08X)", static_cast<uint32_t>(status));
            anyFailed = true;
            continue;
        }
        point();
    }
    // The codes of the single hives are in the log; the caller gets one general failure for all of
    // them.
    return EndStep(step, kCompactFrame, start, anyFailed ? kUnsuccessful : kSuccess);
}

namespace
{
// Every listed hive has a backup of the recorded size that begins like a hive.
NtStatus VerifyBackups(StepContext& step, const wchar_t* session, HivePaths& paths, HiveEntry* entry)
{
    // Returns at the first backup that does not pass, so one bad backup stops the whole restore.
    // Entries refused by EntryAllowed are not checked, and the later passes of the restore skip
    // them by the same test.
    HiveScan scan(step.ini, false);
    while (scan.Next(entry))
    {
        if (!EntryAllowed(step, *entry))
            continue;
        if (!SplitPath(step, entry->fileName, &paths))
            return kFileCorrupt;
        FillPaths(entry->fileName, session, &paths);
        wchar_t name[64];
        FormatText(name, 64, L"FileBakSize%02d", entry->index);
        (void)step.ini.SelectSection(kHiveFilesSection);
        wchar_t recorded[32];
        uint32_t recordedSize = 32;
        // The sizes are compared as text, so the "%I64d" below must match the format
        // BackupRegFiles wrote with. A missing size key fails the check even if the file itself
        // looks right.
        const bool hasSize = step.ini.ReadText(name, nullptr, recorded, &recordedSize) > 0;
        // No file has this size, so a backup that could not be opened cannot match a recorded one
        // by chance.
        int64_t size = -1;
        Handle file = nullptr;
        char head[4] = {};
        uint32_t read = 0;
        NtStatus status = step.layer.FileOpen(paths.backup[0], false, false, &file);
        if (!Failed(status))
        {
            status = step.layer.FileSize(file, &size);
            if (!Failed(status))
                status = step.layer.FileRead(file, head, 4, &read);
            step.layer.FileClose(file);
        }
        wchar_t actual[32];
        FormatText(actual, 32, L"%I64d", size);
        // read == 4 covers a file too short to hold the signature "regf" with which a registry
        // hive file begins.
        const bool verified = !Failed(status) && hasSize && TextEqualNoCase(recorded, actual) && read == 4 &&
                              head[0] == 'r' && head[1] == 'e' && head[2] == 'g' && head[3] == 'f';
        if (!verified)
        {
            step.log.Line(3, "Restore error, backup not verified \"%ls\"", paths.backup[0]);
            return kFileCorrupt;
        }
    }
    return kSuccess;
}

// A free name to move a file aside to: "<file>.pre-restore-<session>", or with
// "-2" to "-99" after it when an earlier restore of the session used that one.
bool AsideName(NtLayer& layer, const wchar_t* file, const wchar_t* session, wchar_t* out)
{
    // For "SYSTEM" and session "S1" the first choice is "SYSTEM.pre-restore-S1", then
    // "SYSTEM.pre-restore-S1-2" and so on, 99 names in all. The final test is needed: when all are
    // taken, out holds a used name and the caller must not rename to it.
    FormatText(out, kPathChars, L"%ls.pre-restore-%ls", file, session);
    for (int n = 2; n < 100 && Exists(layer, out); ++n)
        FormatText(out, kPathChars, L"%ls.pre-restore-%ls-%d", file, session, n);
    return !Exists(layer, out);
}

// The renames of one hive's switch, so that they can be undone in reverse;
// staged marks a rename that put a staged copy at its live name.
struct SwitchLog
{
    // Pointers into HivePaths, not copies, so those paths must not be rebuilt before the hive is
    // finished or undone. Eight places are enough: each of the four files is moved aside at most
    // once and replaced at most once.
    const wchar_t* from[2 * kFilesPerHive];
    const wchar_t* to[2 * kFilesPerHive];
    bool staged[2 * kFilesPerHive];
    int count;
};

// Notes a rename only if it worked, so that the undo does not try to reverse a move that never
// happened.
NtStatus Rename(StepContext& step, SwitchLog& renames, const wchar_t* from, const wchar_t* to, bool staged)
{
    const NtStatus status = step.layer.FileRename(from, to);
    if (!Failed(status) && renames.count < 2 * kFilesPerHive)
    {
        renames.from[renames.count] = from;
        renames.to[renames.count] = to;
        renames.staged[renames.count] = staged;
        ++renames.count;
    }
    return status;
}

// Each rename undone in reverse, so the hive's files stand as they stood. An
// undo that fails is tried again; one that keeps failing must still leave no
// live name empty for the boot that follows: a staged copy is taken out of its
// live name by deleting it (it is this restore's own, the backup holds its
// bytes), and a file moved aside comes back to its name as a copy. False when
// one of them could not be put back either way: the hive is not whole.
bool UndoRenames(StepContext& step, SwitchLog& renames)
{
    // Going backwards frees a live name before the original returns to it: "live to aside, staged
    // to live" is undone as "live to staged, aside to live".
    bool whole = true;
    while (renames.count > 0)
    {
        --renames.count;
        // Swapped on purpose: the target of the recorded rename is the source of the undo.
        const wchar_t* from = renames.to[renames.count];
        const wchar_t* to = renames.from[renames.count];
        NtStatus status = step.layer.FileRename(from, to);
        // Counts from 1 because the first try is already made: three renames in all, with at most
        // two pauses of 100 ms.
        for (int attempt = 1; Failed(status) && attempt < kUndoAttempts; ++attempt)
        {
            step.layer.Delay(kUndoPauseMs);
            status = step.layer.FileRename(from, to);
        }
        if (!Failed(status))
        {
            step.log.Line(9, "Put back \"%ls\" to \"%ls\"", from, to);
            continue;
        }
        step.log.Line(3, "Restore Error 0x%08X, \"%ls\" not put back to \"%ls\"", static_cast<uint32_t>(status), from,
                      to);
        // Deleting the staged copy counts as undone, because it frees the live name. If an
        // original was moved aside from there, its return comes next in this loop.
        if (renames.staged[renames.count])
        {
            status = IsLink(step.layer, from) ? kFileInvalid : step.layer.FileDelete(from);
            if (Failed(status))
                step.log.Line(3, "Restore Error 0x%08X, \"%ls\" not removed", static_cast<uint32_t>(status), from);
            else
                step.log.Line(9, "Removed the staged \"%ls\"", from);
        }
        else if (Exists(step.layer, to))
        {
            // Whatever holds the name now is not the file that was moved aside.
            status = kNameCollision;
        }
        else
        {
            // The file that was moved aside stays where it is, so its bytes are still there if the
            // copy fails.
            status = CopyIntoNewFile(step.layer, from, to);
            if (Failed(status))
                step.log.Line(3, "Restore Error 0x%08X, \"%ls\" not copied back to \"%ls\"",
                              static_cast<uint32_t>(status), from, to);
            else
                step.log.Line(9, "Put back a copy of \"%ls\" to \"%ls\"", from, to);
        }
        // One file not put back marks the whole hive, but the loop goes on so that the others
        // still return.
        whole = whole && !Failed(status);
    }
    return whole;
}

// The staged copies of one hive (other[]), ours alone: made by this restore from the backup.
void RemoveStagedOf(StepContext& step, HivePaths& paths)
{
    for (int s = 0; s < kFilesPerHive; ++s)
    {
        // A name that was never staged, such as that of a log without a backup, is passed over.
        if (Exists(step.layer, paths.other[s]) && !IsLink(step.layer, paths.other[s]))
            (void)step.layer.FileDelete(paths.other[s]);
    }
}

void RemoveStaged(StepContext& step, const wchar_t* session, HivePaths& paths, HiveEntry* entry)
{
    HiveScan scan(step.ini, false);
    while (scan.Next(entry))
    {
        // The names are rebuilt from each entry, since HivePaths holds one hive at a time and
        // copies of earlier hives may be staged as well. The pattern must stay the same as the one
        // RestoreRegFiles stages under.
        for (int s = 0; s < kFilesPerHive; ++s)
            FormatText(paths.other[s], kPathChars, L"%ls%ls.restore-%ls", entry->fileName, kSuffixes[s], session);
        RemoveStagedOf(step, paths);
    }
}
} // namespace

// Works in three passes over the list: check the backups, stage copies of them beside the live
// files, then switch hive by hive with renames. A failure in the first two passes ends the restore
// before a live file is moved. In the third, a hive that fails is rolled back and the next one is
// still tried. Each way out runs through the lambda end, which settles the outcome and the stored
// count.
NtStatus RestoreRegFiles(StepContext& step, RestoreOutcome* outcome)
{
    *outcome = RestoreOutcome::Refused;
    const uint64_t start = BeginStep(step, kRestoreFrame);
    // Hives an earlier restore left unsettled stay so until a restore puts every hive back: a boot that
    // touches nothing must not let Windows load over them.
    (void)step.ini.SelectSection(kSessionSection);
    const int unsettledBefore = step.ini.ReadNumber(kRestoreUnsettledKey, 0);
    const auto end = [&](NtStatus status, bool touched, int unsettled) {
        // If an earlier run left 2 hives unsettled and this one stops at a bad backup, unsettled
        // goes from 0 back to 2, the outcome is Unsettled and 2 is written back.
        if (unsettled == 0 && unsettledBefore > 0 && Failed(status))
            unsettled = unsettledBefore; // what the earlier restore left may still stand
        if (unsettled > 0)
        {
            *outcome = RestoreOutcome::Unsettled;
            step.log.Line(3,
                          "Restore Error, %d hive(s) not whole in their place: the restore runs again before "
                          "Windows loads",
                          unsettled);
        }
        else
        {
            *outcome = touched ? RestoreOutcome::Whole : RestoreOutcome::Refused;
        }
        // A restore with no trouble now or before writes no key. A full success after earlier
        // trouble writes 0, which clears the old count.
        if ((unsettled > 0 || unsettledBefore > 0) && step.ini.SelectSection(kSessionSection) >= 0)
            (void)step.ini.SetFormatted(kRestoreUnsettledKey, L"%d", unsettled);
        return EndStep(step, kRestoreFrame, start, status);
    };
    wchar_t session[kSessionIdChars + 1];
    if (!HasSession(step, session))
        return end(kNameNotFound, false, 0);
    wchar_t backupStatus[64];
    uint32_t size = 64;
    if (step.ini.ReadText(L"BackupStatus", nullptr, backupStatus, &size) == 0)
    {
        step.log.Line(3, "missing BackupStatus");
        return end(kVariableNotFound, false, 0);
    }
    // Cuts the text after 14 characters, the length of "backup success", so whatever follows those
    // words is ignored. "backup failed" is shorter, stays whole and does not match.
    backupStatus[kBackupStatusPrefix] = 0;
    if (!TextEqualNoCase(backupStatus, L"backup success"))
    {
        step.log.Line(4, "last backup invalid");
        return end(kFileCorrupt, false, 0);
    }
    if (!HasHiveFiles(step))
        return end(kNameNotFound, false, 0);
    StepWork work(step.layer);
    if (!work.Ready())
        return end(kNoMemory, false, 0);
    HivePaths& paths = *work.paths;
    HiveEntry* entry = work.entry;
    int total = HiveScan::Count(step.ini, false);
    if (total == 0)
        total = 1;

    // Nothing is touched before every backup is verified and every copy staged.
    NtStatus status = VerifyBackups(step, session, paths, entry);
    if (!Failed(status))
    {
        HiveScan scan(step.ini, false);
        while (!Failed(status) && scan.Next(entry))
        {
            if (!EntryAllowed(step, *entry) || !SplitPath(step, entry->fileName, &paths))
                continue;
            FillPaths(entry->fileName, session, &paths);
            for (int s = 0; s < kFilesPerHive && !Failed(status); ++s)
            {
                FormatText(paths.other[s], kPathChars, L"%ls.restore-%ls", paths.live[s], session);
                // A staged copy left by an interrupted restore of this session is ours to renew.
                if (Exists(step.layer, paths.other[s]))
                    (void)step.layer.FileDelete(paths.other[s]);
                // A log may have no backup. Then nothing is staged for it, and the switch only
                // moves the live log aside.
                if (Exists(step.layer, paths.backup[s]))
                    status = CopyIntoNewFile(step.layer, paths.backup[s], paths.other[s]);
                if (Failed(status))
                    step.log.Line(3, "Restore Error 0x%08X \"%ls\" to \"%ls\"", static_cast<uint32_t>(status),
                                  paths.backup[s], paths.other[s]);
            }
        }
        if (Failed(status))
            RemoveStaged(step, session, paths, entry);
    }
    // No live file has been renamed up to here, hence false for touched.
    if (Failed(status))
        return end(status, false, 0);

    // Switch: each hive's four files go back as one; what is replaced is moved aside, never deleted.
    int unsettled = 0;
    // A new scan starts again at the first entry, and the paths are built once more for each hive
    // because there is room for only one.
    HiveScan scan(step.ini, false);
    for (int done = 0; scan.Next(entry); ++done)
    {
        if (!EntryAllowed(step, *entry) || !SplitPath(step, entry->fileName, &paths))
            continue;
        FillPaths(entry->fileName, session, &paths);
        for (int s = 0; s < kFilesPerHive; ++s)
            FormatText(paths.other[s], kPathChars, L"%ls.restore-%ls", paths.live[s], session);
        SwitchLog renames{};
        NtStatus moved = kSuccess;
        // If the live hive is missing there is nothing to move aside: moved stays kSuccess and the
        // staged copy goes straight to the empty name.
        if (Exists(step.layer, paths.live[0]))
            moved = AsideName(step.layer, paths.live[0], session, paths.aside[0])
                        ? Rename(step, renames, paths.live[0], paths.aside[0], false)
                        : kNameCollision;
        // Tested right after the first rename was tried, so no file of this hive has moved yet and
        // there is nothing to undo.
        if (moved == kSharingViolation || moved == kAccessDenied)
        {
            // A hive in use (SYSTEM at this point) is swapped by the kernel at the restart
            // that follows; the hive it replaces is kept aside like any other (the
            // compaction's "<hive>.bak-<session>" of this session already exists).
            wchar_t replaced[kPathChars];
            // The replacement is asked for by key, so an entry without a key name cannot take this
            // way.
            if (!entry->hasKeyName)
                moved = kObjectPathInvalid;
            else if (!AsideName(step.layer, paths.live[0], session, replaced))
                moved = kNameCollision;
            else
                moved = NtReplaceKeyW(step, paths.other[0], entry->keyName, replaced);
            if (Failed(moved))
            {
                step.log.Line(3, "Restore Error 0x%08X \"%ls\" to \"%ls\"", static_cast<uint32_t>(moved),
                              paths.backup[0], paths.live[0]);
                status = moved;
            }
            else
            {
                step.log.Line(12, "Restore Success \"%ls\" to \"%ls\" at the restart", paths.backup[0], paths.live[0]);
            }
            // Starts at 1 because the staged hive in slot 0 is the file given to NtReplaceKeyW;
            // only the staged logs are cleared away.
            for (int s = 1; s < kFilesPerHive; ++s)
            {
                if (Exists(step.layer, paths.other[s]))
                    (void)step.layer.FileDelete(paths.other[s]);
            }
            continue;
        }
        // The number of the file being switched, kept outside the loop so that the error line
        // below names the right pair.
        int file = 0;
        if (!Failed(moved))
            moved = Rename(step, renames, paths.other[0], paths.live[0], true);
        if (!Failed(moved))
            step.log.Line(12, "Restore Success \"%ls\" to \"%ls\"", paths.backup[0], paths.live[0]);
        for (int s = 1; s < kFilesPerHive && !Failed(moved); ++s)
        {
            file = s;
            // A log without a backup is newer than the hive put back: it must not be replayed onto it.
            if (Exists(step.layer, paths.live[s]))
                moved = AsideName(step.layer, paths.live[s], session, paths.aside[s])
                            ? Rename(step, renames, paths.live[s], paths.aside[s], false)
                            : kNameCollision;
            // Runs only once the live log is out of the way, so the rename meets a free name.
            if (!Failed(moved) && Exists(step.layer, paths.other[s]))
            {
                moved = Rename(step, renames, paths.other[s], paths.live[s], true);
                if (!Failed(moved))
                    step.log.Line(12, "Restore Success \"%ls\" to \"%ls\"", paths.backup[s], paths.live[s]);
            }
        }
        if (Failed(moved))
        {
            step.log.Line(3, "Restore Error 0x%08X \"%ls\" to \"%ls\"", static_cast<uint32_t>(moved),
                          paths.backup[file], paths.live[file]);
            // Half a hive is worse than the hive as it was: its four files go back as they stood.
            if (!UndoRenames(step, renames))
                ++unsettled;
            // Has to follow the undo, which brings the staged copies from the live names back to
            // the names removed here.
            RemoveStagedOf(step, paths);
            // A later hive that succeeds does not clear this, so the step still ends as failed.
            status = moved;
            continue;
        }
        SetProgress(step, 100 * (done + 1) / total);
    }
    // With nothing unsettled, a hive that was rolled back still counts as Whole, while status goes
    // on reporting its failure.
    return end(status, true, unsettled);
}

// Records the size of each hive file under FileSizeNt and leaves the hives as they are. A file
// that cannot be measured or is empty is logged and recorded as 0, and the loop goes on, so one
// bad hive does not hide the sizes of the others. The status returned is the last failure seen.
NtStatus MeasureRegFiles(StepContext& step)
{
    const uint64_t start = BeginStep(step, kMeasureFrame);
    if (!HasControlSet(step) || !HasHiveFiles(step))
        return EndStep(step, kMeasureFrame, start, kNameNotFound);
    StepWork work(step.layer);
    if (!work.Ready())
        return EndStep(step, kMeasureFrame, start, kNoMemory);
    HiveEntry* entry = work.entry;
    NtStatus status = kSuccess;
    HiveScan scan(step.ini, false);
    while (scan.Next(entry))
    {
        if (!EntryAllowed(step, *entry))
            continue;
        int64_t size = 0;
        const NtStatus measured = SizeOf(step.layer, entry->fileName, &size);
        if (Failed(measured))
        {
            step.log.Line(5, "Error NtFileGetSizeW 0x%08X \"%ls\"", static_cast<uint32_t>(measured), entry->fileName);
            status = measured;
            size = 0;
        }
        else if (size <= 0)
        {
            step.log.Line(5, "Error File Size Zero \"%ls\"", entry->fileName);
            status = kFileTooSmall;
            size = 0;
        }
        wchar_t text[32];
        FormatText(text, 32, L"%I32d", static_cast<int32_t>(size));
        SetHiveKey(step, L"FileSizeNt%02d", entry->index, text);
    }
    return EndStep(step, kMeasureFrame, start, status);
}
} // namespace bootcompact
