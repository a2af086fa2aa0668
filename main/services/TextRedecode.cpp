#include "main/services/TextRedecode.h"

#include <windows.h>

#include <string>

KvString RedecodeUtf8Text(const KvString& text)
{
    const int length = text.GetLength();
    if (length == 0)
        return text;
    BOOL lossy = FALSE;
    const int byteCount = WideCharToMultiByte(CP_THREAD_ACP, 0, text.GetString(), length, nullptr, 0, nullptr, &lossy);
    if (byteCount <= 0 || lossy)
        return text;
    std::string bytes(static_cast<size_t>(byteCount), '\0');
    WideCharToMultiByte(CP_THREAD_ACP, 0, text.GetString(), length, bytes.data(), byteCount, nullptr, nullptr);
    // Invalid sequences fail instead of turning into replacement characters, so
    // a title that simply was in the code page stays as it is.
    const int wideCount = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), byteCount, nullptr, 0);
    if (wideCount <= 0)
        return text;
    std::wstring wide(static_cast<size_t>(wideCount), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), byteCount, wide.data(), wideCount);
    return KvString(wide.c_str());
}
