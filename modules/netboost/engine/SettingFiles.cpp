/*
 * Finds the files a setting edits, decides whether each may be touched, and reads and writes them
 * without changing their text encoding. ReadFileSet turns an XML element into a base folder and a
 * list of paths; base and path then go together into each read and write, where RefusalOf checks
 * that the file really lies below the base. Reading runs from bytes through DecodeText to text
 * plus encoding, and writing takes the same pair back through EncodeText. The folder resolver is
 * the only shared state and has its own lock.
 */
#include "modules/netboost/engine/SettingFiles.h"

#include "foundation/paths/FileReplace.h"
#include "foundation/paths/FileSearch.h"
#include "foundation/paths/HostFiles.h"
#include "foundation/xml/SimpleXMLElement.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/FinalPath.h"
#include "platform/Handles.h"

#include <windows.h>

#include <cwchar>
#include <cwctype>
#include <mutex>

namespace netboost
{
namespace
{
std::mutex g_resolverLock;
SpecialFolderResolver g_resolver;

std::wstring WithBackslash(std::wstring folder)
{
    // An empty folder stays empty, so that a failed lookup does not turn into the root "\".
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

// Why the file may not be read (or, writing, written), or empty when it may;
// finalFile is then the path the system finally opens for it.
std::wstring RefusalOf(const KvString& base, const KvString& path, std::wstring& finalFile, bool writing)
{
    if (base.IsEmpty())
        return L"no base folder";
    // Both paths are made full and long before they are compared, so "C:\Data\..\Other\a.ini" is
    // judged as "C:\Other\a.ini". The backslash at the end of the folder keeps "C:\Data" from
    // matching "C:\Database\a.ini".
    const std::wstring folder = WithBackslash(FullLongPath(base.GetString()));
    const std::wstring file = FullLongPath(path.GetString());
    if (folder.size() <= 1 || LowerText(file).rfind(LowerText(folder), 0) != 0 || file.size() <= folder.size())
        return L"not below " + folder;
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return L"missing";
    // GetFileAttributesW describes a link itself, not what it points to, so the reparse bit shows
    // up here.
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return L"a folder or a link";
    if (writing && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return L"read-only, left as it is";
    // Every folder between the base and the file.
    for (size_t at = file.find(L'\\', folder.size()); at != std::wstring::npos; at = file.find(L'\\', at + 1))
    {
        // The search starts behind the base: for base "C:\Data\" and file "C:\Data\a\b\c.ini" the
        // steps tested are "C:\Data\a" and "C:\Data\a\b". The base itself may be a link; both
        // sides are resolved below.
        const DWORD step = GetFileAttributesW(file.substr(0, at).c_str());
        if (step == INVALID_FILE_ATTRIBUTES || (step & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            return L"a link on the way: " + file.substr(0, at);
    }
    // Base and file are both resolved by the system, so a redirected base still compares like with
    // like. A file that cannot be opened gives an empty final path, which does not start with the
    // folder and is refused.
    const std::wstring finalFolder = WithBackslash(FinalPath(folder));
    finalFile = FinalPath(file);
    if (finalFolder.size() <= 1 || LowerText(finalFile).rfind(LowerText(finalFolder), 0) != 0)
        return L"resolves outside the base: " + finalFile;
    return {};
}

// "operaprefs.ini" for the text "operaprefs": one dot and an extension after a
// text that has none, so "operaprefs.ini.bak" and "operaprefs.ini.partial" are not.
bool IsTextWithOneExtension(const std::wstring& text, const std::wstring& name)
{
    // The comparison is case-sensitive. A bare "operaprefs." fails as well, because its 11
    // characters are not more than the text's 10 plus the dot.
    return text.find(L'.') == std::wstring::npos && name.size() > text.size() + 1 &&
           name.compare(0, text.size(), text) == 0 && name[text.size()] == L'.' &&
           name.find(L'.', text.size() + 1) == std::wstring::npos;
}

// The names of the files (not the folders) directly in a folder.
std::vector<std::wstring> FileNamesIn(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry{};
    const UniqueFindHandle find(FindFirstFileW((folder + L"\\*").c_str(), &entry));
    // FindFirstFileW has already filled the first entry, so the body runs before the first
    // FindNextFileW. A folder that cannot be listed gives no names.
    for (bool more = static_cast<bool>(find); more; more = FindNextFileW(find.Get(), &entry) != FALSE)
    {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            names.emplace_back(entry.cFileName);
    }
    return names;
}

bool Refused(const KvString& base, const KvString& path, std::wstring& finalFile, bool writing)
{
    const std::wstring why = RefusalOf(base, path, finalFile, writing);
    if (why.empty())
        return false;
    CrashHandlerTraceW(TraceLevel::kWarning, L"InternetTuning # setting file %ls refused: %ls", path.GetString(),
                       why.c_str());
    return true;
}

// Converts in two calls, the first only to learn the length. Empty input is a success; ok turns
// false when the bytes do not convert, which with MB_ERR_INVALID_CHARS includes any invalid
// sequence.
std::wstring Widen(const std::string& bytes, UINT codePage, DWORD flags, bool& ok)
{
    ok = true;
    if (bytes.empty())
        return {};
    const int length = MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    ok = length > 0;
    std::wstring text(ok ? length : 0, L'\0');
    if (ok)
        MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), text.data(), length);
    return text;
}

// Characters the code page lacks are replaced without notice, so a caller that must not lose text
// has to compare the result, as DecodeTextAsBefore does.
std::string Narrow(const std::wstring& text, UINT codePage)
{
    if (text.empty())
        return {};
    const int length =
        WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(length > 0 ? length : 0, '\0');
    if (length > 0)
        WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length, nullptr,
                            nullptr);
    return bytes;
}
} // namespace

std::wstring LowerText(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

std::wstring FullLongPath(const std::wstring& path)
{
    const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    std::wstring full(length, L'\0');
    const DWORD written = length ? GetFullPathNameW(path.c_str(), length, full.data(), nullptr) : 0;
    // The first call counts the terminator and the second does not, so success means written is
    // below length. If the path grew in between, the result is emptied rather than used half
    // filled.
    full.resize(written < length ? written : 0);
    // A short name must neither pass for another folder nor hide one.
    return LongPathOf(full);
}

void SetSpecialFolderResolver(SpecialFolderResolver resolver)
{
    const std::lock_guard<std::mutex> lock(g_resolverLock);
    g_resolver = std::move(resolver);
}

KvString ResolveSpecialFolder(int csidl)
{
    {
        // The resolver runs while the lock is held, and the mutex is not recursive: a resolver
        // must not call ResolveSpecialFolder or SetSpecialFolderResolver itself.
        const std::lock_guard<std::mutex> lock(g_resolverLock);
        if (g_resolver)
            return g_resolver(csidl);
    }
    return KvString(GetSpecialFolder(csidl).GetString());
}

SettingFileSet ReadFileSet(SimpleXMLElement* pathElement)
{
    SettingFileSet set;
    if (pathElement == nullptr)
        return set;
    const CString csidl = pathElement->GetAttribute(L"csidl");
    KvString folder;
    if (!csidl.IsEmpty())
    {
        folder = ResolveSpecialFolder(static_cast<int>(std::wcstol(csidl.GetString(), nullptr, 10)));
        // An unknown folder leaves nothing to edit: the rest alone would be a path of its own.
        if (folder.IsEmpty())
            return set;
        set.base = folder;
    }
    // The parts are joined as they stand, with no backslash added: "C:\Profiles", "\App\" and
    // "a.ini" give "C:\Profiles\App\a.ini".
    folder += pathElement->GetAttribute(L"folder").GetString();
    // Without a csidl the folder attribute is the base itself; with one, the base stays the
    // special folder and the attribute only leads below it.
    if (set.base.IsEmpty())
        set.base = folder;
    const CString fileName = pathElement->GetAttribute(L"fileName");
    const CString searchName = pathElement->GetAttribute(L"searchFileName");
    if (!fileName.IsEmpty())
        set.files.push_back(folder + fileName.GetString());
    if (!searchName.IsEmpty())
    {
        const std::wstring text = searchName.GetString();
        // The search result replaces the list, so an element with both attributes ends up with the
        // searched files alone. Undecided names are collected on the side and never enter files.
        set.files = FindFilesRecursive(folder, [&text, &set](const KvString& in, const KvString& name) {
            const SearchName meaning =
                SearchNameMeaning(text, name.GetString(), [&in] { return FileNamesIn(in.GetString()); });
            if (meaning == SearchName::Undecided)
            {
                set.undecided.push_back(in + L"\\" + name);
                CrashHandlerTraceW(TraceLevel::kWarning,
                                   L"InternetTuning # setting file %ls\\%ls is one of several the search for %ls "
                                   L"may mean",
                                   in.GetString(), name.GetString(), text.c_str());
            }
            return meaning == SearchName::Meant;
        });
    }
    return set;
}

// Tells backup and temporary names by their ending: "prefs.js~" and "prefs.js.BAK" are copies,
// "prefs.js" is not, and neither is a plain "bak" without a dot.
bool IsCopyName(const std::wstring& name)
{
    static constexpr const wchar_t* kCopyExtensions[] = {L"bak", L"old",  L"orig", L"backup",
                                                         L"tmp", L"temp", L"sav",  L"swp"};
    if (!name.empty() && name.back() == L'~')
        return true;
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos)
        return false;
    const std::wstring extension = LowerText(name.substr(dot + 1));
    for (const wchar_t* copy : kCopyExtensions)
        if (extension == copy)
            return true;
    return false;
}

SearchName SearchNameMeaning(const std::wstring& text, const std::wstring& name,
                             const std::function<std::vector<std::wstring>()>& filesBeside)
{
    if (text.empty())
        return SearchName::NotMeant;
    // Tested before the copy check, so a search for "prefs.bak" still finds exactly that file.
    if (name == text)
        return SearchName::Meant;
    if (IsCopyName(name) || !IsTextWithOneExtension(text, name))
        return SearchName::NotMeant;
    // The text with an extension only where it can mean no other file: not beside
    // the very name; beside a second name of that form, either may be the one.
    int forms = 0;
    // The folder is listed only now, for names the cheaper tests could not settle. For
    // "operaprefs", "operaprefs.ini" beside "operaprefs.bak" counts one form and is meant; beside
    // "operaprefs.dat" it counts two and stays undecided.
    for (const std::wstring& other : filesBeside())
    {
        if (other == text)
            return SearchName::NotMeant;
        if (IsTextWithOneExtension(text, other) && !IsCopyName(other))
            ++forms;
    }
    // The listing normally includes the name itself; if it came back empty, forms is 0 and the
    // answer is Undecided too.
    return forms == 1 ? SearchName::Meant : SearchName::Undecided;
}

// The order of the tests matters: byte order marks first, then strict UTF-8, and the ANSI code
// page last, since that one accepts nearly any bytes.
SettingFileText DecodeText(const std::string& bytes)
{
    SettingFileText result;
    const auto starts = [&](const char* mark, size_t size) { return bytes.compare(0, size, mark, size) == 0; };
    if (bytes.size() >= 2 && (starts("\xFF\xFE", 2) || starts("\xFE\xFF", 2)))
    {
        const bool little = starts("\xFF\xFE", 2);
        result.encoding = little ? TextEncoding::Utf16Le : TextEncoding::Utf16Be;
        // Starts behind the two-byte mark. The bytes 41 00 give 0x0041 in little endian, as 00 41
        // do in big endian; a single byte left at the end has no partner and is not decoded.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        {
            const unsigned char a = static_cast<unsigned char>(bytes[i]);
            const unsigned char b = static_cast<unsigned char>(bytes[i + 1]);
            result.text += static_cast<wchar_t>(little ? (a | b << 8) : (b | a << 8));
        }
        return result;
    }
    bool ok = false;
    if (starts(kUtf8Mark.data(), kUtf8Mark.size()))
    {
        result.encoding = TextEncoding::Utf8Mark;
        // The mark has settled the encoding, so invalid sequences are replaced here instead of
        // leading to the ANSI attempt.
        result.text = Widen(bytes.substr(kUtf8Mark.size()), CP_UTF8, 0, ok);
        return result;
    }
    // Plain ASCII and empty files pass as UTF-8 too. A lone E9 followed by a space is no valid
    // sequence, so such a file goes on to ANSI.
    result.text = Widen(bytes, CP_UTF8, MB_ERR_INVALID_CHARS, ok);
    if (ok)
    {
        result.encoding = TextEncoding::Utf8;
        return result;
    }
    result.encoding = TextEncoding::Ansi;
    result.text = Widen(bytes, CP_ACP, 0, ok);
    return result;
}

// Puts back the mark that DecodeText took off, so a file keeps the encoding it was read with.
std::string EncodeText(const SettingFileText& text)
{
    switch (text.encoding)
    {
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be: {
        const bool little = text.encoding == TextEncoding::Utf16Le;
        std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
        for (const wchar_t c : text.text)
        {
            const char low = static_cast<char>(c & 0xFF);
            const char high = static_cast<char>((c >> 8) & 0xFF);
            bytes += little ? low : high;
            bytes += little ? high : low;
        }
        return bytes;
    }
    case TextEncoding::Utf8Mark:
        return std::string(kUtf8Mark) + Narrow(text.text, CP_UTF8);
    case TextEncoding::Utf8:
        return Narrow(text.text, CP_UTF8);
    case TextEncoding::Ansi:
        break;
    }
    return Narrow(text.text, CP_ACP);
}

bool IsMissingSettingFile(const KvString& path)
{
    if (GetFileAttributesW(path.GetString()) != INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD error = GetLastError();
    // Other errors, such as denied access, do not count as missing: the file may well exist.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool IsReadOnlySettingFile(const KvString& path)
{
    const DWORD attributes = GetFileAttributesW(path.GetString());
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing file would
    // look read-only.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool ReadSettingFileBytes(const KvString& base, const KvString& path, std::string& bytes)
{
    bytes.clear();
    std::wstring finalFile;
    // Absence is tested first, so that a file that simply does not exist leaves no warning in the
    // log.
    if (GetFileAttributesW(path.GetString()) == INVALID_FILE_ATTRIBUTES || Refused(base, path, finalFile, false))
        return false;
    // The flag opens a link itself instead of following it, should one have taken the file's place
    // since the check. Sharing for writing lets the file be read while another program has it open
    // to write.
    const UniqueFileHandle file(CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.Get(), &size))
    {
        CrashHandlerTraceW(TraceLevel::kWarning, L"InternetTuning # setting file %ls cannot be read (%lu)",
                           path.GetString(), GetLastError());
        return false;
    }
    // The limit also keeps the size within the DWORD that ReadFile takes and the int that the
    // conversions take.
    if (static_cast<unsigned long long>(size.QuadPart) > kMaxSettingFileBytes)
    {
        CrashHandlerTraceW(TraceLevel::kWarning, L"InternetTuning # setting file %ls is above 32 MiB, left alone",
                           path.GetString());
        return false;
    }
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // A short read counts as a failure, so a caller never gets part of a file. An empty file
    // succeeds with no bytes.
    if (!bytes.empty() &&
        (!ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) || read != bytes.size()))
    {
        bytes.clear();
        return false;
    }
    return true;
}

bool ReadSettingFile(const KvString& base, const KvString& path, SettingFileText& text)
{
    std::string bytes;
    if (!ReadSettingFileBytes(base, path, bytes))
        return false;
    text = DecodeText(bytes);
    return true;
}

// Once the last accented letter is edited out of an ANSI file, its bytes are plain ASCII and
// DecodeText reports UTF-8. Passing the earlier encoding keeps it ANSI, so that putting the letter
// back writes one byte again and not two.
SettingFileText DecodeTextAsBefore(const std::string& bytes, TextEncoding before)
{
    SettingFileText text = DecodeText(bytes);
    if (before != TextEncoding::Ansi || text.encoding != TextEncoding::Utf8)
        return text;
    bool ok = false;
    SettingFileText ansi{Widen(bytes, CP_ACP, 0, ok), TextEncoding::Ansi};
    // ANSI is kept only if encoding gives back the very same bytes; otherwise a later write would
    // alter text nobody edited.
    return ok && EncodeText(ansi) == bytes ? ansi : text;
}

bool ReadSettingFileAsBefore(const KvString& base, const KvString& path, TextEncoding before, SettingFileText& text)
{
    std::string bytes;
    if (!ReadSettingFileBytes(base, path, bytes))
        return false;
    text = DecodeTextAsBefore(bytes, before);
    return true;
}

bool WriteSettingFileBytes(const KvString& base, const KvString& path, const std::string& bytes)
{
    std::wstring finalFile;
    // Only an existing file is replaced, none is created. Refused also fills finalFile, which the
    // replacement below needs, so it cannot be left out.
    if (GetFileAttributesW(path.GetString()) == INVALID_FILE_ATTRIBUTES || Refused(base, path, finalFile, true))
        return false;
    return ReplaceFileAt(FullLongPath(path.GetString()), finalFile, bytes);
}

bool WriteSettingFile(const KvString& base, const KvString& path, const SettingFileText& text)
{
    return WriteSettingFileBytes(base, path, EncodeText(text));
}

std::wstring FinalPath(const std::wstring& path)
{
    // FILE_FLAG_BACKUP_SEMANTICS is what allows a folder to be opened. Links are followed on
    // purpose here, unlike in ReadSettingFileBytes, because the place they lead to is the answer;
    // a path that cannot be opened gives an empty string.
    const UniqueFileHandle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return handle ? FinalPathOf(handle.Get()) : std::wstring();
}

} // namespace netboost
