#pragma once
// JSON forms of the tray records (ModuleMessage.h) and of sub-results, for the
// whole system: modules write requests and read answers, the tray program
// reads requests and writes answers. Objects are built from name-keyed member
// maps, so members come out in ascending order of their names; readers look
// members up by name and ignore names they do not know. Written with the JSON
// writer's default options.
//
// On the wire a request is the UTF-8 bytes of its text; an answer is UTF-16
// text in the requester's reply buffer of 4096 characters.
#include "foundation/json/JsonValue.h"
#include "framework/module/SubResult.h"
#include "framework/tray/ModuleMessage.h"

#include <string>
#include <vector>

// Module side.
std::wstring WriteModuleMessage(const ModuleMessage& message);
// An answer that is not a one-element array of an object with "ModuleRequest"
// reads as an empty result (level 0, empty texts).
ModuleResult ReadModuleResult(const std::wstring& text);

// Tray side.
ModuleMessage ReadModuleMessage(const std::wstring& text);
std::wstring WriteModuleResult(const ModuleResult& result);

// The parts.
JsonValue WriteSyncRequest(const ModuleMessageSyncRequest& request);
ModuleMessageSyncRequest ReadSyncRequest(const JsonValue& value);
// Ids and types are widened with their sign and written as unsigned 64-bit numbers.
JsonValue WriteModuleButtons(const std::vector<ModuleMessageButton>& buttons);
std::vector<ModuleMessageButton> ReadModuleButtons(const JsonValue& value);
JsonValue WriteModuleCheckBoxes(const std::vector<ModuleMessageCheckBox>& checkBoxes);
std::vector<ModuleMessageCheckBox> ReadModuleCheckBoxes(const JsonValue& value);
