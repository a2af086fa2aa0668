// The remote road of CCheckModule end to end: a module host checks the sample
// module on the local channel, and the tray program of the fixture installation
// runs it, in separate processes.
#include "framework/loading/ModuleIdentifier.h"
#include "framework/tray/TrayRequest.h"
#include "tests/framework/RemoteFixture.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{

// The percentages the host's progress callback received, in order.
std::vector<int> Progress(const std::wstring& output)
{
    std::vector<int> values;
    const size_t start = output.find(L"progress=");
    if (start == std::wstring::npos)
        return values;
    std::wistringstream list(output.substr(start + 9));
    for (int value = 0; list >> value;)
        values.push_back(value);
    return values;
}

} // namespace

TEST(ModuleIdentifier, OnlyPlainNamesNameAModuleDll)
{
    EXPECT_EQ(ModuleDllRelativePath(L"Sample_2"), L"modules\\Sample_2\\Sample_2.dll");
    for (const wchar_t* bad : {L"", L"..", L"a\\b", L"a/b", L"C:x", L"a b", L"a.dll", L"\u00e9t\u00e9", L"a\nb",
                               L"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})
    {
        EXPECT_FALSE(IsValidModuleIdentifier(bad));
        EXPECT_EQ(ModuleDllRelativePath(bad), L"");
    }
}

TEST(TrayRequest, AbsentOrUnreadableAnswersAreFailures)
{
    ModuleResult result;
    const std::wstring good = L"[{\"ModuleIdentificator\":\"Sample\",\"ModuleRequest\":1,\"ResultLevel\":40,"
                              L"\"ResultText\":\"3\"}]";
    ASSERT_TRUE(TrayRequest::DecodeAnswer(good.data(), static_cast<uint32_t>(good.size() * 2), 1, result));
    EXPECT_EQ(result.level, 40.0);
    EXPECT_EQ(result.resultText, L"3");

    const std::wstring noRequest = L"[{\"ResultLevel\":80}]";
    const std::wstring notArray = L"{\"ModuleRequest\":1,\"ResultLevel\":40}";
    EXPECT_FALSE(TrayRequest::DecodeAnswer(good.data(), 0, 1, result));
    EXPECT_FALSE(TrayRequest::DecodeAnswer(nullptr, 8, 1, result));
    EXPECT_FALSE(TrayRequest::DecodeAnswer(good.data(), 3, 1, result)); // half a character
    EXPECT_FALSE(TrayRequest::DecodeAnswer(good.data(), static_cast<uint32_t>(good.size() * 2), 5, result));
    EXPECT_FALSE(TrayRequest::DecodeAnswer(noRequest.data(), static_cast<uint32_t>(noRequest.size() * 2), 1, result));
    EXPECT_FALSE(TrayRequest::DecodeAnswer(notArray.data(), static_cast<uint32_t>(notArray.size() * 2), 1, result));
}

TEST(RemoteRoad, CheckRunsInTheTrayWithPolledProgress)
{
    RemoteFixture fixture;
    // The sample pauses 800 ms between its five steps: several polls fall into its run.
    // It adds 100,000 letters to the details: an answer of some 200 KB, far
    // beyond the request's first reply buffer.
    fixture.SetSamplePace(800, 100000);
    const DWORD tray = fixture.StartTray({});
    ASSERT_NE(tray, 0u);
    const std::wstring output = fixture.Run(RemoteFixture::kHost, {L"host", L"-1", L"0"});
    EXPECT_EQ(OutputField(output, L"level"), L"42") << output;
    EXPECT_NE(output.find(L"text='3 problems found'"), std::wstring::npos) << output;
    EXPECT_NE(output.find(L"(process " + std::to_wstring(tray) + L")"), std::wstring::npos) << output;
    EXPECT_EQ(OutputField(output, L"added"), L"100000") << output;
    EXPECT_EQ(OutputField(output, L"pattern"), L"1") << output;
    // A remote run leaves the state of the object as it was.
    EXPECT_EQ(OutputField(output, L"state"), L"0") << output;
    // The tray's progress arrived by polling, before the answer's final 100.
    const std::vector<int> progress = Progress(output);
    ASSERT_GE(progress.size(), 2u) << output;
    EXPECT_EQ(progress.back(), 100) << output;
    EXPECT_LT(progress.front(), 100) << output;
}

TEST(RemoteRoad, HostCancelReachesTheTray)
{
    RemoteFixture fixture;
    fixture.SetSamplePace(1500);
    ASSERT_NE(fixture.StartTray({}), 0u);
    const std::wstring output = fixture.Run(RemoteFixture::kHost, {L"host", L"-1", L"20"});
    EXPECT_EQ(OutputField(output, L"state"), L"4") << output;
    // The cancelled check found nothing: the tray's answer is taken as it is.
    EXPECT_EQ(OutputField(output, L"level"), L"0") << output;
}

TEST(RemoteRoad, TrayStartedByTheModuleIsEndedWithIt)
{
    RemoteFixture fixture;
    ASSERT_FALSE(fixture.IsTrayRunning());
    const std::wstring output = fixture.Run(RemoteFixture::kHost, {L"host", L"-1", L"0"});
    EXPECT_EQ(OutputField(output, L"level"), L"42") << output;
    // The tray it started ran the check, and it was remembered by its own process id.
    const std::wstring started = OutputField(output, L"startedTray");
    EXPECT_NE(started, L"0") << output;
    EXPECT_NE(started, OutputField(output, L"host")) << output;
    EXPECT_NE(output.find(L"(process " + started + L")"), std::wstring::npos) << output;
    // Ended with the host's last module object (its end may take a moment to show).
    EXPECT_TRUE(TestSupport::WaitFor([&] { return !fixture.IsTrayRunning(); }));
}

TEST(RemoteRoad, WithoutATrayTheCheckRunsLocally)
{
    RemoteFixture fixture(RemoteFixture::TrayKind::None);
    const std::wstring output = fixture.Run(RemoteFixture::kHost, {L"host", L"-1", L"0"});
    EXPECT_EQ(OutputField(output, L"state"), L"1") << output;
    EXPECT_EQ(OutputField(output, L"level"), L"42") << output;
    EXPECT_NE(output.find(L"(process " + OutputField(output, L"host") + L")"), std::wstring::npos) << output;
    EXPECT_NE(fixture.TraceLog().find(L"does not run"), std::wstring::npos);
}
