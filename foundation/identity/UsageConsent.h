#pragma once
// The user's consent to usage data, as every tracker and the settings dialog
// read it. install.cfg lives in the program folder,
// which a standard user (and an administrator running the program unelevated)
// cannot write, so an opt-out stored only there would be lost. The choice is
// also kept per user, as the value "Consent" of the tracker's key in the
// 32-bit view, where every process of that user, elevated or not, can write
// and read it.
//
// Consent holds only while install.cfg [install] tracking is 1 and the user
// has not withdrawn it here: either "no" wins, and an absent or unreadable
// value of install.cfg is no consent.
#include <windows.h>

#include <string>

namespace UsageConsent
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

// install.cfg [install] tracking reads 1 and the user's choice is not a withdrawal.
[[nodiscard]] bool Holds(const std::wstring& configPath, HKEY root, const std::wstring& key);

// The trackers' key below HKEY_CURRENT_USER for an installation:
// SOFTWARE\<company>\<[install] RegKey, else the host product name, else "Altivo">\Statbeacon.
[[nodiscard]] std::wstring TrackerKey(const std::wstring& configPath, const std::wstring& hostProductName);
} // namespace UsageConsent
