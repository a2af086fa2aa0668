// The scan of the hive analysis engine: every hive of the hive list, last
// to first, walked and compared with its file; the key count that gives the
// scan's progress its scale.
#include "modules/hivetidy/engine/HiveAnalysisEngine.h"

#include "modules/common/regtools/SystemInfo.h"
#include "modules/hivetidy/engine/HiveList.h"
#include "modules/hivetidy/engine/HiveSizeModel.h"
#include "modules/hivetidy/engine/HiveWalker.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"

#include <algorithm>
#include <vector>

namespace hivetidy
{
namespace
{
constexpr int kStopLevel = TraceLevel::kError;
constexpr int kAbortLevel = TraceLevel::kWarning;
constexpr int kHiveLevel = TraceLevel::kInfo;
// 2 to the power of 32, the first size that no longer fits in 32 bits.
constexpr int64_t kFourGiB = 0x100000000LL;
} // namespace

// Returns the text by value: the temporary lives until the end of the statement, so callers can
// pass its c_str() straight to Print.
std::string HiveAnalysisEngine::Duration(ULONGLONG start) const
{
    char text[64] = {};
    regtools::FormatDuration(text, sizeof(text), Ticks() - start, regtools::DurationFlags::kMilliseconds);
    return text;
}

// There are three outcomes. A size comes with ERROR_SUCCESS, a failure gives 0 with its error
// code, and a file of 4 GiB or more gives -1 with ERROR_SUCCESS. Since 0 can also be a real size,
// callers must look at the error first and then at the sign.
int64_t HiveAnalysisEngine::FileSizeOf(const std::wstring& drivePath, DWORD* error)
{
    *error = ERROR_SUCCESS;
    // Synchronize access with backup intent: enough for the size, and a
    // loaded hive's file is open for writing by the system.
    UniqueFileHandle file(CreateFileW(drivePath.c_str(), SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.IsValid())
    {
        *error = GetLastError();
        return 0;
    }
    LARGE_INTEGER size{};
    const bool read =
        m_options.fileSize ? m_options.fileSize(file.Get(), &size) : GetFileSizeEx(file.Get(), &size) != FALSE;
    // The error code is fetched while the file is still open, because closing the handle on return
    // could change it.
    if (!read)
    {
        *error = GetLastError();
        return 0;
    }
    // 4294967295 bytes are returned as they are, 4294967296 become -1. Every size that is not
    // negative therefore fits the unsigned 32-bit value the callers log.
    return size.QuadPart >= kFourGiB ? -1 : size.QuadPart;
}

// ThreadProc calls this before the run when no key count is stored. Until it returns, lastKeyCount
// is 0 and Run reports no progress. It leaves m_keyCounter alone, so the scan that follows still
// counts from zero.
int64_t HiveAnalysisEngine::CountAllKeys()
{
    std::vector<HiveListEntry> entries;
    LSTATUS status = ERROR_SUCCESS;
    bool queryFailed = false;
    if (!ReadHiveList(m_options.hiveListRoot, m_hiveListKey, entries, status, queryFailed))
        return 0;
    int64_t total = 0;
    for (const HiveListEntry& entry : entries)
    {
        HiveRoot hive;
        // The same names are skipped here as in Scan; otherwise the total would include keys that
        // the scan never reaches, and progress would stop short of the end.
        if (!ParseHiveName(entry.name, hive))
            continue;
        total += HiveWalker::CountKeys(hive.root, hive.path, m_abort);
        // A partial total is thrown away. Kept as the scale, it would be too small and drive the
        // progress to 100 percent early.
        if (IsAborted())
            return 0;
    }
    return total;
}

// Walks each hive for its statistics, estimates the space its data needs, and compares that with
// the size of its file. The result is the average deviation. A return of 0 is ambiguous, as
// failure and cancel give it too; m_scanCompleted tells a measured 0 from the others.
int HiveAnalysisEngine::Scan()
{
    const ULONGLONG start = Ticks();
    std::vector<HiveListEntry> entries;
    LSTATUS status = ERROR_SUCCESS;
    bool queryFailed = false;
    if (!ReadHiveList(m_options.hiveListRoot, m_hiveListKey, entries, status, queryFailed))
    {
        if (queryFailed)
            m_log.Print(kStopLevel, "Stop: VorEvurezThread, RegQueryInfoKey failed (%ld), duration: %s",
                        static_cast<long>(status), Duration(start).c_str());
        else
            m_log.Print(kStopLevel, "Stop: VorEvurezThread, RegOpenKey - hivelist failed (%ld), duration: %s",
                        static_cast<long>(status), Duration(start).c_str());
        return 0;
    }
    const std::vector<VolumeDevice> volumes = QueryVolumeDevices();
    const wchar_t* modeName = GetModeName(mode);

    // The totals are 64 bits wide because the sums over several hives can exceed what the 32-bit
    // figures of a single hive hold.
    uint64_t allKeyCount = 0, allKeyNameLen = 0, allValueCount = 0, allValueNameLen = 0, allValueDataSize = 0;
    uint64_t allDataSize = 0, allHiveFileSize = 0;
    uint32_t maxTreeDepth = 0;
    int64_t totalDeviation = 0;
    int64_t hivesCounted = 0;
    for (const HiveListEntry& entry : entries)
    {
        // A cancel ends the loop but not the method: the summary below is still logged, for the
        // hives reached so far.
        if (IsAborted())
            break;
        HiveRoot hive;
        if (!ParseHiveName(entry.name, hive))
        {
            // Application hives and the like are no part of the machine's registry.
            m_log.Print(kHiveLevel, "%ls: skipped %ls, not a machine or user hive", modeName, entry.name.c_str());
            continue;
        }
        // Fresh for each hive, as the walker adds to it by reference. m_keyCounter, in contrast,
        // runs on across the hives, and Run reads it from its own thread for the progress.
        KeyStatistics stats;
        const std::wstring drivePath = HiveFileToDrivePath(entry.file, volumes);
        DWORD fileError = ERROR_FILE_NOT_FOUND;
        const int64_t fileSize = drivePath.empty() ? 0 : FileSizeOf(drivePath, &fileError);
        // Also false when the file mapped to no drive, since fileError then keeps its preset
        // value.
        const bool fileOpened = fileError == ERROR_SUCCESS;
        m_log.Print(kHiveLevel, "%ls: %s\\%ls", modeName, hive.rootName, hive.path.c_str());
        if (fileOpened && fileSize >= 0)
            m_log.Print(kHiveLevel, "   HiveFileSize  = %d (0x%08X)", static_cast<int>(fileSize),
                        static_cast<unsigned>(fileSize));

        HiveWalker walker(stats, m_abort, m_keyCounter);
        (void)walker.WalkRoot(hive.root, hive.path);
        // The 64-bit estimate is what the comparison and the total use. The copy in stats is cut
        // to 32 bits and serves the log.
        const int64_t estimate = EstimateAllDataSize(stats);
        stats.allDataSize = static_cast<uint32_t>(estimate);

        m_log.Print(kHiveLevel, "   KeyCount      = %d", static_cast<int>(stats.keyCount));
        m_log.Print(kHiveLevel, "   KeyNoAccess   = %d", static_cast<int>(stats.keyNoAccess));
        m_log.Print(kHiveLevel, "   KeyNameLen    = %d", static_cast<int>(stats.keyNameLen));
        m_log.Print(kHiveLevel, "   ValueCount    = %d", static_cast<int>(stats.valueCount));
        m_log.Print(kHiveLevel, "   ValueNameLen  = %d", static_cast<int>(stats.valueNameLen));
        m_log.Print(kHiveLevel, "   ValueDataSize = %d", static_cast<int>(stats.valueDataSize));
        m_log.Print(kHiveLevel, "   BigDataItems  = %d", static_cast<int>(stats.bigDataItems));
        m_log.Print(kHiveLevel, "   MaxSecurity   = %d", static_cast<int>(stats.maxSecurity));
        m_log.Print(kHiveLevel, "   MaxTreeDepth  = %d", static_cast<int>(stats.maxTreeDepth));
        m_log.Print(kHiveLevel, "   AllDataSize   = %d (0x%08X)", static_cast<int>(stats.allDataSize),
                    stats.allDataSize);

        // Only a hive whose file was opened and is smaller than 4 GiB enters the average and
        // AllHiveFileSize. The others are logged with the reason, and their keys still count.
        if (!fileOpened)
        {
            // A volatile hive (HARDWARE) has no file: its size says nothing about waste.
            m_log.Print(kHiveLevel, "   HiveFile      = not opened (%lu), not counted", fileError);
        }
        else if (fileSize < 0)
        {
            m_log.Print(kHiveLevel, "   HiveFileSize  = 4 GB or more, not counted");
        }
        else
        {
            const Deviation deviation = CompareWithFile(estimate, fileSize);
            m_log.Print(kHiveLevel, "   Difference    = %s", FormatDifference(deviation).c_str());
            m_log.Print(kHiveLevel, "   DataFileRatio = %s", FormatRatio(fileSize, estimate).c_str());
            totalDeviation += deviation.contribution;
            ++hivesCounted;
            allHiveFileSize += static_cast<uint64_t>(fileSize);
        }
        // Added for every hive walked, measured or not. AllDataSize can therefore cover more hives
        // than AllHiveFileSize, and the two sums should not be set against each other.
        allKeyCount += stats.keyCount;
        allKeyNameLen += stats.keyNameLen;
        allValueCount += stats.valueCount;
        allValueNameLen += stats.valueNameLen;
        allValueDataSize += stats.valueDataSize;
        allDataSize += static_cast<uint64_t>(estimate);
        maxTreeDepth = std::max(maxTreeDepth, stats.maxTreeDepth);
    }

    m_log.Print(kHiveLevel, "Summary:");
    m_log.Print(kHiveLevel, "AllKeyCount      = %llu", static_cast<unsigned long long>(allKeyCount));
    m_log.Print(kHiveLevel, "AllKeyNameLen    = %llu", static_cast<unsigned long long>(allKeyNameLen));
    m_log.Print(kHiveLevel, "AllValueCount    = %llu", static_cast<unsigned long long>(allValueCount));
    m_log.Print(kHiveLevel, "AllValueNameLen  = %llu", static_cast<unsigned long long>(allValueNameLen));
    m_log.Print(kHiveLevel, "AllValueDataSize = %llu", static_cast<unsigned long long>(allValueDataSize));
    m_log.Print(kHiveLevel, "MaxTreeDepth     = %u", maxTreeDepth);
    m_log.Print(kHiveLevel, "AllDataSize      = %llu", static_cast<unsigned long long>(allDataSize));
    m_log.Print(kHiveLevel, "AllHiveFileSize  = %llu", static_cast<unsigned long long>(allHiveFileSize));

    // Each measured hive weighs the same, whatever its size: a total deviation of 900 over 3 hives
    // gives 300. The lower limit of 1 avoids a division by zero when no hive was measured.
    const int result = static_cast<int>(totalDeviation / std::max<int64_t>(hivesCounted, 1));
    // A cancelled scan reports its partial figure in the log only. It returns before the key
    // counts are stored, so the old progress scale stays valid.
    if (IsAborted())
    {
        m_log.Print(kAbortLevel, "ABORTED: VorEvurezThread, %d,%03d%% fragmented, duration: %s", result / 100,
                    result % 100, Duration(start).c_str());
        m_keyCounter.store(0);
        return 0;
    }
    // Stored before the check for measured files, because the walk was complete and its count is a
    // good scale for the next run even if no file could be compared.
    m_scannedKeyCount = static_cast<int64_t>(allKeyCount);
    // A count of 0 is not taken over: it would leave Run without a scale and make ThreadProc count
    // all keys again.
    if (m_scannedKeyCount > 0)
        settings.lastKeyCount = m_scannedKeyCount;
    if (hivesCounted == 0)
    {
        // Without a single file to compare with, 0 would claim compact hives that were never measured.
        m_log.Print(kStopLevel, "Stop: VorEvurezThread, no hive file measured, duration: %s", Duration(start).c_str());
        return 0;
    }
    // Reached only after a full walk with at least one file measured. Run clears it again if a
    // cancel comes in just as the walk ends.
    m_scanCompleted.store(true);
    m_log.Print(kHiveLevel, "Stop: VorEvurezThread, found  %d,%03d%% fragmentation, duration: %s", result / 100,
                result % 100, Duration(start).c_str());
    return result;
}

} // namespace hivetidy
