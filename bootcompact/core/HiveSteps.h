#pragma once
// The four hive steps Bootcompact runs before Windows starts, on the hives of
// the HiveFiles section: back up each hive with its logs into "RegBack
// <session>" beside it, compact each by saving it into "<hive>.new" and having
// the kernel swap it in at the next start, restore the backup, measure the
// hive files. Each writes its status key into Session and reports progress.
//
// Every step first checks an entry: a key name outside \REGISTRY\MACHINE\ and
// \REGISTRY\USER\, a file path with a ".." step, or a file that is a link is
// skipped and logged. Nothing here deletes a file it did not create.
#include "bootcompact/core/BootConfig.h"
#include "bootcompact/core/NtIniFile.h"
#include "bootcompact/core/NtLogfile.h"

namespace bootcompact
{
struct StepContext
{
    NtLayer& layer;
    NtIniFile& ini;
    NtLogfile& log;
    volatile int* progress;
};

// Restore (18), backup (17) and trusted computing base (7), each one's state
// before the first enabling remembered for the reset.
struct PrivilegeState
{
    bool remembered[3];
    bool wasEnabled[3];
};
NtStatus SetNeededPrivilege(StepContext& step, PrivilegeState& state);
NtStatus ResetPrivilege(StepContext& step, PrivilegeState& state);

NtStatus BackupRegFiles(StepContext& step);
NtStatus CompactRegFiles(StepContext& step);

// What a restore leaves for the boot that follows it.
enum class RestoreOutcome
{
    // The backup could not be verified (or staged), no file was touched, and
    // no earlier restore left a hive unsettled.
    Refused,
    // Every hive stands whole in its place: restored, or as it was.
    Whole,
    // A hive's file or log may be missing from its place, or stand beside
    // files of another state, because renames and their undo failed: Windows
    // must not load before the restore ran again. Kept in Session's
    // "RestoreUnsettled" until a restore puts every hive back.
    Unsettled,
};
constexpr wchar_t kRestoreUnsettledKey[] = L"RestoreUnsettled";
NtStatus RestoreRegFiles(StepContext& step, RestoreOutcome* outcome);
NtStatus MeasureRegFiles(StepContext& step);

NtStatus NtLoadKeyW(StepContext& step, const wchar_t* keyName, const wchar_t* hiveFile);
NtStatus NtReplaceKeyW(StepContext& step, const wchar_t* newFile, const wchar_t* keyName, const wchar_t* replacedFile);

// Copies a file into a new one (never over an existing file) in chunks of 8192
// bytes; a source that ends early or a short write fails, and the partial copy is removed.
NtStatus CopyIntoNewFile(NtLayer& layer, const wchar_t* from, const wchar_t* to);
// Whether an entry may be touched (see above); logs why not.
bool EntryAllowed(StepContext& step, const HiveEntry& entry);
} // namespace bootcompact
