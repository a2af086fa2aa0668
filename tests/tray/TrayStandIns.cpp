#include "tests/tray/TrayStandIns.h"

#include <windows.h>

#include <sstream>

namespace
{
constexpr const wchar_t* kShippedTexts = L"C:\\Program Files\\Altivo\\language\\Texts.ini";
constexpr DWORD kTextChars = 1024;
} // namespace

TrayStandIns::TrayStandIns()
{
    m_files.AddFile(L"fixtures\\panelview\\Panelview.dll", L"modules\\panelview\\Panelview.dll");
    m_files.AddFile(L"fixtures\\vidazuzevudiruv\\VidaZuzevUdiruv.dll",
                    L"modules\\VidaZuzevUdiruv\\VidaZuzevUdiruv.dll");
    // These DLLs have the same relative path in source and fixture, so one string serves as both.
    for (const wchar_t* name : {L"VirevuRoziModule", L"DirazOzorarodedModule", L"ZeziVuzizModule"})
    {
        const std::wstring relative = std::wstring(L"modules\\") + name + L"\\" + name + L".dll";
        m_files.AddFile(relative, relative);
    }
}

std::wstring TrayStandIns::ModulePath(const std::wstring& name) const
{
    return m_files.PathOf(L"modules\\" + name + L"\\" + name + L".dll");
}

std::vector<std::wstring> TrayStandIns::Log(const std::wstring& relative) const
{
    std::vector<std::wstring> lines;
    std::wistringstream in(m_files.ReadText(relative));
    for (std::wstring line; std::getline(in, line);)
    {
        // getline splits at "\n" only, so "a\r\n" would otherwise yield "a\r"; blank lines stay in
        // the result.
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

void TrayStandIns::Remove(const std::wstring& relative) const
{
    // The result is ignored, so removing an absent file passes silently.
    DeleteFileW(m_files.PathOf(relative).c_str());
}

std::wstring ShippedTrayText(const wchar_t* key)
{
    wchar_t text[kTextChars] = {};
    // A missing key yields an empty string; a text over 1023 characters is cut to fit the
    // terminator.
    GetPrivateProfileStringW(L"Vidararid", key, L"", text, kTextChars, kShippedTexts);
    return text;
}
