#include "outside/common/StandInLog.h"

#include "platform/Handles.h"

#include <mutex>

void StandInLogLine(HMODULE library, const wchar_t* title, const std::wstring& line)
{
    static std::mutex s_lock;
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(library, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    std::wstring file = path;
    file.resize(file.find_last_of(L'\\') + 1);
    file += std::wstring(title) + L"-calls-" + std::to_wstring(GetCurrentProcessId()) + L".log";
    const std::wstring text = line + L"\n";
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    std::lock_guard<std::mutex> lock(s_lock);
    const UniqueFileHandle out(CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (out)
        WriteFile(out.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}
