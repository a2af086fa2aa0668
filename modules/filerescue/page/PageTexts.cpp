/*
 * Looks texts up by key under the module's identifier and can fill one argument into them; an
 * empty text is replaced by a bare "%s" before formatting.
 */
#include "modules/filerescue/page/PageTexts.h"

#include "modules/filerescue/module/FilerescueCheckModule.h"

#include "foundation/paths/LocalizedTexts.h"
#include "foundation/text/TextFormat.h"

namespace filerescue
{
CString PageText(const wchar_t* key)
{
    return LoadLocalizedString(key, true, kIdentifier);
}

std::wstring FormatPageText(const wchar_t* key, const std::wstring& argument)
{
    std::wstring format = PageText(key).GetString();
    if (format.empty())
        format = L"%s";
    return FormatLocalizedText(KvString(format.c_str()), {argument.c_str()}).GetString();
}
} // namespace filerescue
