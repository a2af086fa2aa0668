// The cockpit's own buttons: which commands reach the starter and which
// addresses the shell, with the usage events of each, through recording seams;
// the link texts' second decoding, and the shipped starter run for a button.
#include "cockpit/window/CockpitActions.h"
#include "cockpit/entry/Cockpit.h"
#include "cockpit/rules/LinkRules.h"
#include "cockpit/rules/MessageRules.h"
#include "framework/services/NewsfeedStore.h"

#include "foundation/paths/StarterPath.h"
#include "tests/support/CockpitPopup.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace cockpit;

namespace
{
// Gathers what the seams of Recording were handed, in call order. The seams keep a reference to
// it, so a test that assigns {} empties it and goes on with the same CockpitActions. It has no
// lock of its own; the test with a real pop-up puts one around the open seam.
struct Recorded
{
    std::vector<std::wstring> opened;
    // Plain and KPI events share this list, the latter with "kpi:" in front, so a comparison also
    // fixes the order between the two kinds.
    std::vector<std::wstring> events;
};

// The lambdas capture record by reference, so it must outlive the seams and whatever is built from
// them.
CockpitActionSeams Recording(Recorded& record)
{
    CockpitActionSeams seams;
    seams.open = [&record](const std::wstring& file, const std::wstring& parameters, const std::wstring& folder) {
        record.opened.push_back(file + L"|" + parameters + L"|" + folder);
        // Nothing is launched; the answer true plays a successful start, which OpenAddress passes
        // on to its caller.
        return true;
    };
    seams.track = [&record](const std::wstring& category, const std::wstring& action, const std::wstring& label) {
        record.events.push_back(category + L"/" + action + L"/" + label);
    };
    seams.trackKpi = [&record](const std::wstring& category, const std::wstring& action, const std::wstring& label) {
        record.events.push_back(L"kpi:" + category + L"/" + action + L"/" + label);
    };
    return seams;
}

// The command line holds a switch or an address, depending on the button id. The actions pointer
// stays unset here: a test that goes through OnOwnAnswer sets it first, while one that calls
// RunButtonProgram or OpenButtonUrl directly has no need to.
std::unique_ptr<CockpitOwnedMessage> WithButton(int id, const std::wstring& commandLine,
                                                const std::wstring& messageId = L"")
{
    auto message = std::make_unique<CockpitOwnedMessage>();
    message->id = messageId;
    // With an id the message counts as a news item, and this label is what ends its NEWSFEED
    // events; without one both stay empty.
    message->label = messageId.empty() ? L"" : L"nid7";
    message->buttons.push_back({L"Go", id, commandLine, 0});
    return message;
}

// The starter: this test program itself, which exists.
std::wstring Starter()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// Keeps the closing backslash, so a file name can be appended as it is: "C:\a\b.exe" gives
// "C:\a\". A path without a backslash gives an empty string, because npos + 1 wraps to 0.
std::wstring FolderOf(const std::wstring& path)
{
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

// Taken from the service address the installation configures, so the expected addresses follow
// that setting instead of a fixed name.
std::wstring NewsHost()
{
    return HttpsHostOf(NewsfeedServiceUrl().GetString());
}

// Returns a fresh string by value; a caller that hands out its c_str() must keep the string in a
// variable.
std::wstring NewsPage()
{
    return L"https://" + NewsHost() + L"/7";
}
} // namespace

TEST(CockpitActions, OnlyTheMainProgramsSwitchesReachTheStarter)
{
    const std::wstring starter = Starter();
    const struct
    {
        const wchar_t* command;
        bool runs;
    } cases[] = {
        {L"/scan:Junksweep", true},
        {L"scanall", true},
        // An empty command starts the starter bare.
        {L"", true},
        {L"cmd.exe /c del C:\\x", false},
        {L"/scanall /uninstall", false},
        {L"C:\\Windows\\notepad.exe", false},
    };
    for (const auto& c : cases)
    {
        // A fresh record per row, so a start from one command cannot count for the next.
        Recorded record;
        const CockpitActions actions(starter, Recording(record));
        const auto message = WithButton(kCockpitRunProgramButton, c.command);
        // OnOwnAnswer is static and gets the message as its context, so the message has to bring
        // the actions along.
        message->actions = &actions;
        CockpitActions::OnOwnAnswer(0, kCockpitRunProgramButton, nullptr, 0, message.get());
        // An accepted command is passed on unchanged as the parameters, with the starter's own
        // folder as the third part; a refused one does not reach the open seam at all.
        if (c.runs)
            EXPECT_EQ(record.opened, std::vector<std::wstring>{starter + L"|" + c.command + L"|" + FolderOf(starter)})
                << c.command;
        else
            EXPECT_TRUE(record.opened.empty()) << c.command;
        // The press is counted for refused commands too. The label is empty, hence the slash at
        // the end.
        EXPECT_EQ(record.events, std::vector<std::wstring>{L"TRAY/BTN_OPEN_MAINPROGRAMM/"}) << c.command;
    }
    // A starter that is not there runs nothing.
    Recorded record;
    // "scanall" was accepted in the table above, so the missing file alone can be what stops this
    // start.
    const CockpitActions missing(FolderOf(starter) + L"missing-starter.exe", Recording(record));
    missing.RunButtonProgram(*WithButton(kCockpitRunProgramButton, L"scanall"));
    EXPECT_TRUE(record.opened.empty());
}

// The program folder as the product ships it: its install.cfg names the main
// program as the starter, which the shell starts there with the button's
// switch; the probe in its place records the switch.
TEST(CockpitActions, AButtonStartsTheShippedStarterWithItsSwitch)
{
    const TestSupport::SandboxFolder sandbox;
    // The file names below are appended directly, so this path has to end in a backslash.
    const std::wstring program = sandbox.CreateFolder(L"program");
    ASSERT_TRUE(CopyFileW((std::wstring(TestSupport::kProductInstallation) + L"install.cfg").c_str(),
                          (program + L"install.cfg").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((TestSupport::ProgramFolder() + L"drivefresh_starter_probe.exe").c_str(),
                          (program + L"Altivo.exe").c_str(), FALSE));
    Recorded record;
    CockpitActionSeams seams = Recording(record);
    // Swaps in the real opening but keeps the recording events, so a process does start while the
    // usage events stay in the test.
    seams.open = SystemActionSeams().open;
    const CockpitActions actions(StarterPathIn(program), seams);
    actions.RunButtonProgram(*WithButton(kCockpitRunProgramButton, L"/scan:Drivefresh"));
    // The started process writes its file in its own time, hence the polling. The whole content is
    // compared, so an extra argument or a changed switch fails.
    EXPECT_TRUE(TestSupport::WaitFor([&] {
        return TestSupport::ReadWholeFile(program + L"starter-calls.txt") == "/scan:Drivefresh\n";
    })) << TestSupport::ReadWholeFile(program + L"starter-calls.txt");
}

TEST(CockpitActions, OnlyTheNewsServicesPagesOpenEachAsOneArgument)
{
    const std::wstring news = L"https://" + NewsHost();
    // Addresses of the news service's host at the length the shell and a browser take, and past it:
    // a shell may crash on one of 2,100 characters.
    const auto padded = [&news](size_t length, const std::wstring& tail = L"") {
        // The filler makes up what start and tail leave of length, so the result has exactly that
        // many characters; length must not be below their sum, or the unsigned subtraction wraps.
        // With the tail "a b", 2046 characters grow by two in encoding and just fit 2048, while
        // 2047 become 2049 and are refused.
        const std::wstring start = news + L"/";
        return start + std::wstring(length - start.size() - tail.size(), L'a') + tail;
    };
    const struct
    {
        std::wstring address;
        std::wstring opened; // empty: refused
    } cases[] = {
        {news + L"/item", news + L"/item"},
        {L"HTTPS://" + NewsHost() + L"/", L"HTTPS://" + NewsHost() + L"/"},
        // A quote or a blank would end the browser's argument and start another.
        {news + L"/x\" --evil-flag \"C:\\Users\\Public\\evil.exe",
         news + L"/x%22%20--evil-flag%20%22C:\\Users\\Public\\evil.exe"},
        {news + L"/a b\tc", news + L"/a%20b%09c"},
        {L"https://127.0.0.1/x\" --evil-flag \"C:\\Users\\Public\\evil.exe", L""},
        {L"https://other.example/item", L""},
        {news + L".evil.example/item", L""},
        {L"https://" + NewsHost() + L" .evil.example/", L""},
        {L"http://" + NewsHost() + L"/item", L""},
        {L"file:///C:/Windows/notepad.exe", L""},
        {L"javascript:alert(1)", L""},
        {L"C:\\Windows\\notepad.exe", L""},
        {L"https://", L""},
        {padded(2048), padded(2048)},
        {padded(2049), L""},
        {padded(2100), L""},
        // The encoded form is what the shell gets: a blank becomes three characters.
        {padded(2046, L"a b"), padded(2048, L"a%20b")},
        {padded(2047, L"a b"), L""},
    };
    for (const auto& c : cases)
    {
        // The long ones by their length.
        const std::wstring shown =
            c.address.size() > 200 ? std::to_wstring(c.address.size()) + L" characters" : c.address;
        Recorded record;
        const CockpitActions actions(Starter(), Recording(record));
        actions.OpenButtonUrl(*WithButton(kCockpitOpenUrlButton, c.address));
        if (!c.opened.empty())
        {
            EXPECT_EQ(record.opened, std::vector<std::wstring>{c.opened + L"||"}) << shown;
            // The event carries the address as the message had it, not the encoded form: "/a b" is
            // opened as "/a%20b" but counted with its blank.
            EXPECT_EQ(record.events, std::vector<std::wstring>{L"TRAY/BTN_OPEN_URL/" + c.address}) << shown;
        }
        else
        {
            // A refused address leaves no trace, unlike a refused command, whose press is still
            // counted.
            EXPECT_TRUE(record.opened.empty()) << shown;
            EXPECT_TRUE(record.events.empty()) << shown;
        }
        // A page's new window takes the same way.
        record = {};
        // The return value must agree with what reached the seam, so a refusal is visible to the
        // caller as well.
        EXPECT_EQ(actions.OpenAddress(c.address), !c.opened.empty()) << shown;
        EXPECT_EQ(record.opened.size(), c.opened.empty() ? 0u : 1u) << shown;
    }
}

TEST(CockpitActions, NewsItemsCountTheirOpeningsAndOtherIdsDoNothing)
{
    Recorded record;
    const CockpitActions actions(Starter(), Recording(record));
    const auto item = WithButton(kCockpitOpenUrlButton, NewsPage(), L"item7");
    item->actions = &actions;
    CockpitActions::OnOwnAnswer(0, kCockpitOpenUrlButton, nullptr, 0, item.get());
    // The order is part of the check: the message id, the address, then the news item's opening as
    // a plain and as a KPI event.
    EXPECT_EQ(record.events, (std::vector<std::wstring>{
                                 L"TRAY/BTN_OPEN_MESSAGEID/item7", L"TRAY/BTN_OPEN_URL/" + NewsPage(),
                                 L"NEWSFEED/item7_URL_OPENED_TRAY/nid7", L"kpi:NEWSFEED/item7_URL_OPENED_TRAY/nid7"}));

    record = {};
    const auto program = WithButton(kCockpitRunProgramButton, L"/scan:Regscrub", L"item8");
    program->actions = &actions;
    CockpitActions::OnOwnAnswer(0, kCockpitRunProgramButton, nullptr, 0, program.get());
    // The program button of a news item adds the same pair of NEWSFEED events, but no
    // BTN_OPEN_MESSAGEID event.
    EXPECT_EQ(record.events,
              (std::vector<std::wstring>{L"TRAY/BTN_OPEN_MAINPROGRAMM/", L"NEWSFEED/item8_OPENED_PROGRAM/nid7",
                                         L"kpi:NEWSFEED/item8_OPENED_PROGRAM/nid7"}));
    EXPECT_EQ(record.opened.size(), 1u);

    record = {};
    // The message still has its actions and a valid command, so the silence comes from the button
    // id alone.
    for (const int other : {kCockpitNoButton, 0, 5, kCockpitOpenUrlButton + 1})
        CockpitActions::OnOwnAnswer(0, other, nullptr, 0, program.get());
    // A null context must be tolerated, even with a button id that would otherwise act.
    CockpitActions::OnOwnAnswer(0, kCockpitRunProgramButton, nullptr, 0, nullptr);
    EXPECT_TRUE(record.opened.empty());
    EXPECT_TRUE(record.events.empty());
}

TEST(CockpitLinks, TextsAreDecodedAgainOnlyWhenTheyCarryUtf8)
{
    // "ä" as its two UTF-8 bytes read in the ANSI code page.
    std::wstring carried;
    // Converting byte by byte gives two separate characters, in code page 1252 U+00C3 and U+00A4,
    // which is the damage the fourth row expects to be undone.
    for (const char byte : std::string("\xC3\xA4"))
    {
        wchar_t wide = 0;
        MultiByteToWideChar(CP_ACP, 0, &byte, 1, &wide, 1);
        carried += wide;
    }
    // The third row is correct already: its "ä" is the single byte E4 in code page 1252, which is
    // no UTF-8 sequence before an "s", so the text must stay as it is.
    const struct
    {
        std::wstring text;
        std::wstring decoded;
    } cases[] = {
        {L"", L""},
        {L"Plain ASCII text", L"Plain ASCII text"},
        {L"K\u00e4se", L"K\u00e4se"},
        {L"K" + carried + L"se", L"K\u00e4se"},
        {L"\u4e2d\u6587", L"\u4e2d\u6587"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RedecodeLinkText(c.text), c.decoded);
}

TEST(CockpitLinks, OnlyTheNewsServicesOwnHttpsPagesAreRenderedInside)
{
    // A fixed service address keeps the table independent of the installation. Its path does not
    // limit the pages: "/items/7" is accepted although it lies outside "/svc/api/".
    const std::wstring service = L"https://news.altivo.example/svc/api/";
    // The host decides, without regard to case and with port 443 allowed. User information before
    // an "@" is refused, even in front of the right host; a backslash ends the host as a slash
    // does, so in that row the "@" belongs to the path.
    const struct
    {
        const wchar_t* address;
        bool embedded;
    } cases[] = {
        {L"https://news.altivo.example/items/7", true},
        {L"HTTPS://News.Altivo.Example:443/items/7?x=1#top", true},
        {L"https://news.altivo.example", true},
        {L"http://news.altivo.example/items/7", false},
        {L"https://other.example/items/7", false},
        {L"https://news.altivo.example.evil.example/", false},
        {L"https://evil.example/news.altivo.example/", false},
        {L"https://news.altivo.example@evil.example/", false},
        {L"https://user@news.altivo.example/", false},
        {L"https://news.altivo.example:x@evil.example/", false},
        {L"https://news.altivo.example\\@evil.example/", true},
        {L"https://news.altivo.example./", false},
        {L"https://news.altivo.example /", false},
        {L"https://news.altivo%2Eexample/", false},
        {L"file:///C:/x.html", false},
        {L"javascript:alert(1)", false},
        {L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsEmbeddablePage(c.address, service), c.embedded) << c.address;
    // No longer than the shell and a browser take.
    const std::wstring page = L"https://news.altivo.example/";
    // The filler brings the address to exactly 2048 characters, which is still accepted.
    EXPECT_TRUE(IsEmbeddablePage(page + std::wstring(2048 - page.size(), L'a'), service));
    EXPECT_FALSE(IsEmbeddablePage(page + std::wstring(2100 - page.size(), L'a'), service));
    // A service that is not https itself lets nothing in.
    EXPECT_FALSE(IsEmbeddablePage(L"http://news.altivo.example/items/7", L"http://news.altivo.example/"));
    // Here the page is https and the host matches, so the service's own scheme is the reason for
    // the refusal.
    EXPECT_FALSE(IsEmbeddablePage(L"https://news.altivo.example/items/7", L"http://news.altivo.example/"));
}

TEST(CockpitActions, ANewsItemIsCountedAndItsButtonOpensItsAddress)
{
    // Without a buffer the call returns the size needed, which is 0 when the variable is not set.
    if (GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0)
        GTEST_SKIP() << "windows need a display";
    Recorded record;
    // The press may be handled on another thread while this one polls record.opened, so both sides
    // take this lock.
    std::mutex lock;
    CockpitActionSeams seams = Recording(record);
    // The wrapper calls this copy of the recording function; calling seams.open from inside its
    // own replacement would recurse.
    const auto open = seams.open;
    seams.open = [&](const std::wstring& file, const std::wstring& parameters, const std::wstring& folder) {
        const std::lock_guard<std::mutex> hold(lock);
        return open(file, parameters, folder);
    };
    {
        // The inner scope ends the cockpit before record.opened is compared below without the
        // lock.
        CCockpit cockpit(Starter(), seams);
        // The item borrows this text through a plain pointer, so the string must stay alive while
        // the item is used.
        const std::wstring page = NewsPage();
        CockpitNewsItem item;
        item.id = L"item7";
        item.nid = L"nid7";
        item.title = L"Title";
        item.text = L"Text";
        item.url = page.c_str();
        // The item has a command as well as an address; pressing the address button must open the
        // address alone.
        item.command = L"/scan:Regscrub";
        ASSERT_TRUE(cockpit.ShowNewsfeedMessage(&item));
        // The showing is counted by the time ShowNewsfeedMessage returns, before the pop-up has
        // finished fading in.
        EXPECT_EQ(record.events,
                  (std::vector<std::wstring>{L"NEWSFEED/item7_SHOW/nid7", L"kpi:NEWSFEED/item7_SHOW/nid7"}));
        // The button is pressed once the pop-up is fully shown, not during its fade.
        ASSERT_TRUE(TestSupport::WaitFor([] { return TestSupport::CockpitFullyShown(); }));
        TestSupport::PressCockpitButton(kCockpitOpenUrlButton);
        ASSERT_TRUE(TestSupport::WaitFor([&] {
            const std::lock_guard<std::mutex> hold(lock);
            return !record.opened.empty();
        }));
    }
    EXPECT_EQ(record.opened, std::vector<std::wstring>{NewsPage() + L"||"});
}
