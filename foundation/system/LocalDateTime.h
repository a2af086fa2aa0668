#pragma once
// A moment as the user reads it: date, time, and both, in the C run-time's
// formats "%x", "%X" and "%c" of the user's language and country.
//
// The locale is made for the one call (never set for the process: that would
// change number texts such as "%f" on every other thread while it runs).
#include "platform/PlatformString.h"

#include <cstdint>
#include <string>

// The date text of the moment (seconds since 1970) in local time; the time
// and the date-and-time texts go to the out values given. Empty texts for a
// negative moment.
CString FormatLocalDateTime(int64_t seconds, CString* timeText = nullptr, CString* dateTimeText = nullptr);

// The same in a named C run-time locale ("German_Germany.1252"); a name the
// run-time refuses falls back to the user's default locale, then to "C".
CString FormatLocalDateTimeIn(const std::string& localeName, int64_t seconds, CString* timeText = nullptr,
                              CString* dateTimeText = nullptr);

// "<language>_<country>.<ANSI code page>" of the user, in English; a part that
// cannot be read is left out.
std::string UserLocaleName();
