/*
 * Turns the texts of an Uninstall key into record values: a clean display name, a version, a
 * program path, a silent uninstall command and a date. FindVersion is the shared base of the name
 * and version rules, and CompareVersions stands behind both version choices, which differ only in
 * how they treat the first part. The functions keep no state between calls. ApplySilentRules alone
 * alters a record, and it expects UninstCmd, UninstallerPath and DisplayName to be filled before
 * the call.
 */
#include "modules/common/software/ScanRules.h"

#include "foundation/paths/HostFiles.h"
#include "modules/common/software/ScanText.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"

#include <windows.h>

#include <ctime>
#include <tuple>
#include <utility>
#include <vector>

namespace software
{
namespace
{
constexpr int kTraceFunction = 16;
// ReadPart caps a part here after each digit, so a long run of digits can't overflow the 64-bit
// value.
constexpr int64_t kPartLimit = 0x7fffffff;
constexpr size_t kDateLength = 8;
constexpr int kFirstDateYear = 1901;
constexpr int kFirstExpressibleYear = 1970;
constexpr int kLastDateYear = 2999;

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

size_t SkipDigits(const std::wstring& text, size_t at)
{
    while (at < text.size() && IsDigit(text[at]))
        ++at;
    return at;
}

// The end of the version number "[\d]+\.{1}[\d]+((\.{1}[\d]+)+)?" (ECMAScript,
// greedy) beginning at start, or npos. Matched by hand: the library's regex
// recurses once per character and a long name could exhaust a worker's stack.
size_t VersionEnd(const std::wstring& text, size_t start)
{
    // A lone number is no version: "64" and "2." give npos, because a dot with a digit behind it
    // must follow.
    size_t at = SkipDigits(text, start);
    if (at == start || at + 1 >= text.size() || text[at] != L'.' || !IsDigit(text[at + 1]))
        return std::wstring::npos;
    at = SkipDigits(text, at + 1);
    // A dot is taken only with a digit behind it, so for "1.2.3." the end lies after the 3.
    while (at + 1 < text.size() && text[at] == L'.' && IsDigit(text[at + 1]))
        at = SkipDigits(text, at + 1);
    return at;
}

// The first version number at or after from: its start and end, or npos.
std::pair<size_t, size_t> FindVersion(const std::wstring& text, size_t from)
{
    // A start that fails moves on by one character. In "x64 2.5" the 6 and the 4 both fail, and
    // the search goes on to 2.5.
    for (size_t start = from; start < text.size(); ++start)
    {
        if (!IsDigit(text[start]))
            continue;
        const size_t end = VersionEnd(text, start);
        if (end != std::wstring::npos)
            return {start, end};
    }
    return {std::wstring::npos, std::wstring::npos};
}

// Reads the leading digits only: "5b" gives 5, and an empty text or one starting with a letter
// gives 0.
int64_t ReadPart(const std::wstring& text)
{
    int64_t value = 0;
    for (wchar_t c : text)
    {
        if (c < L'0' || c > L'9')
            break;
        value = value * 10 + (c - L'0');
        if (value > kPartLimit)
            return kPartLimit;
    }
    return value;
}

// Gives at least one part, since an empty text yields a single 0. A text with a leading dot yields
// one part, so ".5.3" becomes just 5.
std::vector<int64_t> SplitVersion(const std::wstring& text)
{
    std::vector<int64_t> parts;
    if (!text.empty() && text[0] == L'.')
    {
        parts.push_back(ReadPart(text.substr(1)));
        return parts;
    }
    size_t start = 0;
    for (;;)
    {
        const size_t dot = text.find(L'.', start);
        parts.push_back(ReadPart(text.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start)));
        if (dot == std::wstring::npos)
            return parts;
        start = dot + 1;
    }
}

// An empty version loses without a comparison. With registryFirst, differing first parts end the
// matter in favour of a, even when b is higher: "1.0" against "10.2" keeps "1.0".
std::wstring CompareVersions(const std::wstring& a, const std::wstring& b, bool registryFirst)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    CrashHandlerTraceW(kTraceFunction, L"SU ### Compare %s and %s", a.c_str(), b.c_str());
    const std::vector<int64_t> partsA = SplitVersion(a);
    const std::vector<int64_t> partsB = SplitVersion(b);
    // Used when all shared parts are equal: "1.2" against "1.2.0" gives "1.2.0". With the same
    // number of parts it is a.
    const std::wstring& longer = partsB.size() > partsA.size() ? b : a;
    const size_t n = std::min(partsA.size(), partsB.size());
    if (n < 1)
    {
        CrashHandlerTraceW(kTraceFunction, L"SU ### Winner (no compare possible): %s", a.c_str());
        return a;
    }
    size_t from = 0;
    if (registryFirst)
    {
        if (partsA[0] != partsB[0])
        {
            CrashHandlerTraceW(kTraceFunction, L"SU ### Winner (more safe): %s", a.c_str());
            return a;
        }
        from = 1;
    }
    for (size_t i = from; i < n; ++i)
    {
        if (partsA[i] == partsB[i])
            continue;
        // Parts are compared as numbers, not as text, so 10 beats 9 in "1.10" against "1.9".
        const std::wstring& winner = partsA[i] > partsB[i] ? a : b;
        CrashHandlerTraceW(kTraceFunction, L"SU ### Winner (real better): %s", winner.c_str());
        return winner;
    }
    CrashHandlerTraceW(kTraceFunction, L"SU ### Winner (same or longer): %s", longer.c_str());
    return longer;
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix)
{
    return text.compare(0, wcslen(prefix), prefix) == 0;
}

bool Contains(const std::wstring& text, const wchar_t* part)
{
    return text.find(part) != std::wstring::npos;
}
} // namespace

std::wstring StripVersionFromName(const std::wstring& text)
{
    std::wstring name;
    size_t from = 0;
    for (auto [start, end] = FindVersion(text, 0); start != std::wstring::npos;
         std::tie(start, end) = FindVersion(text, end))
    {
        // The blank keeps the words on both sides of a version apart. "Example Tool 2.5.1 (x64)"
        // has three blanks in a row here, which the loop below reduces to one.
        name.append(text, from, start - from).append(L" ");
        from = end;
    }
    name.append(text, from, std::wstring::npos);
    name = TrimBlanks(name);
    // A version in brackets leaves "( )" behind: "Tool (2.5)" ends as "Tool".
    ReplaceAll(name, L"()", L" ");
    ReplaceAll(name, L"( )", L" ");
    // ReplaceAll doesn't search what it inserted, so one pass turns four blanks into two. The loop
    // runs until no pair is left.
    while (name.find(L"  ") != std::wstring::npos)
        ReplaceAll(name, L"  ", L" ");
    // Each set is a list of single characters, not a word. "Tool v2.5" arrives as "Tool v" and
    // loses the v and the blank here.
    for (const wchar_t* set : {L" ", L" v", L"-v", L" ", L"-", L" "})
        name = TrimSet(name, set);
    return name;
}

std::wstring ExtractVersionNumber(const std::wstring& text)
{
    // Blanks go first so that a version written with gaps is still found: "1 . 4" is read as
    // "1.4".
    std::wstring compact = text;
    ReplaceAll(compact, L" ", L"");
    const auto [start, end] = FindVersion(compact, 0);
    return start == std::wstring::npos ? std::wstring() : compact.substr(start, end - start);
}

std::wstring GetBetterVersionEXE(const std::wstring& a, const std::wstring& b)
{
    CrashHandlerTraceW(kTraceFunction, L"SU ### Function %s", L"GetBetterVersionEXE");
    return CompareVersions(a, b, true);
}

std::wstring GetRealBetterVersion(const std::wstring& a, const std::wstring& b)
{
    CrashHandlerTraceW(kTraceFunction, L"SU ### Function: %s", L"GetRealBetterVersion");
    return CompareVersions(a, b, false);
}

bool IsExistingFile(const std::wstring& path)
{
    if (path.empty())
        return false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring GetProgramFromCommand(const std::wstring& command)
{
    const std::wstring text = TrimBlanks(command);
    // A quoted path is returned without asking whether it exists. Without a closing quote the
    // result is empty.
    if (!text.empty() && text[0] == L'"')
    {
        const size_t close = text.find(L'"', 1);
        return close == std::wstring::npos ? std::wstring() : text.substr(1, close - 1);
    }
    // Without a blank there are no arguments to cut off, so the text is returned untested.
    const size_t blank = text.find(L' ');
    if (blank == std::wstring::npos)
        return text;
    std::wstring candidate = text;
    if (StartsWith(candidate, L"msiexec "))
        candidate.replace(0, 8, L"msiexec.exe");
    else if (StartsWith(candidate, L"MSIEXEC "))
        candidate.replace(0, 8, L"msiexec.exe");
    // A name with a blank or dot at its end would find the entry without them.
    // A folder counts: InstallLocation is read through here too.
    while (!candidate.empty() &&
           (candidate.back() == L' ' || candidate.back() == L'.' || !FileExists(CString(candidate.c_str()))))
        candidate.pop_back();
    // When no beginning exists, the first word is the answer: "MsiExec.exe /X{1}" gives
    // "MsiExec.exe", which the scan then looks up on the search path.
    return candidate.empty() ? text.substr(0, blank) : candidate;
}

bool IsNsisUninstaller(const std::wstring& path)
{
    // Sharing read, write and delete lets the file be opened while another program has it in use.
    UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    // Size and kind only: the full information also looks up the file's name and volume, which this needs not.
    FILE_STANDARD_INFO info = {};
    if (!GetFileInformationByHandleEx(file.Get(), FileStandardInfo, &info, sizeof(info)) || info.Directory)
        return false;
    // The limit is tested before the buffer is made. It bounds the memory used and keeps the size
    // within the DWORD that ReadFile takes.
    const int64_t size = info.EndOfFile.QuadPart;
    if (size >= kNsisProbeLimit)
        return false;
    std::string bytes(static_cast<size_t>(size), '\0');
    DWORD read = 0;
    if (size > 0 && !ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(size), &read, nullptr))
        return false;
    // Only the bytes really read are searched. An empty file skips the read and ends up with no
    // bytes, hence false.
    bytes.resize(read);
    return bytes.find(kNsisMarker) != std::string::npos;
}

std::wstring InsertSwitchAfter(const std::wstring& command, size_t p, const std::wstring& switchText)
{
    std::wstring result = command;
    if (p < result.size() && result[p] == L'"')
        return result.insert(p + 1, switchText);
    result.insert(0, 1, L'"');
    // The opening quote has moved everything by one, hence p + 1 here and p + 2 for the switch.
    // The minimum keeps an insertion inside the text, as insert throws beyond its end.
    result.insert(std::min(p + 1, result.size()), 1, L'"');
    return result.insert(std::min(p + 2, result.size()), switchText);
}

// The first rule replaces a QUninst that is already there. The later ones act only while it is
// empty, so their order decides which one wins.
void ApplySilentRules(SoftwareProductRecord& record, const std::wstring& keyName,
                      const std::function<bool(const std::wstring&)>& isNsis)
{
    const std::wstring& command = record.UninstCmd;
    // Upper-casing works in place and keeps the length, so a position found in this copy is also
    // valid in command.
    const std::wstring upperCommand = Upper(command);
    const size_t exe = upperCommand.find(L".EXE");
    const size_t inno = keyName.find(L"_is1");
    // The key name must end with its first "_is1", the suffix Inno Setup gives its keys. The .EXE
    // must not stand at the very start of the command.
    if (keyName.size() > 3 && inno != std::wstring::npos && inno + 4 == keyName.size() && exe != std::wstring::npos &&
        exe > 0)
    {
        record.QUninst = InsertSwitchAfter(command, exe + 4, L" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART");
    }
    // The file is asked for by its name as written: an upper-cased name is a
    // different name to a file system that tells case, which then searches
    // every folder on the way for it.
    const std::wstring uninstallerFile = record.UninstallerPath.empty() ? command : record.UninstallerPath;
    const std::wstring uninstaller = Upper(uninstallerFile);
    const std::wstring name = Upper(record.DisplayName);
    if (record.QUninst.empty() && Contains(name, L"ADOBE") &&
        (Contains(name, L"FLASH") || Contains(name, L"SHOCKWAVE")))
    {
        record.QUninst = command + L" -uninstall";
    }
    if (record.QUninst.empty() && Contains(uninstaller, L"UNWISE.EXE"))
    {
        // The rule was chosen by the uninstaller's path, but the switch goes into the command. If
        // the command doesn't hold the name, QUninst stays empty for the later rules.
        const size_t at = upperCommand.find(L"UNWISE.EXE");
        if (at != std::wstring::npos)
            record.QUninst = InsertSwitchAfter(command, at + 10, L" /S");
    }
    if (record.QUninst.empty() && Contains(uninstaller, L"MSIEXEC.EXE"))
    {
        record.UninstallerPath.clear();
        const size_t at = upperCommand.find(L"MSIEXEC.EXE");
        if (at != std::wstring::npos)
        {
            record.QUninst = InsertSwitchAfter(command, at + 11, L" /qn");
            // An /I command would install or repair, so it is turned into a removal: "MsiExec.exe
            // /I{1}" ends as the quoted program followed by " /qn /X{1}".
            ReplaceAll(record.QUninst, L"/I", L"/X");
            ReplaceAll(record.QUninst, L"/i", L"/X");
        }
    }
    // The file is opened only here, when no earlier rule gave a command. An empty isNsis turns
    // this rule off.
    if (record.QUninst.empty() && exe != std::wstring::npos && exe > 0 && isNsis && isNsis(uninstallerFile))
        record.QUninst = InsertSwitchAfter(command, exe + 4, L" /S");
}

int64_t InstallDateFromText(const std::wstring& value)
{
    if (value.size() != kDateLength || value.find_first_not_of(L"0123456789") != std::wstring::npos)
        return 0;
    const int year = static_cast<int>(ReadPart(value.substr(0, 4)));
    const int month = static_cast<int>(ReadPart(value.substr(4, 2)));
    const int day = static_cast<int>(ReadPart(value.substr(6, 2)));
    if (year < kFirstDateYear || year > kLastDateYear || month < 1 || month > 12 || day < 1 || day > 31)
        return 0;
    if (year < kFirstExpressibleYear)
        return 0;
    std::tm local = {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    // -1 lets the runtime decide whether summer time applied on that day. A fixed 0 would shift
    // summer dates by an hour.
    local.tm_isdst = -1;
    // The runtime carries surplus days over: "20230231" passes the range test above and becomes 3
    // March 2023.
    const __time64_t seconds = _mktime64(&local);
    // A negative result means failure, which callers see as 0, the value for an undetermined date.
    return seconds < 0 ? 0 : static_cast<int64_t>(seconds);
}

namespace
{
// One list serves both functions below, so a field added here is both kept in the snapshot and
// compared.
constexpr std::wstring SoftwareProductRecord::*kChangeTexts[] = {
    &SoftwareProductRecord::Name,     &SoftwareProductRecord::VInstalled,  &SoftwareProductRecord::URLUpdate,
    &SoftwareProductRecord::URLInfo,  &SoftwareProductRecord::URLHelp,     &SoftwareProductRecord::Path,
    &SoftwareProductRecord::CContent, &SoftwareProductRecord::Manufacturer};
} // namespace

bool HasProductChanged(const SoftwareProductRecord& before, const SoftwareProductRecord& after)
{
    for (const auto text : kChangeTexts)
    {
        // Equal texts are the rule on a rescan: upper-cased only when they differ.
        if (before.*text != after.*text && Upper(before.*text) != Upper(after.*text))
            return true;
    }
    return before.Bit != after.Bit;
}

// The fields outside the list keep their defaults, so the result serves for comparison and not as
// a full record.
SoftwareProductRecord ChangeFieldsOf(const SoftwareProductRecord& record)
{
    SoftwareProductRecord fields;
    for (const auto text : kChangeTexts)
        fields.*text = record.*text;
    fields.Bit = record.Bit;
    return fields;
}
} // namespace software
