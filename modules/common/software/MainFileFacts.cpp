/*
 * Turns what was read of a program's main file into one line of text and back, and takes the
 * stamps that tell whether that text still holds. Both stamp functions build size and last write
 * the same way, so a stamp from a folder listing can be compared with one from an attribute query.
 * Loads of the version resource pass through one function that counts them in a process-wide
 * atomic.
 */
#include "modules/common/software/MainFileFacts.h"

#include <atomic>
#include <cwchar>
#include <cwctype>

namespace software
{
namespace
{
std::atomic<uint64_t> g_mainFileReads{0};

uint64_t Joined(DWORD high, DWORD low)
{
    return (static_cast<uint64_t>(high) << 32) | low;
}

// A decimal number and the blank after it; false without one.
bool TakeNumber(const wchar_t*& text, uint64_t& number)
{
    // wcstoull alone would skip leading blanks and accept a sign, so "-1" would pass as a huge
    // number; the first character must therefore be a digit.
    if (!std::iswdigit(*text))
        return false;
    wchar_t* end = nullptr;
    number = std::wcstoull(text, &end, 10);
    if (end == nullptr || *end != L' ')
        return false;
    text = end + 1;
    return true;
}
} // namespace

MainFileStamp StampOfListed(const WIN32_FIND_DATAW& found)
{
    MainFileStamp stamp;
    stamp.known = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    stamp.size = Joined(found.nFileSizeHigh, found.nFileSizeLow);
    stamp.lastWrite = Joined(found.ftLastWriteTime.dwHighDateTime, found.ftLastWriteTime.dwLowDateTime);
    return stamp;
}

MainFileStamp StampOfMainFile(const std::wstring& path)
{
    MainFileStamp stamp;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (path.empty() || !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return stamp;
    stamp.known = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    stamp.size = Joined(data.nFileSizeHigh, data.nFileSizeLow);
    stamp.lastWrite = Joined(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
    return stamp;
}

std::wstring MainFileFactsText(const MainFileFacts& facts)
{
    if (!facts.stamp.known)
        return std::wstring();
    // The version's length goes before it because version and maker follow each other without a
    // divider: "1.2" and "Acme" end the text as "3 1.2Acme".
    return std::to_wstring(facts.stamp.size) + L" " + std::to_wstring(facts.stamp.lastWrite) +
           (facts.is64Bit ? L" 64 " : L" 32 ") + std::to_wstring(facts.productVersion.size()) + L" " +
           facts.productVersion + facts.companyName;
}

std::optional<MainFileFacts> ParseMainFileFacts(const std::wstring& text)
{
    MainFileFacts facts;
    const wchar_t* rest = text.c_str();
    uint64_t bits = 0;
    uint64_t versionLength = 0;
    // The length is held against the characters left, so the copy and the pointer step below stay
    // inside the text.
    if (!TakeNumber(rest, facts.stamp.size) || !TakeNumber(rest, facts.stamp.lastWrite) || !TakeNumber(rest, bits) ||
        (bits != 32 && bits != 64) || !TakeNumber(rest, versionLength) || versionLength > std::wcslen(rest))
        return std::nullopt;
    facts.stamp.known = true;
    facts.is64Bit = bits == 64;
    facts.productVersion.assign(rest, static_cast<size_t>(versionLength));
    facts.companyName = rest + versionLength;
    return facts;
}

FileVersionResource ReadMainFileVersion(const std::wstring& path)
{
    ++g_mainFileReads;
    return FileVersionResource(path.c_str());
}

uint64_t CountMainFileReads()
{
    return g_mainFileReads.load();
}
} // namespace software
