#pragma once
// The text box's own key translation for the German keyboard layout: a pure
// function of the virtual key, the modifier state and the dead keys still
// pending from earlier presses. The text box keeps the pending dead keys
// between presses; the platform's character translation is never used, so
// the box types the same characters whatever layout the system has.
//
//   ZoDeadKeys pending;
//   ZoKeyText typed = TranslateGermanKey(VK_OEM_5, ZoKeyState{}, pending);   // dead circumflex: no text
//   typed = TranslateGermanKey('E', ZoKeyState{}, typed.pending);             // L"\u00EA"
//
// Other layouts are not translated.
#include <windows.h>

#include <string>

struct ZoKeyState
{
    bool shift = false;
    bool capsLock = false; // toggled on
    bool ctrl = false;
    bool alt = false;
    bool numLock = false; // toggled on
};

// The three accents of the layout's dead keys, each waiting for the next key.
struct ZoDeadKeys
{
    bool circumflex = false;
    bool acute = false;
    bool grave = false;

    [[nodiscard]] bool Any() const { return circumflex || acute || grave; }
    bool operator==(const ZoDeadKeys&) const = default;
};

struct ZoKeyText
{
    std::wstring text; // empty: the key types nothing
    ZoDeadKeys pending;
};

namespace ZoKeys
{
constexpr wchar_t kCircumflex = 0x005E;
constexpr wchar_t kAcute = 0x00B4;
constexpr wchar_t kGrave = 0x0060;
} // namespace ZoKeys

// The modifier state of the calling thread's keyboard, as its messages left it.
[[nodiscard]] ZoKeyState ReadThreadKeyState();

// What the key types in the state given and which dead keys wait afterwards.
[[nodiscard]] ZoKeyText TranslateGermanKey(UINT virtualKey, const ZoKeyState& state, ZoDeadKeys pending);
