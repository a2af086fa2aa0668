#pragma once
// Formatting of texts that come from outside the program, such as localised
// texts from Texts.ini used as printf formats. A translated text may carry a
// stray or wrong "%": each conversion is checked against the arguments given
// (kind and count) before anything is formatted, so a bad text can never read
// an argument that is not there. A text that does not fit comes back
// unformatted, with one trace line.
//
//   KvString line = FormatLocalizedText(LoadLocalizedString(...), {doneCount});
//
// Accepted conversions: %d %i %u %x %X %o %c for integers (with h, l, ll or
// I64), %e %E %f %g %G %a %A for reals (with l), %s and %ls for texts, flags
// "-+ #0", a width and a precision of at most three digits each, and "%%".
// Not accepted: "*" widths, positional arguments, %n, %p, narrow texts.
// A text with fewer conversions than arguments is fine.
#include "foundation/text/KvString.h"

#include <initializer_list>
#include <string>

class TextArgument
{
  public:
    enum class Kind
    {
        Integer,
        Real,
        Text
    };

    TextArgument(int value) : m_kind(Kind::Integer), m_integer(value) {}
    TextArgument(unsigned value) : m_kind(Kind::Integer), m_integer(value) {}
    TextArgument(long value) : m_kind(Kind::Integer), m_integer(value) {}
    TextArgument(unsigned long value) : m_kind(Kind::Integer), m_integer(value) {}
    TextArgument(long long value) : m_kind(Kind::Integer), m_integer(value) {}
    TextArgument(unsigned long long value) : m_kind(Kind::Integer), m_integer(static_cast<long long>(value)) {}
    TextArgument(double value) : m_kind(Kind::Real), m_real(value) {}
    TextArgument(const wchar_t* text) : m_kind(Kind::Text), m_text(text ? text : L"") {}
    // The string must outlive the formatting call (a temporary in the call does).
    TextArgument(const KvString& text) : m_kind(Kind::Text), m_text(text.GetString()) {}

    [[nodiscard]] Kind GetKind() const { return m_kind; }
    [[nodiscard]] long long GetInteger() const { return m_integer; }
    [[nodiscard]] double GetReal() const { return m_real; }
    [[nodiscard]] const wchar_t* GetText() const { return m_text; }

  private:
    Kind m_kind;
    long long m_integer = 0;
    double m_real = 0.0;
    const wchar_t* m_text = L"";
};

// The formatted text, or the format itself when one of its conversions is
// not accepted or does not fit the arguments.
KvString FormatLocalizedText(const KvString& format, std::initializer_list<TextArgument> arguments);

// What stands for a text that Texts.ini lacks, so the line still says what
// happened: the key, then each argument after a blank.
std::wstring KeyWithArguments(const wchar_t* key, std::initializer_list<TextArgument> arguments);
