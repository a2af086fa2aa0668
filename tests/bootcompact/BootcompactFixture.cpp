#include "tests/bootcompact/BootcompactFixture.h"

namespace bootcompact_test
{
std::string Utf16Le(const std::wstring& text, bool bom)
{
    std::string bytes = bom ? std::string("\xFF\xFE", 2) : std::string();
    for (wchar_t c : text)
    {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    return bytes;
}

std::string Utf16Be(const std::wstring& text)
{
    std::string bytes;
    for (wchar_t c : text)
    {
        bytes += static_cast<char>((c >> 8) & 0xFF);
        bytes += static_cast<char>(c & 0xFF);
    }
    return bytes;
}

std::wstring Value(bootcompact::NtIniFile& ini, const wchar_t* section, const wchar_t* key)
{
    if (ini.SelectSection(section) < 0)
        return L"<no section>";
    std::wstring value(16000, L'\0');
    uint32_t size = static_cast<uint32_t>(value.size());
    const uint32_t copied = ini.ReadText(key, nullptr, value.data(), &size);
    if (copied == 0 && ini.LastStatus() == bootcompact::kNameNotFound)
        return L"<absent>";
    value.resize(copied);
    return value;
}

std::vector<std::wstring> ValuesOf(bootcompact::NtIniFile& ini,
                                   const std::vector<std::pair<std::wstring, std::wstring>>& keys)
{
    std::vector<std::wstring> values;
    for (const auto& [section, key] : keys)
        values.push_back(section + L"|" + key + L"=" + Value(ini, section.c_str(), key.c_str()));
    return values;
}
} // namespace bootcompact_test
