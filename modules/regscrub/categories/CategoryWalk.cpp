/*
 * Carries one scan category from Begin to End and decides what happens to each problem found in
 * between. Begin opens the backup file if the mode exports, and End closes or discards it, writes
 * the summary and returns the counters. KeyProblem and ValueProblem count first, then export
 * through Backed, and reach DeleteKey or DeleteValue only when the export was flushed. Deletions
 * are recorded in the engine's lists, the same ones LeaveAlone consults through CleaningAge. The
 * mode is read once, in the constructor, and holds for the whole walk.
 */
#include "modules/regscrub/categories/CategoryWalk.h"

#include "foundation/registry/RegRead.h"
#include "modules/common/regtools/RegToolsState.h"
#include "modules/common/regtools/RegistryAccess.h"
#include "modules/common/regtools/SystemInfo.h"
#include "modules/regscrub/engine/RegCleanerEngine.h"
#include "modules/regscrub/lists/CleaningAge.h"

namespace regscrub
{
namespace
{
constexpr int kStartStopLevel = TraceLevel::kInfo;
constexpr int kErrorLevel = TraceLevel::kError;
} // namespace

// Keeps a reference to the engine and the bare name pointer, so both must outlive the walk.
CategoryWalk::CategoryWalk(RegCleanerEngine& engine, const wchar_t* name)
    : m_engine(engine), m_name(name), m_mode(engine.RunMode())
{
}

CategoryWalk::~CategoryWalk()
{
    // Reached with an open backup only when End did not run, since End resets the pointer. The
    // file is closed, not discarded.
    if (m_backup)
    {
        m_backup->Close();
    }
}

bool CategoryWalk::Counting() const
{
    return m_mode == ModeKeyCount;
}

// ModeBackup is absent on purpose of the mode: it exports problems but leaves them in the
// registry.
bool CategoryWalk::Deletes() const
{
    return m_mode == ModeClean || m_mode == ModeBackupClean;
}

bool CategoryWalk::BacksUp() const
{
    // A plain clean exports too: nothing is deleted without a way back.
    return m_mode == ModeBackup || m_mode == ModeClean || m_mode == ModeBackupClean;
}

bool CategoryWalk::Aborted() const
{
    return m_engine.IsAborted();
}

bool CategoryWalk::Begin()
{
    m_startTick = GetTickCount();
    // The mode is checked as a range, so a new mode has to lie between ModeScan and ModeKeyCount
    // to be walked.
    if (Aborted() || m_mode < ModeScan || m_mode > ModeKeyCount)
    {
        return false;
    }
    if (BacksUp())
    {
        m_backup = CreateCategoryBackup(m_engine.BackupRunFolder(), m_name, regtools::RunningOn64BitWindows());
        if (!m_backup)
        {
            // The walk goes on without its backup: problems are still found and counted, but none
            // is deleted, and End reports the failure.
            m_backupFailed = true;
            m_engine.Log().Print(kErrorLevel, "Error: backup file %ls\\%ls.reg cannot be written",
                                 m_engine.BackupRunFolder().c_str(), m_name);
        }
    }
    if (!Counting())
    {
        m_engine.Log().Print(kStartStopLevel, "Start: Work%ls", m_name);
    }
    return true;
}

CategoryOutcome CategoryWalk::End()
{
    if (m_backup)
    {
        // A file is kept as soon as one problem was counted. The reset below stops the destructor
        // from closing it a second time.
        if (m_problems > 0)
        {
            m_backup->Close();
        }
        else
        {
            m_backup->Discard();
        }
        m_backup.reset();
    }
    if (Counting())
    {
        // In counting mode the first field carries the number of entries instead of problems, and
        // no stop line is written.
        return {m_keyCount, 0, false};
    }
    if (m_backupFailed)
    {
        m_engine.Log().Print(kErrorLevel, "Error: Work%ls not cleaned without its backup, %d of %d problems deleted",
                             m_name, m_deleted, m_problems);
    }
    if (m_engine.Log().GetMaxLevel() >= kStartStopLevel)
    {
        // The tick difference is unsigned, so it survives a wrap of GetTickCount: from 0xFFFFFFF0
        // to 0x10 gives 0x20, which is 32 ms.
        char duration[regtools::kMinDurationBuffer] = {};
        regtools::FormatDuration(duration, sizeof(duration), GetTickCount() - m_startTick,
                                 regtools::DurationFlags::kMilliseconds);
        m_engine.Log().Print(kStartStopLevel, "Stop: Work%ls, found %d problems here, scanned: %d, duration: %s",
                             m_name, m_problems, m_scanned, duration);
    }
    if (m_partlyDeleted > 0)
    {
        m_engine.Log().Print(kErrorLevel, "Work%ls: %d sub-keys deleted below problems that stay", m_name,
                             m_partlyDeleted);
    }
    return {m_problems, m_deleted, m_backupFailed, m_partlyDeleted};
}

RegLocation CategoryWalk::Map(const RootRow& row) const
{
    return m_engine.Locations().Map(row.root, row.path);
}

void CategoryWalk::Progress()
{
    m_engine.ReportScanProgress();
}

bool CategoryWalk::LeaveAlone(HKEY root, const std::wstring& key, const wchar_t* value) const
{
    if (CleaningAge(m_engine.Lists(), m_engine.Clock(), regtools::GetHKeyName(root), key.c_str(), value) != 0)
    {
        return true;
    }
    // A whole key goes with everything below it, so what is listed below keeps it.
    return (!value || !*value) && ListedInside(root, key);
}

bool CategoryWalk::ListedInside(HKEY root, const std::wstring& key) const
{
    return m_engine.BlackListedInside(root, key.c_str(), m_engine.ReadRights());
}

bool CategoryWalk::SameRootAsLastLog(size_t row)
{
    const bool same = row == m_lastLoggedRow;
    m_lastLoggedRow = row;
    return same;
}

// Uses m_backup unchecked, so callers test it first. The flush comes before the deletion: an entry
// must have left the writer before it may go.
bool CategoryWalk::Backed(bool written)
{
    // An abort stops the export of a key half-way: not a failure, but that
    // key is not deleted either.
    if (written && m_backup->Flush())
    {
        return true;
    }
    if (!Aborted() && !m_backupFailed)
    {
        // Limits the message to one per category and marks the outcome. It does not stop later
        // problems from trying their own export.
        m_backupFailed = true;
        m_engine.Log().Print(kErrorLevel, "Error: backup file %ls could not be written", m_backup->Path().c_str());
    }
    return false;
}

void CategoryWalk::KeyProblem(HKEY root, const std::wstring& key, REGSAM rights)
{
    ++m_problems;
    // The order of the tests matters: a missing backup file ends the call before Backed would use
    // it. A plain scan passes here and deletes nothing below.
    if (BacksUp() &&
        (!m_backup || !Backed(BackupKeyTree(root, key.c_str(), rights, m_backup.get(), m_engine.AbortFlag()))))
    {
        return;
    }
    if (Deletes())
    {
        DeleteKey(root, key, rights);
    }
}

void CategoryWalk::ValueProblem(HKEY root, const std::wstring& key, HKEY opened, const wchar_t* name, const void* data,
                                DWORD bytes, DWORD type)
{
    ++m_problems;
    if (BacksUp() && (!m_backup || !Backed(BackupValue(root, key.c_str(), name, data, bytes, type, m_backup.get()))))
    {
        return;
    }
    if (Deletes())
    {
        DeleteValue(root, key, opened, name);
    }
}

void CategoryWalk::DeleteKey(HKEY root, const std::wstring& key, REGSAM rights)
{
    std::vector<std::wstring> removed;
    if (!m_engine.DeleteKeyTree(root, key.c_str(), rights, &removed))
    {
        // The key stays a problem, but what went below it is as gone as any
        // other deletion: remembered, reported and counted, so nobody looks
        // for it in a key the report says was kept. Its export holds it.
        if (!removed.empty())
        {
            // Kept apart from m_deleted, so that counter never exceeds the number of problems.
            m_partlyDeleted += static_cast<int>(removed.size());
            m_engine.Log().Print(kErrorLevel, "Partly deleted: %ls\\%ls, %d sub-keys gone, the key stays (backup: %ls)",
                                 regtools::GetHKeyName(root), key.c_str(), static_cast<int>(removed.size()),
                                 m_backup ? m_backup->Path().c_str() : L"");
            for (const std::wstring& gone : removed)
            {
                RecordCleaning(m_engine.Lists(), m_engine.Clock(), regtools::GetHKeyName(root), gone.c_str(), L"");
                m_engine.ReportDeletedKey(root, gone.c_str(), nullptr);
            }
        }
        return;
    }
    ++m_deleted;
    // Only what is gone is remembered and reported: a key that could not be
    // deleted is still a problem on the next scan.
    RecordCleaning(m_engine.Lists(), m_engine.Clock(), regtools::GetHKeyName(root), key.c_str(), L"");
    m_engine.ReportDeletedKey(root, key.c_str(), nullptr);
}

void CategoryWalk::DeleteValue(HKEY root, const std::wstring& key, HKEY opened, const wchar_t* name)
{
    // Declared outside the block so a key opened here stays open until the deletion is done, and
    // is closed on return. A handle passed in by the caller is not closed.
    UniqueKey own;
    if (!opened)
    {
        own = OpenRegKey(root, key, m_engine.WriteRights());
        opened = own.Get();
    }
    if (!m_engine.DeleteRegValue(root, key.c_str(), opened, name))
    {
        // A value that could not be deleted is neither counted nor recorded, so it remains a
        // problem.
        return;
    }
    ++m_deleted;
    RecordCleaning(m_engine.Lists(), m_engine.Clock(), regtools::GetHKeyName(root), key.c_str(), name);
    m_engine.ReportDeletedKey(root, key.c_str(), name);
}

} // namespace regscrub
