#pragma once
// One message of the news feed as the dashboard shows it, and the pure rules
// that read it from the feed's item element. Nothing here touches the network
// or the disk: the store (NewsfeedStore.h) adds the image.
#include "platform/PlatformString.h"

#include <windows.h>

#include <memory>

class CZoImage;
class SimpleXMLElement;

constexpr int kNewsfeedKindText = 0;
constexpr int kNewsfeedKindImage = 1;
constexpr int kNewsfeedKindLinkOnly = 2;
constexpr int kNewsfeedNoExcludedKind = -1;

struct NewsfeedItem
{
    CString id;
    CString nid;
    CString title;
    CString text;
    std::shared_ptr<CZoImage> image; // kind 1 only
    CString link;
    CString buttonText;
    CString command;
    COLORREF background = 0; // red in the low byte
    bool backgroundSet = false;
    COLORREF foreground = 0;
    bool foregroundSet = false;
    CString tags;
    bool hasCommand = false;
    bool dontPopup = false;
    int kind = kNewsfeedKindText;
};

// The id becomes a file name in the news folder, so only a plain word is taken.
[[nodiscard]] bool IsSafeNewsfeedId(const CString& id);
// The id as it names an element under "old" and "active": only [A-Za-z0-9_-],
// at most as long as a safe id. Empty when nothing is left.
CString CutNewsfeedId(const CString& id);
// Links the dashboard opens or downloads must be https://.
[[nodiscard]] bool IsSafeNewsfeedLink(const CString& link);
// The command line for the main program: "start" (any case) gives /scanall, a
// text beginning with "scan" gives "/scan:<module>" in double quotes. False
// for any other text, and for a module that is not a plain identifier.
[[nodiscard]] bool MakeNewsfeedCommand(const CString& text, CString& command);
// Six hexadecimal digits RRGGBB; false (colour untouched) for anything else.
[[nodiscard]] bool ParseNewsfeedColour(const CString& text, COLORREF& colour);
// "YYYY-MM-DD" at 23:59:59 local time in seconds since 1970; false when the
// text is not such a date.
[[nodiscard]] bool NewsfeedEndOfDay(const CString& date, LONGLONG& seconds);
// Seconds since 1970 as the local date "%Y-%m-%d"; empty when out of range.
CString FormatNewsfeedLocalDate(LONGLONG seconds);
