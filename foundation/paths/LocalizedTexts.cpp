/*
 * Loads the program's text file into memory once and answers lookups by section and key from
 * there. The first call of LoadTexts or LookupText makes Texts read the file; afterwards the map
 * is constant and is shared without a lock. Names are lower-cased both when read and when looked
 * up, which makes lookups ignore case. LoadLocalizedString tries the module's section, then the
 * program's, then "general". Changes to the file show only after a restart.
 */
#include "foundation/paths/LocalizedTexts.h"

#include "foundation/paths/FileExistence.h"
#include "foundation/paths/ModulePaths.h"
#include "foundation/paths/Placeholders.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <map>
#include <vector>

using KvOSAL::KvPath;

namespace
{
using KeyTexts = std::map<CString, CString>;
using TextMap = std::map<CString, KeyTexts>;

// First buffer sizes in characters. Key lists and values grow by their step, while the section
// list doubles its buffer.
constexpr DWORD kListBufferStep = 10024;
constexpr DWORD kValueBufferStep = 1024;
// Reads stop growing here: a larger list or text is cut.
constexpr DWORD kLongestProfileRead = 1u << 22;

// The section names of the file, lower-cased.
std::vector<CString> ReadSectionNames(const wchar_t* file)
{
    std::vector<wchar_t> buffer(kListBufferStep);
    for (;;)
    {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetPrivateProfileSectionNamesW(buffer.data(), size, file);
        // The platform reports a cut list by returning size - 2, so only a smaller length proves
        // it complete. With 10024 characters, a result of 10022 leads to another read with 20048.
        // The second test ends the loop at the limit.
        if (length < size - 2 || size >= kLongestProfileRead)
            return SplitMultiString(buffer.data(), length);
        buffer.assign(static_cast<size_t>(size) * 2, L'\0');
    }
}

// The key names of a section, lower-cased. The buffer is kept from one
// section to the next, so it grows only for the largest.
std::vector<CString> ReadKeyNames(const wchar_t* file, const CString& section, std::vector<wchar_t>& buffer)
{
    for (;;)
    {
        const DWORD size = static_cast<DWORD>(buffer.size());
        // A null key asks for the names of all keys in the section, as a list with a null after
        // each name.
        const DWORD length = GetPrivateProfileStringW(section.GetString(), nullptr, L"", buffer.data(), size, file);
        if (length < size - 2 || size >= kLongestProfileRead)
            return SplitMultiString(buffer.data(), length);
        buffer.assign(static_cast<size_t>(size) + kListBufferStep, L'\0');
    }
}

CString ReadValue(const wchar_t* file, const CString& section, const CString& key)
{
    std::vector<wchar_t> buffer(kValueBufferStep);
    for (;;)
    {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length =
            GetPrivateProfileStringW(section.GetString(), key.GetString(), L"", buffer.data(), size, file);
        // A single text that was cut returns size - 1, not size - 2 as the lists do: 1023 for the
        // first buffer of 1024.
        if (length < size - 1 || size >= kLongestProfileRead)
            return CString(buffer.data(), static_cast<int>(length));
        buffer.assign(static_cast<size_t>(size) + kValueBufferStep, L'\0');
    }
}

KvPath TextFilePath()
{
    KvPath path(GetProgramFilePath());
    path.SetFileName(L"Texts.ini");
    // Keeps the file name set before and adds the folder below that of the program:
    // "C:\App\tool.exe" leads to "C:\App\language\Texts.ini".
    if (!path.AppendComponent(L"language"))
        return KvPath();
    // LocalizeFilePath changes the path only when it finds a file, so after a failure the title is
    // still "Texts" and the fallback is "Texts_EN.ini".
    if (!LocalizeFilePath(path))
        path.SetFileTitle(path.GetFileTitle() + L"_EN");
    return path;
}

TextMap ReadTextFile()
{
    TextMap texts;
    const KvPath path = TextFilePath();
    // Without the file the map stays empty, and each lookup then gives an empty text.
    if (!KvOSAL::IsExistingFile(path.GetPathString()))
        return texts;

    const wchar_t* file = path.GetPath();
    std::vector<wchar_t> keyBuffer(kListBufferStep);
    for (const CString& section : ReadSectionNames(file))
    {
        KeyTexts keys;
        for (const CString& key : ReadKeyNames(file, section, keyBuffer))
        {
            CString value = ReadValue(file, section, key);
            // A value takes up one line of the file, so a line break is written there as a
            // backslash and an n.
            value.Replace(L"\\n", L"\n");
            keys[key] = value;
        }
        texts[section] = std::move(keys);
    }
    return texts;
}

const TextMap& Texts()
{
    // Initialised once per program or DLL, safely also when several threads
    // ask for their first text at once; a missing file is not looked for again.
    static const TextMap texts = ReadTextFile();
    return texts;
}

// "C:\App\tool.exe" gives "tool", the form in which modules and the program name their sections.
CString FileTitleOf(const KvString& path)
{
    return CString(KvPath(path).GetFileTitle().GetString());
}
} // namespace

std::vector<CString> SplitMultiString(const wchar_t* text, size_t length)
{
    std::vector<CString> parts;
    if (!text)
        return parts;
    // The list ends at its first empty part or after length characters.
    for (size_t start = 0; start < length;)
    {
        // "Ab", null, "C", null with length 5 gives "ab" and "c". A last part without its null is
        // taken up to length.
        size_t end = start;
        while (end < length && text[end] != 0)
            ++end;
        if (end == start)
            break;
        CString part(text + start, static_cast<int>(end - start));
        parts.push_back(part.MakeLower());
        start = end + 1;
    }
    return parts;
}

void LoadTexts()
{
    (void)Texts();
}

CString LookupText(const CString& section, const CString& key, bool expandPlaceholders)
{
    // MakeLower changes a string in place, so the constant arguments are copied first.
    CString sectionName = section;
    CString keyName = key;
    const TextMap& texts = Texts();
    const auto keys = texts.find(sectionName.MakeLower());
    if (keys == texts.end())
        return CString();
    const auto found = keys->second.find(keyName.MakeLower());
    if (found == keys->second.end())
        return CString();
    // A copy, so that expanding placeholders leaves the shared map as it was read; they are
    // expanded anew at each lookup.
    CString text = found->second;
    if (expandPlaceholders)
        ExpandPlaceholders(text);
    return text;
}

CString LoadLocalizedString(const CString& key, bool expandPlaceholders, const CString& moduleName)
{
    LoadTexts();
    const CString section = moduleName.IsEmpty() ? FileTitleOf(GetOwnModulePath()) : moduleName;
    CString text = LookupText(section, key, expandPlaceholders);
    // An entry with an empty text counts as missing here, so the search goes on to the next
    // section.
    if (!text.IsEmpty())
        return text;

    const CString programTitle = FileTitleOf(GetProgramFilePath());
    text = LookupText(programTitle, key, expandPlaceholders);
    if (!text.IsEmpty())
        return text;

    text = LookupText(L"general", key, expandPlaceholders);
    // Reached only when all three sections gave nothing; the caller then gets the empty text.
    if (text.IsEmpty())
        CrashHandlerTraceW(TraceLevel::kMissingText,
                           L"LoadLocalizedString ## ERROR: Result is empty ## ModuleName: %ls ## StringID: %ls",
                           programTitle.GetString(), key.GetString());
    return text;
}
