/*
 * Walks a registry tree depth first and gathers the counters from which the hive's size is
 * estimated. WalkRoot starts the recursion in WalkKey, which opens a key, has WalkValues count its
 * values and then descends into its subkeys. CountKeys is a lighter walk that gathers no sizes.
 * Both poll the abort flag and then return what they have counted so far, so a result is complete
 * only if no abort was requested.
 */
#include "modules/hivetidy/engine/HiveWalker.h"

#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace hivetidy
{
namespace
{
constexpr REGSAM kReadRights = KEY_READ | KEY_WOW64_64KEY;
// Key names are at most 255 characters; a longer answer is read again with room to spare.
constexpr DWORD kKeyNameChars = 256;

// The lowest address of the calling thread's stack reservation.
uintptr_t StackFloor()
{
    // The address of a local lies in the current stack, and AllocationBase is the start of the
    // whole reservation, not just of the committed pages. A failed query gives 0, which turns the
    // check in StackLow off.
    MEMORY_BASIC_INFORMATION info{};
    const int local = 0;
    if (VirtualQuery(&local, &info, sizeof(info)) == 0)
        return 0;
    return reinterpret_cast<uintptr_t>(info.AllocationBase);
}

std::wstring LastComponent(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Counts the key itself plus everything below it. A key that cannot be opened counts 0, and its
// subtree is not seen.
uint32_t CountBelow(HKEY parent, const wchar_t* name, const std::atomic<bool>& abort)
{
    if (abort.load())
        return 0;
    UniqueKey key;
    if (RegOpenKeyExW(parent, name, 0, kReadRights, key.Receive()) != ERROR_SUCCESS)
        return 0;
    uint32_t count = 1;
    wchar_t child[kKeyNameChars] = {};
    for (DWORD index = 0;; ++index)
    {
        DWORD chars = kKeyNameChars;
        const LSTATUS status = RegEnumKeyExW(key.Get(), index, child, &chars, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS || abort.load())
            break;
        if (status == ERROR_SUCCESS)
            count += CountBelow(key.Get(), child, abort);
    }
    return count;
}
} // namespace

// The stack floor is taken here, from the constructing thread, so the walker must be created on
// the thread that walks. The abort flag and the key counter are used by reference and must outlive
// it.
HiveWalker::HiveWalker(KeyStatistics& stats, const std::atomic<bool>& abort, std::atomic<int>& keyCounter,
                       size_t stackReserve)
    : m_stats(stats), m_abort(abort), m_keyCounter(keyCounter), m_stackFloor(StackFloor()), m_stackReserve(stackReserve)
{
}

// The stack grows downwards, so the distance from the floor to a local is what remains. With
// 0x8000 bytes left, a larger reserve answers true.
bool HiveWalker::StackLow() const
{
    const int local = 0;
    const uintptr_t here = reinterpret_cast<uintptr_t>(&local);
    return m_stackFloor != 0 && here - m_stackFloor < m_stackReserve;
}

// An empty path passes a null name, which opens the root itself; its name length is then 0 and its
// cell costs 80 bytes. A path ending in "SOFTWARE" costs 88.
uint32_t HiveWalker::WalkRoot(HKEY root, const std::wstring& path)
{
    // The root key's cell is named by its last component; the path above it is opened whole.
    return WalkKey(root, path.empty() ? nullptr : path.c_str(), LastComponent(path).size());
}

uint32_t HiveWalker::WalkKey(HKEY parent, const wchar_t* name, size_t nameChars)
{
    // Tested before any counter changes, so a key refused here leaves no trace in the statistics,
    // and its subtree is left out.
    if (m_abort.load() || StackLow())
        return 0;
    // Added before the open, because a key that denies access still takes up room in the hive
    // file. Such a key raises keyNoAccess but not keyCount.
    m_stats.keyNameLen += KeyCellBytes(nameChars);
    UniqueKey key;
    if (RegOpenKeyExW(parent, name, 0, kReadRights, key.Receive()) != ERROR_SUCCESS)
    {
        ++m_stats.keyNoAccess;
        return 0;
    }
    ++m_stats.keyCount;
    // Relaxed order is enough, as the number is a mere progress figure and no other data is
    // published through it.
    m_keyCounter.fetch_add(1, std::memory_order_relaxed);
    ++m_stats.depth;

    DWORD subkeys = 0;
    DWORD maxSubkeyChars = 0;
    DWORD values = 0;
    DWORD maxValueNameChars = 0;
    DWORD securityBytes = 0;
    if (RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, &maxSubkeyChars, nullptr, &values,
                         &maxValueNameChars, nullptr, &securityBytes, nullptr) == ERROR_SUCCESS)
    {
        m_stats.maxSecurity = std::max<uint32_t>(m_stats.maxSecurity, securityBytes);
        if (values > 0)
            WalkValues(key.Get(), values, maxValueNameChars);
    }
    m_stats.maxTreeDepth = std::max(m_stats.maxTreeDepth, m_stats.depth);

    uint32_t result = 1;
    // Each level has its own buffer, at least 256 characters long, so the subkeys are still listed
    // when the query above failed and left the maximum at 0.
    std::vector<wchar_t> child(std::max<DWORD>(maxSubkeyChars + 1, kKeyNameChars));
    for (DWORD index = 0; !m_abort.load(); ++index)
    {
        DWORD chars = static_cast<DWORD>(child.size());
        const LSTATUS status =
            RegEnumKeyExW(key.Get(), index, child.data(), &chars, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        // A subkey whose name cannot be read is passed over, and the next index is tried.
        if (status != ERROR_SUCCESS)
            continue;
        // One subtree that faults costs that subtree only.
        try
        {
            result += WalkKey(key.Get(), child.data(), chars);
        }
        catch (const std::exception& fault)
        {
            CrashHandlerTraceA(TraceLevel::kWarning, "VorEvurezThread # subkey %u skipped: %s", index, fault.what());
        }
        catch (...)
        {
            CrashHandlerTraceA(TraceLevel::kWarning, "VorEvurezThread # subkey %u skipped", index);
        }
    }
    --m_stats.depth;
    return result;
}

void HiveWalker::WalkValues(HKEY key, DWORD values, DWORD maxValueNameChars)
{
    // One buffer serves the whole walk and only grows. Sharing it between levels works because the
    // values of a key are finished before its subkeys are entered.
    if (m_valueName.size() < maxValueNameChars + 1u)
        m_valueName.resize(maxValueNameChars + 1u);
    // Up to the count the key gave: every call is a round trip to the registry,
    // and one more only to hear that there is none would cost a seventh of the walk.
    for (DWORD index = 0; index < values; ++index)
    {
        DWORD chars = static_cast<DWORD>(m_valueName.size());
        DWORD type = REG_NONE;
        DWORD bytes = 0;
        // With a null data pointer the call reports the size of the data without copying it, which
        // is all the estimate needs.
        LSTATUS status = RegEnumValueW(key, index, m_valueName.data(), &chars, nullptr, &type, nullptr, &bytes);
        if (status == ERROR_MORE_DATA)
        {
            // A value added since the key was queried: make room and ask again.
            m_valueName.resize(m_valueName.size() * 2 + 256);
            // The failed call may have overwritten chars, so it is set again from the new size.
            // There is one retry; a value that fails again is left out of the counters.
            chars = static_cast<DWORD>(m_valueName.size());
            status = RegEnumValueW(key, index, m_valueName.data(), &chars, nullptr, &type, nullptr, &bytes);
        }
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        // The length returned excludes the terminator, so the default value arrives with 0 and
        // adds no value cell.
        if (status == ERROR_SUCCESS)
            AddValue(m_stats, chars, type, bytes);
    }
}

uint32_t HiveWalker::CountKeys(HKEY root, const std::wstring& path, const std::atomic<bool>& abort)
{
    return CountBelow(root, path.empty() ? nullptr : path.c_str(), abort);
}

} // namespace hivetidy
