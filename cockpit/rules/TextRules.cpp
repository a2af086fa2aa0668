/*
 * Builds the filled text in one left-to-right pass, appending either an argument or a single
 * character.
 */
#include "cockpit/rules/TextRules.h"

namespace cockpit
{
std::wstring FillInArguments(const std::wstring& text, std::initializer_list<std::wstring> arguments)
{
    std::wstring out;
    auto next = arguments.begin();
    for (size_t index = 0; index < text.size(); ++index)
    {
        // Once the arguments run out, "%s" is copied like other text: "%s of %s" with only "3"
        // gives "3 of %s".
        if (text[index] == L'%' && index + 1 < text.size() && text[index + 1] == L's' && next != arguments.end())
        {
            out += *next++;
            ++index;
        }
        else
            out += text[index];
    }
    return out;
}
} // namespace cockpit
