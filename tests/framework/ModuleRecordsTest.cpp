// The tray records and sub-results: writers against golden files, readers
// against the answers the tray and other writers may send.
#include "framework/tray/ModuleRecords.h"
#include "tests/support/GoldenFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
// Fixtures shared by the golden files and the read tests. The id -1 on a button and on a check box
// covers negative ids in both lists, and the second entries differ in every member, so mixed-up
// entries show.
const std::vector<ModuleMessageButton> kButtons = {{L"OK", 1, 0}, {L"Cancel", -1, 2}};
const std::vector<ModuleMessageCheckBox> kCheckBoxes = {{L"Don't ask again", -1, true}, {L"Later", 7, false}};
// Levels such as 10.5 are exact in binary, so the tests can compare doubles with EXPECT_EQ after a
// trip through text.
const std::vector<SubResult> kFindings = {{2, 10.5, L"a"}, {0, 0.0, L"b"}};

// Every field set, so each golden shows exactly which members its type carries.
ModuleMessage FullMessage(int requestType)
{
    ModuleMessage message;
    message.identifier = L"Sample";
    message.requestType = requestType;
    message.text = {L"Text header", L"Text message"};
    // The quotes and backslashes in the command, like the quote in the last sync value, put
    // escaping into the goldens that carry them.
    message.buttonText = {L"Button header", L"Button message", L"Open", L"\"C:\\Altivo\\Altivo.exe\" /show"};
    message.dialog = {L"Dialog header", L"Dialog message", L"caption", L"message"};
    message.showTimeMs = 15000;
    message.icon = 2;
    message.buttons = kButtons;
    message.checkBoxes = kCheckBoxes;
    message.check = 3;
    message.switchValue = 1;
    message.switchParam = 4;
    message.syncRequest = {5, L"dev-1", L"192.168.0.7", L"Office PC", L"Docs", L"a\"b"};
    return message;
}

// What a module sends: nothing set but the identifier and the type.
ModuleMessage ModuleRequestOf(int requestType)
{
    ModuleMessage message;
    message.identifier = L"Sample";
    message.requestType = requestType;
    return message;
}

// The type set here decides which parts the writer puts into the answer, and the reader drops an
// answer without a request, so each test starts from this and adds only the parts it needs.
ModuleResult Answer(int requestType)
{
    ModuleResult result;
    result.request = ModuleRequestOf(requestType);
    return result;
}

// One expected file and the text a writer made for it; the name is relative to the records folder,
// and the text is still wide.
struct GoldenCase
{
    const wchar_t* file;
    std::wstring text;
};

// The array is taken by reference so that N is deduced from the table. EXPECT rather than ASSERT
// lets the remaining files be compared after one of them differs.
template <size_t N> void ExpectGoldens(const GoldenCase (&cases)[N])
{
    for (const GoldenCase& c : cases)
        EXPECT_TRUE(MatchesGolden(std::wstring(L"records\\") + c.file, Utf8(c.text)));
}
} // namespace

TEST(ModuleRecordsGolden, RequestsOfEveryType)
{
    // The dialog request is written both full and bare: the bare golden pins what the type writes
    // for members nobody set. A member that slips into the wrong type changes a full golden, since
    // FullMessage sets them all.
    const GoldenCase cases[] = {
        {L"request-01-check.json", WriteModuleMessage(ModuleRequestOf(ModuleRequest::kCheck))},
        {L"request-02-resolve.json", WriteModuleMessage(ModuleRequestOf(ModuleRequest::kResolve))},
        {L"request-03-switch.json", WriteModuleMessage(FullMessage(ModuleRequest::kSwitch))},
        {L"request-04-switch-state.json", WriteModuleMessage(FullMessage(ModuleRequest::kSwitchState))},
        {L"request-05-progress.json", WriteModuleMessage(FullMessage(ModuleRequest::kProgress))},
        {L"request-06-cancel.json", WriteModuleMessage(FullMessage(ModuleRequest::kCancel))},
        {L"request-07-message.json", WriteModuleMessage(FullMessage(ModuleRequest::kMessage))},
        {L"request-08.json", WriteModuleMessage(FullMessage(ModuleRequest::kPlain8))},
        {L"request-09-sync-anonymous.json", WriteModuleMessage(FullMessage(ModuleRequest::kSyncAnonymous))},
        {L"request-10-button-message.json", WriteModuleMessage(FullMessage(ModuleRequest::kButtonMessage))},
        {L"request-11-dialog.json", WriteModuleMessage(FullMessage(ModuleRequest::kDialog))},
        {L"request-11-dialog-bare.json", WriteModuleMessage(ModuleRequestOf(ModuleRequest::kDialog))},
        {L"request-12-sync.json", WriteModuleMessage(FullMessage(ModuleRequest::kSync))},
        {L"request-13.json", WriteModuleMessage(FullMessage(ModuleRequest::kPlain13))},
    };
    ExpectGoldens(cases);
}

TEST(ModuleRecordsGolden, AnswersAndSubResults)
{
    ModuleResult check = Answer(ModuleRequest::kCheck);
    check.level = 40.0;
    check.resultText = L"3";
    check.resultDescription = L"Three problems";
    check.resultDetails = L"Details";
    // The findings travel inside the answer as JSON text of their own, so they are turned into
    // text before the answer is written.
    check.subResults = SubResultsToJSON(kFindings);
    ModuleResult progress = Answer(ModuleRequest::kProgress);
    progress.level = 37.5;
    ModuleResult switchState = Answer(ModuleRequest::kSwitchState);
    switchState.switchState = 1;
    ModuleResult dialog = Answer(ModuleRequest::kDialog);
    dialog.buttons = kButtons;
    dialog.checkBoxes = kCheckBoxes;

    const GoldenCase cases[] = {
        {L"answer-check.json", WriteModuleResult(check)},
        {L"answer-progress.json", WriteModuleResult(progress)},
        {L"answer-switch-state.json", WriteModuleResult(switchState)},
        {L"answer-dialog.json", WriteModuleResult(dialog)},
        {L"subresults.json", SubResultsToJSON(kFindings)},
        {L"subresults-escaped.json",
         SubResultsToJSON({{1, 12.25, L"Line\nbreak \"quoted\" C:\\path\ttab Gr\u00f6\u00dfe"}, {3, 100.0, L""}})},
    };
    ExpectGoldens(cases);
    // An empty list is still written as an array, not as empty text.
    EXPECT_EQ(SubResultsToJSON({}), L"[]");
}

// An answer counts only as an array holding exactly one object that has a ModuleRequest. Anything
// else gives level 0 and empty text, so the 80 in the row without a request is lost.
TEST(ModuleRecordsRead, AnswerMustBeOneObjectWithItsRequest)
{
    struct Case
    {
        const wchar_t* answer;
        double level;
        const wchar_t* text;
    };
    // The reader itself sets no upper limit: 250 stays 250 here, and it is the writer that limits
    // levels to 100. The integer -1 becomes 2^32 - 1 = 4294967295. The string "40" is not
    // converted to a number, nor the number 7 to text. In the last row the text breaks off after
    // the level, and the 40 already seen is not used.
    const Case cases[] = {
        {L"[{\"ModuleRequest\":1,\"ResultLevel\":40,\"ResultText\":\"3\"}]", 40.0, L"3"},
        {L"{\"ModuleRequest\":1,\"ResultLevel\":40,\"ResultText\":\"3\"}", 0.0, L""},
        {L"[{\"ModuleRequest\":1,\"ResultLevel\":40,\"ResultText\":\"3\"},{}]", 0.0, L""},
        {L"[{\"ResultLevel\":80,\"ResultText\":\"3\"}]", 0.0, L""},
        {L"[[{\"ModuleRequest\":1,\"ResultLevel\":40}]]", 0.0, L""},
        {L"[{\"ModuleRequest\":1,\"ResultLevel\":250}]", 250.0, L""},
        {L"[{\"ModuleRequest\":1,\"ResultLevel\":37.5}]", 37.5, L""},
        {L"[{\"ModuleRequest\":5,\"ResultLevel\":100.000000}]", 100.0, L""},
        // An integer is taken as its unsigned 32-bit value.
        {L"[{\"ModuleRequest\":1,\"ResultLevel\":-1}]", 4294967295.0, L""},
        // Values without a number in them give 0.
        {L"[{\"ModuleRequest\":1,\"ResultLevel\":\"40\",\"ResultText\":7}]", 0.0, L""},
        {L"[{\"ModuleRequest\":1,\"ResultLevel\":{}}]", 0.0, L""},
        {L"", 0.0, L""},
        {L"no JSON at all", 0.0, L""},
        {L"[{\"ModuleRequest\":1,\"ResultLevel\":40", 0.0, L""},
    };
    for (const Case& c : cases)
    {
        const ModuleResult result = ReadModuleResult(c.answer);
        EXPECT_EQ(result.level, c.level) << Utf8(c.answer);
        EXPECT_EQ(result.resultText, c.text) << Utf8(c.answer);
        EXPECT_TRUE(result.resultDescription.empty() && result.resultDetails.empty()) << Utf8(c.answer);
    }
}

TEST(ModuleRecordsRead, AnswerPartsByRequestType)
{
    ModuleResult written = Answer(ModuleRequest::kCheck);
    written.level = 12.5;
    written.resultText = L"2 problems";
    written.resultDescription = L"Description";
    written.resultDetails = L"Details";
    written.subResults = SubResultsToJSON(kFindings);
    // The switch state and the buttons do not belong to a check answer; they are set to show that
    // the round trip drops them.
    written.switchState = 9;
    written.buttons = kButtons;
    ModuleResult read = ReadModuleResult(WriteModuleResult(written));
    EXPECT_EQ(read.request.requestType, ModuleRequest::kCheck);
    EXPECT_EQ(read.level, 12.5);
    EXPECT_EQ(read.resultText, L"2 problems");
    EXPECT_EQ(read.resultDescription, L"Description");
    EXPECT_EQ(read.resultDetails, L"Details");
    EXPECT_EQ(read.subResults, written.subResults) << "a run in the tray keeps its findings";
    EXPECT_EQ(read.switchState, 0) << "only an answer to request 4 has a switch state";
    EXPECT_TRUE(read.buttons.empty()) << "only an answer to request 11 has buttons";

    // Second stage of reading: the answer only hands over the findings' text, and this call turns
    // it into entries.
    const std::vector<SubResult> findings = ReadSubResults(read.subResults);
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].type, 2);
    EXPECT_EQ(findings[0].level, 10.5);
    EXPECT_EQ(findings[0].text, L"a");
    EXPECT_EQ(findings[1].text, L"b");

    // The same object under another type: the 9 dropped above now comes through, so the type alone
    // decides.
    written.request.requestType = ModuleRequest::kSwitchState;
    EXPECT_EQ(ReadModuleResult(WriteModuleResult(written)).switchState, 9);

    written.request.requestType = ModuleRequest::kDialog;
    written.checkBoxes = kCheckBoxes;
    read = ReadModuleResult(WriteModuleResult(written));
    ASSERT_EQ(read.buttons.size(), 2u);
    EXPECT_EQ(read.buttons[1].text, L"Cancel");
    // The id goes out as 18446744073709551615 and must come back as -1, not as a value cut to some
    // limit.
    EXPECT_EQ(read.buttons[1].id, -1) << "written as 2^64 - 1";
    EXPECT_EQ(read.buttons[1].type, 2);
    ASSERT_EQ(read.checkBoxes.size(), 2u);
    EXPECT_EQ(read.checkBoxes[0].id, -1);
    EXPECT_TRUE(read.checkBoxes[0].checked);
    EXPECT_FALSE(read.checkBoxes[1].checked);
    EXPECT_EQ(read.checkBoxes[1].text, L"Later");
}

TEST(ModuleRecordsRead, TheTrayReadsWhatEveryRequestTypeCarries)
{
    // The range starts at kNone and ends one past kPlain13, so a type beyond the last named one
    // must survive the trip too.
    for (int type = ModuleRequest::kNone; type <= ModuleRequest::kPlain13 + 1; ++type)
    {
        const std::wstring written = WriteModuleMessage(FullMessage(type));
        const ModuleMessage read = ReadModuleMessage(written);
        EXPECT_EQ(read.requestType, type);
        // Comparing the second text with the first covers all written members at once: one that
        // the reader skipped would fall back to its default and change the text, because
        // FullMessage gives every field a value.
        EXPECT_EQ(WriteModuleMessage(read), written) << "request " << type;
    }
    const ModuleMessage dialog = ReadModuleMessage(WriteModuleMessage(FullMessage(ModuleRequest::kDialog)));
    ASSERT_EQ(dialog.buttons.size(), 2u);
    EXPECT_EQ(dialog.buttons[1].id, -1);
    EXPECT_EQ(dialog.showTimeMs, 15000);
    EXPECT_EQ(dialog.check, ModuleMessage::kNoValue) << "members of other types are not read";

    // Valid JSON that is not a request leaves the message at its defaults instead of failing.
    const ModuleMessage nothing = ReadModuleMessage(L"[1,2]");
    EXPECT_EQ(nothing.requestType, ModuleRequest::kNone);
    EXPECT_EQ(nothing.check, ModuleMessage::kNoValue);
    EXPECT_EQ(nothing.showTimeMs, ModuleMessage::kShowUntilClosed);
}

TEST(ModuleRecordsRead, ButtonsAndCheckBoxesSkipWhatIsNoObject)
{
    JsonValue buttons;
    // Two of the five entries are objects, so the fifth entry becomes readButtons[1]: skipped
    // entries leave no gap. Missing members give empty text or 0, and the unknown member is
    // ignored.
    ASSERT_TRUE(buttons.Parse(L"[{\"BTTX\":\"OK\"},5,\"x\",null,{\"BTID\":3,\"BTTY\":1,\"Other\":2}]"));
    const std::vector<ModuleMessageButton> readButtons = ReadModuleButtons(buttons);
    ASSERT_EQ(readButtons.size(), 2u);
    EXPECT_EQ(readButtons[0].text, L"OK");
    EXPECT_EQ(readButtons[0].id, 0);
    EXPECT_EQ(readButtons[0].type, 0);
    EXPECT_EQ(readButtons[1].text, L"");
    EXPECT_EQ(readButtons[1].id, 3);
    EXPECT_EQ(readButtons[1].type, 1);

    JsonValue checkBoxes;
    // The leading empty array is skipped as well, since an entry must be an object. Unlike in the
    // button list, the negative id stands here as a plain -4 and is read as such.
    ASSERT_TRUE(checkBoxes.Parse(L"[[],{\"CBTX\":\"Later\"},{\"CBID\":-4,\"CBCH\":true}]"));
    const std::vector<ModuleMessageCheckBox> readBoxes = ReadModuleCheckBoxes(checkBoxes);
    ASSERT_EQ(readBoxes.size(), 2u);
    EXPECT_EQ(readBoxes[0].text, L"Later");
    EXPECT_FALSE(readBoxes[0].checked);
    EXPECT_EQ(readBoxes[1].id, -4);
    EXPECT_TRUE(readBoxes[1].checked);

    // A value that is no array, or holds nothing, reads as an empty list.
    EXPECT_TRUE(ReadModuleButtons(JsonValue(L"not an array")).empty());
    EXPECT_TRUE(ReadModuleCheckBoxes(JsonValue()).empty());
}

TEST(ModuleRecordsRead, SubResultsReadBackAsWritten)
{
    // Line feed, tab, backspace, form feed and carriage return are the five control characters
    // with an escape, so they must come back unchanged.
    const std::vector<SubResult> written = {{1, 12.25, L"Line\nbreak \"quoted\" C:\\path\ttab\b\f\r"}, {7, 99.5, L""}};
    const std::vector<SubResult> read = ReadSubResults(SubResultsToJSON(written));
    ASSERT_EQ(read.size(), written.size());
    for (size_t i = 0; i < read.size(); ++i)
    {
        EXPECT_EQ(read[i].type, written[i].type);
        EXPECT_EQ(read[i].level, written[i].level);
        EXPECT_EQ(read[i].text, written[i].text);
    }
    // This form returns only the list, so unreadable text and an empty list look the same; the
    // form with an output parameter tells them apart.
    EXPECT_TRUE(ReadSubResults(L"").empty());
    EXPECT_TRUE(ReadSubResults(L"{\"SRType\":1}").empty());
    EXPECT_EQ(ReadSubResults(L"[{\"SRType\":1},2]").size(), 1u);
}

// Levels that are not finite are written within the range, so the answer
// and its findings read back instead of reading as "nothing found".
TEST(ModuleRecordsRead, LevelsThatAreNotFiniteReadBackInRange)
{
    // The expected level stands beside the input because NaN compares unequal even to itself. The
    // finite 250 shows that the upper limit holds for ordinary numbers too.
    const struct
    {
        double level;
        double read;
    } cases[] = {{HUGE_VAL, 100.0}, {-HUGE_VAL, 0.0}, {std::nan(""), 0.0}, {250.0, 100.0}};
    for (const auto& c : cases)
    {
        ModuleResult answer = Answer(ModuleRequest::kCheck);
        answer.level = c.level;
        answer.resultText = L"found";
        // The same level passes through both writers, once in the finding and once in the answer,
        // and each has to limit it.
        answer.subResults = SubResultsToJSON({{1, c.level, L"finding"}});
        const ModuleResult back = ReadModuleResult(WriteModuleResult(answer));
        EXPECT_EQ(back.request.requestType, ModuleRequest::kCheck) << c.level;
        EXPECT_EQ(back.level, c.read) << c.level;
        EXPECT_EQ(back.resultText, L"found") << c.level;
        std::vector<SubResult> findings;
        ASSERT_TRUE(ReadSubResults(back.subResults, findings)) << c.level;
        ASSERT_EQ(findings.size(), 1u) << c.level;
        EXPECT_EQ(findings[0].level, c.read) << c.level;
    }

    // A list that cannot be read is a failure, told apart from an empty one.
    std::vector<SubResult> findings = kFindings;
    // This is how older Microsoft C runtimes print infinity; it is no JSON number, so the whole
    // list is refused.
    EXPECT_FALSE(ReadSubResults(L"[{\"SRLevel\":1.#INF00}]", findings));
    EXPECT_TRUE(findings.empty());
    EXPECT_FALSE(ReadSubResults(L"{\"SRType\":1}", findings));
    EXPECT_TRUE(ReadSubResults(L"[]", findings));
    EXPECT_TRUE(ReadSubResults(L"", findings));
}

// The reader refuses raw control characters, and the writer escapes only five
// of them: the others are replaced, so the record stays readable.
TEST(ModuleRecordsRead, ControlCharactersCannotMakeARecordUnreadable)
{
    // A hex escape takes every hex digit that follows it, so the spaces after these matter:
    // without one, the "e" of "escape" would join the number.
    const std::vector<SubResult> read = ReadSubResults(SubResultsToJSON({{0, 1.0, L"bell \x07 escape \x1b"}}));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].text, L"bell \xFFFD escape \xFFFD");

    ModuleResult answer = Answer(ModuleRequest::kCheck);
    // A raw control character in the text would make the reader refuse the whole answer, and this
    // level would come back as 0.
    answer.level = 30.0;
    answer.resultText = L"Key \x01name";
    const ModuleResult back = ReadModuleResult(WriteModuleResult(answer));
    EXPECT_EQ(back.level, 30.0);
    EXPECT_EQ(back.resultText, L"Key \xFFFDname");
}
