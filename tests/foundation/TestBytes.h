#pragma once
// Helpers of the foundation tests: the text of a CString as a std::wstring,
// and files read and written whole as bytes.
#include "platform/PlatformString.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline std::wstring W(const CString& text)
{
    return std::wstring(text.GetString(), static_cast<size_t>(text.GetLength()));
}

// Empty when the file cannot be read.
inline std::string ReadFileBytes(const std::wstring& path)
{
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    std::ofstream(std::filesystem::path(path), std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The bytes the web test server's "/big/" answers carry: (i * 7 + 3) mod 256.
inline std::string PatternBytes(size_t count)
{
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>((i * 7 + 3) % 256);
    return bytes;
}
