#pragma once
// The recycle-bin reader: what still lies in the caller's own recycle bins, read
// from the bins' index files. The newer scheme keeps one "$I" index file per
// deleted file or folder beside its "$R" partner (the data); the older one keeps
// one INFO2 file whose records name "D" files in the same folder.
//
// Only the caller's own bins are read: the folder named by the user's SID below
// "$Recycle.Bin" and "RECYCLER", and the shared FAT "Recycled". The walks never
// enter a reparse point; other users' folders are never opened.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace filerescue
{
struct RecycleBinEntry
{
    std::wstring sourcePath; // the file inside the bin
    std::wstring formerPath; // where it lay before deletion
    int64_t size = 0;
    uint64_t time = 0; // deletion time, FILETIME
};

// Ordered by source path, then former path (ordinal); one entry per pair.
using RecycleBinMap = std::map<std::pair<std::wstring, std::wstring>, RecycleBinEntry>;

// Where the bins lie: the drive roots ("C:\") and the user's SID text.
struct BinPlaces
{
    std::vector<std::wstring> driveRoots;
    std::wstring userSid;

    // The fixed and removable drives of the machine and the process token's user.
    [[nodiscard]] static BinPlaces OfThisProcess();
};

// One "$I" index file's content. Version 1 is a fixed 544-byte block with the
// former path at 24; version 2 (Windows 10 and later) holds the path's length
// in characters at 24 and the path from 28. Anything else gives nothing.
struct DollarIRecord
{
    std::wstring formerPath;
    int64_t size = 0;
    uint64_t time = 0;
};
[[nodiscard]] std::optional<DollarIRecord> ParseDollarI(const std::string& bytes, std::string& why);

// One INFO2 record: the former path, the name of its file in the bin ("Dc5.txt"), size and time.
struct Info2Record
{
    std::wstring formerPath;
    std::wstring binFileName;
    int64_t size = 0;
    uint64_t time = 0;
};
// The records by former path; a later record of the same former path wins.
// A record size outside 284..4096 gives nothing.
[[nodiscard]] std::map<std::wstring, Info2Record> ParseInfo2(const std::string& bytes, std::string& why);

// The bin folders of the places that exist and are no reparse points.
[[nodiscard]] std::vector<std::wstring> FindRecycleBinFolders(const BinPlaces& places);
[[nodiscard]] RecycleBinMap ReadRecycleBins(const BinPlaces& places);

// "recycled", "recycler" or "$recycle.bin" in any case.
[[nodiscard]] bool IsRecycleBinFolderName(const std::wstring& name);
// The system's own name of the bin (Shell32 string 8964); empty when missing.
[[nodiscard]] std::wstring GetRecycleBinDisplayName();
} // namespace filerescue
