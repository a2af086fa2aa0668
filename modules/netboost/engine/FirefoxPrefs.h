#pragma once
// prefs.js of a Firefox profile as the preference setting reads it, and the
// profile it belongs to.
//
//   user_pref("network.prefetch-next", false);     one preference per line
//
// Lines keep their own terminators, so the text joined again is the text read.
#include "foundation/text/KvString.h"

#include <string>
#include <vector>

namespace netboost
{
struct PrefsLine
{
    std::wstring content;
    std::wstring terminator; // "\r\n", "\n", "\r" or empty for a last line without one
};

std::vector<PrefsLine> SplitPrefsLines(const std::wstring& text);
std::wstring JoinPrefsLines(const std::vector<PrefsLine>& lines);

// user_pref("<name>"
std::wstring PrefPrefix(const std::wstring& name);
// The value of a line that starts with the prefix: without ", " after it and
// without the closing ");", and for a string without its quotes; empty for a
// line too short to hold one.
std::wstring PrefLineValue(const std::wstring& content, const std::wstring& prefix, bool isString);

// Where the setting finds prefs.js: the profile the browser starts with.
struct FirefoxPrefsPlace
{
    KvString prefsPath; // empty when no profile was chosen or it was refused
    KvString base;      // what no edit may leave: the Firefox folder, or the user's folder for an absolute profile
    std::wstring reason;
};

// firefoxFolder ends with a backslash; userFolder is the user's own folder,
// where a profile given by an absolute path must lie.
FirefoxPrefsPlace ChooseFirefoxPrefs(const std::wstring& firefoxFolder, const std::wstring& userFolder);
} // namespace netboost
