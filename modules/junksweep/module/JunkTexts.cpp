/*
 * Each call looks the text up and returns it as stored, formatted, or replaced by the key.
 */
#include "modules/junksweep/module/JunkTexts.h"

#include "foundation/paths/LocalizedTexts.h"

namespace junksweep
{
std::wstring JunkText(const wchar_t* key, std::initializer_list<TextArgument> arguments)
{
    const CString text = LoadLocalizedString(key, false);
    // Without arguments the text skips formatting.
    if (!text.IsEmpty())
        return arguments.size() == 0 ? std::wstring(text.GetString())
                                     : std::wstring(FormatLocalizedText(text.GetString(), arguments).GetString());
    return KeyWithArguments(key, arguments);
}
} // namespace junksweep
