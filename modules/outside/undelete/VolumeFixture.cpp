/*
 * Turns a fixture text into volumes with their entries, streams, faults and progress values, and
 * computes the content of those streams on demand. The parser goes line by line: a volume line
 * opens a new volume, and the lines after it add to that one until the next. Stream content is
 * never stored in full; it is worked out from the offset, so large files cost no memory and read
 * the same in pieces of whatever size.
 */
#include "modules/outside/undelete/VolumeFixture.h"

#include <algorithm>
#include <cwchar>
#include <sstream>

namespace undeletestandin
{
namespace
{
// The carriage return is stripped too, so files with Windows line ends parse the same.
std::wstring Trim(const std::wstring& text)
{
    const size_t first = text.find_first_not_of(L" \t\r");
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L" \t\r") - first + 1);
}

// Empty parts are kept, so positions stay fixed: "a;;b" split at ";" gives "a", "" and "b". The
// result has at least one part, which lets the parser read fields[0] unchecked.
std::vector<std::wstring> Split(const std::wstring& text, const std::wstring& separator)
{
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (true)
    {
        const size_t end = text.find(separator, start);
        parts.push_back(Trim(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start)));
        if (end == std::wstring::npos)
            return parts;
        start = end + separator.size();
    }
}

// Base 0 takes the base from the prefix: "32" and "0x20" are both 32, but "010" is octal 8.
uint64_t Number(const std::wstring& text)
{
    return text.empty() ? 0 : std::wcstoull(text.c_str(), nullptr, 0);
}

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// Reads name:size:text, with the text optional. ":5000" is a nameless stream of 5000 bytes; in
// "note:12:a:b" only the first two colons separate, so the text is "a:b".
FixtureStream ParseStream(const std::wstring& spec)
{
    FixtureStream stream;
    const size_t first = spec.find(L':');
    const size_t second = first == std::wstring::npos ? std::wstring::npos : spec.find(L':', first + 1);
    stream.name = spec.substr(0, first);
    stream.size =
        Number(spec.substr(first + 1, second == std::wstring::npos ? std::wstring::npos : second - first - 1));
    if (second != std::wstring::npos)
        stream.text = Narrow(spec.substr(second + 1));
    return stream;
}

void Generate(FixtureVolume& volume, uint64_t count, uint64_t perFolder)
{
    static const wchar_t* const extensions[] = {L"jpg", L"mp3", L"txt", L"avi", L"docx"};
    // A missing or zero folder size would otherwise divide by zero below.
    perFolder = std::max<uint64_t>(perFolder, 1);
    volume.entries.reserve(volume.entries.size() + count + count / perFolder + 1);
    // With five files to a folder, number 12 becomes dir00002\file0000012.txt with a size of 1012
    // bytes. Everything follows from the number, so each run gives the same entries.
    for (uint64_t i = 0; i < count; ++i)
    {
        wchar_t folder[32];
        wchar_t name[48];
        swprintf(folder, std::size(folder), L"dir%05llu", static_cast<unsigned long long>(i / perFolder));
        swprintf(name, std::size(name), L"%ls\\file%07llu.%ls", folder, static_cast<unsigned long long>(i),
                 extensions[i % std::size(extensions)]);
        FixtureEntry entry;
        entry.path = name;
        entry.time = 132000000000000000ull + i;
        entry.streams.push_back({L"", 1000 + i % 5000, {}});
        volume.entries.push_back(std::move(entry));
    }
}
} // namespace

unsigned char FixtureStream::ByteAt(uint64_t offset) const
{
    // Without a text the byte comes from the offset alone: offset 0 gives 3, offset 1 gives 10. A
    // text is repeated up to the stream's size, so "abc" has "b" at offset 4.
    if (text.empty())
        return static_cast<unsigned char>((offset * 7 + 3) % 251);
    return static_cast<unsigned char>(text[offset % text.size()]);
}

bool FixtureVolume::HasFault(const wchar_t* fault) const
{
    return std::find(faults.begin(), faults.end(), fault) != faults.end();
}

std::vector<FixtureVolume> ParseVolumeFixture(const std::wstring& text)
{
    std::vector<FixtureVolume> volumes;
    std::wistringstream lines(text);
    std::wstring line;
    while (std::getline(lines, line))
    {
        line = Trim(line);
        if (line.empty() || line[0] == L'#')
            continue;
        const std::vector<std::wstring> fields = Split(line, L" | ");
        const std::wstring& kind = fields[0];
        // Fields missing at the end of a line read as empty, which Number turns into 0, so short
        // lines are allowed.
        auto field = [&fields](size_t i) { return i < fields.size() ? fields[i] : std::wstring(); };
        if (kind == L"volume")
        {
            FixtureVolume volume;
            volume.name = field(1);
            volume.fileSystem = field(2);
            // A missing or zero cluster size keeps the volume's default.
            if (const uint64_t cluster = Number(field(3)))
                volume.clusterSize = static_cast<uint32_t>(cluster);
            volumes.push_back(std::move(volume));
            continue;
        }
        // Lines ahead of the first volume line have nothing to belong to and are skipped.
        if (volumes.empty())
            continue;
        FixtureVolume& volume = volumes.back();
        if (kind == L"fault")
        {
            volume.faults.push_back(field(1));
            if (field(1) == L"readfail")
                volume.readFailChunk = static_cast<int>(Number(field(2)));
        }
        else if (kind == L"progress")
        {
            // Replaces the values there were, so the last progress line counts.
            volume.progress.clear();
            for (size_t i = 1; i < fields.size(); ++i)
                volume.progress.push_back(static_cast<int>(Number(fields[i])));
        }
        else if (kind == L"folder")
        {
            FixtureEntry entry;
            entry.path = field(1);
            entry.folder = true;
            volume.entries.push_back(std::move(entry));
        }
        else if (kind == L"file")
        {
            FixtureEntry entry;
            entry.path = field(1);
            entry.state = static_cast<uint32_t>(Number(field(2)));
            entry.attributes = static_cast<uint32_t>(Number(field(3)));
            entry.time = Number(field(4));
            // Split returns one empty part even for empty text, so without this check a file with
            // no stream field would get a stream.
            if (!field(5).empty())
                for (const std::wstring& spec : Split(field(5), L";"))
                    entry.streams.push_back(ParseStream(spec));
            volume.entries.push_back(std::move(entry));
        }
        else if (kind == L"generate")
            Generate(volume, Number(field(1)), Number(field(2)));
    }
    return volumes;
}
} // namespace undeletestandin
