#include "foundation/paths/RelativeProfilePath.h"

namespace
{
std::wstring SlashesAsBackslashes(std::wstring path)
{
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}
} // namespace

bool MakeRelativeProfilePath(const std::wstring& value, std::wstring& relative)
{
    relative.clear();
    std::wstring made;
    const std::wstring text = SlashesAsBackslashes(value);
    // A drive, a stream or a share: never below the Firefox folder.
    if (text.find(L':') != std::wstring::npos || (!text.empty() && text.front() == L'\\'))
        return false;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t stop = text.find(L'\\', start);
        if (stop == std::wstring::npos)
            stop = text.size();
        const std::wstring step = text.substr(start, stop - start);
        if (step == L"..")
            return false;
        // Trailing dots and blanks are dropped by the file system, so "..." or ". ." climb too.
        const size_t kept = step.find_last_not_of(L". ");
        if (!step.empty() && kept == std::wstring::npos && step != L".")
            return false;
        if (!step.empty() && step != L".")
            made += step + L"\\";
        start = stop + 1;
    }
    relative = made;
    return true;
}
