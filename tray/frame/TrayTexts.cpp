/*
 * Turns text keys and patterns into the strings the tray shows; RunItemText builds on
 * FormatWithProduct and then doubles ampersands for the menu.
 */
#include "tray/frame/TrayTexts.h"

#include "foundation/paths/LocalizedTexts.h"

std::wstring TrayText(const wchar_t* key)
{
    return LoadLocalizedString(CString(key), true, CString(L"Vidararid")).GetString();
}

std::wstring FormatWithProduct(const std::wstring& pattern, const std::wstring& product)
{
    // Texts.ini is a file users can edit: only "%s" and "%%" are read, so no
    // other directive can reach a formatting call.
    std::wstring text;
    // Only the first "%s" is replaced: "%s %s" with product X gives "X %s". The product goes
    // straight to the output, so a percent sign in it is not read again.
    bool productPlaced = false;
    for (size_t at = 0; at < pattern.size(); ++at)
    {
        if (pattern[at] == L'%' && at + 1 < pattern.size())
        {
            if (pattern[at + 1] == L'%')
            {
                text += L'%';
                ++at;
                continue;
            }
            if (pattern[at + 1] == L's' && !productPlaced)
            {
                text += product;
                productPlaced = true;
                ++at;
                continue;
            }
        }
        text += pattern[at];
    }
    return text;
}

std::wstring RunItemText(const std::wstring& pattern, const std::wstring& product)
{
    std::wstring text = FormatWithProduct(pattern, product);
    // "R & D" matches at 1 and becomes "R && D"; the search resumes at 5, behind the inserted
    // text.
    for (size_t at = text.find(L" & "); at != std::wstring::npos; at = text.find(L" & ", at + 4))
        text.replace(at, 3, L" && ");
    return text;
}
