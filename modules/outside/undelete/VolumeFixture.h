#pragma once
// The volumes the recovery engine's stand-in serves, read from a fixture text
// a test writes beside the DLL. A line an entry, fields split by " | ":
//
//   volume   | C:\ | NTFS | 4096              name, file system, cluster size
//   fault    | open                          the last volume: open fails
//   fault    | nullobject | nullroot | scanfalse
//   fault    | readfail | 3                  ReadClusters fails at its 3rd chunk
//   fault    | hold                          after its reports Scan asks to cancel until its host does
//   progress | 0 | 5000                      values Scan reports (default 0, 10000)
//   folder   | Users\Ann
//   file     | Users\Ann\a.txt | 1 | 0 | 132000000000000000 | :12:hello;Zone.Identifier:5:z
//            path, state, attributes, FILETIME, streams "name:size:text" (no name: the
//            main stream; no text: counting bytes), ";" between them
//   generate | 200000 | 100                  files in folders of 100 (names file0000000.jpg ...)
#include <cstdint>
#include <string>
#include <vector>

namespace undeletestandin
{
struct FixtureStream
{
    std::wstring name;
    uint64_t size = 0;
    std::string text;

    // The stream's byte at offset.
    [[nodiscard]] unsigned char ByteAt(uint64_t offset) const;
};

struct FixtureEntry
{
    std::wstring path;
    bool folder = false;
    uint32_t state = 1;
    uint32_t attributes = 0;
    uint64_t time = 0;
    std::vector<FixtureStream> streams;
};

struct FixtureVolume
{
    std::wstring name;
    std::wstring fileSystem;
    uint32_t clusterSize = 4096;
    std::vector<std::wstring> faults;
    int readFailChunk = 0;
    std::vector<int> progress{0, 10000};
    std::vector<FixtureEntry> entries;

    [[nodiscard]] bool HasFault(const wchar_t* fault) const;
};

[[nodiscard]] std::vector<FixtureVolume> ParseVolumeFixture(const std::wstring& text);
} // namespace undeletestandin
