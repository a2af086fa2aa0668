/*
 * Turns a count of seconds since 1970 into date, time and combined texts in local time.
 * FormatLocalDateTime builds a locale name from the user's Windows settings and passes it on to
 * FormatLocalDateTimeIn, which splits the moment into calendar fields once and formats those
 * fields up to three times. The run-time locale is held by an owning pointer for that one call,
 * and a moment or locale that cannot be made ready gives empty texts.
 */
#include "foundation/system/LocalDateTime.h"

#include <windows.h>

#include <locale.h>
#include <time.h>
#include <wchar.h>

#include <memory>
#include <type_traits>

namespace
{
// Each formatted text holds at most this many characters.
constexpr size_t kFormattedChars = 128;
constexpr int kLocaleInfoChars = 128;

struct LocaleDeleter
{
    void operator()(_locale_t locale) const { _free_locale(locale); }
};
using OwnedLocale = std::unique_ptr<std::remove_pointer_t<_locale_t>, LocaleDeleter>;

OwnedLocale CreateLocale(const std::string& name)
{
    // Wine's run-time knows only some of the names Windows' own accepts.
    for (const char* candidate : {name.c_str(), "", "C"})
    {
        if (OwnedLocale locale{_create_locale(LC_ALL, candidate)})
            return locale;
    }
    return nullptr;
}

std::string LocaleInfo(LCTYPE type)
{
    char text[kLocaleInfoChars] = {};
    return GetLocaleInfoA(LOCALE_USER_DEFAULT, type, text, kLocaleInfoChars) > 0 ? std::string(text) : std::string();
}

CString Formatted(const wchar_t* format, const tm& moment, _locale_t locale)
{
    wchar_t text[kFormattedChars] = {};
    // 0 means the text did not fit or came out empty; the buffer's content is then unspecified, so
    // it is not returned.
    if (_wcsftime_l(text, kFormattedChars, format, &moment, locale) == 0)
        return CString();
    return CString(text);
}
} // namespace

std::string UserLocaleName()
{
    std::string name = LocaleInfo(LOCALE_SENGLANGUAGE);
    const std::string country = LocaleInfo(LOCALE_SENGCOUNTRY);
    if (!country.empty())
        name += "_" + country;
    // With code page 1252, "German" and "Germany" give "German_Germany.1252"; without the country
    // it is "German.1252".
    name += "." + std::to_string(GetACP());
    return name;
}

CString FormatLocalDateTimeIn(const std::string& localeName, int64_t seconds, CString* timeText, CString* dateTimeText)
{
    // Cleared before the first early return, so a caller's old text does not outlive a failure.
    if (timeText)
        *timeText = CString();
    if (dateTimeText)
        *dateTimeText = CString();
    if (seconds < 0)
        return CString();
    const __time64_t moment = seconds;
    tm local{};
    if (_localtime64_s(&local, &moment) != 0)
        return CString();
    const OwnedLocale locale = CreateLocale(localeName);
    if (!locale)
        return CString();
    if (timeText)
        *timeText = Formatted(L"%X", local, locale.get());
    if (dateTimeText)
        *dateTimeText = Formatted(L"%c", local, locale.get());
    return Formatted(L"%x", local, locale.get());
}

CString FormatLocalDateTime(int64_t seconds, CString* timeText, CString* dateTimeText)
{
    return FormatLocalDateTimeIn(UserLocaleName(), seconds, timeText, dateTimeText);
}
