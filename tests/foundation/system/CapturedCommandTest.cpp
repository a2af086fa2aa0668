// RunCommandCaptured on the process probe: what it prints on both streams,
// output far beyond a pipe's buffer, and a time-out that ends the whole tree.
#include "foundation/system/CapturedCommand.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include "platform/Handles.h"

#include <fstream>
#include <sstream>
#include <string>

using TestSupport::ProgramFolder;

namespace
{
// Room for a loaded machine to start the probe under Wine and let it end by itself.
constexpr DWORD kRoom = static_cast<DWORD>(TestSupport::kHangGuard.count());

KvString ProbeCommand(const std::wstring& arguments)
{
    return KvString((L"\"" + ProgramFolder() + L"proc_probe.exe\" " + arguments).c_str());
}

std::wstring ReadWideFile(const std::wstring& path)
{
    std::ifstream file(path.c_str(), std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    const std::string raw = bytes.str();
    return std::wstring(reinterpret_cast<const wchar_t*>(raw.data()), raw.size() / sizeof(wchar_t));
}
} // namespace

TEST(RunCommandCaptured, ReadsBothStreamsAndLongOutputWhole)
{
    KvString output;
    ASSERT_EQ(RunCommandCaptured(ProbeCommand(L"print \"tcp autotuning: normal\""), output, kRoom), CapturedRun::Ended);
    EXPECT_EQ(std::wstring(output.GetString()), L"tcp autotuning: normal!");

    // Far beyond the pipe's buffer: the program is never blocked and nothing is lost.
    constexpr long kBytes = 1024 * 1024;
    ASSERT_EQ(RunCommandCaptured(ProbeCommand(L"flood " + std::to_wstring(kBytes)), output, kRoom), CapturedRun::Ended);
    EXPECT_EQ(output.GetLength(), kBytes + 3);
    EXPECT_TRUE(output.EndsWith(L"END"));

    EXPECT_EQ(RunCommandCaptured(KvString(L"C:\\no\\such\\program.exe"), output, 1000), CapturedRun::NotStarted);
    EXPECT_TRUE(output.IsEmpty());
}

TEST(RunCommandCaptured, TimeOutEndsTheProgramAndWhatItStarted)
{
    TestSupport::SandboxFolder sandbox;
    const std::wstring pidFile = sandbox.Path(L"child.pid");
    const std::wstring probe = ProgramFolder() + L"proc_probe.exe";
    KvString output;
    const ULONGLONG start = GetTickCount64();
    // Long enough for a loaded machine to start the probe and its child under
    // Wine, far below the ten minutes the child would live.
    ASSERT_EQ(RunCommandCaptured(ProbeCommand(L"parent \"" + probe + L"\" 600000 \"" + pidFile + L"\""), output, 10000),
              CapturedRun::Cut);
    EXPECT_LT(GetTickCount64() - start, 10000u + TestSupport::kHangGuard.count()) << "the limit is kept";

    const DWORD childId = static_cast<DWORD>(std::stoul(ReadWideFile(pidFile).empty() ? L"0" : ReadWideFile(pidFile)));
    ASSERT_NE(childId, 0u) << "the probe started its child";
    const UniqueHandle child(OpenProcess(SYNCHRONIZE, FALSE, childId));
    if (child)
    {
        EXPECT_EQ(WaitForSingleObject(child.Get(), static_cast<DWORD>(TestSupport::kHangGuard.count())), WAIT_OBJECT_0)
            << "the child was ended with its parent";
    }
}
