/*
 * Lists matching files of a single folder with their sizes and rates how many there are.
 * ScanFolder makes one pass over the directory and returns its findings by value; LevelFor needs
 * only their number, so neither keeps state between calls.
 */
#include "modules/skeleton/engine/SkeletonScan.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include "platform/Handles.h"

#include <algorithm>
#include <cwctype>

namespace skeleton
{
namespace
{
constexpr wchar_t kExtension[] = L".tmp";
constexpr double kLevelPerFinding = 10.0;
constexpr double kHighestLevel = 100.0;

bool HasExtension(const std::wstring& name)
{
    const size_t length = std::size(kExtension) - 1;
    // A file named just ".tmp" has nothing before the extension and is not a finding.
    if (name.size() <= length)
        return false;
    // Windows names are compared without case, as the file system does.
    return std::equal(name.end() - static_cast<std::ptrdiff_t>(length), name.end(), kExtension,
                      [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
}
} // namespace

std::vector<Finding> ScanFolder(const std::wstring& folder)
{
    std::vector<Finding> findings;
    WIN32_FIND_DATAW data{};
    // FindExInfoBasic: the short names are never needed and cost a lookup each.
    UniqueFindHandle find(
        FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
    if (!find)
    {
        CrashHandlerTraceW(TraceLevel::kWarning, L"Skeleton ## %ls cannot be read (%lu)", folder.c_str(),
                           GetLastError());
        return findings;
    }
    // The opening call has already filled data with the first entry, so the body runs before
    // FindNextFileW.
    do
    {
        if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        if (!HasExtension(data.cFileName))
            continue;
        // Windows reports the size in two 32-bit halves; high 1 and low 0 make 4294967296 bytes.
        findings.push_back({data.cFileName, (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow});
    } while (FindNextFileW(find.Get(), &data));
    return findings;
}

double LevelFor(size_t count)
{
    // Three findings give 30, and ten or more give 100.
    return std::min(kHighestLevel, kLevelPerFinding * static_cast<double>(count));
}
} // namespace skeleton
