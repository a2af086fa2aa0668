/*
 * Lists the files that Windows is set to delete at the next start, as lower-case paths.
 * ReadPendingDeletions reads the raw registry value and hands it to ParsePendingDeletions, which
 * works on text alone; a value that is missing or can't be read gives an empty list.
 */
#include "modules/junksweep/data/PendingDeletions.h"

#include <windows.h>

#include <cwctype>

namespace junksweep
{
namespace
{
constexpr wchar_t kSessionManagerKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr wchar_t kPendingValue[] = L"PendingFileRenameOperations";
} // namespace

std::vector<std::wstring> ParsePendingDeletions(const std::wstring& multiString)
{
    std::vector<std::wstring> sources;
    size_t at = 0;
    while (at < multiString.size())
    {
        const size_t sourceEnd = multiString.find(L'\0', at);
        if (sourceEnd == std::wstring::npos || sourceEnd == at)
            break; // the empty text that ends the list
        std::wstring source = multiString.substr(at, sourceEnd - at);
        const size_t targetEnd = multiString.find(L'\0', sourceEnd + 1);
        // The texts come in pairs, source then target, and an empty target means deletion; a pair
        // with a target is a rename and is skipped.
        const size_t targetLength = (targetEnd == std::wstring::npos ? multiString.size() : targetEnd) - sourceEnd - 1;
        at = targetEnd == std::wstring::npos ? multiString.size() : targetEnd + 1;
        if (targetLength != 0)
            continue;
        for (wchar_t& c : source)
            c = static_cast<wchar_t>(towlower(c));
        const size_t colon = source.find(L':');
        if (colon != std::wstring::npos && colon > 0)
            sources.push_back(source.substr(colon - 1));
    }
    return sources;
}

std::wstring ReadPendingOperationsValue()
{
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kSessionManagerKey, kPendingValue, RRF_RT_REG_MULTI_SZ, nullptr, nullptr,
                     &bytes) != ERROR_SUCCESS ||
        bytes == 0)
        return {};
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    // The first call gave only the size; if the value has since outgrown the buffer, this call
    // fails and the result is empty.
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kSessionManagerKey, kPendingValue, RRF_RT_REG_MULTI_SZ, nullptr, text.data(),
                     &bytes) != ERROR_SUCCESS)
        return {};
    text.resize(bytes / sizeof(wchar_t));
    return text;
}

std::vector<std::wstring> ReadPendingDeletions()
{
    return ParsePendingDeletions(ReadPendingOperationsValue());
}
} // namespace junksweep
