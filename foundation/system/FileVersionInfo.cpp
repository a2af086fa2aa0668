/*
 * Reads texts from the version resource of a file. ReadVersionResource loads the raw block,
 * FirstTranslation finds the language and code page, and VersionString uses that pair to look up a
 * named entry. The free functions load the block again on every call, while FileVersionResource
 * holds it for several lookups. Version numbers pass through NormalVersionText; other texts are
 * returned as stored.
 */
#include "foundation/system/FileVersionInfo.h"

#include "foundation/paths/HostFiles.h"
#include "foundation/paths/ModulePaths.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr UINT kTranslationEntryBytes = 4;

// The whole version resource; empty without one.
std::vector<BYTE> ReadVersionResource(const wchar_t* filePath)
{
    if (!filePath || !*filePath)
        return {};
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(filePath, &ignored);
    if (size == 0)
        return {};
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfoW(filePath, 0, size, data.data()))
        return {};
    return data;
}

// Language and code page of the first translation; null when there is none.
const WORD* FirstTranslation(const std::vector<BYTE>& data)
{
    void* translationData = nullptr;
    UINT translationBytes = 0;
    // An empty block is caught here, so callers can pass on a failed read without testing it. The
    // returned pointer lies inside data and is valid only as long as that vector is.
    if (data.empty() ||
        !VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &translationData, &translationBytes) ||
        !translationData || translationBytes < kTranslationEntryBytes)
        return nullptr;
    return static_cast<const WORD*>(translationData);
}

// One entry of \StringFileInfo\<language><code page>\ for the first translation.
CString VersionString(const std::vector<BYTE>& data, const wchar_t* entry)
{
    const WORD* translation = FirstTranslation(data);
    if (!translation)
        return CString();
    wchar_t block[64] = {};
    // Both numbers must be four hex digits with leading zeros: 1033 and 1200 give "040904b0". The
    // fixed part takes 25 characters, which leaves room for an entry name of up to 38.
    swprintf(block, 64, L"\\StringFileInfo\\%4.4x%4.4x\\%ls", translation[0], translation[1], entry);

    void* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), block, &text, &length) || !text || length == 0)
        return CString();
    // Copies the text out, because it points into data, which may be a temporary of the caller.
    return CString(static_cast<const wchar_t*>(text));
}

CString ReadVersionString(const wchar_t* filePath, const wchar_t* entry)
{
    return VersionString(ReadVersionResource(filePath), entry);
}

CString LanguageOf(const std::vector<BYTE>& data)
{
    const WORD* translation = FirstTranslation(data);
    return translation ? CString(std::to_wstring(translation[0]).c_str()) : CString();
}

} // namespace

// Builds the result character by character. "1, 2 ,3 " becomes "1.2.3": the blank after the first
// comma is skipped, the one before the second is taken back when that comma arrives, and the last
// is trimmed at the end.
CString NormalVersionText(const CString& text)
{
    std::wstring normal;
    bool afterDot = false;
    for (const wchar_t* at = text.GetString(); *at; ++at)
    {
        const wchar_t c = *at == L',' ? L'.' : *at;
        if (c == L'.')
        {
            while (!normal.empty() && normal.back() == L' ')
                normal.pop_back();
            // Stays set while blanks are skipped, so a run of several blanks after a dot
            // disappears as a whole.
            afterDot = true;
        }
        else if (c == L' ' && (afterDot || normal.empty()))
            continue;
        else
            afterDot = false;
        normal += c;
    }
    while (!normal.empty() && normal.back() == L' ')
        normal.pop_back();
    return CString(normal.c_str());
}

CString GetFileVersionText(const wchar_t* filePath)
{
    return NormalVersionText(ReadVersionString(filePath, L"FileVersion"));
}

CString GetFileProductName(const wchar_t* filePath)
{
    return ReadVersionString(filePath, L"ProductName");
}

CString GetFileProductVersion(const wchar_t* filePath)
{
    return NormalVersionText(ReadVersionString(filePath, L"ProductVersion"));
}

CString GetFileLanguageId(const wchar_t* filePath)
{
    return LanguageOf(ReadVersionResource(filePath));
}

CString GetFileCompanyName(const wchar_t* filePath)
{
    return ReadVersionString(filePath, L"CompanyName");
}

CString GetFileDescription(const wchar_t* filePath)
{
    return ReadVersionString(filePath, L"FileDescription");
}

// A failed read leaves m_data empty, and every getter then returns an empty text; the constructor
// reports nothing.
FileVersionResource::FileVersionResource(const wchar_t* filePath) : m_data(ReadVersionResource(filePath)) {}

CString FileVersionResource::String(const wchar_t* entry) const
{
    return VersionString(m_data, entry);
}

CString FileVersionResource::ProductVersion() const
{
    return NormalVersionText(String(L"ProductVersion"));
}

CString FileVersionResource::CompanyName() const
{
    return String(L"CompanyName");
}

CString FileVersionResource::LanguageId() const
{
    return LanguageOf(m_data);
}

CString GetOwnModuleFileVersion()
{
    return GetFileVersionText(GetOwnModulePath().GetString());
}

CString GetHostProductName()
{
    return GetFileProductName(GetHostProgramPath().GetString());
}

CString GetHostProductVersion()
{
    // Kept for the life of the process, unlike the host's product name, which is read from the
    // file on each call.
    static const CString version = GetFileProductVersion(GetHostProgramPath().GetString());
    return version;
}
