#pragma once
// The compact device announcement record and its JSON form, through jsoncpp:
//   {"did":"A1","dn":"PC","dt":"laptop","mt":2}
#include "foundation/text/KvString.h"

#include <string>

struct DeviceAnnouncement
{
    int messageType = 0; // "mt"; 0 when a text had none
    KvString deviceId;   // "did"
    KvString deviceName; // "dn"
    KvString deviceType; // "dt"

    // UTF-8 JSON text; members that are missing or of another type keep their
    // empty values, and a text that is no JSON object gives an empty record.
    static DeviceAnnouncement FromJSON(const std::string& text);
    // One line, members in the order of their key names, in the ANSI code page.
    static std::string ToJSON(const DeviceAnnouncement& record);
};
