#pragma once
// A SQLite file layer that hands every call to the system's own and counts the
// reads and writes it passes on, so the benchmark can say how many file calls
// a clear makes without timing anything through it.
#include <sqlite3.h>

namespace bench
{
struct FileCallCounts
{
    long long reads = 0;
    long long writes = 0;
};

// Registers the layer (not as the default) once, by the name it returns;
// null when SQLite has no default layer to hand the calls to.
const char* CountingVfsName();
// What every file opened through the layer read and wrote since the last reset.
FileCallCounts CountedFileCalls();
void ResetFileCallCounts();
} // namespace bench
