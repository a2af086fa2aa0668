/*
 * Decides whether a registry entry is treated now or left alone, and keeps the cleaning history
 * this depends on. RecordCleaning and CleaningAge find an entry by the text CleaningEntryText
 * builds, so both need the same root name, key and value for it. CleaningAge asks the black list
 * first, then weighs the boot signature, day and count in the ignore list's record. The caller
 * passes the clock in, so one moment can serve a whole run.
 */
#include "modules/regscrub/lists/CleaningAge.h"

#include "modules/common/regtools/MyLogfile.h"
#include "modules/common/regtools/SystemInfo.h"

#include <algorithm>
#include <string>

namespace regscrub
{
namespace
{

constexpr int kErrorLevel = TraceLevel::kError;
constexpr int kDetailLevel = TraceLevel::kVerbose;
constexpr int kAgeLevel = TraceLevel::kBookkeeping;
constexpr int32_t kForgetAfterDays = 14;
constexpr uint32_t kAlwaysLeaveAfterCount = 5;

// Days an entry is left alone after its n-th cleaning (index n, from 2 on);
// the first cleaning earns no back-off.
constexpr uint32_t kFirstBackOffCount = 2;
// The cleaning count is the index, so the table needs an element for each count up to
// kAlwaysLeaveAfterCount.
constexpr int32_t kBackOffDays[] = {0, 0, 0, 1, 3, 7};

bool LogAbove(const CleaningLists& lists, int level)
{
    // Callers pass the message's level less one, so it is built when the maximum is that level or
    // higher, and its text is not prepared for nothing.
    return lists.log && lists.log->GetMaxLevel() > level;
}

} // namespace

CleaningClock CleaningClock::Now()
{
    return {regtools::GetDayNumber(), static_cast<uint32_t>(regtools::GetBootTimeSignature())};
}

std::wstring CleaningEntryText(const wchar_t* rootName, const wchar_t* key, const wchar_t* value)
{
    std::wstring text(rootName ? rootName : L"");
    text += L'\\';
    text += key ? key : L"";
    if (value && *value)
    {
        text += L" Val:";
        text += value;
    }
    if (text.size() > kMaxEntryTextChars)
    {
        text.resize(kMaxEntryTextChars);
    }
    return text;
}

void RecordCleaning(const CleaningLists& lists, const CleaningClock& clock, const wchar_t* rootName, const wchar_t* key,
                    const wchar_t* value)
{
    if (!lists.ignoreList)
    {
        return;
    }
    const std::wstring text = CleaningEntryText(rootName, key, value);
    ListRecord record;
    const int index = lists.ignoreList->FindNoCase(text.c_str(), &record);
    if (index < 0)
    {
        record = {};
    }
    record.cleanCount += 1;
    record.day = clock.day;
    record.bootSignature = clock.bootSignature;
    if (index < 0)
    {
        record.flags = kCleanedFlag;
        lists.ignoreList->Add(text.c_str(), record);
        return;
    }
    lists.ignoreList->SetRecord(index, record);
    // SetRecord does not count as a change, and without a counted change Save would not write the
    // new record.
    lists.ignoreList->Touch();
}

bool IsBlackListed(const CleaningLists& lists, const wchar_t* rootName, const wchar_t* key, const wchar_t* value)
{
    if (!lists.blackList)
    {
        return false;
    }
    // The entry itself, then its key and every key above it: a listed key
    // stands for its values and everything below it.
    std::wstring text = CleaningEntryText(rootName, key, value);
    const size_t keyEnd = CleaningEntryText(rootName, key, L"").size();
    bool isKeyText = text.size() == keyEnd;
    // For root HKLM, key Soft\App and value X the texts tried are HKLM\Soft\App Val:X,
    // HKLM\Soft\App, HKLM\Soft and HKLM.
    while (!text.empty())
    {
        ListRecord listed;
        const int match = lists.blackList->Match(text.c_str(), &listed);
        if (match == RecordStringList::kLockFailed)
        {
            // Unread is not unlisted: the entry is left alone.
            if (lists.log)
            {
                lists.log->Print(kErrorLevel, "BlackList locked, left alone: %ls", text.c_str());
            }
            return true;
        }
        if (match >= 0)
        {
            if (LogAbove(lists, kDetailLevel - 1))
            {
                lists.log->Print(kDetailLevel, "BlackList match, %ls == %ls opt: (0x%08X)", text.c_str(),
                                 lists.blackList->GetText(match).c_str(), listed.flags);
            }
            return true;
        }
        if (!isKeyText)
        {
            // The value part is cut by the key's length, not at the last backslash, because a
            // value name may contain backslashes itself.
            text.resize(std::min(keyEnd, text.size()));
            isKeyText = true;
            continue;
        }
        const size_t slash = text.rfind(L'\\');
        if (slash == std::wstring::npos || slash == 0)
        {
            break;
        }
        text.resize(slash);
    }
    return false;
}

int CleaningAge(const CleaningLists& lists, const CleaningClock& clock, const wchar_t* rootName, const wchar_t* key,
                const wchar_t* value)
{
    if (IsBlackListed(lists, rootName, key, value))
    {
        return 1;
    }
    const std::wstring text = CleaningEntryText(rootName, key, value);
    if (!lists.ignoreList || lists.ignoreList->GetEntryCount() == 0)
    {
        return 0;
    }
    ListRecord record;
    const int index = lists.ignoreList->FindNoCase(text.c_str(), &record);
    if (index < 0)
    {
        return 0;
    }
    if (LogAbove(lists, kDetailLevel - 1))
    {
        lists.log->Print(kDetailLevel, "IgnoreList match, %ls", text.c_str());
    }
    // The unsigned difference is read as signed, so a clock set back gives a negative age: day 100
    // against a record of day 103 gives -3, which is within every back-off.
    const int32_t age = static_cast<int32_t>(clock.day - record.day);
    const int32_t bootDifference = static_cast<int32_t>(clock.bootSignature - record.bootSignature);
    if (LogAbove(lists, kAgeLevel - 1))
    {
        lists.log->Print(kAgeLevel, "CleaningAge: %d, CleanCount %d, BootTimeDiff(%d)", static_cast<int>(age),
                         static_cast<int>(record.cleanCount), static_cast<int>(bootDifference));
    }
    // The clock and the tick count are read apart, so the same boot can
    // differ by a minute.
    if (regtools::BootSignaturesMatch(clock.bootSignature, record.bootSignature))
    {
        return 1;
    }
    // Tested before the count, so an entry over the limit is also forgotten from the 15th day on;
    // its next cleaning then starts a new record with count 1.
    if (age > kForgetAfterDays)
    {
        lists.ignoreList->Remove(index);
        return 0;
    }
    if (record.cleanCount > kAlwaysLeaveAfterCount)
    {
        return 1;
    }
    if (record.cleanCount < kFirstBackOffCount)
    {
        return 0;
    }
    // The count is 2 to 5 here. An entry cleaned four times, last on day 100, is left alone
    // through day 103 and treated again on day 104.
    return age <= kBackOffDays[record.cleanCount] ? 1 : 0;
}

} // namespace regscrub
