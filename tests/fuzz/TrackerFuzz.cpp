/*
 * Runs the tracker's two history stores through generated input and checks that they load, save
 * and read back. Load is the path for one input and Growth the check over large generated stores;
 * both write the text into a new numbered folder and open an EventHistory on it. Problems come
 * back as text, and an empty string means success. The folders share one parent per process, which
 * Stop removes, so Stop belongs after the last load.
 */
#include "tests/fuzz/TrackerFuzz.h"

#include "tests/fuzz/Growth.h"
#include "tests/tracker/HistoryText.h"
#include "tracker/classic/EventHistory.h"

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fuzz::tracker
{
using ::tracker::EventHistory;

namespace
{
// Must spell the same text as kKeyText: this one goes into the input bytes, the wide one is
// counted in Load.
constexpr char kKey[] = "130471d79901d8599d369b83dfea945c";
constexpr wchar_t kKeyText[] = L"130471d79901d8599d369b83dfea945c";
constexpr size_t kSmallEntries = 1000;

std::filesystem::path RunFolder()
{
    // The process id keeps runs that go on at the same time out of each other's folders.
    return std::filesystem::temp_directory_path() / (L"altivo-fuzz-tracker-" + std::to_wstring(GetCurrentProcessId()));
}

// A folder of its own for each load: the system's INI reader keeps a file's text by its path.
std::filesystem::path FreshFolder()
{
    static uint64_t s_folders = 0;
    const std::filesystem::path folder = RunFolder() / std::to_wstring(++s_folders);
    std::filesystem::create_directories(folder);
    return folder;
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    // The temporary stream closes at the end of the statement, so the bytes are on disk before a
    // reader opens the file. Binary mode keeps line ends as given.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string LegacyOf(size_t entries)
{
    // Two entries give COUNT=2, then FP0 with C0=1 and FP1 with C1=2.
    std::string ini = "[HISTORY]\r\nCOUNT=" + std::to_string(entries) + "\r\n";
    for (size_t i = 0; i < entries; ++i)
        ini += "FP" + std::to_string(i) + "=" + TrackerTest::HistoryKey(i) + "\r\nC" + std::to_string(i) + "=" +
               std::to_string(i + 1) + "\r\n";
    return ini;
}

// Loads the text as the named store, in a folder of its own.
ReadInput LoadAs(const wchar_t* name)
{
    return [name](const std::string& text) {
        const std::filesystem::path folder = FreshFolder();
        WriteBytes(folder / name, text);
        {
            // The inner scope destroys the history before its folder is removed.
            EventHistory history(folder.wstring() + L"\\");
            history.Load();
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        return std::string();
    };
}
} // namespace

std::vector<std::string> Samples()
{
    // The last sample claims 2147483647 entries, the largest signed 32-bit number, but holds one.
    return {TrackerTest::HistoryXml(3), LegacyOf(3),
            "[HISTORY]\r\nCOUNT=2147483647\r\nFP0=" + std::string(kKey) + "\r\nC0=1\r\n"};
}

std::vector<std::string> Tokens()
{
    return {"<",
            ">",
            "</",
            "\n",
            "\r\n",
            "[HISTORY]",
            "COUNT=",
            "COUNT=2147483647",
            "FP",
            "C",
            "=",
            "-1",
            "0",
            "99999999999999999999",
            "<SimpleXMLElement>",
            kKey,
            "&#65;",
            ";",
            "\xFF\xFE"};
}

std::string Growth(bool timed)
{
    const auto check = timed ? TimeGrowth : CheckGrowth;
    std::string problem = check(
        "statbeacon.xml", [](size_t scale) { return TrackerTest::HistoryXml(kSmallEntries * scale); },
        LoadAs(L"statbeacon.xml"));
    // The legacy store is tried only when the first check reported nothing.
    if (problem.empty())
        problem = check(
            "statbeacon.dat", [](size_t scale) { return LegacyOf(kSmallEntries * scale); }, LoadAs(L"statbeacon.dat"));
    return problem;
}

std::string Load(const std::string& input, Random&)
{
    const std::filesystem::path folder = FreshFolder();
    // The closing bracket is not required, so a header that lost it in mutation still reaches the
    // legacy reader.
    const bool legacy = input.find("[HISTORY") != std::string::npos;
    WriteBytes(folder / (legacy ? L"statbeacon.dat" : L"statbeacon.xml"), input);
    std::string problem;
    {
        EventHistory history(folder.wstring() + L"\\");
        history.Load();
        // Read before Count adds one: from 0, the reread store must answer 1.
        const long long before = history.CountOf(kKeyText);
        (void)history.Count(kKeyText);
        history.Save();
        EventHistory reread(folder.wstring() + L"\\");
        reread.Load();
        // A file that could not be read was set aside; the count saved reads back either way.
        if (reread.CountOf(kKeyText) != before + 1)
            problem = "a count saved does not read back";
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return problem;
}

void Stop()
{
    // The error code overload keeps a failed removal from throwing.
    std::error_code ignored;
    std::filesystem::remove_all(RunFolder(), ignored);
}
} // namespace fuzz::tracker
