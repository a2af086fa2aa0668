/*
 * Checks and converts the text fields of a news message: ids, links, commands, colours and dates.
 * The functions keep no shared state and report refusal by their result, so CNewsfeedStore can
 * drop a message on the first field that fails. The date functions work in the local time zone of
 * the computer.
 */
#include "framework/services/NewsfeedItem.h"

#include <ctime>
#include <cwchar>
#include <string>

namespace
{
constexpr size_t kMaxIdChars = 64;
constexpr wchar_t kHttpsPrefix[] = L"https://";
constexpr wchar_t kStartCommand[] = L"start";
constexpr wchar_t kScanAllCommand[] = L"/scanall";
constexpr wchar_t kScanWord[] = L"scan";
constexpr wchar_t kScanSwitch[] = L"/scan:";
constexpr int kColourDigits = 6;
constexpr int kDateChars = 10;

bool IsAsciiLowerOrDigit(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9');
}

// Returns -1 for anything that is no hexadecimal digit, so the caller can tell it from the value
// 0.
int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// The caller must make sure that at + count lies inside the text; NewsfeedEndOfDay checks the
// length first. Signs and blanks are refused.
bool ReadDigits(const std::wstring& text, size_t at, size_t count, int& value)
{
    value = 0;
    for (size_t i = at; i < at + count; ++i)
    {
        if (text[i] < L'0' || text[i] > L'9')
            return false;
        value = value * 10 + (text[i] - L'0');
    }
    return true;
}
} // namespace

// Without dots, slashes or colons the id cannot name another folder or bring its own extension.
bool IsSafeNewsfeedId(const CString& id)
{
    const std::wstring text = id.GetString();
    if (text.empty() || text.size() > kMaxIdChars)
        return false;
    for (const wchar_t c : text)
        if (!IsAsciiLowerOrDigit(c) && !(c >= L'A' && c <= L'Z') && c != L'_' && c != L'-')
            return false;
    return true;
}

// Drops other characters instead of refusing them: "a.b" becomes "ab". An id accepted by
// IsSafeNewsfeedId comes back unchanged.
CString CutNewsfeedId(const CString& id)
{
    std::wstring cut;
    for (const wchar_t* c = id.GetString(); *c && cut.size() < kMaxIdChars; ++c)
        if (IsAsciiLowerOrDigit(*c) || (*c >= L'A' && *c <= L'Z') || *c == L'_' || *c == L'-')
            cut += *c;
    return CString(cut.c_str());
}

bool IsSafeNewsfeedLink(const CString& link)
{
    // The prefix matches in any case, and something must follow it.
    return _wcsnicmp(link.GetString(), kHttpsPrefix, wcslen(kHttpsPrefix)) == 0 &&
           link.GetLength() > static_cast<int>(wcslen(kHttpsPrefix));
}

// "Scan My_Mod" is lowered, turned into "/scan: my_mod", stripped of blanks and quoted as
// "/scan:my_mod". The command is emptied first, so it stays empty when the text is refused.
bool MakeNewsfeedCommand(const CString& text, CString& command)
{
    command.Empty();
    CString lower(text);
    lower.MakeLower();
    if (lower == CString(kStartCommand))
    {
        command = kScanAllCommand;
        return true;
    }
    if (wcsncmp(lower.GetString(), kScanWord, wcslen(kScanWord)) != 0)
        return false;
    lower.Replace(kScanWord, kScanSwitch);
    std::wstring line;
    for (const wchar_t* c = lower.GetString(); *c; ++c)
        if (*c != L' ')
            line += *c;
    // The module name ends up on the program's own command line: one plain
    // identifier, nothing that could add a switch or a quote.
    const std::wstring module = line.substr(wcslen(kScanSwitch));
    if (module.empty())
        return false;
    for (const wchar_t c : module)
        if (!IsAsciiLowerOrDigit(c) && c != L'_')
            return false;
    command = (L"\"" + line + L"\"").c_str();
    return true;
}

bool ParseNewsfeedColour(const CString& text, COLORREF& colour)
{
    if (text.GetLength() != kColourDigits)
        return false;
    int bytes[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        const int high = HexDigit(text.GetString()[2 * i]);
        const int low = HexDigit(text.GetString()[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[i] = high * 16 + low;
    }
    // Written only after all three pairs were read. "FF8000" gives 255, 128, 0, with red in the
    // low byte.
    colour = RGB(bytes[0], bytes[1], bytes[2]);
    return true;
}

bool NewsfeedEndOfDay(const CString& date, LONGLONG& seconds)
{
    const std::wstring text = date.GetString();
    if (text.size() != kDateChars)
        return false;
    int year = 0;
    int month = 0;
    int day = 0;
    if (!ReadDigits(text, 0, 4, year) || !ReadDigits(text, 5, 2, month) || !ReadDigits(text, 8, 2, day))
        return false;
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    std::tm local = {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = 23;
    local.tm_min = 59;
    local.tm_sec = 59;
    // Lets the runtime decide whether daylight saving time applies on that date; a fixed 0 would
    // shift summer dates by an hour.
    local.tm_isdst = -1;
    const __time64_t value = _mktime64(&local);
    if (value == -1)
        return false;
    seconds = value;
    return true;
}

// An empty result also stops a news request, as IsClientRequestComplete wants both dates filled.
CString FormatNewsfeedLocalDate(LONGLONG seconds)
{
    const __time64_t value = seconds;
    std::tm local = {};
    if (_localtime64_s(&local, &value) != 0)
        return CString();
    wchar_t text[32] = {};
    if (wcsftime(text, sizeof(text) / sizeof(text[0]), L"%Y-%m-%d", &local) == 0)
        return CString();
    return CString(text);
}
