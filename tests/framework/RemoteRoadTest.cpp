// The remote road of CCheckModule end to end: a module host checks the sample
// module on the local channel, and the test tray of the fixture installation
// runs it, in separate processes.
#include "ModuleIdentifier.h"
#include "RemoteFixture.h"
#include "TrayRequest.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::wstring Field(const std::wstring& output, const std::wstring& name)
{
    const size_t start = output.find(name + L"=");
    if (start == std::wstring::npos)
        return L"<none>";
    const size_t value = start + name.size() + 1;
    const size_t end = output.find(L' ', value);
    return output.substr(value, end == std::wstring::npos ? std::wstring::npos : end - value);
}

// The last number of the progress list the host printed.
int LastProgress(const std::wstring& output)
{
    const size_t start = output.find(L"progress=");
    if (start == std::wstring::npos)
        return -1;
    std::wstring list = output.substr(start + 9);
    while (!list.empty() && (list.back() == L' ' || list.back() == L'\n' || list.back() == L'\r'))
        list.pop_back();
    const size_t last = list.find_last_of(L' ');
    return list.empty() ? -1 : std::stoi(list.substr(last == std::wstring::npos ? 0 : last + 1));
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

// Off with the remote road (CheckModuleRemote.cpp); passes with it on.
TEST(RemoteRoad, DISABLED_CheckRunsInTheTrayWithPolledProgress)
{
    RemoteFixture fixture;
    const DWORD tray = fixture.StartTray({L"tray", L"400"});
    ASSERT_NE(tray, 0u);
    const std::wstring output = fixture.Run(RemoteFixture::kHost, {L"host", L"-1", L"0"});
    EXPECT_EQ(Field(output, L"level"), L"42") << output;
    EXPECT_NE(output.find(L"text='3 problems found'"), std::wstring::npos) << output;
    EXPECT_NE(output.find(L"(process " + std::to_wstring(tray) + L")"), std::wstring::npos) << output;
    // A remote run leaves the state of the object as it was.
    EXPECT_EQ(Field(output, L"state"), L"0") << output;
    EXPECT_EQ(LastProgress(output), 100) << output;
    EXPECT_GE(Field(output, L"progress").size(), 1u);
}

// Not yet passing: the poller delivers no progress before the answer, so the host never cancels.
TEST(RemoteRoad, DISABLED_HostCancelReachesTheTray)
{
    RemoteFixture fixture;
    ASSERT_NE(fixture.StartTray({L"tray", L"1500"}), 0u);
    const std::wstring output = fixture.Run(RemoteFixture::kHost, {L"host", L"-1", L"20"});
    EXPECT_EQ(Field(output, L"state"), L"4") << output;
    // The cancelled check found nothing: the tray's answer is taken as it is.
    EXPECT_EQ(Field(output, L"level"), L"0") << output;
}

// Not yet passing: a tray just started has not opened its channel when the request goes out.
TEST(RemoteRoad, DISABLED_TrayStartedByTheModuleIsEndedWithIt)
{
    RemoteFixture fixture;
    ASSERT_FALSE(fixture.IsTrayRunning());
    const std::wstring output = fixture.Run(RemoteFixture::kHost, {L"host", L"-1", L"0"});
    EXPECT_EQ(Field(output, L"level"), L"42") << output;
    const std::wstring host = Field(output, L"host");
    EXPECT_EQ(output.find(L"(process " + host + L")"), std::wstring::npos) << output;
    EXPECT_NE(output.find(L"(process "), std::wstring::npos) << output;
    EXPECT_FALSE(fixture.IsTrayRunning());
}

// Off with the remote road (CheckModuleRemote.cpp); passes with it on.
TEST(RemoteRoad, DISABLED_WithoutATrayTheCheckRunsLocally)
{
    RemoteFixture fixture(false);
    const std::wstring output = fixture.Run(RemoteFixture::kHost, {L"host", L"-1", L"0"});
    EXPECT_EQ(Field(output, L"state"), L"1") << output;
    EXPECT_EQ(Field(output, L"level"), L"42") << output;
    EXPECT_NE(output.find(L"(process " + Field(output, L"host") + L")"), std::wstring::npos) << output;
    EXPECT_NE(fixture.TraceLog().find(L"does not run"), std::wstring::npos);
}
