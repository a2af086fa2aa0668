#pragma once
// The rules of arming the boot-time compaction that need no system: which
// Bootcompact image fits the Windows version, where the 64-bit system folder
// is, and how the Session Manager's BootExecute list takes the entry.
#include <cstddef>
#include <string>
#include <vector>

namespace hivetidy
{

// RebootPrepared: the boot-time compaction is registered / the follow-up task is.
constexpr int kBootCompactionRegistered = 1;
constexpr int kFollowUpTaskRegistered = 2;

constexpr wchar_t kBootcompactStem[] = L"Bootcompact";
constexpr wchar_t kFollowUpProgram[] = L"VorEvurezTask.exe";
// The whole list, terminators included, stays below this many characters.
constexpr size_t kBootExecuteCharacterLimit = 4096;
// What is read of the value at most.
constexpr size_t kBootExecuteByteLimit = 8192;

// The image beside the module for an NT version; nullptr when none fits.
[[nodiscard]] const wchar_t* BootcompactVariant(unsigned major, unsigned minor, bool windows64);

// The system folder a program must be copied to: a 32-bit process on 64-bit
// Windows reaches the 64-bit folder through "Sysnative".
[[nodiscard]] std::wstring NativeSystemFolder(const std::wstring& systemFolder, bool wow64Process);

// "Bootcompact.exe Bootcompact <session>.cfg".
[[nodiscard]] std::wstring BootExecuteEntry(const std::wstring& sessionId);
// "Bootcompact <session>.cfg".
[[nodiscard]] std::wstring BootConfigName(const std::wstring& sessionId);

// The strings of a REG_MULTI_SZ value of `characters` wide characters (a
// missing final terminator is tolerated; the empty string ends the list).
[[nodiscard]] std::vector<std::wstring> SplitMultiString(const wchar_t* data, size_t characters);
// The value's characters, each string and the list terminated.
[[nodiscard]] std::wstring JoinMultiString(const std::vector<std::wstring>& strings);

enum class BootExecuteEdit
{
    kAdded,
    kEmptyList,   // nothing to add to: the value is not what Windows keeps there
    kSecondEntry, // two Bootcompact entries were there; the list is left alone
    kTooLong,     // the list would reach the character limit
};
// Removes an earlier Bootcompact entry (one; the first one found whose text
// starts with "Bootcompact.exe", any case) and appends entry. Anything but
// kAdded leaves the list as it was.
[[nodiscard]] BootExecuteEdit AddBootExecuteEntry(std::vector<std::wstring>& list, const std::wstring& entry);
// True for a string Bootcompact starts from.
[[nodiscard]] bool IsBootcompactEntry(const std::wstring& text);

} // namespace hivetidy
