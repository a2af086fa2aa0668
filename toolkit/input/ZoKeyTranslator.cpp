/*
 * Turns a virtual key code and the modifier state into the text a German keyboard gives, using
 * tables of its own. A dead key gives no text at first: it sets a flag in the pending set, and a
 * later key uses that up. Nothing is stored between calls, so the caller has to pass the returned
 * pending set into the next call. ReadThreadKeyState supplies the modifier state for the key being
 * handled.
 */
#include "toolkit/input/ZoKeyTranslator.h"

#include <array>

namespace
{
// The order matters: WithAccent takes the value minus one as the row of the vowel tables, so
// Acute, 2, picks row 1.
enum class Dead
{
    None,
    Circumflex,
    Acute,
    Grave
};

// A key's own text in one shift state, or the dead key it is.
struct OwnText
{
    std::wstring text;
    Dead dead = Dead::None;
};

struct KeyPair
{
    UINT key;
    wchar_t unshifted;
    wchar_t shifted;
};

// KeyOwnText answers the unshifted VK_OEM_5 before it searches here, so the 0 in that entry is not
// handed out as text.
constexpr std::array<KeyPair, 11> kPunctuation{{
    {VK_OEM_1, 0x00FC, 0x00DC},
    {VK_OEM_PLUS, 0x002B, 0x002A},
    {VK_OEM_COMMA, 0x002C, 0x003B},
    {VK_OEM_MINUS, 0x002D, 0x005F},
    {VK_OEM_PERIOD, 0x002E, 0x003A},
    {VK_OEM_2, 0x0023, 0x0027},
    {VK_OEM_3, 0x00F6, 0x00D6},
    {VK_OEM_4, 0x00DF, 0x003F},
    {VK_OEM_7, 0x00E4, 0x00C4},
    {VK_OEM_102, 0x003C, 0x003E},
    {VK_OEM_5, 0, 0x00B0}, // unshifted: the dead circumflex
}};

// Shifted digits '0' to '9'.
constexpr std::array<wchar_t, 10> kShiftedDigits{0x003D, 0x0021, 0x0022, 0x00A7, 0x0024,
                                                 0x0025, 0x0026, 0x002F, 0x0028, 0x0029};

struct AltGrKey
{
    UINT key;
    wchar_t text;
};

constexpr std::array<AltGrKey, 12> kAltGr{{
    {'0', 0x007D},
    {'2', 0x00B2},
    {'3', 0x00B3},
    {'7', 0x007B},
    {'8', 0x005B},
    {'9', 0x005D},
    {'E', 0x20AC},
    {'M', 0x00B5},
    {'Q', 0x0040},
    {VK_OEM_PLUS, 0x007E},
    {VK_OEM_4, 0x005C},
    {VK_OEM_102, 0x007C},
}};

// Vowels A, E, I, O, U with each accent: unshifted (small) and shifted (capital).
constexpr wchar_t kVowelKeys[] = L"AEIOU";
// Rows follow the order of Dead, columns the order of kVowelKeys.
constexpr std::array<std::array<wchar_t, 5>, 3> kSmallVowels{{
    {0x00E2, 0x00EA, 0x00EE, 0x00F4, 0x00FB}, // circumflex
    {0x00E1, 0x00E9, 0x00ED, 0x00F3, 0x00FA}, // acute
    {0x00E0, 0x00E8, 0x00EC, 0x00F2, 0x00F9}, // grave
}};
constexpr std::array<std::array<wchar_t, 5>, 3> kCapitalVowels{{
    {0x00C2, 0x00CA, 0x00CE, 0x00D4, 0x00DB},
    {0x00C1, 0x00C9, 0x00CD, 0x00D3, 0x00DA},
    {0x00C0, 0x00C8, 0x00CC, 0x00D2, 0x00D9},
}};

wchar_t AccentOf(Dead dead)
{
    switch (dead)
    {
    case Dead::Circumflex:
        return ZoKeys::kCircumflex;
    case Dead::Acute:
        return ZoKeys::kAcute;
    case Dead::Grave:
        return ZoKeys::kGrave;
    default:
        return 0;
    }
}

// The first pending accent in the order circumflex, acute, grave.
Dead FirstPending(const ZoDeadKeys& pending)
{
    if (pending.circumflex)
        return Dead::Circumflex;
    if (pending.acute)
        return Dead::Acute;
    if (pending.grave)
        return Dead::Grave;
    return Dead::None;
}

void Clear(ZoDeadKeys& pending, Dead dead)
{
    if (dead == Dead::Circumflex)
        pending.circumflex = false;
    else if (dead == Dead::Acute)
        pending.acute = false;
    else if (dead == Dead::Grave)
        pending.grave = false;
}

void Set(ZoDeadKeys& pending, Dead dead)
{
    if (dead == Dead::Circumflex)
        pending.circumflex = true;
    else if (dead == Dead::Acute)
        pending.acute = true;
    else if (dead == Dead::Grave)
        pending.grave = true;
}

// Gives what the key means with no accent waiting; shifted already includes CapsLock. A dead key
// answers empty text with its accent, and a key without text, such as an arrow, answers empty text
// and None.
OwnText KeyOwnText(UINT key, bool shifted, bool numLock)
{
    // The codes of the digit keys equal their ASCII characters, so the difference is the index:
    // shifted '2' reads kShiftedDigits[2], 0x0022.
    if (key >= '0' && key <= '9')
        return {std::wstring(1, shifted ? kShiftedDigits[key - '0'] : static_cast<wchar_t>(key)), Dead::None};
    if (key >= 'A' && key <= 'Z')
        return {std::wstring(1, shifted ? static_cast<wchar_t>(key) : static_cast<wchar_t>(key - 'A' + 'a')),
                Dead::None};
    if (key == VK_OEM_5 && !shifted)
        return {L"", Dead::Circumflex};
    if (key == VK_OEM_6)
        return {L"", shifted ? Dead::Grave : Dead::Acute};
    for (const KeyPair& pair : kPunctuation)
    {
        if (pair.key == key)
            return {std::wstring(1, shifted ? pair.shifted : pair.unshifted), Dead::None};
    }
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9)
        return {numLock && !shifted ? std::wstring(1, static_cast<wchar_t>(L'0' + (key - VK_NUMPAD0))) : L"",
                Dead::None};
    switch (key)
    {
    case VK_DECIMAL:
        return {numLock && !shifted ? L"," : L"", Dead::None};
    case VK_TAB:
        return {L"    ", Dead::None};
    case VK_SPACE:
        return {L" ", Dead::None};
    case VK_MULTIPLY:
        return {L"*", Dead::None};
    case VK_ADD:
        return {L"+", Dead::None};
    case VK_SUBTRACT:
        return {L"-", Dead::None};
    case VK_DIVIDE:
        return {L"/", Dead::None};
    default:
        return {};
    }
}

// A modifier's own press is no key that follows a dead key: Shift pressed
// again for a capital after a dead key keeps the accent waiting.
bool IsModifierKey(UINT key)
{
    switch (key)
    {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
        return true;
    default:
        return false;
    }
}

// The text of a key pressed while the accent waits.
std::wstring WithAccent(Dead accent, UINT key, bool shifted, bool numLock)
{
    const wchar_t mark = AccentOf(accent);
    // The accent must not be None, whose row would lie outside the tables; TranslateGermanKey
    // checks that before the call.
    const size_t row = static_cast<size_t>(accent) - 1;
    for (size_t vowel = 0; vowel < 5; ++vowel)
    {
        // Acute, then a shifted E: row 1, column 1 of the capitals, 0x00C9.
        if (key == static_cast<UINT>(kVowelKeys[vowel]))
            return std::wstring(1, shifted ? kCapitalVowels[row][vowel] : kSmallVowels[row][vowel]);
    }
    // Space gives the accent alone, except a shifted Space after the circumflex.
    if (key == VK_SPACE && !(shifted && accent == Dead::Circumflex))
        return std::wstring(1, mark);
    // KeyOwnText has no text for dead keys, so a second one is written out here: circumflex twice
    // gives two marks, and the second does not wait.
    if (key == VK_OEM_5 && !shifted)
        return std::wstring{mark, ZoKeys::kCircumflex};
    if (key == VK_OEM_6)
        return std::wstring{mark, shifted ? ZoKeys::kGrave : ZoKeys::kAcute};
    // A key without text of its own (Backspace, an arrow) turns the accent into text.
    return std::wstring(1, mark) + KeyOwnText(key, shifted, numLock).text;
}
} // namespace

ZoKeyState ReadThreadKeyState()
{
    ZoKeyState state;
    // GetKeyState has the pressed state in its high bit and the toggle state of a lock key in its
    // low bit. It follows the messages this thread has taken from its queue, so it fits the key
    // message being handled.
    state.shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    state.ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    state.alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
    state.capsLock = (GetKeyState(VK_CAPITAL) & 1) != 0;
    state.numLock = (GetKeyState(VK_NUMLOCK) & 1) != 0;
    return state;
}

// Tests in a fixed order: modifiers, Ctrl alone, Ctrl with Alt, a waiting accent, and last the
// key's own text. The early returns without text hand back the pending set unchanged, so an accent
// goes on waiting.
ZoKeyText TranslateGermanKey(UINT virtualKey, const ZoKeyState& state, ZoDeadKeys pending)
{
    ZoKeyText result{L"", pending};
    if (IsModifierKey(virtualKey))
        return result;
    if (state.ctrl && !state.alt)
        return result;

    // Windows reports AltGr as Ctrl and Alt together. A waiting acute followed by AltGr and Q
    // gives the accent and then 0x0040.
    if (state.ctrl && state.alt)
    {
        for (const AltGrKey& entry : kAltGr)
        {
            if (entry.key != virtualKey)
                continue;
            const Dead accent = FirstPending(pending);
            if (accent != Dead::None)
                result.text.push_back(AccentOf(accent));
            result.text.push_back(entry.text);
            // Clears all the flags, while an ordinary key below clears only the accent it used.
            result.pending = ZoDeadKeys{};
            return result;
        }
        return result;
    }

    // CapsLock and Shift cancel each other out. This holds for digits and punctuation too:
    // CapsLock with '1' gives 0x0021.
    const bool shifted = state.capsLock != state.shift;
    const Dead accent = FirstPending(pending);
    if (accent != Dead::None)
    {
        Clear(result.pending, accent);
        result.text = WithAccent(accent, virtualKey, shifted, state.numLock);
        return result;
    }
    OwnText own = KeyOwnText(virtualKey, shifted, state.numLock);
    Set(result.pending, own.dead);
    result.text = std::move(own.text);
    return result;
}
