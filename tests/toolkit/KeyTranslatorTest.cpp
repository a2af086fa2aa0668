// The text box's key translation: one table of presses, each with the
// modifier state and the dead keys waiting before it, run through the pure
// translator; sequences carry the pending dead keys from press to press.
#include "toolkit/input/ZoKeyTranslator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The states are aggregates, so a flag left out of the braces takes its default, and the
// translator reads no live keyboard state. A press therefore gives the same result on any machine.
constexpr ZoKeyState kPlain{};
constexpr ZoKeyState kShift{.shift = true};
constexpr ZoKeyState kCaps{.capsLock = true};
constexpr ZoKeyState kCapsShift{.shift = true, .capsLock = true};
constexpr ZoKeyState kCtrl{.ctrl = true};
// Windows reports AltGr as Ctrl and Alt held together. Only the second flag separates AltGr+q,
// which types a sign, from a Ctrl press, which types nothing.
constexpr ZoKeyState kAltGr{.ctrl = true, .alt = true};
constexpr ZoKeyState kNumLock{.numLock = true};
// CapsLock is on beside NumLock because it counts as Shift here, and a shifted keypad digit or
// decimal key is expected to give no text even though NumLock is on.
constexpr ZoKeyState kNumLockCaps{.capsLock = true, .numLock = true};

struct Press
{
    UINT key;
    ZoKeyState state;
};

struct Sequence
{
    const char* name;
    std::vector<Press> presses;
    std::wstring typed; // all the presses typed, joined
    // Needed beside the text because two rows can type the same and still differ: the circumflex
    // alone and Ctrl+x both type nothing, but only the first leaves an accent waiting.
    ZoDeadKeys pendingAfter;
};

// Plays the presses in order as a text box would. The caller passes in the dead keys waiting at
// the start and finds in the same variable those still waiting after the last press.
std::wstring Type(const std::vector<Press>& presses, ZoDeadKeys& pending)
{
    std::wstring typed;
    for (const Press& press : presses)
    {
        // A press may type no character, one, or two. Circumflex then x gives nothing for the
        // first press and "^x" for the second, because the accent cannot combine and comes out
        // ahead of the letter.
        const ZoKeyText result = TranslateGermanKey(press.key, press.state, pending);
        typed += result.text;
        // The pending state is replaced, not merged. A key that should leave the accent waiting,
        // such as Shift pressed again or AltGr+x, has to hand it back in its result, or the accent
        // would be lost here.
        pending = result.pending;
    }
    return typed;
}

TEST(KeyTranslatorTest, GermanLayoutSequences)
{
    const ZoDeadKeys none{};
    const ZoDeadKeys circumflex{.circumflex = true};
    const ZoDeadKeys grave{.grave = true};
    // Space after an accent is the easiest case to get wrong. A plain Space is used up and gives
    // "^", Shift+Space after the circumflex gives "^" and a space, but Shift+Space after the acute
    // gives the accent alone. An accent key after an accent types both signs and leaves nothing
    // waiting.
    const std::vector<Sequence> table = {
        // CapsLock XOR Shift.
        {"a", {{'A', kPlain}}, L"a", none},
        {"Shift+a", {{'A', kShift}}, L"A", none},
        {"CapsLock a", {{'A', kCaps}}, L"A", none},
        {"CapsLock Shift+a", {{'A', kCapsShift}}, L"a", none},
        {"CapsLock shifts digits too", {{'3', kCaps}}, L"\u00A7", none},
        {"digits and their shifted signs", {{'0', kPlain}, {'0', kShift}, {'7', kShift}}, L"0=/", none},
        {"umlauts and sharp s",
         {{VK_OEM_7, kPlain}, {VK_OEM_3, kShift}, {VK_OEM_1, kPlain}, {VK_OEM_4, kPlain}},
         L"\u00E4\u00D6\u00FC\u00DF",
         none},
        {"punctuation",
         {{VK_OEM_COMMA, kShift}, {VK_OEM_MINUS, kShift}, {VK_OEM_102, kPlain}, {VK_OEM_2, kPlain}},
         L";_<#",
         none},
        {"Shift on the circumflex key gives the degree sign", {{VK_OEM_5, kShift}}, L"\u00B0", none},
        // Dead keys.
        {"circumflex alone waits", {{VK_OEM_5, kPlain}}, L"", circumflex},
        {"circumflex e", {{VK_OEM_5, kPlain}, {'E', kPlain}}, L"\u00EA", none},
        {"circumflex Shift+e", {{VK_OEM_5, kPlain}, {'E', kShift}}, L"\u00CA", none},
        {"circumflex x", {{VK_OEM_5, kPlain}, {'X', kPlain}}, L"^x", none},
        {"circumflex Space", {{VK_OEM_5, kPlain}, {VK_SPACE, kPlain}}, L"^", none},
        {"circumflex Shift+Space keeps the space", {{VK_OEM_5, kPlain}, {VK_SPACE, kShift}}, L"^ ", none},
        {"circumflex twice", {{VK_OEM_5, kPlain}, {VK_OEM_5, kPlain}}, L"^^", none},
        {"circumflex then acute key", {{VK_OEM_5, kPlain}, {VK_OEM_6, kPlain}}, L"^\u00B4", none},
        {"circumflex Backspace turns the accent into text", {{VK_OEM_5, kPlain}, {VK_BACK, kPlain}}, L"^", none},
        {"acute a", {{VK_OEM_6, kPlain}, {'A', kPlain}}, L"\u00E1", none},
        {"acute twice", {{VK_OEM_6, kPlain}, {VK_OEM_6, kPlain}}, L"\u00B4\u00B4", none},
        {"acute Shift+Space", {{VK_OEM_6, kPlain}, {VK_SPACE, kShift}}, L"\u00B4", none},
        {"Shift+acute key is the grave, then Shift+a", {{VK_OEM_6, kShift}, {'A', kShift}}, L"\u00C0", none},
        {"Shift pressed again between keeps the grave waiting",
         {{VK_OEM_6, kShift}, {VK_SHIFT, kShift}, {'A', kShift}},
         L"\u00C0",
         none},
        {"grave alone waits", {{VK_OEM_6, kShift}}, L"", grave},
        {"grave u", {{VK_OEM_6, kShift}, {'U', kPlain}}, L"\u00F9", none},
        {"grave then circumflex key", {{VK_OEM_6, kShift}, {VK_OEM_5, kPlain}}, L"`^", none},
        // AltGr and Ctrl.
        {"AltGr+e", {{'E', kAltGr}}, L"\u20AC", none},
        {"AltGr+q", {{'Q', kAltGr}}, L"@", none},
        {"AltGr row",
         {{'7', kAltGr}, {'8', kAltGr}, {'9', kAltGr}, {'0', kAltGr}, {VK_OEM_4, kAltGr}},
         L"{[]}\\",
         none},
        {"AltGr after a dead key puts the accent first", {{VK_OEM_5, kPlain}, {'Q', kAltGr}}, L"^@", none},
        {"AltGr on a key without a sign leaves the accent waiting",
         {{VK_OEM_5, kPlain}, {'X', kAltGr}},
         L"",
         circumflex},
        {"Ctrl+x types nothing", {{'X', kCtrl}}, L"", none},
        // The keypad.
        {"keypad digits with NumLock",
         {{VK_NUMPAD1, kNumLock}, {VK_NUMPAD9, kNumLock}, {VK_DECIMAL, kNumLock}},
         L"19,",
         none},
        {"keypad digits without NumLock", {{VK_NUMPAD1, kPlain}, {VK_DECIMAL, kPlain}}, L"", none},
        {"keypad digits when CapsLock shifts", {{VK_NUMPAD5, kNumLockCaps}, {VK_DECIMAL, kNumLockCaps}}, L"", none},
        {"keypad operators",
         {{VK_MULTIPLY, kPlain}, {VK_ADD, kPlain}, {VK_SUBTRACT, kPlain}, {VK_DIVIDE, kPlain}},
         L"*+-/",
         none},
        {"keys without text",
         {{VK_LEFT, kPlain}, {VK_DELETE, kPlain}, {VK_F5, kPlain}, {VK_RETURN, kPlain}},
         L"",
         none},
    };
    for (const Sequence& row : table)
    {
        // A new state for each row keeps an accent left by one sequence from joining the first
        // letter of the next.
        ZoDeadKeys pending;
        EXPECT_EQ(Type(row.presses, pending), row.typed) << row.name;
        // An accent wrongly kept would not show in the typed text, only in the press after it, so
        // the state is compared too.
        EXPECT_EQ(pending, row.pendingAfter) << row.name;
    }
}
} // namespace
