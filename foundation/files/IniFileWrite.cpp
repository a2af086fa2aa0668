/*
 * Queues changes to an ini file and applies them in one read, edit and replace. Set, Remove and
 * RemoveSection only add entries to m_changes; Save does the work. ReadAll fetches the bytes,
 * Decode turns them into text and notes the encoding, EditIniText runs once for each queued
 * change, and Encode turns the result back for ReplaceFileContents. The edit works on lines in
 * memory and touches no file. Saves share one mutex, held from the read to the replace.
 */
#include "foundation/files/IniFileWrite.h"

#include "foundation/paths/FileReplace.h"

#include "platform/Handles.h"

#include <windows.h>

#include <mutex>

namespace
{
constexpr char kUtf16Mark[] = "\xFF\xFE";
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
// An ini file larger than this is no settings file of ours: it is left as it is.
constexpr LONGLONG kLargestIni = 16 * 1024 * 1024;

// Decode picks the value from the leading bytes and Save passes it on to Encode; a file without a
// mark is kCodePage.
enum class Encoding
{
    kCodePage,
    kUtf8,
    kUtf16,
};

std::wstring Trimmed(const std::wstring& text)
{
    const size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

bool SameName(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// The section a header line names; false for any other line.
bool SectionOf(const std::wstring& line, std::wstring& name)
{
    const std::wstring trimmed = Trimmed(line);
    if (trimmed.empty() || trimmed.front() != L'[')
        return false;
    const size_t close = trimmed.find(L']');
    // Without a closing bracket the rest of the line is the name. For "[ A ]" close is 4, so 3
    // characters from index 1 are taken and trimmed to "A".
    name = Trimmed(trimmed.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1));
    return true;
}

bool KeyOf(const std::wstring& line, std::wstring& name)
{
    const size_t equals = line.find(L'=');
    const std::wstring trimmed = Trimmed(line);
    // A line starting with ';' is a comment even if it holds '='. The first '=' splits the line,
    // so "a=b=c" has the key "a".
    if (equals == std::wstring::npos || trimmed.empty() || trimmed.front() == L';')
        return false;
    name = Trimmed(line.substr(0, equals));
    return true;
}

std::vector<std::wstring> LinesOf(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    // A final line break adds no empty line: for "a\r\n" the next start is 3, the size of the
    // text, and the loop ends. A bare \n ends a line as well.
    for (size_t start = 0; start < text.size();)
    {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::wstring Decode(const std::string& bytes, Encoding& encoding)
{
    const char* data = bytes.data();
    int size = static_cast<int>(bytes.size());
    if (bytes.rfind(kUtf16Mark, 0) == 0)
    {
        encoding = Encoding::kUtf16;
        // The mark is skipped and an odd last byte is dropped: 7 bytes give (7 - 2) / 2 = 2
        // characters.
        return std::wstring(reinterpret_cast<const wchar_t*>(data + 2), static_cast<size_t>(size - 2) / 2);
    }
    UINT codePage = CP_ACP;
    encoding = Encoding::kCodePage;
    if (bytes.rfind(kUtf8Mark, 0) == 0)
    {
        encoding = Encoding::kUtf8;
        codePage = CP_UTF8;
        data += 3;
        size -= 3;
    }
    if (size <= 0)
        return {};
    std::wstring text(static_cast<size_t>(MultiByteToWideChar(codePage, 0, data, size, nullptr, 0)), L'\0');
    MultiByteToWideChar(codePage, 0, data, size, text.data(), static_cast<int>(text.size()));
    return text;
}

// False when the code page cannot hold the text.
bool Encode(const std::wstring& text, Encoding encoding, std::string& bytes)
{
    if (encoding == Encoding::kUtf16)
    {
        bytes.assign(kUtf16Mark, 2);
        bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
        return true;
    }
    const UINT codePage = encoding == Encoding::kUtf8 ? CP_UTF8 : CP_ACP;
    bytes = encoding == Encoding::kUtf8 ? std::string(kUtf8Mark) : std::string();
    if (text.empty())
        return true;
    // With CP_UTF8 the system call fails if it is asked to report default characters, so lossy
    // stays FALSE there.
    BOOL lossy = FALSE;
    const int size = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                         codePage == CP_UTF8 ? nullptr : &lossy);
    const size_t start = bytes.size();
    bytes.resize(start + static_cast<size_t>(size));
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), bytes.data() + start, size, nullptr,
                        nullptr);
    return !lossy;
}

// The whole file, or false when it cannot be read (a missing file is empty).
bool ReadAll(const std::wstring& path, std::string& bytes, bool& exists)
{
    bytes.clear();
    const UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    exists = static_cast<bool>(file);
    // Only a missing file may pass as empty. Any other error must stop Save, which would otherwise
    // replace a file whose content it had not seen.
    if (!file)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart > kLargestIni)
        return false;
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // A short read is a failure, so a partial text is not edited and written back.
    return bytes.empty() || (ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
                             read == bytes.size());
}

// One read-change-replace at a time in this binary, as the system's profile calls have.
std::mutex& WriteLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

std::wstring EditIniText(const std::wstring& text, const std::wstring& section, const wchar_t* key,
                         const wchar_t* value)
{
    std::vector<std::wstring> lines = LinesOf(text);
    const std::wstring wantedSection = Trimmed(section);
    const std::wstring wantedKey = key ? Trimmed(key) : std::wstring();
    std::wstring name;
    size_t header = lines.size();
    size_t end = lines.size();
    // Finds the first section with the wanted name; the next header, whatever its name, ends it. A
    // header equal to lines.size() means not found, and an end equal to it means the section runs
    // to the end of the text.
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (!SectionOf(lines[i], name))
            continue;
        if (header != lines.size())
        {
            end = i;
            break;
        }
        if (SameName(name, wantedSection))
            header = i;
    }
    if (header == lines.size())
    {
        // Removing from a section that is not there returns the text itself, line breaks included,
        // so Save sees no change.
        if (key == nullptr || value == nullptr)
            return text;
        if (!lines.empty() && !Trimmed(lines.back()).empty())
            lines.emplace_back();
        else if (!lines.empty())
            lines.pop_back();
        lines.push_back(L"[" + wantedSection + L"]");
        lines.push_back(wantedKey + L"=" + value);
    }
    else if (key == nullptr)
    {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(header),
                    lines.begin() + static_cast<std::ptrdiff_t>(end));
    }
    else
    {
        // A new key goes after the last line with text, before the blank lines that close the
        // section: for "[A]", "x=1", "", "[B]" last is 1 and the key is inserted at index 2. When
        // a key occurs twice, only its first line is replaced or removed.
        size_t found = end;
        size_t last = header;
        for (size_t i = header + 1; i < end; ++i)
        {
            if (!Trimmed(lines[i]).empty())
                last = i;
            if (found == end && KeyOf(lines[i], name) && SameName(name, wantedKey))
                found = i;
        }
        if (found != end && value == nullptr)
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(found));
        else if (found != end)
            lines[found] = wantedKey + L"=" + value;
        else if (value != nullptr)
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last + 1), wantedKey + L"=" + value);
    }
    std::wstring result;
    for (const std::wstring& line : lines)
        result += line + L"\r\n";
    return result;
}

void IniFileWrite::Set(const std::wstring& section, const std::wstring& key, const std::wstring& value)
{
    m_changes.push_back({section, key, value, false});
}

void IniFileWrite::Remove(const std::wstring& section, const std::wstring& key)
{
    m_changes.push_back({section, key, std::wstring(), true});
}

void IniFileWrite::RemoveSection(const std::wstring& section)
{
    m_changes.push_back({section, std::wstring(), std::wstring(), true});
}

bool IniFileWrite::Save()
{
    if (m_changes.empty())
        return true;
    // Taken before the read: two Saves that start from the same text would each replace the file,
    // and the later one would drop the other's changes.
    const std::lock_guard<std::mutex> lock(WriteLock());
    std::string bytes;
    bool exists = false;
    if (!ReadAll(m_path, bytes, exists))
        return false;
    Encoding encoding = Encoding::kCodePage;
    const std::wstring before = Decode(bytes, encoding);
    std::wstring text = before;
    // Each edit works on the result of the one before, so a Set queued after a RemoveSection of
    // the same section survives. A null key stands for the whole section, a null value for
    // removal.
    for (const Change& change : m_changes)
        text = EditIniText(text, change.section, change.key.empty() ? nullptr : change.key.c_str(),
                           change.remove ? nullptr : change.value.c_str());
    // A failed read has already returned with the queue intact; from here on the queue is empty
    // whatever the replace answers.
    m_changes.clear();
    if (exists && text == before)
        return true;
    // A value the code page cannot hold makes a new file UTF-16, as the
    // system reads it; an existing one keeps the encoding it has.
    if (!Encode(text, encoding, bytes) && !exists)
        (void)Encode(text, Encoding::kUtf16, bytes);
    return ReplaceFileContents(CString(m_path.c_str()), bytes);
}
