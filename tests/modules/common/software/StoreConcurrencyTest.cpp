// Two processes that loaded one store and save different marks at once (the
// main program and the tray running a check): neither loses the other's mark.
#include "modules/common/software/SoftwareProducts.h"

#include "platform/Handles.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/SlowWaits.h"
#include "tests/support/StartProcess.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

using TestSupport::ReadWholeFile;
using TestSupport::SandboxFolder;
using TestSupport::WriteWholeFile;

namespace
{
std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// Gives the caller ownership of the process handle, or an empty handle if the start failed. The
// command line is built in a local string because the call takes a writable buffer.
UniqueHandle StartProbe(const std::wstring& arguments)
{
    std::wstring command = L"\"" + ProgramFolder() + L"softrefresh_store_probe.exe\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!TestSupport::StartProcess(nullptr, command.data(), false, 0, nullptr, &startup, &process))
        return UniqueHandle();
    // Only the process handle is needed, for the wait and the exit code; the thread handle would
    // leak if it were not closed here.
    CloseHandle(process.hThread);
    return UniqueHandle(process.hProcess);
}
} // namespace

TEST(SoftwareStoreConcurrencyTest, TwoProcessesSavingAtOnceKeepBothMarks)
{
    SandboxFolder folder;
    // The file starts with a mark that neither probe sets, so the test also shows that the two
    // saves keep what was there before.
    WriteWholeFile(folder.Path(software::kStoreFileName),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<softwareproducts Version = \"55\" >\n"
                   "\t<UserIgnore>\n\t\t<11111111111111111111111111111111>1</11111111111111111111111111111111>\n"
                   "\t</UserIgnore>\n</softwareproducts>\n");
    // The process id keeps the event names of two test runs in one session apart.
    const std::wstring tag = std::to_wstring(GetCurrentProcessId());
    const std::wstring goName = L"Local\\softrefresh_go_" + tag;
    // Manual reset and not yet signalled: one SetEvent releases both probes, and a probe that
    // reaches its wait late still passes. The event must exist before the probes start, since they
    // only open it and exit with code 3 if they can't.
    UniqueHandle go(CreateEventW(nullptr, TRUE, FALSE, goName.c_str()));
    ASSERT_TRUE(go);

    const std::vector<std::pair<std::wstring, std::wstring>> marks = {
        {L"user", L"22222222222222222222222222222222"}, {L"uninstall", L"33333333333333333333333333333333"}};
    std::vector<UniqueHandle> ready;
    std::vector<UniqueHandle> probes;
    for (size_t i = 0; i < marks.size(); ++i)
    {
        const std::wstring readyName = L"Local\\softrefresh_ready_" + tag + L"_" + std::to_wstring(i);
        ready.emplace_back(CreateEventW(nullptr, TRUE, FALSE, readyName.c_str()));
        // The folder path already ends in a backslash, and a single one before the closing quote
        // would make that quote part of the argument. The added one makes a pair, which is parsed
        // as one backslash and a real closing quote.
        probes.push_back(StartProbe(L"\"" + folder.Path() + L"\\\" " + marks[i].first + L" " + marks[i].second + L" " +
                                    readyName + L" " + goName));
        ASSERT_TRUE(probes.back()) << GetLastError();
    }
    // Both probes must have loaded the store before either saves. Otherwise the later one could
    // load a file that already has the other's mark, and the test would pass without any merging.
    for (const auto& event : ready)
        ASSERT_EQ(WaitForSingleObject(event.Get(), TestSupport::kHangGuardMs), WAIT_OBJECT_0);
    SetEvent(go.Get());
    for (const auto& probe : probes)
    {
        ASSERT_EQ(WaitForSingleObject(probe.Get(), TestSupport::kHangGuardMs), WAIT_OBJECT_0);
        // Starts at 1 so that a failed query can't pass for the probe's success code 0.
        DWORD code = 1;
        GetExitCodeProcess(probe.Get(), &code);
        EXPECT_EQ(code, 0u);
    }

    software::CSoftwareProducts products(folder.Path().c_str());
    // Read-only, so that this instance leaves the file as the probes wrote it.
    products.SetReadOnly(true);
    products.LoadStoreFile();
    const std::string saved = ReadWholeFile(folder.Path(software::kStoreFileName));
    EXPECT_TRUE(products.IsUserUninstallIgnored(L"33333333333333333333333333333333")) << saved;
    // The text searched for includes the value, so a key stored with 0 would not match.
    EXPECT_NE(saved.find("<22222222222222222222222222222222>1<"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<11111111111111111111111111111111>1<"), std::string::npos) << saved;
}
