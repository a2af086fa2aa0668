// The tray's answers: written by the tray, read by the requesting module.
#include "framework/tray/ModuleRecords.h"
#include "framework/tray/RecordJson.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <cstdint>

using namespace RecordJson;

namespace
{
constexpr const wchar_t* kRequest = L"ModuleRequest";
constexpr const wchar_t* kLevel = L"ResultLevel";
constexpr const wchar_t* kText = L"ResultText";
constexpr const wchar_t* kDescription = L"ResultDescription";
constexpr const wchar_t* kDetails = L"ResultDetails";
constexpr const wchar_t* kSubResults = L"SubResults";
constexpr const wchar_t* kSwitchState = L"SwitchState";
constexpr const wchar_t* kButtons = L"Buttons";
constexpr const wchar_t* kCheckBoxes = L"CheckBoxes";

// The variant types that can hold a fraction. Numbers of other types take the integer path in
// ReadLevel.
bool IsRealCode(VARTYPE code)
{
    return code == VT_R4 || code == VT_R8 || code == VT_DATE || code == VT_DECIMAL;
}

// A real is taken as it is, an integer (or a flag) as its unsigned 32-bit
// value. Values without a number in them (texts, objects) give 0.
double ReadLevel(const JsonValue& member)
{
    if (member.GetType() == JsonType::Number && IsRealCode(member.GetVariantType()))
        return member.AsDouble();
    // The cast to 32 bits keeps only the low half: 4294967301, which is 2^32 + 5, gives a level of
    // 5. The range of 0 to 100 is applied when writing, not here.
    if (member.GetType() == JsonType::Number || member.GetType() == JsonType::Boolean)
        return static_cast<double>(static_cast<uint32_t>(member.AsUInt64()));
    return 0.0;
}

// The one object of a well-formed answer, else null.
const JsonValue* AnswerObject(const JsonValue& answer)
{
    // The type is tested before the size and the element, so GetAt(0) is reached only for an array
    // that has exactly one entry.
    if (answer.GetType() != JsonType::Array || answer.Size() != 1)
        return nullptr;
    const JsonValue& object = answer.GetAt(0);
    return object.GetType() == JsonType::Object ? &object : nullptr;
}
} // namespace

// A failed read gives the same result as an answer with level 0 and no texts; the request type
// then stays kNone. Empty text returns without a trace entry, while text that is not a proper
// answer is logged.
ModuleResult ReadModuleResult(const std::wstring& text)
{
    ModuleResult result;
    if (text.empty())
        return result;
    JsonValue answer;
    if (!Parse(text, answer, L"a tray answer"))
        return result;
    // The pointer leads into the parsed answer, so answer must stay alive and unchanged until the
    // last member is read.
    const JsonValue* object = AnswerObject(answer);
    // Only the presence of the request type is required. If it is there but not a number, the
    // answer is still read and the type stays kNone.
    if (!object || object->GetMember(kRequest).IsInvalid())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Records: a tray answer is not one object with \"%ls\"", kRequest);
        return result;
    }
    ReadText(*object, kText, result.resultText);
    result.level = ReadLevel(object->GetMember(kLevel));
    ReadText(*object, kDescription, result.resultDescription);
    ReadText(*object, kDetails, result.resultDetails);
    // Read before the two tests below, which use it to decide on the switch state and the dialog
    // parts.
    ReadInt(*object, kRequest, result.request.requestType);
    // A run in the tray keeps its detailed findings.
    ReadText(*object, kSubResults, result.subResults);
    if (result.request.requestType == ModuleRequest::kSwitchState)
        ReadInt(*object, kSwitchState, result.switchState);
    if (result.request.requestType == ModuleRequest::kDialog)
    {
        // Taken only from answers to a dialog request; in other answers these lists are ignored,
        // although WriteModuleResult writes them for each type.
        result.buttons = ReadModuleButtons(object->GetMember(kButtons));
        result.checkBoxes = ReadModuleCheckBoxes(object->GetMember(kCheckBoxes));
    }
    return result;
}

std::wstring WriteModuleResult(const ModuleResult& result)
{
    JsonValue::ObjectMap members;
    PutTextIfAny(members, kText, result.resultText);
    PutTextIfAny(members, kDescription, result.resultDescription);
    PutTextIfAny(members, kDetails, result.resultDetails);
    // A level of 0 is left out, and ReadLevel gives 0 for the missing member. A level of 150 is
    // written as 100; -3 becomes 0 and is left out.
    if (const double level = LevelInRange(result.level); level > 0.0)
        members[kLevel] = level;
    // Written for the receiver's information: ReadModuleResult does not copy it back, so
    // request.identifier is empty in a result that was read.
    members[L"ModuleIdentificator"] = Text(result.request.identifier);
    members[kRequest] = result.request.requestType;
    if (result.request.requestType == ModuleRequest::kSwitchState)
        members[kSwitchState] = result.switchState;
    PutTextIfAny(members, kSubResults, result.subResults);
    if (!result.checkBoxes.empty())
        members[kCheckBoxes] = WriteModuleCheckBoxes(result.checkBoxes);
    if (!result.buttons.empty())
        members[kButtons] = WriteModuleButtons(result.buttons);
    JsonValue::ArrayVector answer;
    // The array around the single object is part of the format: AnswerObject rejects a bare
    // object.
    answer.emplace_back(members);
    return Write(JsonValue(answer));
}
