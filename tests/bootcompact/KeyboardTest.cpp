// The prompt's keys through the reader threads and the key queue, and the
// boot screen's lines, on scripted keyboard class devices.
#include "bootcompact/core/Keyboard.h"
#include "bootcompact/core/Console.h"
#include "bootcompact/harness/HarnessLayer.h"

#include <gtest/gtest.h>

using namespace bootcompact;

namespace
{
// Make codes of the first scan code set. 0x48 is the up arrow only together with the E0 flag, so
// its case passes kKeyE0; alone it is the 8 of the number pad.
constexpr uint16_t kEnter = 0x1C, kEsc = 0x01, kLetterA = 0x1E, kLetterC = 0x2E, kSpace = 0x39, kCtrl = 0x1D,
                   kLeftShift = 0x2A, kArrowUp = 0x48;

struct Answered
{
    KeyResult key;
    PromptAnswer answer;
    uint64_t waitedMs;
};

// Plays one whole prompt on scripted keyboards: start the readers, empty the queue, wait for a
// key, stop. Start must come before the wait, since an input that was never started answers
// kInvalidHandle.
Answered AskWith(HarnessLayer& layer, std::vector<HarnessLayer::Keyboard> keyboards, int count,
                 std::string* logged = nullptr)
{
    layer.SetKeyboards(std::move(keyboards), count);
    NtLogfile log(layer); // no file: its lines go to the debugger output
    KeyboardInput input(layer, log);
    input.Start();
    input.EmptyQueue();
    // Only WaitForKey lies between the two clock readings, so starting and stopping the readers
    // does not count.
    const uint64_t start = layer.Clock();
    const KeyResult key = input.WaitForKey();
    const uint64_t waited = layer.Clock() - start;
    input.Stop();
    // Taken after Stop, so that the lines the readers log as they end are in it; the test with two
    // keyboards looks for one.
    if (logged)
        *logged = layer.Debugger();
    return Answered{key, AnswerFor(key), waited};
}
} // namespace

// Every wait here succeeds, the aborting ones too: the answer hangs on the character. 13, a letter
// and a blank go on, while 27 and 0 (no character) abort. A key release is passed over, or the ESC
// release before the letter would abort.
TEST(Prompt, KeysGoOnOrAbortAsTheQuestionSays)
{
    struct Case
    {
        const char* name;
        std::vector<KeyRecord> records;
        PromptAnswer answer;
        wchar_t character;
    };
    const Case cases[] = {
        {"Enter", {KeyPress(kEnter), KeyRelease(kEnter)}, PromptAnswer::GoOn, 13},
        {"a letter", {KeyPress(kLetterA)}, PromptAnswer::GoOn, L'a'},
        {"space", {KeyPress(kSpace)}, PromptAnswer::GoOn, L' '},
        {"a release before the press", {KeyRelease(kEsc), KeyPress(kLetterA)}, PromptAnswer::GoOn, L'a'},
        {"ESC", {KeyPress(kEsc)}, PromptAnswer::Abort, 27},
        {"Ctrl+C", {KeyPress(kCtrl), KeyPress(kLetterC)}, PromptAnswer::Abort, 0},
        {"Shift alone", {KeyPress(kLeftShift), KeyRelease(kLeftShift)}, PromptAnswer::Abort, 0},
        {"an arrow key", {KeyPress(kArrowUp, kKeyE0)}, PromptAnswer::Abort, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HarnessLayer layer;
        const Answered answered = AskWith(layer, {HarnessLayer::Keyboard{true, c.records}}, 1);
        EXPECT_EQ(kSuccess, answered.key.status);
        EXPECT_EQ(c.character, answered.key.character);
        EXPECT_EQ(c.answer, answered.answer);
    }
}

TEST(Prompt, WithoutAKeyboardGoesOnAfterFiveSecondsAndWithoutAQueueAborts)
{
    HarnessLayer noKeyboard;
    std::string logged;
    const Answered none = AskWith(noKeyboard, {HarnessLayer::Keyboard{false, {}}}, 1, &logged);
    EXPECT_EQ(kTimeout, none.key.status);
    EXPECT_EQ(PromptAnswer::GoOn, none.answer);
    EXPECT_GE(none.waitedMs, kKeyWaitMs);
    EXPECT_LT(none.waitedMs, kKeyWaitMs + 10);
    EXPECT_NE(std::string::npos, logged.find("NtCreateFile \\Device\\KeyboardClass0 failed: 0xC0000034\n"));

    // Without Start there is no queue to wait on. This failure aborts while the timeout above goes
    // on, so AnswerFor has to tell the two statuses apart.
    HarnessLayer layer;
    NtLogfile log(layer);
    KeyboardInput input(layer, log);
    const KeyResult key = input.WaitForKey();
    EXPECT_EQ(kInvalidHandle, key.status);
    EXPECT_EQ(PromptAnswer::Abort, AnswerFor(key));
}

TEST(Prompt, ReadersServeEveryKeyboardOfTheCountAndBlinkTheLights)
{
    HarnessLayer layer;
    std::string logged;
    // The first keyboard fails to open; the second one answers.
    const Answered answered = AskWith(
        layer, {HarnessLayer::Keyboard{false, {}}, HarnessLayer::Keyboard{true, {KeyPress(kEnter)}}}, 2, &logged);
    EXPECT_EQ(PromptAnswer::GoOn, answered.answer);
    EXPECT_EQ(13, answered.key.character);
    // Five rounds of Num, Caps and Scroll Lock, then the lights as they were.
    EXPECT_EQ(16, layer.LightChanges());
    EXPECT_NE(std::string::npos, logged.find("NtStartUserThread 1 success\n"));
    EXPECT_NE(std::string::npos, logged.find("exit WaitForInputThreadProc 1\n"));
    EXPECT_EQ(std::string::npos, logged.find("NtWaitForExitThread"));
}

TEST(Prompt, TheKeyQueueGrowsBySixtyFourBelowItsLimit)
{
    HarnessLayer layer;
    KeyQueue queue(layer);
    ASSERT_EQ(kSuccess, queue.Create());
    EXPECT_EQ(kQueueStep, queue.Capacity());
    uint32_t put = 0;
    // The bound ends the loop even if Put never refuses. The counter doubles as the make code, so
    // the order can be checked below.
    while (put < kQueueLimit && queue.Put(KeyPress(static_cast<uint16_t>(put))))
        ++put;
    // Put refuses one step short of the limit: the queue grows while it stays below kQueueLimit,
    // not up to it.
    EXPECT_EQ(kQueueLimit - kQueueStep, put);
    KeyRecord first{};
    ASSERT_TRUE(queue.Take(&first));
    EXPECT_EQ(0, first.makeCode);
    queue.Clear();
    EXPECT_FALSE(queue.Take(&first));
}

TEST(Console, PadsToTheLineWidthOfTheVersionAndShowsTheEmptyLinesOnce)
{
    EXPECT_EQ(74u, LineWidthFor(0x06010100));
    EXPECT_EQ(79u, LineWidthFor(0x06020000));
    EXPECT_EQ(79u, LineWidthFor(0x0A000000));

    HarnessLayer layer;
    Console console(layer, 74);
    console.EmptyLines();
    console.EmptyLines();
    // With no file to look the message up in, the built-in text is shown.
    console.MessageLine(nullptr, L"IDR_DEFRAG_EXE_ABORT");
    console.DisplayFormatted(L"\r%ls  %d%%", L"Optimize registry data.", 42);
    const std::wstring abort = L"Abort." + std::wstring(68, L' ');
    // 29 is the carriage return, 23 characters of text, two blanks and "42%", so the return counts
    // towards the 74. In the line above, 6 + 68 make the same width.
    const std::wstring progress = L"\rOptimize registry data.  42%" + std::wstring(74 - 29, L' ');
    EXPECT_EQ(L"\r\n\r\n\r\n" + abort + progress, layer.Screen());
}

TEST(Prompt, ARecordDroppedOnAFullQueueIsLoggedOnce)
{
    HarnessLayer layer;
    std::vector<KeyRecord> records(kQueueLimit + 100, KeyPress(kLetterA));
    layer.SetKeyboards({HarnessLayer::Keyboard{true, records}}, 1);
    NtLogfile log(layer);
    KeyboardInput input(layer, log);
    input.Start();
    layer.Delay(kKeyPollMs); // the keys come, and nobody takes them
    input.Stop();
    const std::string logged = layer.Debugger();
    // The spelling of the device name has to match the logged text letter for letter.
    const std::string dropped = "Key record of KeyboadClass0 dropped: the key queue is full\n";
    const size_t first = logged.find(dropped);
    EXPECT_NE(std::string::npos, first);
    EXPECT_EQ(std::string::npos, logged.find(dropped, first + 1));
}
