#include "SubResult.h"

#include <cstdio>

namespace
{
// Same escaping and number form as the system's JSON writer with default flags.
void AppendQuoted(std::wstring& out, const std::wstring& text)
{
    out += L'"';
    for (wchar_t c : text)
    {
        switch (c)
        {
        case L'"': out += L"\\\""; break;
        case L'\\': out += L"\\\\"; break;
        case L'\b': out += L"\\b"; break;
        case L'\f': out += L"\\f"; break;
        case L'\n': out += L"\\n"; break;
        case L'\r': out += L"\\r"; break;
        case L'\t': out += L"\\t"; break;
        default: out += c;
        }
    }
    out += L'"';
}
} // namespace

std::wstring SubResultsToJSON(const std::vector<SubResult>& subResults)
{
    std::wstring json = L"[";
    for (size_t i = 0; i < subResults.size(); ++i)
    {
        const SubResult& item = subResults[i];
        if (i > 0)
            json += L',';
        // The C run-time's default locale is "C", so the decimal point is a dot.
        wchar_t level[64];
        swprintf(level, 64, L"%.6f", item.level);
        json += L"{\"SRLevel\":";
        json += level;
        json += L",\"SRText\":";
        AppendQuoted(json, item.text);
        json += L",\"SRType\":" + std::to_wstring(item.type) + L"}";
    }
    json += L"]";
    return json;
}
