#pragma once
// The first logon after Bootcompact ran: Windows came up with the compacted
// hives, so the boot is marked good ("BootFailSkip" in the configuration
// file, which Bootcompact ends at) and the BootExecute entry goes, so no
// later boot starts Bootcompact again. Before that boot (the file still says
// "RegCompact") and while a restore waits ("RegRestore") nothing changes.
#include <windows.h>

#include <string>

namespace vorevureztask
{

struct BootMarkPlaces
{
    HKEY root = HKEY_LOCAL_MACHINE;
    std::wstring sessionManagerKey = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
    // Bootcompact's folder at boot, where its entry's file name lies: the 64-bit System32.
    std::wstring systemFolder;
};

enum class BootMark
{
    kMarked = 0,   // "BootFailSkip" written, the entry removed
    kNoEntry = 1,  // BootExecute holds no Bootcompact entry (or is unreadable)
    kNoConfig = 2, // the entry names no plain file of the system folder
    kPending = 3,  // Bootcompact still has work at the next boot: nothing changed
    kFailed = 4,   // the file or the list could not be written
};

// The configuration file an entry "Bootcompact.exe <name>.cfg" names: the
// text after ".exe " (leading blanks and control characters skipped) when it
// is a plain file name ending in ".cfg"; empty for anything else (a path, a
// drive, "..", another program).
[[nodiscard]] std::wstring ConfigNameOfEntry(const std::wstring& entry);

// Whether Bootcompact has nothing left to do at the next boot after a Mode.
[[nodiscard]] bool IsModeDone(const std::wstring& mode);

[[nodiscard]] BootMark MarkBootAfterCompaction(const BootMarkPlaces& places);

} // namespace vorevureztask
