#pragma once
// Reals of the JSON writer: the caller's printf number format, adjusted to the
// precision and checked, then applied by the C run-time in the C locale.
#include <string>
#include <string_view>

class JsonRealFormat
{
  public:
    // precision below 0 writes no decimals; a format that is not one
    // conversion of a real (a, A, e, E, f, g, G) falls back to "%.*f".
    JsonRealFormat(std::wstring_view format, int precision);

    void Append(std::wstring& out, double number) const;

    const std::wstring& Format() const { return m_format; }

  private:
    std::wstring m_format;
    int m_precision;
    bool m_takesPrecision = false; // the format holds ".*"
};
