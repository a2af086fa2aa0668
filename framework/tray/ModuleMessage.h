#pragma once
// The records modules and other senders exchange with the tray program: a
// request (ModuleMessage, one JSON object) and the tray's answer (ModuleResult,
// a JSON array holding one object). Their JSON forms are ModuleRecords.h.
#include <cstdint>
#include <string>
#include <vector>

// Request types ("ModuleRequest"). The tray gives 3, 4 and 7 to 13 their meaning.
namespace ModuleRequest
{
constexpr int kNone = 0;
constexpr int kCheck = 1;          // run the module's check in the tray
constexpr int kResolve = 2;        // run the module's resolve in the tray
constexpr int kSwitch = 3;         // set a switch of a module with type bit 0x20
constexpr int kSwitchState = 4;    // ask for a switch's state
constexpr int kProgress = 5;       // progress poll and keep-alive of a pending request
constexpr int kCancel = 6;         // cancel the pending request
constexpr int kMessage = 7;        // simple message for the cockpit
constexpr int kPlain8 = 8;         // no payload
constexpr int kSyncAnonymous = 9;  // sync request without identifier
constexpr int kButtonMessage = 10; // message with one button and its command line
constexpr int kDialog = 11;        // dialog message with buttons and check boxes
constexpr int kSync = 12;          // sync request
constexpr int kPlain13 = 13;       // no payload
} // namespace ModuleRequest

struct ModuleMessageButton
{
    std::wstring text;
    int id = 0;
    int type = 0;
};

struct ModuleMessageCheckBox
{
    std::wstring text;
    int id = 0;
    bool checked = false;
};

struct ModuleMessageSyncRequest
{
    int messageType = 0;
    std::wstring deviceId;
    std::wstring deviceAddress;
    std::wstring deviceName;
    std::wstring share;
    std::wstring shareData;
};

// Request 7.
struct ModuleMessageText
{
    std::wstring header;
    std::wstring message;
};

// Request 10.
struct ModuleMessageButtonText
{
    std::wstring header;
    std::wstring message;
    std::wstring buttonTitle;
    std::wstring buttonCommandLine;
};

// Request 11, with the show time, icon, buttons and check boxes of ModuleMessage.
struct ModuleMessageDialog
{
    std::wstring header;
    std::wstring message;
    std::wstring captionStyle;
    std::wstring messageStyle;
};

struct ModuleMessage
{
    static constexpr int64_t kShowUntilClosed = -1;
    static constexpr int kNoValue = -1;

    std::wstring identifier;
    int requestType = ModuleRequest::kNone;
    ModuleMessageText text;
    ModuleMessageButtonText buttonText;
    ModuleMessageDialog dialog;
    int64_t showTimeMs = kShowUntilClosed;
    int icon = 0;
    std::vector<ModuleMessageButton> buttons;
    std::vector<ModuleMessageCheckBox> checkBoxes;
    int check = kNoValue;
    // "Switch" of request 3, "SwitchState" of request 4.
    int switchValue = kNoValue;
    int switchParam = 0;
    ModuleMessageSyncRequest syncRequest;
};

// The tray's answer. Level and the three texts become the module's result.
struct ModuleResult
{
    ModuleMessage request;
    double level = 0.0;
    std::wstring resultText;
    std::wstring resultDescription;
    std::wstring resultDetails;
    // The module's sub-results as their JSON text (SubResultsToJSON).
    std::wstring subResults;
    int switchState = 0;
    std::vector<ModuleMessageCheckBox> checkBoxes;
    std::vector<ModuleMessageButton> buttons;
};
