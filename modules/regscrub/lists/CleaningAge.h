#pragma once
// The ignore list's memory of cleanings and the rule that decides whether a
// candidate entry is a problem now: black-listed entries never are, and an
// entry that keeps coming back is left alone for longer each time.
#include "modules/regscrub/lists/RecordStringList.h"

#include <cstdint>

namespace regtools
{
class MyLogfile;
}

namespace regscrub
{

// The lists a run consults; any pointer may be null.
struct CleaningLists
{
    RecordStringList* ignoreList = nullptr;
    RecordStringList* blackList = nullptr;
    regtools::MyLogfile* log = nullptr;
};

// The moment of a decision: today's day number and the boot signature.
struct CleaningClock
{
    uint32_t day = 0;
    uint32_t bootSignature = 0;
    [[nodiscard]] static CleaningClock Now();
};

constexpr size_t kMaxEntryTextChars = 16383;

// "<root>\<key> Val:<value>", or "<root>\<key>" for an empty value, at most 16383 characters.
[[nodiscard]] std::wstring CleaningEntryText(const wchar_t* rootName, const wchar_t* key, const wchar_t* value);

// Records one more cleaning of the entry (value may be empty).
void RecordCleaning(const CleaningLists& lists, const CleaningClock& clock, const wchar_t* rootName, const wchar_t* key,
                    const wchar_t* value);

// Whether the black list protects the entry: it names the entry, its key or
// a key above it. A list that cannot be read protects everything.
[[nodiscard]] bool IsBlackListed(const CleaningLists& lists, const wchar_t* rootName, const wchar_t* key,
                                 const wchar_t* value);

// 1: leave the entry alone; 0: treat it.
[[nodiscard]] int CleaningAge(const CleaningLists& lists, const CleaningClock& clock, const wchar_t* rootName,
                              const wchar_t* key, const wchar_t* value);

} // namespace regscrub
