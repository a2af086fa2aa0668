/*
 * Converts findings to a JSON array and back, with the same three member names on both sides. The
 * two readers share one parser; the shorter one drops the success flag and returns whatever list
 * resulted.
 */
#include "framework/module/SubResult.h"

#include "framework/tray/RecordJson.h"
#include "outside/crashhandler/include/CrashHandler.h"

using namespace RecordJson;

namespace
{
constexpr const wchar_t* kLevel = L"SRLevel";
constexpr const wchar_t* kText = L"SRText";
constexpr const wchar_t* kType = L"SRType";
} // namespace

std::wstring SubResultsToJSON(const std::vector<SubResult>& subResults)
{
    return Write(WriteObjects(subResults, [](const SubResult& item, JsonValue::ObjectMap& members) {
        members[kLevel] = LevelInRange(item.level);
        members[kText] = Text(item.text);
        members[kType] = item.type;
    }));
}

std::vector<SubResult> ReadSubResults(const std::wstring& json)
{
    std::vector<SubResult> subResults;
    (void)ReadSubResults(json, subResults);
    return subResults;
}

bool ReadSubResults(const std::wstring& json, std::vector<SubResult>& subResults)
{
    // Cleared first, so a failed read leaves an empty list and not the caller's old findings.
    subResults.clear();
    // An empty string counts as no findings, not as a failure.
    if (json.empty())
        return true;
    JsonValue value;
    if (!Parse(json, value, L"a sub-results list"))
        return false;
    if (value.GetType() != JsonType::Array)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Records: a sub-results list is not a JSON array");
        return false;
    }
    subResults = ReadObjects<SubResult>(value, [](const JsonValue& object) {
        // Starts from type 0, level 0.0 and an empty text before the members are read.
        SubResult item;
        ReadInt(object, kType, item.type);
        ReadDouble(object, kLevel, item.level);
        ReadText(object, kText, item.text);
        return item;
    });
    return true;
}
