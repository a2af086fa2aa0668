// The shipped tray with its vidararid host, the cockpit and every module they
// load, started from a copy of the product installation whose user content
// folder lies in a tree planted with links (data-links.txt): a link at the data
// folder, at the user content folder, at each module folder, at every file and
// folder below them, or a hard link at every file. Nothing is written through
// any of them (the decoys behind stay byte for byte), the tray starts and
// stops in order all the same, and each refusal is traced once.
#include "platform/FinalPath.h"
#include "platform/Handles.h"
#include "tests/support/InstallFixture.h"
#include "tests/support/LineMatch.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/StartProcess.h"
#include "tests/support/TextBytes.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::wstring Trees()
{
    return TestSupport::ProgramFolder() + L"tray-links\\";
}

std::wstring Decoys()
{
    return Trees() + L"decoy\\";
}

// The user content folder of a tree, with its backslash.
std::wstring ContentOf(const std::wstring& tree)
{
    return Trees() + tree + L"\\pd\\Corvanti\\Altivo\\";
}

// What the system finally names at path (a link resolved), empty when nothing is there.
std::wstring FinalPathAt(const std::wstring& path)
{
    const UniqueFileHandle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return handle ? FinalPathOf(handle.Get()) : std::wstring();
}

bool LeadsIntoDecoys(const std::wstring& path)
{
    const std::wstring decoys = FinalPathAt(Decoys());
    const std::wstring final = FinalPathAt(path);
    return !decoys.empty() && final.size() > decoys.size() &&
           CompareStringOrdinal(final.c_str(), static_cast<int>(decoys.size()), decoys.c_str(),
                                static_cast<int>(decoys.size()), TRUE) == CSTR_EQUAL;
}

DWORD LinksOf(const std::wstring& path)
{
    const UniqueFileHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    return file && GetFileInformationByHandle(file.Get(), &info) ? info.nNumberOfLinks : 0;
}

// The texts of one process's lines in the trace log (without time, ids and level).
std::vector<std::string> TraceLinesOf(const std::wstring& content, DWORD processId)
{
    std::vector<std::string> lines;
    std::istringstream in(TestSupport::ReadWholeFile(content + L"ExceptionHandlerDll\\trace.log"));
    const std::string id = " " + std::to_string(processId) + ":";
    for (std::string line; std::getline(in, line);)
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t at = line.find(id);
        const size_t level = line.find(" L", at == std::string::npos ? line.size() : at);
        if (at != std::string::npos && at < 32 && level != std::string::npos && level + 5 <= line.size())
            lines.push_back(line.substr(level + 5));
    }
    return lines;
}

size_t CountStarting(const std::vector<std::string>& lines, const std::string& start)
{
    size_t count = 0;
    for (const std::string& line : lines)
        count += line.rfind(start, 0) == 0 ? 1 : 0;
    return count;
}

// A copy of what ships, its user content folder in one tree or another.
class LinkedInstallation
{
  public:
    LinkedInstallation()
    {
        for (const std::wstring& name : TestSupport::EntriesOf(TestSupport::kProductInstallation))
            m_files.CopyFromProductInstallation(name);
        m_shippedConfig = m_files.ReadText(L"install.cfg");
        // The news job asks a time server and the news service at its start: both closed ports here.
        SetEnvironmentVariableW(L"ALTIVO_TIME_SERVERS", L"127.0.0.1:9");
    }

    void UseContentFolder(const std::wstring& content)
    {
        std::wistringstream in(m_shippedConfig);
        std::wstring config;
        for (std::wstring line; std::getline(in, line);)
        {
            if (line.rfind(L"UserContentPath=", 0) == 0)
                line = L"UserContentPath=" + content + L"\r";
            config += line + L"\n";
        }
        m_files.WriteText(L"install.cfg", config + L"[web]\r\nnewsfeedURL=https://127.0.0.1:9/news\r\n");
    }

    // Starts the tray; true once its frame is made and its host has started.
    bool Start()
    {
        const std::wstring exe = m_files.PathOf(L"Vidararid.exe");
        std::wstring commandLine = L"\"" + exe + L"\"";
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        if (!TestSupport::StartProcess(exe.c_str(), commandLine.data(), false, CREATE_NO_WINDOW,
                                       m_files.Root().wstring().c_str(), &startup, &process))
            return false;
        CloseHandle(process.hThread);
        m_process.Reset(process.hProcess);
        m_processId = process.dwProcessId;
        // Without a trace log to tell it (refused in some trees), the start is done when the
        // frame is there, the host has made its event and the frame's thread waits for input.
        return TestSupport::WaitFor([&] {
                   const UniqueHandle hostEvent(OpenEventW(SYNCHRONIZE, FALSE, L"VIDARARID_LASTNOTIFICATIONEVENT"));
                   return Frame() != nullptr && hostEvent;
               }) &&
               WaitForInputIdle(m_process.Get(), TestSupport::kHangGuardMs) == 0;
    }

    // Closes the tray as the user's close does; true when it ended by itself with exit code 0.
    bool Stop()
    {
        if (!PostMessageW(Frame(), WM_CLOSE, 0, 0) ||
            WaitForSingleObject(m_process.Get(), TestSupport::kHangGuardMs) != WAIT_OBJECT_0)
        {
            TerminateProcess(m_process.Get(), 1);
            WaitForSingleObject(m_process.Get(), TestSupport::kHangGuardMs);
            return false;
        }
        DWORD exitCode = 1;
        return GetExitCodeProcess(m_process.Get(), &exitCode) && exitCode == 0;
    }

    [[nodiscard]] DWORD ProcessId() const { return m_processId; }

    ~LinkedInstallation()
    {
        if (m_process && WaitForSingleObject(m_process.Get(), 0) == WAIT_TIMEOUT)
        {
            TerminateProcess(m_process.Get(), 1);
            WaitForSingleObject(m_process.Get(), TestSupport::kHangGuardMs);
        }
    }
    LinkedInstallation(const LinkedInstallation&) = delete;
    LinkedInstallation& operator=(const LinkedInstallation&) = delete;

  private:
    HWND Frame() const
    {
        for (HWND window = FindWindowExW(nullptr, nullptr, L"VidararidMainFrame", nullptr); window != nullptr;
             window = FindWindowExW(nullptr, window, L"VidararidMainFrame", nullptr))
        {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == m_processId)
                return window;
        }
        return nullptr;
    }

    InstallFixture m_files;
    std::wstring m_shippedConfig;
    UniqueHandle m_process;
    DWORD m_processId = 0;
};

// A place the tray writes, relative to the user content folder.
struct Place
{
    const wchar_t* path;
    bool written; // by every start and ordered stop; else only on a later event (a report, the news), planted all the
                  // same
};

// The files the tray, its host and the modules they load write below the user content folder.
const std::vector<Place> kFiles = {
    {L"Altivo.ini", true},
    {L"statbeacon.xml", false}, // once a usage event is kept
    {L"Heatwatch\\Heatwatch.log", true},
    {L"RegCleanerDll\\RegCleanerDll.cfg", true},
    {L"RuVizuva\\reports.log", false}, // once a check or a task reports
    {L"VidaZuzevUdiruvCheckModule\\settings.xml", true},
    {L"newsfeed\\data.xml", false}, // once the news job has asked the news service
    {L"driverupdate\\driverupdate.log", true},
};

enum class Planted
{
    Links,     // planted by the fixture from the Linux side
    HardLinks, // made here, each to its decoy
};

struct Row
{
    const char* name;
    const wchar_t* tree;
    Planted planted;
    std::vector<Place> places; // below the user content folder ("" the folder itself, ".." the data folder)
    bool traced;               // the trace log itself lies in a plain folder
};
} // namespace

TEST(TrayDataLinks, NothingTheTrayWritesGoesThroughALinkOrAHardLinkAndTheTrayGoesOn)
{
    ASSERT_EQ(TestSupport::ReadWholeFile(Decoys() + L"Corvanti\\Altivo\\Altivo.ini"), "[decoy] Altivo.ini\n")
        << "the trees are planted";
    // What the decoys hold before each start: a row that writes through is named alone.
    std::map<std::wstring, std::string> decoys = TestSupport::TreeBytes(Decoys());

    std::vector<Place> moduleFolders;
    for (const wchar_t* folder : {L"Heatwatch", L"RegCleanerDll", L"VorEvurezDll", L"RuVizuva",
                                  L"VidaZuzevUdiruvCheckModule", L"driverupdate", L"softwareproducts", L"reports"})
        moduleFolders.push_back({folder, true});
    moduleFolders.push_back({L"newsfeed", false});
    // A refusal at the registry cleaner's backups ends its start before its log, and one at its log before its
    // cfg: each has a start of its own.
    const std::vector<Place> foldersBelow = {{L"RegCleanerDll\\Log", true}, {L"VorEvurezDll\\Log", true}};
    const Place traceLog{L"ExceptionHandlerDll\\trace.log", true};

    const std::vector<Row> rows = {
        {"a link at the data folder", L"at-data", Planted::Links, {{L"..", true}}, false},
        {"a link at the user content folder", L"at-content", Planted::Links, {{L"", true}}, false},
        {"a link at each module folder", L"at-module", Planted::Links, moduleFolders, true},
        {"a link at the trace log's folder",
         L"at-trace-folder",
         Planted::Links,
         {{L"ExceptionHandlerDll", true}},
         false},
        {"a link at each folder below a module folder", L"at-below", Planted::Links, foldersBelow, true},
        {"a link at the registry cleaner's backups",
         L"at-backups",
         Planted::Links,
         {{L"RegCleanerDll\\Backups", true}},
         true},
        {"a link at every file", L"at-file", Planted::Links, kFiles, true},
        {"a link at the trace log", L"at-trace-file", Planted::Links, {traceLog}, false},
        {"a hard link at every file", L"hard", Planted::HardLinks, kFiles, true},
        {"a hard link at the trace log", L"hard-trace", Planted::HardLinks, {traceLog}, false},
    };

    LinkedInstallation installation;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::wstring content = ContentOf(row.tree);
        const auto at = [&](const Place& place) {
            const std::wstring relative = place.path;
            if (relative == L"..")
                return content.substr(0, content.size() - std::wstring(L"Altivo\\").size() - 1);
            return relative.empty() ? content.substr(0, content.size() - 1) : content + relative;
        };
        for (const Place& place : row.places)
        {
            const std::wstring path = at(place);
            if (row.planted == Planted::HardLinks)
            {
                const std::wstring decoy = Decoys() + L"Corvanti\\Altivo\\" + place.path;
                DeleteFileW(path.c_str());
                ASSERT_TRUE(CreateHardLinkW(path.c_str(), decoy.c_str(), nullptr))
                    << "hard links are made by a Windows process (" << GetLastError() << ")";
                ASSERT_EQ(LinksOf(path), 2u) << Utf8(path);
            }
            else if (!LeadsIntoDecoys(path))
            {
                // A replace took the link's name for a file of its own in an earlier
                // run since the fixture planted it (ctest --repeat plants once): only
                // a file of its own may stand there, and the next plant brings the link back.
                ASSERT_EQ(LinksOf(path), 1u) << Utf8(path) << " is planted by the fixture";
                std::cout << row.name << ": " << Utf8(place.path) << " was replaced in an earlier run\n";
            }
        }

        installation.UseContentFolder(content);
        ASSERT_TRUE(installation.Start());
        const DWORD tray = installation.ProcessId();
        if (row.traced)
        {
            ASSERT_TRUE(TestSupport::WaitFor([&] {
                return Has(TraceLinesOf(content, tray), "Tray ### On Create MainFrame done");
            })) << "the frame's start ends before its close";
        }
        EXPECT_TRUE(installation.Stop()) << "an ordered stop";
        const std::map<std::wstring, std::string> after = TestSupport::TreeBytes(Decoys());
        EXPECT_EQ(after, decoys) << "nothing is written through";
        decoys = after;

        if (!row.traced)
            continue;
        const std::vector<std::string> lines = TraceLinesOf(content, tray);
        EXPECT_TRUE(
            InOrder(lines, {"Tray ### On Create MainFrame", "Tray ### establish pipe Server DONE",
                            "Tray ### etablish VidaZuzevUdiruv monitoring done", "Tray ### On Create MainFrame done",
                            "TRAY ### Closing...", "VIDARARID all tasks stopped", "TRAY ### Closed"}));
        EXPECT_GT(CountStarting(lines, "VIDARARID start "), 1u) << "the host starts its tasks";
        // Each refusal once; a place written by every start was refused, or
        // replaced by a file of its own that took the link's name.
        for (const std::string& line : lines)
        {
            if (line.rfind("ERROR: ", 0) == 0 && line.find(" is a link or no folder of its own") != std::string::npos)
            {
                EXPECT_EQ(CountStarting(lines, line), 1u) << line;
            }
        }
        for (const Place& place : row.places)
        {
            const std::wstring path = at(place);
            const size_t refused = CountStarting(lines, "ERROR: " + Utf8(path) + " is a link");
            const bool ownFile = !LeadsIntoDecoys(path) && LinksOf(path) == 1;
            std::cout << row.name << ": " << Utf8(place.path)
                      << (refused   ? " refused"
                          : ownFile ? " replaced by a file of its own"
                                    : " not written")
                      << "\n";
            EXPECT_TRUE(refused == 1 || ownFile || !place.written)
                << Utf8(place.path) << " refused " << refused << " times\n"
                << Joined(lines);
        }
    }
}
