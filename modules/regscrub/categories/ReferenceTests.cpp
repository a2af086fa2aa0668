// Whether registry entries still point at programs, files and handlers.
#include "modules/regscrub/categories/ReferenceTests.h"

#include "foundation/registry/RegRead.h"
#include "modules/common/regtools/FilePaths.h"
#include "modules/common/regtools/TextRoutines.h"
#include "modules/regscrub/engine/RegCleanerEngine.h"

#include "platform/Handles.h"
#include <algorithm>
#include <cwchar>
#include <vector>

namespace regscrub
{

// The user's rows come before the machine's, and GetInprocServerOfClsid depends on that order
// because it takes the first answer. The last field tells CheckProgId how to resolve files named
// in that branch.
const RootRow ClassesRoots[4] = {
    {HKEY_CURRENT_USER, L"SOFTWARE\\Classes", true},
    {HKEY_CURRENT_USER, L"SOFTWARE\\Wow6432Node\\Classes", false},
    {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes", true},
    {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Wow6432Node\\Classes", false},
};

namespace
{

constexpr size_t kMaxNameChars = 2000;
constexpr size_t kVerbChars = 2047;
constexpr size_t kCommandChars = 32767;
constexpr size_t kContentTypeChars = 127;
constexpr size_t kInprocServerChars = 1023;
constexpr size_t kValueNameChars = 1023;
// Four bytes hold one UTF-16 character and its terminator, the shortest string that says anything.
constexpr DWORD kMinDefaultValueBytes = 4;

// Despite its name, format is a plain prefix: the application's name is appended to it, so it must
// end in a backslash.
struct ApplicationRoot
{
    HKEY root;
    const wchar_t* format;
    bool native;
};
// The last row has a special part: CheckRegisteredApplication looks for the marker values in that
// row's key alone. A row added behind it would take over that part.
const ApplicationRoot ApplicationRoots[] = {
    {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\", true},
    {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths\\", false},
    {HKEY_CLASSES_ROOT, L"Applications\\", true},
};

// Registered applications answer with these instead of a program test.
constexpr int kNoOpenWithApplication = 17;
constexpr int kHostApplication = 34;
constexpr int kNamedApplication = 42;
constexpr size_t kMinFriendlyAppNameChars = 8;

const wchar_t* const KnownContentTypes[] = {L"text/plain",
                                            L"text/html",
                                            L"text/xml",
                                            L"text/richtext",
                                            L"text/scriptlet",
                                            L"audio/x-aiff",
                                            L"audio/basic",
                                            L"audio/mid",
                                            L"audio/wav",
                                            L"image/gif",
                                            L"image/jpeg",
                                            L"image/pjpeg",
                                            L"image/png",
                                            L"image/x-png",
                                            L"image/tiff",
                                            L"image/bmp",
                                            L"image/x-xbitmap",
                                            L"image/x-jg",
                                            L"image/x-emf",
                                            L"image/x-wmf",
                                            L"video/avi",
                                            L"video/mpeg",
                                            L"application/octet-stream",
                                            L"application/postscript",
                                            L"application/base64",
                                            L"application/macbinhex40",
                                            L"application/pdf",
                                            L"application/xml",
                                            L"application/atom+xml",
                                            L"application/rss+xml",
                                            L"application/x-compressed",
                                            L"application/x-zip-compressed",
                                            L"application/x-gzip-compressed",
                                            L"application/java",
                                            L"application/x-msdownload",
                                            nullptr};

// Callers keep the row numbers: values Windows itself writes that came later
// are added behind the first 21 rows.
const wchar_t* const KnownPerceivedTypes[] = {L"text",
                                              L"system",
                                              L"folder",
                                              L"program",
                                              L"contact",
                                              L"video",
                                              L"audio",
                                              L"communications",
                                              L"communications/e-mail",
                                              L"communications/calendar",
                                              L"communications/task",
                                              L"communications/im",
                                              L"document",
                                              L"document/note",
                                              L"document/text",
                                              L"document/spreadsheet",
                                              L"document/presentation",
                                              L"music",
                                              L"images",
                                              L"images/picture",
                                              L"images/video",
                                              L"image",
                                              L"compressed",
                                              L"application",
                                              L"gamemedia",
                                              L"contacts",
                                              nullptr};

bool IsNative(REGSAM rights)
{
    return (rights & (KEY_WOW64_64KEY | KEY_WOW64_32KEY)) != 0;
}

// The plain file test: 0 only for a proven miss.
int ResolveReference(std::vector<wchar_t>& work, bool native, int found, bool longName)
{
    // The caller chooses the success code, so one routine serves both the whole text and the
    // shortened one. Any answer other than found or missing becomes unknown, which callers do not
    // treat as a dead reference.
    switch (regtools::ResolveFilePath(work.data(), work.size(), native, longName))
    {
    case regtools::FileFound:
        return found;
    case regtools::FileMissing:
        return ReferenceMissing;
    default:
        return ReferenceUnknown;
    }
}

void TrimWork(std::vector<wchar_t>& work)
{
    regtools::TrimText(work.data());
}

void ExpandWork(std::vector<wchar_t>& work)
{
    const std::wstring expanded = ExpandEnvironment(work.data());
    // The terminator needs room too. An expansion that does not fit is dropped, and the unexpanded
    // text is tested instead.
    if (expanded.size() + 1 <= work.size())
    {
        wmemcpy(work.data(), expanded.c_str(), expanded.size() + 1);
    }
}

// Steps 1 and 2 of the command-line form: what of the text names the file.
void IsolateCommandFile(std::vector<wchar_t>& work)
{
    wchar_t* text = work.data();
    if (text[0] == L'@')
    {
        // "@%SystemRoot%\system32\shell32.dll,-154": the resource index goes.
        if (wchar_t* comma = regtools::FindLastChar(text, L','))
        {
            *comma = 0;
        }
        regtools::TrimChars(text, L'@');
        return;
    }
    const wchar_t* argument = nullptr;
    if (regtools::ComparePrefixNoCase(text, L"RunDll32") == 0)
    {
        // "RunDll32" has 8 characters. With ".exe" it has 12, and 13 also steps over the separator
        // behind it. In the short form the separator stays in front and is removed by the caller's
        // trim.
        argument = regtools::ComparePrefixNoCase(text + 8, L".exe") == 0 ? text + 13 : text + 8;
    }
    else if (regtools::ComparePrefixNoCase(text, L"%SystemRoot%\\System32\\rundll32.exe") == 0)
    {
        argument = text + wcslen(L"%SystemRoot%\\System32\\rundll32.exe") + 1;
    }
    else if (!GetRunDll32Path().empty() && regtools::ComparePrefixNoCase(text, GetRunDll32Path().c_str()) == 0)
    {
        argument = text + GetRunDll32Path().size() + 1;
    }
    if (!argument)
    {
        return;
    }
    const size_t length = wcslen(text);
    // "RunDll32.exe" with nothing behind it is 12 characters long, so the offset 13 would point
    // past the terminator. The clamp turns that into an empty argument.
    if (argument > text + length)
    {
        argument = text + length;
    }
    std::wstring dll(argument);
    // "shell32.dll,Control_RunDLL x.cpl": the DLL is what must exist.
    if (const wchar_t* lastDll = regtools::FindLastTextNoCase(dll.c_str(), L".dll,"))
    {
        // Plus 4 keeps ".dll" and drops the comma: "shell32.dll,Control_RunDLL x.cpl" has its hit
        // at 7 and is cut to 11 characters, "shell32.dll".
        dll.resize(static_cast<size_t>(lastDll - dll.c_str()) + 4);
    }
    const size_t comma = dll.find(L',');
    // Also covers libraries with another extension: "panel.ocx,Run" has no ".dll," but still loses
    // its entry point here.
    if (comma != std::wstring::npos)
    {
        dll.resize(comma);
    }
    // The result is a part of the text already in the buffer, so it always fits.
    wmemcpy(work.data(), dll.c_str(), dll.size() + 1);
}

// Step 4: cut after the extension at the last occurrence of the first
// pattern that occurs at all; false when none occurs.
bool CutAfterExtension(std::vector<wchar_t>& work)
{
    // The order of the list decides, not the position in the text: "host.exe x.dll,Run" is cut by
    // ".exe " to "host.exe", although ".dll," comes later.
    static const wchar_t* const patterns[] = {L".exe ", L".exe\"", L".dll ", L".dll\"", L".dll,", L".exe,"};
    for (const wchar_t* pattern : patterns)
    {
        const wchar_t* hit = nullptr;
        // Goes on one character behind each hit until there is no further one, so hit ends up at
        // the last occurrence. A folder such as "old.exe files" earlier in the path therefore does
        // not win over the program's own name.
        for (const wchar_t* from = work.data(); const wchar_t* next = regtools::FindTextNoCase(from, pattern);
             from = next + 1)
        {
            hit = next;
        }
        if (hit)
        {
            // All patterns start with a dot and three letters, so plus 4 is the end of the
            // extension. A pattern of another length would need its own offset.
            work[static_cast<size_t>(hit - work.data()) + 4] = 0;
            return true;
        }
    }
    return false;
}

// A key's default value through CheckRegisteredApplication or a program test.
int TestCommandOfVerb(RegCleanerEngine& engine, HKEY shell, const std::wstring& verb, REGSAM rights)
{
    // The command counts unless its file is proven missing, so an unknown result also makes the
    // verb usable. The DDE application is asked only when the command fails.
    if (const auto command =
            ReadStringValue(shell, (verb + L"\\Command").c_str(), nullptr, rights, kCommandChars, true);
        command && !command->text.empty() &&
        TestProgramReference(command->text, IsNative(rights), CommandLineForm) != ReferenceMissing)
    {
        return 1;
    }
    if (const auto application =
            ReadStringValue(shell, (verb + L"\\ddeexec\\Application").c_str(), nullptr, rights, kMaxNameChars, true);
        application && !application->text.empty() &&
        CheckRegisteredApplication(engine, rights, application->text.c_str()) != 0)
    {
        return 1;
    }
    return 0;
}

std::wstring LookUpContentType(RegCleanerEngine& engine, REGSAM rights, const wchar_t* type, const wchar_t* valueName)
{
    std::wstring answer;
    // Without a type the path would end at the Content Type key itself and the value would be read
    // from there.
    if (!type || !*type)
    {
        return answer;
    }
    for (const RootRow& row : ClassesRoots)
    {
        const RegLocation at =
            engine.Locations().Map(row.root, std::wstring(row.path) + L"\\MIME\\Database\\Content Type\\" + type);
        const UniqueKey key = OpenRegKey(at.root, at.path, rights);
        if (const auto value = ReadStringValue(key.Get(), valueName, kContentTypeChars, false))
        {
            answer = value->text;
        }
    }
    return answer;
}

} // namespace

const std::wstring& GetRunDll32Path()
{
    // Expanded once, on the first call, and kept for the life of the process, so the returned
    // reference stays valid.
    static const std::wstring path = ExpandEnvironment(L"%SystemRoot%\\System32\\rundll32.exe");
    return path;
}

namespace
{

// longName: the caller reads the resolved path back, in its long form.
int TestReference(wchar_t* text, size_t capacity, bool native, int form, bool longName)
{
    // Nothing to test is unknown, not missing, so an empty entry is not reported as a dead
    // reference.
    if (!text || capacity == 0 || !*text)
    {
        return ReferenceUnknown;
    }
    // Text of 20 characters in a buffer of 64 gets max(64, 21) + 260 = 324 characters, which
    // leaves room for expansion and a longer resolved path. The zero fill supplies the terminator
    // that the copy below leaves out.
    std::vector<wchar_t> work(std::max<size_t>(capacity, wcslen(text) + 1) + MAX_PATH, L'\0');
    wmemcpy(work.data(), text, wcslen(text));
    auto writeBack = [&](int result) {
        // The caller's text is replaced only when a file was found; after a missing or unknown
        // result it still holds what was passed in. lstrcpynW cuts to the capacity and always
        // terminates.
        if (result == ReferenceFound || result == ReferenceFoundCut)
        {
            lstrcpynW(text, work.data(), static_cast<int>(capacity));
        }
        return result;
    };
    // The plain form is taken as a path as it stands: no arguments are cut off and no variables
    // expanded here.
    if (form == PlainForm)
    {
        return writeBack(ResolveReference(work, native, ReferenceFound, longName));
    }
    // The file part is isolated before variables are expanded, because the rundll32 test compares
    // with the unexpanded "%SystemRoot%" spelling as well as the expanded one.
    IsolateCommandFile(work);
    TrimWork(work);
    ExpandWork(work);
    // The whole text is tried first, so a file whose name really contains ".exe " is found before
    // anything is cut.
    const int whole = ResolveReference(work, native, ReferenceFound, longName);
    // Only a proven miss goes on to the cut; an unknown result is final.
    if (whole != ReferenceMissing)
    {
        return writeBack(whole);
    }
    // "C:\App\tool.exe /s" is missing as a whole. The hit for ".exe " is at 11 and the text ends
    // at 15, so "C:\App\tool.exe" is tested and gives ReferenceFoundCut if it exists.
    if (!CutAfterExtension(work))
    {
        return ReferenceMissing;
    }
    TrimWork(work);
    return writeBack(ResolveReference(work, native, ReferenceFoundCut, longName));
}

} // namespace

// Overwrites text with the resolved path when the file is found, so a caller that still needs the
// original must keep a copy.
int TestProgramReference(wchar_t* text, size_t capacity, bool native, int form)
{
    return TestReference(text, capacity, native, form, true);
}

int TestProgramReference(const std::wstring& text, bool native, int form)
{
    // Nobody reads the resolved path of a copy: no long name is made for it.
    std::vector<wchar_t> copy(text.begin(), text.end());
    // A vector built from the string's characters has no terminator, and the test below measures
    // the text with wcslen.
    copy.push_back(L'\0');
    return TestReference(copy.data(), copy.size(), native, form, false);
}

// Answers 0 without a readable shell key, 1 when a verb leads to a usable program and 2 when the
// shell key exists but no verb was found to work. keyText serves the log messages, apart from its
// length check.
int CheckShellVerbs(RegCleanerEngine& engine, HKEY key, REGSAM rights, const wchar_t* keyText)
{
    if (!key || (keyText && wcslen(keyText) > kMaxNameChars))
    {
        return 0;
    }
    const UniqueKey shell = OpenRegKey(key, L"shell", rights);
    if (!shell)
    {
        return 0;
    }
    const auto counts = QueryKeyCounts(shell.Get());
    if (!counts)
    {
        engine.LogLastError("Error: RegQueryInfoKey %ls\\Shell", keyText ? keyText : L"");
        return 0;
    }
    // The default value names the preferred verb, so testing it first often saves the enumeration.
    // Below 4 bytes no value of the key can hold a name.
    if (counts->longestValueData >= kMinDefaultValueBytes)
    {
        const auto verb = ReadStringValue(shell.Get(), nullptr, kVerbChars, false);
        if (verb && !verb->text.empty() && TestCommandOfVerb(engine, shell.Get(), verb->text, rights))
        {
            return 1;
        }
    }
    // Key names are limited to 255 characters, so MAX_PATH holds each of them with its terminator.
    std::vector<wchar_t> name(MAX_PATH, L'\0');
    for (DWORD index = 0; index < counts->subKeys && !engine.IsAborted(); ++index)
    {
        // Reset on each turn, because RegEnumKeyExW replaces the size with the length of the name
        // it returned.
        DWORD length = static_cast<DWORD>(name.size());
        const LSTATUS status =
            RegEnumKeyExW(shell.Get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        // Sub-keys may disappear after they were counted, so the end can come earlier than the
        // count says.
        if (status == ERROR_NO_MORE_ITEMS)
        {
            break;
        }
        if (status != ERROR_SUCCESS)
        {
            // RegEnumKeyExW returns its error and does not set the thread's last error, so it is
            // stored before LogLastError is called.
            SetLastError(static_cast<DWORD>(status));
            engine.LogLastError("Error: RegEnumKey %ls\\Shell (%d)", keyText ? keyText : L"", static_cast<int>(index));
            continue;
        }
        if (TestCommandOfVerb(engine, shell.Get(), name.data(), rights))
        {
            return 1;
        }
    }
    return 2;
}

// Gathers bits over all four class roots without stopping at the first one, because a ProgID may
// be spread over the user's and the machine's branches. 0 means that nothing telling was found, or
// that the name was empty, too long or the run aborted.
int CheckProgId(RegCleanerEngine& engine, REGSAM rights, const wchar_t* progId)
{
    if (!progId || !*progId || wcslen(progId) > kMaxNameChars || engine.IsAborted())
    {
        return 0;
    }
    int bits = 0;
    bool otherKeys = false;
    bool otherValues = false;
    for (const RootRow& row : ClassesRoots)
    {
        const RegLocation at = engine.Locations().Map(row.root, std::wstring(row.path) + L"\\" + progId);
        const UniqueKey key = OpenRegKey(at.root, at.path, rights);
        const auto counts = QueryKeyCounts(key.Get());
        if (!counts)
        {
            continue;
        }
        // Counts the sub-keys dealt with by name, for the comparison at the end of the loop.
        DWORD recognised = 0;
        const int verbs = CheckShellVerbs(engine, key.Get(), rights, at.path.c_str());
        if (verbs != 0)
        {
            // A shell key without a working verb, answer 2, is still a recognised sub-key; it just
            // earns no kVerb.
            recognised = 1;
            if (verbs == 1)
            {
                bits |= ProgIdBits::kVerb;
            }
        }
        if (const auto icon = ReadStringValue(key.Get(), L"DefaultIcon", nullptr, rights, kCommandChars, true))
        {
            ++recognised;
            // An icon is held against the entry only if its file is proven missing. The sub-key
            // counts as recognised either way.
            if (!icon->text.empty() &&
                TestProgramReference(icon->text, row.native, CommandLineForm) != ReferenceMissing)
            {
                bits |= ProgIdBits::kIcon;
            }
        }
        DWORD knownValues = 0;
        if (HasValue(key.Get(), L"FriendlyTypeName"))
        {
            bits |= ProgIdBits::kFriendlyName;
            ++knownValues;
        }
        if (HasValue(key.Get(), L"NoOpen"))
        {
            // Counted as known, yet it sets the same bit as an unfamiliar value, so its presence
            // is not lost.
            bits |= ProgIdBits::kOtherValues;
            ++knownValues;
        }
        // The unnamed default value sets no bit. It is counted so that it does not pass for an
        // unfamiliar value below.
        if (HasValue(key.Get(), nullptr))
        {
            ++knownValues;
        }
        // With shell, DefaultIcon and CLSID below the key, 3 sub-keys stand against 2 recognised,
        // so kOtherKeys is set. With a default value and FriendlyTypeName, 2 values stand against
        // 2 known, so nothing is added. The flags gather over the roots.
        otherKeys = otherKeys || counts->subKeys > recognised;
        otherValues = otherValues || counts->values > knownValues;
    }
    if (otherKeys)
    {
        bits |= ProgIdBits::kOtherKeys;
    }
    if (otherValues)
    {
        bits |= ProgIdBits::kOtherValues;
    }
    return bits;
}

// Looks for the name in the application roots, then for marker values, and at last tests the name
// itself as a command line. The answer is a reference result or one of the marker codes, so
// callers compare with 0 and not with ReferenceFound.
int CheckRegisteredApplication(RegCleanerEngine& engine, REGSAM rights, const wchar_t* name)
{
    if (!name || !*name || wcslen(name) > kMaxNameChars)
    {
        return 0;
    }
    // Replaced on each turn, also by an empty key, so after the loop it is the key of the last row
    // or nothing.
    UniqueKey lastKey;
    for (const ApplicationRoot& row : ApplicationRoots)
    {
        if (engine.IsAborted())
        {
            return 0;
        }
        const RegLocation at = engine.Locations().Map(row.root, std::wstring(row.format) + name);
        UniqueKey key = OpenRegKey(at.root, at.path, rights);
        const auto counts = QueryKeyCounts(key.Get());
        if (counts && counts->values > 0)
        {
            const auto program = ReadStringValue(key.Get(), nullptr, kCommandChars, true);
            // One character with its terminator is too short to name a program, so more than 4
            // bytes are asked for.
            if (program && program->bytes > kMinDefaultValueBytes)
            {
                const int result = TestProgramReference(program->text, row.native, CommandLineForm);
                // A program proven missing does not settle the matter: the next root may register
                // the same name with a file that exists.
                if (result != ReferenceMissing)
                {
                    return result;
                }
            }
        }
        lastKey = std::move(key);
    }
    if (lastKey)
    {
        if (HasEmptyValue(lastKey.Get(), L"NoOpenWith"))
        {
            return kNoOpenWithApplication;
        }
        if (HasEmptyValue(lastKey.Get(), L"IsHostApp"))
        {
            return kHostApplication;
        }
        // A name starting with "@" counts at any length, other names from 8 characters on.
        // "Notepad" has 7 and falls through to the program test below.
        if (const auto friendly = ReadStringValue(lastKey.Get(), L"FriendlyAppName", kMaxNameChars, false);
            friendly && (friendly->text.rfind(L"@", 0) == 0 || friendly->text.size() >= kMinFriendlyAppNameChars))
        {
            return kNamedApplication;
        }
    }
    return TestProgramReference(name, IsNative(rights), CommandLineForm);
}

// Answers 0 when there is nothing to judge, kInvalidProgramFound when the entries tested all
// failed, and a value containing kValidProgramFound once one works. The three tests in
// CheckExplorerFileExt share this signature and these bits.
int CheckOpenWithList(RegCleanerEngine& engine, HKEY key, REGSAM rights)
{
    const auto counts = QueryKeyCounts(key);
    // A useful list needs two values at least: MRUList and one program it refers to.
    if (!counts || counts->values < 2)
    {
        return 0;
    }
    const auto order = ReadStringValue(key, L"MRUList", kMaxNameChars, false);
    if (!order)
    {
        return 0;
    }
    int bits = 0;
    // Each character of MRUList is the name of a value: "ba" reads the value "b" first and then
    // "a", so the most recently used program is tested first.
    for (const wchar_t letter : order->text)
    {
        if (engine.IsAborted())
        {
            break;
        }
        const wchar_t valueName[] = {letter, 0};
        const auto application = ReadStringValue(key, valueName, kMaxNameChars, true);
        if (!application || application->text.empty())
        {
            // A letter without a value, or with an empty one, says nothing either way and sets no
            // bit.
            continue;
        }
        bits |= CheckRegisteredApplication(engine, rights, application->text.c_str()) != 0 ? kValidProgramFound
                                                                                           : kInvalidProgramFound;
        // One working program is enough. A bit for an earlier failure stays set beside it, so
        // callers should test for kValidProgramFound and not for equality.
        if (bits & kValidProgramFound)
        {
            break;
        }
    }
    return bits;
}

// Here the value names are the ProgIDs, so the enumeration asks for neither type nor data.
int CheckOpenWithProgids(RegCleanerEngine& engine, HKEY key, REGSAM rights)
{
    const auto counts = QueryKeyCounts(key);
    if (!counts)
    {
        return 0;
    }
    int bits = 0;
    std::vector<wchar_t> name(kValueNameChars + 1, L'\0');
    for (DWORD index = 0; index < counts->values && !engine.IsAborted(); ++index)
    {
        // The size goes in as the buffer's capacity and comes back as the name's length, so it is
        // set anew for each value.
        DWORD length = static_cast<DWORD>(name.size());
        // The unnamed default value is no ProgID, and names longer than the buffer fail here; both
        // are passed over without a bit.
        if (RegEnumValueW(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
            name[0] == 0)
        {
            continue;
        }
        // Only bits inside kUsable count: a ProgID that exists but has none of them is as invalid
        // as one that is absent.
        bits |= (CheckProgId(engine, rights, name.data()) & ProgIdBits::kUsable) ? kValidProgramFound
                                                                                 : kInvalidProgramFound;
        if (bits & kValidProgramFound)
        {
            break;
        }
    }
    return bits;
}

int CheckUserChoice(RegCleanerEngine& engine, HKEY key, REGSAM rights)
{
    const auto counts = QueryKeyCounts(key);
    if (!counts || counts->values < 1)
    {
        return 0;
    }
    const auto progId = ReadStringValue(key, L"Progid", kMaxNameChars, false);
    if (!progId || progId->text.empty())
    {
        return 0;
    }
    // "Applications\notepad.exe" names a program directly, so "notepad.exe" goes to
    // CheckRegisteredApplication; other choices are looked up as ProgIDs.
    if (const wchar_t* application = regtools::FindTextEndNoCase(progId->text.c_str(), L"Applications\\"))
    {
        return CheckRegisteredApplication(engine, rights, application) != 0 ? kValidProgramFound : kInvalidProgramFound;
    }
    return (CheckProgId(engine, rights, progId->text.c_str()) & ProgIdBits::kUsable) ? kValidProgramFound
                                                                                     : kInvalidProgramFound;
}

// Judges one extension's record by its three sub-keys, in the order of the table. 0 means that the
// record is absent or that none of them gave a verdict, which differs from kInvalidProgramFound.
int CheckExplorerFileExt(RegCleanerEngine& engine, HKEY root, REGSAM rights, const wchar_t* key)
{
    const UniqueKey record = OpenRegKey(root, key, rights);
    if (!record)
    {
        return 0;
    }
    using Test = int (*)(RegCleanerEngine&, HKEY, REGSAM);
    // A further test needs only a row here, provided it has the same signature and answers in the
    // same bits.
    const struct
    {
        const wchar_t* subKey;
        Test test;
    } tests[] = {
        {L"OpenWithList", CheckOpenWithList},
        {L"OpenWithProgids", CheckOpenWithProgids},
        {L"UserChoice", CheckUserChoice},
    };
    int bits = 0;
    for (const auto& test : tests)
    {
        // Stops as soon as one sub-key has led to a working program; the later ones could not
        // change that verdict.
        if ((bits & kValidProgramFound) || engine.IsAborted())
        {
            break;
        }
        const UniqueKey sub = OpenRegKey(record.Get(), test.subKey, rights);
        if (sub)
        {
            bits |= test.test(engine, sub.Get(), rights);
        }
    }
    return bits;
}

std::wstring GetContentTypeExtension(RegCleanerEngine& engine, REGSAM rights, const wchar_t* type)
{
    return LookUpContentType(engine, rights, type, L"Extension");
}

std::wstring GetContentTypeClsid(RegCleanerEngine& engine, REGSAM rights, const wchar_t* type)
{
    return LookUpContentType(engine, rights, type, L"CLSID");
}

// Returns the server text as registered, without testing whether the file exists. An empty result
// means no CLSID or no server in any root.
std::wstring GetInprocServerOfClsid(RegCleanerEngine& engine, REGSAM rights, const wchar_t* clsid)
{
    if (!clsid || !*clsid)
    {
        return {};
    }
    // The order in which the merged classes view answers: the user's
    // registration hides the machine's.
    for (const RootRow& row : ClassesRoots)
    {
        const RegLocation at =
            engine.Locations().Map(row.root, std::wstring(row.path) + L"\\CLSID\\" + clsid + L"\\InprocServer32");
        const UniqueKey key = OpenRegKey(at.root, at.path, rights);
        // A key with an empty default value does not end the search, so a later root can still
        // supply the server.
        if (const auto server = ReadStringValue(key.Get(), nullptr, kInprocServerChars, true);
            server && !server->text.empty())
        {
            return server->text;
        }
    }
    return {};
}

int IsKnownContentType(const wchar_t* text)
{
    // Null and empty text answer 0 without a search.
    return text && *text ? regtools::IndexInList(text, KnownContentTypes) : 0;
}

int IsKnownPerceivedType(const wchar_t* text)
{
    return text && *text ? regtools::IndexInList(text, KnownPerceivedTypes) : 0;
}

} // namespace regscrub
