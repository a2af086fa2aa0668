/*
 * Turns a hand-edited list file into entries of a RecordStringList. LoadRegList checks size and
 * encoding, reads line by line and, once the section line has been seen, hands the lines that are
 * neither blank nor remarks to ParseRegListLine. That splits a line into key, value and options,
 * joins key and value into one text and lets ChooseMatchType decide how the text is to be
 * compared. The chosen type travels to the store in the record's flags.
 */
#include "modules/regscrub/lists/RegListFile.h"

#include "modules/common/regtools/MyLogfile.h"
#include "modules/regscrub/lists/BufferedTextReader.h"

#include <memory>

namespace regscrub
{
namespace
{

constexpr size_t kReaderBufferBytes = 65536;
constexpr int kMinFileBytes = 29;
constexpr size_t kMaxLineChars = 16383;
constexpr wchar_t kSectionLine[] = L"[RegList]";
constexpr int kMismatchLevel = TraceLevel::kWarning;

bool IsTrimmed(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == 7 || c == L'\n' || c == L'\r' || c == L'"';
}

// Quotes count as trimmable, so this also removes the quotes that NextField leaves on a field. One
// trailing backslash and zero, written as two characters, is cut afterwards: "Foo\0" in quotes
// becomes Foo.
std::wstring Trim(const std::wstring& field)
{
    size_t begin = 0;
    size_t end = field.size();
    while (begin < end && IsTrimmed(field[begin]))
    {
        ++begin;
    }
    while (end > begin && IsTrimmed(field[end - 1]))
    {
        --end;
    }
    std::wstring result = field.substr(begin, end - begin);
    if (result.size() >= 2 && result.compare(result.size() - 2, 2, L"\\0") == 0)
    {
        result.resize(result.size() - 2);
    }
    return result;
}

// The field starting at position; a quoted field runs to its closing quote
// and then on to the next comma. position ends behind that comma.
std::wstring NextField(const std::wstring& line, size_t& position)
{
    const size_t start = position;
    size_t scan = position;
    // Commas are protected only when the quote is the field's very first character. Without a
    // closing quote the field takes the rest of the line.
    if (scan < line.size() && line[scan] == L'"')
    {
        const size_t closing = line.find(L'"', scan + 1);
        scan = closing == std::wstring::npos ? line.size() : closing + 1;
    }
    const size_t comma = line.find(L',', scan);
    const size_t end = comma == std::wstring::npos ? line.size() : comma;
    position = comma == std::wstring::npos ? line.size() : comma + 1;
    return line.substr(start, end - start);
}

// Only the text is lowered, so part has to be given in lower case.
bool ContainsNoCase(const std::wstring& text, const wchar_t* part)
{
    std::wstring lowered = text;
    CharLowerBuffW(lowered.data(), static_cast<DWORD>(lowered.size()));
    return lowered.find(part) != std::wstring::npos;
}

bool BeginsWithNoCase(const wchar_t* text, const wchar_t* prefix)
{
    const int length = static_cast<int>(wcslen(prefix));
    // The length test comes first: the comparison is told a fixed length and would otherwise read
    // behind the zero of a shorter text.
    return static_cast<int>(wcsnlen(text, static_cast<size_t>(length))) == length &&
           CompareStringOrdinal(text, length, prefix, length, TRUE) == CSTR_EQUAL;
}

uint32_t ChooseMatchType(const std::wstring& text, bool hasValue, const std::wstring& options)
{
    const bool noPlaceholder = ContainsNoCase(options, L"-noplaceholder");
    const bool endsWithStar = !text.empty() && text.back() == L'*';
    // A star at the very end is judged apart from other placeholders: without a value, HKLM\Soft*
    // becomes MatchPrefix, while HKLM\*\Run has its star in the body and becomes
    // MatchWildcardPattern.
    const std::wstring body = endsWithStar ? text.substr(0, text.size() - 1) : text;
    bool wildcard = body.find_first_of(L"*?") != std::wstring::npos;
    bool suffix = endsWithStar;
    if (noPlaceholder)
    {
        wildcard = false;
        suffix = false;
    }
    // "-nocase" holds "-case" as well, so it cancels it.
    const bool caseSensitive = ContainsNoCase(options, L"-case") && !ContainsNoCase(options, L"-nocase");
    uint32_t type = caseSensitive ? MatchExact : MatchNoCase;
    if (wildcard)
    {
        type = MatchWildcardPattern;
    }
    else if (suffix)
    {
        // With a value the star ends the value, not the key: key K and value Ver* give the text "K
        // Val:Ver*" and a wildcard pattern.
        type = hasValue ? MatchWildcardPattern : MatchPrefix;
    }
    // Tested last, so it overrides the case options and -noplaceholder.
    if (ContainsNoCase(options, L"-placeholder"))
    {
        type = MatchWildcardPattern;
    }
    return type;
}

} // namespace

// The line "HKLM\A,B",Ver,-case gives the text "HKLM\A,B Val:Ver" with MatchExact. A missing value
// or a lone star means the key itself. Everything behind the second comma counts as options,
// further commas included.
RegListEntry ParseRegListLine(const std::wstring& line)
{
    size_t position = 0;
    const std::wstring key = Trim(NextField(line, position));
    const std::wstring value = Trim(NextField(line, position));
    const std::wstring options = Trim(line.substr(position));
    const bool hasValue = !value.empty() && value != L"*";
    RegListEntry entry;
    entry.text = hasValue ? key + L" Val:" + value : key;
    if (!entry.text.empty())
    {
        entry.matchType = ChooseMatchType(entry.text, hasValue, options);
    }
    return entry;
}

int LoadRegList(RecordStringList& store, const wchar_t* path, regtools::MyLogfile* log)
{
    BufferedTextReader reader;
    if (!reader.Open(path, kReaderBufferBytes) || reader.GetSize() < kMinFileBytes)
    {
        return 0;
    }
    if (reader.DetectEncoding() != TextEncoding::Utf16LE)
    {
        if (log)
        {
            log->Print(kMismatchLevel, "UNICODE File Type missmatch: %ls", path);
        }
        return 0;
    }
    // Else the mark stays in front of "[RegList]" and the section is never found.
    reader.SkipByteOrderMark();
    // One character more than the longest line, for the zero; ReadLine is told the size in bytes.
    const auto line = std::make_unique<wchar_t[]>(kMaxLineChars + 1);
    bool inSection = false;
    int added = 0;
    while (reader.HasMore())
    {
        reader.ReadLine(line.get(), (kMaxLineChars + 1) * sizeof(wchar_t));
        const wchar_t* text = line.get();
        while (*text && *text <= L' ')
        {
            ++text;
        }
        if (!*text || *text == L'/' || *text == L';')
        {
            continue;
        }
        if (!inSection)
        {
            // The section line itself gives no entry. The flag is never reset, so every later line
            // that is not skipped above is parsed as an entry.
            inSection = BeginsWithNoCase(text, kSectionLine);
            continue;
        }
        const RegListEntry entry = ParseRegListLine(text);
        if (entry.text.empty())
        {
            continue;
        }
        ListRecord record;
        record.flags = entry.matchType;
        // Add answers 0 on failure; such an entry is not counted and loading goes on.
        if (store.Add(entry.text.c_str(), record) > 0)
        {
            ++added;
        }
    }
    return added;
}

} // namespace regscrub
