#pragma once
// Who may talk to whom, decided from plain values so the rules can be tested
// apart from the pipes that supply them.
#include <windows.h>

#include <string>

namespace WirecallPeer
{
constexpr const wchar_t* kTrayProgramName = L"Vidararid.exe";

// "", ".", "localhost" and "127.0.0.1" (ignoring case); null counts as "".
[[nodiscard]] bool IsLocalChannel(const wchar_t* channel);
// True when path names a file below folder (ignoring case); both are full paths.
[[nodiscard]] bool IsPathInsideFolder(const std::wstring& path, const std::wstring& folder);
// A client must run in the server's session, from an image in the installation.
[[nodiscard]] bool IsAcceptableClient(DWORD clientSession, DWORD serverSession, const std::wstring& clientImage,
                                      const std::wstring& installFolder);
// A server must be the installation's tray program.
[[nodiscard]] bool IsAcceptableServer(const std::wstring& serverImage, const std::wstring& installFolder);
// The pipe of the installation's channel in one session.
std::wstring PipeName(const std::wstring& installFolder, DWORD session);
} // namespace WirecallPeer
