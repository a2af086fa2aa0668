/*
 * Registers a SQLite file layer that sits in front of the default one and tallies page and journal
 * traffic. CountingVfsName installs it, and a connection opened under that name reaches Open,
 * which has the system layer open the file and hands SQLite the method table here. From then on
 * each file call goes through Real to the system's file, with Read and Write bumping a counter on
 * the way. The counters are shared by all files opened through the layer, so a caller resets them
 * before the work it wants to measure.
 */
#include "bench/webscrub-clear/CountingVfs.h"

#include <atomic>
#include <cstring>

namespace bench
{
namespace
{
constexpr char kName[] = "bench-counting";

std::atomic<long long> g_reads{0};
std::atomic<long long> g_writes{0};
sqlite3_vfs* g_system = nullptr;
// SQLite keeps the pointer it is given at registration, so this must have static lifetime.
sqlite3_vfs g_counting;

// The system layer's file follows ours in the same block.
struct CountedFile
{
    // Must stay the first member: SQLite only knows the sqlite3_file pointer, and Real casts it
    // back to CountedFile.
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* Real(sqlite3_file* file)
{
    return reinterpret_cast<CountedFile*>(file)->real;
}

int Close(sqlite3_file* file)
{
    return Real(file)->pMethods->xClose(Real(file));
}
int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    // Counted before the call, so a short or failed read counts too.
    ++g_reads;
    return Real(file)->pMethods->xRead(Real(file), buffer, amount, offset);
}
int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    ++g_writes;
    return Real(file)->pMethods->xWrite(Real(file), buffer, amount, offset);
}
int Truncate(sqlite3_file* file, sqlite3_int64 size)
{
    return Real(file)->pMethods->xTruncate(Real(file), size);
}
int Sync(sqlite3_file* file, int flags)
{
    return Real(file)->pMethods->xSync(Real(file), flags);
}
int FileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return Real(file)->pMethods->xFileSize(Real(file), size);
}
int Lock(sqlite3_file* file, int level)
{
    return Real(file)->pMethods->xLock(Real(file), level);
}
int Unlock(sqlite3_file* file, int level)
{
    return Real(file)->pMethods->xUnlock(Real(file), level);
}
int CheckReservedLock(sqlite3_file* file, int* reserved)
{
    return Real(file)->pMethods->xCheckReservedLock(Real(file), reserved);
}
int FileControl(sqlite3_file* file, int op, void* argument)
{
    return Real(file)->pMethods->xFileControl(Real(file), op, argument);
}
int SectorSize(sqlite3_file* file)
{
    return Real(file)->pMethods->xSectorSize(Real(file));
}
int DeviceCharacteristics(sqlite3_file* file)
{
    return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}

// Version 1 of the file methods: no shared memory and no mapping, so SQLite
// reads every page through Read, as the system layer does by default.
const sqlite3_io_methods kMethods = {1,
                                     Close,
                                     Read,
                                     Write,
                                     Truncate,
                                     Sync,
                                     FileSize,
                                     Lock,
                                     Unlock,
                                     CheckReservedLock,
                                     FileControl,
                                     SectorSize,
                                     DeviceCharacteristics,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* counted = reinterpret_cast<CountedFile*>(file);
    // SQLite calls xClose whenever pMethods is set, even after a failed open, so it stays null
    // until the system's open succeeds.
    counted->base.pMethods = nullptr;
    // Points just past our struct: with 8-byte pointers that is byte 16 of the block, whose size
    // szOsFile announces.
    counted->real = reinterpret_cast<sqlite3_file*>(counted + 1);
    const int result = g_system->xOpen(g_system, name, counted->real, flags, outFlags);
    if (result == SQLITE_OK)
        counted->base.pMethods = &kMethods;
    return result;
}
} // namespace

const char* CountingVfsName()
{
    if (g_system)
        return kName;
    sqlite3_vfs* system = sqlite3_vfs_find(nullptr);
    if (!system)
        return nullptr;
    // The copy keeps the system's functions for deleting, path names and the like; only opening is
    // replaced below.
    g_counting = *system;
    g_counting.iVersion = 1;
    g_counting.szOsFile = static_cast<int>(sizeof(CountedFile)) + system->szOsFile;
    g_counting.zName = kName;
    g_counting.pNext = nullptr;
    g_counting.xOpen = Open;
    // Set before registering, since Open needs it; it also marks the layer as installed, so a
    // failure clears it and a later call tries again.
    g_system = system;
    if (sqlite3_vfs_register(&g_counting, 0) != SQLITE_OK)
    {
        g_system = nullptr;
        return nullptr;
    }
    return kName;
}

FileCallCounts CountedFileCalls()
{
    // Two separate loads, so calls running meanwhile may show in one count and not the other.
    return {g_reads.load(), g_writes.load()};
}

void ResetFileCallCounts()
{
    g_reads = 0;
    g_writes = 0;
}
} // namespace bench
