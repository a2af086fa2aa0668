/*
 * Finds a game's own folder when the known path stops at the library folder. FindSteamGameFolder
 * tries the display name first; if that names nothing on disk, ReadManifest loads the client's
 * manifest and ManifestFolderName cuts the folder name out of it. Each step reports failure as an
 * empty string, so a missing manifest and one without a usable name end alike.
 */
#include "modules/common/software/SteamLibrary.h"

#include "foundation/paths/KvPath.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"

#include <windows.h>

namespace software
{
namespace
{
constexpr wchar_t kLibraryWord[] = L"QUENDRA";
constexpr long long kWordLength = static_cast<long long>(std::size(kLibraryWord)) - 1;
// Holds two backslash characters on each side of _Install, because the manifest escapes its
// backslashes and its text is searched unparsed.
constexpr char kInstallScript[] = "\\\\_Install\\\\installscript.vdf";

// folder must not be empty, as back() would have no character to read; FindSteamGameFolder turns
// an empty path away first.
std::wstring Below(const std::wstring& folder, const std::wstring& name)
{
    return folder.back() == L'\\' ? folder + name : folder + L"\\" + name;
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadManifest(const std::wstring& path)
{
    UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE)
        return {};
    std::string bytes(kMaxManifestBytes, '\0');
    DWORD read = 0;
    if (!ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
        return {};
    bytes.resize(read);
    return bytes;
}

std::wstring FromUtf8(const std::string& text)
{
    // With MB_ERR_INVALID_CHARS malformed UTF-8 gives length 0 and so an empty name, not one with
    // replacement characters.
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}
} // namespace

std::wstring ManifestFolderName(const std::string& manifest)
{
    const size_t marker = manifest.find(kInstallScript);
    if (marker == std::string::npos || marker == 0)
        return {};
    const std::string before = manifest.substr(0, marker);
    const size_t quote = before.rfind('"');
    const std::wstring name = FromUtf8(quote == std::string::npos ? before : before.substr(quote + 1));
    // The name is joined below the library folder, so a separator, a drive colon or ".." that
    // could lead elsewhere refuses it.
    if (name.empty() || name.find_first_of(L"\\/:") != std::wstring::npos || name.find(L"..") != std::wstring::npos)
    {
        if (!name.empty())
            CrashHandlerTraceW(TraceLevel::kError, L"SU ### Manifest folder name refused: %s", name.c_str());
        return {};
    }
    return name;
}

std::wstring FindSteamGameFolder(const std::wstring& path, const std::wstring& displayName, const std::wstring& idText)
{
    const size_t found = path.find(kLibraryWord);
    const long long position = found == std::wstring::npos ? -1 : static_cast<long long>(found);
    // D:\QUENDRA has 10 characters and the word at 3, which is not below 10 - 8, so it passes; a
    // trailing backslash makes it 11 - 8 and still passes. D:\QUENDRA\Alpha has 16, and 3 is below
    // 8: refused.
    if (path.empty() || position < static_cast<long long>(path.size()) - (kWordLength + 1))
        return {};
    // The first eight characters are cut off, so "QUENDRA Alpha" looks for Alpha. A name of eight
    // or fewer would leave nothing and match the library folder itself.
    if (displayName.size() > static_cast<size_t>(kWordLength + 1))
    {
        const std::wstring candidate = Below(path, displayName.substr(static_cast<size_t>(kWordLength + 1)));
        if (Exists(candidate))
            return candidate;
    }
    KvOSAL::KvPath manifest{KvString(path.c_str())};
    if (!manifest.MoveToParent() || !manifest.MoveToParent())
        return {};
    manifest.SetFileName(KvString((L"appmanifest_" + idText + L".acf").c_str()));
    const std::wstring name = ManifestFolderName(ReadManifest(manifest.GetPath()));
    if (name.empty())
        return {};
    const std::wstring folder = Below(path, name);
    return Exists(folder) ? folder : std::wstring();
}
} // namespace software
