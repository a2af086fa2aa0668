/*
 * Gives downloads a fresh folder and a usable file name, and checks the finished file.
 * SafeFileNameFromUrl cuts the name out of a URL and leaves the cleaning to SafeFileName.
 * HoldFileForReading belongs before Sha256Matches, and its handle has to stay open until the file
 * has been used: its share mode keeps others from writing or deleting only for that long.
 */
#include "foundation/web/DownloadedFile.h"

#include "foundation/web/NorviCrypt.h"
#include "platform/DataFolderDoor.h"
#include "platform/FinalPath.h"

#include <windows.h>

#include <objbase.h>

#include <cwchar>
#include <iterator>

namespace
{
constexpr wchar_t kInvalidCharacters[] = L"<>:\"/\\|?*";
constexpr int kFolderTries = 8;
constexpr int kGuidChars = 64;

bool IsReservedDeviceName(const std::wstring& name)
{
    // The device names hold before any extension: "con.txt" names the console too.
    std::wstring base = name.substr(0, name.find(L'.'));
    // Blanks before the extension do not hide a device: "con .txt" is reduced to "con".
    while (!base.empty() && base.back() == L' ')
        base.pop_back();
    for (const wchar_t* reserved : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
        if (_wcsicmp(base.c_str(), reserved) == 0)
            return true;
    return base.size() == 4 && (_wcsnicmp(base.c_str(), L"COM", 3) == 0 || _wcsnicmp(base.c_str(), L"LPT", 3) == 0) &&
           base[3] >= L'0' && base[3] <= L'9';
}
} // namespace

std::wstring MakeDownloadFolder(const std::wstring& temporaryFolder, const wchar_t* prefix)
{
    if (temporaryFolder.empty())
        return {};
    for (int attempt = 0; attempt < kFolderTries; ++attempt)
    {
        GUID guid = {};
        wchar_t text[kGuidChars] = {};
        if (FAILED(CoCreateGuid(&guid)) || StringFromGUID2(guid, text, static_cast<int>(std::size(text))) == 0)
            return {};
        // The GUID text is 38 characters with its braces; taking 1 to 37 leaves the 36 between
        // them. The prefix is joined directly, so temporaryFolder has to end in a backslash.
        const std::wstring folder = temporaryFolder + prefix + std::wstring(text + 1, text + 37) + L"\\";
        // Made here, so nobody else's folder or link: an existing name is another try.
        if (MakeOneFolder(folder.c_str()))
            return folder;
        // The error must be read right after the failed call. Errors other than an existing name
        // would not be cured by another GUID.
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return {};
    }
    return {};
}

std::wstring SafeFileName(const std::wstring& name, const wchar_t* fallback)
{
    std::wstring safe;
    for (const wchar_t c : name)
        safe += (c < 32 || std::wcschr(kInvalidCharacters, c) != nullptr) ? L'_' : c;
    // Each replacement shortens the text and the search restarts, so no pair of dots remains:
    // "a...b" becomes "a_.b".
    for (size_t at = safe.find(L".."); at != std::wstring::npos; at = safe.find(L".."))
        safe.replace(at, 2, L"_");
    // Windows drops trailing dots and blanks: the name written would not be the name checked.
    while (!safe.empty() && (safe.back() == L'.' || safe.back() == L' '))
        safe.pop_back();
    while (!safe.empty() && safe.front() == L' ')
        safe.erase(0, 1);
    // The fallback does not pass through the replacements above, so the caller has to supply a
    // valid file name.
    if (safe.empty())
        safe = fallback;
    // This comes last because trimming can produce a device name: "con." becomes "con" and then
    // "_con".
    if (IsReservedDeviceName(safe))
        safe.insert(0, L"_");
    return safe;
}

std::wstring SafeFileNameFromUrl(const std::wstring& url, const wchar_t* fallback)
{
    // The query goes first, since it may contain slashes: "/files/setup.zip?from=a/b" gives
    // "setup.zip". Percent escapes are not decoded.
    const std::wstring path = url.substr(0, url.find_first_of(L"?#"));
    const size_t slash = path.find_last_of(L'/');
    return SafeFileName(slash == std::wstring::npos ? path : path.substr(slash + 1), fallback);
}

UniqueFileHandle HoldFileForReading(const std::wstring& path)
{
    // Sharing only reads makes the open fail while someone has the file open for writing. The
    // reparse flag opens a link itself, so that its attribute can be seen below.
    UniqueFileHandle held(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    // A link held is not its target held: the bytes checked could change behind it.
    BY_HANDLE_FILE_INFORMATION information{};
    if (held && (!GetFileInformationByHandle(held.Get(), &information) ||
                 (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0))
        held.Reset();
    // Where a file link shows as a plain file, it still lies elsewhere than its folder says.
    const size_t slash = path.find_last_of(L'\\');
    if (held && slash != std::wstring::npos)
    {
        // The folder is opened through any links, so a linked folder is accepted; only the file
        // itself must lie directly in it. Opening a folder requires FILE_FLAG_BACKUP_SEMANTICS.
        const UniqueFileHandle folder(CreateFileW(path.substr(0, slash).c_str(), FILE_READ_ATTRIBUTES,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        const std::wstring expected = folder ? FinalPathOf(folder.Get()) + path.substr(slash) : std::wstring();
        const std::wstring actual = FinalPathOf(held.Get());
        if (expected.empty() || _wcsicmp(expected.c_str(), actual.c_str()) != 0)
            held.Reset();
    }
    return held;
}

bool Sha256Matches(const std::wstring& path, const std::wstring& expected)
{
    // A missing expected hash counts as a mismatch, as does a file whose hash comes back empty.
    if (expected.empty())
        return false;
    const std::string actual = CNorviCrypt().GenerateFileHashSHA256(CString(path.c_str()));
    const std::string wanted(expected.begin(), expected.end());
    return !actual.empty() && _stricmp(actual.c_str(), wanted.c_str()) == 0;
}
