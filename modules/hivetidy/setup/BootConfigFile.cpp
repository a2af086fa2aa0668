/*
 * Writes the configuration file for the next boot in two stages. WriteBootConfig first creates the
 * file with a raw UTF-16 header, then closes it and hands the path to ProfileWriter, which adds
 * the keys through the Windows private-profile functions. ProfileWriter remembers its first error
 * and skips later writes, so the long run of Set calls needs a single check, at Flush. HostRegKey
 * and BuildTranslation prepare texts that the caller puts into BootConfigContent beforehand. A
 * failure while writing the header or the keys deletes the file again.
 */
#include "modules/hivetidy/setup/BootConfigFile.h"

#include "foundation/paths/Placeholders.h"
#include "platform/Handles.h"

#include <cwchar>

namespace hivetidy
{

namespace
{
// Byte order mark, comment line and line end, spelled out byte by byte as UTF-16LE. It has to be
// in the file before the first key: the profile functions write Unicode only to a file that
// already is Unicode, and would otherwise convert the texts to the ANSI code page.
constexpr char kHeader[] = "\xFF\xFE;\0 \0U\0N\0I\0C\0O\0D\0E\0 \0C\0F\0G\0 \0f\0i\0l\0e\0\r\0\n\0";

// Pads the index to at least two digits: KeyName with 0 gives "KeyName00", with 12 "KeyName12",
// with 100 "KeyName100".
std::wstring Indexed(const wchar_t* key, size_t index)
{
    wchar_t name[64] = {};
    swprintf(name, 64, L"%ls%02u", key, static_cast<unsigned>(index));
    return name;
}

// The search resumes behind the inserted text, so a replacement that itself contains the marker is
// not expanded again. The marker must not be empty, or the loop would not end.
std::wstring Replaced(std::wstring text, const std::wstring& marker, const std::wstring& by)
{
    for (size_t at = text.find(marker); at != std::wstring::npos; at = text.find(marker, at + by.size()))
        text.replace(at, marker.size(), by);
    return text;
}

// Holds a reference to the path, not a copy, so the string must outlive the writer.
class ProfileWriter
{
  public:
    explicit ProfileWriter(const std::wstring& path) : m_path(path) {}
    void Set(const wchar_t* section, const std::wstring& key, const std::wstring& value)
    {
        if (m_error != ERROR_SUCCESS)
            return;
        // A failed call that leaves no error code counts as ERROR_WRITE_FAULT; storing 0 would
        // make the failure look like success.
        if (!WritePrivateProfileStringW(section, key.c_str(), BootConfigValue(value).c_str(), m_path.c_str()))
            m_error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
    }
    void Set(const wchar_t* section, const std::wstring& key, long long value)
    {
        Set(section, key, std::to_wstring(value));
    }
    DWORD Flush()
    {
        // Hands the profile cache's content to the file before anyone copies it.
        if (m_error == ERROR_SUCCESS)
            WritePrivateProfileStringW(nullptr, nullptr, nullptr, m_path.c_str());
        return m_error;
    }

  private:
    const std::wstring& m_path;
    DWORD m_error = ERROR_SUCCESS;
};
} // namespace

// Only the company part goes through ExpandPlaceholders; regKey is appended afterwards and stays
// literal, even with percent signs in it.
std::wstring HostRegKey(const std::wstring& regKey)
{
    CString company(L"SOFTWARE\\%company%\\");
    ExpandPlaceholders(company);
    return std::wstring(company.GetString()) + (regKey.empty() ? L"UnKnown" : regKey);
}

// The start message must stay first: BuildTranslation edits the front element of the list it
// builds from these keys.
const std::vector<const wchar_t*>& TranslationKeys()
{
    static const std::vector<const wchar_t*> keys = {
        L"IDR_DEFRAG_EXE_START_MESSAGE",   L"IDS_DEFRAG_TITLE",
        L"IDR_DEFRAG_EXE_VOREVUREZ_NAME",  L"IDR_DEFRAG_EXE_PAGEDEFRAG_NAME",
        L"IDR_DEFRAG_EXE_THREAD_HUNG",     L"IDR_DEFRAG_EXE_COMPLETE",
        L"IDR_DEFRAG_EXE_THREAD_SUCCESS",  L"IDR_DEFRAG_EXE_THREAD_ERROR",
        L"IDR_DEFRAG_EXE_STATUS",          L"IDR_DEFRAG_EXE_EXIT",
        L"IDR_DEFRAG_EXE_ABORT",           L"IDR_DEFRAG_EXE_OPTIMIZE_FILE",
        L"IDR_DEFRAG_EXE_DEFRAGMENT_FILE", L"IDR_DEFRAG_EXE_OPTIMIZE_KEY",
        L"IDR_DEFRAG_EXE_DEFRAGMENT_KEY",  L"IDR_DEFRAG_EXE_BACKUP",
        L"IDR_DEFRAG_EXE_MEASURING",       L"IDR_DEFRAG_EXE_LOAD_OS",
        L"IDR_DEFRAG_EXE_RESTORE",         L"IDR_DEFRAG_EXE_RESTART",
    };
    return keys;
}

std::vector<std::pair<std::wstring, std::wstring>> BuildTranslation(
    const std::function<std::wstring(const wchar_t* key)>& text, const std::wstring& productName)
{
    std::vector<std::pair<std::wstring, std::wstring>> translation;
    for (const wchar_t* key : TranslationKeys())
        translation.emplace_back(key, text(key));
    std::wstring& start = translation.front().second;
    // The section signs around the marker are written as escapes, so the match does not depend on
    // the encoding this source is saved in.
    start = Replaced(start, L"\u00A7_PRODUCTNAME_\u00A7", productName);
    start = Replaced(start, L"\u00A7_NAME_\u00A7", text(L"IDR_DEFRAG_EXE_VOREVUREZ_NAME"));
    return translation;
}

// "C:\Tools\" comes back in double quotes, while "C:\Tools" and an empty value come back
// unchanged. ProfileWriter sends each value through here, so callers pass plain text.
std::wstring BootConfigValue(const std::wstring& value)
{
    if (!value.empty() && value.back() == L'\\')
        return L"\"" + value + L"\"";
    return value;
}

DWORD WriteBootConfig(const std::wstring& path, const BootConfigContent& content)
{
    {
        // Share mode 0 keeps others out while the header is written. The surrounding block closes
        // the handle before ProfileWriter starts, since the profile functions open the same path
        // themselves and would be locked out.
        UniqueHandle file(
            CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file)
            return GetLastError();
        DWORD written = 0;
        if (!WriteFile(file.Get(), kHeader, sizeof kHeader - 1, &written, nullptr) || written != sizeof kHeader - 1)
        {
            // The code is saved first because closing and deleting can change the last error. The
            // handle must be closed before DeleteFileW, as it shares nothing. A short write that
            // sets no error is reported as ERROR_WRITE_FAULT.
            const DWORD error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
            file.Reset();
            DeleteFileW(path.c_str());
            return error;
        }
    }

    ProfileWriter writer(path);
    writer.Set(L"Session", L"SessionID", content.sessionId);
    writer.Set(L"Session", L"HostPath", content.hostPath);
    writer.Set(L"Session", L"HostRegKey", content.hostRegKey);
    writer.Set(L"Session", L"ModuleRegKey", L"VorEvurezDll");
    // Hives are numbered by their position in the vector, so all keys of one hive share an index:
    // the second hive gets KeyName01, FileName01, FileSizeWin01 and so on.
    for (size_t i = 0; i < content.hives.size(); ++i)
    {
        const BootConfigHive& hive = content.hives[i];
        writer.Set(L"HiveFiles", Indexed(L"KeyName", i), hive.keyName);
        writer.Set(L"HiveFiles", Indexed(L"FileName", i), hive.fileName);
        for (const wchar_t* backup : {L"FileBakName", L"FileLogName", L"FileLog1Name", L"FileLog2Name"})
            writer.Set(L"HiveFiles", Indexed(backup, i), L"None");
        writer.Set(L"HiveFiles", Indexed(L"FileSizeWin", i), hive.fileSize);
        writer.Set(L"HiveFiles", Indexed(L"FileSizeNt", i), 0);
    }
    if (content.programInstalled)
    {
        for (const auto& [key, text] : content.translation)
            writer.Set(L"Translation", key, text);
        // These keys join the Session section begun above; the profile functions add a key to its
        // existing section wherever that stands in the file.
        writer.Set(L"Session", L"Mode", L"RegCompact");
        writer.Set(L"Session", L"RequestedMode", L"RegCompact");
        writer.Set(L"Session", L"LogLevel", content.logLevel);
        for (size_t i = 0; i < content.volumes.size(); ++i)
        {
            writer.Set(L"Volumes", Indexed(L"NtName", i), content.volumes[i].ntName);
            writer.Set(L"Volumes", Indexed(L"DosName", i), content.volumes[i].dosName);
        }
        writer.Set(L"Session", L"ControlSet", static_cast<long long>(content.controlSet));
    }
    // Holds the first error of all the Set calls above, since each call after a failure returned
    // without writing.
    const DWORD error = writer.Flush();
    if (error != ERROR_SUCCESS)
        DeleteFileW(path.c_str());
    return error;
}

} // namespace hivetidy
