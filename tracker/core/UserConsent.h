#pragma once
// The user's own usage-data choice. install.cfg lives in the program folder,
// which a standard user (and an administrator running the program unelevated)
// cannot write, so an opt-out stored only there would be lost. The choice is
// also kept per user, as the value "Consent" of the tracker's key in the
// 32-bit view, where every process of that user, elevated or not, can write
// and read it.
//
// A tracker has consent only while install.cfg [install] tracking is 1 and the
// user has not withdrawn it here: either "no" wins.
#include <windows.h>

#include <string>

namespace UserConsent
{
enum class Choice
{
    None,      // the user never chose: install.cfg alone decides
    Given,     // "1"
    Withdrawn, // "0", or anything that is not "1": an unreadable choice is no consent
};

[[nodiscard]] Choice Read(HKEY root, const std::wstring& key);
// Stores "1" or "0"; false when the value did not land.
[[nodiscard]] bool Write(HKEY root, const std::wstring& key, bool given);
} // namespace UserConsent
