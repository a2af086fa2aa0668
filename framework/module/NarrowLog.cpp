#include "framework/module/NarrowLog.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
constexpr size_t kLineBufferSize = 1024;
// A format that cannot be formatted is logged as it stands, one character
// shorter than a formatted line.
constexpr size_t kFallbackLength = kLineBufferSize - 2;
} // namespace

void LogNarrow(int level, const char* format, ...)
{
    if (format == nullptr)
        return;
    char line[kLineBufferSize] = {};
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(line, kLineBufferSize, format, args);
    va_end(args);
    if (written < 0)
    {
        memset(line, 0, sizeof line);
        strncpy(line, format, kFallbackLength);
    }
    line[kLineBufferSize - 1] = '\0';
    // The text is passed as an argument: a "%" in it is no conversion.
    CrashHandlerTraceA(level, "%s", line);
}
