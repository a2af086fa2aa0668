// The parts of the tray records: sync request, dialog buttons and check boxes.
#include "framework/tray/ModuleRecords.h"
#include "framework/tray/RecordJson.h"

using namespace RecordJson;

namespace
{
// The tray reads these as unsigned 64-bit numbers: -1 travels as 2^64 - 1.
unsigned long long AsUnsignedForm(int value)
{
    // Widened as a signed number first, then reinterpreted: 5 stays 5, while -2 becomes
    // 18446744073709551614.
    return static_cast<unsigned long long>(static_cast<long long>(value));
}
} // namespace

JsonValue WriteSyncRequest(const ModuleMessageSyncRequest& request)
{
    JsonValue::ObjectMap members;
    // Written even when it is 0, unlike the texts below, which are left out when empty.
    // ReadSyncRequest leaves the field of a missing text empty, so leaving it out loses nothing.
    members[L"MsgType"] = request.messageType;
    PutTextIfAny(members, L"DeviceID", request.deviceId);
    PutTextIfAny(members, L"DeviceIP", request.deviceAddress);
    PutTextIfAny(members, L"DeviceName", request.deviceName);
    PutTextIfAny(members, L"Share", request.share);
    PutTextIfAny(members, L"ShareData", request.shareData);
    return JsonValue(members);
}

// Starts from an empty record and fills in what it finds. A missing or mistyped member is not an
// error: the type stays 0 and the text stays empty.
ModuleMessageSyncRequest ReadSyncRequest(const JsonValue& value)
{
    ModuleMessageSyncRequest request;
    ReadInt(value, L"MsgType", request.messageType);
    ReadText(value, L"DeviceID", request.deviceId);
    ReadText(value, L"DeviceIP", request.deviceAddress);
    ReadText(value, L"DeviceName", request.deviceName);
    ReadText(value, L"Share", request.share);
    ReadText(value, L"ShareData", request.shareData);
    return request;
}

JsonValue WriteModuleButtons(const std::vector<ModuleMessageButton>& buttons)
{
    return WriteObjects(buttons, [](const ModuleMessageButton& button, JsonValue::ObjectMap& members) {
        // The text is written even when empty, so each button object has the same three members.
        members[L"BTTX"] = Text(button.text);
        members[L"BTID"] = AsUnsignedForm(button.id);
        members[L"BTTY"] = AsUnsignedForm(button.type);
    });
}

std::vector<ModuleMessageButton> ReadModuleButtons(const JsonValue& value)
{
    return ReadObjects<ModuleMessageButton>(value, [](const JsonValue& object) {
        // A fresh button for each object, so a member missing in one entry gives 0 or an empty
        // text and does not take over the value of the entry before.
        ModuleMessageButton button;
        ReadText(object, L"BTTX", button.text);
        ReadInt(object, L"BTID", button.id);
        ReadInt(object, L"BTTY", button.type);
        return button;
    });
}

JsonValue WriteModuleCheckBoxes(const std::vector<ModuleMessageCheckBox>& checkBoxes)
{
    return WriteObjects(checkBoxes, [](const ModuleMessageCheckBox& checkBox, JsonValue::ObjectMap& members) {
        members[L"CBTX"] = Text(checkBox.text);
        // Signed, unlike the button ids: -1 travels as -1 here. The two forms are not
        // interchangeable on the wire.
        members[L"CBID"] = static_cast<long long>(checkBox.id);
        members[L"CBCH"] = checkBox.checked;
    });
}

std::vector<ModuleMessageCheckBox> ReadModuleCheckBoxes(const JsonValue& value)
{
    return ReadObjects<ModuleMessageCheckBox>(value, [](const JsonValue& object) {
        ModuleMessageCheckBox checkBox;
        ReadText(object, L"CBTX", checkBox.text);
        ReadInt(object, L"CBID", checkBox.id);
        // ReadBool takes a number as well as true or false, so a sender may give the checked state
        // in either form. Without the member the box is unchecked.
        ReadBool(object, L"CBCH", checkBox.checked);
        return checkBox;
    });
}
