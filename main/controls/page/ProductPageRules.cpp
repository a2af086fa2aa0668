/*
 * Holds decisions that depend on their arguments alone, so they work without a window; PageName
 * reaches the configuration and the placeholders only through the callbacks it is given.
 */
#include "main/controls/page/ProductPageRules.h"

#include "framework/include/ModuleTypes.h"

#include <string>

namespace ProductPage
{
int PageHeight(bool stackHasWindow, int stackHeight)
{
    return stackHasWindow && stackHeight > kMinimumHeight ? stackHeight : kMinimumHeight;
}

Header HeaderAfterRun(int productState, double level)
{
    Header header;
    if (productState == ModuleState::kInitial || productState == ModuleState::kChecking ||
        productState == ModuleState::kResolving)
        return header;
    header.changes = true;
    // Problems win over a cancelled run: level 0.5 with kCheckAborted gives red and the result's
    // own text.
    if (level > 0.0)
    {
        header.band = Band::kRed;
        header.symbolFrame = 0;
        return header;
    }
    if (productState == ModuleState::kCheckAborted || productState == ModuleState::kResolveAborted)
    {
        header.band = Band::kYellow;
        header.symbolFrame = 0;
        header.cancelText = true;
        return header;
    }
    header.band = Band::kGreen;
    header.symbolFrame = 1;
    return header;
}

CString PageName(const CString& title, const ConfigLookup& lookup, const Expander& expand, bool upperCase)
{
    CString key = title;
    (void)key.Replace(L"%", nullptr);
    // The title "A%B" is looked up as "AB", but the fallback is the title as it stands.
    CString text = lookup ? lookup(key, title) : title;
    if (expand)
        expand(text);
    (void)text.Replace(L"%", nullptr);
    if (upperCase)
        text.MakeUpper();
    return text;
}
CString FormatWithOneText(const CString& pattern, const CString& argument, bool* ok)
{
    const std::wstring text = pattern.GetString();
    std::wstring out;
    int inserted = 0;
    bool valid = true;
    for (size_t at = 0; at < text.size(); ++at)
    {
        if (text[at] != L'%')
        {
            out += text[at];
            continue;
        }
        // A "%" at the very end reads as a null character and makes the pattern invalid, as a
        // second "%s" does.
        const wchar_t next = at + 1 < text.size() ? text[at + 1] : L'\0';
        if (next == L'%')
            out += L'%';
        else if (next == L's' && inserted == 0)
        {
            out += argument.GetString();
            ++inserted;
        }
        else
            valid = false;
        // Steps over the directive's second character, so "%%s" comes out as the plain text "%s".
        ++at;
    }
    if (ok)
        *ok = valid;
    // A pattern without "%s" is valid and simply drops the argument.
    return valid ? CString(out.c_str()) : pattern;
}
} // namespace ProductPage
