#pragma once
// The reader's scalar steps: escapes of quoted text and the conversion of a
// collected value text into a JsonValue.
#include "foundation/json/JsonValue.h"

#include <string>
#include <string_view>

// Results of JsonUnescape, JsonParseScalar and JsonEscapeScanner::Status.
constexpr int kJsonTextMalformed = -1;
constexpr int kJsonTextIncomplete = 0;
constexpr int kJsonTextComplete = 1;

// Follows the escapes of a quoted text one character at a time, so the reader
// can test at every quote whether the text so far is complete without scanning
// it again (a text full of escaped quotes would otherwise cost quadratic time).
// \" \\ \b \f \n \r \t become their characters; \/ and \uXXXX are kept as written.
class JsonEscapeScanner
{
  public:
    void Reset();
    void Feed(wchar_t character);
    // Malformed once any escape was bad; incomplete while the text ends inside an escape.
    int Status() const;
    // The unescaped text; meaningful when Status() is complete.
    const std::wstring& Text() const { return m_text; }

  private:
    enum class State
    {
        Plain,
        AfterBackslash,
        Unicode,
    };
    State m_state = State::Plain;
    int m_unicodeCount = 0; // characters seen after \u
    bool m_unicodeBad = false;
    bool m_malformed = false;
    std::wstring m_text;
};

// Replaces text by its unescaped form when it is complete; the result says which.
int JsonUnescape(std::wstring& text);

// A trimmed value text: 1 stores the value, 0 it is not a complete value,
// -1 a malformed number or string.
int JsonParseScalar(std::wstring_view text, unsigned flags, JsonValue& value);
