#pragma once
// Depth-first walk of one hive through the registry API, gathering the
// counters of the size model (HiveSizeModel.h): every key opened for reading
// in the 64-bit view, its values enumerated for their name length, type and
// data size only (no data is read). The walk stops at the next key when the
// abort flag is set, and goes no deeper while less than 8192 bytes of stack
// remain, so a hostile depth never overflows the thread.
//
//   HiveWalker walker(stats, abort, keyCounter);
//   walker.WalkRoot(HKEY_LOCAL_MACHINE, L"SOFTWARE");   // keys counted, 0 when the root cannot be opened
#include "modules/hivetidy/engine/HiveSizeModel.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace hivetidy
{

constexpr size_t kStackReserveBytes = 8192;

class HiveWalker
{
  public:
    // stackReserve: the stack the walk leaves free; tests raise it to reach the limit in a shallow tree.
    HiveWalker(KeyStatistics& stats, const std::atomic<bool>& abort, std::atomic<int>& keyCounter,
               size_t stackReserve = kStackReserveBytes);

    // Walks the key path below root (the whole root when empty); its last
    // component is the root key's name in the size model.
    uint32_t WalkRoot(HKEY root, const std::wstring& path);

    // Counts the keys of a tree: the key and all below it, 0 when it cannot
    // be opened or the abort flag is set.
    [[nodiscard]] static uint32_t CountKeys(HKEY root, const std::wstring& path, const std::atomic<bool>& abort);

  private:
    uint32_t WalkKey(HKEY parent, const wchar_t* name, size_t nameChars);
    // values: the key's value count, as queried.
    void WalkValues(HKEY key, DWORD values, DWORD maxValueNameChars);
    [[nodiscard]] bool StackLow() const;

    KeyStatistics& m_stats;
    const std::atomic<bool>& m_abort;
    std::atomic<int>& m_keyCounter;
    uintptr_t m_stackFloor = 0;
    size_t m_stackReserve = kStackReserveBytes;
    std::wstring m_valueName;
};

} // namespace hivetidy
