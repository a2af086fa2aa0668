#pragma once
// The vidararid options file, settings.xml of VidaZuzevUdiruvCheckModule: one
// child of "settings" per check module, whose "disable" and "autosolve" the
// options page sets and whose "Events" the reset removes. The outside host
// owns the file and may write it while the page is open, so a save reads it
// again and applies only what the user did, all under the lock every writer
// of the file holds (framework/vidararid/SettingsFile.h).
//
//   OptionsEdits edits;
//   edits.Choose(L"Regscrub", 2);                // the user's choice, by combo index
//   edits.reset = true;                          // the reset button
//   SaveOptionsFile(path, edits);                // on closing the page
#include "foundation/xml/SimpleXMLElement.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace cockpit
{
// The row that stands for the reset button's line: no bottom line, its own height.
constexpr wchar_t kOptionsResetRow[] = L"x#xax#asd#";

// Combo indices: off, watching, solving by itself.
constexpr int kOptionDisabled = 0;
constexpr int kOptionEnabled = 1;
constexpr int kOptionAutomatic = 2;

// Whether the module offers the third choice ("automodepossible" 1).
[[nodiscard]] bool OffersAutomaticSolve(SimpleXMLElement& module);
// The combo index the module's values select; "autosolve" 1 without the third
// choice selects watching, not a missing item.
[[nodiscard]] int OptionsSelection(SimpleXMLElement& module);
// Sets "disable" and "autosolve" for a combo index; false (nothing changed) for another index.
bool ApplyOptionsChoice(SimpleXMLElement& module, int index);
// Removes every module's "Events" children.
void RemoveOptionsNotifications(SimpleXMLElement& settings);

struct OptionsEdits
{
    // Module element name and combo index, in the order chosen.
    std::vector<std::pair<std::wstring, int>> choices;
    bool reset = false;

    void Choose(const std::wstring& module, int index) { choices.emplace_back(module, index); }
    [[nodiscard]] bool Empty() const { return choices.empty() && !reset; }
};

// The file's path below the user's data folder (install.cfg "install"
// "UserContentPath", else the temp folder); the folder is made when missing.
[[nodiscard]] std::wstring OptionsFilePath();

// Under the writers' lock: reads the file again, applies the edits and writes
// it whole. Nothing is written when the file is missing, is a reparse point,
// or its "settings" has no children, nor when what would be written does not
// read back as the document; false then. lockBusy, when given, is told that
// another writer holds the lock, before the save waits for it.
bool SaveOptionsFile(const std::wstring& path, const OptionsEdits& edits, const std::function<void()>& lockBusy = {});
} // namespace cockpit
