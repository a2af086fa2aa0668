#include "modules/junksweep/module/JunkTexts.h"

#include "foundation/paths/LocalizedTexts.h"

namespace junksweep
{
std::wstring JunkText(const wchar_t* key, std::initializer_list<TextArgument> arguments)
{
    const CString text = LoadLocalizedString(key, false);
    if (!text.IsEmpty())
        return arguments.size() == 0 ? std::wstring(text.GetString())
                                     : std::wstring(FormatLocalizedText(text.GetString(), arguments).GetString());
    std::wstring line = key;
    for (const TextArgument& argument : arguments)
    {
        line += L' ';
        switch (argument.GetKind())
        {
        case TextArgument::Kind::Integer:
            line += std::to_wstring(argument.GetInteger());
            break;
        case TextArgument::Kind::Real:
            line += std::to_wstring(argument.GetReal());
            break;
        case TextArgument::Kind::Text:
            line += argument.GetText();
            break;
        }
    }
    return line;
}
} // namespace junksweep
