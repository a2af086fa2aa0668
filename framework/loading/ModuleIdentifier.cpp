/*
 * Turns a module's name into the relative path of its DLL, after a test that lets through nothing
 * but a single plain path component.
 */
#include "framework/loading/ModuleIdentifier.h"

namespace
{
// Longer than any folder name a module has.
constexpr size_t kMaxIdentifierChars = 64;

bool IsIdentifierChar(wchar_t c)
{
    // Ranges written out by hand do not shift with the locale, as iswalnum may.
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'_';
}
} // namespace

bool IsValidModuleIdentifier(const std::wstring& identifier)
{
    if (identifier.empty() || identifier.size() > kMaxIdentifierChars)
        return false;
    for (wchar_t c : identifier)
        if (!IsIdentifierChar(c))
            return false;
    return true;
}

std::wstring ModuleDllRelativePath(const std::wstring& identifier)
{
    if (!IsValidModuleIdentifier(identifier))
        return {};
    return L"modules\\" + identifier + L"\\" + identifier + L".dll";
}
