// Requests to the tray: written by modules and other senders, read by the tray.
#include "framework/tray/ModuleRecords.h"
#include "framework/tray/RecordJson.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <initializer_list>

using namespace RecordJson;

namespace
{
// These names are shared by the writer and the reader below; a change to one alters the wire form
// for both sides.
constexpr const wchar_t* kIdentifier = L"ModuleIdentificator";
constexpr const wchar_t* kRequest = L"ModuleRequest";
constexpr const wchar_t* kHeader = L"MessageHeader";
constexpr const wchar_t* kMessage = L"Message";
constexpr const wchar_t* kSyncRequest = L"SyncRequest";

// The members that only some request types carry.
void WriteTypeMembers(const ModuleMessage& message, JsonValue::ObjectMap& members)
{
    // The type alone decides which fields travel. Fields filled for another type are dropped
    // without a trace, and a type without a case, such as kProgress, adds nothing here.
    switch (message.requestType)
    {
    case ModuleRequest::kCheck:
        members[L"Check"] = message.check;
        break;
    case ModuleRequest::kSwitch:
        members[L"Switch"] = message.switchValue;
        members[L"SwitchParam"] = message.switchParam;
        break;
    case ModuleRequest::kSwitchState:
        // The same field as for kSwitch, under another name: a state query carries it as
        // "SwitchState", and the reader maps both names back to switchValue.
        members[L"SwitchState"] = message.switchValue;
        members[L"SwitchParam"] = message.switchParam;
        break;
    case ModuleRequest::kMessage:
        members[kHeader] = Text(message.text.header);
        members[kMessage] = Text(message.text.message);
        break;
    case ModuleRequest::kButtonMessage:
        members[kHeader] = Text(message.buttonText.header);
        members[kMessage] = Text(message.buttonText.message);
        members[L"BtnTitle"] = Text(message.buttonText.buttonTitle);
        members[L"BtnCmdLine"] = Text(message.buttonText.buttonCommandLine);
        break;
    case ModuleRequest::kDialog:
        members[kHeader] = Text(message.dialog.header);
        members[kMessage] = Text(message.dialog.message);
        members[L"CaptionStyle"] = Text(message.dialog.captionStyle);
        members[L"MessageStyle"] = Text(message.dialog.messageStyle);
        members[L"ShowTimeInMS"] = static_cast<long long>(message.showTimeMs);
        members[L"Icon"] = static_cast<long long>(message.icon);
        // An empty list leaves its member out altogether instead of writing an empty array.
        if (!message.buttons.empty())
            members[L"Buttons"] = WriteModuleButtons(message.buttons);
        if (!message.checkBoxes.empty())
            members[L"CheckBoxes"] = WriteModuleCheckBoxes(message.checkBoxes);
        break;
    // These three types share one payload, so a resolve request carries the sync record as well.
    case ModuleRequest::kResolve:
    case ModuleRequest::kSyncAnonymous:
    case ModuleRequest::kSync:
        members[kSyncRequest] = WriteSyncRequest(message.syncRequest);
        break;
    default:
        break;
    }
}

// True only if each name holds a JSON string. An empty string counts as present; a number or a
// missing member does not.
bool HasTexts(const JsonValue& object, std::initializer_list<const wchar_t*> names)
{
    for (const wchar_t* name : names)
        if (object.GetMember(name).GetType() != JsonType::String)
            return false;
    return true;
}

// The mirror of WriteTypeMembers: a member added to one needs its counterpart in the other. Fields
// whose member is missing or has the wrong type keep the defaults of ModuleMessage, so a check
// without "Check" stays at kNoValue.
void ReadTypeMembers(const JsonValue& object, ModuleMessage& message)
{
    switch (message.requestType)
    {
    case ModuleRequest::kCheck:
        ReadInt(object, L"Check", message.check);
        break;
    case ModuleRequest::kSwitch:
        ReadInt(object, L"Switch", message.switchValue);
        ReadInt(object, L"SwitchParam", message.switchParam);
        break;
    case ModuleRequest::kSwitchState:
        ReadInt(object, L"SwitchState", message.switchValue);
        ReadInt(object, L"SwitchParam", message.switchParam);
        break;
    case ModuleRequest::kMessage:
        // A message's texts come only together: half of one is none.
        if (HasTexts(object, {kHeader, kMessage}))
        {
            ReadText(object, kHeader, message.text.header);
            ReadText(object, kMessage, message.text.message);
        }
        break;
    case ModuleRequest::kButtonMessage:
        // All four are needed: with a title but no command line, the header and message are
        // dropped too, and buttonText stays empty.
        if (HasTexts(object, {kHeader, kMessage, L"BtnTitle", L"BtnCmdLine"}))
        {
            ReadText(object, kHeader, message.buttonText.header);
            ReadText(object, kMessage, message.buttonText.message);
            ReadText(object, L"BtnTitle", message.buttonText.buttonTitle);
            ReadText(object, L"BtnCmdLine", message.buttonText.buttonCommandLine);
        }
        break;
    case ModuleRequest::kDialog:
        // Header and message decide for the whole dialog. Without both, the show time, icon,
        // buttons and check boxes are not read either, even if they are there.
        if (!HasTexts(object, {kHeader, kMessage}))
            break;
        ReadText(object, kHeader, message.dialog.header);
        ReadText(object, kMessage, message.dialog.message);
        // The styles are optional: a missing one leaves its text empty and the dialog still
        // counts.
        ReadText(object, L"CaptionStyle", message.dialog.captionStyle);
        ReadText(object, L"MessageStyle", message.dialog.messageStyle);
        // Without a number here the show time stays at kShowUntilClosed, which is -1.
        ReadInt64(object, L"ShowTimeInMS", message.showTimeMs);
        ReadInt(object, L"Icon", message.icon);
        message.buttons = ReadModuleButtons(object.GetMember(L"Buttons"));
        message.checkBoxes = ReadModuleCheckBoxes(object.GetMember(L"CheckBoxes"));
        break;
    case ModuleRequest::kResolve:
    case ModuleRequest::kSyncAnonymous:
    case ModuleRequest::kSync:
        message.syncRequest = ReadSyncRequest(object.GetMember(kSyncRequest));
        break;
    default:
        break;
    }
}
} // namespace

// Builds the member map from the type's payload plus the two common members. A kProgress request
// for module "A" therefore holds just "ModuleIdentificator" and "ModuleRequest":5. The order of
// the assignments does not matter, because the map sorts by name.
std::wstring WriteModuleMessage(const ModuleMessage& message)
{
    JsonValue::ObjectMap members;
    WriteTypeMembers(message, members);
    members[kRequest] = message.requestType;
    // The anonymous sync request names no module.
    if (message.requestType != ModuleRequest::kSyncAnonymous)
        members[kIdentifier] = Text(message.identifier);
    return Write(JsonValue(members));
}

// Does not report failure to its caller: unreadable text or a value that is not an object gives a
// default message, whose type is kNone. Callers can tell it only by that type and the empty
// identifier.
ModuleMessage ReadModuleMessage(const std::wstring& text)
{
    ModuleMessage message;
    JsonValue value;
    if (!Parse(text, value, L"a module request"))
        return message;
    // An array is refused too, even one that holds a single object; that form belongs to answers.
    if (value.GetType() != JsonType::Object)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Records: a module request is not a JSON object");
        return message;
    }
    ReadText(value, kIdentifier, message.identifier);
    // Must come before ReadTypeMembers, which switches on the type. Without a numeric
    // "ModuleRequest" the type stays kNone and no payload is read, though the identifier is kept.
    ReadInt(value, kRequest, message.requestType);
    ReadTypeMembers(value, message);
    return message;
}
