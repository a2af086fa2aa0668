#include "modules/common/software/BaseFolderListing.h"

#include "platform/Handles.h"

namespace software
{
namespace
{
constexpr wchar_t kLastAscii = 0x7f;

std::wstring UpperAscii(std::wstring text)
{
    for (wchar_t& c : text)
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    return text;
}

// A name the listing can stand for: one the system would not read as another
// entry's name. Short 8.3 names, trailing dots and blanks (which the system
// drops), streams, wildcards and letters beyond ASCII (whose case folding is the
// system's own) are left to the system to look up.
bool IsListableName(const std::wstring& name)
{
    if (name.empty() || name == L"." || name == L".." || name.back() == L'.' || name.back() == L' ')
        return false;
    for (const wchar_t c : name)
        if (c > kLastAscii || c < L' ' || wcschr(L"~:*?<>\"|", c) != nullptr)
            return false;
    return true;
}
} // namespace

BaseFolderListing::BaseFolderListing(const std::vector<std::wstring>& folders)
{
    for (const std::wstring& folder : folders)
    {
        if (folder.empty() || folder.back() != L'\\')
            continue;
        bool known = false;
        for (const Listed& listed : m_listed)
            known = known || _wcsicmp(listed.folder.c_str(), folder.c_str()) == 0;
        if (!known)
            m_listed.push_back(Listed{folder, false, false, {}});
    }
}

void BaseFolderListing::Read(Listed& listed)
{
    listed.read = true;
    WIN32_FIND_DATAW found{};
    const UniqueFindHandle search(FindFirstFileExW((listed.folder + L"*").c_str(), FindExInfoBasic, &found,
                                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!search)
        return;
    do
    {
        const auto [entry, added] = listed.entries.emplace(UpperAscii(found.cFileName), found.dwFileAttributes);
        if (!added)
            entry->second.reset();
    } while (FindNextFileW(search.Get(), &found));
    // A listing cut short would deny names it never reached.
    listed.complete = GetLastError() == ERROR_NO_MORE_FILES;
    if (!listed.complete)
        listed.entries.clear();
}

BaseFolderListing::Listed* BaseFolderListing::Below(const std::wstring& path, std::wstring& name, size_t& end)
{
    for (Listed& listed : m_listed)
    {
        const size_t base = listed.folder.size();
        if (path.size() <= base || _wcsnicmp(path.c_str(), listed.folder.c_str(), base) != 0)
            continue;
        end = path.find_first_of(L"\\/", base);
        name = path.substr(base, end == std::wstring::npos ? std::wstring::npos : end - base);
        if (!IsListableName(name))
            continue;
        if (!listed.read)
            Read(listed);
        if (listed.complete)
            return &listed;
    }
    return nullptr;
}

bool BaseFolderListing::MayExist(const std::wstring& path)
{
    std::wstring name;
    size_t end = 0;
    const Listed* listed = Below(path, name, end);
    return listed == nullptr || listed->entries.count(UpperAscii(name)) != 0;
}

std::optional<DWORD> BaseFolderListing::Attributes(const std::wstring& path)
{
    std::wstring name;
    size_t end = 0;
    const Listed* listed = Below(path, name, end);
    // Only the entry itself, or its folder form with one backslash: anything further is below it.
    if (listed == nullptr || (end != std::wstring::npos && (end + 1 != path.size() || path[end] != L'\\')))
        return std::nullopt;
    const auto entry = listed->entries.find(UpperAscii(name));
    if (entry == listed->entries.end())
        return INVALID_FILE_ATTRIBUTES;
    return entry->second;
}
} // namespace software
