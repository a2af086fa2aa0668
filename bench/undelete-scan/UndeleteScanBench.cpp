// Two timings of the undelete search, each against the least the same job needs:
//   - the recycle-bin pass over 20,000 "$I"/"$R" pairs against a raw listing
//     of the bin (FindFirstFileExW) with a ReadFile of every "$I";
//   - the found-file tree and sorted found list of a 200,000-file volume of the
//     engine's stand-in against the same records copied into a flat vector and
//     sorted alike.
#include "bench/common/Comparison.h"
#include "modules/filerescue/engine/UndeleteSearch.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace filerescue;

namespace
{
constexpr int kPairs = 20000;
constexpr int kVolumeFiles = 200000;
constexpr int kRounds = 5;
constexpr double kBinGoal = 1.3;
constexpr double kTreeGoal = 2.0;
constexpr wchar_t kSid[] = L"S-1-5-21-0-0-0-1000";

// Replaces a file that is already there. A file that cannot be created is skipped silently.
void WriteBytes(const std::wstring& path, const void* bytes, DWORD size)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, bytes, size, &written, nullptr);
    CloseHandle(file);
}

// Builds the content of one index file: a 28-byte head (version at 0, size at 8, deletion time at
// 16, character count at 24), then the former path in UTF-16. The count includes the terminator,
// which the zero-filled string already supplies. The path
// C:\\Users\\Ann\\Documents\\file000000.txt has 37 characters, so the count is 38 and the file 28
// + 2 * 38 = 104 bytes long.
std::string DollarI(const std::wstring& former)
{
    std::string bytes(28 + 2 * (former.size() + 1), '\0');
    const uint64_t version = 2;
    // Matches the four bytes of "data" that MakeBin writes into each "$R" file.
    const int64_t size = 4;
    const uint64_t time = 133000000000000000ull;
    const uint32_t chars = static_cast<uint32_t>(former.size() + 1);
    std::memcpy(bytes.data(), &version, 8);
    std::memcpy(bytes.data() + 8, &size, 8);
    std::memcpy(bytes.data() + 16, &time, 8);
    std::memcpy(bytes.data() + 24, &chars, 4);
    std::memcpy(bytes.data() + 28, former.c_str(), 2 * former.size());
    return bytes;
}

// Pads the number to six digits, so names run from 000000.txt to 019999.txt and have equal length;
// ten characters and the terminator fit the buffer.
std::wstring PairName(int i)
{
    wchar_t name[16];
    swprintf(name, std::size(name), L"%06d.txt", i);
    return name;
}

// The two files of a pair differ only in the letter after the dollar sign: $IA000007.txt holds the
// former path of $RA000007.txt.
void MakeBin(const std::wstring& bin)
{
    for (int i = 0; i < kPairs; ++i)
    {
        const std::string index = DollarI(L"C:\\Users\\Ann\\Documents\\file" + PairName(i));
        WriteBytes(bin + L"$IA" + PairName(i), index.data(), static_cast<DWORD>(index.size()));
        WriteBytes(bin + L"$RA" + PairName(i), "data", 4);
    }
}

// RemoveDirectoryW takes only empty folders, so the files go first and then the folders from the
// innermost outwards.
void RemoveBin(const std::wstring& drive, const std::wstring& bin)
{
    for (int i = 0; i < kPairs; ++i)
    {
        DeleteFileW((bin + L"$IA" + PairName(i)).c_str());
        DeleteFileW((bin + L"$RA" + PairName(i)).c_str());
    }
    RemoveDirectoryW(bin.c_str());
    RemoveDirectoryW((drive + L"$Recycle.Bin").c_str());
    RemoveDirectoryW(drive.c_str());
}

// Returns how many index files were opened and held more than the 28-byte head, that is, at least
// some of a path. wmain compares this count with the entries the search lists.
size_t RawBinWalk(const std::wstring& bin)
{
    size_t read = 0;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW((bin + L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    char buffer[1024];
    do
    {
        // The listing also yields the "$R" files and the dot entries. The continue still runs the
        // loop condition, so it moves on to the next name.
        if (std::wcsncmp(data.cFileName, L"$I", 2) != 0)
            continue;
        HANDLE file = CreateFileW((bin + data.cFileName).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  0, nullptr);
        DWORD got = 0;
        if (file != INVALID_HANDLE_VALUE && ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 28)
            ++read;
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return read;
}

struct FlatRecord
{
    std::wstring name;
    uint64_t size = 0;
    uint64_t time = 0;
};

// Walks the tree depth first and copies the files into one list; folders are entered but get no
// record of their own.
void Flatten(const UndeleteFileRecord* folder, std::vector<FlatRecord>& records)
{
    for (uint32_t i = 0; i < folder->entryCount; ++i)
    {
        const UndeleteFolderEntry& entry = folder->entries[i];
        if (entry.record->isFolder)
        {
            Flatten(entry.record, records);
            continue;
        }
        const UndeleteFileRecord& file = *entry.record;
        // This filter decides the flat count, which must equal the search's found count at the
        // end, so the two have to accept the same files. The stream pointer is tested before its
        // size is read.
        if ((file.state == 1 || file.state == 2) && file.firstStream && file.firstStream->size > 0)
            records.push_back({entry.name->name, file.firstStream->size,
                               (static_cast<uint64_t>(file.time.dwHighDateTime) << 32) | file.time.dwLowDateTime});
    }
}

// Does the least the tree job needs on the first volume only, which suffices because the fixture
// describes just one. Listing, opening, scanning, sorting and releasing all happen inside, so all
// of it is timed.
size_t RawFlatSort(const UndeleteEngineTable* table)
{
    uint16_t count = 0;
    uint32_t unused = 0;
    UndeleteVolumeRecord* volumes = table->GetVolumes(&count, &unused);
    std::vector<FlatRecord> records;
    void* instance = table->CreateInstance();
    if (count > 0 && table->OpenVolume(instance, volumes[0].volumeName))
    {
        void* volume = table->GetVolumeObject(instance);
        UndeleteFileRecord* root = nullptr;
        if (volume && table->Scan(volume, kUndeleteScanModeOther, &root, nullptr, nullptr, 0) && root)
            Flatten(root, records);
        // Compares names by ordinal value without regard to case; the stable sort leaves equal
        // names in the order of the walk.
        std::stable_sort(records.begin(), records.end(), [](const FlatRecord& a, const FlatRecord& b) {
            return CompareStringOrdinal(a.name.c_str(), static_cast<int>(a.name.size()), b.name.c_str(),
                                        static_cast<int>(b.name.size()), TRUE) == CSTR_LESS_THAN;
        });
        // Released in the reverse order of acquiring: the volume object, the open volume, the
        // instance and last the volume list.
        if (volume)
            table->ReleaseVolumeObject(volume);
        table->CloseVolume(instance);
    }
    table->ReleaseInstance(instance);
    table->FreeVolumes(volumes);
    return records.size();
}
} // namespace

int wmain()
{
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring folder = program;
    folder.resize(folder.find_last_of(L'\\') + 1);
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // A folder in the temporary path stands in for a drive root, and the process id keeps runs
    // apart. The trailing backslash lets the bin's path be appended directly.
    const std::wstring drive =
        std::wstring(temp) + L"undelete-scan-bench-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    const std::wstring bin = drive + L"$Recycle.Bin\\" + kSid + L"\\";
    // CreateDirectoryW makes one level at a time, so the parents come first.
    CreateDirectoryW(drive.c_str(), nullptr);
    CreateDirectoryW((drive + L"$Recycle.Bin").c_str(), nullptr);
    CreateDirectoryW(bin.c_str(), nullptr);
    MakeBin(bin);

    bench::Comparison bins{"undelete-scan (bins)", {}, {}, kBinGoal, bench::Pick::kBest};
    size_t rawRead = 0;
    size_t entries = 0;
    const BinPlaces places{{drive}, kSid};
    for (int round = 0; round < kRounds; ++round)
    {
        // Both sides read the same files, and the raw walk goes first in each round.
        bins.raw.push_back(bench::Timed([&] { rawRead = RawBinWalk(bin); }));
        bins.ours.push_back(bench::Timed([&] { entries = ReadRecycleBins(places).size(); }));
    }
    RemoveBin(drive, bin);
    std::printf("undelete-scan: the bin pass listed %zu entries, the raw walk read %zu index files\n", entries,
                rawRead);
    bench::Report(bins);

    const std::wstring fixture = folder + L"testdata\\common\\undelete-bench.txt";
    const std::string text = "volume | C:\\ | NTFS | 4096\ngenerate | " + std::to_string(kVolumeFiles) + " | 100\n";
    WriteBytes(fixture, text.data(), static_cast<DWORD>(text.size()));
    SetEnvironmentVariableW(L"ALTIVO_UNDELETE_FIXTURE", L"bench");
    UndeleteEngineBinding engine(EnginePathBeside(folder + L"testdata\\Filerescue\\Filerescue.dll"));
    if (!engine.Table())
    {
        std::printf("undelete-scan: the engine stand-in cannot be loaded\n");
        return 1;
    }
    bench::Comparison tree{"undelete-scan (tree)", {}, {}, kTreeGoal, bench::Pick::kBest};
    size_t found = 0;
    size_t flat = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        tree.raw.push_back(bench::Timed([&] { flat = RawFlatSort(engine.Table()); }));
        // Search and tree are made anew each round, so no round profits from the one before;
        // building, sorting and tearing down the tree all fall within the timed call.
        tree.ours.push_back(bench::Timed([&] {
            UndeleteSearch search(engine.Table(), {});
            search.ResetProgress(ProgressMode::Checking);
            FoundTree result;
            search.ScanVolumes(result);
            result.SortFound();
            found = result.found.size();
        }));
    }
    DeleteFileW(fixture.c_str());
    DeleteFileW((folder + L"testdata\\common\\undelete-bench.log").c_str());
    std::printf("undelete-scan: the tree listed %zu files, the flat vector %zu\n", found, flat);
    bench::Report(tree);
    // Success depends on the counts alone, not on the time goals: both bin passes must agree, and
    // both tree passes must find all 200,000 files.
    return entries == rawRead && found == flat && found == kVolumeFiles ? 0 : 1;
}
