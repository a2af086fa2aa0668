/*
 * Asks Windows directly for its version, a registry value or a file's text, so that tests can
 * compare the answers with those of the code under test. The helpers share no data, and handles
 * close themselves on each return.
 */
#include "tests/foundation/SystemTestSupport.h"
#include "platform/Handles.h"
#include "platform/LazyFunction.h"

namespace SystemTest
{
OSVERSIONINFOEXW RunningVersion()
{
    OSVERSIONINFOEXW version{};
    // RtlGetVersion needs the size set beforehand. If the function is not found, the other fields
    // stay zero.
    version.dwOSVersionInfoSize = sizeof version;
    using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOEXW*);
    static constinit LazyFunction<RtlGetVersionFunction> s_rtlGetVersion{L"ntdll.dll", "RtlGetVersion"};
    const auto rtlGetVersion = s_rtlGetVersion.Get();
    if (rtlGetVersion)
        rtlGetVersion(&version);
    return version;
}

bool ReadRawValue(HKEY root, const std::wstring& path, const wchar_t* name, REGSAM view, DWORD& type,
                  std::vector<BYTE>& data)
{
    UniqueKey key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, key.Receive()) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    // The first query only asks for the size, the second fills the buffer. A value that grows in
    // between makes the second fail.
    bool read = RegQueryValueExW(key.Get(), name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    data.assign(size, 0);
    return read && RegQueryValueExW(key.Get(), name, nullptr, &type, data.data(), &size) == ERROR_SUCCESS;
}

std::wstring ReadWideFile(const std::wstring& path)
{
    const UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return {};
    std::wstring text;
    wchar_t chunk[1024];
    DWORD read = 0;
    // ReadFile counts bytes, append counts characters: 2048 bytes read add 1024 characters. A byte
    // order mark stays in the text.
    while (ReadFile(file.Get(), chunk, sizeof chunk, &read, nullptr) && read > 0)
        text.append(chunk, read / sizeof(wchar_t));
    return text;
}
} // namespace SystemTest
