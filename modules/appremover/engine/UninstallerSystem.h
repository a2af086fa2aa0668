#pragma once
// The few facts of the machine the uninstaller asks for, each behind a small
// function that tests replace: the fixed drives, a drive's free bytes, and
// whether this process runs elevated. A member left empty is the real one.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace appremover
{
struct UninstallerSystem
{
    // Root folders ("C:\") of the fixed drives.
    std::function<std::vector<std::wstring>()> fixedDrives;
    // Free bytes of a drive root; false when they cannot be read (the drive then adds nothing).
    std::function<bool(const std::wstring& root, uint64_t& bytes)> freeBytes;
    std::function<bool()> elevated;
};

// The set with every empty member filled by the real one.
[[nodiscard]] UninstallerSystem CompletedSystem(UninstallerSystem system);
} // namespace appremover
