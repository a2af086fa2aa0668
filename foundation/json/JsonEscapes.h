#pragma once
// The control characters JSON text writes as a backslash and a letter; reader
// and writer share the one list.
struct JsonEscape
{
    wchar_t letter;    // after the backslash
    wchar_t character; // what it stands for
};

constexpr JsonEscape kJsonControlEscapes[] = {
    {L'b', L'\b'}, {L'f', L'\f'}, {L'n', L'\n'}, {L'r', L'\r'}, {L't', L'\t'},
};

// The character of an escape letter, or 0 when the letter is none of them.
constexpr wchar_t JsonEscapedCharacter(wchar_t letter)
{
    for (const JsonEscape& escape : kJsonControlEscapes)
        if (escape.letter == letter)
            return escape.character;
    return 0;
}

// The escape letter of a control character, or 0 when it has none.
constexpr wchar_t JsonEscapeLetter(wchar_t character)
{
    for (const JsonEscape& escape : kJsonControlEscapes)
        if (escape.character == character)
            return escape.letter;
    return 0;
}
