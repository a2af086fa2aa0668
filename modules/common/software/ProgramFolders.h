#pragma once
// Where a program lives: its folder, its data folders below common AppData and
// AppData, and its main program file, guessed from registry values a user can
// write. These guesses are only read here; what may later be deleted is decided
// elsewhere. No folder link is ever entered: the walks skip reparse points.
//
//   ReferenceFolders folders = ReferenceFolders::OfSystem();   // once per scan
//   ValidateProgramFolder(L"C:\\Program Files\\Tool", folders)  // the text, or empty
//   FindBestExeForSoftwareProduct(record)                       // score, ExePath set
#include "modules/common/software/BaseFolderListing.h"
#include "modules/common/software/MainFileFacts.h"
#include "modules/common/software/SoftwareProductRecord.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

namespace software
{
// The system's folders the guesses are measured against, each with one trailing backslash.
struct ReferenceFolders
{
    std::wstring ProgramFiles;   // CSIDL 38, %ProgramW6432% when it equals the 32-bit one
    std::wstring ProgramFiles32; // CSIDL 42
    std::wstring AppData;        // CSIDL 26
    std::wstring CommonAppData;  // CSIDL 35
    std::wstring Windows;        // CSIDL 36
    std::wstring System;         // CSIDL 37
    std::wstring System32;       // CSIDL 41
    std::wstring Temp;
    std::wstring ProgramData; // %Programdata%
    // The entries below the folders the guesses start from, for one scan; without it every guess is probed.
    std::shared_ptr<BaseFolderListing> Listing;

    [[nodiscard]] static ReferenceFolders OfSystem();
    // Lists the folders the guesses start from, each when first needed: a scan
    // does it at its start and forgets the listing at its end.
    void ListBaseFolders();
};

// Upper-cased, trimmed, every "\\" made "\": the form folders are compared in.
[[nodiscard]] std::wstring ComparableFolder(const std::wstring& path);
// True for an existing folder; counted as a folder probe.
[[nodiscard]] bool ProbeFolder(const std::wstring& path);
// True for an existing folder that is no reparse point (junction or directory link); counted as a folder probe.
[[nodiscard]] bool ProbePlainFolder(const std::wstring& path);
// Folder probes and searches made so far by this process: a scan on a saved store makes none.
[[nodiscard]] uint64_t CountFolderProbes();

// The text (trimmed, "\\" made "\") when it names an existing folder that is not
// a system or data folder itself nor too close to one; else empty.
[[nodiscard]] std::wstring ValidateProgramFolder(const std::wstring& text, const ReferenceFolders& folders);
// The program folder from the key's values, the usual folder names, the icon and the uninstaller.
[[nodiscard]] std::wstring FindProgramFolder(const SoftwareProductRecord& record, HKEY key,
                                             const ReferenceFolders& folders);
// The folder below base that ends like the record's Path, walked from its top, never a link: empty when none.
[[nodiscard]] std::wstring FindDataFolder(const SoftwareProductRecord& record, const std::wstring& base,
                                          const ReferenceFolders& folders);
// Sets ExePath to the best "*.exe" in Path or its direct sub-folders: the score
// rounded up, -1 without a candidate. Path gets exactly one trailing backslash.
// bestStamp, when given, takes the chosen file's stamp from its listing entry.
int FindBestExeForSoftwareProduct(SoftwareProductRecord& record, MainFileStamp* bestStamp = nullptr);
// The score of one program file's title for a display name and icon text, both upper-cased.
[[nodiscard]] double ScoreExeTitle(const std::wstring& upperTitle, const std::wstring& upperName,
                                   const std::wstring& upperIcon);
// Bytes of the files below the folder, sub-folders included, links not entered.
[[nodiscard]] uint64_t SumFolderSize(const std::wstring& folder);
// Creation time of the folder as seconds since 1970; 0 when it cannot be read.
[[nodiscard]] int64_t FolderCreationTime(const std::wstring& folder);
} // namespace software
