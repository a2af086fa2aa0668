#pragma once
// The few facts of the machine the uninstaller asks for, each behind a small
// function that tests replace: the fixed drives, a drive's free bytes (the
// cleaner modules' shared machine facts), and whether this process runs
// elevated. A member left empty is the real one.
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
    // Free bytes of a drive root; 0 when they cannot be read (the drive then adds nothing).
    std::function<uint64_t(const std::wstring& root)> freeBytes;
    std::function<bool()> elevated;
};

// The set with every empty member filled by the real one.
[[nodiscard]] UninstallerSystem CompletedSystem(UninstallerSystem system);
} // namespace appremover
