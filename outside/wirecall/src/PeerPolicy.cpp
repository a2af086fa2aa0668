/*
 * Decides from plain strings and numbers which channels count as local and which processes may
 * talk to each other, and derives the pipe name. Client and server compute that name separately
 * from the same folder and session, so the case folding and the hash must stay identical on both
 * ends.
 */
#include "outside/wirecall/src/PeerPolicy.h"

#include <cstdint>
#include <cwchar>

namespace
{
constexpr const wchar_t* kLocalChannels[] = {L"", L".", L"localhost", L"127.0.0.1"};
constexpr uint64_t kFnvOffset = 14695981039346656037ULL;
constexpr uint64_t kFnvPrime = 1099511628211ULL;

std::wstring Upper(std::wstring text)
{
    if (!text.empty())
        CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}
} // namespace

namespace WirecallPeer
{
bool IsLocalChannel(const wchar_t* channel)
{
    const wchar_t* name = channel == nullptr ? L"" : channel;
    for (const wchar_t* local : kLocalChannels)
        if (lstrcmpiW(name, local) == 0)
            return true;
    return false;
}

bool IsPathInsideFolder(const std::wstring& path, const std::wstring& folder)
{
    if (folder.empty() || path.size() <= folder.size() + 1)
        return false;
    std::wstring prefix = Upper(folder);
    // Without the closing backslash, C:\App would also take in C:\AppOther\x.exe.
    if (prefix.back() != L'\\')
        prefix += L'\\';
    const std::wstring upperPath = Upper(path);
    // A ".." step could lead back out of the folder after the prefix matched.
    if (upperPath.find(L"\\..\\") != std::wstring::npos || upperPath.find(L'/') != std::wstring::npos)
        return false;
    return upperPath.compare(0, prefix.size(), prefix) == 0;
}

bool IsAcceptableClient(DWORD clientSession, DWORD serverSession, const std::wstring& clientImage,
                        const std::wstring& installFolder)
{
    return clientSession == serverSession && IsPathInsideFolder(clientImage, installFolder);
}

bool IsAcceptableServer(const std::wstring& serverImage, const std::wstring& installFolder)
{
    if (installFolder.empty())
        return false;
    std::wstring expected = installFolder;
    if (expected.back() != L'\\')
        expected += L'\\';
    expected += kTrayProgramName;
    return Upper(serverImage) == Upper(expected);
}

std::wstring PipeName(const std::wstring& installFolder, DWORD session)
{
    uint64_t hash = kFnvOffset;
    // Folded case gives C:\App and c:\app one pipe name.
    for (wchar_t c : Upper(installFolder))
    {
        hash ^= static_cast<uint16_t>(c);
        hash *= kFnvPrime;
    }
    // 18 characters of prefix, up to 10 digits, a dot and 16 hex digits make 45 at most.
    wchar_t name[96];
    swprintf(name, sizeof name / sizeof name[0], L"\\\\.\\pipe\\Wirecall.%lu.%016llx",
             static_cast<unsigned long>(session), static_cast<unsigned long long>(hash));
    return name;
}
} // namespace WirecallPeer
