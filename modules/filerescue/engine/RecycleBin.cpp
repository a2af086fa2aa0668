/*
 * Lists the files lying in the recycle bins of the given drives, each with its place in the bin,
 * its former path, size and time. ReadRecycleBins first gathers the index files below every bin
 * folder, then parses each one ("$I" files by ParseDollarI, INFO2 files by ParseInfo2) and passes
 * the records to AddBinData. That adds a single file directly and walks a deleted folder through
 * AddRecycledFolder, so both end in the one result map. An index file that cannot be read or
 * parsed is traced as a warning and skipped, and the rest still count. Links are left out at each
 * stage, because following one would lead out of the bin.
 */
#include "modules/filerescue/engine/RecycleBin.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include "platform/Handles.h"

#include <windows.h>

#include <sddl.h>

#include <algorithm>
#include <cstring>

namespace filerescue
{
namespace
{
// Version 1 has a fixed length: the path starts at 24 and takes 260 characters of two bytes, 24 +
// 520 = 544.
constexpr size_t kDollarIVersion1Bytes = 544;
constexpr size_t kDollarIPathOffset1 = 24;
constexpr size_t kDollarILengthOffset2 = 24;
constexpr size_t kDollarIPathOffset2 = 28;
constexpr size_t kPathChars = 260;
// A "$I" file holds at most a 32767-character path: anything longer is no index file.
constexpr size_t kDollarIMaxBytes = kDollarIPathOffset2 + 2 * 32768;
constexpr size_t kInfo2MaxBytes = 64u * 1024 * 1024;

constexpr size_t kInfo2HeaderBytes = 16;
constexpr size_t kInfo2RecordSizeOffset = 12;
// Fields at their offsets in a block that starts at file offset 16.
constexpr size_t kInfo2PathOffset = 4;
constexpr size_t kInfo2IndexOffset = 264;
constexpr size_t kInfo2DriveOffset = 268;
constexpr size_t kInfo2TimeOffset = 272;
constexpr size_t kInfo2SizeOffset = 280;
// The last field read starts at 280 and is four bytes long, so a record of 284 bytes holds every
// field and no read passes its end.
constexpr int kInfo2SmallestRecord = 284;
constexpr int kInfo2LargestRecord = 4096;
constexpr int kRecycleBinNameString = 8964;
constexpr int kDisplayNameChars = 255;

// Copying the bytes allows any offset, aligned or not. Nothing is checked here: the caller must
// have made sure that offset plus the size of T lies within the bytes.
template <typename T> T ReadAt(const std::string& bytes, size_t offset)
{
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Wide text from offset, no further than maxChars or the end of the bytes, up to its NUL.
std::wstring WideAt(const std::string& bytes, size_t offset, size_t maxChars)
{
    std::wstring text;
    // Both bytes of a character must lie inside: the test looks at the second one, so an odd byte
    // at the end is dropped.
    for (size_t i = 0; i < maxChars && offset + 2 * i + 1 < bytes.size(); ++i)
    {
        const wchar_t c = ReadAt<wchar_t>(bytes, offset + 2 * i);
        if (c == L'\0')
            break;
        text.push_back(c);
    }
    return text;
}

// Converts text in the system's ANSI code page, ending at a NUL or after maxBytes. The end of the
// bytes is not checked, so the caller must guarantee offset + maxBytes; ParseInfo2 does, as its
// path field ends at 4 + 260 = 264 in a record of at least 284.
std::wstring AnsiAt(const std::string& bytes, size_t offset, size_t maxBytes)
{
    const char* start = bytes.data() + offset;
    const size_t length = strnlen(start, maxBytes);
    if (length == 0)
        return {};
    // The first call only counts the characters and the second writes them. The length is given
    // without the NUL, so none ends up in the text.
    const int chars = MultiByteToWideChar(CP_ACP, 0, start, static_cast<int>(length), nullptr, 0);
    std::wstring text(static_cast<size_t>(chars), L'\0');
    MultiByteToWideChar(CP_ACP, 0, start, static_cast<int>(length), text.data(), chars);
    return text;
}

bool IsReparsePoint(DWORD attributes)
{
    // INVALID_FILE_ATTRIBUTES has every bit set, the link bit too, so a missing file must be ruled
    // out first or it would pass as a link.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A plain folder: it exists and is no link of any kind.
bool IsPlainFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The file's bytes, at most maxBytes of them; false when it cannot be read or is
// longer. listedBytes, the size its folder listing gave, sizes the one read a
// file that did not change needs; a file grown since is read on to its end.
bool ReadSmallFile(const std::wstring& path, size_t maxBytes, uint64_t listedBytes, std::string& bytes)
{
    // The wide sharing lets the file open while another program holds it for writing or deleting.
    // With the reparse flag a link is opened itself, not the file it points to.
    UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file)
        return false;
    // The one spare byte reveals the end without a second read: a listed size of 544 gives a
    // buffer of 545, and 544 bytes read leave it unfilled, which ends the loop.
    bytes.resize(static_cast<size_t>(std::min<uint64_t>(listedBytes, maxBytes)) + 1);
    size_t filled = 0;
    while (true)
    {
        DWORD read = 0;
        if (!ReadFile(file.Get(), bytes.data() + filled, static_cast<DWORD>(bytes.size() - filled), &read, nullptr))
            return false;
        filled += read;
        if (filled > maxBytes)
            return false;
        if (filled < bytes.size())
            break;
        // The buffer is full here and filled is at most maxBytes, so the new size is always larger
        // and the next read has room. The cap of maxBytes + 1 is just enough to notice a file that
        // is too long.
        bytes.resize(std::min(bytes.size() * 2, maxBytes + 1));
    }
    bytes.resize(filled);
    return true;
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name)
{
    // A drive root such as "C:\" already ends in a backslash and gets no second one.
    if (folder.empty() || folder.back() == L'\\')
        return folder + name;
    return folder + L"\\" + name;
}

// The trailing backslash stays, so callers append a file name directly; a path without any
// backslash gives an empty text.
std::wstring FolderOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring ExtensionOf(const std::wstring& path)
{
    const size_t dot = path.find_last_of(L'.');
    const size_t slash = path.find_last_of(L'\\');
    // A dot before the last backslash belongs to a folder: "C:\a.b\file" has its dot at 4 and its
    // backslash at 6, so there is no extension. Otherwise the result includes the dot.
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return {};
    return path.substr(dot);
}

void AddEntry(RecycleBinMap& result, RecycleBinEntry entry)
{
    // The key is copied out before the entry is moved. When the same pair of bin path and former
    // path comes again, emplace keeps the first entry.
    auto key = std::make_pair(entry.sourcePath, entry.formerPath);
    result.emplace(std::move(key), std::move(entry));
}

// Every file below a deleted folder's data, under its former folder, with its own size.
void AddRecycledFolder(RecycleBinMap& result, const std::wstring& binFolder, const std::wstring& formerFolder,
                       uint64_t time)
{
    WIN32_FIND_DATAW data{};
    UniqueFindHandle find(FindFirstFileExW(JoinPath(binFolder, L"*").c_str(), FindExInfoBasic, &data,
                                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    // A folder that cannot be listed adds nothing, and the walk goes on with its siblings.
    if (!find)
        return;
    do
    {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        // A link inside the bin leads out of it: never entered, never listed.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        {
            // Both paths grow by the same name, so the former path mirrors the place in the bin.
            // The time is handed down unchanged: each file carries that of the deleted folder's
            // index record.
            AddRecycledFolder(result, JoinPath(binFolder, name), JoinPath(formerFolder, name), time);
            continue;
        }
        const int64_t size =
            static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
        AddEntry(result, {JoinPath(binFolder, name), JoinPath(formerFolder, name), size, time});
    } while (FindNextFileW(find.Get(), &data));
}

// The data of one bin entry, a file or a deleted folder; a link is never followed.
void AddBinData(RecycleBinMap& result, const std::wstring& dataPath, DWORD attributes, const std::wstring& formerPath,
                int64_t size, uint64_t time)
{
    if (attributes == INVALID_FILE_ATTRIBUTES || IsReparsePoint(attributes))
        return;
    // For a folder the record's size goes unused, since each file below brings its own from the
    // listing.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        AddRecycledFolder(result, dataPath, formerPath, time);
    else
        AddEntry(result, {dataPath, formerPath, size, time});
}

// An index file with what its folder listing told: its size and, for a "$I"
// file, its "$R" partner's attributes (INVALID_FILE_ATTRIBUTES: none).
struct IndexFile
{
    bool isInfo2 = false;
    uint64_t bytes = 0;
    DWORD partnerAttributes = INVALID_FILE_ATTRIBUTES;
};

// Index files below folder. The partners come from the same listing, so no
// file is asked for twice.
void CollectRecycleIndexFiles(const std::wstring& folder, std::map<std::wstring, IndexFile>& files)
{
    WIN32_FIND_DATAW data{};
    UniqueFindHandle find(FindFirstFileExW(JoinPath(folder, L"*").c_str(), FindExInfoBasic, &data,
                                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!find)
        return;
    // Index files wait in found until the listing ends, because a "$I" file can be listed before
    // its "$R" partner.
    std::map<std::wstring, DWORD> partners;
    std::vector<std::pair<std::wstring, IndexFile>> found;
    do
    {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        // This test comes before the folder test, so a deleted folder is noted as a partner and
        // not entered: files inside it that happen to be named like an index file are not taken
        // for one.
        if (name.rfind(L"$R", 0) == 0)
        {
            // Links stay in the map so that their index file is known to have a partner that is skipped.
            partners.emplace(name.substr(2), data.dwFileAttributes);
            continue;
        }
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            continue;
        const uint64_t bytes = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            CollectRecycleIndexFiles(JoinPath(folder, name), files);
        else if (name.rfind(L"$I", 0) == 0)
            found.push_back({name, {false, bytes, INVALID_FILE_ATTRIBUTES}});
        else if (name == L"INFO2")
            found.push_back({name, {true, bytes, INVALID_FILE_ATTRIBUTES}});
    } while (FindNextFileW(find.Get(), &data));
    for (auto& [name, file] : found)
    {
        if (!file.isInfo2)
        {
            // The names match without their first two characters: "$IAB12.txt" and "$RAB12.txt"
            // both give "AB12.txt".
            const auto partner = partners.find(name.substr(2));
            if (partner != partners.end())
                file.partnerAttributes = partner->second;
        }
        // The full path is the key, so index files of the same name in different folders stay
        // apart.
        files.emplace(JoinPath(folder, name), file);
    }
}

void ReadDollarIFile(RecycleBinMap& result, const std::wstring& path, const IndexFile& index)
{
    if (index.partnerAttributes == INVALID_FILE_ATTRIBUTES)
        return; // already emptied from the bin
    std::string bytes;
    // This text stands if the read fails; the parser replaces it when it rejects the bytes.
    std::string why = "cannot be read";
    std::optional<DollarIRecord> record;
    if (ReadSmallFile(path, kDollarIMaxBytes, index.bytes, bytes))
        record = ParseDollarI(bytes, why);
    if (!record)
    {
        CrashHandlerTraceW(TraceLevel::kWarning, L"Filerescue ## recycle-bin index %ls skipped: %hs", path.c_str(),
                           why.c_str());
        return;
    }
    const std::wstring folder = FolderOf(path);
    // The data file's name is the index file's with "$R" for "$I"; the 2 skips the old prefix
    // after the folder part.
    AddBinData(result, folder + L"$R" + path.substr(folder.size() + 2), index.partnerAttributes, record->formerPath,
               record->size, record->time);
}

// One INFO2 file describes many deleted items, so a single call can add many entries, unlike a
// "$I" file with its one record.
void ReadInfo2File(RecycleBinMap& result, const std::wstring& path, const IndexFile& index)
{
    std::string bytes;
    std::string why = "cannot be read";
    std::map<std::wstring, Info2Record> records;
    if (ReadSmallFile(path, kInfo2MaxBytes, index.bytes, bytes))
        records = ParseInfo2(bytes, why);
    // An empty result with an empty reason is a valid index that lists nothing, and is no cause
    // for a warning. ParseInfo2 clears the reason at its start, so "cannot be read" remains only
    // when it was not called.
    if (records.empty() && !why.empty())
    {
        CrashHandlerTraceW(TraceLevel::kWarning, L"Filerescue ## recycle-bin index %ls skipped: %hs", path.c_str(),
                           why.c_str());
        return;
    }
    const std::wstring folder = FolderOf(path);
    for (const auto& [former, record] : records)
    {
        const std::wstring data = folder + record.binFileName;
        // The data files' names are known only from the records, so their attributes are asked for
        // here; AddBinData drops an entry whose file no longer exists.
        AddBinData(result, data, GetFileAttributesW(data.c_str()), former, record.size, record.time);
    }
}

// Gives the SID of the account the process runs under as text, or an empty text on any failure;
// FindRecycleBinFolders then leaves out the per-user bins.
std::wstring ProcessUserSid()
{
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken))
        return {};
    const UniqueHandle token(rawToken);
    DWORD size = 0;
    // This call is expected to fail: it has no buffer and only reports the size needed.
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size))
        return {};
    wchar_t* text = nullptr;
    // The SID lies inside buffer, which must live until the conversion is done. The converted text
    // is the system's allocation and is returned with LocalFree.
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
        return {};
    std::wstring sid = text;
    LocalFree(text);
    return sid;
}
} // namespace

std::optional<DollarIRecord> ParseDollarI(const std::string& bytes, std::string& why)
{
    // These 28 bytes cover the version, size and time as well as the version 2 length at 24, so
    // the fixed reads below need no further check.
    if (bytes.size() < kDollarIPathOffset2)
    {
        why = "shorter than its header";
        return std::nullopt;
    }
    DollarIRecord record;
    const uint64_t version = ReadAt<uint64_t>(bytes, 0);
    record.size = ReadAt<int64_t>(bytes, 8);
    record.time = ReadAt<uint64_t>(bytes, 16);
    if (version == 1)
    {
        if (bytes.size() < kDollarIVersion1Bytes)
        {
            why = "version 1 shorter than 544 bytes";
            return std::nullopt;
        }
        record.formerPath = WideAt(bytes, kDollarIPathOffset1, kPathChars);
    }
    else if (version == 2)
    {
        const uint32_t chars = ReadAt<uint32_t>(bytes, kDollarILengthOffset2);
        // The count is held against the characters that really follow: a file of 48 bytes has room
        // for (48 - 28) / 2 = 10, so 11 is refused. Dividing the file's length avoids the overflow
        // that doubling a huge count could cause.
        if (chars == 0 || chars > (bytes.size() - kDollarIPathOffset2) / 2)
        {
            why = "version 2 path length past the end";
            return std::nullopt;
        }
        // The count is an upper limit; a NUL before it ends the path, so a counted terminator does
        // not become part of the text.
        record.formerPath = WideAt(bytes, kDollarIPathOffset2, chars);
    }
    else
    {
        why = "unknown version " + std::to_string(version);
        return std::nullopt;
    }
    if (record.formerPath.empty() || record.size < 0)
    {
        why = "no former path or a negative size";
        return std::nullopt;
    }
    return record;
}

// Returns the records by former path. The reason is set when the header is unusable; single
// unusable records are passed over without one.
std::map<std::wstring, Info2Record> ParseInfo2(const std::string& bytes, std::string& why)
{
    std::map<std::wstring, Info2Record> records;
    why.clear();
    if (bytes.size() < kInfo2HeaderBytes)
    {
        why = "shorter than its header";
        return records;
    }
    // The size is read as a signed number, so a value with the top bit set turns negative and
    // fails the lower limit.
    const int recordSize = ReadAt<int16_t>(bytes, kInfo2RecordSizeOffset);
    if (recordSize < kInfo2SmallestRecord || recordSize > kInfo2LargestRecord)
    {
        why = "record size " + std::to_string(recordSize) + " outside 284..4096";
        return records;
    }
    const size_t step = static_cast<size_t>(recordSize);
    // A cut-off record at the end is ignored: with 1000 bytes and a record size of 800 the block
    // at 16 ends at 816 and is read, while the next would end at 1616.
    for (size_t block = kInfo2HeaderBytes; block + step <= bytes.size(); block += step)
    {
        Info2Record record;
        record.formerPath = AnsiAt(bytes, block + kInfo2PathOffset, kPathChars);
        const uint32_t index = ReadAt<uint32_t>(bytes, block + kInfo2IndexOffset);
        const uint8_t drive = ReadAt<uint8_t>(bytes, block + kInfo2DriveOffset);
        record.time = ReadAt<uint64_t>(bytes, block + kInfo2TimeOffset);
        record.size = ReadAt<int32_t>(bytes, block + kInfo2SizeOffset);
        // The drive number becomes a letter, 0 for a and 25 for z, so 26 and above would give no
        // letter. A path field that starts with a zero byte reads as empty.
        if (record.formerPath.empty() || drive >= 26)
            continue;
        // The file in the bin keeps the former name's extension: "Dc5.txt".
        record.binFileName = L"D" + std::wstring(1, static_cast<wchar_t>(L'a' + drive)) + std::to_wstring(index) +
                             ExtensionOf(record.formerPath);
        // When a former path occurs again, the later record replaces the earlier one.
        records.insert_or_assign(record.formerPath, record);
    }
    return records;
}

// Collects the user's SID and the roots of the fixed and removable drives; network and optical
// drives are not searched. If the drive list cannot be had, the SID is returned with no roots, and
// no bin is found.
BinPlaces BinPlaces::OfThisProcess()
{
    BinPlaces places;
    places.userSid = ProcessUserSid();
    wchar_t drives[512] = {};
    const DWORD length = GetLogicalDriveStringsW(static_cast<DWORD>(std::size(drives)), drives);
    if (length == 0 || length >= std::size(drives))
        return places;
    // The roots lie one after another, each ended by a NUL, with an empty one last: "C:\" has 3
    // characters, so the next root starts 4 further on.
    for (const wchar_t* drive = drives; *drive; drive += wcslen(drive) + 1)
    {
        const UINT type = GetDriveTypeW(drive);
        if (type == DRIVE_FIXED || type == DRIVE_REMOVABLE)
            places.driveRoots.emplace_back(drive);
    }
    return places;
}

std::vector<std::wstring> FindRecycleBinFolders(const BinPlaces& places)
{
    std::vector<std::wstring> folders;
    for (const std::wstring& root : places.driveRoots)
    {
        // Without a SID the user's own folder cannot be named, and the bin root itself is not
        // taken in its place, as it holds the other users' folders too.
        if (!places.userSid.empty())
            for (const wchar_t* bin : {L"$Recycle.Bin", L"RECYCLER"})
            {
                const std::wstring binRoot = JoinPath(root, bin);
                const std::wstring own = JoinPath(binRoot, places.userSid);
                // Both levels are tested because IsPlainFolder judges only the last part of a
                // path: a bin root that is a link would otherwise be followed on the way to the
                // user's folder.
                if (IsPlainFolder(binRoot) && IsPlainFolder(own))
                    folders.push_back(own);
            }
        const std::wstring shared = JoinPath(root, L"Recycled");
        if (IsPlainFolder(shared))
            folders.push_back(shared);
    }
    return folders;
}

RecycleBinMap ReadRecycleBins(const BinPlaces& places)
{
    // Gathering before reading keeps each index file to one entry, and the map's order makes the
    // files be read sorted by path.
    std::map<std::wstring, IndexFile> indexFiles;
    for (const std::wstring& folder : FindRecycleBinFolders(places))
        CollectRecycleIndexFiles(folder, indexFiles);
    RecycleBinMap result;
    for (const auto& [path, index] : indexFiles)
    {
        if (index.isInfo2)
            ReadInfo2File(result, path, index);
        else
            ReadDollarIFile(result, path, index);
    }
    return result;
}

// Compares the whole name without regard to case, so "RECYCLER" matches and "recycler2" does not.
// The -1 tells the call that bin ends at its NUL.
bool IsRecycleBinFolderName(const std::wstring& name)
{
    for (const wchar_t* bin : {L"recycled", L"recycler", L"$recycle.bin"})
        if (CompareStringOrdinal(name.c_str(), static_cast<int>(name.size()), bin, -1, TRUE) == CSTR_EQUAL)
            return true;
    return false;
}

std::wstring GetRecycleBinDisplayName()
{
    // The name is loaded on the first call and kept for the life of the process; a failure is kept
    // as well, as an empty text, and is not tried again.
    static const std::wstring name = [] {
        wchar_t system[MAX_PATH] = {};
        const UINT length = GetSystemDirectoryW(system, MAX_PATH);
        if (length == 0 || length >= MAX_PATH)
            return std::wstring();
        // The full system path keeps the search order for libraries out of it, and loading as data
        // maps the resources without running code of the library. The handle may close on return,
        // since the text is copied out.
        const UniqueLibrary shell(LoadLibraryExW((std::wstring(system) + L"\\shell32.dll").c_str(), nullptr,
                                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
        wchar_t text[kDisplayNameChars] = {};
        if (!shell || LoadStringW(shell.Get(), kRecycleBinNameString, text, kDisplayNameChars) <= 0)
            return std::wstring();
        return std::wstring(text);
    }();
    return name;
}
} // namespace filerescue
