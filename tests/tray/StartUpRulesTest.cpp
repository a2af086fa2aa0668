// The tray's start-up rules that need no window: the command line, the frame's
// retries, and who may send which request.
#include "framework/tray/ModuleMessage.h"
#include "tray/app/FrameRetry.h"
#include "tray/app/TrayCommandLine.h"
#include "tray/server/SenderPolicy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The switch is compared without regard to letter case and must be the entire line: a leading
// blank or trailing text gives a normal start, as do an empty and a null line.
TEST(TrayCommandLine, OnlyTheWholeLineIsASwitch)
{
    using TrayCommand::Action;
    const struct
    {
        const wchar_t* line;
        Action action;
    } cases[] = {
        {L"-register", Action::Register},
        {L"/REGISTER", Action::Register},
        {L"-unregister", Action::Unregister},
        {L"/Unregister", Action::Unregister},
        {L"-DiRaZoZoRaRoDeD", Action::QuickAttendance},
        {L"/dirazozoraroded", Action::QuickAttendance},
        {L"-register x", Action::NormalStart},
        {L" -register", Action::NormalStart},
        {L"register", Action::NormalStart},
        {L"", Action::NormalStart},
        {nullptr, Action::NormalStart},
    };
    // A failure prints the line's length; the null row is tested first because a std::wstring must
    // not be built from null.
    for (const auto& c : cases)
        EXPECT_EQ(TrayCommand::Parse(c.line), c.action) << (c.line ? std::wstring(c.line).size() : 0);
}

TEST(FrameRetry, WaitsThenTriesAFreshObjectThenFifteenMore)
{
    // failures: how many tries fail before one succeeds (-1: all fail).
    const struct
    {
        int failures;
        bool created;
        int tries;
        // Only the first two tries ask for a fresh object; later ones reuse the second, so the
        // count stays at 2 however many tries follow.
        int freshObjects;
        // One wait lies between two tries and none follows the last, so 17 failed tries leave 16
        // waits.
        std::vector<DWORD> waits;
    } cases[] = {
        {0, true, 1, 1, {}},
        {1, true, 2, 2, {5000}},
        {2, true, 3, 2, {5000, 5000}},
        {16, true, 17, 2, std::vector<DWORD>(16, 5000)},
        {-1, false, 17, 2, std::vector<DWORD>(16, 5000)},
    };
    for (const auto& c : cases)
    {
        int tries = 0;
        int fresh = 0;
        std::vector<DWORD> waits;
        const bool created = CreateFrameWithRetries(
            [&](bool freshObject) {
                fresh += freshObject ? 1 : 0;
                // Counted from zero: with failures at 2, attempts 0 and 1 fail and attempt 2, the
                // third try, succeeds.
                const int attempt = tries++;
                return c.failures >= 0 && attempt >= c.failures;
            },
            [&](DWORD ms) { waits.push_back(ms); });
        EXPECT_EQ(created, c.created) << c.failures;
        EXPECT_EQ(tries, c.tries) << c.failures;
        EXPECT_EQ(fresh, c.freshObjects) << c.failures;
        EXPECT_EQ(waits, c.waits) << c.failures;
    }
}

TEST(SenderPolicy, RestrictedTypesNeedTheirProgram)
{
    const SenderPolicy policy{L"C:\\Altivo\\Vidararid.exe", L"C:\\Altivo\\Altivo.exe"};
    EXPECT_TRUE(policy.Allows(ModuleRequest::kPlain13, L"c:\\altivo\\VIDARARID.EXE"));
    EXPECT_FALSE(policy.Allows(ModuleRequest::kPlain13, L"C:\\Altivo\\Altivo.exe"));
    // The same file name in another folder is refused, so the whole path counts.
    EXPECT_FALSE(policy.Allows(ModuleRequest::kPlain13, L"C:\\Other\\Vidararid.exe"));
    for (int type : {ModuleRequest::kPlain8, ModuleRequest::kButtonMessage, ModuleRequest::kDialog})
    {
        EXPECT_TRUE(policy.Allows(type, L"C:\\Altivo\\Altivo.exe")) << type;
        EXPECT_FALSE(policy.Allows(type, L"C:\\Altivo\\Vidararid.exe")) << type;
        EXPECT_FALSE(policy.Allows(type, L"")) << type;
    }
    // Types without a rule, even the unknown 99, pass with an empty sender path.
    for (int type : {1, 2, 3, 4, 5, 6, 7, 9, 12, 99})
        EXPECT_TRUE(policy.Allows(type, L"")) << type;
}
